/*
 * Turns the bytes of GIF, PCX and IFF ILBM files into a `picture`, and for BMP only checks that
 * what the header promises fits in the file. Each decoder checks the declared sides before it
 * takes pixel memory, then fills the pixels row by row. A GIF is gone through twice: gif_walk
 * checks the block structure and finds the first image, then read_gif points giflib's input at it.
 * PCX and ILBM unpack one scanline with its planes into a row buffer and gather each pixel from
 * there, keeping the state of a run between rows. Failures leave as exceptions, so a caller gets a
 * full picture or none.
 */
#include "tools/tilekit/picture_readers.h"

#include "tools/tilekit/byte_order.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <gif_lib.h>

namespace tilekit {

namespace {

// Being noreturn, it lets the code after a failed check rely on the condition: callers need no
// return or else branch behind it.
[[noreturn]] void damaged(const std::string& name, const char* format, const std::string& why) {
    throw error(name + ": damaged " + format + " file: " + why);
}

std::string size_text(unsigned width, unsigned height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Has to run before indexed_picture or rgba_picture, which allocate whatever they are told. At the
// limit an RGBA picture takes 16384 * 16384 * 4 bytes, which is 1 GiB.
void check_side(unsigned width, unsigned height, const std::string& name) {
    if (width == 0 || height == 0 || width > largest_png_side || height > largest_png_side)
        throw error(name + ": declares " + size_text(width, height) +
                    " pixels; tilekit reads pictures of 1-" + std::to_string(largest_png_side) +
                    " pixels a side");
}

// Leaves `colors` empty; the caller must add the palette.
picture indexed_picture(unsigned width, unsigned height) {
    picture image;
    image.width = width;
    image.height = height;
    image.indexed = true;
    image.pixels.assign(std::size_t(width) * height, 0);
    return image;
}

picture rgba_picture(unsigned width, unsigned height) {
    picture image;
    image.width = width;
    image.height = height;
    // Filling with 255 makes every pixel opaque, so the RGB readers write three components and
    // leave the alpha byte alone.
    image.pixels.assign(std::size_t(width) * height * 4, 255);
    return image;
}

//------------------------------------------------------------------------------------
// GIF
//------------------------------------------------------------------------------------
struct gif_layout {
    unsigned width = 0, height = 0; // the logical screen
    unsigned background = 0;
    std::size_t first_image = 0; // offset of the first image descriptor
    unsigned left = 0, top = 0, image_width = 0, image_height = 0;
    bool interlaced = false;
    // Holds 2 to 256 entries once gif_walk returns, as a file with neither table is refused.
    std::vector<rgba> colors; // the first image's table: its own, else the global one
    std::optional<unsigned> transparent;
};

// The low three bits n of `flags` stand for 2 << n colors: 0 gives 2, 7 gives 256. Nothing is
// bounds-checked here, so the caller must first make sure that the 3 bytes of each color are in
// the file.
std::vector<rgba> gif_table(const bytes& d, std::size_t at, unsigned flags) {
    std::vector<rgba> colors(std::size_t(2) << (flags & 7));
    for (rgba& c : colors) {
        c = {d[at], d[at + 1], d[at + 2], 255};
        at += 3;
    }
    return colors;
}

// Walks every block of the file to its trailer.
gif_layout gif_walk(const bytes& d, const std::string& name) {
    // Ends in damaged() and so does not come back: a read that follows `if (...) cut();` can count
    // on its bytes.
    const auto cut = [&]() { damaged(name, "GIF", "the file is cut short"); };
    if (d.size() < 13) cut();
    gif_layout g;
    g.width = le16(d, 6);
    g.height = le16(d, 8);
    g.background = d[11];
    std::size_t at = 13;
    std::vector<rgba> global;
    if (d[10] & 0x80) {
        // The table takes 3 << (n + 1) bytes, for n = 7 that is 768. `at` never passes the end of
        // the data, so the subtraction cannot wrap, whereas adding a length to `at` would need a
        // check of its own.
        if (d.size() - at < 3u << ((d[10] & 7) + 1)) cut();
        global = gif_table(d, at, d[10]);
        at += 3u << ((d[10] & 7) + 1);
    }
    // Steps over a chain of sub-blocks, each a length byte and that many bytes, up to and
    // including the zero length that closes it. `at` must stand on a length byte.
    const auto skip_blocks = [&]() {
        for (;;) {
            if (at >= d.size()) cut();
            const std::size_t n = d[at++];
            if (n == 0) return;
            if (d.size() - at < n) cut();
            at += n;
        }
    };
    unsigned images = 0;
    std::optional<unsigned> transparent;
    for (;;) {
        if (at >= d.size()) cut(); // no trailer
        const std::uint8_t introducer = d[at];
        if (introducer == 0x3b) break;
        if (introducer == 0x21) {
            if (d.size() - at < 2) cut();
            const std::uint8_t label = d[at + 1];
            at += 2;
            // A graphic control block before the first image says which color is clear.
            if (label == 0xf9 && images == 0 && at < d.size() && d[at] == 4 && d.size() - at >= 5) {
                // `at` still points to the block's length byte, so the flags are at +1 and the
                // color index at +4. Nothing advances here because skip_blocks then passes over
                // the same block from its start. With several such blocks before the first image,
                // the last one decides.
                if (d[at + 1] & 1)
                    transparent = d[at + 4];
                else
                    transparent.reset();
            }
            skip_blocks();
            continue;
        }
        if (introducer != 0x2c)
            damaged(name, "GIF",
                    "an unknown block (" + std::to_string(introducer) + ") at byte " +
                        std::to_string(at));
        // Ten bytes of descriptor plus at least the LZW code size. That byte is tested again
        // below, since a local color table may push it further back.
        if (d.size() - at < 11) cut();
        const unsigned left = le16(d, at + 1), top = le16(d, at + 3);
        const unsigned width = le16(d, at + 5), height = le16(d, at + 7);
        const unsigned flags = d[at + 9];
        ++images;
        if (width == 0 || height == 0 || left + width > g.width || top + height > g.height)
            damaged(name, "GIF",
                    "image " + std::to_string(images) + " of " + size_text(width, height) +
                        " at (" + std::to_string(left) + ", " + std::to_string(top) +
                        ") lies outside the picture of " + size_text(g.width, g.height));
        // Kept because `at` moves on past the descriptor, and read_gif has to start giflib from
        // it.
        const std::size_t descriptor = at;
        at += 10;
        std::vector<rgba> local;
        if (flags & 0x80) {
            if (d.size() - at < 3u << ((flags & 7) + 1)) cut();
            local = gif_table(d, at, flags);
            at += 3u << ((flags & 7) + 1);
        }
        if (at >= d.size()) cut();
        if (d[at] < 2 || d[at] > 8)
            damaged(name, "GIF",
                    "image " + std::to_string(images) + " has an LZW code size of " +
                        std::to_string(d[at]));
        ++at;
        // Later images go through the same checks, but only the first one is recorded.
        if (images == 1) {
            g.first_image = descriptor;
            g.left = left;
            g.top = top;
            g.image_width = width;
            g.image_height = height;
            g.interlaced = flags & 0x40;
            g.colors = local.empty() ? global : local;
            g.transparent = transparent;
            if (g.colors.empty())
                throw error(name + ": the GIF has no color table for its first image");
        }
        // Passes over the LZW data without decoding it, which proves that its sub-blocks are
        // complete and leads to the next block.
        skip_blocks();
    }
    if (images == 0) throw error(name + ": the GIF holds no image");
    return g;
}

// The read position for giflib's callback. `at` must not exceed the size of the data, because
// gif_input subtracts it; `data` is borrowed and has to outlive the giflib handle.
struct gif_source {
    const bytes* data;
    std::size_t at;
};

// At the end of the data it returns fewer bytes than asked for, and giflib takes a short count as
// a read error.
int gif_input(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<gif_source*>(gif->UserData);
    const std::size_t n = std::min(std::size_t(length), source->data->size() - source->at);
    std::memcpy(out, source->data->data() + source->at, n);
    source->at += n;
    return int(n);
}

} // namespace

picture read_gif(const bytes& file, const std::string& name) {
    const gif_layout g = gif_walk(file, name);
    check_side(g.width, g.height, name);
    picture image = indexed_picture(g.width, g.height);
    image.colors = g.colors;
    // A transparent index past the table matches no color and is ignored, so every color stays
    // opaque.
    if (g.transparent && *g.transparent < image.colors.size()) image.colors[*g.transparent].a = 0;
    // The first image may cover just a part of the screen; what it leaves free keeps this index.
    std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t(g.background));

    // giflib decodes the first image from its descriptor on; the walk has checked the rest.
    gif_source source{&file, 0};
    int code = 0;
    // Opening reads the signature and the logical screen through gif_input, so the source has to
    // start at offset 0 and can jump to the image only afterwards.
    GifFileType* gif = DGifOpen(&source, gif_input, &code);
    if (!gif) damaged(name, "GIF", GifErrorString(code));
    const auto fail = [&]() {
        // The reason is copied first because DGifCloseFile frees `gif`.
        const int reason = gif->Error;
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
        damaged(name, "GIF", GifErrorString(reason));
    };
    source.at = g.first_image + 1; // past the image separator, as DGifGetRecordType leaves it
    if (DGifGetImageDesc(gif) == GIF_ERROR) fail();
    std::vector<GifPixelType> row(g.image_width);
    // Decodes the next row in file order and stores it as image row y. On a screen 10 wide, an
    // image at left 3, top 2 puts its row 1 at (2 + 1) * 10 + 3 = 33. gif_walk has made sure that
    // the image lies inside the screen, which keeps the copy within `pixels`.
    const auto put_row = [&](unsigned y) {
        if (DGifGetLine(gif, row.data(), int(g.image_width)) == GIF_ERROR) fail();
        std::memcpy(image.pixels.data() + std::size_t(g.top + y) * g.width + g.left, row.data(),
                    g.image_width);
    };
    if (g.interlaced) {
        // Interlaced rows come in four passes. For a height of 10 they are 0 and 8, then 4, then 2
        // and 6, then 1, 3, 5, 7 and 9, so each row is written once.
        static const unsigned start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (unsigned y = start[pass]; y < g.image_height; y += step[pass]) put_row(y);
    } else {
        for (unsigned y = 0; y < g.image_height; ++y) put_row(y);
    }
    DGifCloseFile(gif, &code);
    return image;
}

//------------------------------------------------------------------------------------
// PCX
//------------------------------------------------------------------------------------
picture read_pcx(const bytes& d, const std::string& name) {
    if (d.size() < 128 || d[0] != 0x0a) damaged(name, "PCX", "the header is cut short");
    const unsigned xmin = le16(d, 4), ymin = le16(d, 6), xmax = le16(d, 8), ymax = le16(d, 10);
    // Tested before the subtraction, which would wrap in unsigned arithmetic. The maxima are
    // inclusive: 0 to 319 is a width of 320.
    if (xmax < xmin || ymax < ymin) throw error(name + ": the PCX declares a negative size");
    const unsigned width = xmax - xmin + 1, height = ymax - ymin + 1;
    check_side(width, height, name);
    // `line` is the number of bytes one plane takes in a row, padding included.
    const unsigned bits = d[3], planes = d[65], line = le16(d, 66), encoding = d[2];
    const bool chunky = bits == 8 && planes == 1, rgb = bits == 8 && planes == 3,
               planar = bits == 1 && planes >= 1 && planes <= 4;
    if (!chunky && !rgb && !planar)
        throw error(name + ": a PCX of " + std::to_string(bits) + " bits in " +
                    std::to_string(planes) +
                    " planes; tilekit reads 8 bits in 1 or 3 planes, or 1 bit in 1-4");
    if (encoding > 1) damaged(name, "PCX", "unknown encoding " + std::to_string(encoding));
    // Keeps the row lookups below in bounds. At 1 bit, 10 pixels need 2 bytes: one byte gives 8 <
    // 10 and is refused. A longer line is fine, as its padding is unpacked and never looked at.
    if (std::size_t(line) * 8 < std::size_t(width) * bits)
        damaged(name, "PCX",
                std::to_string(line) + " bytes a line cannot hold " + std::to_string(width) +
                    " pixels");

    picture image = rgb ? rgba_picture(width, height) : indexed_picture(width, height);
    // One scanline, its planes one after the other: plane p starts at p * line.
    std::vector<std::uint8_t> row(std::size_t(line) * planes);
    std::size_t at = 128;
    unsigned run = 0; // a run carries on into the next line, as ZSoft's own reader allows
    std::uint8_t value = 0;
    for (unsigned y = 0; y < height; ++y) {
        for (std::uint8_t& b : row) {
            // A loop and not an `if`, because a run may have the length 0 (0xc0) and give nothing;
            // the next one is then fetched.
            while (run == 0) {
                if (at >= d.size()) damaged(name, "PCX", "the pixel data is cut short");
                value = d[at++];
                run = 1;
                // In coded data the top two bits mark a count. 0xc5 0x07 gives five bytes of 7,
                // and a single 0xc8 has to be written as 0xc1 0xc8. With encoding 0 every byte
                // stands for itself.
                if (encoding == 1 && value >= 0xc0) {
                    run = value & 0x3f;
                    if (at >= d.size()) damaged(name, "PCX", "the pixel data is cut short");
                    value = d[at++];
                }
            }
            b = value;
            --run;
        }
        for (unsigned x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            if (chunky) {
                image.pixels[i] = row[x];
            } else if (rgb) {
                for (unsigned k = 0; k < 3; ++k) image.pixels[i * 4 + k] = row[k * line + x];
            } else {
                // Plane p supplies bit p of the index, and the leftmost pixel is in bit 7 of its
                // byte. Pixel 10 is therefore read from byte 1 of each plane, shifted right by 5.
                unsigned index = 0;
                for (unsigned p = 0; p < planes; ++p)
                    index |= unsigned(row[p * line + x / 8] >> (7 - x % 8) & 1) << p;
                image.pixels[i] = std::uint8_t(index);
            }
        }
    }
    // `at` now stands behind the last pixel byte used, so asking for 769 bytes from there keeps
    // pixel data from being taken for the palette. Other bytes may lie between the two.
    if (chunky) {
        // The 256 colors close the file, behind their marker.
        if (d.size() - at < 769 || d[d.size() - 769] != 0x0c)
            throw error(name + ": the PCX has no 256-color palette at its end (the 0x0C "
                               "marker and 768 bytes after the pixels)");
        for (std::size_t i = 0, c = d.size() - 768; i < 256; ++i, c += 3)
            image.colors.push_back({d[c], d[c + 1], d[c + 2], 255});
    } else if (planar) {
        // Only the colors that an index can reach are taken: 2 for one plane, 16 for four, which
        // end at byte 64 of the header.
        for (std::size_t i = 0; i < (std::size_t(1) << planes); ++i)
            image.colors.push_back({d[16 + 3 * i], d[17 + 3 * i], d[18 + 3 * i], 255});
    }
    return image;
}

//------------------------------------------------------------------------------------
// IFF ILBM
//------------------------------------------------------------------------------------
namespace {

// ByteRun1 unpacked on demand: n 0-127 copies the next n + 1 bytes, n -1 to -127 repeats
// the next byte 1 - n times, -128 does nothing. A run may go on past the end of a row.
class unpacker {
  public:
    // Borrows the data, which has to outlive the unpacker.
    unpacker(const std::uint8_t* data, std::size_t size, bool packed)
        : p_(data), end_(data + size), packed_(packed) {}

    // False when the data runs out first.
    bool fill(std::uint8_t* out, std::size_t n) {
        if (!packed_) {
            if (std::size_t(end_ - p_) < n) return false;
            std::memcpy(out, p_, n);
            p_ += n;
            return true;
        }
        while (n > 0) {
            // At most one of `literal_` and `repeat_` is nonzero, and a new control byte is read
            // only when both are used up. As they are members, a run cut off by the end of one
            // fill goes on in the next.
            if (literal_ > 0) {
                const std::size_t k = std::min(n, literal_);
                if (std::size_t(end_ - p_) < k) return false;
                std::memcpy(out, p_, k);
                p_ += k, out += k, n -= k, literal_ -= k;
            } else if (repeat_ > 0) {
                const std::size_t k = std::min(n, repeat_);
                std::memset(out, value_, k);
                out += k, n -= k, repeat_ -= k;
            } else {
                if (p_ == end_) return false;
                // Read as signed: 0x02 copies the next 3 bytes, and 0xfd is -3 and repeats the
                // next byte 1 + 3 = 4 times. For -128 neither count is set and the loop reads
                // another control byte.
                const auto control = std::int8_t(*p_++);
                if (control >= 0) {
                    literal_ = std::size_t(control) + 1;
                } else if (control != -128) {
                    if (p_ == end_) return false;
                    value_ = *p_++;
                    repeat_ = std::size_t(1 - control);
                }
            }
        }
        return true;
    }

  private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    bool packed_;
    std::size_t literal_ = 0, repeat_ = 0;
    std::uint8_t value_ = 0;
};

struct chunk_at {
    std::size_t at = 0, size = 0; // the chunk's data
};

} // namespace

picture read_ilbm(const bytes& d, const std::string& name) {
    const char* const format = "ILBM";
    if (d.size() < 12) damaged(name, format, "the FORM header is cut short");
    const bool chunky = std::memcmp(d.data() + 8, "PBM ", 4) == 0;
    const std::uint32_t form_size = be32(d, 4);
    // The declared size includes the 4 bytes of the form type, hence the lower limit. Bytes behind
    // the FORM are allowed and ignored.
    if (form_size < 4 || form_size > d.size() - 8)
        damaged(name, format,
                "the FORM declares " + std::to_string(form_size) + " bytes and the file holds " +
                    std::to_string(d.size() - 8) + ": it is cut short");
    const std::size_t end = 8 + std::size_t(form_size);
    // The loop only notes where the chunks are, and decoding starts after it, so a CMAP may also
    // follow the BODY.
    std::optional<chunk_at> header, colors, body;
    std::uint32_t viewport = 0;
    for (std::size_t at = 12; at < end;) {
        if (end - at < 8) damaged(name, format, "a chunk header is cut short");
        const std::string id(reinterpret_cast<const char*>(d.data() + at), 4);
        const std::uint32_t size = be32(d, at + 4);
        if (size > end - at - 8) damaged(name, format, "the " + id + " chunk is cut short");
        const chunk_at here{at + 8, size};
        // Fills a slot the first time and refuses a second chunk of the same kind.
        const auto once = [&](std::optional<chunk_at>& slot) {
            if (slot) throw error(name + ": the ILBM holds more than one " + id + " chunk");
            slot = here;
        };
        if (id == "BMHD") {
            once(header);
            if (size < 20) damaged(name, format, "the BMHD chunk is cut short");
        } else if (id == "CMAP") {
            once(colors);
        } else if (id == "BODY") {
            once(body);
            if (!header) damaged(name, format, "its BODY comes before its BMHD");
        } else if (id == "CAMG" && size >= 4) {
            viewport = be32(d, at + 8);
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14. If the
        // padding of the last chunk is absent, `at` lands one past `end`, and the loop stops all
        // the same.
        at += 8 + std::size_t(size) + (size & 1);
    }
    if (!header) throw error(name + ": the IFF file has no BMHD chunk");
    if (!body) throw error(name + ": the ILBM has no BODY chunk (its pixels)");
    // The fixed offsets below are covered by the check that a BMHD has at least 20 bytes.
    const std::size_t h = header->at;
    const unsigned width = be16(d, h), height = be16(d, h + 2);
    const unsigned planes = d[h + 8], masking = d[h + 9], compression = d[h + 10];
    check_side(width, height, name);
    if (chunky ? planes != 8 : !((planes >= 1 && planes <= 8) || planes == 24))
        throw error(name + ": the ILBM has " + std::to_string(planes) +
                    " bit planes; tilekit reads 1-8 planes (indexed) or 24 (RGB)" +
                    (chunky ? ", and 8 in a PBM" : ""));
    if (compression > 1)
        damaged(name, format, "compression " + std::to_string(compression) + " is not ByteRun1");
    if (masking > 3) damaged(name, format, "mask kind " + std::to_string(masking));
    if (viewport & 0x800)
        throw error(name + ": the ILBM is a HAM picture, which tilekit does not read");
    const bool indexed = planes <= 8;
    if (indexed && (!colors || colors->size < 3))
        throw error(name + ": the ILBM has no CMAP chunk (its palette) or no color in it");

    picture image = indexed ? indexed_picture(width, height) : rgba_picture(width, height);
    if (indexed) {
        // An incomplete color at the end is dropped, and colors past 256 are left out because a
        // pixel index is one byte.
        const std::size_t count = std::min<std::size_t>(colors->size / 3, 256);
        for (std::size_t i = 0, c = colors->at; i < count; ++i, c += 3)
            image.colors.push_back({d[c], d[c + 1], d[c + 2], 255});
        // Extra Half-Brite: 32 more colors, each of the first 32 at half its brightness.
        if ((viewport & 0x80) && planes == 6) {
            // Makes the count exactly 32, with opaque black for missing colors, so that index 32 +
            // i is the half-bright form of color i. A component of 255 becomes 127.
            image.colors.resize(32);
            for (std::size_t i = 0; i < 32; ++i) {
                const rgba c = image.colors[i];
                image.colors.push_back(
                    {std::uint8_t(c.r / 2), std::uint8_t(c.g / 2), std::uint8_t(c.b / 2), 255});
            }
        }
    }

    // Rows are padded to 2 bytes. A width of 321 takes 322 bytes when chunky and 42 bytes in each
    // plane otherwise: (321 + 15) / 16 = 21 words.
    const std::size_t plane_row =
        chunky ? (std::size_t(width) + 1) / 2 * 2 : (std::size_t(width) + 15) / 16 * 2;
    // A mask plane is stored behind the color planes of every row. It has to be unpacked to stay
    // in step with the data, but the pixel loop stops at `planes` and does not use it.
    const unsigned stored = chunky ? 1 : planes + (masking == 1 ? 1 : 0);
    std::vector<std::uint8_t> row(plane_row * stored);
    unpacker data(d.data() + body->at, body->size, compression == 1);
    for (unsigned y = 0; y < height; ++y) {
        if (!data.fill(row.data(), row.size()))
            damaged(name, format,
                    "the BODY is cut short: it ends in row " + std::to_string(y) + " of " +
                        std::to_string(height));
        for (unsigned x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            if (chunky) {
                image.pixels[i] = row[x];
                continue;
            }
            std::uint32_t value = 0;
            for (unsigned p = 0; p < planes; ++p)
                value |= std::uint32_t(row[p * plane_row + x / 8] >> (7 - x % 8) & 1) << p;
            if (indexed) {
                image.pixels[i] = std::uint8_t(value);
            } else {
                // Of the 24 planes the first eight hold red, the next eight green and the last
                // eight blue, each with its lowest bit first.
                image.pixels[i * 4] = std::uint8_t(value);
                image.pixels[i * 4 + 1] = std::uint8_t(value >> 8);
                image.pixels[i * 4 + 2] = std::uint8_t(value >> 16);
            }
        }
    }
    return image;
}

//------------------------------------------------------------------------------------
// BMP
//------------------------------------------------------------------------------------
void check_bmp(const bytes& d, const std::string& name) {
    const char* const format = "BMP";
    // 26 bytes are the 14 of the file header and the 12 of the shortest info header, enough for
    // all fields read when `core` is set. The longer kind is covered by the check of `info` below.
    if (d.size() < 26) damaged(name, format, "the header is cut short");
    const std::uint32_t pixels_at = le32(d, 10), info = le32(d, 14);
    const bool core = info == 12;
    if (!core && info < 40)
        damaged(name, format, "an unknown header of " + std::to_string(info) + " bytes");
    if (info > d.size() - 14) damaged(name, format, "the header is cut short");
    std::uint32_t width = 0, height = 0, bits = 0, compression = 0, used = 0;
    if (core) {
        width = le16(d, 18), height = le16(d, 20), bits = le16(d, 24);
    } else {
        // A negative height marks rows stored from the top down, so its absolute value counts.
        // INT32_MIN is refused because it cannot be negated.
        const auto w = std::int32_t(le32(d, 18)), hh = std::int32_t(le32(d, 22));
        if (w <= 0 || hh == 0 || hh == INT32_MIN)
            throw error(name + ": the BMP declares an empty or negative size");
        width = std::uint32_t(w), height = std::uint32_t(hh < 0 ? -hh : hh);
        bits = le16(d, 28), compression = le32(d, 30), used = le32(d, 46);
    }
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        damaged(name, format, std::to_string(bits) + " bits a pixel");
    if (compression > 3 && compression != 6)
        throw error(name + ": the BMP's compression " + std::to_string(compression) +
                    " is not read");
    if (pixels_at > d.size()) damaged(name, format, "the pixel data is cut short");
    if (bits <= 8) {
        // SDL reads the whole table, as many colors as the header says, or all the bit
        // depth can index.
        std::size_t count = used == 0 || used > (1u << bits) ? std::size_t(1) << bits : used;
        // With a 40-byte header, compression 3 puts three 4-byte color masks between header and
        // table. Entries take 3 bytes after a core header and 4 otherwise. The table must end at
        // or before the pixels, whose start is already known to lie in the file.
        std::size_t table = 14 + std::size_t(info) + (info == 40 && compression == 3 ? 12 : 0);
        if (table + count * (core ? 3 : 4) > pixels_at)
            throw error(name + ": the BMP's palette of " + std::to_string(count) +
                        " colors is cut short");
    }
    // These kinds have rows of a fixed length, so the header alone tells how much data is needed.
    if (compression == 0 || compression == 3 || compression == 6) {
        // Rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes and take 16.
        const std::size_t stride = (std::size_t(width) * bits + 31) / 32 * 4;
        // The sides are tested first, so the product is formed only for sizes where it stays
        // small, at most 65536 * 16384 bytes.
        if (width > largest_png_side || height > largest_png_side ||
            stride * height > d.size() - pixels_at)
            damaged(name, format, "the pixel data is cut short");
    }
}

} // namespace tilekit
