// Long random input: after every pass the presented frame is the static layout with the
// views of the editing state and the overlays drawn over it, nothing else, and the display's
// colors are the palette as last uploaded.
#include "scenario.h"

#include "editor/session.h"
#include "kit/graphics.h"

#include <algorithm>
#include <random>

using fixture::EditorTest;

namespace {

// Character keys: every command but l, s and Esc (undo, redo and the other redo among
// them), and some without a command.
const std::string character_keys = " +=-.>,<fghprvzqFHLPSZ019*\x1a\x19\x1e\x1a";
// Extended keys: the arrows and pages often, other codes sometimes (never 27, which ends
// the run).
const int extended_keys[] = {0x48, 0x50, 0x4B, 0x4D, 0x49, 0x51, 0x48, 0x50, 0x4B,
                             0x4D, 0x49, 0x51, 0x47, 0x4A, 0x4C, 0x4E, 0x4F, 0x52,
                             0x53, 0x3B, 0x01, 0x1A, 0x1C, 0x80, 0xFF};

// Places the pointer often goes: the strip, the map, the grid, the buttons, the bars, the
// palette and the arrow zones, then anywhere, edges included.
struct area {
    int x1, y1, x2, y2;
};
const area areas[] = {
    {195, 180, 306, 195}, {188, 4, 315, 131},   {4, 4, 131, 131},     {136, 68, 183, 107},
    {142, 134, 177, 197}, {4, 136, 131, 199},   {188, 180, 194, 195}, {308, 180, 315, 195},
    {0, 0, 319, 199},     {300, 180, 319, 199}, {0, 0, 319, 199},
};

class EditorMonkey : public EditorTest {
  protected:
    std::mt19937 rng{20240611};
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool chance(int percent) { return below(100) < percent; }

    std::size_t passes = 3000;
    std::size_t checked = 0, carried_frames = 0, dac_changes = 0, failures = 0;
    std::string first_failure;

    void fail(std::size_t n, const std::string& what) {
        if (failures++ == 0) first_failure = "frame " + std::to_string(n) + ": " + what;
    }

    // Checks the frame just presented against the state the pass before it left.
    void check(std::size_t n) {
        const auto& f = headless::last_frame();
        const editing_state& s = editing();
        std::string diff =
            scenario::differences(f, scenario::expected_frame(s, mouse_x, mouse_y), 4);
        if (!diff.empty()) fail(n, diff + " (" + scenario::describe(s) + ")");
        auto bars = scenario::bar_heights(f, mouse_x, mouse_y);
        for (int h : bars)
            if (h == -1) fail(n, "a color bar is not a bar from the bottom of its well");
        for (int i = 0; i < 768; ++i)
            if (f.dac[i] != (palette[i] & 63)) {
                fail(n, "the display's colors are not the palette, entry " + std::to_string(i / 3));
                break;
            }
        // The present compares only the rows the drawing marked: one left out would show old.
        if (!std::equal(f.video.begin(), f.video.end(), screen))
            fail(n, "the display does not show the frame buffer as presented");
        if (s.object) ++carried_frames;
        ++checked;
    }

    void random_input() {
        if (chance(30)) {
            if (chance(75))
                headless::key(character_keys[below(static_cast<int>(character_keys.size()))]);
            else
                headless::extended_key(extended_keys[below(std::size(extended_keys))]);
        }
        if (chance(35)) {
            const area& a = areas[below(std::size(areas))];
            headless::move_mouse(a.x1 + below(a.x2 - a.x1 + 1), a.y1 + below(a.y2 - a.y1 + 1));
        }
        if (chance(15)) {
            static const int buttons[] = {0, 0, 1, 1, 1, 2, 2, 3};
            headless::set_buttons(buttons[below(8)]);
        }
        headless::advance_clock(chance(3) ? 400 : below(45));
    }
};

} // namespace

TEST_F(EditorMonkey, EveryFrameIsTheLayoutWithTheViewsAndOverlaysOfItsState) {
    headless::keep_frames(1);
    std::array<std::uint8_t, 768> last_dac{};
    bool asked = false; // the script's Esc found unsaved changes: it asked, a second one quits
    every_frame = [&](std::size_t n) {
        if (n == passes) asked = unsaved();
        // The first frame comes from start-up, before any view is drawn (see the layout tests).
        if (n > 1) check(n);
        if (headless::last_frame().dac != last_dac) ++dac_changes;
        last_dac = headless::last_frame().dac;
        if (n < passes)
            random_input();
        else
            headless::key(27);
    };
    run(passes + 100);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(headless::present_count(), passes + (asked ? 1 : 0))
        << "the run ended at the script's Esc";
    EXPECT_EQ(failures, 0u) << first_failure;
    EXPECT_EQ(checked, passes - 1 + (asked ? 1 : 0));
    // The input reached what it should: carrying, cycling and color edits.
    EXPECT_GT(carried_frames, passes / 20);
    EXPECT_GT(dac_changes, 20u);
    EXPECT_EQ(headless::bad_releases(), 0u);
    for (const auto& a : headless::allocations()) EXPECT_EQ(a.releases, 1);
}
