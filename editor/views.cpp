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

// The 5 x 5 square of grid cell (x, y).
void draw_square(std::int16_t x, std::int16_t y, std::uint8_t color) {
    box(3, static_cast<std::int16_t>(8 * x + 6), static_cast<std::int16_t>(8 * y + 6),
        static_cast<std::int16_t>(8 * x + 10), static_cast<std::int16_t>(8 * y + 9), color);
}

// The one-pixel ring between a cell's square and the grid lines.
void draw_ring(std::int16_t x, std::int16_t y, std::uint8_t color) {
    box(2, static_cast<std::int16_t>(8 * x + 5), static_cast<std::int16_t>(8 * y + 5),
        static_cast<std::int16_t>(8 * x + 11), static_cast<std::int16_t>(8 * y + 11), color);
}

void draw_swatch_border(std::uint8_t current_color, std::uint8_t color) {
    auto sx = static_cast<std::int16_t>(4 + 4 * (current_color % 32));
    auto sy = static_cast<std::int16_t>(136 + 8 * (current_color / 32));
    box(2, sx, sy, static_cast<std::int16_t>(sx + 3), static_cast<std::int16_t>(sy + 7), color);
}

// A bar of `level` 1-63 fills the bottom level + 1 rows of its well. Components above 63
// can only come from a palette file; they show as a full bar.
void draw_bar(std::int16_t x1, std::uint8_t level, std::uint8_t color) {
    if (level == 0) return;
    level = std::min<std::uint8_t>(level, 63);
    box(3, x1, static_cast<std::int16_t>(198 - level), static_cast<std::int16_t>(x1 + 7), 197,
        color);
}

} // namespace

void update_tile_grid(std::uint8_t current_tile) {
    for (std::int16_t j = 0; j < 16; ++j)
        for (std::int16_t i = 0; i < 16; ++i) draw_square(i, j, tile_color(current_tile, i, j));
}

void update_tile(std::int16_t x, std::int16_t y, std::uint8_t current_tile,
                 std::uint8_t current_color) {
    tile[current_tile][y * 16 + x] = current_color;
    draw_square(x, y, current_color);
}

void update_tile_display(std::uint8_t current_tile, std::uint8_t current_page) {
    for (int k = 0; k < layout::strip_slots; ++k)
        put_image(static_cast<std::int16_t>(195 + 16 * k), 180,
                  tile[static_cast<std::uint8_t>(current_page + k)], 16, 16, 1);
    if (current_page <= current_tile && current_tile < current_page + 7) {
        int d = current_tile - current_page;
        box(2, static_cast<std::int16_t>(195 + 16 * d), 180,
            static_cast<std::int16_t>(210 + 16 * d), 195, layout::text_color);
    }
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
            put_image(static_cast<std::int16_t>(188 + 16 * i),
                      static_cast<std::int16_t>(4 + 16 * j), tile[map[8 * j + i]], 16, 16, 1);
    put_string(160, 12, "   ", layout::panel_color, 0);
    put_number_i(160, 12, current_tile, layout::text_color, 1);
}

void show_cursor(std::uint8_t, std::int16_t x, std::int16_t y) {
    draw_ring(x, y, layout::text_color);
}

void hide_cursor(std::uint8_t current_tile, std::int16_t x, std::int16_t y) {
    draw_square(x, y, tile_color(current_tile, x, y));
    draw_ring(x, y, layout::black);
}

void show_color(std::uint8_t current_color) {
    draw_swatch_border(current_color, layout::text_color);
}

void hide_color(std::uint8_t current_color) {
    draw_swatch_border(current_color, layout::background_color);
}

void show_palette_information(std::uint8_t current_color) {
    const std::uint8_t red = palette[current_color * 3];
    const std::uint8_t green = palette[current_color * 3 + 1];
    const std::uint8_t blue = palette[current_color * 3 + 2];
    box(3, 142, 135, 149, 197, layout::black);
    box(3, 156, 135, 163, 197, layout::black);
    box(3, 170, 135, 177, 197, layout::black);
    draw_bar(142, red, layout::red_color);
    draw_bar(156, green, layout::green_color);
    draw_bar(170, blue, layout::blue_color);
}

void show_object(std::uint8_t object_carried) {
    auto x = static_cast<std::int16_t>(mouse_x), y = static_cast<std::int16_t>(mouse_y);
    get_image(x, y, object_background, 16, 16);
    put_image(x, y, tile[object_carried], 16, 16, 2);
}

void hide_object() {
    put_image(static_cast<std::int16_t>(mouse_x), static_cast<std::int16_t>(mouse_y),
              object_background, 16, 16, 1);
}
