/*******************************************************************************************
 *
 *   editor - the tile editor's run: start-up, the frame cycle, the keyboard, shutdown
 *
 *   The editing state belongs to the run and is handed to the views as arguments. It is
 *   kept in one record so that the mouse section can work on it and tests can watch it.
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>

struct editing_state {
    std::uint8_t current_tile = 0;     // the tile being edited
    std::uint8_t current_color = 7;    // the palette index used for painting and fills
    std::int16_t x = 0;                // cursor column in the tile grid, 0-15
    std::int16_t y = 0;                // cursor row in the tile grid, 0-15
    std::uint8_t current_page = 0;     // first tile of the strip, 0-249
    std::uint8_t object = 0;           // 1 while a tile is carried
    std::uint8_t object_carried = 0;   // the carried tile, meaningful while object is 1
    std::uint8_t palette_rotation = 1; // palette cycling on (non-zero) or off
    std::int16_t key = 0;              // the last key code read (second code of extended keys)
    std::int16_t a = 0;                // counter of the 256-pixel loops
    std::uint8_t tile_set_shown = 0;   // 1 while the map panel shows all 256 tiles (t)
};

// The editor's whole run. Returns the process exit status: 0 after Esc, 1 when start-up
// failed (an allocation or the font file) before the video mode changed.
int run_editor();

// The state of the run in progress, or of the last run once it has ended.
const editing_state& editing();

// Puts every global of the program back to its value at program start (run_editor does
// this first, so a run in the same process as an earlier one starts like the first).
void start_values();

// Installs the arrow pointer, reads the mouse once and draws the pointer.
void init_mouse();

// One key from the keyboard buffer, if any: the keyboard section of the frame cycle.
void keyboard_section(editing_state& s);
