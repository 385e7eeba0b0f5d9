/*******************************************************************************************
 *
 *   engine_export - the tile set, the map and the palette as source code for a game
 *
 *   C: one header of `const unsigned char` arrays, NAME_tiles, NAME_map and NAME_palette,
 *   with their sizes as NAME_TILES_SIZE and the like, and the shapes they come from
 *   (NAME_TILE_SIDE, NAME_MAP_SIDE). The arrays are defined, not only declared, so the
 *   header belongs in exactly one source file of a program; the others declare what they
 *   use with extern. It compiles warning-free as C and C++.
 *
 *   NASM: the same as labelled `db` lines and `equ` sizes, for %include or to assemble on
 *   its own. The bytes are the files' own: tile 0 first, the map row by row, the palette's
 *   6-bit components as the DAC takes them.
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/editor_files.h"

#include <string>

namespace tilekit {

// A C identifier: a letter or underscore, then letters, digits and underscores.
bool is_identifier(const std::string& name);
// `stem` made into an identifier: other characters become '_', a leading digit gets one.
std::string identifier_from(const std::string& stem);

struct engine_data {
    const tile_set* tiles;
    const map_cells* map;
    const palette* pal;
    std::string name;    // prefix of every symbol; an identifier
    std::string sources; // where the data came from, for the opening comment
};

std::string c_header(const engine_data& data);
std::string nasm_source(const engine_data& data);

} // namespace tilekit
