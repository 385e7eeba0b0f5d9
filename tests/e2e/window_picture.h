/*******************************************************************************************
 *
 *   window_picture - what a captured window shows, brought back to the 320 x 200 picture
 *
 *   The window dump is read as xwd writes it (no converter needed), the picture is found
 *   by its letterbox bars (black, a color the test palette never uses), and each scaled
 *   pixel is read back as one picture pixel after checking that its whole block is one
 *   color.
 *
 ********************************************************************************************/
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// Colors are 0xRRGGBB.
struct rgb_image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Reads an X window dump (xwd, ZPixmap, TrueColor or DirectColor with its colormap).
bool read_xwd(const std::string& file_name, rgb_image& out, std::string& error);

// Where the picture sits in the window: top-left corner and whole scale.
struct placement {
    int x = 0, y = 0, scale = 0;
    bool operator==(const placement&) const = default;
};

// The bounding box of everything that is not black, which must be 320 x 200 at a whole scale.
bool find_picture(const rgb_image& window, placement& where, std::string& error);

struct picture {
    std::array<std::uint32_t, 64000> rgb{};
    int ragged_blocks = 0; // scaled pixels whose block is not one color
};
picture read_picture(const rgb_image& window, const placement& where);

} // namespace e2e
