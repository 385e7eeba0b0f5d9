/*******************************************************************************************
 *
 *   text - a string straight to the console at a character position
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>

// Writes `string` to the console at text row `y`, column `x` (not into the frame buffer).
void print(const char* string, std::uint16_t x, std::uint16_t y);
