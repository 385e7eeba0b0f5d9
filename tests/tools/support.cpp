/*
 * Reads and writes whole files for the tests and builds their sample palette, tiles and map. File
 * errors are thrown as exceptions, so a test stops instead of comparing empty data. The samples
 * are computed from fixed formulas, so two calls give equal data and a test can compare against a
 * fresh copy.
 */
#include "tests/tools/support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tilekit_test {

void write_bytes(const fs::path& file, const bytes& data) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void write_text(const fs::path& file, const std::string& text) {
    write_bytes(file, bytes(text.begin(), text.end()));
}

bytes read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const fs::path& file) {
    const bytes data = read_bytes(file);
    return std::string(data.begin(), data.end());
}

tilekit::palette distinct_palette() {
    tilekit::palette pal;
    for (unsigned i = 0; i < 256; ++i) {
        pal[3 * i] = std::uint8_t(i % 64); // with green, unique per entry
        // Red repeats after 64 entries, but green moves to another band: entries 6 and 70 both
        // have red 6, with green 6 and 16.
        pal[3 * i + 1] = std::uint8_t((i / 64) * 16 + i % 7);
        pal[3 * i + 2] = std::uint8_t((i * 5) % 64);
    }
    return pal;
}

tilekit::tile_set patterned_tiles() {
    tilekit::tile_set tiles(tilekit::tile_set_bytes);
    for (unsigned t = 0; t < 256; ++t)
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 16; ++x)
                tiles[t * 256 + y * 16 + x] = std::uint8_t(
                    t + (x / 4) * 3 + (y / 4) * 17 + (x == y ? 100 : 0) + (x == 0 ? 7 * y : 0));
    return tiles;
}

tilekit::map_cells sample_map() {
    tilekit::map_cells cells;
    // Since 37 is odd, the 64 values differ before the three fixed cells are set.
    for (unsigned k = 0; k < 64; ++k) cells[k] = std::uint8_t((k * 37 + 11) % 256);
    cells[0] = 0;
    cells[7] = 255;
    cells[63] = 254;
    return cells;
}

} // namespace tilekit_test
