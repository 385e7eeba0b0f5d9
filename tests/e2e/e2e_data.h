// The data files both halves of an end-to-end test start from.
#pragma once

#include "kit/datafile.h"

#include <cstdint>
#include <vector>

namespace e2e {

// Every printable glyph has pixels set in every row; the space is blank, as the editor's
// field blanking needs.
inline std::vector<std::uint8_t> known_font() {
    std::vector<std::uint8_t> f(datafile::font_bytes);
    for (int k = 0; k < 256; ++k)
        for (int r = 0; r < 8; ++r)
            f[k * 8 + r] = k == 32 ? 0 : static_cast<std::uint8_t>((k ^ (r * 37)) | 1);
    return f;
}

// No entry is black, so the letterbox bars tell where the picture is. Entries 0-247 are all
// different; the two cycled groups 248-251 and 252-255 are one color each, so the picture
// does not depend on how many cycling steps came before the script turned cycling off.
inline std::vector<std::uint8_t> known_palette() {
    std::vector<std::uint8_t> p(datafile::palette_bytes);
    for (int i = 0; i < 256; ++i) {
        std::uint8_t r = 0, g = 0, b = 0;
        if (i < 248) {
            r = static_cast<std::uint8_t>(i % 64);
            g = static_cast<std::uint8_t>(8 + 13 * (i / 64));
            b = static_cast<std::uint8_t>(63 - i % 64);
        } else if (i < 252) {
            r = 10, g = 60, b = 10;
        } else {
            r = 50, g = 5, b = 50;
        }
        p[i * 3] = r;
        p[i * 3 + 1] = g;
        p[i * 3 + 2] = b;
    }
    return p;
}

// No two tiles alike and none symmetric, so every flip, turn and copy shows.
inline std::vector<std::uint8_t> known_tiles() {
    std::vector<std::uint8_t> t(datafile::tile_set_bytes);
    for (int n = 0; n < 256; ++n)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                t[n * 256 + y * 16 + x] =
                    static_cast<std::uint8_t>(n * 29 + x * 7 + y * 19 + (x * y) % 5);
    return t;
}

inline std::vector<std::uint8_t> known_map() {
    std::vector<std::uint8_t> m(datafile::map_bytes);
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return m;
}

} // namespace e2e
