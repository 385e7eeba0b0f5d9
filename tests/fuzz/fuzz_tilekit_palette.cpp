// The companion's palette readers (GIMP, JASC, hex, Adobe color table) on any bytes. The
// first byte picks the format, the rest is the file. A file is refused with a
// tilekit::error or gives 256 entries of 6-bit components; that palette written in the
// same format and read again is the same palette. Recognizing a format from the content
// never fails.
#include "fuzz_support.h"

#include "tools/tilekit/palette_formats.h"

using namespace tilekit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto format = static_cast<palette_format>(data[0] % 4);
    const bool trailer = data[0] & 4;
    const bytes file(data + 1, data + size);
    (void)sniff_palette_format(file);

    palette pal;
    notes remarks;
    try {
        pal = read_palette_as(file, format, "fuzz", &remarks);
    } catch (const error&) {
        return 0;
    }
    for (std::uint8_t c : pal)
        if (c > dac_max) fuzz::fail("a component above 63");
    palette again;
    try {
        again = read_palette_as(write_palette_as(pal, format, "fuzz", trailer), format, "again",
                                &remarks);
    } catch (const error& e) {
        fuzz::fail(std::string("a written palette is refused: ") + e.what());
    }
    if (again != pal) fuzz::fail("a written palette reads back different");
    return 0;
}
