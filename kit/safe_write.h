/*******************************************************************************************
 *
 *   safe_write - the one way the project writes a file
 *
 *   A failure (a full disk, a missing permission, a crash, a kill) never leaves a
 *   half-written file where the old one was: the new bytes go to a temporary file beside
 *   the target, are synced, and only then take the target's name.
 *
 ********************************************************************************************/
#pragma once

#include "kit/host_files.h"

#include <cstddef>
#include <string>
#include <vector>

//------------------------------------------------------------------------------------
// The safe write
//------------------------------------------------------------------------------------
// A file is written to a temporary file beside its target, given the target's permissions
// (a new file gets 0644 less the umask) and, where the process may, its owner and group,
// synced, and only then renamed over the target;
// the folder is synced after the rename. When the target is a symbolic link, the file it
// points to is replaced and the link stays. On any failure the temporary file is removed
// at once, the old file keeps every byte, and safe_error tells the system's reason (an
// errno value, for strerror).
//
// Several files are saved together by staging each (safe_open, safe_write, safe_finish)
// and putting them in place as one set (kit/save_set.h) only when all are staged;
// safe_abandon drops one that is staged.
//
// Temporary names are ".<target name>.tmp-<6 letters or digits>" in the target's folder
// (the target name shortened when the whole would be too long for the file system), so
// that leftovers of a crash can be recognised: see is_safe_temporary_name.
struct safe_file {
    host_file fd = no_host_file; // the temporary file while it is open for writing
    std::string name;            // the path as it was given to safe_open
    std::string target;          // the file that will be replaced, symbolic links followed
    std::string temporary;       // the temporary file, empty when there is none
    int error = 0;               // errno of the first failure, 0 while all went well
};

// Creates the temporary file beside the target of `path`. false (with the reason in
// safe_error) when it cannot be made.
// With `links` at replace, a symbolic link under `path` is itself replaced by the new file
// (for files that belong to the program, such as a save set's record, which a link planted
// in a folder must not send elsewhere).
enum class link_rule { follow, replace };
bool safe_open(safe_file& f, const char* path, link_rule links = link_rule::follow);
// Appends to the temporary file. false after any failure, this one or an earlier one.
bool safe_write(safe_file& f, const void* data, std::size_t size);
// Syncs and closes the temporary file: the new file is staged, not yet in place. Fails
// (EISDIR) when a folder stands where the file should go.
bool safe_finish(safe_file& f);
// Puts the staged file in place of the target and syncs the folder (a file still open is
// finished first). false when the old file is still there, except for a failed sync of the
// folder after the rename: then the new file is in place but may not survive a crash.
// While staging is on (below), the file is staged and kept for the set instead.
bool safe_commit(safe_file& f);
// Removes the temporary file, if there is one; the target is left as it is.
void safe_abandon(safe_file& f);
// errno of the first failure, 0 if none.
int safe_error(const safe_file& f);

// All the steps for one file. On failure, `*error` (when not null) is the reason; 0 on
// success.
bool write_file_safely(const char* path, const void* data, std::size_t size, int* error,
                       link_rule links = link_rule::follow);

// Whether `name`, a file name without folder, has the form of the safe write's temporary
// files, so that leftovers can be found and removed.
bool is_safe_temporary_name(const char* name);

// Whether `name` (without folder) has the form of a temporary that the safe write makes
// for a target named `target_name` (without folder).
bool is_safe_temporary_of(const char* name, const char* target_name);

// Removes the leftovers of safe writes to `path` that a crash or a kill left behind: the
// regular files in the folder of `path` itself whose names have the form of temporaries
// made for that very name, no others. Nothing is followed: not `path` when it is a link
// (the temporaries of a write through it lie beside the link's target and stay), not a
// link that has such a name (the link goes, not what it points to). The number removed.
int remove_safe_temporaries(const char* path);
// The same for every file that the folder itself holds: each regular file of the form of a
// temporary made for a name that stands in the folder goes. The number removed.
int remove_safe_temporaries_in(const char* folder);

//------------------------------------------------------------------------------------
// Staging, for a set of files saved as one
//------------------------------------------------------------------------------------
// Between safe_stage_begin and safe_stage_end, safe_commit stages its file (written, synced
// and closed under its temporary name) and keeps it, and the first failure of any safe
// write meanwhile is kept too. kit/save_set.h builds the set on this.
void safe_stage_begin();
// Whether staging is on.
bool safe_staging();
// What was staged since safe_stage_begin; staging is off again.
struct safe_stage {
    std::vector<safe_file> members; // staged, not yet in place, in the order committed
    int error = 0;                  // the first failure of a safe write while staging
    std::string failed;             // the target of that write
};
safe_stage safe_stage_end();

//------------------------------------------------------------------------------------
// What the save set shares with the safe write
//------------------------------------------------------------------------------------
// The folder part of a file's path ("." for a bare name) and its last part.
std::string folder_of_path(const std::string& file);
std::string name_of_path(const std::string& file);
// The file that `path` finally names, symbolic links followed (also dangling ones: the
// file they would make). false with the reason in `error` (ELOOP for a loop).
bool resolve_link_target(const char* path, std::string& target, int& error);
// Syncs a folder, so that renames and removals in it last; file systems that cannot sync
// a folder count as synced. false with the reason in `error`.
bool sync_folder(const std::string& folder, int& error);
