// The companion's PNG reader, and the tile set it finds in a sheet, on any bytes. A file
// is either refused with a tilekit::error or decoded into a picture whose pixel count fits
// its size; a decoded picture written out and read again is the same picture, and a
// 256 x 256 sheet gives a tile set or a refusal, whether it is matched against a palette
// or taken as it is.
#include "fuzz_support.h"

#include "tools/tilekit/png_image.h"
#include "tools/tilekit/tile_sheet.h"

using namespace tilekit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    picture image;
    try {
        image = decode_png(bytes(data, data + size), "fuzz.png");
    } catch (const error&) {
        return 0;
    }
    const std::size_t per_pixel = image.indexed ? 1 : 4;
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * per_pixel)
        fuzz::fail("decoded pixels do not fit the picture's size");
    if (image.indexed && (image.colors.empty() || image.colors.size() > 256))
        fuzz::fail("indexed picture with " + std::to_string(image.colors.size()) + " colors");

    picture again;
    try {
        again = decode_png(encode_png(image), "again.png");
    } catch (const error& e) {
        fuzz::fail(std::string("a written picture is refused: ") + e.what());
    }
    if (again.width != image.width || again.height != image.height ||
        again.indexed != image.indexed || again.pixels != image.pixels ||
        again.colors != image.colors)
        fuzz::fail("a written picture reads back different");

    if (image.width == sheet_side && image.height == sheet_side) {
        palette pal{};
        for (std::size_t i = 0; i < palette_bytes; ++i) pal[i] = static_cast<std::uint8_t>(i % 64);
        notes remarks;
        try {
            tile_set t = tiles_from_sheet(image, &pal, nullptr, "fuzz.png", &remarks);
            if (t.size() != tile_set_bytes) fuzz::fail("a tile set of the wrong size");
        } catch (const error&) {}
        try {
            palette taken{};
            tile_set t = tiles_from_sheet(image, nullptr, &taken, "fuzz.png", &remarks);
            if (t.size() != tile_set_bytes) fuzz::fail("a tile set of the wrong size");
            for (std::uint8_t c : taken)
                if (c > dac_max) fuzz::fail("a taken palette component above 63");
        } catch (const error&) {}
    }
    return 0;
}
