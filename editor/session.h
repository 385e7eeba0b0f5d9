/*******************************************************************************************
 *
 *   session - what keeps a day's work safe: the unsaved mark, what a save or a load did,
 *   and the guard on quitting with unsaved changes
 *
 *   Unsaved: the tile set, the map or the palette differs from what the files held when
 *   they were last loaded or saved (or, before either, from the start): s would write
 *   something they do not hold. A file that l read but that is shorter or longer than its
 *   format is such a difference until s writes it. Cycling's rotation of colors 248-255
 *   is not a change: the palette counts as the same while it differs from the saved one
 *   only by that rotation. While unsaved, the window's title ends in " *".
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>
#include <string>

constexpr const char* window_title = "Tile Editor";
constexpr const char* quit_question = "Esc again: quit";

// Program start: no message, no question; the title without the mark.
void start_session_values();

// After start-up has drawn the screen: what is in memory now counts as saved.
void start_session();

// After the save command, with its result (0, save_asked or the reason it failed), and
// after the load command's load and read_palette: what went through counts as saved, and
// the message row tells what happened ("saved", "loaded", or what failed and why). True
// from loaded() when anything at all was read.
void saved(int result);
bool loaded();

// An Esc: true when the run may end now (nothing unsaved, or the question was asked and
// is still open), false when it asks instead.
bool esc_may_quit();
// Any other key takes the question back.
void other_key();
// Whether the last Esc ended the run.
bool quit_confirmed();

// Once per pass, after the commands: the mark in the title, the message's time.
void update_session();

bool unsaved();

// How many saves that went through and loads the run has made: each is a moment the files
// are held anew against the document. Whoever follows what is saved (the copy of unsaved
// work) watches this count change, as it watches document_changes().
std::uint64_t saves_and_loads();

// What a failed file operation's reason reads like on the message row: "disk full".
std::string reason_text(int error);
