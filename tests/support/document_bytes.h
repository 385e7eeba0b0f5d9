// The document in memory (the editor's globals) as the bytes its files hold, for tests
// that compare memory with files or put file contents straight into memory.
#pragma once

#include "editor/document.h"
#include "kit/datafile.h"
#include "kit/font.h"
#include "kit/palette.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace test_support {

using bytes = std::vector<std::uint8_t>;

// n bytes counting i * mul + add (mod 256): contents unlike any other file of a test.
inline bytes sequence(std::size_t n, int mul, int add) {
    bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * mul + add);
    return b;
}

// Fills the tile set and the map in memory with bytes unlike any file of a test, as new
// work that the files do not hold.
inline void new_document() {
    for (std::size_t n = 0; n < datafile::tile_count; ++n)
        for (std::size_t i = 0; i < datafile::tile_bytes; ++i)
            tile[n][i] = static_cast<std::uint8_t>(n + 2 * i + 5);
    for (std::size_t k = 0; k < datafile::map_bytes; ++k)
        map[k] = static_cast<std::uint8_t>(250 - k);
}

inline bytes tiles_in_memory() {
    bytes b(datafile::tile_set_bytes);
    for (std::size_t n = 0; n < datafile::tile_count; ++n)
        std::memcpy(b.data() + n * datafile::tile_bytes, tile[n], datafile::tile_bytes);
    return b;
}
inline void set_tiles_in_memory(const bytes& b) {
    for (std::size_t n = 0; n < datafile::tile_count; ++n)
        std::memcpy(tile[n], b.data() + n * datafile::tile_bytes, datafile::tile_bytes);
}
inline bytes font_in_memory() {
    bytes b(datafile::font_bytes);
    for (std::size_t k = 0; k < datafile::glyph_count; ++k)
        std::memcpy(b.data() + k * datafile::glyph_bytes, font[k], datafile::glyph_bytes);
    return b;
}
inline void set_font_in_memory(const bytes& b) {
    for (std::size_t k = 0; k < datafile::glyph_count; ++k)
        std::memcpy(font[k], b.data() + k * datafile::glyph_bytes, datafile::glyph_bytes);
}
inline bytes map_in_memory() {
    return {map, map + datafile::map_bytes};
}
inline bytes palette_in_memory() {
    return {palette, palette + datafile::palette_bytes};
}

} // namespace test_support
