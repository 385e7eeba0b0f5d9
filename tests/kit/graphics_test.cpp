// Unit tests of the graphics kit: the frame buffer, runs, boxes, clipped image put and get,
// rotated images and run-length images.
#include "kit/font.h"
#include "kit/graphics.h"
#include "kit_test_support.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using kit_test::guarded_screen;
using kit_test::same_frame;

// With both corners included, (10, 20) to (14, 20) is one row of five pixels. A rect whose second
// corner is less than its first covers nothing.
struct rect {
    int x0, y0, x1, y1; // both corners included
};

struct painted_rect {
    rect r;
    std::uint8_t color;
};

// A frame of `background` with the given rectangles painted over it, in order.
std::vector<std::uint8_t> frame_with(std::uint8_t background, const std::vector<painted_rect>& rs) {
    std::vector<std::uint8_t> f(64000, background);
    // The index y * 320 + x is not checked, so rectangles handed in must already be clipped to
    // columns 0 to 319 and rows 0 to 199. Column 320 would land on the next row, and row 200 would
    // lie outside the vector.
    for (const auto& p : rs)
        for (int y = p.r.y0; y <= p.r.y1; ++y)
            for (int x = p.r.x0; x <= p.r.x1; ++x) f[y * 320 + x] = p.color;
    return f;
}

// The sum is cut to its low 8 bits: (100, 50) gives 300 + 350 + 1 = 651, stored as 139. Neighbours
// differ by 3 across and by 7 down, so a copy that is off by one column or row does not match.
std::uint8_t pattern_at(int x, int y) {
    return static_cast<std::uint8_t>(x * 3 + y * 7 + 1);
}

// Writes through the global screen, which the guarded_screen passed in has pointed at its own
// storage. The argument itself is not read; it ties the call to a live buffer.
void fill_pattern(guarded_screen& fb) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[y * 320 + x] = pattern_at(x, y);
    (void)fb;
}

// Works the pattern out afresh instead of copying screen, so comparing the two shows whether the
// code under test disturbed the buffer.
std::vector<std::uint8_t> pattern_frame() {
    std::vector<std::uint8_t> f(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) f[y * 320 + x] = pattern_at(x, y);
    return f;
}

// GoogleTest builds a new fixture object for each test, so fb has already pointed screen at a
// zeroed, guarded buffer by the time SetUp runs. Its destructor puts the earlier pointer back
// after the test.
class Graphics : public ::testing::Test {
  protected:
    void SetUp() override { headless::reset(); }
    guarded_screen fb;
};

//------------------------------------------------------------------------------------
// Allocation
//------------------------------------------------------------------------------------
TEST(AllocateScreen, GivesAZeroFilledBlockOf64000BytesAndReleasesItOnce) {
    headless::reset();
    // These allocation tests do without the Graphics fixture, because its guarded_screen would
    // already have pointed screen at storage that allocate_screen did not provide.
    screen = nullptr;
    ASSERT_EQ(allocate_screen(), 1);
    ASSERT_NE(screen, nullptr);
    // An ASSERT rather than an EXPECT, since the lines below index element 0 and must not run on
    // an empty list.
    ASSERT_EQ(headless::allocations().size(), 1u);
    EXPECT_EQ(headless::allocations()[0].block, screen);
    EXPECT_EQ(headless::allocations()[0].bytes, 64000u);
    EXPECT_TRUE(std::all_of(screen, screen + 64000, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(headless::console(), "");
    free_screen();
    EXPECT_EQ(headless::allocations()[0].releases, 1);
    EXPECT_EQ(headless::bad_releases(), 0u);
}

TEST(AllocateScreen, FailurePrintsTheMessageAndLeavesNothingToRelease) {
    headless::reset();
    screen = nullptr;
    headless::fail_allocation(1);
    EXPECT_EQ(allocate_screen(), 0);
    EXPECT_EQ(screen, nullptr);
    EXPECT_EQ(headless::console(), "error allocating screen buffer\n");
    // screen is null here, so free_screen has to accept a null pointer without handing it on as a
    // release; the bad release count below checks that.
    free_screen();
    EXPECT_TRUE(headless::allocations().empty());
    EXPECT_EQ(headless::bad_releases(), 0u);
}

//------------------------------------------------------------------------------------
// screen_set
//------------------------------------------------------------------------------------
struct run_case {
    const char* name;
    std::uint16_t value;
    std::int16_t c;
    std::uint16_t count;
    int first, last; // offsets expected to change, both included; first > last: none
};

// Deriving from both bases gives each row of the table its own test, with a fresh guarded screen.
// The other parameterised fixtures below are built the same way.
class ScreenSet : public Graphics, public ::testing::WithParamInterface<run_case> {};

// Comparing the whole frame catches bytes written outside the run as well as bytes missed inside
// it. The background 0x11 differs from the low byte of each fill value in the table, so a missed
// byte cannot pass by chance.
TEST_P(ScreenSet, SetsExactlyTheBytesOfTheRunInsideTheBuffer) {
    const run_case& t = GetParam();
    fb.fill(0x11);
    screen_set(t.value, t.c, t.count);
    std::vector<std::uint8_t> expected(64000, 0x11);
    // The cast keeps the low 8 bits, as screen_set is expected to: 0x1234 becomes 0x34 and -2
    // becomes 0xFE. A pair of 1 and 0 leaves the loop without a pass.
    for (int i = t.first; i <= t.last; ++i) expected[i] = static_cast<std::uint8_t>(t.c);
    EXPECT_TRUE(same_frame(expected, screen));
    EXPECT_EQ(fb.first_guard_damage(), 0);
}

// Several rows aim at sums that overflow 16 bits. 65535 + 300 is 65835, which wraps to 299, so an
// end worked out in 16 bits would look as if it were inside the buffer. 63990 with a count of 100
// must be cut to the 10 bytes up to 63999.
const run_case run_cases[] = {
    {"LastPixel", 63999, 7, 1, 63999, 63999},
    {"StartAtEndChangesNothing", 64000, 7, 1, 1, 0},
    {"StartFarPastEndChangesNothing", 65535, 7, 300, 1, 0},
    {"StoresLow8BitsOfFillValue", 100, 0x1234, 3, 100, 102},
    {"NegativeFillValue", 5, -2, 1, 5, 5},
    {"CountZero", 10, 9, 0, 1, 0},
    {"WholeBuffer", 0, 3, 64000, 0, 63999},
    {"RunPastTheEndStopsAtLastByte", 63990, 8, 100, 63990, 63999},
    {"LongestCountStopsAtLastByte", 0, 4, 65535, 0, 63999},
    {"FirstPixel", 0, 200, 1, 0, 0},
};

// The lambda names each test after its table row. GoogleTest accepts letters, digits and
// underscores there and needs the names to be unique within the suite, so a new row must keep to
// that.
INSTANTIATE_TEST_SUITE_P(Runs, ScreenSet, ::testing::ValuesIn(run_cases),
                         [](const auto& info) { return std::string(info.param.name); });

//------------------------------------------------------------------------------------
// box
//------------------------------------------------------------------------------------
struct box_case {
    const char* name;
    std::uint8_t option;
    std::int16_t x1, y1, x2, y2;
    std::vector<rect> expected; // painted in the box color, everything else untouched
};

class Box : public Graphics, public ::testing::WithParamInterface<box_case> {};

TEST_P(Box, DrawsExactlyTheExpectedPixels) {
    const box_case& t = GetParam();
    fb.fill(0x55);
    box(t.option, t.x1, t.y1, t.x2, t.y2, 9);
    std::vector<painted_rect> rs;
    // The expected rectangles all take color 9, the one passed to box, so their order and any
    // overlap make no difference.
    for (const rect& r : t.expected) rs.push_back({r, 9});
    EXPECT_TRUE(same_frame(frame_with(0x55, rs), screen));
    EXPECT_EQ(fb.first_guard_damage(), 0);
}

// Option 3 fills rows y1 to y2 + 1, so y 30 to 33 gives the five rows 30 to 34; with y1 below y2
// it still paints row y1. Option 2 draws rows y1 and y2 exactly, and the sides on the rows
// strictly between them. Clipping drops the pixels off the screen and does not move the rest: x
// from -3 to 2 leaves columns 0 to 2. With x1 = 10 and x2 = 9 the horizontal runs are empty, but
// the two side pixels remain.
const box_case box_cases[] = {
    {"FillOneRowGivesTwoRows", 3, 10, 20, 14, 20, {{10, 20, 14, 21}}},
    {"OutlineOneRow", 2, 10, 20, 14, 20, {{10, 20, 14, 20}}},
    {"FillY1JustBelowY2GivesRowY1", 3, 10, 21, 14, 20, {{10, 21, 14, 21}}},
    {"FillY1FarBelowY2GivesRowY1", 3, 10, 25, 14, 20, {{10, 25, 14, 25}}},
    {"Outline4x4", 2, 0, 0, 3, 3, {{0, 0, 3, 0}, {0, 3, 3, 3}, {0, 1, 0, 2}, {3, 1, 3, 2}}},
    {"OutlineTwoRowsHasNoSides", 2, 5, 5, 9, 6, {{5, 5, 9, 6}}},
    {"OutlineY2AboveY1DrawsBothRowsOnly", 2, 5, 10, 9, 6, {{5, 10, 9, 10}, {5, 6, 9, 6}}},
    {"FillGridCellIs5x5", 3, 20, 30, 24, 33, {{20, 30, 24, 34}}},
    {"FillNearlyWholeScreen", 3, 0, 0, 319, 198, {{0, 0, 319, 199}}},
    {"Option0DrawsNothing", 0, 10, 10, 20, 20, {}},
    {"Option1DrawsNothing", 1, 10, 10, 20, 20, {}},
    {"Option4DrawsNothing", 4, 10, 10, 20, 20, {}},
    {"Option255DrawsNothing", 255, 10, 10, 20, 20, {}},
    {"FillExtraRowPastBottomIsDropped", 3, 0, 199, 3, 199, {{0, 199, 3, 199}}},
    {"FillRowsAboveTopAreDropped", 3, 0, -2, 3, 0, {{0, 0, 3, 1}}},
    {"OutlinePastRightEdgeDoesNotWrap", 2, 315, 50, 324, 50, {{315, 50, 319, 50}}},
    {"FillPastLeftEdgeDoesNotWrap", 3, -3, 50, 2, 50, {{0, 50, 2, 51}}},
    {"OutlineLeftSideOffScreen",
     2,
     -3,
     10,
     5,
     14,
     {{0, 10, 5, 10}, {0, 14, 5, 14}, {5, 11, 5, 13}}},
    {"OutlineRightSideOffScreen",
     2,
     300,
     10,
     330,
     12,
     {{300, 10, 319, 10}, {300, 12, 319, 12}, {300, 11, 300, 11}}},
    {"FillRowsBelowScreenDrawNothing", 3, 0, 204, 9, 205, {}},
    {"OutlineEmptyRunsKeepSidePixels", 2, 10, 10, 9, 12, {{9, 11, 10, 11}}},
    {"FillEmptyRunsDrawNothing", 3, 10, 10, 9, 12, {}},
    {"OutlineAroundTheScreenDrawsNothing", 2, -100, -100, 400, 300, {}},
    {"FillAroundTheScreenCoversIt", 3, -100, -100, 400, 300, {{0, 0, 319, 199}}},
};

INSTANTIATE_TEST_SUITE_P(Boxes, Box, ::testing::ValuesIn(box_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// With x1 right of x2 the width is negative: 10 - 100 + 1 = -89, which is 65447 as an unsigned
// 16-bit count, longer than the whole buffer. The test checks the guards and leaves open what is
// drawn on the screen itself.
TEST_F(Graphics, BoxWithX1FarRightOfX2StaysInsideTheBuffer) {
    for (std::uint8_t option : {2, 3}) {
        box(option, 100, 100, 10, 100, 9);
        box(option, 319, 199, 0, 199, 9);
        box(option, 300, 0, -300, 5, 9);
    }
    EXPECT_EQ(fb.first_guard_damage(), 0);
}

//------------------------------------------------------------------------------------
// put_image and get_image
//------------------------------------------------------------------------------------
// An image whose bytes vary in their low three bits and include zeros.
std::vector<std::uint8_t> test_image(std::size_t width, std::size_t height) {
    std::vector<std::uint8_t> img(width * height);
    // Every fifth byte, from byte 0 on, is zero, so option 2 has pixels to skip. The rest follow i
    // * 37 + 11 in 8 bits: byte 1 is 48 and byte 2 is 85, whose low three bits are 0 and 5, which
    // gives option 0 different results.
    for (std::size_t i = 0; i < img.size(); ++i)
        img[i] = i % 5 == 0 ? 0 : static_cast<std::uint8_t>(i * 37 + 11);
    return img;
}

// visible is written out by hand instead of being computed, so the tests do not repeat the
// clipping they check. It is empty when the image lies wholly off the screen.
struct image_case {
    const char* name;
    std::int16_t x, y;
    std::uint16_t width, height;
    std::optional<rect> visible; // the screen pixels the image covers
};

// PutImage, GetImage and ImageRoundTrip share this table, so a new row must hold for all three. At
// x = -4 a 16-wide image shows its columns 4 to 15 at screen columns 0 to 11. At -15 only image
// column 15 reaches column 0. The extreme positions test overflow: 32767 + 16 does not fit in a
// signed 16-bit value and would wrap to -32753.
const image_case image_cases[] = {
    {"Inside", 100, 50, 16, 16, rect{100, 50, 115, 65}},
    {"PastRightEdge", 310, 100, 16, 16, rect{310, 100, 319, 115}},
    {"PastLeftEdge", -4, 0, 16, 16, rect{0, 0, 11, 15}},
    {"PastBottomEdge", 0, 190, 16, 16, rect{0, 190, 15, 199}},
    {"PastTopEdge", 0, -4, 16, 16, rect{0, 0, 15, 11}},
    {"OnlyBottomRightPixelAtTopLeft", -15, -15, 16, 16, rect{0, 0, 0, 0}},
    {"OnlyTopLeftPixelAtBottomRight", 319, 199, 16, 16, rect{319, 199, 319, 199}},
    {"GetAt312_0", 312, 0, 16, 16, rect{312, 0, 319, 15}},
    {"WhollyLeft", -16, 0, 16, 16, std::nullopt},
    {"WhollyRight", 320, 0, 16, 16, std::nullopt},
    {"WhollyBelow", 0, 200, 16, 16, std::nullopt},
    {"WhollyAbove", 0, -16, 16, 16, std::nullopt},
    {"MostNegative", -32768, -32768, 16, 16, std::nullopt},
    {"MostPositive", 32767, 32767, 16, 16, std::nullopt},
    {"OnePixel", 5, 5, 1, 1, rect{5, 5, 5, 5}},
    {"WholeScreen", 0, 0, 320, 200, rect{0, 0, 319, 199}},
    {"WiderThanScreen", -5, 7, 330, 1, rect{0, 7, 319, 7}},
    {"TallerThanScreen", 7, -5, 1, 210, rect{7, 0, 7, 199}},
    {"SmallAtBottomRight", 318, 198, 3, 2, rect{318, 198, 319, 199}},
};

// The test of t.visible must come first: it stops the && chain before an empty optional is read.
bool covers(const image_case& t, int x, int y) {
    return t.visible && x >= t.visible->x0 && x <= t.visible->x1 && y >= t.visible->y0 &&
           y <= t.visible->y1;
}

class PutImage : public Graphics,
                 public ::testing::WithParamInterface<std::tuple<image_case, int>> {};

TEST_P(PutImage, WritesEachVisiblePixelFromTheImageByteAtTheSameOffset) {
    const image_case& t = std::get<0>(GetParam());
    const int option = std::get<1>(GetParam());
    // Option 0 can write values 0 to 7 and no others, so none of its pixels can be mistaken for
    // this background.
    const std::uint8_t background = 0xC3;
    const auto img = test_image(t.width, t.height);
    fb.fill(background);
    put_image(t.x, t.y, img.data(), t.width, t.height, static_cast<std::uint16_t>(option));

    std::vector<std::uint8_t> expected(64000, background);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (!covers(t, x, y)) continue;
            // The source offset counts from the image's own corner, including its clipped part.
            // For PastLeftEdge at x = -4, screen pixel (0, 0) takes byte 4 and (0, 1) takes byte
            // 16 + 4 = 20. Starting again at byte 0 after clipping would shift the picture.
            std::uint8_t v = img[static_cast<std::size_t>(y - t.y) * t.width + (x - t.x)];
            std::uint8_t& e = expected[y * 320 + x];
            if (option == 1) e = v;
            // A zero byte is transparent under option 2, so the background stays in the expected
            // frame.
            if (option == 2 && v != 0) e = v;
            if (option == 0) e = static_cast<std::uint8_t>(7 - (v & 7));
        }
    EXPECT_TRUE(same_frame(expected, screen));
    EXPECT_EQ(fb.first_guard_damage(), 0);
}

// Combine pairs each image case with each of the three options. The option is added to the name,
// as in PastLeftEdge_Option2, because the case name alone would occur three times.
INSTANTIATE_TEST_SUITE_P(Clipping, PutImage,
                         ::testing::Combine(::testing::ValuesIn(image_cases),
                                            ::testing::Values(0, 1, 2)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Option" +
                                    std::to_string(std::get<1>(info.param));
                         });

class PutImageOtherOption : public Graphics, public ::testing::WithParamInterface<int> {};

TEST_P(PutImageOtherOption, DrawsNothing) {
    const auto img = test_image(16, 16);
    fb.fill(0xC3);
    // The cast keeps 16 bits, so 257 arrives as 257. An implementation that looked at the low byte
    // alone would take it for option 1 and draw.
    put_image(100, 100, img.data(), 16, 16, static_cast<std::uint16_t>(GetParam()));
    EXPECT_TRUE(same_frame(std::vector<std::uint8_t>(64000, 0xC3), screen));
}

// 257 and 258 share their low byte with options 1 and 2.
INSTANTIATE_TEST_SUITE_P(Options, PutImageOtherOption,
                         ::testing::Values(3, 7, 255, 256, 257, 258, 0xFFFF));

TEST_F(Graphics, PutImageOption1WritesZeroBytesAndOption2LeavesThem) {
    // Rows follow one another in the image: 0 and 5 are the top row, 0 and 6 the bottom one. The
    // zeros therefore form the left column, which is where the two options differ.
    const std::uint8_t img[4] = {0, 5, 0, 6};
    fb.fill(0x40);
    put_image(10, 10, img, 2, 2, 1);
    EXPECT_EQ(fb.at(10, 10), 0);
    EXPECT_EQ(fb.at(11, 10), 5);
    EXPECT_EQ(fb.at(10, 11), 0);
    EXPECT_EQ(fb.at(11, 11), 6);
    put_image(20, 10, img, 2, 2, 2);
    EXPECT_EQ(fb.at(20, 10), 0x40);
    EXPECT_EQ(fb.at(21, 10), 5);
    EXPECT_EQ(fb.at(20, 11), 0x40);
    EXPECT_EQ(fb.at(21, 11), 6);
}

TEST_F(Graphics, PutImageOption0WritesSevenMinusTheLowThreeBits) {
    std::uint8_t img[256];
    for (int i = 0; i < 256; ++i) img[i] = static_cast<std::uint8_t>(i);
    fb.fill(0xC3);
    // One row of 256 pixels puts byte value i at column i, so a single call covers all byte
    // values. Byte 10 has low bits 2 and must give 5.
    put_image(0, 0, img, 256, 1, 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(fb.at(i, 0), 7 - (i & 7)) << "image byte " << i;
}

// A zero size must be caught before a loop counts it down, because 0 - 1 in unsigned 16 bits is
// 65535. Width and height are tried separately, as either alone makes the image empty.
TEST_F(Graphics, ZeroWidthOrHeightWritesNothing) {
    const auto img = test_image(16, 16);
    fb.fill(0xC3);
    for (std::uint16_t option : {0, 1, 2}) {
        put_image(10, 10, img.data(), 0, 16, option);
        put_image(10, 10, img.data(), 16, 0, option);
    }
    EXPECT_TRUE(same_frame(std::vector<std::uint8_t>(64000, 0xC3), screen));
    EXPECT_EQ(fb.first_guard_damage(), 0);
}

class GetImage : public Graphics, public ::testing::WithParamInterface<image_case> {};

TEST_P(GetImage, CopiesVisiblePixelsAndLeavesOffScreenBytesAsTheyWere) {
    const image_case& t = GetParam();
    fill_pattern(fb);
    const std::size_t n = static_cast<std::size_t>(t.width) * t.height;
    const std::size_t guard = 64;
    // The image sits between two 64-byte guards in a single vector, so a stray write just before
    // or after it changes a guard byte and stays inside memory the test owns.
    std::vector<std::uint8_t> storage(guard + n + guard, kit_test::guard_byte);
    std::uint8_t* img = storage.data() + guard;
    // The marker 0xEE shows which bytes get_image left alone. For PastLeftEdge, image columns 0 to
    // 3 are off the screen and must still hold it, while columns 4 to 15 hold screen columns 0 to
    // 11.
    std::fill(img, img + n, 0xEE);

    get_image(t.x, t.y, img, t.width, t.height);

    for (int r = 0; r < t.height; ++r)
        for (int c = 0; c < t.width; ++c) {
            const int x = t.x + c, y = t.y + r;
            const std::uint8_t want = covers(t, x, y) ? pattern_at(x, y) : 0xEE;
            ASSERT_EQ(img[static_cast<std::size_t>(r) * t.width + c], want)
                << "image column " << c << " row " << r;
        }
    for (std::size_t i = 0; i < guard; ++i) {
        ASSERT_EQ(storage[i], kit_test::guard_byte) << "before the image";
        ASSERT_EQ(storage[guard + n + i], kit_test::guard_byte) << "after the image";
    }
    // get_image must read the screen without changing it.
    EXPECT_TRUE(same_frame(pattern_frame(), screen));
}

INSTANTIATE_TEST_SUITE_P(Clipping, GetImage, ::testing::ValuesIn(image_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class ImageRoundTrip : public Graphics, public ::testing::WithParamInterface<image_case> {};

TEST_P(ImageRoundTrip, GetThenOpaquePutRestoresTheScreen) {
    const image_case& t = GetParam();
    fill_pattern(fb);
    const std::size_t n = static_cast<std::size_t>(t.width) * t.height;
    std::vector<std::uint8_t> saved(n, 0xEE);
    get_image(t.x, t.y, saved.data(), t.width, t.height);
    // Overwriting the area first makes the restore count. Without it, a put_image that did nothing
    // would leave the pattern in place and pass.
    const std::vector<std::uint8_t> scribble(n, 0x99);
    put_image(t.x, t.y, scribble.data(), t.width, t.height, 1);
    // Bytes that were off the screen still hold 0xEE in saved. They do no harm, because put_image
    // clips the same positions that get_image skipped.
    put_image(t.x, t.y, saved.data(), t.width, t.height, 1);
    EXPECT_TRUE(same_frame(pattern_frame(), screen));
    EXPECT_EQ(fb.first_guard_damage(), 0);
}

INSTANTIATE_TEST_SUITE_P(Clipping, ImageRoundTrip, ::testing::ValuesIn(image_cases),
                         [](const auto& info) { return std::string(info.param.name); });

//------------------------------------------------------------------------------------
// put_rotated
//------------------------------------------------------------------------------------
// Source pixel (x, y) holds 16y + x: every byte differs, 0 sits at (0, 0) and the
// transparent 2 at (2, 0).
std::vector<std::uint8_t> rotation_source() {
    return kit_test::counting_bytes(256, 0);
}

// Steps are 8.8 fixed point, so 256 moves one source pixel. Negative steps are stored as their
// 16-bit pattern: -256 becomes 65280, and adding that modulo 65536 subtracts 256. The y steps
// count upwards, so the unturned image has a down step of -256.
void set_steps(std::uint8_t angle, int right_x, int right_y, int down_x, int down_y) {
    cos_table[angle] = static_cast<std::uint16_t>(right_x);
    sin_table[angle] = static_cast<std::uint16_t>(right_y);
    cos_table2[angle] = static_cast<std::uint16_t>(down_x);
    sin_table2[angle] = static_cast<std::uint16_t>(down_y);
}

// Which source pixel block pixel (k, r) shows, if any.
using sampler = std::function<std::optional<std::pair<int, int>>(int k, int r)>;

const sampler unturned = [](int k, int r) { return std::optional(std::pair(k, r)); };
// With zero steps the walk stays at its start point, 2048 in both directions, and 2048 / 256 = 8.
// The whole block then shows source pixel (8, 8), whose byte is 16 * 8 + 8 = 136.
const sampler centre_only = [](int, int) { return std::optional(std::pair(8, 8)); };

struct window {
    int left, top, right, bottom;
};

// The window's border belongs to neither side: option 0 needs a pixel strictly inside and option 1
// strictly outside, so a pixel on the edge is drawn by neither. A window from 99 to 116 admits
// columns 100 to 115 under option 0. Option 2 ignores the window.
bool admitted(int option, const window& w, int x, int y) {
    switch (option) {
    case 0: return w.left < x && x < w.right && w.top < y && y < w.bottom;
    case 1: return x < w.left || x > w.right || y < w.top || y > w.bottom;
    case 2: return true;
    default: return false;
    }
}

// Builds the expected frame pixel by pixel instead of by stepping through the source. A block
// pixel keeps the background if it is off the screen, not admitted by the window, without a
// sample, or showing the transparent value 2.
std::vector<std::uint8_t> expected_rotated(std::uint8_t background, int sx, int sy, int option,
                                           const window& w, const sampler& sample) {
    const auto src = rotation_source();
    std::vector<std::uint8_t> f(64000, background);
    for (int r = 0; r < 16; ++r)
        for (int k = 0; k < 16; ++k) {
            const int x = sx + k, y = sy + r;
            if (x < 0 || x > 319 || y < 0 || y > 199 || !admitted(option, w, x, y)) continue;
            auto s = sample(k, r);
            if (!s) continue;
            const std::uint8_t v = src[s->second * 16 + s->first];
            if (v != 2) f[y * 320 + x] = v;
        }
    return f;
}

void draw_rotated(int sx, int sy, int option, std::uint8_t angle, const window& w) {
    const auto src = rotation_source();
    // A window corner of -1 is passed as 65535, while admitted works with -1. The cases with a
    // negative corner therefore agree only if put_rotated compares the corners as signed values.
    put_rotated(static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy), src.data(),
                static_cast<std::uint8_t>(option), angle, static_cast<std::uint16_t>(w.left),
                static_cast<std::uint16_t>(w.top), static_cast<std::uint16_t>(w.right),
                static_cast<std::uint16_t>(w.bottom));
}

enum class steps { unturned, zero };

struct rotated_case {
    const char* name;
    steps tables;
    int sx, sy, option;
    window w;
};

class PutRotated : public Graphics, public ::testing::WithParamInterface<rotated_case> {};

TEST_P(PutRotated, DrawsTheAdmittedSamplesOfTheBlock) {
    const rotated_case& t = GetParam();
    const std::uint8_t angle = 17; // any index: only its own table entries are used
    // The table steps and the sampler chosen below must describe the same walk, so a new value of
    // steps needs a branch in both places.
    if (t.tables == steps::unturned)
        set_steps(angle, 256, 0, 0, -256);
    else
        set_steps(angle, 0, 0, 0, 0);
    fb.fill(0xC3);
    draw_rotated(t.sx, t.sy, t.option, angle, t.w);
    const sampler& s = t.tables == steps::unturned ? unturned : centre_only;
    EXPECT_TRUE(same_frame(expected_rotated(0xC3, t.sx, t.sy, t.option, t.w, s), screen));
    EXPECT_EQ(fb.first_guard_damage(), 0);
}

// The block covers 16 by 16 pixels from (sx, sy). With the window on its outer ring, 100 to 115,
// option 0 draws columns 101 to 114. With the window 99 to 116, option 1 finds the whole block
// inside and draws nothing. The window 104 to 111 cuts an 8 by 8 hole, leaving 192 of the 256
// pixels admitted.
const rotated_case rotated_cases[] = {
    {"UnturnedOption0WindowAroundBlock", steps::unturned, 100, 50, 0, {99, 49, 116, 66}},
    {"UnturnedOption0WindowOnOuterRing", steps::unturned, 100, 50, 0, {100, 50, 115, 65}},
    {"UnturnedOption0WindowCutsLowerRows", steps::unturned, 100, 50, 0, {99, 49, 116, 55}},
    {"UnturnedOption0NegativeWindowCorner", steps::unturned, 0, 0, 0, {-1, -1, 16, 16}},
    {"UnturnedOption0BlockOffTopLeft", steps::unturned, -8, -8, 0, {-10, -10, 20, 20}},
    {"UnturnedOption0BlockOffBottom", steps::unturned, -8, 195, 0, {-20, 180, 30, 230}},
    {"UnturnedOption1WindowAroundBlock", steps::unturned, 100, 50, 1, {99, 49, 116, 66}},
    {"UnturnedOption1WindowFarAroundBlock", steps::unturned, 100, 50, 1, {90, 40, 130, 80}},
    {"UnturnedOption1WindowInsideBlock", steps::unturned, 100, 50, 1, {104, 54, 111, 61}},
    {"UnturnedOption1NegativeWindowCorner", steps::unturned, 0, 0, 1, {-1, -1, 5, 5}},
    {"UnturnedOption1BlockOffRight", steps::unturned, 310, 100, 1, {0, 0, 5, 5}},
    {"UnturnedOption2", steps::unturned, 100, 50, 2, {0, 0, 0, 0}},
    {"UnturnedOption2BlockOffBottomRight", steps::unturned, 312, 192, 2, {0, 0, 0, 0}},
    {"UnturnedOption2BlockFarOffTopLeft", steps::unturned, -100, -100, 2, {0, 0, 0, 0}},
    {"UnturnedOption2BlockFarOffBottomRight", steps::unturned, 400, 300, 2, {0, 0, 0, 0}},
    {"UnturnedOption3DrawsNothing", steps::unturned, 100, 50, 3, {99, 49, 116, 66}},
    {"UnturnedOption255DrawsNothing", steps::unturned, 100, 50, 255, {99, 49, 116, 66}},
    {"ZeroStepsOption0", steps::zero, 100, 50, 0, {99, 49, 116, 66}},
    {"ZeroStepsOption0InnerWindow", steps::zero, 100, 50, 0, {100, 50, 115, 65}},
    {"ZeroStepsOption1", steps::zero, 100, 50, 1, {104, 54, 111, 61}},
    {"ZeroStepsOption2", steps::zero, 100, 50, 2, {0, 0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Windows, PutRotated, ::testing::ValuesIn(rotated_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Stays declared ahead of the next test, which fills the tables: GoogleTest by default runs the
// tests of a suite in the order of their declaration.
TEST_F(Graphics, RotationTablesStartAsZeros) {
    for (int a = 0; a < 256; ++a) {
        ASSERT_EQ(cos_table[a], 0) << a;
        ASSERT_EQ(sin_table[a], 0) << a;
        ASSERT_EQ(cos_table2[a], 0) << a;
        ASSERT_EQ(sin_table2[a], 0) << a;
    }
}

TEST_F(Graphics, MakeRotationTablesGivesATrueTurnForEveryAngle) {
    make_rotation_tables();
    const double pi = std::acos(-1.0);
    for (int a = 0; a < 256; ++a) {
        const double turn = a * 2 * pi / 256;
        // The tables hold unsigned words, so the sign must be restored before comparing. Half a
        // turn, a = 128, has cosine -256, stored as 65280.
        const int c = static_cast<std::int16_t>(cos_table[a]);
        const int s = static_cast<std::int16_t>(sin_table[a]);
        // A tolerance of one allows either way of rounding. At a = 32 the exact value is about
        // 181.02, so 181 and 182 pass and 180 does not.
        EXPECT_LE(std::abs(c - 256 * std::cos(turn)), 1.0) << "cos_table[" << a << "] = " << c;
        EXPECT_LE(std::abs(s - 256 * std::sin(turn)), 1.0) << "sin_table[" << a << "] = " << s;
        // These two are compared exactly, because they tie the tables to each other: the down step
        // must be the right step turned by a quarter, with the same length, or the image would be
        // skewed.
        EXPECT_EQ(cos_table2[a], sin_table[a]) << a;
        EXPECT_EQ(sin_table2[a], static_cast<std::uint16_t>(-c)) << a;
    }
}

// The turns of a quarter, a half and three quarters, worked out from the start point and
// the steps: with right = (cos, sin) and down = (sin, -cos) the corner point of the source
// lands on the block's edge, so one edge column or row of the block samples u or v = 4096,
// just outside the image, and is left unchanged.
struct turn_case {
    const char* name;
    std::uint8_t angle;
    sampler sample;
};

// For angle 64 the right step is (0, 256) and the down step (256, 0). u starts at 2048 - 8 * 256 =
// 0 and v at 2048 + 8 * 256 = 4096. Block column 0 thus has v = 4096 and stays unchanged, while
// column 1 has v = 3840, source row 15. The source's bottom row ends up at the left, which is a
// clockwise turn.
const turn_case turn_cases[] = {
    {"Angle0IsUnturned", 0, unturned},
    {"Angle64IsAQuarterTurnClockwise", 64,
     [](int k, int r) -> std::optional<std::pair<int, int>> {
         if (k == 0) return std::nullopt;
         return std::pair(r, 16 - k);
     }},
    {"Angle128IsAHalfTurn", 128,
     [](int k, int r) -> std::optional<std::pair<int, int>> {
         if (k == 0 || r == 0) return std::nullopt;
         return std::pair(16 - k, 16 - r);
     }},
    {"Angle192IsAQuarterTurnAnticlockwise", 192,
     [](int k, int r) -> std::optional<std::pair<int, int>> {
         if (r == 0) return std::nullopt;
         return std::pair(16 - r, k);
     }},
};

class Turn : public Graphics, public ::testing::WithParamInterface<std::tuple<turn_case, int>> {};

TEST_P(Turn, EveryOptionDrawsTheTurnedImage) {
    const turn_case& t = std::get<0>(GetParam());
    const int option = std::get<1>(GetParam());
    make_rotation_tables();
    const window around{99, 49, 116, 66}; // admits the whole block for option 0
    const window away{0, 0, 5, 5};        // admits the whole block for option 1
    // Option 2 ignores the window, so it can share the one made for option 0.
    const window& w = option == 1 ? away : around;
    fb.fill(0xC3);
    draw_rotated(100, 50, option, t.angle, w);
    EXPECT_TRUE(same_frame(expected_rotated(0xC3, 100, 50, option, w, t.sample), screen));
}

INSTANTIATE_TEST_SUITE_P(Angles, Turn,
                         ::testing::Combine(::testing::ValuesIn(turn_cases),
                                            ::testing::Values(0, 1, 2)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Option" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The walk through the source, step by step in 16-bit arithmetic, for angles whose steps
// have fractions: the start point, the column and row steps and the inside test.
class TurnWalk : public Graphics, public ::testing::WithParamInterface<int> {};

TEST_P(TurnWalk, SamplesFollowTheFixedPointWalk) {
    const auto angle = static_cast<std::uint8_t>(GetParam());
    make_rotation_tables();
    // The steps are read from the tables and not worked out again, so this test judges the walk
    // alone; the values themselves are checked by the table test above.
    const std::uint16_t rx = cos_table[angle], ry = sin_table[angle];
    const std::uint16_t dx = cos_table2[angle], dy = sin_table2[angle];
    // 2048 is source position 8.0. Going back eight columns and eight rows from there gives the
    // start point, so block pixel (8, 8) samples source pixel (8, 8) at any angle.
    const auto u0 = static_cast<std::uint16_t>(2048 - 8 * rx - 8 * dx);
    const auto v0 = static_cast<std::uint16_t>(2048 + 8 * ry + 8 * dy);
    const sampler walk = [&](int k, int r) -> std::optional<std::pair<int, int>> {
        // The sum is formed in int and then cut to 16 bits, which makes a stored step such as
        // 65280 act as -256.
        const auto u = static_cast<std::uint16_t>(u0 + r * dx + k * rx);
        const auto v = static_cast<std::uint16_t>(v0 - r * dy - k * ry);
        // One unsigned comparison rejects both sides, since a negative position wraps to a large
        // one. With steps of 181, u would start at 2048 - 1448 - 1448 = -848, held as 64688, and
        // that corner of the block stays unpainted.
        if (u >= 4096 || v >= 4096) return std::nullopt;
        return std::pair(u >> 8, v >> 8);
    };
    for (int option : {0, 2}) {
        // Refilled for each option, or pixels left by the first pass could hide ones the second
        // pass missed.
        fb.fill(0xC3);
        const window w{99, 49, 116, 66};
        draw_rotated(100, 50, option, angle, w);
        EXPECT_TRUE(same_frame(expected_rotated(0xC3, 100, 50, option, w, walk), screen))
            << "option " << option;
    }
}

INSTANTIATE_TEST_SUITE_P(Angles, TurnWalk, ::testing::Values(5, 32, 100, 160, 200, 250));

//------------------------------------------------------------------------------------
// put_compressed
//------------------------------------------------------------------------------------
struct compressed_case {
    const char* name;
    std::int16_t x, y;
    // Pairs of a run length and a color. No size is passed to put_compressed, so the data must end
    // with a record of length 0.
    std::vector<std::uint8_t> data;
    std::vector<painted_rect> expected;
};

class PutCompressed : public Graphics, public ::testing::WithParamInterface<compressed_case> {};

TEST_P(PutCompressed, ExpandsTheRunsSixteenPixelsPerRow) {
    const compressed_case& t = GetParam();
    fb.fill(0x77);
    put_compressed(t.x, t.y, t.data.data());
    EXPECT_TRUE(same_frame(frame_with(0x77, t.expected), screen));
    EXPECT_EQ(fb.first_guard_damage(), 0);
}

// Runs carry on across rows of 16 pixels: 20 pixels fill one row and 4 of the next, and 255 make
// 15 full rows and 15 pixels more. Clipped pixels still use up their run. At x = -4 four of the 16
// are dropped and 12 drawn, and at y = -1 the first 16 of 32 fall above the screen.
const compressed_case compressed_cases[] = {
    {"OneFullRow", 10, 10, {16, 5, 0, 0}, {{{10, 10, 25, 10}, 5}}},
    {"RunContinuesOnNextRow", 0, 0, {20, 3, 0, 0}, {{{0, 0, 15, 0}, 3}, {{0, 1, 3, 1}, 3}}},
    {"ThreeRecordsColorOfEndRecordUnused",
     0,
     0,
     {3, 1, 13, 2, 16, 4, 0, 7},
     {{{0, 0, 2, 0}, 1}, {{3, 0, 15, 0}, 2}, {{0, 1, 15, 1}, 4}}},
    {"EndRecordOnlyDrawsNothing", 0, 0, {0, 9}, {}},
    {"LongestRun", 100, 20, {255, 8, 0, 0}, {{{100, 20, 115, 34}, 8}, {{100, 35, 114, 35}, 8}}},
    {"PartRow", 50, 60, {5, 1, 5, 2, 0, 0}, {{{50, 60, 54, 60}, 1}, {{55, 60, 59, 60}, 2}}},
    {"PastRightEdgeDoesNotWrap", 310, 0, {16, 5, 0, 0}, {{{310, 0, 319, 0}, 5}}},
    {"PastBottomEdgeStops", 0, 199, {32, 6, 0, 0}, {{{0, 199, 15, 199}, 6}}},
    {"PastLeftEdge", -4, 0, {16, 5, 0, 0}, {{{0, 0, 11, 0}, 5}}},
    {"AboveTopEdge", 0, -1, {32, 6, 0, 0}, {{{0, 0, 15, 0}, 6}}},
};

INSTANTIATE_TEST_SUITE_P(Runs, PutCompressed, ::testing::ValuesIn(compressed_cases),
                         [](const auto& info) { return std::string(info.param.name); });

//------------------------------------------------------------------------------------
// The rows a present compares
//------------------------------------------------------------------------------------
// Every way the kit writes the frame buffer, at places inside it, across rows and over
// its edges. A row it changes and leaves unmarked would go on showing as it was.
const std::uint8_t square[16 * 16] = {1, 2, 0, 0, 5, 6, 0, 8, 9, 10, 0, 12, 13, 0, 15, 16,
                                      0, 0, 0, 4, 5, 6, 7, 8, 0, 0,  0, 1,  1,  1, 1,  1};
// The lengths 5, 20, 40 and 3 add up to 68 pixels, four full rows and four pixels of a fifth, so
// several runs cross a row end.
const std::uint8_t runs[] = {5, 9, 20, 10, 40, 11, 3, 12, 0, 0};

struct writer_case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture and must take their
    // data from the constants above.
    void (*draw)();
};

// ScreenSetAcrossRows starts at offset 1900, column 300 of row 5. Its 700 bytes cover 20 pixels
// there, rows 6 and 7 whole, and 40 pixels of row 8, so four rows need marks. The narrow image is
// 8 by 32 and uses exactly the 256 bytes of square. A new writer of the frame buffer belongs in
// this table.
const writer_case writer_cases[] = {
    {"ScreenSetAcrossRows", [] { screen_set(5 * 320 + 300, 9, 700); }},
    {"ScreenSetToTheEnd", [] { screen_set(63990, 9, 100); }},
    {"BoxOutline", [] { box(2, 10, 20, 40, 60, 9); }},
    {"BoxOutlineOverTheTop", [] { box(2, -10, -5, 330, 3, 9); }},
    {"BoxFill", [] { box(3, 10, 20, 40, 30, 9); }},
    {"BoxFillToTheBottom", [] { box(3, 300, 190, 340, 199, 9); }},
    {"PutImageOpaque", [] { put_image(100, 50, square, 16, 16, 1); }},
    {"PutImageOpaqueNarrow", [] { put_image(100, 50, square, 8, 32, 1); }},
    {"PutImageTransparent", [] { put_image(-4, 190, square, 16, 16, 2); }},
    {"PutImageMasked", [] { put_image(310, -6, square, 16, 16, 0); }},
    {"PutRotatedEverywhere", [] { put_rotated(100, 100, square, 2, 37, 0, 0, 0, 0); }},
    {"PutRotatedInsideAWindow", [] { put_rotated(-3, 190, square, 0, 200, 0, 185, 319, 199); }},
    {"PutRotatedOutsideAWindow", [] { put_rotated(150, 60, square, 1, 64, 152, 62, 160, 70); }},
    {"PutCompressed", [] { put_compressed(50, 190, runs); }},
    {"PutCompressedOverTheLeft", [] { put_compressed(-8, 20, runs); }},
    {"PutFontSetPixels", [] { put_font(40, 40, 'A', 9, 1); }},
    {"PutFontClearPixels", [] { put_font(40, 40, 'A', 9, 0); }},
    {"PutFontCell", [] { put_font(40, 40, 'A', 9, 3); }},
    {"PutFontOverTheCorner", [] { put_font(316, 196, 'A', 9, 3); }},
    {"PutString", [] { put_string(0, 100, "AAAA", 9, 1); }},
    {"PutNumberI", [] { put_number_i(200, 150, -12345, 9, 3); }},
    {"PutNumberL", [] { put_number_l(60, 193, 1234567890, 9, 0); }},
};

class ScreenRowsWritten : public Graphics, public ::testing::WithParamInterface<writer_case> {};

TEST_P(ScreenRowsWritten, EveryRowAWriterChangesIsMarked) {
    ASSERT_EQ(allocate_font(), 1);
    // Fills the font with computed rows, so the text cases do not depend on font data from
    // elsewhere. Row 0 of 'A', code 65, is 0x5A ^ 0x41 = 0x1B.
    for (int k = 0; k < 256; ++k)
        for (int r = 0; r < 8; ++r) font[k][r] = static_cast<std::uint8_t>(0x5A ^ (k + r * 17));
    make_rotation_tables();
    fill_pattern(fb);
    const std::vector<std::uint8_t> before = fb.copy();
    // Cleared after the setup and just before the draw, so the marks found later come from the
    // writer under test.
    std::fill(std::begin(screen_rows_written), std::end(screen_rows_written), 0);
    GetParam().draw();
    int changed = 0;
    for (int y = 0; y < 200; ++y) {
        // An unchanged row is skipped whether it is marked or not. Marking too many rows is
        // allowed; leaving out a changed one is not.
        if (std::equal(before.begin() + y * 320, before.begin() + (y + 1) * 320, screen + y * 320))
            continue;
        ++changed;
        EXPECT_EQ(screen_rows_written[y], 1) << "row " << y;
    }
    // Without this a case that drew nothing would pass, as there would be no changed row to check.
    EXPECT_GT(changed, 0) << "the case draws nothing";
    EXPECT_EQ(fb.first_guard_damage(), 0);
    free_font();
}

INSTANTIATE_TEST_SUITE_P(Writers, ScreenRowsWritten, ::testing::ValuesIn(writer_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Graphics, MarkScreenRowsLeavesOutTheRowsOffTheScreen) {
    std::fill(std::begin(screen_rows_written), std::end(screen_rows_written), 0);
    // Rows -3 to 1 leave rows 0 and 1, rows 198 to 207 leave 198 and 199, and a count of 0 marks
    // nothing, not even row 100.
    mark_screen_rows(-3, 5);
    mark_screen_rows(198, 10);
    mark_screen_rows(100, 0);
    for (int y = 0; y < 200; ++y)
        EXPECT_EQ(screen_rows_written[y], y < 2 || y >= 198 ? 1 : 0) << "row " << y;
}

// The display shows what was drawn since the last present, and the marks start again.
TEST(PresentScreen, ShowsTheRowsDrawnAndStartsTheMarksAgain) {
    headless::reset();
    screen = nullptr;
    ASSERT_EQ(allocate_screen(), 1);
    dos::_setvideomode(dos::mode_320x200x256);
    // 251 does not divide the row length, so each row starts 69 further along the sequence than
    // the one before, and a row shown in the wrong place would differ.
    for (int i = 0; i < 64000; ++i) screen[i] = static_cast<std::uint8_t>(i % 251);
    // The loop above writes to screen directly, which sets no marks, so the rows are marked by
    // hand before the present.
    mark_screen_rows(0, 200);
    present_screen();
    EXPECT_TRUE(same_frame({screen, screen + 64000}, headless::current_video().video.data()));
    EXPECT_TRUE(std::all_of(std::begin(screen_rows_written), std::end(screen_rows_written),
                            [](std::uint8_t b) { return b == 0; }));
    // Fills rows 30 to 41, and the image below reaches rows 190 to 199. The second present has
    // just the marks made by these two calls to go by, so a row they left unmarked could go on
    // showing the old picture.
    box(3, 20, 30, 60, 40, 9);
    put_image(300, 190, square, 16, 16, 1);
    present_screen();
    EXPECT_TRUE(same_frame({screen, screen + 64000}, headless::current_video().video.data()));
    free_screen();
}

} // namespace
