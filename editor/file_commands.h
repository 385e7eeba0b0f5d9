/*******************************************************************************************
 *
 *   file_commands - what the l and s keys and start-up do with the data files, around
 *   load, save, read_palette and write_palette
 *
 *   - Nothing that is not a regular file is read: a FIFO or a device under a data file's
 *     name is refused at once ("til16-16.til: not a regular file") instead of holding the
 *     editor for good.
 *   - The s key saves the tile set, the map and the palette as one set: after a kill or a
 *     power cut at any moment the folder holds the whole old set or the whole new one. A
 *     save cut short is finished (or undone) at the next start in the folder and at l, and
 *     stray temporary files of the data files go. The save counts as done once the host's
 *     storage holds the set too (dos::keep_files: the browser's, for the page).
 *   - The s key does not replace, at the first press, a file on disk whose contents this
 *     run has neither loaded nor saved (yesterday's map after an l that found no tile
 *     set): it says "s again: replace", and a second s within 4 seconds saves. A file
 *     longer than its format counts as loaded once l read it: a load takes its start,
 *     and a save writes the format's size.
 *   - A data file whose permission bits allow no writing is kept: "til16-16.til:
 *     read-only", and nothing is written.
 *   - One editor at a time works in a folder: a second one started there says "folder in
 *     use", touches none of the save's files, and saves nothing until the first has gone.
 *
 ********************************************************************************************/
#pragma once

#include "kit/datafile.h"

#include <cstdint>

// Start-up and the l key, before anything is read: the folder is held for this editor
// alone, and then a save that was cut short is completed or undone, and the temporary
// files it left go. While another editor holds the folder, nothing there is touched.
void finish_interrupted_save();

// Whether the file of format `f` (the tile set, the map or the palette), as the last l or s
// that read or wrote it found it, holds exactly its part of the document, at the format's
// size: a file shorter or longer than its format does not, nor one that changed under it.
bool file_holds_document(const datafile::format& f);

// Whether this editor holds its folder (another editor working there does not let it).
bool folder_held();

// After read_font failed at start-up: says why, when the reason is one of the refusals.
void explain_font_failure();

// After read_palette at start-up and at l, with its result: the refusal said, the file's
// contents known when it was read.
void after_palette_read(std::uint8_t result);

// The l key's file work: finish_interrupted_save, load(tile_file), read_palette(palette_file).
void load_command();

// The s key: save(tile_file) and write_palette(palette_file) as one set, behind the
// guard and the read-only check. 0 when the set was saved; save_asked when it asks for a
// second s first; else why nothing was saved (an errno value: EROFS for a read-only file),
// or why the host's storage did not take the saved set (dos::storage_taken_over and the
// like: the folder holds it, the storage may not).
constexpr int save_asked = -3;
// Another editor holds the folder: nothing was written.
constexpr int folder_in_use = -4;
constexpr const char* folder_in_use_text = "folder in use";
int save_command();

// Forgets what earlier runs in this process knew (start_values calls it).
void forget_known_files();

// The text for the user: on the console, and in the message row.
void file_message(const char* text);
