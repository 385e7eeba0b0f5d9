/*
 * Recognizes, measures, decodes and encodes pictures in five formats, working on bytes in memory.
 * Reading goes from the leading bytes to a format, then to a header parser for the declared size,
 * and only a size within the limits reaches a decoder; BMP is decoded here through SDL, the others
 * by their own readers. Writing checks the picture's shape first, and the encoders for GIF, BMP,
 * PCX and ILBM count on that check for one byte per pixel and at most 256 colors. Palette cycling
 * is written either as GIF frames with rotated color tables or as ILBM color ranges.
 */
#include "tools/tilekit/image_formats.h"
#include "tools/tilekit/byte_order.h"

#include "kit/palette.h"
#include "tools/tilekit/picture_readers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include <SDL.h>
#include <SDL_image.h>
#include <gif_lib.h>

namespace tilekit {

namespace {

//------------------------------------------------------------------------------------
// Byte order helpers
//------------------------------------------------------------------------------------
void put_text(bytes& out, const char* four) {
    // Reads exactly four characters, so the text must have at least that many; no terminator is
    // written.
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(four[i]));
}

bool starts_with(const bytes& d, std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    // The size is tested first, so data too short for the text gives false and is never read past
    // its end.
    return d.size() >= at + n && std::memcmp(d.data() + at, text, n) == 0;
}

//------------------------------------------------------------------------------------
// Headers
//------------------------------------------------------------------------------------
[[noreturn]] void cut_short(const std::string& name, const char* what) {
    throw error(name + ": the " + std::string(what) + " header is cut short");
}

image_header png_header(const bytes& d, const std::string& name) {
    // Byte 25, the color type, is the last one used, hence 26. The signature takes 8 bytes and the
    // chunk length 4, which puts IHDR at 12; color type 3 means a palette.
    if (d.size() < 26 || !starts_with(d, 12, "IHDR")) cut_short(name, "PNG");
    return {image_format::png, be32(d, 16), be32(d, 20), d[25] == 3};
}

image_header gif_header(const bytes& d, const std::string& name) {
    // Six bytes of signature and seven of screen descriptor.
    if (d.size() < 13) cut_short(name, "GIF");
    image_header h{image_format::gif, le16(d, 6), le16(d, 8), true};
    // The first image's own size counts too: the reader makes the picture that size.
    std::size_t at = 13;
    // The low three bits n stand for 2^(n + 1) colors of three bytes: n = 7 gives 3 << 8 = 768
    // bytes to skip.
    if (d[10] & 0x80) at += 3u << ((d[10] & 7) + 1);
    while (at < d.size()) {
        if (d[at] == 0x2c) {
            // An image descriptor is ten bytes: the 0x2c mark, left, top, width at 5, height at 7,
            // and flags.
            if (at + 10 > d.size()) cut_short(name, "GIF image");
            h.width = std::max(h.width, le16(d, at + 5));
            h.height = std::max(h.height, le16(d, at + 7));
            return h;
        }
        if (d[at] != 0x21 || at + 2 > d.size()) break; // the trailer or something broken
        // The extension's data follows as sub-blocks, each led by its length, so the walk moves 1
        // + length at a time until a length of zero.
        at += 2;                                       // extension introducer and label
        while (at < d.size() && d[at] != 0) at += 1u + d[at];
        // Passes the zero that ends the sub-blocks. If the data ran out first, this only moves
        // further past the end and the outer loop stops.
        ++at;
    }
    throw error(name + ": the GIF holds no image");
}

image_header bmp_header(const bytes& d, const std::string& name) {
    if (d.size() < 30) cut_short(name, "BMP");
    const std::uint32_t info = le32(d, 14);
    // The old 12-byte header has 16-bit sizes and its bit count at 24, not at 28 as in the longer
    // ones.
    if (info == 12) return {image_format::bmp, le16(d, 18), le16(d, 20), le16(d, 24) <= 8};
    if (info < 40 || d.size() < 34) throw error(name + ": not a BMP header SDL can read");
    const auto width = std::int32_t(le32(d, 18)), height = std::int32_t(le32(d, 22));
    // A negative height is legal and means rows stored from the top down, so -200 is reported as
    // 200. INT32_MIN is refused because its negation does not fit in 32 bits.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        throw error(name + ": the BMP declares an empty or negative size");
    return {image_format::bmp, unsigned(width), unsigned(height < 0 ? -height : height),
            le16(d, 28) <= 8};
}

image_header pcx_header(const bytes& d, const std::string& name) {
    if (d.size() < 128) cut_short(name, "PCX");
    // The corners are inclusive, hence the + 1 below: xmin 0 and xmax 319 make a width of 320.
    const unsigned xmin = le16(d, 4), ymin = le16(d, 6), xmax = le16(d, 8), ymax = le16(d, 10);
    if (xmax < xmin || ymax < ymin) throw error(name + ": the PCX declares a negative size");
    // Indexed means 8 bits in a single plane, or 1 bit per plane with any number of planes.
    return {image_format::pcx, xmax - xmin + 1, ymax - ymin + 1,
            (d[3] == 8 && d[65] == 1) || d[3] == 1};
}

image_header lbm_header(const bytes& d, const std::string& name) {
    // Skips FORM, its size and the form type, to land on the first chunk.
    std::size_t at = 12;
    while (at + 8 <= d.size()) {
        const std::uint32_t size = be32(d, at + 4);
        if (starts_with(d, at, "BMHD")) {
            // The 8 is the chunk's own id and size, the 20 the BMHD data. Both the declared and
            // the actual length must cover it.
            if (size < 20 || at + 8 + 20 > d.size()) cut_short(name, "ILBM BMHD");
            return {image_format::lbm, be16(d, at + 8), be16(d, at + 10), d[at + 16] <= 8};
        }
        // Cannot wrap, since the loop condition leaves at least 8 bytes. A chunk longer than the
        // rest of the file ends the search.
        if (size > d.size() - at - 8) break;
        // Chunks are padded to an even length: a size of 21 moves 8 + 21 + 1 = 30 bytes.
        at += 8 + size + (size & 1);
    }
    throw error(name + ": the IFF file has no BMHD chunk");
}

//------------------------------------------------------------------------------------
// BMP read through SDL2_image
//------------------------------------------------------------------------------------
struct surface_free {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, surface_free>;

// An 8-bit surface with a palette keeps its indexes; anything else becomes four bytes per pixel.
// The pixels are copied, so the caller may free the surface afterwards.
picture picture_of(SDL_Surface* s, const std::string& name) {
    picture image;
    image.width = unsigned(s->w);
    image.height = unsigned(s->h);
    SDL_Palette* colors = s->format->palette;
    if (colors && s->format->BitsPerPixel == 8) {
        image.indexed = true;
        for (int i = 0; i < colors->ncolors; ++i)
            image.colors.push_back(
                {colors->colors[i].r, colors->colors[i].g, colors->colors[i].b, 255});
        Uint32 key = 0;
        // Transparency moves from SDL's color key to the palette entry's alpha, while the pixels
        // keep their index. A key outside the palette is ignored.
        if (SDL_HasColorKey(s) && SDL_GetColorKey(s, &key) == 0 && key < image.colors.size())
            image.colors[key].a = 0;
        image.pixels.resize(std::size_t(image.width) * image.height);
        if (SDL_LockSurface(s) != 0) throw error(name + ": " + SDL_GetError());
        // Row by row, because SDL may pad its rows: pitch can be larger than the width.
        for (unsigned y = 0; y < image.height; ++y)
            std::memcpy(image.pixels.data() + std::size_t(y) * image.width,
                        static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * s->pitch,
                        image.width);
        SDL_UnlockSurface(s);
        return image;
    }
    // RGBA32 means the byte order R, G, B, A in memory on either kind of machine, so rows can be
    // copied as they are.
    const surface_ptr rgba(SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) throw error(name + ": " + SDL_GetError());
    image.pixels.resize(std::size_t(image.width) * image.height * 4);
    if (SDL_LockSurface(rgba.get()) != 0) throw error(name + ": " + SDL_GetError());
    for (unsigned y = 0; y < image.height; ++y)
        std::memcpy(image.pixels.data() + std::size_t(y) * image.width * 4,
                    static_cast<const std::uint8_t*>(rgba->pixels) + std::size_t(y) * rgba->pitch,
                    std::size_t(image.width) * 4);
    SDL_UnlockSurface(rgba.get());
    return image;
}

//------------------------------------------------------------------------------------
// GIF through giflib
//------------------------------------------------------------------------------------
int gif_output(GifFileType* gif, const GifByteType* data, int length) {
    // UserData is the vector given to EGifOpen. Returning the full length tells giflib that the
    // write succeeded; less would count as a failure.
    auto* out = static_cast<bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct map_free {
    void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};
using color_map = std::unique_ptr<ColorMapObject, map_free>;

// GIF color tables hold a power of two colors; the missing ones are black.
color_map gif_colors(const std::vector<rgba>& colors) {
    // Starts at 2, the smallest table: 1 color gives 2, 5 give 8, and 256 stay 256.
    // GifMakeMapObject refuses a count that is not a power of two.
    int count = 2;
    while (count < int(colors.size())) count *= 2;
    std::vector<GifColorType> table(std::size_t(count), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colors.size(); ++i)
        table[i] = {colors[i].r, colors[i].g, colors[i].b};
    color_map map(GifMakeMapObject(count, table.data()));
    if (!map) throw error("GIF encoding failed: out of memory");
    return map;
}

// The frames share one set of pixels and differ only in their color tables. There must be at least
// one frame, as the first supplies the global table.
bytes encode_gif(const picture& image, const std::vector<std::vector<rgba>>& frames,
                 unsigned delay) {
    bytes out;
    int code = 0;
    GifFileType* gif = EGifOpen(&out, gif_output, &code);
    if (!gif) throw error(std::string("GIF encoding failed: ") + GifErrorString(code));
    const auto fail = [&]() {
        // The reason is saved before closing, because EGifCloseFile frees gif.
        const int reason = gif->Error;
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
        throw error(std::string("GIF encoding failed: ") + GifErrorString(reason));
    };
    const bool animated = frames.size() > 1;
    // Must come before the screen descriptor, which writes the signature. The extension blocks of
    // an animation need the 89a version.
    EGifSetGifVersion(gif, animated);
    const color_map global = gif_colors(frames[0]);
    if (EGifPutScreenDesc(gif, int(image.width), int(image.height), 8, 0, global.get()) ==
        GIF_ERROR)
        fail();
    if (animated) {
        // The Netscape loop block, loop count 0: play for ever.
        static const GifByteType netscape[] = "NETSCAPE2.0";
        static const GifByteType loop[] = {1, 0, 0};
        // The length 11 leaves out the terminator of the string literal.
        if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 11, netscape) == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif) == GIF_ERROR)
            fail();
    }
    std::vector<GifPixelType> row(image.width);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        if (animated) {
            GraphicsControlBlock control{};
            // A frame covers the whole picture, so nothing has to be cleared before the next one.
            control.DisposalMode = DISPOSE_DO_NOT;
            control.UserInputFlag = false;
            control.DelayTime = int(delay);
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_ERROR) fail();
        }
        // The first frame uses the global table, so a reader that shows only one frame
        // shows the colors as they are at the start.
        const color_map local = k == 0 ? color_map() : gif_colors(frames[k]);
        // A null local map makes the image fall back on the global table.
        if (EGifPutImageDesc(gif, 0, 0, int(image.width), int(image.height), false, local.get()) ==
            GIF_ERROR)
            fail();
        for (unsigned y = 0; y < image.height; ++y) {
            // EGifPutLine takes a writable line and may change it, so it gets a copy and the
            // picture stays intact for the next frame.
            std::memcpy(row.data(), image.pixels.data() + std::size_t(y) * image.width,
                        image.width);
            if (EGifPutLine(gif, row.data(), int(image.width)) == GIF_ERROR) fail();
        }
    }
    // Closing writes the trailer, so out is complete only after this. It also frees gif, which is
    // why the error comes from code and not through fail.
    if (EGifCloseFile(gif, &code) == GIF_ERROR)
        throw error(std::string("GIF encoding failed: ") + GifErrorString(code));
    return out;
}

//------------------------------------------------------------------------------------
// BMP through SDL
//------------------------------------------------------------------------------------
bytes encode_bmp(const picture& image) {
    const surface_ptr s(SDL_CreateRGBSurfaceWithFormat(0, int(image.width), int(image.height), 8,
                                                       SDL_PIXELFORMAT_INDEX8));
    if (!s) throw error(std::string("BMP encoding failed: ") + SDL_GetError());
    // Filled to 256 entries so that indexes beyond the picture's own colors come out as opaque
    // black.
    std::vector<SDL_Color> colors(256, SDL_Color{0, 0, 0, 255});
    for (std::size_t i = 0; i < image.colors.size(); ++i)
        colors[i] = {image.colors[i].r, image.colors[i].g, image.colors[i].b, 255};
    SDL_SetPaletteColors(s->format->palette, colors.data(), 0, 256);
    for (unsigned y = 0; y < image.height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(s->pixels) + std::size_t(y) * s->pitch,
                    image.pixels.data() + std::size_t(y) * image.width, image.width);
    // BMP rows are padded to a multiple of four bytes: a width of 5 takes 8.
    const std::size_t row = (std::size_t(image.width) + 3) / 4 * 4;
    // An upper bound: file header, an info header of up to 124 bytes, a full palette and the rows.
    // SDL_RWFromMem cannot grow its buffer, so the room has to be there beforehand.
    bytes out(14 + 124 + 256 * 4 + row * image.height);
    SDL_RWops* rw = SDL_RWFromMem(out.data(), int(out.size()));
    // The 0 leaves rw open after saving, so its position can still be asked for below.
    if (!rw || SDL_SaveBMP_RW(s.get(), rw, 0) != 0) {
        // Copied first, since closing could replace SDL's error text.
        const std::string reason = SDL_GetError();
        if (rw) SDL_RWclose(rw);
        throw error("BMP encoding failed: " + reason);
    }
    // The position is the number of bytes written; the unused rest of the estimate is cut off.
    out.resize(std::size_t(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    return out;
}

//------------------------------------------------------------------------------------
// PCX
//------------------------------------------------------------------------------------
bytes encode_pcx(const picture& image) {
    bytes out;
    const unsigned line = (image.width + 1) / 2 * 2; // bytes per line are even
    out.push_back(0x0a);                             // ZSoft
    out.push_back(5);                                // version 5: 256-color palette at the end
    out.push_back(1);                                // run-length coded
    out.push_back(8);                                // bits per pixel in a plane
    put_le16(out, 0);
    put_le16(out, 0);
    // Stored as the last column and row, not as a count: a width of 320 is written as 319.
    put_le16(out, image.width - 1);
    put_le16(out, image.height - 1);
    put_le16(out, 72); // dots per inch
    put_le16(out, 72);
    for (std::size_t i = 0; i < 16; ++i) { // the 16-color table, for readers that want one
        const rgba c = i < image.colors.size() ? image.colors[i] : rgba{};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
    out.push_back(0); // reserved
    out.push_back(1); // one plane
    put_le16(out, line);
    put_le16(out, 1); // color palette
    put_le16(out, 0); // screen size: not given
    put_le16(out, 0);
    // The fields so far take 74 bytes; the rest of the fixed 128-byte header is zero.
    out.resize(128, 0);
    // Runs never cross the end of a line; a single byte below 0xc0 stands for itself.
    for (unsigned y = 0; y < image.height; ++y) {
        const std::uint8_t* pixels = image.pixels.data() + std::size_t(y) * image.width;
        // Supplies a zero for the padding byte that an odd width gets at the end of its line.
        const auto at = [&](unsigned x) { return x < image.width ? pixels[x] : std::uint8_t(0); };
        for (unsigned x = 0; x < line;) {
            const std::uint8_t v = at(x);
            // The count has six bits beside the 0xc0 mark, so a run stops at 63.
            unsigned run = 1;
            while (x + run < line && run < 63 && at(x + run) == v) ++run;
            // Five bytes of 7 become c5 07. A lone 0xd0 becomes c1 d0, because on its own it would
            // be read as a count.
            if (run > 1 || v >= 0xc0) out.push_back(std::uint8_t(0xc0 | run));
            out.push_back(v);
            x += run;
        }
    }
    // Marks the palette, which readers look for 769 bytes before the end: this byte and 256 * 3 of
    // color. Nothing may be written after it.
    out.push_back(0x0c);
    for (std::size_t i = 0; i < 256; ++i) {
        const rgba c = i < image.colors.size() ? image.colors[i] : rgba{};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
    return out;
}

//------------------------------------------------------------------------------------
// IFF ILBM
//------------------------------------------------------------------------------------
// ByteRun1: n 0-127 copies the next n + 1 bytes, n -1 to -127 repeats the next byte
// 1 - n times.
void byte_run1(const std::uint8_t* data, std::size_t size, bytes& out) {
    std::size_t i = 0;
    while (i < size) {
        std::size_t run = 1;
        while (i + run < size && run < 128 && data[i + run] == data[i]) ++run;
        if (run >= 2) {
            // 257 - run is the negative code as a byte: a run of 3 gives 254, which is -2, and 1 -
            // -2 = 3. Runs of 2 to 128 give 255 down to 129, so 128, which has no meaning as a
            // count, is not produced.
            out.push_back(std::uint8_t(257 - run));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        // Takes bytes until two equal ones follow, and leaves those for the next round to store as
        // a run: 1 2 3 3 becomes 01 01 02 ff 03.
        std::size_t literal = 1;
        while (i + literal < size && literal < 128 &&
               !(i + literal + 1 < size && data[i + literal] == data[i + literal + 1]))
            ++literal;
        out.push_back(std::uint8_t(literal - 1));
        out.insert(out.end(), data + i, data + i + literal);
        i += literal;
    }
}

void put_chunk(bytes& out, const char* id, const bytes& data) {
    put_text(out, id);
    // The size does not count the padding byte: three bytes of data are stored with size 3 but
    // take four.
    put_be32(out, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
}

// The chunks are gathered in form first, because the FORM size in front of them is known only at
// the end.
bytes encode_lbm(const picture& image) {
    bytes header;
    put_be16(header, image.width);
    put_be16(header, image.height);
    put_be16(header, 0); // position
    put_be16(header, 0);
    header.push_back(8); // planes
    header.push_back(0); // no mask
    header.push_back(1); // ByteRun1
    header.push_back(0);
    put_be16(header, 0); // transparent color (unused without a mask)
    header.push_back(1); // square pixels
    header.push_back(1);
    put_be16(header, image.width); // page size
    put_be16(header, image.height);

    bytes colors;
    for (std::size_t i = 0; i < 256; ++i) {
        const rgba c = i < image.colors.size() ? image.colors[i] : rgba{};
        colors.insert(colors.end(), {c.r, c.g, c.b});
    }

    constexpr unsigned active = 1, reverse = 2;
    bytes form;
    put_text(form, "ILBM");
    put_chunk(form, "BMHD", header);
    put_chunk(form, "CMAP", colors);
    // Writes one color range per group of cycle_group entries, for viewers that animate the
    // palette themselves. Both ends are inclusive, hence the - 1 on the upper one.
    for (int a = cycle_start; a < cycle_start + cycle_amount; a += cycle_group) {
        bytes range;
        put_be16(range, 0);
        put_be16(range, crng_rate(cycle_step_ms));
        put_be16(range, active | reverse);
        range.push_back(std::uint8_t(a));
        range.push_back(std::uint8_t(a + cycle_group - 1));
        put_chunk(form, "CRNG", range);
    }

    // A plane row is made of whole 16-bit words: 16 pixels take 2 bytes, 17 take 4.
    const std::size_t plane_row = (std::size_t(image.width) + 15) / 16 * 2;
    std::vector<std::uint8_t> plane(plane_row);
    bytes body;
    for (unsigned y = 0; y < image.height; ++y) {
        const std::uint8_t* pixels = image.pixels.data() + std::size_t(y) * image.width;
        // Each picture row is stored as eight rows of single bits, the lowest bit of the index
        // first.
        for (unsigned p = 0; p < 8; ++p) {
            // Bits are only ever set below, so those of the previous plane have to be cleared.
            std::fill(plane.begin(), plane.end(), 0);
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
            for (unsigned x = 0; x < image.width; ++x)
                if ((pixels[x] >> p) & 1) plane[x / 8] |= std::uint8_t(0x80 >> (x % 8));
            // Packed one plane row at a time, so that no run crosses into the next row.
            byte_run1(plane.data(), plane.size(), body);
        }
    }
    put_chunk(form, "BODY", body);

    bytes out;
    put_text(out, "FORM");
    // Counts the ILBM type and the chunks, but not FORM or the size field itself.
    put_be32(out, std::uint32_t(form.size()));
    out.insert(out.end(), form.begin(), form.end());
    return out;
}

// The encoders copy rows without further bounds checks, so the pixel count must match exactly: one
// byte per pixel when indexed, four otherwise.
void check_encodable(const picture& image, image_format format) {
    const std::size_t expected = std::size_t(image.width) * image.height * (image.indexed ? 1 : 4);
    if (image.width == 0 || image.height == 0 || image.pixels.size() != expected)
        throw error("cannot encode a malformed picture");
    // PNG leaves here because the palette and 16-bit size limits below belong to the other
    // formats.
    if (format == image_format::png) return;
    if (!image.indexed || image.colors.empty() || image.colors.size() > 256)
        throw error(std::string(image_format_name(format)) +
                    " pictures are written with a palette of up to 256 colors");
    if (image.width > 65535 || image.height > 65535)
        throw error(std::string(image_format_name(format)) + " pictures are at most 65535 " +
                    (image.width > 65535 ? "wide" : "tall"));
}

} // namespace

// Goes by the extension alone, so it also works for a file yet to be written. Reading goes by
// content instead, through sniff_image_format.
std::optional<image_format> image_format_of(const std::filesystem::path& file) {
    const std::string ext = extension_of(file);
    if (ext == ".png") return image_format::png;
    if (ext == ".gif") return image_format::gif;
    if (ext == ".bmp") return image_format::bmp;
    if (ext == ".pcx") return image_format::pcx;
    if (ext == ".lbm" || ext == ".iff" || ext == ".ilbm") return image_format::lbm;
    return std::nullopt;
}

const char* image_format_name(image_format format) {
    switch (format) {
    case image_format::png: return "PNG";
    case image_format::gif: return "GIF";
    case image_format::bmp: return "BMP";
    case image_format::pcx: return "PCX";
    case image_format::lbm: return "ILBM";
    }
    return "?";
}

std::optional<image_format> sniff_image_format(const bytes& d) {
    static const char png_signature[] = "\x89PNG\r\n\x1a\n";
    if (d.size() >= 8 && std::memcmp(d.data(), png_signature, 8) == 0) return image_format::png;
    if (starts_with(d, 0, "GIF87a") || starts_with(d, 0, "GIF89a")) return image_format::gif;
    if (starts_with(d, 0, "BM")) return image_format::bmp;
    // FORM is shared by many IFF kinds, so the type after the size field decides.
    if (starts_with(d, 0, "FORM") && (starts_with(d, 8, "ILBM") || starts_with(d, 8, "PBM ")))
        return image_format::lbm;
    // PCX has no real signature, only a first byte of 0x0a, so it is tried last and has to pass
    // more: a whole header, version 0 or 2 to 5, and encoding 0 or 1.
    if (d.size() >= 128 && d[0] == 0x0a && d[1] <= 5 && d[1] != 1 && d[2] <= 1)
        return image_format::pcx;
    return std::nullopt;
}

image_header read_image_header(const bytes& file, const std::string& name) {
    const auto format = sniff_image_format(file);
    if (!format)
        throw error(name + ": not a picture tilekit reads (PNG, GIF, BMP, PCX or IFF ILBM)");
    switch (*format) {
    case image_format::png: return png_header(file, name);
    case image_format::gif: return gif_header(file, name);
    case image_format::bmp: return bmp_header(file, name);
    case image_format::pcx: return pcx_header(file, name);
    case image_format::lbm: return lbm_header(file, name);
    }
    throw error(name + ": unknown picture format");
}

picture decode_image(const bytes& file, const std::string& name) {
    const image_header header = read_image_header(file, name);
    // Checked before any decoder runs, so a tiny file that declares a huge picture is refused
    // before memory is set aside for its pixels.
    if (header.width == 0 || header.height == 0 || header.width > largest_png_side ||
        header.height > largest_png_side)
        throw error(name + ": declares " + std::to_string(header.width) + " x " +
                    std::to_string(header.height) + " pixels; tilekit reads pictures of 1-" +
                    std::to_string(largest_png_side) + " pixels a side");
    switch (header.format) {
    case image_format::png: return decode_png(file, name);
    case image_format::gif: return read_gif(file, name);
    case image_format::pcx: return read_pcx(file, name);
    case image_format::lbm: return read_ilbm(file, name);
    case image_format::bmp: break;
    }
    // Has to come before SDL is given the bytes.
    check_bmp(file, name);
    // Only refers to the bytes of file, which must therefore stay in place until loading is done.
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), int(file.size()));
    if (!rw) throw error(name + ": " + SDL_GetError());
    // The 1 hands rw over: IMG_LoadTyped_RW closes it on success and on failure, so it must not be
    // closed here.
    const surface_ptr s(IMG_LoadTyped_RW(rw, 1, "BMP"));
    if (!s) throw error(name + ": damaged BMP file: " + IMG_GetError());
    return picture_of(s.get(), name);
}

bytes encode_image(const picture& image, image_format format) {
    check_encodable(image, format);
    switch (format) {
    case image_format::png: return encode_png(image);
    // One frame made of the picture's own colors; the delay is not used without animation.
    case image_format::gif: return encode_gif(image, {image.colors}, 0);
    case image_format::bmp: return encode_bmp(image);
    case image_format::pcx: return encode_pcx(image);
    case image_format::lbm: return encode_lbm(image);
    }
    throw error("unknown picture format");
}

// A frame is a color table for the same pixel indexes and holds at most 256 colors. The delay is
// in hundredths of a second.
bytes encode_gif_animation(const picture& image, const std::vector<std::vector<rgba>>& frames,
                           unsigned delay) {
    check_encodable(image, image_format::gif);
    if (frames.empty()) throw error("an animation needs at least one frame");
    return encode_gif(image, frames, delay);
}

std::vector<palette> cycling_period(const palette& pal) {
    // The unrotated palette is the first step, so the result holds cycle_group palettes in all
    // when that is at least 1.
    std::vector<palette> steps{pal};
    std::uint8_t held[3];
    while (steps.size() < std::size_t(cycle_group)) {
        // A copy, so the step already stored is not rotated along with it.
        palette next = steps.back();
        rotate_palette_groups(next.data(), cycle_start, cycle_amount, held);
        steps.push_back(next);
    }
    return steps;
}

bytes encode_cycling_gif(const picture& image, const palette& pal) {
    std::vector<std::vector<rgba>> frames;
    for (const palette& step : cycling_period(pal)) frames.push_back(display_colors(step));
    // A step that is not a multiple of 10 ms loses its remainder: 125 ms would be written as 12.
    return encode_gif_animation(image, frames, cycle_step_ms / 10); // GIF counts 1/100 s
}

// In a CRNG chunk 16384 stands for 60 steps a second, so 100 ms gives 273066.67 / 100, rounded to
// 2731. The step must not be 0, and one below 5 ms gives a rate too large for the chunk's 16-bit
// field.
unsigned crng_rate(unsigned step_ms) {
    return unsigned(std::lround(16384.0 * 1000.0 / 60.0 / double(step_ms)));
}

} // namespace tilekit
