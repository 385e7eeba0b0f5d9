// The tile set and map files of the l key. The input says which files exist and how long
// the tile set file is:
//   byte 0       bit 0: a tile set file exists, bit 1: a map file exists
//   bytes 1-3    length of the tile set file (little-endian, cut to what the input holds)
//   then         the tile set file, then the map file (the rest of the input)
// load must return 0 and change nothing without a tile set file; otherwise return 1 and
// replace exactly the bytes each file holds (65536 and 64 at most), keeping the rest.
#include "fuzz_support.h"

#include "editor/document.h"
#include "editor/files.h"
#include "platform/headless/headless.h"

#include <cstring>

#include <algorithm>

namespace {
std::uint8_t tiles_before[65536];
std::uint8_t maps_before[64];
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::work_in_scratch_folder();
    headless::reset();
    if (!allocate_tile()) fuzz::fail("allocate_tile");
    for (std::size_t i = 0; i < sizeof tiles_before; ++i)
        tiles_before[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8) + 5);
    for (std::size_t i = 0; i < sizeof maps_before; ++i)
        maps_before[i] = static_cast<std::uint8_t>(i * 3 + 200);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::reader in(data, size);
    const std::uint8_t which = in.u8();
    const bool has_tiles = which & 1, has_map = which & 2;
    std::size_t tile_length = in.u8() | (in.u8() << 8) | (static_cast<std::size_t>(in.u8()) << 16);
    if (tile_length > in.left()) tile_length = in.left();
    const std::uint8_t* tile_data = in.here();
    in.skip(tile_length);
    const std::uint8_t* map_data = in.here();
    const std::size_t map_length = in.left();

    std::remove("til16-16.til");
    std::remove("map8-8.dat");
    if (has_tiles) fuzz::write_file("til16-16.til", tile_data, tile_length);
    if (has_map) fuzz::write_file("map8-8.dat", map_data, map_length);
    for (std::size_t n = 0; n < 256; ++n) std::memcpy(tile[n], tiles_before + n * 256, 256);
    std::memcpy(map, maps_before, 64);
    headless::clear_console();

    const std::uint8_t result = load(tile_file);
    if (result != (has_tiles ? 1 : 0)) fuzz::fail("load returned " + std::to_string(result));
    static std::uint8_t expected[65536];
    std::memcpy(expected, tiles_before, sizeof expected);
    if (has_tiles) std::memcpy(expected, tile_data, std::min<std::size_t>(tile_length, 65536));
    for (std::size_t n = 0; n < 256; ++n)
        if (std::memcmp(tile[n], expected + n * 256, 256) != 0)
            fuzz::fail("tile " + std::to_string(n));
    std::memcpy(expected, maps_before, 64);
    if (has_tiles && has_map)
        std::memcpy(expected, map_data, std::min<std::size_t>(map_length, 64));
    if (std::memcmp(map, expected, 64) != 0) fuzz::fail("map");
    if (!headless::console().empty()) fuzz::fail("load printed " + headless::console());
    return 0;
}
