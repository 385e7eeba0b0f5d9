// The byte wrappings the companion unpacks (zlib and gzip streams, base64 text) and its
// strict readers of the editor's own files, on any bytes. The first byte picks which.
// Inflating keeps to its limit or refuses; base64 that decodes encodes and decodes back to
// the same bytes; an editor file is taken only at its exact size.
#include "fuzz_support.h"

#include "tools/tilekit/packing.h"

#include <string_view>

using namespace tilekit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t which = data[0] % 4;
    const bytes rest(data + 1, data + size);
    try {
        switch (which) {
        case 0: {
            const std::size_t limit = 1 << 16;
            if (inflate_data(rest, limit, "fuzz").size() > limit)
                fuzz::fail("inflated past the limit");
            break;
        }
        case 1: {
            const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
            const bytes decoded = decode_base64(text, "fuzz");
            if (decode_base64(encode_base64(decoded), "again") != decoded)
                fuzz::fail("base64 does not come back");
            break;
        }
        case 2: {
            // What the companion writes it must read back, within a limit of its exact size.
            try {
                if (inflate_data(deflate_zlib(rest), rest.size(), "zlib") != rest ||
                    inflate_data(deflate_gzip(rest), rest.size(), "gzip") != rest)
                    fuzz::fail("deflated data does not inflate back");
            } catch (const error& e) {
                fuzz::fail(std::string("deflated data is refused: ") + e.what());
            }
            break;
        }
        default: {
            auto taken = [&](auto reader, std::size_t exact) {
                try {
                    reader(rest, "fuzz");
                    if (rest.size() != exact) fuzz::fail("a file of the wrong size was taken");
                } catch (const error&) {}
            };
            taken(to_tile_set, tile_set_bytes);
            taken(to_map, map_bytes);
            taken(to_font, font_bytes);
            taken(to_palette, palette_bytes);
            break;
        }
        }
    } catch (const error&) {}
    return 0;
}
