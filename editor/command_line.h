/*******************************************************************************************
 *
 *   command_line - tile-editor [FOLDER], --help, --version
 *
 *   The editor works in one folder: FOLDER when it is given, else the current one. The
 *   help is printed from the key table, the mouse list and the data files' table, so it
 *   names every key, mouse action and file the editor has; neither the help nor the version
 *   needs the font or a display.
 *
 ********************************************************************************************/
#pragma once

#include "kit/datafile.h"

#include <span>
#include <string>

struct command_line {
    enum action_t {
        run,         // run the editor, in `folder` when it is not empty
        help,        // print help_text() to standard output, exit 0
        version,     // print version_text() to standard output, exit 0
        usage_error, // print `error` and usage_text() to standard error, exit 2
    };
    action_t action = run;
    std::string folder;
    std::string error;
};

// argv[0] is the program's name; "--" ends the options, so a folder may begin with "-".
command_line parse_command_line(int argc, const char* const* argv);

std::string usage_text();   // "usage: tile-editor [FOLDER]\n" and the options
std::string help_text();    // the usage, what the editor does, its keys, mouse and files
std::string version_text(); // "tile-editor 1.1.0\n"

// The parts of the help, for the manual page too (packaging/make_manual.cpp).
struct option_row {
    const char* spelling; // "--help"
    const char* does;
};
std::span<const option_row> option_rows();
// What the editor does, and what its message row and undo keep: paragraphs of lines
// broken for a terminal.
std::string about_text();
std::string message_row_text();
// What each data file holds ("the map: 8 x 8 tile numbers").
const char* file_contents(const datafile::format& f);

// The whole program before the editor's run: parses, prints help, version or usage, enters
// the folder. Returns the exit status when the program should end here, else -1.
int before_the_run(int argc, const char* const* argv);
