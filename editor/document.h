/*******************************************************************************************
 *
 *   document - the tile set, the map, the carried tile's save area, and every buffer's
 *   allocation at start-up and release at exit
 *
 *   Pixel (x, y) of tile n is byte y * 16 + x of the block tile[n]; map cell (i, j) is
 *   map[j * 8 + i].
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
