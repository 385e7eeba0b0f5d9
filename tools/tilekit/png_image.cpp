/*
 * Reads and writes PNG pictures in memory through libpng, and gives colors as text or as a display
 * palette. Pixels are held either as one palette index per byte or as four bytes of red, green,
 * blue and alpha. decode_png and encode_png own the buffers and the session, and the inner
 * functions make the libpng calls. A libpng error is stored in the session, jumps back to the
 * inner function, which frees libpng's structures and returns false, and is thrown as an exception
 * only by the outer one.
 */
#include "tools/tilekit/png_image.h"

#include <cstdio>
#include <cstring>

#include <png.h>

// libpng reports errors by longjmp. The functions that set the jump point below keep no
// C++ object of their own alive across it: everything that outlives a jump belongs to the
// caller, so a jump skips no destructor.

namespace tilekit {

namespace {

// The state that the callbacks reach through libpng's error and io pointers. Decoding sets `input`
// and encoding sets `output`; the other stays null. The message is a plain array, so on_error can
// fill it without allocating.
struct png_session {
    const bytes* input = nullptr;
    std::size_t offset = 0;
    bytes* output = nullptr;
    char message[200] = "";
};

// libpng requires that an error handler does not return, hence the jump. The text is copied first
// because libpng may have built it in a stack frame that the jump discards; longer texts are cut
// at 199 characters.
void on_error(png_structp png, png_const_charp message) {
    auto* session = static_cast<png_session*>(png_get_error_ptr(png));
    std::snprintf(session->message, sizeof session->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {
    // Warnings (an unknown chunk, a bad checksum in an ancillary chunk) do not change the
    // pixels, which is all that is used here.
}

void on_read(png_structp png, png_bytep out, png_size_t count) {
    auto* session = static_cast<png_session*>(png_get_io_ptr(png));
    // The subtraction cannot wrap, because offset grows only by counts that passed this test.
    // png_error does not return, so the copy below never runs past the file.
    if (count > session->input->size() - session->offset) png_error(png, "the file ends too early");
    std::memcpy(out, session->input->data() + session->offset, count);
    session->offset += count;
}

void on_write(png_structp png, png_bytep data, png_size_t count) {
    auto* session = static_cast<png_session*>(png_get_io_ptr(png));
    session->output->insert(session->output->end(), data, data + count);
}

// Output goes straight into a vector, so there is nothing to flush. The function still has to
// exist: given null, a libpng built with stdio falls back to its own, which takes the io pointer
// for a FILE.
void on_flush(png_structp) {}

bool decode_into(png_session& session, picture& image, std::vector<png_bytep>& rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, on_error, on_warning);
    if (!png) {
        std::snprintf(session.message, sizeof session.message, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Without an info structure the jump point is never set, which is why that case writes its own
    // message. For a jump, on_error has already filled it in. png and info are assigned before
    // setjmp and not changed before a jump, so they are still valid for the cleanup.
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::snprintf(session.message, sizeof session.message, "out of memory");
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &session, on_read);
    // Set before the header is read, so an oversized picture fails there and no pixel memory is
    // requested for it.
    png_set_user_limits(png, largest_png_side, largest_png_side);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
    image.width = width;
    image.height = height;
    image.indexed = type == PNG_COLOR_TYPE_PALETTE;
    if (image.indexed) {
        png_set_packing(png); // 1, 2 and 4 bit indices to one byte each
        png_colorp plte = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &plte, &count))
            for (int i = 0; i < count; ++i)
                image.colors.push_back({plte[i].red, plte[i].green, plte[i].blue, 255});
        png_bytep alpha = nullptr;
        int alpha_count = 0;
        // tRNS may list fewer entries than the palette; colors beyond its end keep the alpha of
        // 255 given above.
        if (png_get_tRNS(png, info, &alpha, &alpha_count, nullptr))
            for (int i = 0; i < alpha_count && i < count; ++i) image.colors[i].a = alpha[i];
    } else {
        png_set_scale_16(png);
        png_set_expand(png); // low-depth gray to 8 bits, tRNS to an alpha channel
        if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
        // The filler is added only when neither the pixels nor tRNS supply alpha, so the result
        // has four channels in each case. Opaque 4-bit gray becomes 8-bit gray, then RGB, then RGB
        // with 255.
        if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    // Applies the conversions requested above, so it must follow them and precede
    // png_get_rowbytes, which then reports the converted row size.
    png_read_update_info(png, info);

    const std::size_t row_bytes = png_get_rowbytes(png, info);
    // Confirms the layout that color_at relies on: a row 100 pixels wide takes 100 bytes when
    // indexed and 400 otherwise.
    if (row_bytes != std::size_t(width) * (image.indexed ? 1 : 4))
        png_error(png, "unexpected pixel layout after conversion");
    image.pixels.resize(row_bytes * height);
    rows.resize(height);
    // The row pointers lead into image.pixels, which must not be resized until the picture has
    // been read.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + y * row_bytes;
    png_read_image(png, rows.data());
    // Reads on to the closing chunk, so a file cut off after its pixel data is refused as well.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool encode_into(png_session& session, const picture& image, std::vector<png_color>& plte,
                 std::vector<png_byte>& alpha, std::vector<png_bytep>& rows) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &session, on_error, on_warning);
    if (!png) {
        std::snprintf(session.message, sizeof session.message, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::snprintf(session.message, sizeof session.message, "out of memory");
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &session, on_write, on_flush);

    bool translucent = false;
    if (image.indexed) {
        for (const rgba& c : image.colors) translucent |= c.a != 255;
    } else {
        for (std::size_t i = 3; i < image.pixels.size(); i += 4)
            translucent |= image.pixels[i] != 255;
    }
    // Alpha is stored only if some pixel needs it; an opaque picture is written as plain RGB.
    const int type = image.indexed ? PNG_COLOR_TYPE_PALETTE
                     : translucent ? PNG_COLOR_TYPE_RGB_ALPHA
                                   : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, image.width, image.height, 8, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.indexed) {
        for (const rgba& c : image.colors) {
            plte.push_back({c.r, c.g, c.b});
            alpha.push_back(c.a);
        }
        png_set_PLTE(png, info, plte.data(), int(plte.size()));
        // Entries missing from the end of tRNS count as opaque, so trailing 255s can be left out:
        // alphas 0, 255, 128, 255 are stored as the first three.
        if (translucent) {
            while (!alpha.empty() && alpha.back() == 255) alpha.pop_back();
            png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
        }
    }
    png_write_info(png, info);
    // This has to follow png_write_info, since libpng checks the filler against the color type it
    // takes from the header written there.
    if (type == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0, PNG_FILLER_AFTER); // drop alpha

    const std::size_t row_bytes = std::size_t(image.width) * (image.indexed ? 1 : 4);
    rows.resize(image.height);
    // The cast only satisfies the interface: libpng copies a row into its own buffer before
    // converting it.
    for (unsigned y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.pixels.data() + y * row_bytes);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void check_signature(const bytes& file, const std::string& name) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0)
        throw error(name + ": not a PNG file");
}

} // namespace

std::string to_hex(const rgba& c) {
    char text[12];
    if (c.a == 255)
        std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    else
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return text;
}

// The caller must keep x below width and y below height. At width 10, pixel (3, 2) has index 23
// and, without a palette, occupies bytes 92 to 95. An index beyond the palette yields a default
// rgba.
rgba picture::color_at(unsigned x, unsigned y) const {
    const std::size_t i = std::size_t(y) * width + x;
    if (indexed) return pixels[i] < colors.size() ? colors[pixels[i]] : rgba{};
    return {pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]};
}

// Takes the size from the first 24 bytes without starting libpng or unpacking pixels. The values
// are returned as stored, without the side limit that decode_png applies.
png_size read_png_size(const bytes& file, const std::string& name) {
    check_signature(file, name);
    // The IHDR chunk comes first: its length (13), its type, then width and height.
    static const std::uint8_t ihdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (file.size() < 24 || std::memcmp(file.data() + 8, ihdr, 8) != 0)
        throw error(name + ": damaged PNG: it does not start with its IHDR header");
    const auto be32 = [&](std::size_t at) {
        return unsigned(file[at]) << 24 | unsigned(file[at + 1]) << 16 |
               unsigned(file[at + 2]) << 8 | unsigned(file[at + 3]);
    };
    return {be32(16), be32(20)};
}

picture decode_png(const bytes& file, const std::string& name) {
    check_signature(file, name);
    // The session, picture and rows live here so that they outlast a jump inside decode_into and
    // are destroyed normally when the error is thrown.
    png_session session;
    session.input = &file;
    picture image;
    std::vector<png_bytep> rows;
    if (!decode_into(session, image, rows)) throw error(name + ": damaged PNG: " + session.message);
    return image;
}

bytes encode_png(const picture& image) {
    const std::size_t expected = std::size_t(image.width) * image.height * (image.indexed ? 1 : 4);
    // encode_into computes row pointers from the width and height alone, so the pixel buffer must
    // match them exactly. The palette limit follows from the one-byte index.
    if (image.width == 0 || image.height == 0 || image.pixels.size() != expected ||
        (image.indexed && (image.colors.empty() || image.colors.size() > 256)))
        throw error("cannot encode a malformed picture");
    bytes out;
    png_session session;
    session.output = &out;
    std::vector<png_color> plte;
    std::vector<png_byte> alpha;
    std::vector<png_bytep> rows;
    if (!encode_into(session, image, plte, alpha, rows))
        throw error(std::string("PNG encoding failed: ") + session.message);
    return out;
}

std::vector<rgba> display_colors(const palette& pal) {
    std::vector<rgba> colors(palette_entries);
    for (std::size_t i = 0; i < palette_entries; ++i)
        colors[i] = {expand_6bit(pal[3 * i]), expand_6bit(pal[3 * i + 1]),
                     expand_6bit(pal[3 * i + 2]), 255};
    return colors;
}

} // namespace tilekit
