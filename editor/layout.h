/*******************************************************************************************
 *
 *   layout - the static screen and the geometry of every panel
 *
 *   This file is the one place that knows where things are on the screen. Each widget
 *   (panel, frame ring, label, value field, command zone, arrow zone) has one rectangle
 *   that is at once its hit test and its drawing origin; set_screen walks `static_screen`
 *   and `labels` below, the views draw at these rectangles and the mouse commands test
 *   them. Bounds are inclusive.
 *
 ********************************************************************************************/
#pragma once

#include "kit/datafile.h"

#include <cstdint>

struct rect {
    int x1, y1, x2, y2;
};

// Hit test on the unsigned pointer coordinates: x1 <= x < x2 + 1, y1 <= y < y2 + 1.
constexpr bool in_rect(unsigned x, unsigned y, const rect& r) {
    return x >= static_cast<unsigned>(r.x1) && x < static_cast<unsigned>(r.x2 + 1) &&
           y >= static_cast<unsigned>(r.y1) && y < static_cast<unsigned>(r.y2 + 1);
}

namespace layout {

// A rectangle's corner, its drawing origin, in the kit's signed 16-bit coordinates.
constexpr std::int16_t left(const rect& r) {
    return static_cast<std::int16_t>(r.x1);
}
constexpr std::int16_t top(const rect& r) {
    return static_cast<std::int16_t>(r.y1);
}

// The rectangle `n` pixels outside `r` on every side (inside for a negative `n`).
constexpr rect grown(const rect& r, int n) {
    return {r.x1 - n, r.y1 - n, r.x2 + n, r.y2 + n};
}

// Cell (i, j) of a grid of `w` x `h` cells whose first cell starts at the corner of `area`.
constexpr rect cell_of(const rect& area, int w, int h, int i, int j) {
    return {area.x1 + w * i, area.y1 + h * j, area.x1 + w * i + w - 1, area.y1 + h * j + h - 1};
}

// The whole screen, and the fill between the panels, which runs three rows past the
// bottom: the library skips those rows, so the bottom row is 75 but for its two corners.
constexpr rect screen_area{0, 0, 319, 199};
constexpr rect between_panels{1, 1, 318, 202};

// Panels.
constexpr rect tile_grid{4, 4, 131, 131};       // 16 x 16 cells of 8 x 8 pixels
constexpr rect info_panel{136, 4, 183, 131};    // labels at x 136, values at x 160
constexpr rect map_panel{188, 4, 315, 131};     // 8 x 8 cells of 16 x 16 pixels
constexpr rect palette_panel{4, 136, 131, 199}; // 32 x 8 swatches of 4 x 8 pixels
constexpr rect color_bars{134, 134, 185, 199};  // no frame of its own
constexpr rect title_panel{188, 136, 315, 199}; // text; holds the tile strip
constexpr rect tile_strip{195, 180, 306, 195};  // 7 slots of 16 x 16 pixels

constexpr int grid_cell = 8; // tile grid cell size
// The map's cells and the strip's slots each show a whole tile, pixel for pixel.
constexpr int map_cell = static_cast<int>(datafile::tile_side);
constexpr int strip_slot = static_cast<int>(datafile::tile_side);
constexpr int strip_slots = 7; // tiles shown in the strip
constexpr int last_strip_slot = strip_slots - 1;
// The strip's first tile is at most 249: its last slot then shows the last tile.
constexpr int last_strip_start = static_cast<int>(datafile::tile_count) - strip_slots;
constexpr int swatch_width = 4, swatch_height = 8, swatches_per_row = 32, swatch_rows = 8;
constexpr int char_width = 8; // every text is 8 x 8 pixels a character

// Frame rings: the panel frames have an inner ring one pixel outside the panel and an
// outer ring two pixels outside; the tile strip has a third ring three pixels outside.
// The palette and title panels' rings end below the screen, so those panels run to the
// bottom edge without a bottom border.
constexpr rect inner_ring(const rect& panel) {
    return grown(panel, 1);
}
constexpr rect outer_ring(const rect& panel) {
    return grown(panel, 2);
}
constexpr rect strip_outer_ring = grown(tile_strip, 3);

// The framed panels, in the order their rings are drawn.
constexpr rect framed_panels[] = {tile_grid, info_panel, map_panel, title_panel, palette_panel};

// Tile grid cell (i, j), i and j 0-15: its top row and left column belong to the grid
// lines, the one-pixel ring inside them is where the cursor is drawn, and the 5 x 5
// square inside the ring shows the tile pixel (there is no grid line at x 132 or y 132,
// where the frame begins, so the last cells are closed by their ring).
constexpr rect grid_cell_at(int i, int j) {
    return cell_of(tile_grid, grid_cell, grid_cell, i, j);
}
constexpr rect cursor_ring(int i, int j) {
    const rect c = grid_cell_at(i, j);
    return {c.x1 + 1, c.y1 + 1, c.x2, c.y2};
}
constexpr rect pixel_square(int i, int j) {
    return grown(cursor_ring(i, j), -1);
}

// Map cell (i, j), i and j 0-7, and strip slot k, k 0-6.
constexpr rect map_cell_at(int i, int j) {
    return cell_of(map_panel, map_cell, map_cell, i, j);
}
constexpr rect strip_slot_at(int k) {
    return cell_of(tile_strip, strip_slot, strip_slot, k, 0);
}

// The strip's first tile once the strip shows tile `shown`: `start` while the tile is in
// view, else the tile itself as the first slot when it lies before the strip, or as the
// last slot when it lies after.
constexpr std::uint8_t strip_start_showing(std::uint8_t shown, std::uint8_t start) {
    if (shown < start) return shown;
    if (shown > start + last_strip_slot) return static_cast<std::uint8_t>(shown - last_strip_slot);
    return start;
}

// The whole tile set, shown in the map panel's place (the t key): 16 x 16 thumbnails of 8 x 8
// pixels, each its tile at half size; tile n at column n % 16, row n / 16.
constexpr int thumbnail = 8;
constexpr int thumbnails_per_row = 16;
constexpr rect thumbnail_at(int n) {
    return cell_of(map_panel, thumbnail, thumbnail, n % thumbnails_per_row, n / thumbnails_per_row);
}

// The swatch of palette index `index`: a one-pixel border in 75 around a 2 x 6 interior.
constexpr rect swatch(int index) {
    return cell_of(palette_panel, swatch_width, swatch_height, index % swatches_per_row,
                   index / swatches_per_row);
}

// Color bars: the clickable columns with the rows whose level is 63 (top) to 0 (bottom),
// the black wells the bars grow in from the bottom, and the frames around the wells.
constexpr rect red_bar{142, 134, 149, 197};
constexpr rect green_bar{156, 134, 163, 197};
constexpr rect blue_bar{170, 134, 177, 197};
constexpr int bar_level_base = red_bar.y2; // level = 197 - mouse_y
constexpr rect red_well{142, 135, 149, 198};
constexpr rect green_well{156, 135, 163, 198};
constexpr rect blue_well{170, 135, 177, 198};
constexpr rect bar_frame(const rect& well) {
    return grown(well, 1);
}

// The info column, one text row of 8 pixels each. A label's rectangle runs from its x to
// its panel's right edge; the command labels' rectangles are the command zones.
constexpr rect tile_label{136, 4, 183, 11};
constexpr rect x_label{136, 20, 183, 27};
constexpr rect y_label{136, 36, 183, 43};
constexpr rect size_label{136, 52, 183, 59};
constexpr rect clear_button{136, 68, 183, 75};
constexpr rect rotate_button{136, 76, 183, 83};
constexpr rect flip_h_button{136, 84, 183, 91};
constexpr rect flip_v_button{136, 92, 183, 99};
constexpr rect z_fill_button{136, 100, 183, 107};

// The value fields of the info column: each is blanked in the panel color, then written.
constexpr rect tile_number_field{160, 12, 183, 19}; // three characters
constexpr rect cursor_x_field{160, 28, 183, 35};
constexpr rect cursor_y_field{160, 44, 183, 51};
constexpr rect tile_size_field{160, 60, 183, 67};
constexpr rect compression_field{136, 116, 183, 123}; // six characters

// The title panel.
constexpr rect message_row{188, 136, 315, 143}; // the row of "Tile Editor", 16 characters
constexpr rect title_label{208, 136, 315, 143};
constexpr rect filename_label{188, 152, 315, 159};
constexpr rect filename_field{252, 160, 315, 167}; // the tile file's name
constexpr rect filesize_label{188, 168, 315, 175}; // nothing is drawn beside it

// The arrow zones beside the strip; nothing marks them but the strip frame they overlap.
constexpr rect left_arrow{188, 180, 194, 195};
constexpr rect right_arrow{308, 180, 315, 195};

// Colors of the layout.
constexpr std::uint8_t edge_color = 76;       // outermost edge of the screen
constexpr std::uint8_t background_color = 75; // between panels, swatch borders, bar frames
constexpr std::uint8_t outer_ring_color = 74; // outer panel ring, color bar background
constexpr std::uint8_t inner_ring_color = 73; // inner panel ring, grid lines
constexpr std::uint8_t panel_color = 4;       // info and title panels
constexpr std::uint8_t black = 0;             // grid, map, strip, wells
constexpr std::uint8_t text_color = 7;        // labels, cursor, highlights
constexpr std::uint8_t red_color = 15, green_color = 23, blue_color = 31;

// The static screen, in the order set_screen draws it into video memory.
enum class shape : std::uint8_t {
    fill,       // a filled rectangle
    border,     // its one-pixel border
    swatches,   // the 256 swatches of the area, row by row (their own colors)
    grid_lines, // the vertical, then the horizontal lines of the tile grid
};
struct step {
    shape what;
    std::uint8_t color;
    rect area;
};
constexpr step static_screen[] = {
    {shape::fill, edge_color, screen_area},
    {shape::fill, background_color, between_panels},
    {shape::border, inner_ring_color, inner_ring(framed_panels[0])},
    {shape::border, inner_ring_color, inner_ring(framed_panels[1])},
    {shape::border, inner_ring_color, inner_ring(framed_panels[2])},
    {shape::border, inner_ring_color, inner_ring(framed_panels[3])},
    {shape::border, inner_ring_color, inner_ring(framed_panels[4])},
    {shape::border, outer_ring_color, outer_ring(framed_panels[0])},
    {shape::border, outer_ring_color, outer_ring(framed_panels[1])},
    {shape::border, outer_ring_color, outer_ring(framed_panels[2])},
    {shape::border, outer_ring_color, outer_ring(framed_panels[3])},
    {shape::border, outer_ring_color, outer_ring(framed_panels[4])},
    {shape::swatches, background_color, palette_panel},
    {shape::fill, outer_ring_color, color_bars},
    {shape::fill, black, red_well},
    {shape::fill, black, green_well},
    {shape::fill, black, blue_well},
    {shape::border, background_color, bar_frame(red_well)},
    {shape::border, background_color, bar_frame(green_well)},
    {shape::border, background_color, bar_frame(blue_well)},
    {shape::fill, black, tile_grid},
    {shape::grid_lines, inner_ring_color, tile_grid},
    {shape::fill, panel_color, info_panel},
    {shape::fill, panel_color, title_panel},
    {shape::fill, black, map_panel},
    {shape::border, inner_ring_color, inner_ring(tile_strip)},
    {shape::border, outer_ring_color, outer_ring(tile_strip)},
    {shape::border, background_color, strip_outer_ring},
    {shape::fill, black, tile_strip},
};

// The labels, written into the frame buffer after the capture, in this order, each at
// its rectangle's corner; the tile file's name follows in `filename_field`.
struct label {
    const char* text;
    rect area;
};
constexpr label labels[] = {
    {"tile", tile_label},
    {"x", x_label},
    {"y", y_label},
    {"size", size_label},
    {"clear", clear_button},
    {"rotate", rotate_button},
    {"flip h", flip_h_button},
    {"flip v", flip_v_button},
    {"z_fill", z_fill_button},
    {"Tile Editor", title_label},
    {"filename", filename_label},
    {"filesize", filesize_label},
};

} // namespace layout

// Draws the static layout into video memory, captures it into the frame buffer and writes
// the labels there.
void set_screen();
