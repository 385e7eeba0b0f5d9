// tilekit's GIF, PCX, ILBM and BMP readers on any bytes, as its commands call them: the
// header first, then the whole file decoded (giflib below the GIF reader, SDL2_image
// below the BMP one). Built once per format (FUZZ_PICTURE_FORMAT names it), each with its
// own seeds, though any input may turn into any format. A file is refused with a
// tilekit::error or decoded into a picture whose pixel count fits its size and whose
// palette holds 1-256 colors; an indexed picture (its indices inside its palette) written
// in its format and read again gives the same pixels and colors.
#include "fuzz_support.h"

#include "tools/tilekit/image_formats.h"

using namespace tilekit;

namespace {

// Smaller than the 4096 x 4096 that palette import takes, so that runs stay quick.
constexpr unsigned largest_side = 1024;

void check_same(const picture& image, const picture& again) {
    if (again.width != image.width || again.height != image.height ||
        again.pixels != image.pixels || again.colors.size() < image.colors.size())
        fuzz::fail("a written picture reads back different");
    for (std::size_t i = 0; i < image.colors.size(); ++i)
        if (again.colors[i].r != image.colors[i].r || again.colors[i].g != image.colors[i].g ||
            again.colors[i].b != image.colors[i].b)
            fuzz::fail("a written picture reads back with other colors");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bytes file(data, data + size);
    picture image;
    try {
        const image_header header = read_image_header(file, "fuzz." FUZZ_PICTURE_FORMAT);
        if (header.width > largest_side || header.height > largest_side) return 0;
        image = decode_image(file, "fuzz." FUZZ_PICTURE_FORMAT);
    } catch (const error&) {
        return 0;
    }
    const std::size_t per_pixel = image.indexed ? 1 : 4;
    if (image.width == 0 || image.height == 0 ||
        image.pixels.size() != std::size_t(image.width) * image.height * per_pixel)
        fuzz::fail("decoded pixels do not fit the picture's size");
    if (image.indexed && (image.colors.empty() || image.colors.size() > 256))
        fuzz::fail("indexed picture with " + std::to_string(image.colors.size()) + " colors");
    // A GIF's table holds 2-256 colors and its codes are as wide as the table needs, so
    // only pictures whose indices lie inside their palette are written back.
    if (!image.indexed) return 0;
    for (const std::uint8_t index : image.pixels)
        if (index >= image.colors.size()) return 0;

    const image_format format = *sniff_image_format(file);
    try {
        check_same(image, decode_image(encode_image(image, format), "again"));
    } catch (const error& e) {
        fuzz::fail(std::string("a written picture is refused: ") + e.what());
    }
    return 0;
}
