/*******************************************************************************************
 *
 *   save_set - several files saved as one
 *
 *   The editor's s key writes the tile set, the map and the palette: after a kill or a
 *   power cut at any moment, the folder holds the whole old set or the whole new one.
 *
 ********************************************************************************************/
#pragma once

#include "kit/safe_write.h"

#include <cstdint>
#include <string>

//------------------------------------------------------------------------------------
// A set of files saved as one
//------------------------------------------------------------------------------------
// Between safe_set_begin and safe_set_commit (or safe_set_abandon), safe_commit puts
// nothing in place: it stages its file (written and synced under its temporary name) and
// enlists it in the set, and any failure of a safe write meanwhile fails the whole set.
// safe_set_commit then replaces every target or none:
//   1. every staged file and its folder are synced;
//   2. a record naming the set (each temporary and its target by their names, each size
//      and digest) is written with the safe write, so it appears whole, synced, with its
//      folder synced; a link standing under the record's name is replaced, not followed;
//   3. each temporary is renamed over its target, and every folder involved is synced;
//   4. the record is removed and its folder synced.
// A kill or a power cut before step 2 leaves the old files and stray temporaries; from
// step 2 on, the record lets safe_set_recover finish the set.
void safe_set_begin();
// false when any member failed (or a step above): then no target was replaced, except
// after a failure in step 3 or 4, which leaves the record so that recovery completes the
// set. `*error` (when not null) is the reason, `*failed` the target that failed, if known.
// Every member must be named (as given to safe_open) in the record's own folder (EXDEV).
bool safe_set_commit(const char* record, int* error, std::string* failed);
// The same for files staged by the caller (safe_open, safe_write, safe_finish) rather than
// gathered since safe_set_begin: every one goes, in place or removed.
bool safe_set_commit_staged(const char* record, safe_stage staged, int* error, std::string* failed);
// Drops every staged member; no target is replaced.
void safe_set_abandon();
// Whether a set is being gathered.
bool safe_set_open();

// What safe_set_recover found.
enum class set_recovery {
    none,           // no record: nothing was pending
    rolled_forward, // a complete set was put in place
    rolled_back,    // the record was dropped: the old files stay
    failed,         // the record is still there (a rename or removal failed)
};
// Which members a record may name: a file by its name in the record's folder (no folder
// part), and the size its new file must have. The editor allows its three saved data
// files at their formats' sizes.
using set_member_rule = bool (*)(const std::string& name, std::uint64_t size);
// Finishes a set that `record` names. A record is outside input: it counts only when it is
// a regular file (not a link) whose every member the rule allows, each named once, with a
// temporary of the safe write's own naming for it, and staged whole (a regular file, not a
// link, checked by size and digest) or already in place; then the staged temporaries are
// renamed over their targets (a target that is a link is written through, as a save
// writes it, its temporary beside the link's target). Otherwise the record is dropped and
// nothing else is touched: the old files stay, and stray temporaries are left to
// remove_safe_temporaries. Either way the record goes.
set_recovery safe_set_recover(const char* record, set_member_rule allowed);

//------------------------------------------------------------------------------------
// One writer in a folder
//------------------------------------------------------------------------------------
// Holds `folder` for this process alone (an exclusive lock on the folder itself, so that
// nothing is written there for it), dropping any folder held before. false when another
// process holds it; true when it is held now, or when the file system keeps no locks (then
// nothing can be known, and the work goes on as it would without them). The lock lasts
// until release_folder, another hold_folder, or the end of the process.
bool hold_folder(const char* folder);
// Lets go of the folder held, if any.
void release_folder();
