/*******************************************************************************************
 *
 *   palette_formats - the editor palette in the palette files paint programs exchange
 *
 *   gpl   GIMP palette: "GIMP Palette", optional Name:/Columns: lines, "R G B name" rows
 *   jasc  JASC-PAL (Paint Shop Pro, Aseprite, many sprite tools): "JASC-PAL", "0100",
 *         the count, then "R G B" rows
 *   hex   one rrggbb per line (Lospec, Paint.NET without its comments)
 *   act   Adobe color table: 768 bytes of 8-bit red, green, blue, or 772 with a trailer of
 *         the big-endian color count and transparent index
 *
 *   All of them hold 8-bit components. Going out, a component is expanded exactly as the
 *   display expands it; coming in, each 8-bit value becomes the 6-bit level whose display
 *   value is nearest (the darker one on a tie), so an exported palette comes back
 *   unchanged. A file with fewer than 256 colors fills the rest with black.
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/editor_files.h"
#include "tools/tilekit/tile_sheet.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tilekit {

enum class palette_format { gpl, jasc, hex, act };

// 256 colors with names and comments take a few kilobytes in any of the formats.
inline constexpr input_kind palette_file_input{"a palette file to import", std::size_t(1) << 20,
                                               false};

std::optional<palette_format> palette_format_named(const std::string& name);
const char* name_of(palette_format format);
// By extension: .gpl, .pal (JASC), .hex, .act.
std::optional<palette_format> palette_format_of(const std::filesystem::path& file);

// `title` names the palette inside the formats that keep a name (gpl). `act_trailer`
// writes the 772-byte form of an act table.
bytes write_palette_as(const palette& pal, palette_format format, const std::string& title,
                       bool act_trailer = false);

palette read_palette_as(const bytes& data, palette_format format, const std::string& name,
                        notes* remarks);

// Recognizes gpl and jasc by their first line; any other file needs a format, from its
// extension or the user.
std::optional<palette_format> sniff_palette_format(const bytes& data);

} // namespace tilekit
