// Unit tests of the mouse unit: the int 0x33 driver calls and their register values, the
// event handler, and the software pointer's save, draw and restore.
#include "kit/graphics.h"
#include "kit/mouse.h"
#include "kit/palette.h"
#include "kit_test_support.h"
#include "platform/common/machine.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kit_test::guarded_screen;
using kit_test::same_frame;

// Hands out the driver log by reference, so a size read after an action includes the calls that
// action made. Tests that start from a non-empty log keep the earlier size as the index of the
// next call.
const std::vector<headless::driver_call>& calls() {
    return headless::mouse_calls();
}

// The function number the unit asked for: AH is 0 in every call it makes.
int function_of(const headless::driver_call& c) {
    // AX is returned whole, not masked to its low byte, so a stray bit in AH makes the comparison
    // fail instead of being hidden.
    return c.in.ax;
}

//------------------------------------------------------------------------------------
// read_mouse
//------------------------------------------------------------------------------------
struct reading_case {
    // Becomes the test's name suffix through the lambda at the instantiation, so it must be unique
    // and hold no spaces or punctuation.
    const char* name;
    // hx is a driver column, which runs to 639 and counts two per pixel; y is already a pixel row.
    // In buttons, bit 0 is left, bit 1 right and bit 2 middle.
    int hx, y, buttons;
    std::uint16_t x_px, y_px;
    // Expected mouse_1, mouse_2 and mouse_3 after read_mouse, as plain 0 or 1 and not as the
    // masked bit.
    std::uint8_t left, right, middle;
};

class ReadMouse : public ::testing::TestWithParam<reading_case> {};

// One polled reading, traced for LeftAndMiddleHeld: driver column 321 halves to 160 with the
// remainder dropped, and button word 5 is 1 + 4, so the left and middle flags become 1 and the
// right one stays 0.
TEST_P(ReadMouse, HalvesTheColumnAndSplitsTheButtonWord) {
    const reading_case& t = GetParam();
    headless::reset();
    // The raw form takes driver columns, so odd values can be fed in; move_mouse takes pixel
    // columns and could not produce them.
    headless::move_mouse_raw(t.hx, t.y);
    headless::set_buttons(t.buttons);
    read_mouse();
    // ASSERT rather than EXPECT, because the next line indexes the log and would run past its end
    // if no call had been made.
    ASSERT_EQ(calls().size(), 1u);
    const auto& c = calls()[0];
    EXPECT_EQ(c.in.ax, 3);
    EXPECT_EQ(c.in.bx, 0);
    EXPECT_EQ(c.in.cx, 0);
    EXPECT_EQ(c.in.dx, 0);
    EXPECT_EQ(mouse_x, t.x_px);
    EXPECT_EQ(mouse_y, t.y_px);
    EXPECT_EQ(mouse_1, t.left);
    EXPECT_EQ(mouse_2, t.right);
    EXPECT_EQ(mouse_3, t.middle);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, ReadMouse,
    ::testing::Values(reading_case{"BottomRight", 639, 199, 0, 319, 199, 0, 0, 0},
                      reading_case{"HalfPixelOneIsColumn0", 1, 0, 0, 0, 0, 0, 0, 0},
                      reading_case{"Centre", 320, 100, 0, 160, 100, 0, 0, 0},
                      reading_case{"LeftHeld", 320, 100, 1, 160, 100, 1, 0, 0},
                      reading_case{"RightHeld", 320, 100, 2, 160, 100, 0, 1, 0},
                      reading_case{"MiddleHeld", 320, 100, 4, 160, 100, 0, 0, 1},
                      reading_case{"LeftAndMiddleHeld", 321, 5, 5, 160, 5, 1, 0, 1},
                      reading_case{"AllHeld", 2, 1, 7, 1, 1, 1, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Zeros must be written for buttons that are up, not just ones for buttons that are down; the
// reads made with 7 held give the last read something to clear.
TEST(ReadMouse, ReleasingAllButtonsClearsTheFlags) {
    headless::reset();
    headless::set_buttons(7);
    read_mouse();
    read_mouse();
    headless::advance_clock(machine::short_press_ms); // a click of ordinary length
    headless::set_buttons(0);
    read_mouse();
    EXPECT_EQ(mouse_1, 0);
    EXPECT_EQ(mouse_2, 0);
    EXPECT_EQ(mouse_3, 0);
}

//------------------------------------------------------------------------------------
// The other driver calls
//------------------------------------------------------------------------------------
TEST(DriverCalls, RestrictMouseDoublesColumnsForFunction7AndPassesRowsToFunction8) {
    headless::reset();
    // Each restrict_mouse call makes two driver calls, columns first and rows second, with the
    // minimum in CX and the maximum in DX. Two calls therefore fill log entries 0 to 3; the second
    // one's columns 10 to 100 go out as 20 to 200, while its rows 20 to 150 go out unchanged.
    restrict_mouse(0, 0, 319, 199);
    restrict_mouse(10, 20, 100, 150);
    ASSERT_EQ(calls().size(), 4u);
    EXPECT_EQ(function_of(calls()[0]), 7);
    EXPECT_EQ(calls()[0].in.cx, 0);
    EXPECT_EQ(calls()[0].in.dx, 638);
    EXPECT_EQ(function_of(calls()[1]), 8);
    EXPECT_EQ(calls()[1].in.cx, 0);
    EXPECT_EQ(calls()[1].in.dx, 199);
    EXPECT_EQ(function_of(calls()[2]), 7);
    EXPECT_EQ(calls()[2].in.cx, 20);
    EXPECT_EQ(calls()[2].in.dx, 200);
    EXPECT_EQ(function_of(calls()[3]), 8);
    EXPECT_EQ(calls()[3].in.cx, 20);
    EXPECT_EQ(calls()[3].in.dx, 150);
    // The driver now keeps the pointer inside the limits.
    headless::move_mouse(300, 190);
    // The requested position (300, 190) lies outside the second rectangle on both axes, so the
    // reading comes back as its far corner. The driver's column limit of 200 is halved to 100
    // here.
    read_mouse();
    EXPECT_EQ(mouse_x, 100);
    EXPECT_EQ(mouse_y, 150);
}

TEST(DriverCalls, PositionMousePassesDoubledColumnAndRow) {
    headless::reset();
    position_mouse(160, 100);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(function_of(calls()[0]), 4);
    EXPECT_EQ(calls()[0].in.cx, 320);
    EXPECT_EQ(calls()[0].in.dx, 100);
    // A round trip at the last column: 319 goes out as 638 and read_mouse halves it back to 319,
    // so doubling and halving must agree.
    position_mouse(319, 7);
    read_mouse();
    EXPECT_EQ(mouse_x, 319);
    EXPECT_EQ(mouse_y, 7);
}

// The pair is the argument given to set_mouse and the AX value expected at the driver.
class SetMouse : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(SetMouse, PassesOnlyTheLow8BitsAsTheFunction) {
    headless::reset();
    set_mouse(static_cast<std::int16_t>(GetParam().first));
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].in.ax, GetParam().second);
}

// 258 is 0x102, so 2 remains; -1 is 0xFFFF, so 0xFF remains and sign extension must not reach AH;
// 0x1407 leaves 7, its upper byte being dropped.
INSTANTIATE_TEST_SUITE_P(Functions, SetMouse,
                         ::testing::Values(std::pair(258, 2), std::pair(0, 0), std::pair(3, 3),
                                           std::pair(-1, 0xFF), std::pair(0x1407, 7)));

//------------------------------------------------------------------------------------
// Event handler
//------------------------------------------------------------------------------------
void other_handler() {}

// Needs a process of its own, as every case has under ctest: the kept values are those
// of program start.
TEST(MouseHandler, RemoveWithoutInstallHandsBackMask0AndANullAddress) {
    headless::reset();
    // The kept mask, segment and offset go back in CX, ES and DX, the same registers that install
    // uses.
    remove_mouse_handler();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(function_of(calls()[0]), 0x14);
    EXPECT_EQ(calls()[0].in.cx, 0);
    EXPECT_EQ(calls()[0].in.es, 0);
    EXPECT_EQ(calls()[0].in.dx, 0);
}

// Function 0x14 is an exchange: it takes a new mask and address and returns the previous ones in
// the same registers. Install must keep what came back, since remove hands exactly those values
// over again.
TEST(MouseHandler, InstallExchangesForMask127AndKeepsWhatWasThereForRemove) {
    headless::reset();
    std::uint16_t seg = 0, off = 0;
    dos::far_address(other_handler, seg, off);
    // The fields are in the order AX, BX, CX, DX, ES, so the mask comes third and the handler's
    // offset precedes its segment.
    dos::mouse_regs in{0x14, 0, 0x1F, off, seg}, out{};
    dos::int33(in, out); // someone else's handler was in place before ours
    // Counted after the direct int33 call above, which is logged too; index `before` is then the
    // install call and `before + 1` the remove call.
    const auto before = calls().size();

    install_mouse_handler();
    ASSERT_EQ(calls().size(), before + 1);
    const auto& c = calls()[before];
    std::uint16_t our_seg = 0, our_off = 0;
    dos::far_address(mouse_handler, our_seg, our_off);
    EXPECT_EQ(function_of(c), 0x14);
    EXPECT_EQ(c.in.cx, 127);
    EXPECT_EQ(c.in.es, our_seg);
    EXPECT_EQ(c.in.dx, our_off);
    EXPECT_NE(our_seg, 0);
    EXPECT_EQ(old_mouse_mask, 0x1F);
    EXPECT_EQ(old_mouse_segment, seg);
    EXPECT_EQ(old_mouse_offset, off);

    remove_mouse_handler();
    ASSERT_EQ(calls().size(), before + 2);
    const auto& r = calls()[before + 1];
    EXPECT_EQ(function_of(r), 0x14);
    EXPECT_EQ(r.in.cx, 0x1F);
    EXPECT_EQ(r.in.es, seg);
    EXPECT_EQ(r.in.dx, off);
    // The out registers show what the driver was holding until this call, which proves that
    // install had really put our handler in place.
    EXPECT_EQ(r.out.cx, 127); // ours was the one taken out
    EXPECT_EQ(r.out.es, our_seg);
}

TEST(MouseHandler, MovementStoresTheHalvedPositionAndPutsTheDriverOnTheEvenValue) {
    headless::reset();
    install_mouse_handler();
    const auto before = calls().size();
    // This one movement makes the handler ask for the position (function 3) and then set it
    // (function 4). Column 201 halves to 100 and is doubled again to 200, so the driver ends on
    // the column that matches the stored pixel exactly.
    headless::move_mouse_raw(201, 50);
    ASSERT_EQ(calls().size(), before + 2);
    EXPECT_EQ(function_of(calls()[before]), 3);
    EXPECT_EQ(function_of(calls()[before + 1]), 4);
    EXPECT_EQ(calls()[before + 1].in.cx, 200);
    EXPECT_EQ(calls()[before + 1].in.dx, 50);
    EXPECT_EQ(mouse_x, 100);
    EXPECT_EQ(mouse_y, 50);
    // Asks the driver directly instead of through read_mouse, whose halving would give 100 for
    // both 200 and 201.
    dos::mouse_regs in{3, 0, 0, 0, 0}, out{};
    dos::int33(in, out);
    EXPECT_EQ(out.cx, 200);
}

// Button word put into the driver and the values expected after the handler has run. Unlike
// read_mouse's flags, these keep the bit's own weight: 0, 1, 2 or 4.
struct handler_case {
    int buttons;
    std::uint8_t one, two, three; // mouse_1, mouse_2, mouse_3
};

class MouseHandlerButtons : public ::testing::TestWithParam<handler_case> {};

// The handler stores masked bits and gives the right button to mouse_3, the middle one
// to mouse_2.
TEST_P(MouseHandlerButtons, StoresTheMaskedBitsWithRightAndMiddleSwapped) {
    const handler_case& t = GetParam();
    headless::reset();
    install_mouse_handler();
    headless::move_mouse(30, 40);
    // The checks that follow come before any read_mouse, so they see what the handler stored by
    // itself. The position must also survive this event, which involves no movement.
    headless::set_buttons(t.buttons);
    EXPECT_EQ(mouse_status, t.buttons);
    EXPECT_EQ(mouse_1, t.one);
    EXPECT_EQ(mouse_2, t.two);
    EXPECT_EQ(mouse_3, t.three);
    EXPECT_EQ(mouse_x, 30);
    EXPECT_EQ(mouse_y, 40);
    read_mouse(); // the second read of the press, an ordinary click's length later
    headless::advance_clock(machine::short_press_ms);
    headless::set_buttons(0);
    EXPECT_EQ(mouse_status, 0);
    EXPECT_EQ(mouse_1, 0);
    EXPECT_EQ(mouse_2, 0);
    EXPECT_EQ(mouse_3, 0);
}

// Button word 5 has bits 0 and 2 set: mouse_1 gets 1, mouse_2 gets the middle bit as 4, and
// mouse_3 gets 0 because the right bit is clear.
INSTANTIATE_TEST_SUITE_P(Buttons, MouseHandlerButtons,
                         ::testing::Values(handler_case{1, 1, 0, 0}, handler_case{2, 0, 0, 2},
                                           handler_case{4, 0, 4, 0}, handler_case{5, 1, 4, 0},
                                           handler_case{7, 1, 4, 2}));

TEST(MouseHandler, DoesNothingWhileAnUploadIsUnderWay) {
    headless::reset();
    install_mouse_handler();
    headless::move_mouse(10, 20);
    // These values differ from anything the events below could store, so a single write by the
    // handler would show.
    mouse_x = 77;
    mouse_y = 66;
    mouse_status = 55;
    mouse_1 = mouse_2 = mouse_3 = 9;
    const auto before = calls().size();
    // A nonzero palette_flag must make the handler return before it touches the driver: the log
    // length is compared as well as the variables, so even a position query would fail the test.
    palette_flag = 1;
    headless::move_mouse(200, 150);
    headless::set_buttons(7);
    // The buttons are up again before the flag drops, so the movement that follows arrives with no
    // press pending.
    headless::set_buttons(0);
    palette_flag = 0;
    EXPECT_EQ(calls().size(), before);
    EXPECT_EQ(mouse_x, 77);
    EXPECT_EQ(mouse_y, 66);
    EXPECT_EQ(mouse_status, 55);
    EXPECT_EQ(mouse_1, 9);
    EXPECT_EQ(mouse_2, 9);
    EXPECT_EQ(mouse_3, 9);
    headless::move_mouse(201, 150); // once the flag is down, events count again
    EXPECT_EQ(mouse_x, 201);
    EXPECT_EQ(mouse_y, 150);
}

//------------------------------------------------------------------------------------
// The software pointer
//------------------------------------------------------------------------------------
const char* const arrow_rows[16] = {
    "11..............", "171.............", "1771............", "17771...........",
    "177771..........", "1777771.........", "17777771........", "177777771.......",
    "1777777771......", "17777777771.....", "177777777771....", "17777111111.....",
    "17771...........", "1771............", "171.............", "11..............",
};

std::uint8_t arrow_at(int c, int r) {
    // Arguments are column then row, but the table is indexed row first. A digit stands for its
    // own colour index, and '.' becomes 0, which the drawing treats as transparent.
    const char ch = arrow_rows[r][c];
    return ch == '.' ? 0 : static_cast<std::uint8_t>(ch - '0');
}

// A frame buffer full of zeros (which the pointer's own transparent index must not
// confuse with transparency when restoring) and other values.
std::uint8_t under_at(int x, int y) {
    // Every third pixel along a row is 0; the others wrap at 256. At (319, 199) the sum 518 is not
    // divisible by 3, so the value is 1595 + 2189 = 3784, stored as 200.
    return (x + y) % 3 == 0 ? 0 : static_cast<std::uint8_t>(x * 5 + y * 11);
}

// Computed afresh on each call and never read from the screen, so a stray write by the pointer
// code cannot leak into the expected picture.
std::vector<std::uint8_t> under_frame() {
    std::vector<std::uint8_t> f(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) f[y * 320 + x] = under_at(x, y);
    return f;
}

TEST(AllocateMouse, AllocatesTwoBlocksOf256BytesAndReleasesEachOnce) {
    headless::reset();
    ASSERT_EQ(allocate_mouse(), 1);
    EXPECT_EQ(headless::console(), "");
    // A reference to the log, not a copy: the release counts checked after free_mouse are read
    // through it. The cursor block must be requested first, as the failure tests below select a
    // block by its position.
    const auto& a = headless::allocations();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].block, mouse_cursor);
    EXPECT_EQ(a[0].bytes, 256u);
    EXPECT_EQ(a[1].block, mouse_background);
    EXPECT_EQ(a[1].bytes, 256u);
    free_mouse();
    EXPECT_EQ(a[0].releases, 1);
    EXPECT_EQ(a[1].releases, 1);
    EXPECT_EQ(headless::bad_releases(), 0u);
}

TEST(AllocateMouse, CursorFailurePrintsItsMessageAndLeavesNothingToRelease) {
    headless::reset();
    // Without this, addresses left by an earlier test could still be here when free_mouse runs
    // after the failed allocation.
    mouse_cursor = mouse_background = nullptr;
    headless::fail_allocation(1);
    EXPECT_EQ(allocate_mouse(), 0);
    EXPECT_EQ(headless::console(), "error allocating mouse cursor\n");
    free_mouse();
    EXPECT_TRUE(headless::allocations().empty());
    EXPECT_EQ(headless::bad_releases(), 0u);
}

TEST(AllocateMouse, BackgroundFailurePrintsItsMessageAndTheCursorIsStillReleased) {
    headless::reset();
    mouse_cursor = mouse_background = nullptr;
    // The first request succeeds and the second fails, so one block is logged. allocate_mouse
    // returns 0 but leaves the cursor allocated, and the caller still has to call free_mouse.
    headless::fail_allocation(2);
    EXPECT_EQ(allocate_mouse(), 0);
    EXPECT_EQ(headless::console(), "error allocating mouse background\n");
    ASSERT_EQ(headless::allocations().size(), 1u);
    EXPECT_EQ(headless::allocations()[0].block, mouse_cursor);
    free_mouse();
    EXPECT_EQ(headless::allocations()[0].releases, 1);
    EXPECT_EQ(headless::bad_releases(), 0u);
}

// Gives each pointer test a known arrow, a known picture and a marked save area. The member fb is
// constructed before SetUp and destroyed after TearDown, so `screen` points into the guarded
// buffer for the whole test.
class Pointer : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        ASSERT_EQ(allocate_mouse(), 1);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) mouse_cursor[r * 16 + c] = arrow_at(c, r);
        // 0xEE marks save-area bytes that have not been written, which lets tests check that
        // clipped positions are left alone.
        std::memset(mouse_background, 0xEE, 256);
        const auto f = under_frame();
        std::memcpy(screen, f.data(), 64000);
    }
    void TearDown() override { free_mouse(); }

    guarded_screen fb;
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from Pointer.
class PointerAt : public Pointer, public ::testing::WithParamInterface<std::pair<int, int>> {};

// Builds the expected picture pixel by pixel and compares it after drawing and again after hiding.
// At (310, 190) columns 310 to 319 and rows 190 to 199 are visible, so a 10 by 10 part is saved
// and the rest of the save area stays 0xEE.
TEST_P(PointerAt, UpdateSavesAndDrawsTheOnScreenPartAndHideRestoresIt) {
    const auto [px, py] = GetParam();
    mouse_x = static_cast<std::uint16_t>(px);
    mouse_y = static_cast<std::uint16_t>(py);
    update_mouse();

    auto drawn = under_frame();
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const int x = px + c, y = py + r;
            // Clipping on the right matters as much as at the bottom: in a linear buffer, column
            // 320 of one row is column 0 of the next, so an unclipped write would land in the
            // picture and miss the guards.
            const bool on_screen = x <= 319 && y <= 199;
            // The save area keeps a fixed stride of 16 even when the pointer is clipped; the saved
            // part is not packed together.
            const std::uint8_t saved = mouse_background[r * 16 + c];
            EXPECT_EQ(saved, on_screen ? under_at(x, y) : 0xEE)
                << "save area column " << c << " row " << r;
            if (on_screen && arrow_at(c, r) != 0) drawn[y * 320 + x] = arrow_at(c, r);
        }
    EXPECT_TRUE(same_frame(drawn, screen)) << "after update_mouse";

    hide_mouse();
    EXPECT_TRUE(same_frame(under_frame(), screen)) << "after hide_mouse";
    EXPECT_EQ(fb.first_guard_damage(), 0);
}

// Covers no clipping, right only, bottom only and both. At column 305 just one arrow column is
// lost (305 + 15 = 320), while (0, 199) leaves a single row and (319, 0) a single column.
INSTANTIATE_TEST_SUITE_P(Positions, PointerAt,
                         ::testing::Values(std::pair(0, 0), std::pair(319, 199),
                                           std::pair(310, 190), std::pair(100, 100),
                                           std::pair(305, 50), std::pair(50, 190),
                                           std::pair(0, 199), std::pair(319, 0)));

TEST_F(Pointer, AtTheBottomRightCornerOnlyTheTipIsSavedDrawnAndRestored) {
    mouse_x = 319;
    mouse_y = 199;
    update_mouse();
    auto expected = under_frame();
    expected[199 * 320 + 319] = 1;
    EXPECT_TRUE(same_frame(expected, screen));
    EXPECT_EQ(mouse_background[0], under_at(319, 199));
    // ASSERT stops at the first wrong byte, so a failure does not print up to 255 messages.
    for (int i = 1; i < 256; ++i) ASSERT_EQ(mouse_background[i], 0xEE) << i;
    hide_mouse();
    EXPECT_TRUE(same_frame(under_frame(), screen));
}

TEST_F(Pointer, AtTheTopLeftCornerTheWholeArrowIsDrawnWithItsTipAt0_0) {
    mouse_x = 0;
    mouse_y = 0;
    // With the tip at (0, 0), screen coordinates equal arrow columns and rows: (10, 10) and (11,
    // 10) are the last fill pixel and the outline in row 10.
    update_mouse();
    EXPECT_EQ(fb.at(0, 0), 1);
    EXPECT_EQ(fb.at(1, 1), 7);
    EXPECT_EQ(fb.at(10, 10), 7);
    EXPECT_EQ(fb.at(11, 10), 1);
    EXPECT_EQ(fb.at(1, 15), 1);
    EXPECT_EQ(fb.at(15, 0), under_at(15, 0));   // transparent
    EXPECT_EQ(fb.at(15, 15), under_at(15, 15)); // transparent
}

TEST_F(Pointer, RefreshOnlySavesAndShowOnlyDraws) {
    mouse_x = 40;
    mouse_y = 30;
    // Saving has to come before drawing; otherwise the save area would hold arrow pixels and
    // hiding would put them back.
    refresh_mouse();
    EXPECT_TRUE(same_frame(under_frame(), screen));
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            ASSERT_EQ(mouse_background[r * 16 + c], under_at(40 + c, 30 + r));
    show_mouse();
    auto drawn = under_frame();
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            if (arrow_at(c, r) != 0) drawn[(30 + r) * 320 + 40 + c] = arrow_at(c, r);
    EXPECT_TRUE(same_frame(drawn, screen));
}

TEST_F(Pointer, HideWritesBackSavedZerosOpaquely) {
    // With an all-zero picture the save area holds nothing but zeros. If hide_mouse skipped zeros
    // as the drawing does, the arrow would stay on screen.
    std::memset(screen, 0, 64000);
    mouse_x = 60;
    mouse_y = 60;
    update_mouse();
    // Confirms that the arrow was drawn, since a blank frame after hide_mouse would otherwise
    // prove nothing.
    EXPECT_EQ(fb.at(60, 60), 1);
    hide_mouse();
    EXPECT_TRUE(same_frame(std::vector<std::uint8_t>(64000, 0), screen));
}

} // namespace
