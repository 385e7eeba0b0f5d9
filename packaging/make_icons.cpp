/*******************************************************************************************
 *
 *   make_icons - writes the installed icons from the editor's picture (editor/icon.h)
 *
 *   make_icons png SIDE FILE   the picture enlarged to SIDE x SIDE (a multiple of 16), RGBA
 *   make_icons svg FILE        the same picture as squares, for any size
 *
 ********************************************************************************************/
#include "editor/icon.h"
#include "kit/safe_write.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reports a failure itself, with the error code write_file_safely stored, so main only has to turn
// the result into an exit status.
bool write_bytes(const char* file, const std::string& bytes) {
    int error = 0;
    if (write_file_safely(file, bytes.data(), bytes.size(), &error)) return true;
    std::fprintf(stderr, "make_icons: %s: %s\n", file, std::strerror(error));
    return false;
}

// libpng calls this for each piece of output. The io pointer is the string png_of registered, so
// the whole image gathers in memory before anything goes to disk.
void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// The picture at `side` pixels as a PNG file's bytes; "" when libpng fails.
std::string png_of(int side) {
    const int scale = side / icon_side;
    std::vector<std::uint8_t> pixels = icon_rgba(scale);
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // If png is null, info is null too, and the short circuit keeps png_jmpbuf from being given a
    // null handle. A libpng error in the calls below jumps back here with a nonzero value, so
    // failed setup and failed encoding share this cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return "";
    }
    png_set_write_fn(png, &out, append_png_bytes, nullptr);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are side * 4 bytes apart: at side 48, row 2 starts at byte 384. The cast comes first so
    // that the product is not computed in int.
    for (int y = 0; y < side; ++y)
        png_write_row(png, pixels.data() + static_cast<std::size_t>(y) * side * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string hex(const icon_color& c) {
    // Seven characters, as in #0a1b2c, and the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

bool same(const icon_color& a, const icon_color& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Each run of equal pixels in a row is one rectangle; transparent ones are left out.
std::string svg() {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(icon_side) + "\" height=\"" + std::to_string(icon_side) +
                      "\" viewBox=\"0 0 " + std::to_string(icon_side) + " " +
                      std::to_string(icon_side) + "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < icon_side; ++y)
        for (int x = 0; x < icon_side;) {
            const icon_color c = icon_pixel(x, y);
            // Starting one past x means the outer loop moves on even for a single pixel. Equal
            // pixels at 3, 4 and 5 give end 6, width 3, and the next run starts at 6.
            int end = x + 1;
            while (end < icon_side && same(icon_pixel(end, y), c)) ++end;
            if (c.alpha != 0)
                out += "  <rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                       "\" width=\"" + std::to_string(end - x) + "\" height=\"1\" fill=\"" +
                       hex(c) + "\"/>\n";
            x = end;
        }
    return out + "</svg>\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "png") == 0) {
        const int side = std::atoi(argv[2]);
        // atoi gives 0 for text that is no number, and 0 would pass the remainder test, so the
        // lower bound is needed as well.
        if (side < icon_side || side % icon_side != 0) {
            std::fprintf(stderr, "make_icons: %s is not a multiple of %d\n", argv[2], icon_side);
            return 2;
        }
        const std::string bytes = png_of(side);
        // Empty bytes mean libpng failed; the output file is then not written, and the exit status
        // is 1, as for a failed write. Bad arguments give 2.
        return !bytes.empty() && write_bytes(argv[3], bytes) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "svg") == 0) return write_bytes(argv[2], svg()) ? 0 : 1;
    std::fprintf(stderr, "usage: make_icons png SIDE FILE | make_icons svg FILE\n");
    return 2;
}
