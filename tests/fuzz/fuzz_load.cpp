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

namespace {
std::uint8_t tile_before(std::size_t i) {
    return static_cast<std::uint8_t>(i * 13 + (i >> 8) + 5);
}
std::uint8_t map_before(std::size_t i) {
    return static_cast<std::uint8_t>(i * 3 + 200);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::work_in_scratch_folder();
    headless::reset();
    if (!allocate_tile()) fuzz::fail("allocate_tile");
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
    for (std::size_t i = 0; i < 65536; ++i) tile[i / 256][i % 256] = tile_before(i);
    for (std::size_t i = 0; i < 64; ++i) map[i] = map_before(i);
    headless::clear_console();

    const std::uint8_t result = load(tile_file);
    if (result != (has_tiles ? 1 : 0)) fuzz::fail("load returned " + std::to_string(result));
    for (std::size_t i = 0; i < 65536; ++i) {
        const std::uint8_t expected = has_tiles && i < tile_length ? tile_data[i] : tile_before(i);
        if (tile[i / 256][i % 256] != expected) fuzz::fail("tile byte " + std::to_string(i));
    }
    for (std::size_t i = 0; i < 64; ++i) {
        const bool read = has_tiles && has_map && i < map_length;
        if (map[i] != (read ? map_data[i] : map_before(i))) fuzz::fail("map byte " + std::to_string(i));
    }
    if (!headless::console().empty()) fuzz::fail("load printed " + headless::console());
    return 0;
}
