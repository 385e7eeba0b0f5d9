// The editor asleep: with nothing happening its frame cycle sleeps until input or its next
// deadline (the headless backend moves its clock as a real one would pass during the sleep),
// and everything the user sees keeps its timing: a key is answered in the pass after it
// arrives, cycling steps come no later than with every pass run, and a held button repeats
// exactly as the click gate paces it at 70 passes a second.
#include "editor_fixture.h"

#include "editor/editor.h"
#include "editor/mouse_commands.h"
#include "kit/palette.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

constexpr std::uint32_t pass_ms = 14; // about one 70 Hz period

class EditorAsleep : public fixture::EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        headless::set_clock(100000, 0);
        headless::set_auto_advance(pass_ms);
    }

    // Runs until the clock reaches `end_ms` (then Esc).
    void run_until(std::uint32_t end_ms) {
        auto watch = every_frame;
        every_frame = [watch, end_ms, this](std::size_t n) {
            if (watch) watch(n);
            if (!ended && headless::clock_ms() >= end_ms) {
                ended = true;
                headless::key(27);
            }
        };
        run(100000);
    }
    bool ended = false;
};

TEST_F(EditorAsleep, AKeyAfterALongSleepIsAnsweredInThePassAfterItArrives) {
    headless::sleep_when_quiet(true);
    headless::keep_frames(100000);
    at(1, [](std::size_t) { headless::key('p'); }); // cycling off: nothing left to wait for
    std::size_t woken = 0;                          // the quiet present the key ended
    std::map<std::size_t, int> color_after;
    every_frame = [&](std::size_t n) {
        color_after[n] = editing().current_color;
        if (woken == 0 && !headless::sleeps().empty() && !headless::sleeps().back().has_deadline &&
            headless::sleeps().back().frame == n) {
            woken = n;
            headless::advance_clock(60000); // a minute with nobody at the keyboard
            headless::key('+');
        }
    };
    run(60);
    ASSERT_NE(woken, 0u) << "the editor never slept";
    EXPECT_LE(woken, 5u) << "it sleeps within a few passes of the last change";
    EXPECT_EQ(color_after[woken], 7);
    EXPECT_EQ(color_after[woken + 1], 8) << "the key is read in the pass after the present";
    const auto& frames = headless::frames();
    ASSERT_GT(frames.size(), woken + 1);
    EXPECT_NE(frames[woken].video, frames[woken - 1].video)
        << "the frame presented after that pass shows the new color";
    for (const auto& s : headless::sleeps())
        EXPECT_NE(s.frame, woken + 1) << "the pass that took the key is not quiet";
    EXPECT_GT(headless::sleeps().back().frame, woken + 1) << "and it sleeps again after";
}

// Records the clock reading of each pass that made a cycling step.
class CyclingAsleep : public EditorAsleep {
  protected:
    std::vector<std::uint32_t> steps;

    void watch_steps() {
        every_frame = [this](std::size_t) {
            // A step moves the due time on: the clock it read is in time_pointer.
            if (max_palette_timer != last_max) {
                last_max = max_palette_timer;
                steps.push_back(milliseconds_of(time_pointer));
            }
        };
    }
    std::uint32_t last_max = 250;
};

TEST_F(CyclingAsleep, StepsComeEvery250MsAtTheirDueTime) {
    headless::sleep_when_quiet(true);
    watch_steps();
    run_until(100000 * 1000u + 3000);
    const std::size_t presents = headless::present_count();
    ASSERT_GE(steps.size(), 12u);
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_EQ(steps[i] - steps[i - 1], 250u) << "step " << i;
    EXPECT_LT(presents, 5 * steps.size()) << "a few passes per step, not 18";
    EXPECT_GT(headless::sleeps().size(), steps.size() - 2);
    for (const auto& s : headless::sleeps()) ASSERT_TRUE(s.has_deadline);
}

// The same run with every pass run: the steps the sleeping editor makes come no later.
class CyclingAwake : public CyclingAsleep {};

TEST_F(CyclingAwake, EveryStepOfTheSleepingEditorComesNoLaterThanWithEveryPassRun) {
    watch_steps();
    run_until(100000 * 1000u + 3000);
    const std::vector<std::uint32_t> awake = steps;
    ASSERT_GE(awake.size(), 11u);
    EXPECT_TRUE(headless::sleeps().empty());

    TearDown();
    script.clear();
    SetUp();
    steps.clear();
    last_max = 250;
    ended = false;
    headless::sleep_when_quiet(true);
    watch_steps();
    run_until(100000 * 1000u + 3000);
    ASSERT_GE(steps.size(), awake.size());
    for (std::size_t i = 0; i < awake.size(); ++i) EXPECT_LE(steps[i], awake[i]) << "step " << i;
    EXPECT_EQ(steps[0], awake[0]) << "the first step comes in the first pass either way";
}

// Holds the left button on the strip's right arrow for a second, then lets go: each
// accepted click moves the current tile one up.
class HeldButtonAsleep : public EditorAsleep {
  protected:
    struct click {
        std::uint32_t at_ms; // the clock the accepting pass read
        int tile;
    };
    std::vector<click> clicks;
    std::size_t press_frame = 3, release_frame = 0;

    void hold_for(std::uint32_t ms) {
        at(1, [](std::size_t) { headless::key('p'); });
        int last_tile = 0;
        std::uint32_t pressed_at = 0;
        every_frame = [this, ms, last_tile, pressed_at](std::size_t n) mutable {
            if (n == press_frame) {
                headless::move_mouse(312, 187);
                headless::set_buttons(1);
                pressed_at = headless::clock_ms();
            }
            if (release_frame == 0 && n > press_frame && headless::clock_ms() - pressed_at >= ms) {
                headless::set_buttons(0);
                release_frame = n;
            }
            if (editing().current_tile != last_tile) {
                last_tile = editing().current_tile;
                clicks.push_back({old_mouse_timer, last_tile});
            }
        };
        run_until(100000 * 1000u + 2000);
    }
};

TEST_F(HeldButtonAsleep, AHeldButtonRepeatsAtTheGatedRateAndNoPassSleepsMeanwhile) {
    hold_for(1000);
    const std::vector<click> awake = clicks;
    ASSERT_GE(awake.size(), 4u) << "the gate repeats a held button";
    EXPECT_TRUE(headless::sleeps().empty());

    TearDown();
    script.clear();
    SetUp();
    clicks.clear();
    release_frame = 0;
    ended = false;
    headless::sleep_when_quiet(true);
    hold_for(1000);
    ASSERT_EQ(clicks.size(), awake.size());
    for (std::size_t i = 0; i < awake.size(); ++i) {
        EXPECT_EQ(clicks[i].at_ms, awake[i].at_ms) << "click " << i;
        EXPECT_EQ(clicks[i].tile, awake[i].tile) << "click " << i;
    }
    ASSERT_NE(release_frame, 0u);
    ASSERT_FALSE(headless::sleeps().empty()) << "it sleeps once the button is up";
    for (const auto& s : headless::sleeps())
        EXPECT_TRUE(s.frame <= press_frame || s.frame > release_frame + 1)
            << "slept at present " << s.frame << " while the button was held";
}

} // namespace
