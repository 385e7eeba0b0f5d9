/*******************************************************************************************
 *
 *   png_image - PNG files in and out, through libpng
 *
 *   A decoded PNG is kept in one of two shapes: indexed (one byte per pixel into the
 *   file's own palette, whatever its bit depth was) or RGBA (four bytes per pixel, 16-bit
 *   samples scaled to 8, gray widened to RGB, missing alpha made opaque). Nothing is
 *   gamma-corrected: the values are what the file stores, because they are compared with
 *   palette entries exactly.
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/editor_files.h"

#include <string>
#include <vector>

namespace tilekit {

struct rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const rgba&) const = default;
};

// "#rrggbb", with the alpha added ("#rrggbbaa") when it is not opaque.
std::string to_hex(const rgba& c);

struct picture {
    unsigned width = 0;
    unsigned height = 0;
    bool indexed = false;             // pixels index `colors`; otherwise 4 bytes RGBA each
    std::vector<std::uint8_t> pixels; // row-major, top row first
    std::vector<rgba> colors;         // an indexed file's palette, alpha from its tRNS

    rgba color_at(unsigned x, unsigned y) const; // an index past `colors` gives black
};

// Images wider or taller than this are refused before any pixel memory is taken.
constexpr unsigned largest_png_side = 16384;
// A tile sheet is a few hundred kilobytes at most, even with large ancillary chunks.
inline constexpr input_kind png_input{"a PNG file", std::size_t(8) << 20, false};

// The size a PNG declares in its header, read without decoding anything, so that a
// picture can be refused for its size before memory is taken for its pixels. Refuses a
// file that is not a PNG or does not start with its header.
struct png_size {
    unsigned width = 0, height = 0;
};
png_size read_png_size(const bytes& file, const std::string& name);

// Refuses anything libpng rejects (not a PNG, damaged, cut short) with its reason.
picture decode_png(const bytes& file, const std::string& name);

// An indexed picture is written as an 8-bit paletted PNG with all of its colors (1 to
// 256), plus tRNS when one is not opaque; an RGBA one as RGB, or RGBA when any pixel is
// not opaque.
bytes encode_png(const picture& image);

// The palette of an editor palette as the display shows it: 256 opaque colors.
std::vector<rgba> display_colors(const palette& pal);

} // namespace tilekit
