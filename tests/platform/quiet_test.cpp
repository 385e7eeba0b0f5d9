// When a present may sleep: the machine's verdict on the pass that composed the frame (a
// quiet pass saw nothing new and changed nothing), and the deadline the program named.
#include "platform/common/machine.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> frame(std::uint8_t fill) {
    return std::vector<std::uint8_t>(64000, fill);
}

// Function 3 of the mouse driver reads buttons and position. For the machine this call also marks
// what the program has seen, so the tests use it to make a pass that can be quiet.
dos::mouse_regs read_mouse() {
    dos::mouse_regs in{}, out{};
    in.ax = 3;
    dos::int33(in, out);
    return out;
}

// A program in mode 19 that has run two passes, each presenting the same frame and reading
// the mouse once, as the editor's frame cycle does.
void settled_program() {
    headless::reset();
    dos::_setvideomode(dos::mode_320x200x256);
    const auto f = frame(1);
    // A pass runs from one present to the next. The loop ends on a mouse read, so the next present
    // closes a pass that has read the mouse and drawn nothing new.
    for (int pass = 0; pass < 2; ++pass) {
        dos::present_frame(f.data());
        read_mouse();
    }
}

// One thing that can happen in a pass, and the verdict expected for it. The description also
// supplies the test name.
struct quiet_case {
    std::string what;
    std::function<void()> during_pass; // after the pass's mouse read, before its present
    bool quiet;
    bool new_frame = false; // the pass presents a frame with one pixel changed
};

class QuietPass : public ::testing::TestWithParam<quiet_case> {};

TEST_P(QuietPass, PresentSaysWhetherTheNextPassWouldSeeAnythingNew) {
    settled_program();
    // This present checks the starting point: without it, a program that was busy from the outset
    // would pass the busy cases for the wrong reason.
    dos::present_frame(frame(1).data());
    ASSERT_TRUE(machine::last_present.quiet) << "a settled program with nothing happening";
    read_mouse();
    GetParam().during_pass();
    auto f = frame(1);
    // Offset 31999 is row 99, column 319. A single changed pixel is enough to make the pass busy.
    if (GetParam().new_frame) f[31999] = 2;
    dos::present_frame(f.data());
    EXPECT_EQ(machine::last_present.quiet, GetParam().quiet);
}

// The verdict follows effects, not calls. Writing the DAC with the values it holds and reading the
// mouse again with no news both stay quiet, while a key counts whether it is waiting or already
// taken. Naming a deadline does not make a pass busy either.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuietPass,
    ::testing::Values(
        quiet_case{"nothing", [] {}, true}, quiet_case{"the frame changed", [] {}, false, true},
        quiet_case{"the DAC changed",
                   [] {
                       const std::uint8_t rgb[3] = {1, 2, 3};
                       dos::dac_write_block(7, 1, rgb);
                   },
                   false},
        quiet_case{"the DAC was written with what it holds",
                   [] {
                       std::uint8_t rgb[3];
                       dos::dac_read_block(7, 1, rgb);
                       dos::dac_write_block(7, 1, rgb);
                   },
                   true},
        quiet_case{"a key is waiting", [] { headless::key('a'); }, false},
        quiet_case{"a key was read",
                   [] {
                       headless::key('a');
                       dos::getch();
                   },
                   false},
        quiet_case{"the pointer moved after the read", [] { headless::move_mouse(10, 10); }, false},
        quiet_case{"a button went down after the read", [] { headless::set_buttons(1); }, false},
        quiet_case{"a press came and went after the read",
                   [] {
                       headless::set_buttons(2);
                       headless::set_buttons(0);
                   },
                   false},
        quiet_case{"a second read found a new position",
                   [] {
                       headless::move_mouse(10, 10);
                       read_mouse();
                   },
                   false},
        quiet_case{"a second read found nothing new", [] { read_mouse(); }, true},
        quiet_case{"the program set the pointer's position",
                   [] {
                       dos::mouse_regs in{}, out{};
                       in.ax = 4;
                       dos::int33(in, out);
                   },
                   false},
        quiet_case{"a deadline was named", [] { dos::wake_at(5); }, true}),
    [](const auto& info) {
        // Spaces are dropped because test names may not hold them, so two descriptions must still
        // differ without their spaces.
        std::string name;
        for (char c : info.param.what)
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

TEST(QuietPass, AHeldButtonKeepsEveryPassBusy) {
    settled_program();
    // Nothing changes from one pass to the next here; the button being down is itself what makes
    // them busy.
    headless::set_buttons(1);
    for (int pass = 0; pass < 5; ++pass) {
        read_mouse();
        dos::present_frame(frame(1).data());
        EXPECT_FALSE(machine::last_present.quiet) << "pass " << pass;
    }
    // Without this advance, the release would be held back as a short click and the next read
    // would still show the button down.
    headless::advance_clock(machine::short_press_ms); // longer than a short click
    headless::set_buttons(0);
    read_mouse(); // sees the release: this pass still counts as busy
    dos::present_frame(frame(1).data());
    EXPECT_FALSE(machine::last_present.quiet);
    // The first pass that starts with the release already seen is the first quiet one.
    read_mouse();
    dos::present_frame(frame(1).data());
    EXPECT_TRUE(machine::last_present.quiet);
}

TEST(QuietPass, NoPassIsQuietBeforeTheProgramReadsTheMouseOrAfterAModeChange) {
    headless::reset();
    dos::_setvideomode(dos::mode_320x200x256);
    const auto f = frame(0);
    for (int pass = 0; pass < 3; ++pass) {
        dos::present_frame(f.data());
        EXPECT_FALSE(machine::last_present.quiet) << "no mouse read yet, pass " << pass;
    }
    settled_program();
    dos::_setvideomode(dos::mode_320x200x256);
    read_mouse();
    // A frame of zeros matches the memory that the mode set cleared, so comparing it with that
    // memory would show no change. The mode change has to count by itself.
    dos::present_frame(frame(0).data());
    EXPECT_FALSE(machine::last_present.quiet);
}

TEST(QuietPass, AnInstalledEventHandlerKeepsEveryPassBusy) {
    settled_program();
    dos::mouse_regs in{}, out{};
    in.ax = 0x14;
    // The mask alone is set and the handler address stays zero, which is already enough to count
    // as installed.
    in.cx = 1;
    dos::int33(in, out);
    for (int pass = 0; pass < 3; ++pass) {
        read_mouse();
        dos::present_frame(frame(1).data());
        EXPECT_FALSE(machine::last_present.quiet) << "pass " << pass;
    }
}

TEST(Deadline, TheEarliestOfAPassCountsAndThePresentAfterForgetsIt) {
    settled_program();
    dos::wake_at(5000);
    dos::wake_at(4000);
    dos::wake_at(4500);
    // The deadlines are named before the present that ends the pass, which takes the smallest of
    // the three, 4000.
    read_mouse();
    dos::present_frame(frame(1).data());
    ASSERT_TRUE(machine::last_present.has_deadline);
    EXPECT_EQ(machine::last_present.deadline, 4000u);
    EXPECT_EQ(machine::ms_to_deadline(3750), 250u);
    EXPECT_EQ(machine::ms_to_deadline(4000), 0u);
    // One millisecond late must give 0, not the wrapped difference of 2^32 - 1, which would mean a
    // sleep of weeks.
    EXPECT_EQ(machine::ms_to_deadline(4001), 0u) << "a deadline just passed is due";
    read_mouse();
    dos::present_frame(frame(1).data());
    EXPECT_FALSE(machine::last_present.has_deadline) << "the pass named none";
}

TEST(Deadline, CountsAreComparedAcrossTheWrapOfTheMillisecondCount) {
    settled_program();
    dos::wake_at(100);         // just after the count wraps
    // This count lies 256 ms before the wrap and the other 100 ms after it, so it comes 356 ms
    // earlier although its number is larger.
    dos::wake_at(0xFFFFFF00u); // just before: earlier
    read_mouse();
    dos::present_frame(frame(1).data());
    EXPECT_EQ(machine::last_present.deadline, 0xFFFFFF00u);
    EXPECT_EQ(machine::ms_to_deadline(0xFFFFFE00u), 256u);
    // At 50 the deadline is 256 + 50 = 306 ms in the past, so nothing is left to wait for.
    EXPECT_EQ(machine::ms_to_deadline(50), 0u) << "already past, across the wrap";
}

} // namespace
