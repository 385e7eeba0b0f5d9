/*******************************************************************************************
 *
 *   icon - the picture the editor is known by: the window's icon, and the installed icons
 *
 *   One 16 x 16 picture, drawn here as rows of letters: four tiles and the editor's arrow
 *   pointer. The window shows it at 32 x 32 (editor/main.cpp); packaging/make_icons.cpp
 *   writes the installed PNGs (16 to 256 pixels) and the scalable SVG from the same rows,
 *   each pixel a square, so every size is the same picture.
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>
#include <vector>

constexpr int icon_side = 16; // pixels a side of the picture itself

struct icon_color {
    std::uint8_t red, green, blue, alpha; // alpha 0: transparent, 255: opaque
};

// Pixel (x, y) of the picture, x and y 0-15.
icon_color icon_pixel(int x, int y);

// The picture enlarged `scale` times, row by row, 4 bytes a pixel: red, green, blue, alpha.
std::vector<std::uint8_t> icon_rgba(int scale);
