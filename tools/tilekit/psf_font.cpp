/*
 * Turns PSF console font bytes into the editor's 8 x 8 glyph array and back. Reading runs through
 * unpacked, which undoes gzip, and then header_of, which brings both PSF versions into one
 * psf_header and makes sure the whole glyph table lies inside the data, so the loader can index it
 * without further checks. Writing puts down the header, appends the mirrored rows and compresses
 * last. No state is kept between calls.
 */
#include "tools/tilekit/psf_font.h"

#include "tools/tilekit/packing.h"

#include <algorithm>

namespace tilekit {

namespace {

constexpr std::uint8_t psf1_magic[2] = {0x36, 0x04};
constexpr std::uint8_t psf2_magic[4] = {0x72, 0xb5, 0x4a, 0x86};
constexpr std::uint8_t psf1_512_glyphs = 0x01;
constexpr std::size_t psf1_header_bytes = 4;
constexpr std::size_t psf2_header_bytes = 32;
// The largest console fonts (32 x 32, 512 glyphs, a Unicode table) stay far below this.
constexpr std::size_t largest_psf = 8u << 20;

// Little-endian whatever the host's byte order: the bytes 20 00 00 00 give 32. The caller makes
// sure at + 3 is inside the data. Each byte is widened before its shift, because a byte of 0x80 or
// more shifted by 24 would not fit a signed int.
std::uint32_t le32(const bytes& d, std::size_t at) {
    return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
           std::uint32_t(d[at + 3]) << 24;
}

void put_le32(bytes& d, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) d.push_back(std::uint8_t(v >> (8 * k)));
}

// The offsets in a psf_header count from the start of this result, not from the start of a
// compressed file.
bytes unpacked(const bytes& file, const std::string& name) {
    return is_gzip(file) ? inflate_data(file, largest_psf, name) : file;
}

// Expects data that has already been through unpacked.
psf_header header_of(const bytes& data, const std::string& name) {
    psf_header h;
    if (data.size() >= psf1_header_bytes && data[0] == psf1_magic[0] && data[1] == psf1_magic[1]) {
        h.version = 1;
        h.glyphs = (data[2] & psf1_512_glyphs) ? 512 : 256;
        h.width = 8;
        // A PSF 1 row is one byte, so the height byte is also the size of a glyph.
        h.height = data[3];
        h.glyph_size = data[3];
        h.offset = psf1_header_bytes;
    } else if (data.size() >= 4 && std::equal(psf2_magic, psf2_magic + 4, data.begin())) {
        // Four bytes are enough to recognize PSF 2, but the fields read below reach up to byte 31.
        if (data.size() < psf2_header_bytes)
            throw error(name + ": the file ends inside its PSF 2 header");
        h.version = 2;
        const std::uint32_t version = le32(data, 4);
        const std::uint32_t header_size = le32(data, 8);
        h.glyphs = le32(data, 16);
        h.glyph_size = le32(data, 20);
        h.height = le32(data, 24);
        h.width = le32(data, 28);
        if (version != 0)
            throw error(name + ": PSF 2 sub-version " + std::to_string(version) +
                        " is unknown (only 0 exists)");
        // A header longer than 32 bytes is accepted and the glyphs start after it. The upper bound
        // also keeps data.size() - h.offset below from wrapping around.
        if (header_size < psf2_header_bytes || header_size > data.size())
            throw error(name + ": damaged PSF 2 header (header size " +
                        std::to_string(header_size) + ")");
        // Rows are padded to whole bytes: a 12 x 24 glyph has 2 bytes a row and must declare 48.
        if (h.width == 0 || h.height == 0 || h.width > 64 || h.height > 64 ||
            h.glyph_size != std::size_t(h.height) * ((h.width + 7) / 8))
            throw error(name + ": damaged PSF 2 header (" + std::to_string(h.glyph_size) +
                        " bytes a glyph for " + std::to_string(h.width) + " x " +
                        std::to_string(h.height) + " pixels)");
        h.offset = header_size;
    } else {
        throw error(name + ": not a PSF console font (no PSF 1 or PSF 2 signature)");
    }
    // With 256 glyphs of 8 bytes, 2048 bytes must follow the header; if only 2000 do, the message
    // names glyph 250.
    const std::size_t table = std::size_t(h.glyphs) * h.glyph_size;
    if (h.glyphs > 65536 || data.size() - h.offset < table)
        throw error(
            name + ": the file ends inside glyph " +
            std::to_string((data.size() - h.offset) / std::max<std::size_t>(h.glyph_size, 1)) +
            " of " + std::to_string(h.glyphs) + "; it is cut short");
    return h;
}

} // namespace

// Bit k moves to bit 7 - k, so 0x01 becomes 0x80 and 0xc0 becomes 0x03. Mirroring twice gives the
// row back, which is why reading and writing share it.
std::uint8_t mirror_row(std::uint8_t row) {
    std::uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (row & (1u << bit)) out |= std::uint8_t(0x80u >> bit);
    return out;
}

psf_header read_psf_header(const bytes& file, const std::string& name) {
    return header_of(unpacked(file, name), name);
}

font font_from_psf(const bytes& file, const std::string& name, notes* remarks) {
    const bytes data = unpacked(file, name);
    const psf_header h = header_of(data, name);
    if (h.width != 8 || h.height != 8)
        throw error(name + ": its glyphs are " + std::to_string(h.width) + " x " +
                    std::to_string(h.height) + " pixels; the editor's font is 8 x 8");
    // A PSF 2 header may declare 0 glyphs and still pass header_of, since an empty table fits.
    if (h.glyphs == 0) throw error(name + ": holds no glyphs");
    // Zero-filled, so characters the file has no glyph for stay blank.
    font glyphs{};
    const std::size_t taken = std::min<std::size_t>(h.glyphs, glyph_count);
    // Glyphs of 8 one-byte rows lie back to back in both formats, so one flat loop copies them
    // all; row r of glyph g is at h.offset + 8 * g + r.
    for (std::size_t i = 0; i < taken * glyph_bytes; ++i)
        glyphs[i] = mirror_row(data[h.offset + i]);
    if (remarks && h.glyphs > glyph_count)
        remarks->push_back(name + ": holds " + std::to_string(h.glyphs) +
                           " glyphs; the first 256 are taken");
    if (remarks && h.glyphs < glyph_count)
        remarks->push_back(name + ": holds " + std::to_string(h.glyphs) + " glyphs; characters " +
                           std::to_string(h.glyphs) + "-255 are blank");
    return glyphs;
}

bytes psf_from_font(const font& glyphs, int version, bool compress) {
    bytes out;
    if (version == 1) {
        out = {psf1_magic[0], psf1_magic[1], 0x00, std::uint8_t(glyph_bytes)};
    } else if (version == 2) {
        // The order of the fields must match the offsets header_of reads: sub-version at 4, header
        // size at 8, glyph count at 16. The flags at 12 are not read there.
        out.assign(psf2_magic, psf2_magic + 4);
        put_le32(out, 0);                 // sub-version
        put_le32(out, psf2_header_bytes); // header size
        put_le32(out, 0);                 // flags: no Unicode table
        put_le32(out, glyph_count);
        put_le32(out, glyph_bytes);
        put_le32(out, 8); // height
        put_le32(out, 8); // width
    } else {
        throw error("PSF version " + std::to_string(version) + " does not exist (1 or 2)");
    }
    for (std::uint8_t row : glyphs) out.push_back(mirror_row(row));
    return compress ? deflate_gzip(out) : out;
}

} // namespace tilekit
