/*******************************************************************************************
 *
 *   document - the tile set, the map, the carried tile's save area, and every buffer's
 *   allocation at start-up and release at exit
 *
 ********************************************************************************************/
#include "editor/document.h"

#include "kit/blocks.h"
#include "kit/font.h"
#include "kit/graphics.h"
#include "kit/mouse.h"
#include "platform/platform.h"

// Holds the document's pixels and map in globals and gathers the start-up allocation of all
// buffers in one place. run_editor calls allocate_memory once before anything is read or drawn,
// and free_memory at its end on success and failure alike.
std::uint8_t** tile = nullptr;
std::uint8_t map[datafile::map_bytes];
std::uint8_t* object_background = nullptr;

namespace {
constexpr int tile_side = datafile::tile_side;
constexpr int tile_count = datafile::tile_count;
constexpr std::size_t tile_bytes = datafile::tile_bytes;
} // namespace

std::uint8_t allocate_tile() {
    // The result is how many tiles were made, which is also the number of the first that failed:
    // 37 means tiles 0-36 exist and tile 37 does not.
    const int made = allocate_blocks(tile, tile_count, tile_bytes);
    if (made == no_block_table) {
        dos::printf("error allocating tile pointers\n");
        return 0;
    }
    if (made < tile_count) {
        dos::printf("error allocating tile %3d\n", made);
        return 0;
    }
    return 1;
}

void free_tile() {
    free_blocks(tile, tile_count);
}

std::uint8_t allocate_memory() {
    if (!allocate_screen()) return 0;
    if (!allocate_font()) return 0;
    if (!allocate_tile()) return 0;
    if (!allocate_mouse()) return 0;
    object_background = static_cast<std::uint8_t*>(dos::halloc(tile_bytes, 1));
    if (!object_background) return 0;
    return 1;
}

void free_memory() {
    free_mouse();
    free_tile();
    free_font();
    free_screen();
    // Still null when an earlier allocation failed, as start_values clears it before the run.
    if (object_background) dos::hfree(object_background);
}

std::uint8_t tile_color(std::uint8_t current_tile, std::int16_t x, std::int16_t y) {
    // Pixel (3, 2) is byte 2 * 16 + 3 = 35. Nothing is checked here: x and y must be 0-15 and the
    // tiles allocated.
    return tile[current_tile][y * tile_side + x];
}
