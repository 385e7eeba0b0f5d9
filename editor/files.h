/*******************************************************************************************
 *
 *   files - the tile set and map files, and the base names of all four data files
 *
 *   A data file is named <path><base name>.<extension> in a buffer of 80 characters.
 *   Tile set: 65536 bytes, tile 0 first, 256 bytes a tile. Map: 64 bytes.
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>

extern char path[];         // prefix of every name: empty, the current folder
extern char palette_file[]; // "mode13h"  -> mode13h.pal
extern char font_file[];    // "fnt8-8"   -> fnt8-8.fnt
extern char tile_file[];    // "til16-16" -> til16-16.til
extern char map_file[];     // "map8-8"   -> map8-8.dat

// Reads the tile set "<path><filename>.til", then the map "<path><map_file>.dat" if it
// opens. 0 (nothing changed) when the tile set file does not open.
std::uint8_t load(const char* filename);

// Writes the tile set, then the map. Each file is replaced whole or not at all: 0 when
// either could not be written, and then that file and the ones after it are as before.
std::uint8_t save(const char* filename);
