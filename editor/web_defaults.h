// The default font and palette, built into the browser program (the source is generated at
// build time from the data files by editor/embed_defaults.cmake).
#pragma once

#include <cstddef>

namespace web_defaults {

// The editor's default font and palette files, byte for byte; their sizes are checked
// against kit/datafile.h where they are compiled.
extern const unsigned char font[];
extern const std::size_t font_size;
extern const unsigned char palette[];
extern const std::size_t palette_size;

} // namespace web_defaults
