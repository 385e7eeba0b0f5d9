// PSF console fonts into the editor's font: bit order, both versions, compressed files,
// glyph counts, and the files that are refused.
#include "tests/tools/support.h"
#include "tools/tilekit/packing.h"
#include "tools/tilekit/psf_font.h"

#include <gtest/gtest.h>

using namespace tilekit;
using namespace tilekit_test;

namespace {

// "A" as the VGA BIOS font draws it, rows in PSF order (leftmost pixel in the top bit),
// and the same rows with the leftmost pixel in bit 0, as the editor's font keeps them.
constexpr std::uint8_t vga_a_psf[8] = {0x30, 0x78, 0xcc, 0xcc, 0xfc, 0xcc, 0xcc, 0x00};
// Written out by hand instead of computed, so that it can check mirror_row: 0xcc is 11001100,
// which reads 00110011 or 0x33 backwards.
constexpr std::uint8_t vga_a_editor[8] = {0x0c, 0x1e, 0x33, 0x33, 0x3f, 0x33, 0x33, 0x00};

// Gives glyph and row a value that tests can compute again without keeping the file. 37 is odd, so
// 256 rows in sequence all differ, and a shifted or swapped row shows. For 'A' taller glyphs
// repeat the eight known rows.
std::uint8_t psf_row(unsigned glyph, unsigned row) {
    if (glyph == 'A') return vga_a_psf[row % 8];
    return std::uint8_t((glyph * 8 + row) * 37 + 5);
}

bytes glyph_table(unsigned glyphs, unsigned height) {
    bytes out;
    for (unsigned g = 0; g < glyphs; ++g)
        for (unsigned r = 0; r < height; ++r) out.push_back(psf_row(g, r));
    return out;
}

// Builds a PSF 1 file: two magic bytes, a mode byte and the glyph height. Bit 0 of the mode means
// 512 glyphs instead of 256 and bit 1 a Unicode table, so no other glyph count can be stated.
bytes psf1(unsigned glyphs, unsigned height, bool unicode_table = false) {
    bytes out = {0x36, 0x04, std::uint8_t((glyphs == 512 ? 1 : 0) | (unicode_table ? 2 : 0)),
                 std::uint8_t(height)};
    const bytes table = glyph_table(glyphs, height);
    out.insert(out.end(), table.begin(), table.end());
    // The table follows the glyphs: for each one a 16-bit code, low byte first, closed by 0xffff.
    // A reader that runs on past the glyphs would take these bytes for rows.
    if (unicode_table)
        for (unsigned g = 0; g < glyphs; ++g)
            out.insert(out.end(), {std::uint8_t(g), 0, 0xff, 0xff});
    return out;
}

// Low byte first: 256 is written as 00 01 00 00.
void le32(bytes& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(std::uint8_t(v >> (8 * k)));
}

// Builds a PSF 2 file from eight 32-bit fields, 32 bytes in all. A glyph_size of 0 asks for the
// right value; any other is written as given, which lets a test contradict the height and width.
bytes psf2(unsigned glyphs, unsigned width, unsigned height, unsigned header_size = 32,
           std::uint32_t glyph_size = 0) {
    // Rows are padded to whole bytes: 12 pixels take 2 bytes, so a 12 x 24 glyph takes 48.
    const unsigned row_bytes = (width + 7) / 8;
    bytes out = {0x72, 0xb5, 0x4a, 0x86};
    le32(out, 0);
    le32(out, header_size);
    le32(out, 0);
    le32(out, glyphs);
    le32(out, glyph_size ? glyph_size : height * row_bytes);
    le32(out, height);
    le32(out, width);
    // A longer header is filled with 0xee, which would show up as wrong rows if the reader ignored
    // the stated size. A size of 16 cuts off the last four fields instead.
    out.resize(header_size, 0xee);
    const bytes table = glyph_table(glyphs * row_bytes, height);
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

// Glyphs from `taken` on must be blank, not left unset.
void expect_glyphs(const font& f, unsigned taken) {
    for (unsigned g = 0; g < 256; ++g)
        for (unsigned r = 0; r < 8; ++r) {
            const std::uint8_t expected = g < taken ? mirror_row(psf_row(g, r)) : 0;
            ASSERT_EQ(f[g * 8 + r], expected) << "glyph " << g << " row " << r;
        }
    // The loop computes its expectation with mirror_row and would miss a fault in it, so 'A' is
    // also compared with the rows written by hand. 'A' is glyph 65, present even in the font of
    // 100 glyphs.
    EXPECT_TRUE(std::equal(vga_a_editor, vga_a_editor + 8, f.begin() + 'A' * 8));
}

TEST(psf, rows_are_mirrored_from_top_bit_left_to_bit_0_left) {
    const std::pair<int, int> table[] = {{0x80, 0x01}, {0x01, 0x80}, {0xf0, 0x0f}, {0xa0, 0x05},
                                         {0xc1, 0x83}, {0x00, 0x00}, {0xff, 0xff}, {0x30, 0x0c}};
    for (const auto& [psf, editor] : table) EXPECT_EQ(mirror_row(std::uint8_t(psf)), editor) << psf;
}

struct readable {
    const char* name;
    bytes file;
    unsigned taken;
    const char* note; // "" when the font fits exactly
};
// GoogleTest prints parameters through this function; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const readable& c, std::ostream* os) {
    *os << c.name;
}

class psf_reads : public ::testing::TestWithParam<readable> {};

TEST_P(psf_reads, its_glyphs_in_the_editors_bit_order) {
    notes remarks;
    const font f = font_from_psf(GetParam().file, "f.psf", &remarks);
    expect_glyphs(f, GetParam().taken);
    if (*GetParam().note) {
        ASSERT_EQ(remarks.size(), 1u);
        EXPECT_EQ(remarks[0], std::string("f.psf: ") + GetParam().note);
    } else {
        // The message is evaluated only if the check fails, so remarks[0] is never read from an
        // empty list.
        EXPECT_TRUE(remarks.empty()) << remarks[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    psf, psf_reads,
    ::testing::Values(readable{"psf1", psf1(256, 8), 256, ""},
                      readable{"psf1_with_unicode_table", psf1(256, 8, true), 256, ""},
                      readable{"psf1_gzip", deflate_gzip(psf1(256, 8, true)), 256, ""},
                      readable{"psf1_512_glyphs", psf1(512, 8, true), 256,
                               "holds 512 glyphs; the first 256 are taken"},
                      readable{"psf2", psf2(256, 8, 8), 256, ""},
                      readable{"psf2_gzip", deflate_gzip(psf2(256, 8, 8)), 256, ""},
                      readable{"psf2_longer_header", psf2(256, 8, 8, 48), 256, ""},
                      readable{"psf2_100_glyphs", psf2(100, 8, 8), 100,
                               "holds 100 glyphs; characters 100-255 are blank"}),
    [](const auto& info) { return std::string(info.param.name); });

struct refused {
    const char* name;
    bytes file;
    const char* reason;
};
void PrintTo(const refused& c, std::ostream* os) {
    *os << c.name;
}

// Takes the file by value, so the caller's copy stays whole.
bytes cut(bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

class psf_refuses : public ::testing::TestWithParam<refused> {};

TEST_P(psf_refuses, saying_why) {
    try {
        font_from_psf(GetParam().file, "f.psf", nullptr);
        FAIL() << "accepted";
    } catch (const error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
}

// The sizes of the cut files decide the glyph named. Of 2000 bytes, 4 are header and 1996 / 8 =
// 249.5, so glyph 249 is incomplete; 800 bytes after a 32 byte header end just before glyph 100.
// Glyphs count from 0.
INSTANTIATE_TEST_SUITE_P(
    psf, psf_refuses,
    ::testing::Values(
        refused{"psf1_8x16", psf1(256, 16),
                "f.psf: its glyphs are 8 x 16 pixels; the editor's font is 8 x 8"},
        refused{"psf1_8x16_gzip", deflate_gzip(psf1(512, 16)), "its glyphs are 8 x 16 pixels"},
        refused{"psf2_8x16", psf2(256, 8, 16), "its glyphs are 8 x 16 pixels"},
        refused{"psf2_16x8", psf2(256, 16, 8), "its glyphs are 16 x 8 pixels"},
        refused{"psf2_12x24", psf2(256, 12, 24), "its glyphs are 12 x 24 pixels"},
        refused{"psf1_cut_short", cut(psf1(256, 8), 2000),
                "the file ends inside glyph 249 of 256; it is cut short"},
        refused{"psf2_cut_short", cut(psf2(256, 8, 8), 32 + 800), "ends inside glyph 100"},
        refused{"psf2_header_cut", cut(psf2(256, 8, 8), 20), "ends inside its PSF 2 header"},
        refused{"psf2_inconsistent_glyph_size", psf2(256, 8, 8, 32, 9), "damaged PSF 2 header"},
        refused{"psf2_header_size_too_small", psf2(256, 8, 8, 16), "damaged PSF 2 header"},
        refused{"psf2_no_glyphs", psf2(0, 8, 8), "holds no glyphs"},
        refused{"not_a_font", bytes(2048, 0), "not a PSF console font"},
        refused{"empty", bytes{}, "not a PSF console font"},
        refused{"damaged_gzip", cut(deflate_gzip(psf1(256, 8)), 100), "compressed data"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(psf, the_header_of_a_compressed_font_is_read) {
    // The header is readable even for a font of a size the import refuses. The glyph size is 24
    // rows of 2 bytes, 48.
    const psf_header h = read_psf_header(deflate_gzip(psf2(512, 12, 24, 32)), "f");
    EXPECT_EQ(h.version, 2);
    EXPECT_EQ(h.glyphs, 512u);
    EXPECT_EQ(h.width, 12u);
    EXPECT_EQ(h.height, 24u);
    EXPECT_EQ(h.glyph_size, 48u);
}

TEST(psf, exported_fonts_come_back_unchanged_in_both_versions) {
    font f;
    // An odd factor keeps neighboring bytes different, so a swapped or skipped row cannot go
    // unnoticed.
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = std::uint8_t(i * 73 + 1);
    for (const int version : {1, 2})
        for (const bool compress : {false, true}) {
            const bytes file = psf_from_font(f, version, compress);
            EXPECT_EQ(is_gzip(file), compress);
            const psf_header h = read_psf_header(file, "f");
            EXPECT_EQ(h.version, version);
            EXPECT_EQ(h.glyphs, 256u);
            EXPECT_EQ(font_from_psf(file, "f", nullptr), f) << version << compress;
        }
    const bytes v1 = psf_from_font(f, 1, false);
    // A 4 byte header and 256 glyphs of 8 rows. The mode byte 0 checked next says 256 glyphs and
    // no Unicode table.
    ASSERT_EQ(v1.size(), 4u + 2048);
    EXPECT_EQ((bytes(v1.begin(), v1.begin() + 4)), (bytes{0x36, 0x04, 0x00, 0x08}));
    EXPECT_EQ(v1[4], mirror_row(f[0]));
    EXPECT_THROW(psf_from_font(f, 3, false), error);
}

} // namespace
