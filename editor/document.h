/*******************************************************************************************
 *
 *   document - the tile set, the map, the carried tile's save area, and every buffer's
 *   allocation at start-up and release at exit
 *
 *   Pixel (x, y) of tile n is byte y * 16 + x of the block tile[n]; map cell (i, j) is
 *   map[j * 8 + i].
 *
 *   The editing state is where the user stands in the document: the current tile and
 *   color, the cursor, the strip, the carried tile, what the map panel shows. It belongs to
 *   the run (editor/editor.h) and is kept in one record so that the command sections can
 *   work on it and tests can watch it.
 *
 ********************************************************************************************/
#pragma once

#include "kit/datafile.h"

#include <cstdint>

// The last tile number, 255: the keys and the arrow that step through the tiles stop there.
constexpr std::uint8_t last_tile_number = datafile::tile_count - 1;

extern std::uint8_t** tile;                   // 256 tile pointers, null until allocated
extern std::uint8_t map[datafile::map_bytes]; // tile numbers of the 8 x 8 map
extern std::uint8_t* object_background;       // the 16 x 16 pixels under the carried tile

// The table, then tiles 0-255; 0 after "error allocating tile pointers\n" or
// "error allocating tile %3d\n".
std::uint8_t allocate_tile();
void free_tile(); // releases the tiles that exist, then the table

// Every buffer of the program, in order: screen, font, tiles, pointer, carried tile's save
// area. 0 at the first failure; free_memory releases what was made either way.
std::uint8_t allocate_memory();
void free_memory();

// Pixel (x, y) of tile current_tile.
std::uint8_t tile_color(std::uint8_t current_tile, std::int16_t x, std::int16_t y);

// Where the user stands in the document, and the run's own counters.
struct editing_state {
    std::uint8_t current_tile = 0;     // the tile being edited
    std::uint8_t current_color = 7;    // the palette index used for painting and fills
    std::int16_t x = 0;                // cursor column in the tile grid, 0-15
    std::int16_t y = 0;                // cursor row in the tile grid, 0-15
    std::uint8_t current_page = 0;     // first tile of the strip, 0-249
    std::uint8_t object = 0;           // 1 while a tile is carried
    std::uint8_t object_carried = 0;   // the carried tile, meaningful while object is 1
    std::uint8_t palette_rotation = 1; // palette cycling on (non-zero) or off
    std::int16_t key = 0;              // the last key code read (second code of extended keys)
    std::int16_t a = 0;                // counter of the 256-pixel loops
    std::uint8_t tile_set_shown = 0;   // 1 while the map panel shows all 256 tiles (t)
};
