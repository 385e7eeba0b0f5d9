/*******************************************************************************************
 *
 *   mouse - the int 0x33 mouse driver wrapper and the software pointer
 *
 *   The driver counts x in half pixels in mode 0x13; everything here is in screen
 *   pixels. The pointer is a 16 x 16 image drawn into the frame buffer (index 0
 *   transparent) with a save area for the pixels under it.
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>

extern std::uint16_t mouse_x, mouse_y;         // pointer position, 0-319 and 0-199
extern std::uint8_t mouse_1, mouse_2, mouse_3; // left, right, middle button
extern std::uint16_t mouse_status;             // button word as the handler last saw it
extern std::uint16_t old_mouse_mask, old_mouse_segment, old_mouse_offset;

void set_mouse(std::int16_t value); // driver function `value` (low 8 bits)
void restrict_mouse(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void position_mouse(std::int16_t x, std::int16_t y);
void read_mouse();            // fills mouse_x, mouse_y, mouse_1-3
void install_mouse_handler(); // mouse_handler on every movement and button event
void remove_mouse_handler();  // puts the previous handler back
void mouse_handler();         // entered by the driver

constexpr std::uint16_t pointer_side = 16;                           // the pointer is square
constexpr std::uint16_t pointer_bytes = pointer_side * pointer_side; // 256, row by row

extern std::uint8_t* mouse_cursor;     // the pointer image, pointer_bytes
extern std::uint8_t* mouse_background; // the pixels under the pointer, pointer_bytes

// Allocates both blocks; 0 after "error allocating mouse cursor\n" or
// "error allocating mouse background\n".
std::uint8_t allocate_mouse();
void free_mouse();
void refresh_mouse(); // saves the square under the pointer
void hide_mouse();    // puts the saved square back
void show_mouse();    // draws the pointer, index 0 transparent
void update_mouse();  // refresh_mouse, then show_mouse
