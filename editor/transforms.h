/*******************************************************************************************
 *
 *   transforms - whole-tile operations; none of them redraws anything
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>

void hflip(std::uint8_t current_tile);  // left-right mirror
void vflip(std::uint8_t current_tile);  // top-bottom mirror
void rotate(std::uint8_t current_tile); // quarter turn clockwise

void clear_tile(std::uint8_t current_tile);                             // every pixel 0
void fill_tile(std::uint8_t current_tile, std::uint8_t current_color);  // every pixel the color
void noise_fill(std::uint8_t current_tile, std::uint8_t current_color); // within 3 of the color
void copy_tile(std::uint8_t source, std::uint8_t destination);          // in index order

// Region fill: the pixel (x, y) and every pixel joined to it through left, right, up and down
// neighbours of its color take `current_color`. Returns the pixels changed: 0 when the region
// already has the color.
int fill_region(std::uint8_t current_tile, std::int16_t x, std::int16_t y,
                std::uint8_t current_color);
