/*******************************************************************************************
 *
 *   views - the changing contents of the panels and the overlays of every frame cycle
 *
 *   Everything is drawn into the frame buffer; the next frame cycle presents it. Note that
 *   box option 3 fills one row below its y2, which the corners below account for.
 *
 ********************************************************************************************/
#include "editor/views.h"

#include "editor/document.h"
#include "editor/layout.h"
#include "kit/font.h"
#include "kit/graphics.h"
#include "kit/mouse.h"
#include "kit/palette.h"

#include <algorithm>

namespace {

using namespace layout;

constexpr std::uint16_t tile_side = datafile::tile_side;
constexpr int map_side = datafile::map_side;

std::int16_t c16(int v) {
    return static_cast<std::int16_t>(v);
}

// Box option 3 fills one row below the y2 it is given, so the rectangle's own last row
// is passed one short.
void fill(const rect& r, std::uint8_t color) {
    box(3, c16(r.x1), c16(r.y1), c16(r.x2), c16(r.y2 - 1), color);
}

void outline(const rect& r, std::uint8_t color) {
    box(2, c16(r.x1), c16(r.y1), c16(r.x2), c16(r.y2), color);
}

void put_tile_at(const rect& r, const std::uint8_t* image) {
    put_image(left(r), top(r), image, tile_side, tile_side, 1);
}

// The 5 x 5 square of grid cell (x, y).
void draw_square(std::int16_t x, std::int16_t y, std::uint8_t color) {
    fill(pixel_square(x, y), color);
}

// The one-pixel ring between a cell's square and the grid lines.
void draw_ring(std::int16_t x, std::int16_t y, std::uint8_t color) {
    outline(cursor_ring(x, y), color);
}

void draw_swatch_border(std::uint8_t current_color, std::uint8_t color) {
    outline(swatch(current_color), color);
}

// A bar of `level` 1-63 fills the bottom level + 1 rows of its well. Components above 63
// can only come from a palette file; they show as a full bar.
void draw_bar(const rect& well, std::uint8_t level, std::uint8_t color) {
    if (level == 0) return;
    level = std::min<std::uint8_t>(level, 63);
    fill({well.x1, well.y2 - level, well.x2, well.y2}, color);
}

} // namespace

void update_tile_grid(std::uint8_t current_tile) {
    for (std::int16_t j = 0; j < tile_side; ++j)
        for (std::int16_t i = 0; i < tile_side; ++i)
            draw_square(i, j, tile_color(current_tile, i, j));
}

void update_tile(std::int16_t x, std::int16_t y, std::uint8_t current_tile,
                 std::uint8_t current_color) {
    tile[current_tile][y * tile_side + x] = current_color;
    draw_square(x, y, current_color);
}

void update_tile_display(std::uint8_t current_tile, std::uint8_t current_page) {
    for (int k = 0; k < strip_slots; ++k)
        put_tile_at(strip_slot_at(k), tile[static_cast<std::uint8_t>(current_page + k)]);
    if (current_page <= current_tile && current_tile < current_page + strip_slots)
        outline(strip_slot_at(current_tile - current_page), text_color);
    for (int j = 0; j < map_side; ++j)
        for (int i = 0; i < map_side; ++i)
            put_tile_at(map_cell_at(i, j), tile[map[map_side * j + i]]);
    put_string(left(tile_number_field), top(tile_number_field), "   ", panel_color, 0);
    put_number_i(left(tile_number_field), top(tile_number_field), current_tile, text_color, 1);
}

void update_tile_set(std::uint8_t current_tile) {
    // Every second pixel of every second row: the tile at half size.
    constexpr int step = 16 / thumbnail;
    std::uint8_t image[thumbnail * thumbnail];
    for (int n = 0; n < 256; ++n) {
        const std::uint8_t* t = tile[n];
        for (int j = 0; j < thumbnail; ++j)
            for (int i = 0; i < thumbnail; ++i)
                image[j * thumbnail + i] = t[step * j * 16 + step * i];
        const rect r = thumbnail_at(n);
        put_image(left(r), top(r), image, thumbnail, thumbnail, 1);
    }
    outline(thumbnail_at(current_tile), text_color);
}

void show_cursor(std::uint8_t, std::int16_t x, std::int16_t y) {
    draw_ring(x, y, text_color);
}

void hide_cursor(std::uint8_t current_tile, std::int16_t x, std::int16_t y) {
    draw_square(x, y, tile_color(current_tile, x, y));
    draw_ring(x, y, black);
}

void show_color(std::uint8_t current_color) {
    draw_swatch_border(current_color, text_color);
}

void hide_color(std::uint8_t current_color) {
    draw_swatch_border(current_color, background_color);
}

void show_palette_information(std::uint8_t current_color) {
    const std::uint8_t red = palette[current_color * 3];
    const std::uint8_t green = palette[current_color * 3 + 1];
    const std::uint8_t blue = palette[current_color * 3 + 2];
    fill(red_well, black);
    fill(green_well, black);
    fill(blue_well, black);
    draw_bar(red_well, red, red_color);
    draw_bar(green_well, green, green_color);
    draw_bar(blue_well, blue, blue_color);
}

void show_object(std::uint8_t object_carried) {
    auto x = static_cast<std::int16_t>(mouse_x), y = static_cast<std::int16_t>(mouse_y);
    get_image(x, y, object_background, tile_side, tile_side);
    put_image(x, y, tile[object_carried], tile_side, tile_side, 2);
}

void hide_object() {
    put_image(static_cast<std::int16_t>(mouse_x), static_cast<std::int16_t>(mouse_y),
              object_background, tile_side, tile_side, 1);
}
