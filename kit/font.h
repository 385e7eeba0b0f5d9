/*******************************************************************************************
 *
 *   font - 256 glyphs of 8 x 8 pixels, their file, and text and numbers in the frame buffer
 *
 *   A glyph is 8 bytes, top row first; bit 0 of a row byte is the leftmost pixel. The font
 *   file is the 256 glyphs in code order, 2048 bytes, no header. Drawing options: 1 set
 *   pixels in the color, 0 clear pixels in the color, 3 set pixels in the color and clear
 *   ones in 0; any other option draws nothing. Cells reaching past the screen are clipped.
 *
 ********************************************************************************************/
#pragma once

#include "kit/datafile.h"

#include <cstdint>

extern std::uint8_t** font; // 256 glyph pointers, null until allocate_font

// The table, then glyphs 0-255; 0 after "error allocating font pointers\n" or
// "error allocating font %d\n".
std::uint8_t allocate_font();
void free_font(); // releases every glyph that exists, then the table

// Reads "<path><filename>.fnt"; 0 after "Unable to open %s for read.\n".
std::uint8_t read_font(const char* filename);
// Writes "<path><filename>.fnt" in full or not at all; 0 after "Unable to open %s for write.\n"
// when it cannot be created, 0 without a message when a write fails (the old file stays).
std::uint8_t write_font(const char* filename);

void put_font(std::int16_t x, std::int16_t y, std::uint8_t ascii, std::uint8_t color,
              std::uint8_t option);
void put_string(std::int16_t x, std::int16_t y, const char* string, std::uint8_t color,
                std::uint8_t option);
void put_number_i(std::int16_t x, std::int16_t y, std::int16_t number, std::uint8_t color,
                  std::uint8_t option);
void put_number_l(std::int16_t x, std::int16_t y, std::int32_t number, std::uint8_t color,
                  std::uint8_t option);
