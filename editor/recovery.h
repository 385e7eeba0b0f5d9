/*******************************************************************************************
 *
 *   recovery - unsaved work that outlives a crash, a kill or a power cut
 *
 *   While the document holds changes that are not saved, a copy of it (the tile set, the
 *   map and the palette, 66,368 bytes) waits beside the data files under recovery_file
 *   (kit/datafile.h), written by the safe write a little after the last change: once the
 *   changes have been quiet for copy_quiet_ms, or at the latest copy_longest_ms after the
 *   first change the copy lacks. It goes when the document is saved or loaded clean (or
 *   edited back to what the files hold). A start in a folder that holds a copy says
 *   "Ctrl+R: recover" on the message row, and Ctrl+R brings the copy back as unsaved work,
 *   one step for undo.
 *
 *   The copy is outside input like every file of a folder: it is read only as a regular
 *   file that is not a link, and only when it has exactly the copy's size. Nothing is
 *   written or removed while another editor holds the folder.
 *
 ********************************************************************************************/
#pragma once

#include "editor/document.h"
#include "kit/datafile.h"

#include <cstddef>
#include <cstdint>

constexpr std::uint64_t copy_quiet_ms = 2000;
constexpr std::uint64_t copy_longest_ms = 8000;
constexpr std::size_t recovery_bytes =
    datafile::tile_set_bytes + datafile::map_bytes + datafile::palette_bytes;
constexpr const char* recovery_offer = "Ctrl+R: recover";

// Program start: nothing known, nothing waiting.
void start_recovery_values();

// After start_session: the offer on the message row when the folder holds a copy.
void offer_recovery();

// Once per pass after update_session: writes or removes the copy when its time has come.
// After a save that went through, or a load (saves_and_loads(), editor/session.h), the
// copy goes if nothing is left unsaved. Costs comparisons of counters and a clock reading
// in any other pass.
void update_recovery();

// The run ends: changes not yet in the copy go into it.
void finish_recovery();

// Ctrl+R: the copy in place of the document, one step for undo. False (and nothing
// changed) when the folder holds no copy that can be read.
bool recover_unsaved(editing_state& s);
