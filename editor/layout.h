/*******************************************************************************************
 *
 *   layout - the static screen and the geometry of every panel
 *
 *   All drawing and every mouse hit test use the rectangles below; bounds are inclusive.
 *
 ********************************************************************************************/
#pragma once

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

// Panels.
constexpr rect tile_grid{4, 4, 131, 131};       // 16 x 16 cells of 8 x 8 pixels
constexpr rect info_panel{136, 4, 183, 131};    // labels at x 136, values at x 160
constexpr rect map_panel{188, 4, 315, 131};     // 8 x 8 cells of 16 x 16 pixels
constexpr rect palette_panel{4, 136, 131, 199}; // 32 x 8 swatches of 4 x 8 pixels
constexpr rect title_panel{188, 136, 315, 199};
constexpr rect tile_strip{195, 180, 306, 195}; // 7 slots of 16 x 16 pixels

// Color bars: the clickable columns and the rows whose level is 63 (top) to 0 (bottom).
constexpr rect red_bar{142, 134, 149, 197};
constexpr rect green_bar{156, 134, 163, 197};
constexpr rect blue_bar{170, 134, 177, 197};
constexpr int bar_level_base = 197; // level = 197 - mouse_y

// Command buttons: the rows of their labels in the info panel.
constexpr rect clear_button{136, 68, 183, 75};
constexpr rect rotate_button{136, 76, 183, 83};
constexpr rect flip_h_button{136, 84, 183, 91};
constexpr rect flip_v_button{136, 92, 183, 99};
constexpr rect z_fill_button{136, 100, 183, 107};

// The arrow zones beside the strip.
constexpr rect left_arrow{188, 180, 194, 195};
constexpr rect right_arrow{308, 180, 315, 195};

constexpr int grid_cell = 8;   // tile grid cell size
constexpr int map_cell = 16;   // map panel cell size
constexpr int strip_slots = 7; // tiles shown in the strip
constexpr int swatch_width = 4, swatch_height = 8, swatches_per_row = 32;

// Colors of the layout.
constexpr std::uint8_t edge_color = 76;       // outermost edge of the screen
constexpr std::uint8_t background_color = 75; // between panels, swatch borders, bar frames
constexpr std::uint8_t outer_ring_color = 74; // outer panel ring, color bar background
constexpr std::uint8_t inner_ring_color = 73; // inner panel ring, grid lines
constexpr std::uint8_t panel_color = 4;       // info and title panels
constexpr std::uint8_t black = 0;             // grid, map, strip, wells
constexpr std::uint8_t text_color = 7;        // labels, cursor, highlights
constexpr std::uint8_t red_color = 15, green_color = 23, blue_color = 31;

} // namespace layout

// Draws the static layout into video memory, captures it into the frame buffer and writes
// the labels there.
void set_screen();
