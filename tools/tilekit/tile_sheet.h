/*******************************************************************************************
 *
 *   tile_sheet - the tile set as one 256 x 256 picture, and the map drawn with it
 *
 *   The sheet holds the 256 tiles in 16 rows of 16, tile t at column t % 16, row t / 16,
 *   each pixel the palette index the tile stores. It is written as an indexed PNG whose
 *   palette is the editor palette expanded as the display shows it.
 *
 *   Reading a picture back has two ways of finding palette indices:
 *     - against a palette: every pixel's color must be the display color of an entry. An
 *       indexed pixel keeps its index when the file's color for that index is the
 *       palette's own; any other color becomes the lowest entry showing it. So a sheet
 *       written here comes back byte for byte, and one that a paint program re-indexed or
 *       flattened to RGB comes back as long as its colors are still the palette's.
 *     - as it is: the indices of an indexed PNG are taken unchanged and its own palette
 *       becomes the editor palette, each component brought to the nearest 6-bit level.
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/editor_files.h"
#include "tools/tilekit/png_image.h"

#include <string>
#include <vector>

namespace tilekit {

using notes = std::vector<std::string>; // remarks for the user that are not refusals

// One palette index per pixel of `image`, found by color in `pal`.
std::vector<std::uint8_t> match_palette(const picture& image, const palette& pal,
                                        const std::string& name);
// The indices of an indexed picture unchanged; its colors, at 6 bits, go to `taken`.
std::vector<std::uint8_t> take_indices(const picture& image, palette& taken,
                                       const std::string& name, notes* remarks);

constexpr unsigned sheet_side = 256;
constexpr unsigned sheet_columns = 16;

picture tile_sheet_picture(const tile_set& tiles, const palette& pal);

// Refuses a picture of `width` x `height` that cannot be a tile sheet; `name` labels the
// message. Checked on the declared size, before a file is decoded.
void check_sheet_size(unsigned width, unsigned height, const std::string& name);

// The tile set in a sheet: matched against `pal` when it is given, otherwise taken as it
// is with its palette stored in `taken`.
tile_set tiles_from_sheet(const picture& image, const palette* pal, palette* taken,
                          const std::string& name, notes* remarks);

constexpr unsigned map_picture_side = 128;
constexpr unsigned largest_scale = 32;

// The map as the editor composes it: cell (i, j) at pixels 16i..16i+15, 16j..16j+15, each
// pixel repeated `scale` times across and down.
picture map_picture(const map_cells& cells, const tile_set& tiles, const palette& pal,
                    unsigned scale);

} // namespace tilekit
