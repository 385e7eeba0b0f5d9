/*******************************************************************************************
 *
 *   transforms - whole-tile operations; none of them redraws anything
 *
 *   The mirrors and the turn build their result in a work area of their own and copy it
 *   back, so no pixel is read after it was overwritten.
 *
 ********************************************************************************************/
#include "editor/transforms.h"

#include "editor/document.h"
#include "platform/platform.h"

#include <cstring>

namespace {
constexpr int side = datafile::tile_side;
constexpr int last = side - 1; // the last row or column
constexpr int tile_bytes = datafile::tile_bytes;

// Builds the tile anew in a work area, each pixel (col, row) taken from the old pixel at
// `from(row, col)`, and copies it back.
template <typename Source> void rebuild(std::uint8_t current_tile, Source from) {
    std::uint8_t tmp[tile_bytes];
    const std::uint8_t* old = tile[current_tile];
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) tmp[row * side + col] = old[from(row, col)];
    std::memcpy(tile[current_tile], tmp, tile_bytes);
}

} // namespace

void hflip(std::uint8_t current_tile) {
    rebuild(current_tile, [](int row, int col) { return row * side + (last - col); });
}

void vflip(std::uint8_t current_tile) {
    rebuild(current_tile, [](int row, int col) { return (last - row) * side + col; });
}

void rotate(std::uint8_t current_tile) {
    // Clockwise: the top row, left to right, becomes the right column, top to bottom.
    rebuild(current_tile, [](int row, int col) { return (last - col) * side + row; });
}

void clear_tile(std::uint8_t current_tile) {
    for (int a = 0; a < tile_bytes; ++a) tile[current_tile][a] = 0;
}

void fill_tile(std::uint8_t current_tile, std::uint8_t current_color) {
    for (int a = 0; a < tile_bytes; ++a) tile[current_tile][a] = current_color;
}

void noise_fill(std::uint8_t current_tile, std::uint8_t current_color) {
    for (int a = 0; a < tile_bytes; ++a) {
        // Two draws a pixel, the first subtracted: within 3 of the color, wrapping at 0/255.
        int r1 = dos::rand();
        int r2 = dos::rand();
        tile[current_tile][a] =
            static_cast<std::uint8_t>(current_color + (r2 % 4 + 1) - (r1 % 4 + 1));
    }
}

void copy_tile(std::uint8_t source, std::uint8_t destination) {
    // Byte by byte, each read just before its write: a tile copied onto itself is unchanged.
    for (int a = 0; a < tile_bytes; ++a) tile[destination][a] = tile[source][a];
}

int fill_region(std::uint8_t current_tile, std::int16_t x, std::int16_t y,
                std::uint8_t current_color) {
    std::uint8_t* t = tile[current_tile];
    const std::uint8_t old = t[y * side + x];
    if (old == current_color) return 0;
    // Each pixel is pushed once: it takes the new color as it is pushed, so it no longer
    // matches the old one. 256 places are enough.
    std::uint8_t pending[tile_bytes];
    int count = 0, changed = 0;
    auto take = [&](int col, int row) {
        if (col < 0 || col >= side || row < 0 || row >= side) return;
        const int i = row * side + col;
        if (t[i] != old) return;
        t[i] = current_color;
        pending[count++] = static_cast<std::uint8_t>(i);
        ++changed;
    };
    take(x, y);
    while (count > 0) {
        const int i = pending[--count];
        const int col = i % side, row = i / side;
        take(col - 1, row);
        take(col + 1, row);
        take(col, row - 1);
        take(col, row + 1);
    }
    return changed;
}
