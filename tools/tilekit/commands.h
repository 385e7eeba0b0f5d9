/*******************************************************************************************
 *
 *   commands - the table of tilekit's commands
 *
 *   Each command is "tilekit <noun> <verb>", in the manner of git: its one-line summary,
 *   its help up to the limits, the options it takes (from options.h, in the order its help
 *   lists them) and what it reads. Its --help is made from this (help.h); the commands
 *   themselves are in one source a noun (tiles_commands.cpp, map_commands.cpp, ...).
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/arguments.h"

#include <string>
#include <vector>

namespace tilekit {

constexpr int exit_ok = 0;
constexpr int exit_refused = 1; // an input is refused or an output cannot be written
constexpr int exit_usage = 2;   // a bad command line

struct command {
    const char* noun;
    const char* verb;
    const char* summary;
    const char* help; // the usage and what it does, each paragraph ending in a newline
    std::vector<option> options;
    // Options of other commands that this one takes only to say why they do not apply;
    // its help does not list them.
    std::vector<option> refused{};
    // What it reads besides the editor files its options name.
    std::vector<const input_kind*> reads{};
    // Settings its input file holds under the names of these options, within their limits
    // (the columns, margin and spacing of a Tiled tileset).
    std::vector<option> file_settings{};
    int (*run)(const arguments&) = nullptr;
};

const std::vector<command>& commands();
const command* find_command(const std::string& noun, const std::string& verb);
bool is_noun(const std::string& word);

// The commands, in tiles_commands.cpp, map_commands.cpp, palette_commands.cpp,
// font_commands.cpp and export_commands.cpp.
int tiles_export(const arguments& args);
int tiles_import(const arguments& args);
int map_export(const arguments& args);
int map_import(const arguments& args);
int map_render(const arguments& args);
int palette_export(const arguments& args);
int palette_import(const arguments& args);
int font_import(const arguments& args);
int font_export(const arguments& args);
int export_c(const arguments& args);

} // namespace tilekit
