/*******************************************************************************************
 *
 *   graphics - the off-screen frame buffer and the pixel operations on it
 *
 *   `screen` is the one drawing surface: 64000 bytes, row-major 320 x 200, one palette
 *   index per pixel, the layout of video memory in mode 0x13, so presenting a frame is a
 *   single copy. Runs, boxes, clipped image put and get, rotated 16 x 16 images and
 *   run-length images are drawn here. Nothing here writes outside `screen` or the image
 *   it is given, whatever the coordinates.
 *
 ********************************************************************************************/
#pragma once

#include "platform/platform.h"

#include <cstdint>

// The frame buffer has the shape of video memory.
constexpr int screen_width = dos::video_width;
constexpr int screen_height = dos::video_height;
constexpr int screen_bytes = screen_width * screen_height; // 64000

extern std::uint8_t* screen; // the frame buffer, null until allocate_screen

// The rows of `screen` written since the last present_screen, one byte a row (1 written,
// 0 not): every operation of the kit that writes the frame buffer marks the rows it wrote.
// Code that writes `screen` itself marks them with mark_screen_rows, or the display may go
// on showing those rows as they were.
extern std::uint8_t screen_rows_written[screen_height];
// Marks rows first to first + count - 1 as written; rows off the screen are left out.
void mark_screen_rows(int first, int count);
// Shows the frame buffer (dos::present_frame), telling the present which rows were
// written so that it compares only those; the marks then start again from none.
void present_screen();

// Allocates the zero-filled frame buffer; 0 after "error allocating screen buffer\n".
std::uint8_t allocate_screen();
// Releases the frame buffer when it exists.
void free_screen();

// Sets `count` bytes from offset `value` to the low 8 bits of `c`, when value <= 63999.
// A run reaching past the end of the buffer stops at its last byte.
void screen_set(std::uint16_t value, std::int16_t c, std::uint16_t count);

// option 2: one-pixel outline of the rectangle (x1, y1)-(x2, y2); option 3: columns x1-x2
// of rows y1 to y2 + 1 (one row more than the outline). Other options draw nothing.
void box(std::uint8_t option, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
         std::uint8_t color);

// Draws a width x height image with its top-left pixel at (x, y), clipped to the screen.
// option 1 opaque, 2 transparent (image bytes of 0 left out), 0 writes 7 - (v AND 7).
void put_image(std::int16_t x, std::int16_t y, const std::uint8_t* image, std::uint16_t width,
               std::uint16_t height, std::uint16_t option);

// Copies the screen rectangle at (x, y) into the image; off-screen bytes are left as they were.
void get_image(std::int16_t x, std::int16_t y, std::uint8_t* image, std::uint16_t width,
               std::uint16_t height);

// Rotation steps in 1/256 pixel for each of 256 angles, read as signed 16-bit values.
extern std::uint16_t cos_table[256];  // source column step per destination column
extern std::uint16_t sin_table[256];  // source row step per destination column (counts up)
extern std::uint16_t cos_table2[256]; // source column step per destination row
extern std::uint16_t sin_table2[256]; // source row step per destination row (counts up)

// Fills the four tables for a true turn: angle a is a x 360 / 256 degrees.
void make_rotation_tables();

// Draws a 16 x 16 image turned by `angle` into the block at (scrn_x, scrn_y). Source
// bytes of 2 are transparent. option 0: only inside the window, 1: only outside it,
// 2: everywhere; the window's border lines are never written. Clipped to the screen.
void put_rotated(std::int16_t scrn_x, std::int16_t scrn_y, const std::uint8_t* image,
                 std::uint8_t option, std::uint8_t angle, std::uint16_t x_left, std::uint16_t y_top,
                 std::uint16_t x_right, std::uint16_t y_bottom);

// Draws a run-length image 16 pixels wide: records of (run length, color), ended by a
// record with run length 0. Clipped to the screen.
void put_compressed(std::int16_t x, std::int16_t y, const std::uint8_t* image);
