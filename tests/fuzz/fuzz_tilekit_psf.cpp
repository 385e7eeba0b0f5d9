// The companion's console font reader (PSF 1 and 2, gzip-compressed or not) on any bytes.
// A file is refused with a tilekit::error or gives the 2048 bytes of the editor's font;
// that font written as PSF 1 and 2, compressed and not, reads back the same.
#include "fuzz_support.h"

#include "tools/tilekit/psf_font.h"

using namespace tilekit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bytes file(data, data + size);
    font glyphs;
    notes remarks;
    try {
        (void)read_psf_header(file, "fuzz.psf");
        glyphs = font_from_psf(file, "fuzz.psf", &remarks);
    } catch (const error&) {
        return 0;
    }
    for (int version : {1, 2})
        for (bool compress : {false, true}) {
            font again;
            try {
                again =
                    font_from_psf(psf_from_font(glyphs, version, compress), "again.psf", &remarks);
            } catch (const error& e) {
                fuzz::fail(std::string("a written font is refused: ") + e.what());
            }
            if (again != glyphs) fuzz::fail("a written font reads back different");
        }
    return 0;
}
