/*
 * Defines the option constants that commands, argument checks and help share, then the functions
 * that turn one into help text. Fields an initializer leaves out keep the defaults of the struct,
 * so a missing fallback means no default and a missing value means a flag. The text is built in
 * layers: option_meaning joins option_what and option_default, option_what draws on option_limit,
 * and that lists choices through joined. The constants are set up before main, and the language
 * fixes no order between them and globals of other source files.
 */
#include "tools/tilekit/options.h"

#include "tools/tilekit/sheet_layout.h"
#include "tools/tilekit/tile_sheet.h"

namespace tilekit {

// The option is taken by value, so the shared constant stays unchanged. Only the pointer to the
// text is kept, so the text must outlive the result, as a string literal does.
option with_text(option o, const char* text) {
    o.text = text;
    return o;
}

// The default name comes from the data file's format description instead of being spelled again
// here, so the two cannot drift apart. The same holds for the three options below.
const option opt_tiles{.short_name = 't',
                       .long_name = "tiles",
                       .value = "FILE",
                       .text = "tile set file",
                       .fallback = datafile::file_name(datafile::tile_set_format),
                       .reads = &tile_set_input};
const option opt_map{.short_name = 'm',
                     .long_name = "map",
                     .value = "FILE",
                     .text = "map file",
                     .fallback = datafile::file_name(datafile::map_format),
                     .reads = &map_input};
const option opt_palette{.short_name = 'p',
                         .long_name = "palette",
                         .value = "FILE",
                         .text = "palette file",
                         .fallback = datafile::file_name(datafile::palette_format),
                         .reads = &palette_input};
const option opt_font{.short_name = 'f',
                      .long_name = "font",
                      .value = "FILE",
                      .text = "font file",
                      .fallback = datafile::file_name(datafile::font_format),
                      .reads = &font_input};

// Has neither text nor fallback: commands fetch it with required, and each gives it a meaning
// through with_text.
const option opt_output{.short_name = 'o', .long_name = "output", .value = "FILE"};

const option opt_palette_out{.long_name = "palette-out", .value = "FILE"};
const option opt_tiles_out{.long_name = "tiles-out",
                           .value = "FILE",
                           .text = "also write the tile set from the tileset's image"};
// No fallback is declared because the default depends on another option: map_export passes the
// stem of the tile set file.
const option opt_tileset{.long_name = "tileset",
                         .value = "NAME",
                         .text = "file name (without extension) of the tileset and its image"};
const option opt_split{.long_name = "split", .value = "FOLDER"};

// A fallback is text, as if typed by the user, so the number is converted. It should stay within
// lo and hi.
const option opt_columns{.long_name = "columns",
                         .value = "N",
                         .text = "tiles in a row",
                         .fallback = std::to_string(sheet_columns),
                         .limit = limit_kind::number,
                         .lo = 1,
                         .hi = largest_columns};
// lo is left at 0, so no margin at all is a valid value, and the limit reads from 0 up to
// largest_gap with the unit appended.
const option opt_margin{.long_name = "margin",
                        .value = "M",
                        .text = "pixels around the tiles",
                        .fallback = "0",
                        .limit = limit_kind::number,
                        .hi = largest_gap,
                        .unit = " pixels"};
const option opt_spacing{.long_name = "spacing",
                         .value = "S",
                         .text = "pixels between neighbouring tiles",
                         .fallback = "0",
                         .limit = limit_kind::number,
                         .hi = largest_gap,
                         .unit = " pixels"};
// Both ends are inclusive, so the last tile is tile_count - 1: with 256 tiles the default is
// 0-255, the whole set.
const option opt_range{.long_name = "range",
                       .value = "FIRST-LAST",
                       .fallback = "0-" + std::to_string(tile_count - 1),
                       .limit = limit_kind::range,
                       .hi = tile_count - 1};

const option opt_sheet_scale{.short_name = 's',
                             .long_name = "scale",
                             .value = "K",
                             .text = "whole-pixel enlargement",
                             .fallback = "1",
                             .limit = limit_kind::number,
                             .lo = 1,
                             .hi = largest_sheet_scale};
// Shares its spelling with opt_sheet_scale but has its own upper limit, so one command can list
// only one of the two.
const option opt_map_scale{.short_name = 's',
                           .long_name = "scale",
                           .value = "N",
                           .fallback = "1",
                           .limit = limit_kind::number,
                           .lo = 1,
                           .hi = largest_scale};
const option opt_picture_format{.long_name = "format",
                                .value = "FORMAT",
                                .text = "whatever the output's name",
                                .limit = limit_kind::choice,
                                .choices = {"png", "gif", "bmp", "pcx", "lbm"}};
const option opt_animate{.long_name = "animate",
                         .text = "write the color cycling as a looping GIF"};
// The note is only shown in help. The value 1 for a strip without --swatch is chosen in
// palette_export, so a change there needs the same change here.
const option opt_swatch{.long_name = "swatch",
                        .value = "N",
                        .text = "pixels a side of each swatch",
                        .fallback = "16",
                        .fallback_note = ", with --strip 1",
                        .limit = limit_kind::number,
                        .lo = 1,
                        .hi = largest_swatch};
const option opt_strip{.long_name = "strip", .text = "one row of 256 swatches instead of the grid"};

// Has no default, and its presence matters by itself: palette_export then writes a palette file
// even when the output's name ends like a picture's.
const option opt_palette_format{.long_name = "format",
                                .value = "FORMAT",
                                .limit = limit_kind::choice,
                                .choices = {"gpl", "jasc", "hex", "act"}};
const option opt_act_trailer{.long_name = "act-trailer", .text = "write the 772-byte act form"};
const option opt_palette_name{
    .long_name = "name", .value = "TITLE", .text = "palette name inside a gpl file"};
// A choice rather than a number from 1 to 2, so help lists it as "1 or 2".
const option opt_psf_version{.long_name = "psf-version",
                             .value = "N",
                             .fallback = "2",
                             .limit = limit_kind::choice,
                             .choices = {"1", "2"}};
const option opt_symbol_name{.long_name = "name", .value = "NAME", .text = "prefix of the symbols"};
const option opt_asm{.long_name = "asm", .text = "write NASM db lines instead of C"};

// The first item is tested before the last, so a single item gets no separator. For gpl, jasc, hex
// and act with " or " the result is "gpl, jasc, hex or act"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, const char* last) {
    std::string s;
    for (std::size_t i = 0; i < items.size(); ++i)
        s += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
    return s;
}

std::string option_spelling(const option& o) {
    std::string s;
    // The dash is made a string first: adding a char to a literal would move the pointer instead
    // of joining text.
    if (o.short_name) s = std::string("-") + o.short_name + ", ";
    s += std::string("--") + o.long_name;
    if (o.value) s += std::string(" ") + o.value;
    return s;
}

std::string option_limit(const option& o) {
    const std::string span = std::to_string(o.lo) + "-" + std::to_string(o.hi);
    switch (o.limit) {
    case limit_kind::none: return "";
    case limit_kind::number: return span + o.unit;
    case limit_kind::range: return "within " + span;
    case limit_kind::choice: return joined({o.choices.begin(), o.choices.end()}, " or ");
    }
    // Reached only if limit holds none of the four values above; the switch has no default, so
    // compilers can warn when a new kind lacks a case.
    return "";
}

// A choice with a text gives both, as in "png, gif, bmp, pcx or lbm, whatever the output's name".
// A number with a text gives the text alone, and its limit has to be shown separately. A range
// without a text gives an empty string.
std::string option_what(const option& o) {
    std::string s;
    // A choice says what it takes first; a number without a text of its own says only that.
    if (o.limit == limit_kind::choice) s = option_limit(o);
    if (o.text) s += (s.empty() ? "" : ", ") + std::string(o.text);
    if (s.empty() && o.limit == limit_kind::number) s = "whole number " + option_limit(o);
    return s;
}

// The note depends on the fallback: without a default it is dropped too. For opt_swatch the two
// join to "16, with --strip 1".
std::string option_default(const option& o) {
    return o.fallback.empty() ? "" : o.fallback + o.fallback_note;
}

// The parentheses are added only around a default that exists, so a flag such as --animate shows
// its text alone.
std::string option_meaning(const option& o) {
    const std::string fallback = option_default(o);
    return option_what(o) + (fallback.empty() ? "" : " (default " + fallback + ")");
}

} // namespace tilekit
