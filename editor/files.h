/*******************************************************************************************
 *
 *   files - the tile set and map files
 *
 *   A data file is named <path><base name>.<extension> in a buffer of 80 characters; the
 *   names, extensions and sizes of all four are in kit/datafile.h.
 *
 ********************************************************************************************/
#pragma once

#include "kit/datafile.h" // path, the base names, file_not_tried

#include <cstdint>

// What the last load did with each file: 0 when it was read, else the reason it could not
// be (an errno value, or not_a_regular_file); file_not_tried when it was not tried.
extern int tile_file_error;
extern int map_file_error;

// Reads the tile set "<path><filename>.til", then the map "<path><map_file>.dat" if it
// opens. 0 (nothing changed) when the tile set file does not open.
std::uint8_t load(const char* filename);

// Writes the tile set, then the map. Each file is replaced whole or not at all: 0 when
// either could not be written, and then that file and the ones after it are as before.
std::uint8_t save(const char* filename);
