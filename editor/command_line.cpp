/*******************************************************************************************
 *
 *   command_line - tile-editor [FOLDER], --help, --version
 *
 ********************************************************************************************/
#include "editor/command_line.h"

#include "editor/history.h"
#include "editor/keys.h"
#include "editor/message_row.h"
#include "kit/datafile.h"
#include "kit/host_files.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#ifndef TILE_EDITOR_VERSION
#error "the build names the version (TILE_EDITOR_VERSION)"
#endif

namespace {

// Turns the program's arguments into one decision, either to print something and end or to go on
// to the editor, and builds the texts printed on the way. before_the_run drives it:
// parse_command_line fills a command_line record without printing, and the switch on its action
// picks the text and the exit status. The help is assembled from tables, this one among them, so a
// row added here appears in the help, but parse_command_line compares its own literals and must be
// changed too.
const option_row options[] = {
    {"--help", "print this help and exit"},
    {"--version", "print the version and exit"},
};

} // namespace

std::span<const option_row> option_rows() {
    return options;
}

// Formats are told apart by address, not by content: f must refer to an element of
// datafile::formats, since a copy would fall through to the font's line. The indexes follow the
// order of that table.
const char* file_contents(const datafile::format& f) {
    if (&f == &datafile::formats[0]) return "the tile set: 256 tiles of 16 x 16 colors";
    if (&f == &datafile::formats[1]) return "the map: 8 x 8 tile numbers";
    if (&f == &datafile::formats[2]) return "the palette: red, green, blue (0-63) of 256 colors";
    return "the font: 256 glyphs of 8 x 8 (read at start, needed)";
}

std::string about_text() {
    return "Edits a set of 256 tiles of 16 x 16 pixels in 256 colors, the palette they are\n"
           "shown with (with colors 248-255 cycling) and an 8 x 8 map of tile numbers, in a\n"
           "320 x 200 window. It reads and writes its files in FOLDER, or in the current\n"
           "folder when none is given.\n";
}

std::string message_row_text() {
    // Both numbers are rounded down to whole units: the shift by 20 divides by 1,048,576, so
    // 4,194,304 bytes would read as 4 MiB.
    return "A message row in the title panel tells what a save or a load did,\nfor " +
           std::to_string(message_ms / 1000) + " seconds. Undo keeps the newest steps within " +
           std::to_string(history_budget >> 20) + " MiB.\n";
}

command_line parse_command_line(int argc, const char* const* argv) {
    command_line c;
    bool options_end = false;
    int folders = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (!options_end && a == "--") {
            options_end = true;
        } else if (!options_end && (a == "--help" || a == "-h")) {
            // The first of --help and --version wins, so "--version --help" prints the version.
            // Parsing still goes on, and a later bad argument turns the result into a usage error.
            if (c.action == command_line::run) c.action = command_line::help;
        } else if (!options_end && a == "--version") {
            if (c.action == command_line::run) c.action = command_line::version;
        } else if (!options_end && a.size() > 1 && a[0] == '-') {
            // The size test lets a lone "-" through as a folder name.
            return {command_line::usage_error, {}, "unknown option " + std::string(a)};
        } else if (a.empty()) {
            // Refused because an empty folder in the result means that none was given, and the
            // editor would silently work in the current one.
            return {command_line::usage_error, {}, "an empty folder name"};
        } else if (++folders > 1) {
            return {command_line::usage_error, {}, "one folder at most"};
        } else {
            c.folder = a;
        }
    }
    return c;
}

std::string usage_text() {
    return "usage: tile-editor [FOLDER]\n"
           "       tile-editor --help | --version\n";
}

std::string version_text() {
    return std::string("tile-editor ") + TILE_EDITOR_VERSION + "\n";
}

std::string help_text() {
    std::string t = usage_text() + "\n" + about_text() + "\nOptions:\n";
    for (const option_row& o : options) {
        char line[160];
        // The 9 columns are the length of "--version"; a longer spelling would push its
        // description out of line.
        std::snprintf(line, sizeof line, "  %-9s  %s\n", o.spelling, o.does);
        t += line;
    }
    t += "\nKeys:\n";
    t += key_list_text("  ");
    t += "\nMouse (where the pointer is, what each button does there):\n";
    t += mouse_list_text("  ");
    t += "\n" + message_row_text();
    t += "\nFiles:\n";
    for (const datafile::format& f : datafile::formats) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-13s %5zu bytes  %s\n", datafile::file_name(f).c_str(),
                      f.bytes, file_contents(f));
        t += line;
    }
    return t;
}

int before_the_run(int argc, const char* const* argv) {
    const command_line c = parse_command_line(argc, argv);
    switch (c.action) {
    case command_line::help: std::fputs(help_text().c_str(), stdout); return 0;
    case command_line::version: std::fputs(version_text().c_str(), stdout); return 0;
    case command_line::usage_error:
        std::fprintf(stderr, "tile-editor: %s\n%s", c.error.c_str(), usage_text().c_str());
        return 2;
    case command_line::run: break;
    }
    // Only a run gets here, so --help and --version work whatever folder is named. A folder that
    // cannot be entered ends with status 1, a wrong command line with 2.
    int error = 0;
    if (!c.folder.empty() && !host_change_folder(c.folder.c_str(), error)) {
        std::fprintf(stderr, "tile-editor: cannot work in %s: %s\n", c.folder.c_str(),
                     std::strerror(error));
        return 1;
    }
    return -1;
}
