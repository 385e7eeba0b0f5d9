/*******************************************************************************************
 *
 *   options - every option of tilekit's commands, declared once
 *
 *   An option is declared with its spelling, what it means, its default and its limit, as
 *   Tiled's tmxrasterizer declares each of its options with its help line. Everything else
 *   is made from these declarations: each command's --help (its Options and Limits), the
 *   checks of the values given (number_option, choice_option in arguments.h), the defaults
 *   the commands take, and the README's table of options, which a test holds to them.
 *
 *   An option two commands give different meanings (-o names a picture in one and a tile
 *   set in the other) is declared once for its default and limit and takes its command's
 *   text with with_text.
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/editor_files.h"

#include <string>
#include <vector>

namespace tilekit {

// How the value of an option is held to its limit.
enum class limit_kind {
    none,
    number, // a whole number from lo to hi
    range,  // FIRST-LAST or one number, within lo-hi
    choice, // one of `choices`
};

struct option {
    char short_name = 0; // 0 when there is none
    const char* long_name = "";
    const char* value = nullptr;    // what it takes, as help names it ("FILE"); nullptr: a flag
    const char* text = nullptr;     // what it means; nullptr: what it takes ("whole number 1-32")
    std::string fallback{};         // the default, as the command takes it and help shows it
    const char* fallback_note = ""; // said after the default (", with --strip 1")
    limit_kind limit = limit_kind::none;
    unsigned lo = 0, hi = 0;            // of a number or a range
    const char* unit = "";              // of a number's limit (" pixels")
    std::vector<const char*> choices{}; // of a choice
    const input_kind* reads = nullptr;  // the editor file it names, whose limit help states
};

// The same option meaning what it means to one command.
option with_text(option o, const char* text);

// The editor's own files, read whenever an input is not named.
extern const option opt_tiles;
extern const option opt_map;
extern const option opt_palette;
extern const option opt_font;

// Every command's one output; its text is its command's.
extern const option opt_output;

// The other files a command may write.
extern const option opt_palette_out;
extern const option opt_tiles_out;
extern const option opt_tileset;
extern const option opt_split;

// The layout of a sheet, with the names Tiled gives its tileset settings.
extern const option opt_columns;
extern const option opt_margin;
extern const option opt_spacing;
extern const option opt_range;

// Pictures.
extern const option opt_sheet_scale;
extern const option opt_map_scale;
extern const option opt_picture_format;
extern const option opt_animate;
extern const option opt_swatch;
extern const option opt_strip;

// Palette files, fonts and source.
extern const option opt_palette_format;
extern const option opt_act_trailer;
extern const option opt_palette_name;
extern const option opt_psf_version;
extern const option opt_symbol_name;
extern const option opt_asm;

// "-o, --output FILE", "--animate": the option as help and the README spell it.
std::string option_spelling(const option& o);
// What the option means: "tiles in a row", "whole number 1-32", "gpl, jasc, hex or act".
std::string option_what(const option& o);
// Its default as help states it: "16", "16, with --strip 1"; "" when it has none.
std::string option_default(const option& o);
// Both, as the help's Options list gives them: "tiles in a row (default 16)".
std::string option_meaning(const option& o);
// "1-256", "0-64 pixels", "within 0-255", "1 or 2"; "" for an option without a limit.
std::string option_limit(const option& o);

// "a, b or c": items listed as a sentence lists them, `last` before the last one.
std::string joined(const std::vector<std::string>& items, const char* last);

} // namespace tilekit
