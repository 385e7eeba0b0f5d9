/*******************************************************************************************
 *
 *   sheet_layout - tile sheets laid out as the artist wants them
 *
 *   A layout names the tiles on the sheet (a range FIRST-LAST of the 256), how many stand
 *   in a row, and the pixels around them (margin) and between them (spacing), with the
 *   meaning Tiled gives its tileset settings of the same names: tile c of a row starts at
 *   x = margin + c * (16 + spacing), and the sheet is
 *
 *       width  = 2 * margin + columns * 16 + (columns - 1) * spacing
 *       height = 2 * margin + rows * 16 + (rows - 1) * spacing,   rows = ceil(count / columns)
 *
 *   The margin, the spacing and the cells after the last tile are filled with palette
 *   index 0; reading a sheet back looks only at the tiles. The default layout, all 256
 *   tiles in 16 columns without gaps, is the 256 x 256 sheet.
 *
 *   A scale enlarges the whole sheet by whole pixels for sharing; it is an export option
 *   only, since a scaled sheet no longer has one pixel per tile pixel.
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/editor_files.h"
#include "tools/tilekit/png_image.h"
#include "tools/tilekit/tile_sheet.h"

#include <string>

namespace tilekit {

constexpr unsigned largest_columns = 256;
constexpr unsigned largest_gap = 64;        // margin and spacing, pixels
constexpr unsigned largest_sheet_scale = 8; // --scale of a sheet

struct sheet_layout {
    unsigned columns = sheet_columns;
    unsigned margin = 0;
    unsigned spacing = 0;
    unsigned first = 0, last = tile_count - 1; // the tiles on the sheet, both included
    unsigned scale = 1;

    unsigned count() const { return last - first + 1; }
    unsigned rows() const { return (count() + columns - 1) / columns; }
    unsigned width() const; // unscaled
    unsigned height() const;
    // Where tile `first + k` starts on the unscaled sheet.
    unsigned tile_x(unsigned k) const { return margin + (k % columns) * (tile_side + spacing); }
    unsigned tile_y(unsigned k) const { return margin + (k / columns) * (tile_side + spacing); }
};

// Refuses what no sheet can be: columns outside 1-256, gaps above 64, a range that is
// empty or leaves 0-255, a scale outside 1-8.
void check_layout(const sheet_layout& layout);

// "FIRST-LAST" or a single tile "N", numbers 0-255; throws `error` on anything else.
void parse_range(const std::string& text, sheet_layout& layout);

// Every pixel repeated `scale` times across and down.
picture enlarged(const picture& image, unsigned scale);

// The tiles of the layout on one indexed sheet, scaled as the layout says.
picture layout_picture(const tile_set& tiles, const palette& pal, const sheet_layout& layout);

// Tile `t` alone, 16 x 16 pixels times `scale`.
picture tile_picture(const tile_set& tiles, const palette& pal, unsigned t, unsigned scale);

// Reads the layout's tiles from `image` into `tiles`, leaving the other tiles as they are.
// The image must be exactly the layout's size (unscaled). Colors are matched against `pal`
// when it is given, otherwise the indices are taken with the image's palette stored in
// `taken`, as tiles_from_sheet does.
void tiles_from_layout(const picture& image, const sheet_layout& layout, const palette* pal,
                       palette* taken, tile_set& tiles, const std::string& name, notes* remarks);

constexpr unsigned largest_swatch = 64;

// The palette as a picture of swatches `swatch` pixels a side, pixel values the entries'
// indices: a 16 x 16 grid, entry i at column i % 16, row i / 16, or with `strip` one row of
// all 256 from left to right.
picture palette_picture(const palette& pal, unsigned swatch, bool strip);

} // namespace tilekit
