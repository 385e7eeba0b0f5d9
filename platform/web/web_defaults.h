// The default font and palette, built into the page (the source is generated at build time
// from the data files by embed_defaults.cmake).
#pragma once

#include <cstddef>

namespace web_defaults {

extern const unsigned char font[];     // fnt8-8.fnt
extern const std::size_t font_size;    // 2048
extern const unsigned char palette[];  // mode13h.pal
extern const std::size_t palette_size; // 768

} // namespace web_defaults
