// Unit tests of the font: allocation, the font file, glyph drawing, strings and numbers.
#include "kit/font.h"
#include "kit/graphics.h"
#include "kit_test_support.h"
#include "platform/headless/headless.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kit_test::guarded_screen;
using kit_test::same_frame;
using glyph_rows = std::array<std::uint8_t, 8>;

//------------------------------------------------------------------------------------
// Allocation
//------------------------------------------------------------------------------------
TEST(AllocateFont, AllocatesTheTableThenEachBlankGlyphAndReleasesEachOnce) {
    headless::reset();
    // allocate_font and free_font take no argument and work on this global pointer, so the test
    // sets its starting value itself.
    font = nullptr;
    ASSERT_EQ(allocate_font(), 1);
    EXPECT_EQ(headless::console(), "");
    const auto& a = headless::allocations();
    // One record for the table and 256 for the glyphs; the table comes first, so glyph k is record
    // k + 1.
    ASSERT_EQ(a.size(), 257u);
    EXPECT_EQ(a[0].block, static_cast<void*>(font));
    EXPECT_GE(a[0].bytes, 256 * sizeof(std::uint8_t*));
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(a[k + 1].block, font[k]) << "glyph " << k;
        ASSERT_EQ(a[k + 1].bytes, 8u) << "glyph " << k;
        for (int r = 0; r < 8; ++r) ASSERT_EQ(font[k][r], 0) << "glyph " << k;
    }
    free_font();
    for (const auto& block : headless::allocations()) EXPECT_EQ(block.releases, 1);
    EXPECT_EQ(headless::bad_releases(), 0u);
}

class AllocateFontFailure : public ::testing::TestWithParam<int> {};

// GetParam() is the allocation that fails: 1 the table, k + 2 glyph k.
TEST_P(AllocateFontFailure, PrintsOneMessageAndFreeFontReleasesExactlyWhatWasMade) {
    headless::reset();
    font = nullptr;
    const int failing = GetParam();
    headless::fail_allocation(static_cast<std::size_t>(failing));
    EXPECT_EQ(allocate_font(), 0);
    if (failing == 1) {
        EXPECT_EQ(headless::console(), "error allocating font pointers\n");
        EXPECT_EQ(font, nullptr);
        EXPECT_TRUE(headless::allocations().empty());
    } else {
        // Parameter 102 gives k = 100: the message must name glyph 100, and 101 records must
        // exist, the table and glyphs 0 to 99.
        const int k = failing - 2;
        EXPECT_EQ(headless::console(), "error allocating font " + std::to_string(k) + "\n");
        ASSERT_NE(font, nullptr);
        ASSERT_EQ(headless::allocations().size(), static_cast<std::size_t>(k + 1));
        for (int i = 0; i < k; ++i) EXPECT_EQ(font[i], headless::allocations()[i + 1].block);
        // The failed entry and all later ones must be null, since free_font is not told how far
        // the allocation came.
        for (int i = k; i < 256; ++i) EXPECT_EQ(font[i], nullptr) << "entry " << i;
    }
    free_font();
    for (const auto& block : headless::allocations()) EXPECT_EQ(block.releases, 1);
    EXPECT_EQ(headless::bad_releases(), 0u);
}

// The table, the first two glyphs, one in the middle (glyph 100) and the last (glyph 255).
INSTANTIATE_TEST_SUITE_P(Allocations, AllocateFontFailure, ::testing::Values(1, 2, 3, 102, 257));

//------------------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------------------
// What a cell should look like, worked out pixel by pixel from the bit rule (bit 0 is the
// leftmost column) and the option table; pixels off the screen are left out.
void paint_cell(std::vector<std::uint8_t>& f, int x, int y, const glyph_rows& rows,
                std::uint8_t color, int option) {
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int px = x + c, py = y + r;
            // Each pixel is clipped on its own, so a cell that lies partly off the 320 x 200
            // screen keeps its visible part and never indexes outside the frame.
            if (px < 0 || px > 319 || py < 0 || py > 199) continue;
            // Column c tests bit c: 0x01 sets only column 0 and 0x80 only column 7.
            const bool set = (rows[r] >> c) & 1;
            std::uint8_t& p = f[py * 320 + px];
            // Options 0 and 1 leave the other pixels of the cell as they were, option 3 writes all
            // 64, and any other value matches no branch and draws nothing.
            if (option == 1 && set) p = color;
            if (option == 0 && !set) p = color;
            if (option == 3) p = set ? color : 0;
        }
}

// Glyph k of the test font: all 256 differ (also k and k + 128, which the bits shared by
// every glyph would not tell apart), each row differs, and columns 0 and 7 are always set,
// so the extent of drawn text shows in every row.
glyph_rows test_glyph(int k) {
    glyph_rows g{};
    // Row 0 of glyph 0 is 0x07 | 0x81 = 0x87. For glyph 128 the low byte before the XOR is 0x87,
    // which the forced bits would make the same row; the XOR with 0x3C turns it into 0xBB.
    for (int r = 0; r < 8; ++r)
        g[r] = static_cast<std::uint8_t>(((k * 29 + r * 53 + 7) ^ ((k >> 7) * 0x3C)) | 0x81);
    return g;
}

void paint_text(std::vector<std::uint8_t>& f, int x, int y, const std::string& text,
                std::uint8_t color, int option) {
    // The unsigned type keeps codes from 128 up positive; with a signed char, 0xC8 would become
    // glyph -56 instead of 200. Nothing wraps or stops at the right edge, as paint_cell drops what
    // lies beyond it.
    for (unsigned char ch : text) {
        paint_cell(f, x, y, test_glyph(ch), color, option);
        x += 8;
    }
}

// Base of the drawing and file tests. Each test gets a newly allocated table of blank glyphs and
// fills in those it needs, so no test sees the glyphs of another.
class Font : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        font = nullptr;
        // The file tests compose names and expected messages without a prefix, so they hold only
        // while `path` is empty.
        ASSERT_STREQ(path, "");
        ASSERT_EQ(allocate_font(), 1);
    }
    // GoogleTest calls TearDown even after a fatal failure in SetUp or in the test body, so the
    // glyphs are released then too.
    void TearDown() override { free_font(); }

    void set_glyph(int code, const glyph_rows& rows) { std::memcpy(font[code], rows.data(), 8); }
    void load_test_font() {
        for (int k = 0; k < 256; ++k) set_glyph(k, test_glyph(k));
    }

    guarded_screen fb;
};

// The coordinates are signed, since a cell may begin left of or above the screen.
struct cell_case {
    const char* name;
    std::int16_t x, y;
    glyph_rows rows;
    std::uint8_t option, color;
};

class PutFont : public Font, public ::testing::WithParamInterface<cell_case> {};

TEST_P(PutFont, TreatsEachPixelOfTheCellByTheOption) {
    const cell_case& t = GetParam();
    set_glyph('A', t.rows);
    // The background 0x55 differs from the colors used in these tests and from the 0 that option 3
    // writes, so an untouched pixel can't be mistaken for a painted one.
    fb.fill(0x55);
    put_font(t.x, t.y, 'A', t.color, t.option);
    // 64000 is 320 * 200, one byte for each pixel.
    std::vector<std::uint8_t> expected(64000, 0x55);
    paint_cell(expected, t.x, t.y, t.rows, t.color, t.option);
    EXPECT_TRUE(same_frame(expected, screen));
    // The frame comparison covers only the pixels of the screen; the guard check is there for
    // writes that land outside it.
    EXPECT_EQ(fb.first_guard_damage(), 0);
}

constexpr glyph_rows leftmost{0x01, 0, 0, 0, 0, 0, 0, 0};
constexpr glyph_rows rightmost{0x80, 0, 0, 0, 0, 0, 0, 0};
// The rows include an empty one, a full one and lopsided ones such as 0x07 and 0xF0, so a glyph
// drawn mirrored or upside down does not match.
constexpr glyph_rows mixed{0x01, 0x03, 0x07, 0xF0, 0x81, 0x00, 0xFF, 0x5A};
constexpr glyph_rows blank{};

// The clipped cases work out as follows: at x = 316 columns 0 to 3 stay visible, at x = -3 columns
// 3 to 7 land on 0 to 4, and at y = 196 rows 0 to 3 remain. The cell at 312, 192 ends exactly on
// pixel 319, 199.
const cell_case cell_cases[] = {
    {"Bit0IsTheLeftmostPixel", 0, 0, leftmost, 1, 9},
    {"Bit7IsTheRightmostPixel", 0, 0, rightmost, 1, 9},
    {"Option0PaintsTheClearPixels", 0, 0, leftmost, 0, 4},
    {"Option3DrawsOpaqueOnZero", 0, 0, leftmost, 3, 9},
    {"Option2DrawsNothing", 40, 40, mixed, 2, 9},
    {"Option4DrawsNothing", 40, 40, mixed, 4, 9},
    {"Option255DrawsNothing", 40, 40, mixed, 255, 9},
    {"MixedOption1", 100, 50, mixed, 1, 9},
    {"MixedOption0", 100, 50, mixed, 0, 4},
    {"MixedOption3", 100, 50, mixed, 3, 9},
    {"BlankGlyphOption0FillsTheCell", 100, 50, blank, 0, 4},
    {"LastWholeCell", 312, 192, mixed, 3, 9},
    {"PastRightEdgeIsClipped", 316, 10, mixed, 3, 9},
    {"PastLeftEdgeIsClipped", -3, 10, mixed, 3, 9},
    {"PastBottomEdgeIsClipped", 10, 196, mixed, 3, 9},
    {"PastTopEdgeIsClipped", 10, -5, mixed, 3, 9},
    {"PastBottomLeftCornerIsClipped", -4, 196, mixed, 0, 4},
    {"FarOffTopLeft", -100, -100, mixed, 3, 9},
    {"FarOffBottomRight", 400, 300, mixed, 3, 9},
};

// The case names become part of the test names, so they must be unique and contain only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Cells, PutFont, ::testing::ValuesIn(cell_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Font, PutFontDrawsTheGlyphOfTheGivenCode) {
    for (int code : {0, 10, 65, 127, 128, 200, 255}) {
        // All other glyphs are blank, and option 1 draws nothing for a blank glyph, so picking the
        // wrong code leaves the background. This also clears the glyph set in the previous round.
        for (int k = 0; k < 256; ++k) set_glyph(k, blank);
        set_glyph(code, mixed);
        fb.fill(0x55);
        put_font(20, 20, static_cast<std::uint8_t>(code), 9, 1);
        std::vector<std::uint8_t> expected(64000, 0x55);
        paint_cell(expected, 20, 20, mixed, 9, 1);
        EXPECT_TRUE(same_frame(expected, screen)) << "code " << code;
    }
}

struct string_case {
    const char* name;
    std::int16_t x, y;
    std::string text;
    std::uint8_t option, color;
};

class PutString : public Font, public ::testing::WithParamInterface<string_case> {};

TEST_P(PutString, DrawsTheCharactersSideBySide) {
    const string_case& t = GetParam();
    load_test_font();
    fb.fill(0x55);
    put_string(t.x, t.y, t.text.c_str(), t.color, t.option);
    std::vector<std::uint8_t> expected(64000, 0x55);
    paint_text(expected, t.x, t.y, t.text, t.color, t.option);
    // The expected frame comes from paint_text, which shares no code with put_string and relies on
    // load_test_font having stored the same test_glyph patterns.
    EXPECT_TRUE(same_frame(expected, screen));
    EXPECT_EQ(fb.first_guard_damage(), 0);
}

// "ABC" at x = 300 puts C at 316, so only its first four columns show. In the long string 40
// digits fill the 320 columns and XYZ must vanish; wrapped onto the next pixel row from y = 192,
// they would run past the end of the frame.
const string_case string_cases[] = {
    {"EmptyDrawsNothing", 100, 10, "", 3, 9},
    {"TwoCharacters", 100, 10, "AB", 1, 7},
    {"TwoCharactersOption0", 100, 10, "AB", 0, 4},
    {"CodesFrom128Up", 0, 0, "\xC8\xFF\x80", 3, 9},
    {"NewlineDrawsGlyph10OnTheSameRow", 8, 100, "A\nB", 3, 9},
    {"PastRightEdgeIsClipped", 300, 0, "ABC", 3, 9},
    {"LongerThanTheScreenIsClipped", 0, 192, "0123456789012345678901234567890123456789XYZ", 3, 9},
};

INSTANTIATE_TEST_SUITE_P(Strings, PutString, ::testing::ValuesIn(string_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Font, TwoCharacterStringOccupiesColumns100To115) {
    load_test_font();
    fb.fill(0x55);
    // The color comes before the option in the call, while the case structs hold the option first:
    // this is color 9 with option 0.
    put_string(100, 10, "AB", 9, 0);
    // Option 0 paints the clear pixels, and every glyph has some, so the cells show whole.
    for (int y = 10; y < 18; ++y) {
        // Two cells of 8 cover columns 100 to 115, so 99 and 116 are the nearest columns that must
        // stay untouched.
        EXPECT_EQ(fb.at(99, y), 0x55);
        EXPECT_EQ(fb.at(116, y), 0x55);
    }
    for (int x = 100; x < 116; ++x) {
        EXPECT_EQ(fb.at(x, 9), 0x55);
        EXPECT_EQ(fb.at(x, 18), 0x55);
    }
    // One painted pixel in each cell is enough here; the exact shapes are compared in the
    // PutString cases.
    bool first = false, second = false;
    for (int y = 10; y < 18; ++y)
        for (int x = 0; x < 8; ++x) {
            first = first || fb.at(100 + x, y) == 9;
            second = second || fb.at(108 + x, y) == 9;
        }
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

// Shared by the 16-bit and 32-bit tests, which each cast the value to their own parameter type, so
// a case must lie within the range of the function it is used for.
struct number_case {
    long value;
    const char* text;
};

class PutNumberI : public Font, public ::testing::WithParamInterface<number_case> {};

TEST_P(PutNumberI, DrawsTheDecimalText) {
    const number_case& t = GetParam();
    load_test_font();
    // Option 1 shows the set pixels and option 0 the clear ones, so between them every pixel of
    // the digits is checked.
    for (int option : {1, 0}) {
        fb.fill(0x55);
        put_number_i(40, 60, static_cast<std::int16_t>(t.value), 7,
                     static_cast<std::uint8_t>(option));
        std::vector<std::uint8_t> expected(64000, 0x55);
        paint_text(expected, 40, 60, t.text, 7, option);
        EXPECT_TRUE(same_frame(expected, screen)) << t.text << " option " << option;
    }
}

// -32768 is the edge case: its positive counterpart does not fit in 16 bits, so digits taken from
// a negated 16-bit value would come out wrong.
INSTANTIATE_TEST_SUITE_P(Numbers, PutNumberI,
                         ::testing::Values(number_case{-32768, "-32768"}, number_case{0, "0"},
                                           number_case{32767, "32767"}, number_case{-1, "-1"},
                                           number_case{7, "7"}, number_case{1000, "1000"}));

class PutNumberL : public Font, public ::testing::WithParamInterface<number_case> {};

TEST_P(PutNumberL, DrawsTheDecimalText) {
    const number_case& t = GetParam();
    load_test_font();
    fb.fill(0x55);
    put_number_l(10, 60, static_cast<std::int32_t>(t.value), 7, 3);
    std::vector<std::uint8_t> expected(64000, 0x55);
    paint_text(expected, 10, 60, t.text, 7, 3);
    EXPECT_TRUE(same_frame(expected, screen)) << t.text;
}

// 70000 needs more than 16 bits and would appear as 4464 if it were cut down to them. INT32_MIN
// has no positive counterpart in 32 bits.
INSTANTIATE_TEST_SUITE_P(Numbers, PutNumberL,
                         ::testing::Values(number_case{INT32_MIN, "-2147483648"},
                                           number_case{0, "0"},
                                           number_case{INT32_MAX, "2147483647"},
                                           number_case{-1, "-1"}, number_case{70000, "70000"},
                                           number_case{-305419896, "-305419896"}));

TEST_F(Font, SmallestNumbersReachExactlyTheirLastColumn) {
    load_test_font(); // column 7 of every glyph row is set
    fb.fill(0x55);
    // "-32768" has 6 characters, 48 columns, so column 47 is the last one painted and 48 stays
    // background.
    put_number_i(0, 0, -32768, 7, 1);
    EXPECT_EQ(fb.at(47, 0), 7);
    EXPECT_EQ(fb.at(48, 0), 0x55);
    // "-2147483648" has 11 characters and ends at column 87. Each number has its own row, so the
    // earlier ones can't disturb the check.
    put_number_l(0, 20, INT32_MIN, 7, 1);
    EXPECT_EQ(fb.at(87, 20), 7);
    EXPECT_EQ(fb.at(88, 20), 0x55);
    // Zero must still draw one digit; a conversion loop that stops as soon as the value is 0 would
    // draw none.
    put_number_i(0, 40, 0, 7, 1);
    EXPECT_EQ(fb.at(7, 40), 7);
    EXPECT_EQ(fb.at(8, 40), 0x55);
}

//------------------------------------------------------------------------------------
// data_file_name
//------------------------------------------------------------------------------------
struct name_case {
    const char* name;
    std::string base;
    const char* extension;
    bool fits;
};

class DataFileName : public ::testing::TestWithParam<name_case> {};

// `path` is the empty prefix: the name is the base name and the extension.
TEST_P(DataFileName, FormsPathBaseAndExtensionWithinEightyBytes) {
    const name_case& t = GetParam();
    ASSERT_STREQ(path, "");
    // 80 bytes for the name and 32 behind them that keep the fill value, so a write past the end
    // of the name shows up.
    char storage[80 + 32];
    std::memset(storage, 0x5A, sizeof storage);
    auto& name = *reinterpret_cast<char(*)[80]>(storage);
    EXPECT_EQ(data_file_name(name, t.base.c_str(), t.extension), t.fits);
    // The content is checked only when the name fits; after a refusal the test demands nothing of
    // the 80 bytes.
    if (t.fits) {
        EXPECT_EQ(std::string(name), t.base + t.extension);
    }
    for (std::size_t i = 80; i < sizeof storage; ++i) ASSERT_EQ(storage[i], 0x5A) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Names, DataFileName,
    ::testing::Values(name_case{"Font", "fnt8-8", ".fnt", true},
                      name_case{"PaletteInFolder", "sub/mode13h", ".pal", true},
                      name_case{"SeventyNineCharacters", std::string(75, 'b'), ".fnt", true},
                      name_case{"EightyCharacters", std::string(76, 'a'), ".fnt", false},
                      name_case{"FarTooLong", std::string(300, 'e'), ".fnt", false}),
    [](const auto& info) { return std::string(info.param.name); });

//------------------------------------------------------------------------------------
// The font file
//------------------------------------------------------------------------------------
std::uint8_t old_byte(int k, int r) {
    // The position in the file, cut to 8 bits and XORed: glyph 1, row 2 is byte 10 and gives 0x50.
    // The bytes differ from the counting data at the same position, so replaced and kept glyph
    // rows can be told apart.
    return static_cast<std::uint8_t>((k * 8 + r) ^ 0x5A);
}

class FontFile : public Font {
  protected:
    void SetUp() override {
        // The base SetUp has to run first, because it allocates the glyphs that the loop below
        // fills.
        Font::SetUp();
        for (int k = 0; k < 256; ++k)
            for (int r = 0; r < 8; ++r) font[k][r] = old_byte(k, r);
    }
    // The glyphs as the 2048 bytes of a font file.
    std::vector<std::uint8_t> glyph_bytes() const {
        std::vector<std::uint8_t> v;
        // Each glyph is an allocation of its own, so the 2048 bytes have to be gathered 8 at a
        // time.
        for (int k = 0; k < 256; ++k) v.insert(v.end(), font[k], font[k] + 8);
        return v;
    }
    std::vector<std::uint8_t> old_glyph_bytes() const {
        std::vector<std::uint8_t> v;
        for (int k = 0; k < 256; ++k)
            for (int r = 0; r < 8; ++r) v.push_back(old_byte(k, r));
        return v;
    }
    // Its list of entries lets the write tests check that nothing but the target file is left
    // behind.
    kit_test::scratch_folder folder;
};

class ReadFontSize : public FontFile, public ::testing::WithParamInterface<int> {};

TEST_P(ReadFontSize, ReplacesTheBytesTheFileReachesAndKeepsTheRest) {
    const int size = GetParam();
    const auto data = kit_test::counting_bytes(static_cast<std::size_t>(size), 1);
    kit_test::write_file("f.fnt", data);
    // A file of any size counts as read, even an empty one; success does not mean that all glyphs
    // were replaced.
    EXPECT_EQ(read_font("f"), 1);
    EXPECT_EQ(headless::console(), "");
    auto expected = old_glyph_bytes();
    // The smaller of the file size and 2048 decides: 10 bytes change 10 entries, 0 bytes change
    // none, and of 3000 bytes the last 952 are ignored.
    for (int i = 0; i < size && i < 2048; ++i) expected[i] = data[i];
    EXPECT_EQ(glyph_bytes(), expected);
}

// 10 bytes: all of glyph 0 and the first two rows of glyph 1.
INSTANTIATE_TEST_SUITE_P(Sizes, ReadFontSize,
                         ::testing::Values(0, 1, 10, 16, 1000, 2047, 2048, 2049, 3000));

TEST_F(FontFile, TenByteFileReplacesGlyph0AndTwoRowsOfGlyph1) {
    kit_test::write_file("ten.fnt", kit_test::counting_bytes(10, 1));
    ASSERT_EQ(read_font("ten"), 1);
    for (int r = 0; r < 8; ++r) EXPECT_EQ(font[0][r], r + 1);
    EXPECT_EQ(font[1][0], 9);
    EXPECT_EQ(font[1][1], 10);
    for (int r = 2; r < 8; ++r) EXPECT_EQ(font[1][r], old_byte(1, r));
}

TEST_F(FontFile, MissingFileGivesZeroAndTheComposedName) {
    EXPECT_EQ(read_font("nofile"), 0);
    EXPECT_EQ(headless::console(), "Unable to open nofile.fnt for read.\n");
    // A failed read must leave the glyphs in memory as they were.
    EXPECT_EQ(glyph_bytes(), old_glyph_bytes());
}

TEST_F(FontFile, DefaultNameIsReadFromTheCurrentFolder) {
    const auto data = kit_test::counting_bytes(2048, 3);
    kit_test::write_file("fnt8-8.fnt", data);
    EXPECT_EQ(read_font("fnt8-8"), 1);
    EXPECT_EQ(glyph_bytes(), data);
}

TEST_F(FontFile, ABaseNameWithAFolderIsReadFromThatFolder) {
    std::filesystem::create_directory("sub");
    const auto data = kit_test::counting_bytes(2048, 9);
    kit_test::write_file("sub/f.fnt", data);
    // A file with the same base name and other bytes lies in the current folder, so a reader that
    // dropped the folder part would succeed with the wrong glyphs.
    kit_test::write_file("f.fnt", kit_test::counting_bytes(2048, 100));
    EXPECT_EQ(read_font("sub/f"), 1);
    EXPECT_EQ(glyph_bytes(), data);
    EXPECT_EQ(read_font("sub/none"), 0);
    EXPECT_EQ(headless::console(), "Unable to open sub/none.fnt for read.\n");
}

TEST_F(FontFile, NameOfSeventyNineCharactersIsRead) {
    // 75 characters and ".fnt" make 79, which with the closing zero fill the 80-byte name buffer
    // exactly.
    const std::string base(75, 'b');
    const auto data = kit_test::counting_bytes(2048, 5);
    kit_test::write_file(base + ".fnt", data);
    EXPECT_EQ(read_font(base.c_str()), 1);
    EXPECT_EQ(glyph_bytes(), data);
}

TEST_F(FontFile, NameTooLongForTheBufferFailsCleanly) {
    const std::string base(76, 'a'); // 80 characters with ".fnt", no room for the zero
    // Both the whole name and its cut-off forms exist, so only refusing counts as failing.
    for (const std::string& name : {base + ".fnt", base + ".fn", base + ".f", base + "."})
        kit_test::write_file(name, kit_test::counting_bytes(2048, 1));
    EXPECT_EQ(read_font(base.c_str()), 0);
    EXPECT_EQ(glyph_bytes(), old_glyph_bytes());
}

TEST_F(FontFile, WriteThenReadGivesBackTheGlyphsInAFileOf2048Bytes) {
    const auto before = glyph_bytes();
    ASSERT_EQ(write_font("rt"), 1);
    EXPECT_EQ(headless::console(), "");
    EXPECT_EQ(kit_test::read_file("rt.fnt"), before);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"rt.fnt"});
    EXPECT_EQ(glyph_bytes(), before); // writing only reads the glyphs
    // With the glyphs cleared, the last comparison can pass only if read_font really brings them
    // back.
    for (int k = 0; k < 256; ++k) std::memset(font[k], 0, 8);
    ASSERT_EQ(read_font("rt"), 1);
    EXPECT_EQ(glyph_bytes(), before);
}

TEST_F(FontFile, WriteReplacesALongerFileWithExactly2048Bytes) {
    kit_test::write_file("rt.fnt", std::vector<std::uint8_t>(3000, 0x33));
    ASSERT_EQ(write_font("rt"), 1);
    // The old file was 952 bytes longer, so writing over it without cutting it off would leave a
    // tail that this comparison catches.
    EXPECT_EQ(kit_test::read_file("rt.fnt"), old_glyph_bytes());
    EXPECT_EQ(folder.entries(), std::set<std::string>{"rt.fnt"});
}

TEST_F(FontFile, WriteIntoAMissingFolderFailsWithTheComposedName) {
    EXPECT_EQ(write_font("nodir/x"), 0);
    EXPECT_EQ(headless::console(), "Unable to open nodir/x.fnt for write.\n");
    EXPECT_TRUE(folder.entries().empty());
    EXPECT_EQ(glyph_bytes(), old_glyph_bytes());
}

TEST_F(FontFile, WriteOverAFolderFailsWithTheComposedName) {
    // A folder already has the target's name, so the write must fail without replacing the folder
    // or leaving anything in or beside it.
    std::filesystem::create_directory("dir.fnt");
    EXPECT_EQ(write_font("dir"), 0);
    EXPECT_EQ(headless::console(), "Unable to open dir.fnt for write.\n");
    EXPECT_TRUE(std::filesystem::is_directory("dir.fnt"));
    EXPECT_TRUE(std::filesystem::is_empty("dir.fnt"));
    EXPECT_EQ(folder.entries(), std::set<std::string>{"dir.fnt"});
    EXPECT_EQ(glyph_bytes(), old_glyph_bytes());
}

TEST_F(FontFile, FailedWriteLeavesTheOldFileByteForByte) {
    const std::vector<std::uint8_t> old(2048, 0x33);
    // The old file is written before the limit is set, since its 2048 bytes would exceed that
    // limit too.
    kit_test::write_file("old.fnt", old);
    {
        // 1000 bytes are fewer than the 2048 of a font, so the write fails partway. The inner
        // scope lifts the limit before the results are checked.
        test_support::file_size_limit limit(1000);
        EXPECT_EQ(write_font("old"), 0);
    }
    EXPECT_EQ(kit_test::read_file("old.fnt"), old);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"old.fnt"});
    // Unlike a file that can't be opened, a write that fails later prints nothing; the return
    // value 0 is the only sign.
    EXPECT_EQ(headless::console(), "");
}

TEST_F(FontFile, FailedWriteOfANewFileLeavesNothingBehind) {
    {
        test_support::file_size_limit limit(1000);
        EXPECT_EQ(write_font("new"), 0);
    }
    // Neither the target nor a partly written file of up to 1000 bytes may remain.
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(FontFile, WriteWithANameTooLongForTheBufferCreatesNothing) {
    const std::string base(76, 'a');
    EXPECT_EQ(write_font(base.c_str()), 0);
    // The name is refused before any file is created, so not even one with a shortened name
    // appears.
    EXPECT_TRUE(folder.entries().empty());
}

} // namespace
