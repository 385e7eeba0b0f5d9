// Palette files of paint programs: exact round trips, files as other programs write them,
// and malformed files refused.
#include "tests/tools/support.h"
#include "tools/tilekit/palette_formats.h"

#include <gtest/gtest.h>

using namespace tilekit;
using namespace tilekit_test;

namespace {

bytes of(const std::string& s) {
    return bytes(s.begin(), s.end());
}

// Channel values run from 0 to 63. In the ramp, 11 has no common factor with 64, so each run of 64
// bytes takes every value once: 0, 11, 22, 33, 44, 55, 2 and so on.
std::vector<palette> sample_palettes() {
    palette black{}, white, ramp;
    white.fill(63);
    for (std::size_t i = 0; i < palette_bytes; ++i) ramp[i] = std::uint8_t((i * 11) % 64);
    return {distinct_palette(), black, white, ramp};
}

TEST(palette_formats, every_format_round_trips_every_palette_exactly) {
    for (const palette_format format :
         {palette_format::gpl, palette_format::jasc, palette_format::hex, palette_format::act}) {
        for (const bool trailer : {false, true}) {
            // The trailer is varied for act alone; the other formats run once, without it.
            if (trailer && format != palette_format::act) continue;
            for (const palette& pal : sample_palettes()) {
                notes remarks;
                // Exact equality is possible because the 64 channel values widen to 64 different
                // 8-bit levels, so reading a level back finds the value it came from.
                EXPECT_EQ(read_palette_as(write_palette_as(pal, format, "p", trailer), format, "p",
                                          &remarks),
                          pal)
                    << name_of(format) << (trailer ? " with trailer" : "");
                // A full palette has no missing entries to report, so any remark here would be a
                // false one.
                EXPECT_TRUE(remarks.empty());
            }
        }
    }
}

TEST(palette_formats, written_files_carry_the_display_levels) {
    palette pal{};
    // A channel v is written as (v << 2) | (v >> 4): 1 gives 4 | 0 = 4, 32 gives 128 | 2 = 130,
    // and 63 gives 252 | 3 = 255. Entry 1 starts at byte 3 because an entry takes three bytes.
    pal[3] = 1, pal[4] = 32, pal[5] = 63; // entry 1: levels 4, 130, 255
    const std::string gpl = [&] {
        const bytes b = write_palette_as(pal, palette_format::gpl, "My tiles");
        return std::string(b.begin(), b.end());
    }();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Numbers are padded to three columns.
    EXPECT_EQ(gpl.rfind("GIMP Palette\nName: My tiles\nColumns: 16\n#\n  0   0   0\tIndex 0\n", 0),
              0u);
    EXPECT_NE(gpl.find("\n  4 130 255\tIndex 1\n"), std::string::npos);

    const bytes jasc = write_palette_as(pal, palette_format::jasc, "p");
    // 39 is the length of the expected text, with each line ending counted as two characters: 10 +
    // 6 + 5 + 7 + 11.
    EXPECT_EQ(std::string(jasc.begin(), jasc.begin() + 39),
              "JASC-PAL\r\n0100\r\n256\r\n0 0 0\r\n4 130 255\r\n");

    const bytes hex = write_palette_as(pal, palette_format::hex, "p");
    EXPECT_EQ(std::string(hex.begin(), hex.begin() + 14), "000000\n0482ff\n");
    // Each of the 256 lines has six digits and one newline, with no carriage return.
    EXPECT_EQ(hex.size(), 256u * 7);

    const bytes act = write_palette_as(pal, palette_format::act, "p");
    // The size is asserted, not just expected, because the next lines index into the data and
    // would read out of bounds if it were short.
    ASSERT_EQ(act.size(), 768u);
    EXPECT_EQ((bytes{act[3], act[4], act[5]}), (bytes{4, 130, 255}));
    const bytes act772 = write_palette_as(pal, palette_format::act, "p", true);
    ASSERT_EQ(act772.size(), 772u);
    // The trailer holds two big-endian numbers: 0x0100 is the count of 256 colors, and 0xffff
    // means that no index is transparent.
    EXPECT_EQ((bytes(act772.begin() + 768, act772.end())), (bytes{0x01, 0x00, 0xff, 0xff}));
}

TEST(palette_formats, files_as_other_programs_write_them) {
    struct sample {
        palette_format format;
        bytes data;
        std::size_t colors;
    };
    const std::string gimp = "GIMP Palette\nName: Sweetie 16\nColumns: 8\n# from a web page\n"
                             " 26  28  44\tBlack Pearl\n 93  39  93\tFinn\n#\n177  62  83\n";
    // One string mixes lower and upper case, a leading # and both line endings, all of which the
    // reader has to accept.
    const std::string lospec_hex = "1a1c2c\n#5D275D\r\nb13e53\n";
    bytes act(772, 0);
    const std::uint8_t act_colors[9] = {26, 28, 44, 93, 39, 93, 177, 62, 83};
    std::copy(act_colors, act_colors + 9, act.begin());
    // The count is 0 * 256 + 3, and 0xffff leaves the transparent index unset, so the remark about
    // the short palette is the only one.
    act[768] = 0, act[769] = 3, act[770] = 0xff, act[771] = 0xff;
    // All the samples hold the same three colors, which lets one expected array serve every
    // format.
    const sample samples[] = {
        {palette_format::gpl, of(gimp), 3},
        {palette_format::jasc, of("JASC-PAL\n0100\n3\n26 28 44\n93 39 93\n177 62 83\n"), 3},
        {palette_format::hex, of(lospec_hex), 3},
        {palette_format::hex, of(";paint.net comment\n1a1c2c\n5d275d\nB13E53\n"), 3},
        {palette_format::act, act, 3},
    };
    // Worked out by hand from the levels (v << 2) | (v >> 4): 26 ties 24 (6) and 28 (7) and
    // goes darker; 28, 44 and 93 are the levels of 7, 11 and 23; 39 is nearest 40 (10); 177
    // nearest 178 (44); 62 nearer 60 (15) than 65; 83 ties 81 (20) and 85.
    const std::uint8_t expected[9] = {6, 7, 11, 23, 10, 23, 44, 15, 20};
    for (const sample& s : samples) {
        notes remarks;
        const palette pal = read_palette_as(s.data, s.format, "in", &remarks);
        EXPECT_TRUE(std::equal(expected, expected + 9, pal.begin())) << name_of(s.format);
        // Three colors fill the first nine bytes; the rest of the palette has to be zero, which is
        // what the remark below promises.
        EXPECT_TRUE(std::all_of(pal.begin() + 9, pal.end(), [](auto v) { return v == 0; }));
        ASSERT_EQ(remarks.size(), 1u) << name_of(s.format);
        EXPECT_EQ(remarks[0], "in: holds 3 colors; entries 3-255 are black");
    }
}

TEST(palette_formats, an_act_transparent_index_is_noted) {
    bytes act(772, 0);
    // The count is 1 * 256 + 0, a full table, so no remark about missing entries joins the one
    // about the transparent index.
    act[768] = 1, act[769] = 0, act[770] = 0, act[771] = 5;
    notes remarks;
    read_palette_as(act, palette_format::act, "a.act", &remarks);
    ASSERT_EQ(remarks.size(), 1u);
    EXPECT_NE(remarks[0].find("transparent index 5"), std::string::npos);
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores. The reason is matched as a part of the error message, not as the whole.
struct malformed {
    const char* name;
    palette_format format;
    bytes data;
    const char* reason;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Failures then show the case name instead of a dump of its bytes.
void PrintTo(const malformed& c, std::ostream* os) {
    *os << c.name;
}

std::string many_lines(const std::string& head, int count, const std::string& line) {
    std::string text = head;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

class palette_refuses : public ::testing::TestWithParam<malformed> {};

TEST_P(palette_refuses, saying_why) {
    try {
        read_palette_as(GetParam().data, GetParam().format, "in", nullptr);
        // FAIL records the failure and returns from the test; it is not caught by the handler
        // below.
        FAIL() << "accepted";
    } catch (const error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    palette_formats, palette_refuses,
    ::testing::Values(
        malformed{"gpl_without_header", palette_format::gpl, of("1 2 3\n"), "not a GIMP palette"},
        malformed{"gpl_257_colors", palette_format::gpl,
                  of(many_lines("GIMP Palette\n", 257, "1 2 3\n")), "holds 257 colors"},
        malformed{"gpl_value_256", palette_format::gpl, of("GIMP Palette\n1 256 3\n"),
                  "line 2: 256 is above 255"},
        malformed{"gpl_two_numbers", palette_format::gpl, of("GIMP Palette\n1 2\n"),
                  "line 2: expected red, green and blue"},
        malformed{"gpl_negative", palette_format::gpl, of("GIMP Palette\n1 -2 3\n"),
                  "expected red, green and blue"},
        malformed{"gpl_no_colors", palette_format::gpl, of("GIMP Palette\nName: x\n"),
                  "holds no colors"},
        malformed{"jasc_wrong_version", palette_format::jasc, of("JASC-PAL\n0200\n1\n1 2 3\n"),
                  "its version, 0100"},
        malformed{"jasc_fewer_than_counted", palette_format::jasc, of("JASC-PAL\n0100\n3\n1 2 3\n"),
                  "announces 3 colors, but the file holds 1"},
        malformed{"jasc_more_than_counted", palette_format::jasc,
                  of("JASC-PAL\n0100\n1\n1 2 3\n4 5 6\n"), "line 5: more colors than the count"},
        malformed{"jasc_count_not_a_number", palette_format::jasc, of("JASC-PAL\n0100\nmany\n"),
                  "expected the number of colors"},
        malformed{"jasc_extra_value", palette_format::jasc, of("JASC-PAL\n0100\n1\n1 2 3 4\n"),
                  "expected only red, green and blue"},
        malformed{"hex_bad_digit", palette_format::hex, of("12345g\n"), "line 1: expected six hex"},
        malformed{"hex_with_alpha", palette_format::hex, of("ff123456\n"), "expected six hex"},
        malformed{"hex_257_colors", palette_format::hex, of(many_lines("", 257, "123456\n")),
                  "holds 257 colors"},
        malformed{"hex_empty", palette_format::hex, of(""), "holds no colors"},
        malformed{"act_700_bytes", palette_format::act, bytes(700, 0),
                  "700 bytes; a color table is 768 bytes, or 772"},
        malformed{"act_count_0", palette_format::act,
                  [] {
                      bytes b(772, 0);
                      // Only the transparent index is set; the count in bytes 768 and 769 stays
                      // zero.
                      b[770] = b[771] = 0xff;
                      return b;
                  }(),
                  "trailer counts 0 colors"},
        malformed{"act_count_300", palette_format::act,
                  [] {
                      bytes b(772, 0);
                      // The high byte comes first: 1 * 256 + 44 = 300.
                      b[768] = 1, b[769] = 44;
                      return b;
                  }(),
                  "trailer counts 300 colors"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(palette_formats, formats_are_told_by_content_and_by_name) {
    EXPECT_EQ(sniff_palette_format(of("GIMP Palette\n")), palette_format::gpl);
    EXPECT_EQ(sniff_palette_format(of("JASC-PAL\r\n")), palette_format::jasc);
    // A bare color table has no signature to recognize, so even a buffer of exactly the right size
    // is left undecided, and the file name has to settle it.
    EXPECT_EQ(sniff_palette_format(bytes(768, 0)), std::nullopt);
    EXPECT_EQ(palette_format_of("a/b.GPL"), palette_format::gpl);
    EXPECT_EQ(palette_format_of("x.pal"), palette_format::jasc);
    EXPECT_EQ(palette_format_of("x.hex"), palette_format::hex);
    EXPECT_EQ(palette_format_of("x.act"), palette_format::act);
    EXPECT_EQ(palette_format_of("x.txt"), std::nullopt);
    EXPECT_EQ(palette_format_named("jasc"), palette_format::jasc);
    // This lookup takes format names, not file extensions: "pal" is unknown here although x.pal
    // maps to jasc above.
    EXPECT_EQ(palette_format_named("pal"), std::nullopt);
}

} // namespace
