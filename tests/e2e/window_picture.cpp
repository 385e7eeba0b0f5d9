/*
 * Turns a window dump file into a flat RGB image, locates the non-black rectangle in it and
 * samples that rectangle down to 320 x 200 colors. The steps chain through plain values: read_xwd
 * fills an rgb_image, find_picture derives a placement from it, and read_picture needs both. The
 * first two report failure by returning false with a message in error, so their result counts only
 * after true. Nothing is kept between calls.
 */
#include "tests/e2e/window_picture.h"

#include "tests/support/files.h"

#include <algorithm>
#include <bit>

namespace e2e {

namespace {

constexpr std::uint32_t direct_color = 5; // X visual classes
constexpr std::uint32_t z_pixmap = 2;
constexpr std::size_t header_words = 25;

// The bytes are widened before shifting because a uint8_t promotes to signed int, where a byte of
// 0x80 or more shifted by 24 would not fit.
std::uint32_t big_endian_32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint16_t big_endian_16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// One color channel of a pixel value, widened to 8 bits.
struct channel {
    std::uint32_t mask = 0;
    int shift = 0, bits = 0;
    std::vector<int> colormap; // DirectColor: channel value -> 8-bit intensity

    // A zero mask gets shift 0 because countr_zero(0) is 32, and shifting a 32-bit value that far
    // is undefined.
    explicit channel(std::uint32_t m)
        : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}
    std::uint32_t index(std::uint32_t pixel) const { return (pixel & mask) >> shift; }
    // A colormap entry wins when one was loaded; otherwise the field is scaled linearly so that
    // its maximum becomes 255. With 5 bits, 31 gives 255 and 16 gives 16 * 255 / 31 = 131. The
    // test for 0 bits also prevents a division by zero.
    std::uint32_t value(std::uint32_t pixel) const {
        std::uint32_t v = index(pixel);
        if (v < colormap.size() && colormap[v] >= 0) return static_cast<std::uint32_t>(colormap[v]);
        if (bits == 0) return 0;
        if (bits == 8) return v;
        return v * 255 / ((1u << bits) - 1);
    }
};

} // namespace

bool read_xwd(const std::string& file_name, rgb_image& out, std::string& error) {
    const std::vector<std::uint8_t> data = test_support::read_file(file_name);
    if (data.size() < header_words * 4) {
        error = file_name + ": too short for a window dump";
        return false;
    }
    std::uint32_t h[header_words];
    for (std::size_t i = 0; i < header_words; ++i) h[i] = big_endian_32(data.data() + 4 * i);
    const std::uint32_t header_size = h[0], version = h[1], format = h[2];
    const std::uint32_t width = h[4], height = h[5], byte_order = h[7];
    const std::uint32_t bits_per_pixel = h[11], bytes_per_line = h[12], visual_class = h[13];
    const std::uint32_t ncolors = h[19];
    if (version != 7 || format != z_pixmap ||
        (bits_per_pixel != 16 && bits_per_pixel != 24 && bits_per_pixel != 32)) {
        error = file_name + ": not a ZPixmap window dump of 16, 24 or 32 bits per pixel";
        return false;
    }
    const std::size_t colors_at = header_size;
    const std::size_t pixels_at = colors_at + static_cast<std::size_t>(ncolors) * 12;
    const std::size_t bytes = bits_per_pixel / 8;
    // Since pixels_at lies beyond the color entries, this one size test covers both the colormap
    // loop and the pixel rows below. Rows may be padded, so bytes_per_line can exceed width *
    // bytes.
    if (width == 0 || height == 0 || bytes_per_line < width * bytes ||
        data.size() < pixels_at + static_cast<std::size_t>(bytes_per_line) * height) {
        error = file_name + ": the picture is cut short";
        return false;
    }

    channel red(h[14]), green(h[15]), blue(h[16]);
    if (visual_class == direct_color) {
        // The pixel's fields index the window's colormap, one table per channel.
        for (channel* c : {&red, &green, &blue}) c->colormap.assign(c->index(0xFFFFFFFFu) + 1, -1);
        for (std::uint32_t i = 0; i < ncolors; ++i) {
            const std::uint8_t* e = data.data() + colors_at + 12 * static_cast<std::size_t>(i);
            std::uint32_t pixel = big_endian_32(e);
            const std::uint16_t rgb[3] = {big_endian_16(e + 4), big_endian_16(e + 6),
                                          big_endian_16(e + 8)};
            channel* cs[3] = {&red, &green, &blue};
            for (int k = 0; k < 3; ++k) {
                std::uint32_t at = cs[k]->index(pixel);
                // Intensities are 16 bits wide and only the high byte is kept: 0xFFFF becomes 255.
                if (at < cs[k]->colormap.size()) cs[k]->colormap[at] = rgb[k] >> 8;
            }
        }
    }

    // out is first touched here, after all checks, so a failed read leaves the caller's image as
    // it was.
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row =
            data.data() + pixels_at + static_cast<std::size_t>(y) * bytes_per_line;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + x * bytes;
            std::uint32_t v = 0;
            for (std::size_t k = 0; k < bytes; ++k) {
                // Bytes 11 22 33 44 (hex) become 0x44332211 when byte_order is 0, and 0x11223344
                // otherwise.
                std::size_t from = byte_order == 0 ? k : bytes - 1 - k; // 0: LSBFirst
                v |= static_cast<std::uint32_t>(p[from]) << (8 * k);
            }
            out.pixels[static_cast<std::size_t>(y) * width + x] =
                red.value(v) << 16 | green.value(v) << 8 | blue.value(v);
        }
    }
    return true;
}

bool find_picture(const rgb_image& window, placement& where, std::string& error) {
    // The box starts inside out, so the first non-black pixel sets all four edges, and right stays
    // -1 if there is none.
    int left = window.width, right = -1, top = window.height, bottom = -1;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
            if (window.at(x, y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) {
        error = "the window is all black";
        return false;
    }
    // Both edges are inclusive, hence the + 1. A 640 x 400 box gives scale 2; 640 x 200 is refused
    // because 2 and 1 differ.
    const int w = right - left + 1, h = bottom - top + 1;
    if (w % 320 != 0 || h % 200 != 0 || w / 320 != h / 200) {
        error = "the picture is " + std::to_string(w) + " x " + std::to_string(h) + " at (" +
                std::to_string(left) + ", " + std::to_string(top) +
                "), not 320 x 200 at a whole scale";
        return false;
    }
    where = {left, top, w / 320};
    return true;
}

// The scaled picture must lie wholly inside the window, as at() does no bounds check; a placement
// find_picture made from the same image does.
picture read_picture(const rgb_image& window, const placement& where) {
    picture p;
    const int s = where.scale;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int wx = where.x + x * s, wy = where.y + y * s;
            const std::uint32_t c = window.at(wx, wy);
            bool even = true;
            // Testing even in both loops stops at the first differing pixel. A ragged block counts
            // once and still yields its top-left color.
            for (int j = 0; j < s && even; ++j)
                for (int i = 0; i < s && even; ++i) even = window.at(wx + i, wy + j) == c;
            if (!even) ++p.ragged_blocks;
            p.rgb[static_cast<std::size_t>(y) * 320 + x] = c;
        }
    }
    return p;
}

} // namespace e2e
