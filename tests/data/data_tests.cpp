// The default font and palette as the editor will read them, and the builder
// that makes them: it must refuse a malformed source rather than ship it.

#include "kit/datafile.h"
#include "kit/safe_write.h"
#include "kit/save_set.h"
#include "tests/support/files.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::read_text;

// Whether a folder holds a temporary file of the safe write, left by a failed build.
bool has_temporaries(const fs::path& dir) {
    // The iteration stays in the folder itself and does not descend, so the caller has to pass the
    // folder the output went to: the link test checks `real`, not the folder that holds the link.
    for (const auto& e : fs::directory_iterator(dir))
        if (is_safe_temporary_name(e.path().filename().c_str())) return true;
    return false;
}

//------------------------------------------------------------------------------
// Font

class DefaultFont : public ::testing::Test {
  protected:
    // GoogleTest skips the test body after a fatal failure in SetUp, so a file of the wrong size
    // stops here. That makes the unchecked indexing in `row` valid: 256 glyphs of 8 bytes are the
    // 2048 asserted.
    void SetUp() override {
        font = read_file(DATA_FONT_FILE);
        ASSERT_EQ(font.size(), 2048u) << DATA_FONT_FILE;
    }
    // Glyphs lie one after another by character code, a byte per row from the top. Row 2 of 'A'
    // (0x41) is byte 65 * 8 + 2 = 522. The caller keeps `code` in 0-255 and `r` in 0-7, since
    // nothing is checked here.
    std::uint8_t row(int code, int r) const { return font[code * 8 + r]; }
    bool blank(int code) const {
        for (int r = 0; r < 8; ++r)
            if (row(code, r) != 0) return false;
        return true;
    }
    std::vector<std::uint8_t> font;
};

TEST_F(DefaultFont, SpaceIsBlankAndEveryOtherPrintableCharacterIsDrawn) {
    EXPECT_TRUE(blank(' '));
    for (int code = 0x21; code <= 0x7E; ++code)
        EXPECT_FALSE(blank(code)) << "glyph '" << static_cast<char>(code) << "' is blank";
}

// 0x3E has bits 1 to 5 set, so masking with its complement leaves just the bits that must be
// clear. A row of 0x42, for instance, would leave 0x40, the pixel in column 6.
TEST_F(DefaultFont, GlyphsKeepToColumnsOneToFive) {
    // Column 0 and columns 6-7 stay clear, so characters side by side never touch
    // and a label at a panel's edge keeps off the frame.
    for (int code = 0; code < 256; ++code)
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(row(code, r) & ~0x3E, 0)
                << "glyph 0x" << std::hex << code << " row " << r << " leaves columns 1-5";
}

TEST_F(DefaultFont, OnlyDescendersReachTheBottomRow) {
    // Labels are stacked 8 pixels apart, so row 7 is the only gap between lines.
    const std::string descenders = "gjpqy_,;";
    for (int code = 0x21; code <= 0x7E; ++code) {
        // The comparison below works in both directions: a listed character must have a pixel in
        // row 7, and an unlisted one must have none. A redrawn 'g' that stops at row 6 fails just
        // as an 'a' that reaches row 7 does.
        const bool descends = descenders.find(static_cast<char>(code)) != std::string::npos;
        EXPECT_EQ(row(code, 7) != 0, descends) << "glyph '" << static_cast<char>(code) << "'";
    }
}

struct known_row {
    char code;
    int row;
    std::uint8_t bits;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// `known_row`. Without it a failing case would be shown as raw bytes.
void PrintTo(const known_row& known, std::ostream* out) {
    *out << "'" << known.code << "' row " << known.row;
}

// The fixture already derives from `::testing::Test`, so the parameter comes in through
// WithParamInterface. TestWithParam would bring a second Test base along.
class FontBitOrder : public DefaultFont, public ::testing::WithParamInterface<known_row> {};

// Bit 0 is the leftmost pixel: a glyph mirrored or shifted by the builder would
// give other bytes for these lopsided rows.
TEST_P(FontBitOrder, RowByteHasLeftmostPixelInBitZero) {
    const known_row& expected = GetParam();
    // The cast keeps the index from going negative where plain `char` is signed and a code above
    // 0x7F is added to the table.
    EXPECT_EQ(row(static_cast<unsigned char>(expected.code), expected.row), expected.bits);
}

// The leftmost character in each picture is bit 0. For 'J', columns 3, 4 and 5 give 8 + 16 + 32 =
// 0x38, where a mirrored row would give 0x1C. A new row should be lopsided too, because a
// symmetric one reads the same in both bit orders.
INSTANTIATE_TEST_SUITE_P(KnownRows, FontBitOrder,
                         ::testing::Values(known_row{'L', 0, 0x02},   // .#......
                                           known_row{'L', 6, 0x3E},   // .#####..
                                           known_row{'l', 0, 0x0C},   // ..##....
                                           known_row{'|', 3, 0x08},   // ...#....
                                           known_row{'/', 0, 0x20},   // .....#..
                                           known_row{'/', 6, 0x02},   // .#......
                                           known_row{'J', 0, 0x38},   // ...###..
                                           known_row{'_', 7, 0x3E})); // .#####..

TEST_F(DefaultFont, EveryGlyphMatchesItsTextRows) {
    // An independent reading of the source: each '#' at column c must be bit c.
    std::istringstream source(read_text(DATA_FONT_SOURCE));
    std::string line;
    std::array<bool, 256> seen{};
    int glyphs = 0;
    while (std::getline(source, line)) {
        // Lines between glyphs, such as comments and blank ones, are passed over here. The eight
        // rows after a header are consumed by the inner loop and never reach this test.
        if (line.rfind("0x", 0) != 0) continue;
        // Exactly two hex digits are taken after the prefix, so "0x41 A" gives 65 and the code
        // cannot exceed 255, the last index of `seen`.
        const int code = std::stoi(line.substr(2, 2), nullptr, 16);
        seen[code] = true;
        ++glyphs;
        // The rows must follow their header directly: a comment or blank line among them would be
        // read as a row. A row shorter than eight characters makes `at` throw, which fails the
        // test instead of reading past the string.
        for (int r = 0; r < 8; ++r) {
            ASSERT_TRUE(std::getline(source, line));
            std::uint8_t bits = 0;
            for (int c = 0; c < 8; ++c)
                if (line.at(c) == '#') bits |= static_cast<std::uint8_t>(1u << c);
            EXPECT_EQ(row(code, r), bits) << "glyph 0x" << std::hex << code << " row " << r;
        }
    }
    // 95 is the number of printable ASCII codes, 0x20 to 0x7E. The lower bound also keeps the test
    // from passing when no header was recognized and the loop above compared nothing.
    EXPECT_GE(glyphs, 95);
    for (int code = 0; code < 256; ++code)
        if (!seen[code]) {
            EXPECT_TRUE(blank(code)) << "unlisted glyph 0x" << std::hex << code;
        }
}

//------------------------------------------------------------------------------
// Palette

struct rgb {
    int r, g, b;
    // EXPECT_NE needs this: the compiler derives `!=` from the defaulted `==`, which compares the
    // three components exactly.
    bool operator==(const rgb&) const = default;
    // Rough perceived brightness on the 0-63 scale; enough to judge legibility.
    double luminance() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

class DefaultPalette : public ::testing::Test {
  protected:
    void SetUp() override {
        bytes = read_file(DATA_PALETTE_FILE);
        ASSERT_EQ(bytes.size(), 768u) << DATA_PALETTE_FILE;
    }
    // Entry i starts at byte 3 * i, so entry 255 ends at byte 767, the last one SetUp has made
    // sure of.
    rgb entry(int i) const { return {bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]}; }
    // The order of the two entries does not matter. The luminance weights add up to 1, so with
    // components of 0-63 the result also lies in 0-63.
    double contrast(int a, int b) const {
        return std::abs(entry(a).luminance() - entry(b).luminance());
    }
    std::vector<std::uint8_t> bytes;
};

TEST_F(DefaultPalette, ComponentsFitTheSixBitDac) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_LE(bytes[i], 63) << "entry " << i / 3 << " component " << i % 3;
}

// Both limits are inclusive and on the luminance scale. An `at_most` of 63 sets no real upper
// limit; the smaller values are for colors that must be visible and still stay dark.
struct contrast_case {
    int a, b;
    double at_least, at_most;
    const char* why;
};

void PrintTo(const contrast_case& pair, std::ostream* out) {
    *out << pair.a << " vs " << pair.b << ": " << pair.why;
}

class PaletteContrast : public DefaultPalette,
                        public ::testing::WithParamInterface<contrast_case> {};

TEST_P(PaletteContrast, LayoutColorsStandApart) {
    const contrast_case& c = GetParam();
    const double difference = contrast(c.a, c.b);
    EXPECT_GE(difference, c.at_least) << c.why;
    EXPECT_LE(difference, c.at_most) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    LayoutPairs, PaletteContrast,
    ::testing::Values(contrast_case{7, 0, 40, 63, "text and cursor on black"},
                      contrast_case{7, 4, 35, 63, "labels on the info and title panels"},
                      contrast_case{7, 75, 20, 63, "color highlight over swatch borders"},
                      contrast_case{4, 0, 6, 30, "panels apart from black, yet dark"},
                      contrast_case{73, 0, 6, 20, "grid lines visible on black, yet quiet"},
                      contrast_case{7, 1, 40, 63, "pointer fill against its outline"},
                      contrast_case{75, 73, 6, 63, "frame rings apart from the background"},
                      contrast_case{75, 74, 3, 63, "outer ring apart from the background"},
                      contrast_case{74, 73, 3, 63, "inner ring apart from the outer ring"},
                      contrast_case{76, 75, 3, 63, "screen edge apart from the background"}));

// The factor of 3 bounds the other two components by the main one: at 48 they may reach 16, at 63
// they may reach 21. A bright but washed-out color therefore fails even though its main component
// is high enough.
TEST_F(DefaultPalette, BarColorsAreClearlyRedGreenAndBlue) {
    const rgb red = entry(15), green = entry(23), blue = entry(31);
    EXPECT_GE(red.r, 48);
    EXPECT_GE(red.r, 3 * std::max(red.g, red.b));
    EXPECT_GE(green.g, 48);
    EXPECT_GE(green.g, 3 * std::max(green.r, green.b));
    EXPECT_GE(blue.b, 48);
    EXPECT_GE(blue.b, 3 * std::max(blue.r, blue.g));
}

// `other` runs over the layout entries as well, so two layout colors equal to each other also
// fail, not just a user color that repeats one.
TEST_F(DefaultPalette, LayoutColorsAreNotRepeatedElsewhere) {
    // A user color equal to a layout color would vanish against that panel.
    for (int special : {0, 1, 4, 7, 15, 23, 31, 73, 74, 75, 76})
        for (int other = 0; other < 256; ++other)
            if (other != special) {
                EXPECT_NE(entry(other), entry(special))
                    << "entry " << other << " repeats layout entry " << special;
            }
}

// The groups are entries 248-251 and 252-255. Starting b after a compares each of a group's six
// pairs once; a color shared between the two groups is allowed.
TEST_F(DefaultPalette, EachCyclingGroupHasFourDistinctColors) {
    for (int start : {248, 252})
        for (int a = start; a < start + 4; ++a)
            for (int b = a + 1; b < start + 4; ++b)
                EXPECT_NE(entry(a), entry(b)) << "entries " << a << " and " << b;
}

//------------------------------------------------------------------------------
// Builder

// Runs the builder in a scratch directory of the test's own, as ctest may run
// tests side by side.
class Builder : public ::testing::Test {
  protected:
    test_support::scratch_folder folder;
    // Must stay declared after `folder`: members are initialized in declaration order, and this
    // one reads the folder's path.
    const fs::path dir = folder.path();

    // Returns the exit status; the diagnostics land in `errors`.
    int run(const std::string& kind, const std::string& source_text, const fs::path& output) {
        const fs::path source = dir / "source.txt";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the builder opens it. Binary mode hands over line endings as the test
        // wrote them, which the CRLF source relies on.
        std::ofstream(source, std::ios::binary) << source_text;
        const fs::path stderr_file = dir / "stderr.txt";
        // The command goes through the shell. The single quotes keep a path with spaces in one
        // piece, and the redirection catches the diagnostics in a file that the next run
        // overwrites.
        const std::string parts[] = {"'",     std::string(DATA_BUILDER), "' ",  kind,
                                     " '",    source.string(),           "' '", output.string(),
                                     "' 2>'", stderr_file.string(),      "'"};
        std::string command;
        for (const std::string& part : parts) command.append(part);
        const int status = std::system(command.c_str());
        errors = read_text(stderr_file);
        source_path = source.string();
        // `system` returns a wait status, not the exit code. An end other than a normal exit
        // becomes -1, which matches neither the 0 nor the 1 the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string errors;
    std::string source_path;
};

// An empty header still leaves its line break in front, so callers that want bare rows to continue
// a glyph drop it with `substr(1)`. Other row counts produce glyphs that are cut short.
std::string glyph(const std::string& header, int rows = 8, const std::string& row = "...#....") {
    std::string text = header + "\n";
    for (int r = 0; r < rows; ++r) text += row + "\n";
    return text;
}

TEST_F(Builder, WritesFontBytesWithBitZeroOnTheLeft) {
    // Besides the bits, this source exercises CRLF endings, a comment, a blank line and spaces
    // after a row. The last row sets columns 0, 2, 4 and 6: 1 + 4 + 16 + 64 = 0x55.
    const std::string source = "; comment\r\n\r\n0x41 A\r\n#.......\r\n.......#\r\n##......\r\n"
                               "........\r\n........\r\n........\r\n........\r\n#.#.#.#.  \r\n";
    const fs::path output = dir / "font.fnt";
    ASSERT_EQ(run("font", source, output), 0) << errors;
    const std::vector<std::uint8_t> font = read_file(output);
    ASSERT_EQ(font.size(), 2048u);
    const std::vector<std::uint8_t> a(font.begin() + 0x41 * 8, font.begin() + 0x42 * 8);
    EXPECT_EQ(a, (std::vector<std::uint8_t>{0x01, 0x80, 0x03, 0, 0, 0, 0, 0x55}));
    int set_bytes = 0;
    // Counts nonzero bytes over the whole file. The glyph checked above accounts for four (0x01,
    // 0x80, 0x03, 0x55), so a fifth would belong to a code the source does not list.
    for (std::uint8_t byte : font) set_bytes += byte != 0;
    EXPECT_EQ(set_bytes, 4); // unlisted codes stay blank
    EXPECT_FALSE(has_temporaries(dir));
}

TEST_F(Builder, WritesPaletteEntriesAndRamps) {
    const std::string source = "0: 1 2 3 ; one entry\n"
                               "1-3: 0 0 0  63 30 9\n"
                               "4-255: 5 6 7\n";
    const fs::path output = dir / "palette.pal";
    ASSERT_EQ(run("palette", source, output), 0) << errors;
    const std::vector<std::uint8_t> palette = read_file(output);
    ASSERT_EQ(palette.size(), 768u);
    // These 15 bytes are entries 0 to 4: the single entry, the three of the ramp, and the first of
    // the flat range, which shows that the ramp stops where it should.
    const std::vector<std::uint8_t> head(palette.begin(), palette.begin() + 15);
    // The ramp's middle entry rounds 31.5, 15 and 4.5 to the nearest step.
    EXPECT_EQ(head, (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0, 32, 15, 5, 63, 30, 9, 5, 6, 7}));
    // Bytes 765 and 767 are the first and last components of entry 255, so the flat range reaches
    // the end of the table.
    EXPECT_EQ(palette[765], 5);
    EXPECT_EQ(palette[767], 7);
}

std::string all_entries() {
    return "0-255: 10 20 30\n";
}

// The outputs go through the safe write: the permissions of the file replaced stay, a
// link keeps pointing where it did, and a failure says why and leaves the old file.
TEST_F(Builder, ReplacesAnOutputThroughALinkKeepingItsPermissions) {
    // The target gets a folder of its own, apart from the link, so the checks below can tell
    // whether the write followed the link and whether it left a temporary beside the real file.
    fs::create_directory(dir / "real");
    const fs::path real = dir / "real" / "palette.pal";
    std::ofstream(real, std::ios::binary) << "old";
    // Read and write for the owner alone is narrower than what a new file usually gets, so a
    // replacement that did not carry the permissions over would show.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(real, dir / "palette.pal");
    ASSERT_EQ(run("palette", all_entries(), dir / "palette.pal"), 0) << errors;
    EXPECT_TRUE(fs::is_symlink(dir / "palette.pal"));
    EXPECT_EQ(read_file(real).size(), 768u);
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(has_temporaries(dir / "real"));
}

TEST_F(Builder, AnOutputThatCannotBeWrittenIsReportedWithTheReason) {
    // The source is valid, so the failure comes from the output's folder, which does not exist.
    EXPECT_EQ(run("palette", all_entries(), dir / "missing" / "palette.pal"), 1);
    EXPECT_NE(errors.find("palette.pal: error: cannot write: No such file or directory"),
              std::string::npos)
        << errors;
}

// `name` becomes part of the test's name, so it must be unique in the table and consist of letters
// and digits. Lines count from 1.
struct bad_source {
    const char* name;
    const char* kind;
    std::string text;
    int line; // 0: no line number in the message
    const char* message;
};

void PrintTo(const bad_source& bad, std::ostream* out) {
    *out << bad.name;
}

class BuilderRefuses : public Builder, public ::testing::WithParamInterface<bad_source> {};

TEST_P(BuilderRefuses, MalformedSourceWithoutWritingOutput) {
    const bad_source& bad = GetParam();
    const fs::path output = dir / "output.bin";
    EXPECT_EQ(run(bad.kind, bad.text, output), 1);
    std::string where = source_path;
    if (bad.line > 0) where.append(":").append(std::to_string(bad.line));
    where.append(": error: ");
    EXPECT_NE(errors.find(where), std::string::npos) << errors;
    EXPECT_NE(errors.find(bad.message), std::string::npos) << errors;
    // The scratch folder is the test's own and nothing else creates this file, so its presence
    // would mean the builder wrote output despite the error.
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(has_temporaries(dir));
}

INSTANTIATE_TEST_SUITE_P(
    BadSources, BuilderRefuses,
    ::testing::Values(
        bad_source{"FontRowTooShort", "font", glyph("0x41 A", 7) + "#.#\n", 9,
                   "row 7 has 3 characters, expected 8"},
        bad_source{"FontRowTooLong", "font", "0x41 A\n#........\n" + glyph("", 7).substr(1), 2,
                   "row 0 has 9 characters, expected 8"},
        bad_source{"FontForeignCharacter", "font",
                   glyph("0x41 A", 3) + "..X.....\n" + glyph("", 4).substr(1), 5,
                   "column 2: 'X' is neither '#' nor '.'"},
        bad_source{"FontDuplicateCode", "font", glyph("0x41 A") + "\n" + glyph("0x41 again"), 11,
                   "glyph 0x41 is given twice (first at line 1)"},
        bad_source{"FontGlyphCutShort", "font", glyph("0x41 A", 5) + glyph("0x42 B"), 7,
                   "glyph 0x41 has 5 rows, expected 8"},
        bad_source{"FontGlyphCutByEnd", "font", glyph("0x41 A", 6), 1,
                   "glyph 0x41 has 6 rows, expected 8"},
        bad_source{"FontCodeAbove255", "font", glyph("0x100 big"), 1, "is above 0xFF"},
        bad_source{"FontRowWithoutHeader", "font", "........\n", 1, "glyph row outside a glyph"},
        bad_source{"FontEmpty", "font", "; nothing here\n", 0, "no glyphs"},
        bad_source{"PaletteComponentAbove63", "palette", "0-254: 1 2 3\n255: 1 64 3\n", 2,
                   "component 64 is above 63"},
        bad_source{"PaletteRampEndAbove63", "palette", "0-255: 0 0 0  63 63 99\n", 1,
                   "component 99 is above 63"},
        bad_source{"PaletteMissingEntries", "palette", "0-9: 1 2 3\n12-254: 1 2 3\n", 2,
                   "3 entries are missing: 10-11, 255"},
        bad_source{"PaletteDuplicateEntry", "palette", all_entries() + "; again\n7: 1 2 3\n", 3,
                   "entry 7 is given twice (first at line 1)"},
        bad_source{"PaletteEntryAbove255", "palette", all_entries() + "256: 1 2 3\n", 2,
                   "entry 256 is above 255"},
        bad_source{"PaletteTwoComponents", "palette", "0-255: 1 2\n", 1,
                   "a range takes 3 components"},
        bad_source{"PaletteBackwardRange", "palette", "9-3: 1 2 3\n", 1, "runs backwards"},
        bad_source{"PaletteNotANumber", "palette", "seven: 1 2 3\n", 1, "expected an entry number"},
        bad_source{"PaletteMissingColon", "palette", "0-255 1 2 3\n", 1, "expected ':'"}),
    [](const ::testing::TestParamInfo<bad_source>& info) { return std::string(info.param.name); });

} // namespace
