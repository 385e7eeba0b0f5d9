// The companion's Tiled readers (XML and JSON maps and tilesets, layer data in CSV,
// base64, zlib and gzip) on any text. The first byte picks a map or a tileset, the rest is
// the file. A file is refused with a tilekit::error or read; the cells of a map that was
// read, exported and read again are the same cells.
#include "fuzz_support.h"

#include "tools/tilekit/tiled.h"

#include <string>

using namespace tilekit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        try {
            tiled_tileset t = parse_tiled_tileset(text, "fuzz.tsx");
            (void)t;
        } catch (const error&) {}
        return 0;
    }
    tiled_map m;
    try {
        m = parse_tiled_map(text, "fuzz.tmx");
    } catch (const error&) {
        return 0;
    }
    const tile_set tiles(tile_set_bytes, 0);
    const palette pal{};
    for (tiled_format format : {tiled_format::tmx, tiled_format::tmj}) {
        tiled_map again;
        try {
            again = parse_tiled_map(export_tiled(m.cells, tiles, pal, format, "fuzz", "map").map,
                                    "again");
        } catch (const error& e) {
            fuzz::fail(std::string("an exported map is refused: ") + e.what());
        }
        if (again.cells != m.cells) fuzz::fail("an exported map reads back different");
    }
    return 0;
}
