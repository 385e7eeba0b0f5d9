// Unit tests of the emulated machine and the headless backend: video mode and memory, the
// graphics library, DAC and retrace, keyboard, clock, allocation and the mouse driver.
#include "platform/common/machine.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/support/screen_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

struct rect {
    int x0, y0, x1, y1; // both corners included
};

// Builds the 320x200 picture a test expects, with pixel (x, y) at y * 320 + x. Nothing is clipped
// here, so callers must pass rectangles that already lie on the screen (x 0 to 319, y 0 to 199);
// one reaching outside would hit a neighbouring row or run past the 64000 bytes. Overlapping
// rectangles do no harm, as all get the same color.
std::vector<std::uint8_t> frame_with(std::uint8_t background, const std::vector<rect>& rs,
                                     std::uint8_t color) {
    std::vector<std::uint8_t> f(64000, background);
    for (const auto& r : rs)
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x) f[y * 320 + x] = color;
    return f;
}

::testing::AssertionResult video_is(const std::vector<std::uint8_t>& expected) {
    const auto now = headless::current_video();
    // The expected pixels are paired with the screen's own DAC, so the palette is the same on both
    // sides and only pixel values can differ. The snapshot in now has to outlive this call,
    // because its dac is passed by pointer.
    return test_support::same_screen({expected.data(), now.dac.data()}, test_support::view_of(now));
}

// Starts a test from a reset machine in graphics mode, with video memory all zero. That is why the
// drawing tests can compare with frame_with(0, ...). The reset must come first, since the mode set
// is what clears the memory and loads the palette.
class Machine : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        dos::_setvideomode(dos::mode_320x200x256);
    }
};

//------------------------------------------------------------------------------------
// Video mode, present and capture
//------------------------------------------------------------------------------------
TEST(VideoMode, StartsInTextModeAnd19GivesClearedMemoryAndTheBiosColors) {
    headless::reset();
    EXPECT_EQ(headless::video_mode(), 3);
    // Changes DAC entries 1 and 2 and draws before the mode is set, so that the checks below can
    // show that the mode set itself puts the default colors and zeroed memory in place.
    std::uint8_t odd[6] = {1, 2, 3, 4, 5, 6};
    dos::dac_write_block(1, 2, odd);
    dos::_setcolor(9);
    dos::_rectangle(dos::rectangle_fill, 0, 0, 319, 199);
    dos::_setvideomode(dos::mode_320x200x256);
    EXPECT_EQ(headless::video_mode(), 19);
    const auto now = headless::current_video();
    EXPECT_TRUE(std::all_of(now.video.begin(), now.video.end(), [](auto b) { return b == 0; }));

    std::array<std::uint8_t, 768> bios{};
    dos::vga_default_palette(bios.data());
    EXPECT_EQ(now.dac, bios);
    auto color = [&](int i) {
        return std::array<int, 3>{bios[i * 3], bios[i * 3 + 1], bios[i * 3 + 2]};
    };
    EXPECT_EQ(color(0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(color(1), (std::array<int, 3>{0, 0, 42}));
    EXPECT_EQ(color(7), (std::array<int, 3>{42, 42, 42}));
    EXPECT_EQ(color(15), (std::array<int, 3>{63, 63, 63}));
    EXPECT_EQ(color(16), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(color(31), (std::array<int, 3>{63, 63, 63}));
    // Entries 16 to 31 are a grey ramp: the three components are equal and each entry is strictly
    // brighter than the one before. With 16 checked as black and 31 as full white above, both ends
    // of the ramp are fixed too.
    for (int i = 17; i < 32; ++i) {
        EXPECT_EQ(bios[i * 3], bios[i * 3 + 1]) << "grey " << i;
        EXPECT_EQ(bios[i * 3], bios[i * 3 + 2]) << "grey " << i;
        EXPECT_GT(bios[i * 3], bios[(i - 1) * 3]) << "grey " << i;
    }
    for (int i = 248; i < 256; ++i) EXPECT_EQ(color(i), (std::array<int, 3>{0, 0, 0})) << i;
    // A DAC component has six bits, so 63 is the largest value the table may hold.
    for (int i = 0; i < 768; ++i) EXPECT_LE(bios[i], 63) << i;
}

TEST(VideoMode, MinusOneReturnsToTextModeAndEveryModeIsRecorded) {
    headless::reset();
    dos::_setvideomode(dos::mode_320x200x256);
    // The list of mode changes keeps the number that was asked for, here -1, while video_mode()
    // gives the mode that results, 3.
    dos::_setvideomode(dos::mode_default);
    EXPECT_EQ(headless::video_mode(), 3);
    EXPECT_EQ(headless::mode_changes(), (std::vector<short>{19, -1}));
}

TEST_F(Machine, PresentCopiesTheFrameAndRecordsItWithTheDac) {
    std::vector<std::uint8_t> frame(64000);
    // Since 7 is odd, the pattern runs through all 256 values before it repeats. One row down
    // shifts it by 320 * 7 = 2240, which is 192 modulo 256, so a copy that slips by a pixel or by
    // one row no longer matches.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
    dos::present_frame(frame.data());
    EXPECT_TRUE(video_is(frame));
    EXPECT_EQ(headless::present_count(), 1u);
    ASSERT_EQ(headless::frames().size(), 1u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), headless::last_frame().video.begin()));
    EXPECT_EQ(headless::last_frame().dac, headless::current_video().dac);
    // Filled with a value other than zero first, so that a capture that copies nothing, or stops
    // early, does not pass.
    std::vector<std::uint8_t> back(64000, 0xEE);
    dos::capture_frame(back.data());
    EXPECT_EQ(back, frame);
}

// A present told which rows of its frame were written compares only those, as long as video
// memory holds that frame as presented last; in every other case it compares every row.
struct hint_case {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only letters, digits or underscores, as GoogleTest requires.
    const char* name;
    // Runs after rows 10 and 150 of frame have been changed and before the second present. It is a
    // plain function pointer, so the lambdas in the table cannot capture; whatever they need comes
    // in as an argument or is a global.
    void (*before)(const std::uint8_t* frame, const std::uint8_t* other); // after the first present
    bool hint_holds; // row 150, changed but not hinted, still shows the old frame
};

// One byte per screen row, nonzero for a row that was written. It is all zero until the test sets
// entry 10.
std::uint8_t only_row_10[200] = {};

const hint_case hint_cases[] = {
    {"HintOfTheFramePresentedLast",
     [](const std::uint8_t* frame, const std::uint8_t*) {
         dos::hint_frame_rows(frame, only_row_10);
     },
     true},
    {"NoHint", [](const std::uint8_t*, const std::uint8_t*) {}, false},
    {"HintOfAnotherFrame",
     [](const std::uint8_t*, const std::uint8_t* other) {
         // The hint names a buffer that is not the one presented next, so it must not narrow that
         // present.
         dos::hint_frame_rows(other, only_row_10);
     },
     false},
    {"GraphicsLibraryDrewSince",
     [](const std::uint8_t* frame, const std::uint8_t*) {
         // Draws a single pixel at (0, 199), outside the hinted row. Were only row 10 compared,
         // that pixel would stay on the screen. The hint comes after the drawing, so it has to be
         // turned down because video memory changed, not because the hint is old.
         dos::_setcolor(9);
         dos::_rectangle(dos::rectangle_fill, 0, 199, 0, 199);
         dos::hint_frame_rows(frame, only_row_10);
     },
     false},
    {"ModeSetSince",
     [](const std::uint8_t* frame, const std::uint8_t*) {
         // Setting the mode clears video memory, so every row of the frame is now missing from it,
         // not just row 10.
         dos::_setvideomode(dos::mode_320x200x256);
         dos::hint_frame_rows(frame, only_row_10);
     },
     false},
    {"AnotherFramePresentedSince",
     [](const std::uint8_t* frame, const std::uint8_t* other) {
         // Video memory now holds the other frame, all 3s. A present that trusted the hint would
         // put back row 10 and leave 199 rows of 3s.
         dos::present_frame(other);
         dos::hint_frame_rows(frame, only_row_10);
     },
     false},
};

class PresentHint : public Machine, public ::testing::WithParamInterface<hint_case> {};

// Presents a frame, changes rows 10 and 150 in place, lets the case act, and presents the same
// buffer again. Row 150 is the probe: it is never hinted, so it shows the old pixels if the hint
// was used and the new ones if every row was compared.
TEST_P(PresentHint, ComparesOnlyTheRowsHintedWhileVideoMemoryHoldsTheFrame) {
    only_row_10[10] = 1;
    std::vector<std::uint8_t> frame(64000), other(64000, 3);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
    dos::present_frame(frame.data());
    // A copy is needed because the frame is edited in place. It has to stay the same buffer, as
    // the hint is tied to the frame presented last.
    const std::vector<std::uint8_t> old = frame;
    for (int x = 0; x < 320; ++x) frame[10 * 320 + x] = frame[150 * 320 + x] = 200;
    GetParam().before(frame.data(), other.data());
    dos::present_frame(frame.data());
    std::vector<std::uint8_t> expected = frame;
    if (GetParam().hint_holds)
        std::copy_n(old.begin() + 150 * 320, 320, expected.begin() + 150 * 320);
    EXPECT_TRUE(video_is(expected));
    // The hint held for that present alone: the next compares every row.
    dos::present_frame(frame.data());
    EXPECT_TRUE(video_is(frame));
}

INSTANTIATE_TEST_SUITE_P(Hints, PresentHint, ::testing::ValuesIn(hint_cases),
                         [](const auto& info) { return std::string(info.param.name); });

//------------------------------------------------------------------------------------
// The graphics library
//------------------------------------------------------------------------------------
struct rectangle_case {
    const char* name;
    short kind, x1, y1, x2, y2;
    // What should be visible, already clipped to the screen. A border is given as its separate
    // edges, and an empty list means the screen stays blank.
    std::vector<rect> expected;
};

class Rectangle : public Machine, public ::testing::WithParamInterface<rectangle_case> {};

TEST_P(Rectangle, SetsTheOnScreenPixelsOfTheBorderOrTheBlock) {
    const rectangle_case& t = GetParam();
    dos::_setcolor(9);
    dos::_rectangle(t.kind, t.x1, t.y1, t.x2, t.y2);
    EXPECT_TRUE(video_is(frame_with(0, t.expected, 9)));
}

// Kind 3 fills and kind 2 draws only the border. Clipping must drop the parts off the screen
// rather than pull the corners in: a border from (-5, -5) to (5, 5) shows just its bottom edge, x
// 0 to 5 at y 5, and its right edge, y 0 to 4 at x 5. With the corners pulled in to (0, 0), false
// edges would appear along row 0 and column 0. For the same reason a border around the whole
// screen draws nothing, while a fill of that size covers it all.
const rectangle_case rectangle_cases[] = {
    {"FillIncludesBothCorners", 3, 10, 20, 14, 22, {{10, 20, 14, 22}}},
    {"BorderOf4x4", 2, 0, 0, 3, 3, {{0, 0, 3, 0}, {0, 3, 3, 3}, {0, 1, 0, 2}, {3, 1, 3, 2}}},
    {"BorderWithCornersSwapped",
     2,
     3,
     3,
     0,
     0,
     {{0, 0, 3, 0}, {0, 3, 3, 3}, {0, 1, 0, 2}, {3, 1, 3, 2}}},
    {"BorderOfOnePixel", 2, 7, 7, 7, 7, {{7, 7, 7, 7}}},
    {"FillOfOneRow", 3, 5, 9, 200, 9, {{5, 9, 200, 9}}},
    {"BorderOffTopLeft", 2, -5, -5, 5, 5, {{0, 5, 5, 5}, {5, 0, 5, 4}}},
    {"BorderOffBottomRight", 2, 310, 190, 330, 210, {{310, 190, 319, 190}, {310, 191, 310, 199}}},
    {"FillAroundTheScreen", 3, -10, -10, 400, 300, {{0, 0, 319, 199}}},
    {"BorderAroundTheScreenDrawsNothing", 2, -10, -10, 400, 300, {}},
    {"FillOffTheRightEdge", 3, 315, 0, 330, 1, {{315, 0, 319, 1}}},
    {"FillWhollyOffRight", 3, 400, 10, 500, 20, {}},
    {"BorderWhollyOffTopLeft", 2, -20, -20, -1, -1, {}},
    {"FillWhollyBelow", 3, 0, 200, 319, 210, {}},
};

INSTANTIATE_TEST_SUITE_P(Rectangles, Rectangle, ::testing::ValuesIn(rectangle_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct line_case {
    const char* name;
    short x0, y0, x1, y1;
    // The visible part of the line, with the smaller coordinate first whichever way the line was
    // drawn. One rectangle is enough because the cases are all horizontal, vertical or a single
    // point; a slanted line could not be described this way. No value means nothing is drawn.
    std::optional<rect> expected;
};

class LineTo : public Machine, public ::testing::WithParamInterface<line_case> {};

TEST_P(LineTo, DrawsBothEndsAndEverythingBetween) {
    const line_case& t = GetParam();
    dos::_setcolor(12);
    dos::_moveto(t.x0, t.y0);
    dos::_lineto(t.x1, t.y1);
    std::vector<rect> rs;
    if (t.expected) rs.push_back(*t.expected);
    EXPECT_TRUE(video_is(frame_with(0, rs, 12)));
}

// Both end points are drawn in either direction, so Leftward from 30 to 25 sets six pixels. A line
// that starts or ends off the screen keeps its visible part: from x -5 to 5, pixels 0 to 5 are
// set.
const line_case line_cases[] = {
    {"Rightward", 10, 10, 20, 10, rect{10, 10, 20, 10}},
    {"Leftward", 30, 5, 25, 5, rect{25, 5, 30, 5}},
    {"Downward", 7, 100, 7, 150, rect{7, 100, 7, 150}},
    {"Upward", 319, 199, 319, 0, rect{319, 0, 319, 199}},
    {"SinglePoint", 3, 3, 3, 3, rect{3, 3, 3, 3}},
    {"FromOffLeft", -5, 50, 5, 50, rect{0, 50, 5, 50}},
    {"PastBottom", 100, 195, 100, 205, rect{100, 195, 100, 199}},
    {"WholeRow", 0, 199, 319, 199, rect{0, 199, 319, 199}},
    {"WhollyOff", 330, 10, 400, 10, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Lines, LineTo, ::testing::ValuesIn(line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Machine, LineToMakesItsEndTheCurrentPosition) {
    dos::_setcolor(5);
    dos::_moveto(10, 10);
    dos::_lineto(20, 10);
    dos::_lineto(20, 15);
    dos::_setcolor(6);
    dos::_lineto(10, 15);
    auto expected = frame_with(0, {{10, 10, 20, 10}, {20, 11, 20, 15}}, 5);
    // Written after the rectangles because the lines share the corner (20, 15): the second line
    // sets it to 5, then the third starts there and sets it to 6.
    for (int x = 10; x <= 20; ++x) expected[15 * 320 + x] = 6;
    EXPECT_TRUE(video_is(expected));
}

TEST_F(Machine, SetColorAppliesToLaterShapesOnly) {
    dos::_setcolor(3);
    dos::_rectangle(dos::rectangle_fill, 0, 0, 1, 0);
    dos::_setcolor(200);
    dos::_rectangle(dos::rectangle_fill, 2, 0, 3, 0);
    const auto now = headless::current_video();
    EXPECT_EQ(now.at(0, 0), 3);
    EXPECT_EQ(now.at(1, 0), 3);
    EXPECT_EQ(now.at(2, 0), 200);
    EXPECT_EQ(now.at(3, 0), 200);
}

TEST(TextPosition, SetTextPositionIsSeenByTheBackend) {
    headless::reset();
    dos::_settextposition(12, 40);
    EXPECT_EQ(headless::text_position_now().row, 12);
    EXPECT_EQ(headless::text_position_now().column, 40);
}

//------------------------------------------------------------------------------------
// DAC and retrace
//------------------------------------------------------------------------------------
TEST_F(Machine, DacKeepsSixBitsOfEachComponent) {
    const std::uint8_t rgb[6] = {64, 65, 127, 255, 63, 0};
    dos::dac_write_block(10, 2, rgb);
    std::uint8_t back[6] = {};
    dos::dac_read_block(10, 2, back);
    // Only the low six bits survive, with no clamping: 64 becomes 0, 65 becomes 1, and both 127
    // and 255 become 63.
    EXPECT_EQ(std::vector<int>(back, back + 6), (std::vector<int>{0, 1, 63, 63, 63, 0}));
    // The list holds just this write. The palette loaded by the fixture's mode set is not in it,
    // nor is the read.
    ASSERT_EQ(headless::dac_writes().size(), 1u);
    EXPECT_EQ(headless::dac_writes()[0].first, 10u);
    EXPECT_EQ(headless::dac_writes()[0].count, 2u);
}

// Entry 250 starts at byte 750, so of the ten entries given only six, bytes 750 to 767, fit. The
// first loop also shows that the other four do not wrap round to entry 0.
TEST_F(Machine, DacBlockWritePastEntry255StopsAtTheEnd) {
    std::vector<std::uint8_t> rgb(30, 33);
    std::array<std::uint8_t, 768> before{};
    dos::dac_read_block(0, 256, before.data());
    dos::dac_write_block(250, 10, rgb.data());
    std::array<std::uint8_t, 768> after{};
    dos::dac_read_block(0, 256, after.data());
    for (int i = 0; i < 750; ++i) ASSERT_EQ(after[i], before[i]) << i;
    for (int i = 750; i < 768; ++i) ASSERT_EQ(after[i], 33) << i;
}

TEST(DacExpansion, SixBitsBecomeEightAsTheDisplayShowsThem) {
    EXPECT_EQ(dos::dac_to_8bit(0), 0);
    // Full scale has to reach 255. A plain shift left by two would give 252 here, and 128 instead
    // of 130 for 32.
    EXPECT_EQ(dos::dac_to_8bit(63), 255);
    EXPECT_EQ(dos::dac_to_8bit(32), 130);
    // Bits above the sixth are ignored, so 65 gives the same result as 1.
    EXPECT_EQ(dos::dac_to_8bit(64 + 1), dos::dac_to_8bit(1));
}

// Reading the status port is what moves the emulated beam, so a program that spins until retrace
// gets on even though the clock stands still. The loop counts both edges, because such programs
// may wait for the end of one retrace and then for the start of the next. The limit of 1000 reads
// lets the test fail rather than hang if the bit never changes.
TEST(Retrace, PollingTheStatusPortSeesRetracesComeAndGoWithoutTheClock) {
    headless::reset();
    const auto clock = headless::clock_ms();
    int begun = 0, ended = 0;
    bool was = (dos::inp(dos::input_status_port) & dos::retrace_bit) != 0;
    for (int i = 0; i < 1000 && (begun < 3 || ended < 3); ++i) {
        const bool now = (dos::inp(dos::input_status_port) & dos::retrace_bit) != 0;
        if (now && !was) ++begun;
        if (!now && was) ++ended;
        was = now;
    }
    EXPECT_GE(begun, 3);
    EXPECT_GE(ended, 3);
    EXPECT_GE(headless::retrace_count(), 3u);
    EXPECT_EQ(headless::clock_ms(), clock);
}

TEST(Retrace, RetraceCountGrowsByOnePerRetraceBegun) {
    headless::reset();
    const auto start = headless::retrace_count();
    int begun = 0;
    // Taken as outside retrace, so if the very first read has the bit set it counts as a retrace
    // begun.
    bool was = false;
    for (int i = 0; i < 200; ++i) {
        const bool now = (dos::inp(dos::input_status_port) & dos::retrace_bit) != 0;
        if (now && !was) ++begun;
        was = now;
    }
    ASSERT_GT(begun, 0);
    EXPECT_EQ(headless::retrace_count() - start, static_cast<std::uint64_t>(begun));
    // Each of the 200 polls is counted once, whether or not the retrace bit was set.
    EXPECT_EQ(headless::port_reads(), 200u);
}

// Each placement is checked with the first read after it, since further reads move the beam on.
TEST(Retrace, SetInRetracePlacesTheBeam) {
    headless::reset();
    headless::set_in_retrace(true);
    EXPECT_NE(dos::inp(dos::input_status_port) & dos::retrace_bit, 0);
    headless::set_in_retrace(false);
    EXPECT_EQ(dos::inp(dos::input_status_port) & dos::retrace_bit, 0);
}

TEST(Retrace, OtherPortsAreNotCountedAsStatusReads) {
    headless::reset();
    dos::inp(0x60);
    EXPECT_EQ(headless::port_reads(), 0u);
}

TEST(Interrupts, DisableAndEnableAreSeenByTheBackend) {
    headless::reset();
    EXPECT_TRUE(headless::interrupts_enabled());
    dos::_disable();
    EXPECT_FALSE(headless::interrupts_enabled());
    dos::_enable();
    EXPECT_TRUE(headless::interrupts_enabled());
}

//------------------------------------------------------------------------------------
// Keyboard
//------------------------------------------------------------------------------------
TEST(Keyboard, ExtendedKeysArriveAsZeroThenTheScanCode) {
    headless::reset();
    EXPECT_EQ(dos::kbhit(), 0);
    headless::extended_key(machine::scan::up);
    headless::key('a');
    headless::key(200);
    headless::type("Z%");
    EXPECT_NE(dos::kbhit(), 0);
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_NE(dos::kbhit(), 0);
    EXPECT_EQ(dos::getch(), 0x48);
    EXPECT_EQ(dos::getch(), 'a');
    // Codes above 127 come back as positive numbers, not sign-extended to -56.
    EXPECT_EQ(dos::getch(), 200);
    EXPECT_EQ(dos::getch(), 'Z');
    EXPECT_EQ(dos::getch(), '%');
    EXPECT_EQ(dos::kbhit(), 0);
    EXPECT_EQ(headless::keys_waiting(), 0);
}

TEST(Keyboard, KbhitDoesNotTakeTheKey) {
    headless::reset();
    headless::key(27);
    for (int i = 0; i < 3; ++i) EXPECT_NE(dos::kbhit(), 0);
    EXPECT_EQ(headless::keys_waiting(), 1);
    EXPECT_EQ(dos::getch(), 27);
}

// With nothing waiting, getch() returns Esc (27) at once instead of blocking, and the count lets a
// test notice that the program read more keys than it was given.
TEST(Keyboard, GetchOnAnEmptyBufferGetsEscAndIsCounted) {
    headless::reset();
    EXPECT_EQ(dos::getch(), 27);
    EXPECT_EQ(headless::empty_getch_count(), 1u);
}

//------------------------------------------------------------------------------------
// Clock, random numbers and console
//------------------------------------------------------------------------------------
TEST(Clock, MovesOnlyWhenTold) {
    headless::reset();
    headless::set_clock(1000, 500);
    dos::timeb t{};
    dos::ftime(&t);
    EXPECT_EQ(t.time, 1000);
    EXPECT_EQ(t.millitm, 500);
    // A second reading with no advance between gives the same time, so reading the clock does not
    // move it.
    dos::timeb again{};
    dos::ftime(&again);
    EXPECT_EQ(again.time, 1000);
    EXPECT_EQ(again.millitm, 500);
    // 500 + 600 = 1100 ms, so the milliseconds must carry: one second more and 100 ms left over.
    headless::advance_clock(600);
    dos::ftime(&t);
    EXPECT_EQ(t.time, 1001);
    EXPECT_EQ(t.millitm, 100);
    EXPECT_EQ(headless::clock_ms(), 1001100u);
    std::int32_t seconds = 0;
    // The seconds are both returned and stored through the pointer, and the two must agree.
    EXPECT_EQ(dos::time(&seconds), 1001);
    EXPECT_EQ(seconds, 1001);
}

TEST(Clock, MillisecondCountWrapsModulo2To32) {
    headless::reset();
    headless::set_clock(4294968, 0); // 4294968000 ms, just past 2^32
    // The difference is 704, what is left of the count after it wraps.
    EXPECT_EQ(headless::clock_ms(), 4294968000u - 4294967296u);
}

TEST(Clock, AutoAdvanceMovesTheClockAtEachPresent) {
    headless::reset();
    headless::set_clock(10, 0);
    headless::set_auto_advance(14);
    std::vector<std::uint8_t> frame(64000);
    dos::present_frame(frame.data());
    dos::present_frame(frame.data());
    // 10 s is 10000 ms, and two presents add 14 ms each.
    EXPECT_EQ(headless::clock_ms(), 10028u);
}

TEST(Random, SeedDecidesTheSequenceAndValuesStayIn0To32767) {
    headless::reset();
    std::vector<int> first;
    for (int i = 0; i < 100; ++i) first.push_back(dos::rand());
    // Seeding with 1 must start again the very sequence that followed the reset, although 100
    // numbers have been drawn since.
    dos::srand(1);
    std::vector<int> again;
    for (int i = 0; i < 100; ++i) again.push_back(dos::rand());
    EXPECT_EQ(first, again); // reset seeds with 1
    dos::srand(12345);
    std::vector<int> other;
    for (int i = 0; i < 100; ++i) other.push_back(dos::rand());
    EXPECT_NE(other, first);
    for (int v : first) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 32767);
    }
}

TEST(Console, PrintfIsCapturedAndReturnsTheLength) {
    headless::reset();
    // The length counts the text after formatting: 24 characters with 17 in place of %d, plus the
    // newline.
    EXPECT_EQ(dos::printf("error allocating font %d\n", 17), 25);
    EXPECT_EQ(headless::console(), "error allocating font 17\n");
    // Long enough to show up an output path that cuts text to a small fixed buffer. The result
    // must also be appended to what the console already holds.
    std::string long_text(2000, 'x');
    dos::printf("%s", long_text.c_str());
    EXPECT_EQ(headless::console(), "error allocating font 17\n" + long_text);
    headless::clear_console();
    EXPECT_EQ(headless::console(), "");
}

//------------------------------------------------------------------------------------
// Allocation
//------------------------------------------------------------------------------------
TEST(Allocation, BlocksComeZeroFilledAndMayExceed64K) {
    headless::reset();
    auto* a = static_cast<std::uint8_t*>(dos::halloc(70000, 1));
    ASSERT_NE(a, nullptr);
    // Fills the block before releasing it, so that if the next one reuses the same memory, zeros
    // there show it was cleared and not merely fresh. Both blocks are larger than 65536 bytes:
    // 70000, and 256 * 300 = 76800.
    std::memset(a, 0xFF, 70000);
    dos::hfree(a);
    auto* b = static_cast<std::uint8_t*>(dos::halloc(256, 300));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(std::all_of(b, b + 256 * 300, [](auto v) { return v == 0; }));
    ASSERT_EQ(headless::allocations().size(), 2u);
    EXPECT_EQ(headless::allocations()[0].bytes, 70000u);
    EXPECT_EQ(headless::allocations()[1].bytes, 76800u);
    dos::hfree(b);
    // Released blocks stay in the list, in the order they were handed out, each with its count of
    // releases.
    EXPECT_EQ(headless::allocations()[0].releases, 1);
    EXPECT_EQ(headless::allocations()[1].releases, 1);
    EXPECT_EQ(headless::bad_releases(), 0u);
}

TEST(Allocation, SizesThatDoNotMultiplyOutGetNothing) {
    // 2^44 + 1 blocks of 1 MiB wrap around to 1 MiB in 64 bits: a block that small handed out
    // for that request would be written far past its end. Where a long has 32 bits
    // (Windows), 2^30 + 1 blocks of 16 GiB wrap around to 16 GiB.
    headless::reset();
    struct row {
        long count;
        std::size_t size;
    };
    // Taking one from the number of value bits keeps (1L << wrap) + 1 within a long: wrap is 44
    // where long has 64 bits and 30 where it has 32. With a block size of 2^(64 - wrap), the
    // product passes 2^64 by exactly one block.
    constexpr int wrap = std::min(44, std::numeric_limits<long>::digits - 1);
    // Used for a product that does not wrap but is still too large. With a 64-bit long the size
    // works out as 1 + 1 = 2, and the request as 2^64 - 2 bytes, which fits in 64 bits yet is
    // beyond the largest ptrdiff_t. A check for wrapping alone would let it through.
    constexpr long most = std::numeric_limits<long>::max();
    const row rows[] = {
        {(1L << wrap) + 1, std::size_t{1} << (64 - wrap)},
        // The most blocks a count can ask for, each just big enough to pass the largest block.
        {most, static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max() / most) + 1},
        {-1, 16},
        {0, 16},
        {16, 0},
    };
    for (const row& r : rows) EXPECT_EQ(dos::halloc(r.count, r.size), nullptr) << r.count;
    EXPECT_TRUE(headless::allocations().empty());
    // A refused request adds to the attempts but not to the list of allocations.
    EXPECT_EQ(headless::allocation_attempts(), std::size(rows)) << "each still counts as a try";
}

TEST(Allocation, TheNthAllocationFailsAndTheOthersDoNot) {
    headless::reset();
    void* first = dos::halloc(1, 8);
    // The number counts from this call, not from the reset: one allocation was already made, and
    // it is b, the second after the call and the third in all, that fails.
    headless::fail_allocation(2);
    void* a = dos::halloc(1, 8);
    void* b = dos::halloc(1, 8);
    void* c = dos::halloc(1, 8);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(headless::allocation_attempts(), 4u);
    EXPECT_EQ(headless::allocations().size(), 3u); // the failed one is not listed
    for (void* p : {first, a, c}) dos::hfree(p);
    EXPECT_EQ(headless::bad_releases(), 0u);
}

TEST(Allocation, FailingFromTheNthOnFailsEveryLaterOne) {
    headless::reset();
    headless::fail_allocations_from(2);
    void* a = dos::halloc(1, 8);
    EXPECT_NE(a, nullptr);
    // Unlike fail_allocation, which lets the next request succeed, this keeps failing until told
    // otherwise.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dos::halloc(1, 8), nullptr) << i;
    dos::hfree(a);
}

// Releasing null counts as nothing. A second release of the same block raises that block's own
// count to 2 and also counts as bad, and so does releasing an address that halloc never gave out,
// here that of a local variable.
TEST(Allocation, BadReleasesAreCountedAndNullIsIgnored) {
    headless::reset();
    void* a = dos::halloc(4, 4);
    dos::hfree(nullptr);
    EXPECT_EQ(headless::bad_releases(), 0u);
    dos::hfree(a);
    dos::hfree(a);
    EXPECT_EQ(headless::bad_releases(), 1u);
    EXPECT_EQ(headless::allocations()[0].releases, 2);
    int not_from_halloc = 0;
    dos::hfree(&not_from_halloc);
    EXPECT_EQ(headless::bad_releases(), 2u);
}

//------------------------------------------------------------------------------------
// Mouse driver
//------------------------------------------------------------------------------------
dos::mouse_regs call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                     std::uint16_t dx = 0, std::uint16_t es = 0) {
    dos::mouse_regs in{ax, bx, cx, dx, es}, out{};
    dos::int33(in, out);
    return out;
}

TEST(MouseDriver, CountsColumnsInHalfPixelsAndRecordsEveryCall) {
    headless::reset();
    // move_mouse takes screen pixels, 0 to 319 across, but the driver reports columns from 0 to
    // 639, so 160 is read back as 320. Rows are not scaled. move_mouse_raw takes the driver's own
    // units.
    headless::move_mouse(160, 100);
    auto out = call(3);
    EXPECT_EQ(out.cx, 320);
    EXPECT_EQ(out.dx, 100);
    EXPECT_EQ(out.bx, 0);
    headless::move_mouse_raw(639, 199);
    out = call(3);
    EXPECT_EQ(out.cx, 639);
    EXPECT_EQ(out.dx, 199);
    headless::move_mouse(1000, -50); // the driver keeps the pointer inside its range
    out = call(3);
    EXPECT_EQ(out.cx, 639);
    EXPECT_EQ(out.dx, 0);
    // Only the three driver calls are recorded; moving the mouse from the test side is not a call.
    ASSERT_EQ(headless::mouse_calls().size(), 3u);
    EXPECT_EQ(headless::mouse_calls()[2].in.ax, 3);
    EXPECT_EQ(headless::mouse_calls()[2].out.cx, 639);
}

// A press let go before the program read it lasts as long as an ordinary click: two reads
// and short_press_ms of the clock. One held that long is up at the next read.
TEST(MouseDriver, APressReleasedBeforeTheReadLastsAsAnOrdinaryClick) {
    headless::reset();
    headless::set_buttons(1);
    headless::set_buttons(0);
    EXPECT_EQ(call(3).bx, 1);
    EXPECT_EQ(call(3).bx, 1) << "read twice";
    // Two reads have been made by now, but the clock has not moved, so the press must still show.
    // Both conditions have to be met.
    EXPECT_EQ(call(3).bx, 1) << "not yet as long as a click";
    headless::advance_clock(machine::short_press_ms);
    EXPECT_EQ(call(3).bx, 0);
    // This press is held while it is read twice and the clock runs on, so it has already lasted
    // its time and the release shows at the very next read.
    headless::set_buttons(6);
    EXPECT_EQ(call(3).bx, 6);
    EXPECT_EQ(call(3).bx, 6);
    headless::advance_clock(machine::short_press_ms);
    headless::set_buttons(0);
    EXPECT_EQ(call(3).bx, 0);
}

TEST(MouseDriver, SetPositionAndLimits) {
    headless::reset();
    // Function 4 takes the driver's own columns, so 100 is read back as 100 and not doubled.
    call(4, 0, 100, 50);
    auto out = call(3);
    EXPECT_EQ(out.cx, 100);
    EXPECT_EQ(out.dx, 50);
    // The limits become columns 40 to 200 and rows 10 to 60. The pointer at (100, 50) is inside
    // them and so stays put; a later move to (0, 199) is pulled in to (40, 60).
    call(7, 0, 200, 40); // limits given in either order
    call(8, 0, 60, 10);
    out = call(3);
    EXPECT_EQ(out.cx, 100);
    EXPECT_EQ(out.dx, 50);
    headless::move_mouse_raw(0, 199);
    out = call(3);
    EXPECT_EQ(out.cx, 40);
    EXPECT_EQ(out.dx, 60);
    EXPECT_EQ(call(0).ax, 0xFFFF); // reset: driver present, limits back to the screen
    headless::move_mouse_raw(639, 199);
    out = call(3);
    EXPECT_EQ(out.cx, 639);
    EXPECT_EQ(out.dx, 199);
}

// A global because the handler is a plain function without arguments and has nowhere else to
// count. The test sets it to zero before use, since it would otherwise keep its value between runs
// in one process.
int handler_entries = 0;
void counting_handler() {
    ++handler_entries;
}

TEST(MouseDriver, ExchangeInstallsAHandlerEnteredOnMaskedEventsOnly) {
    headless::reset();
    handler_entries = 0;
    std::uint16_t seg = 0, off = 0;
    dos::far_address(counting_handler, seg, off);
    // A zero segment would look the same as no handler in the checks on es below.
    ASSERT_NE(seg, 0);
    // The event mask goes in cx and the handler's address in es:dx. The call hands back the
    // previous mask and address in the same registers, all zero after a reset.
    auto out = call(0x14, 0, 0x02, off, seg); // left press only
    EXPECT_EQ(out.cx, 0);
    EXPECT_EQ(out.es, 0);
    EXPECT_EQ(out.dx, 0);
    headless::move_mouse(10, 10);
    EXPECT_EQ(handler_entries, 0);
    headless::set_buttons(2);
    EXPECT_EQ(handler_entries, 0);
    // The right button is already down from the step before, so only the left one is newly
    // pressed, and that matches the mask. Releasing both afterwards must not enter the handler, as
    // the mask holds no release event.
    headless::set_buttons(3);
    EXPECT_EQ(handler_entries, 1);
    headless::set_buttons(0);
    EXPECT_EQ(handler_entries, 1);
    // An exchange with mask and address zero removes the handler and returns the one installed
    // above. The left press that follows would have matched the old mask, so an unchanged count
    // shows that the handler is gone.
    out = call(0x14, 0, 0, 0, 0);
    EXPECT_EQ(out.cx, 0x02);
    EXPECT_EQ(out.es, seg);
    EXPECT_EQ(out.dx, off);
    headless::set_buttons(1);
    EXPECT_EQ(handler_entries, 1);
}

} // namespace
