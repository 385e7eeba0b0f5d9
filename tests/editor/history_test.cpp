// Undo and redo: every command that changes the tile set, the map or the palette, taken
// back and brought back to byte-equal states; strokes as one step; the redraw; the bound.
#include "scenario.h"
#include "tests/support/sanitizers.h"

#include "editor/history.h"
#include "editor/keys.h"
#include "editor/session.h"

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <unistd.h>

using scenario::after_click;
using scenario::after_keys;
using scenario::EditorScenario;
using scenario::state;

namespace {

constexpr int ctrl_z = 26, ctrl_y = 25, ctrl_shift_z = 30;

// The whole document: what undo and redo must bring back byte for byte.
struct document {
    std::vector<std::vector<std::uint8_t>> tiles;
    std::vector<std::uint8_t> map_bytes, palette_bytes;
    bool operator==(const document&) const = default;
};

void PrintTo(const document& d, std::ostream* out) {
    *out << "a document (tile 0 starts " << int(d.tiles[0][0]) << ")";
}

document now() {
    return {scenario::all_tiles(), std::vector<std::uint8_t>(map, map + 64),
            std::vector<std::uint8_t>(palette, palette + 768)};
}

std::string what_differs(const document& a, const document& b) {
    std::ostringstream out;
    for (int n = 0; n < 256; ++n)
        if (a.tiles[n] != b.tiles[n]) out << "tile " << n << "; ";
    if (a.map_bytes != b.map_bytes) out << "map; ";
    if (a.palette_bytes != b.palette_bytes) out << "palette; ";
    return out.str();
}

void number_the_map() {
    for (int k = 0; k < 64; ++k) map[k] = static_cast<std::uint8_t>(k * 3);
}

// A command as the user gives it: keys, or left clicks at places (a carried tile's drop
// is the second click of a pick-up and drop).
struct command_case {
    std::string what;
    std::vector<int> keys;
    std::vector<std::pair<int, int>> clicks;
};

const std::vector<command_case>& commands() {
    static const std::vector<command_case> t = {
        {"f", {'f'}, {}},
        {"z", {'z'}, {}},
        {"h", {'h'}, {}},
        {"v", {'v'}, {}},
        {"r", {'r'}, {}},
        {"space", {' '}, {}},
        {"paint click", {}, {{60, 70}}},
        {"red bar", {}, {{145, 150}}},
        {"green bar", {}, {{160, 134}}},
        {"blue bar", {}, {{175, 197}}},
        {"clear button", {}, {{150, 70}}},
        {"rotate button", {}, {{150, 78}}},
        {"flip h button", {}, {{150, 86}}},
        {"flip v button", {}, {{150, 94}}},
        {"z_fill button", {}, {{150, 102}}},
        {"drop on the strip", {}, {{200, 185}, {260, 185}}},
        {"drop on the map", {}, {{190, 6}, {300, 120}}},
        {"drop from the map onto the strip", {}, {{220, 40}, {300, 190}}},
        {"b", {'b'}, {}},
        {"Ctrl+V of another tile", {3, '.', 22}, {}},
        // Tile 0's thumbnail, then tile 238's: outside the strip and not the current tile.
        {"drop on the tile set", {'t'}, {{190, 6}, {300, 120}}},
    };
    return t;
}

editing_state give(editing_state s, const command_case& c) {
    for (int k : c.keys) s = after_keys(s, {k});
    for (auto [x, y] : c.clicks) {
        s = after_click(s, x, y, 1);
        s = after_click(s, x, y, 0); // the button comes up: the stroke ends
    }
    return s;
}

} // namespace

TEST_F(EditorScenario, EveryChangingCommandIsUndoneAndRedoneToByteEqualStates) {
    act([](std::size_t) {
        for (const auto& c : commands()) {
            SCOPED_TRACE(c.what);
            scenario::pattern_tiles();
            number_the_map();
            clear_history();
            const editing_state start = state(10, 8, 40, 3, 4);
            const document before = now();
            editing_state s = give(start, c);
            const document after = now();
            ASSERT_NE(before, after) << "the command changed nothing";
            EXPECT_EQ(undo_steps(), 1u);

            s = after_keys(s, {ctrl_z});
            EXPECT_EQ(now(), before) << what_differs(now(), before);
            EXPECT_EQ(redo_steps(), 1u);
            s = after_keys(s, {ctrl_y});
            EXPECT_EQ(now(), after) << what_differs(now(), after);
            s = after_keys(s, {ctrl_z});
            EXPECT_EQ(now(), before);
            s = after_keys(s, {ctrl_shift_z});
            EXPECT_EQ(now(), after) << "Ctrl+Shift+Z redoes too";
            // Nothing more to undo than the one step, nothing more to redo.
            s = after_keys(s, {ctrl_y});
            EXPECT_EQ(now(), after);
            s = after_keys(s, {ctrl_z});
            s = after_keys(s, {ctrl_z});
            EXPECT_EQ(now(), before);
            EXPECT_EQ(undo_steps(), 0u);
        }
    });
    play();
}

TEST_F(EditorScenario, ManyStepsUndoInTurnAndANewChangeForgetsWhatWasUndone) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        number_the_map();
        clear_history();
        std::vector<document> states{now()};
        editing_state s = state(10, 8, 40, 3, 4);
        for (const auto& c : commands()) {
            s = give(s, c);
            // After f a mirror or a turn of the one-color tile changes nothing: no step.
            if (now() != states.back()) states.push_back(now());
        }
        ASSERT_GE(states.size(), 12u);
        ASSERT_EQ(undo_steps(), states.size() - 1);
        for (std::size_t k = states.size() - 1; k-- > 0;) {
            s = after_keys(s, {ctrl_z});
            ASSERT_EQ(now(), states[k]) << "after undoing back to state " << k;
        }
        for (std::size_t k = 1; k < states.size(); ++k) {
            s = after_keys(s, {ctrl_y});
            ASSERT_EQ(now(), states[k]) << "after redoing up to state " << k;
        }
        // Back three, then a new change: the three are gone for good.
        for (int k = 0; k < 3; ++k) s = after_keys(s, {ctrl_z});
        s = after_keys(state(77, 75, 9), {'f'});
        EXPECT_EQ(redo_steps(), 0u);
        const document filled = now();
        s = after_keys(s, {ctrl_y});
        EXPECT_EQ(now(), filled) << "redo brought back a forgotten step";
        s = after_keys(s, {ctrl_z});
        EXPECT_EQ(now(), states[states.size() - 4]);
    });
    play();
}

TEST_F(EditorScenario, AStrokeWithTheButtonHeldIsOneStep) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        clear_history();
        const document before = now();
        editing_state s = state(5, 0, 200);
        // Held down over five cells, across two passes of a closed gate each, then up.
        for (int cell = 0; cell < 5; ++cell) s = after_click(s, 8 + 8 * cell, 8 + 8 * cell, 1);
        EXPECT_EQ(undo_steps(), 0u) << "the step is still open while the button is down";
        s = after_click(s, 50, 50, 0);
        EXPECT_EQ(undo_steps(), 1u);
        for (int cell = 0; cell < 5; ++cell) EXPECT_EQ(tile[5][cell * 17], 200);
        s = after_keys(s, {ctrl_z});
        EXPECT_EQ(now(), before);
        // Painting a cell and painting it back within one stroke is no step at all.
        const std::uint8_t old = tile[5][0];
        s = after_click(state(5, 0, 201), 8, 8, 1);
        s = after_click(state(5, 0, old), 8, 8, 1);
        s = after_click(s, 8, 8, 0);
        EXPECT_EQ(undo_steps(), 0u);
        EXPECT_EQ(redo_steps(), 1u) << "nothing changed, so what was undone stays";
    });
    play();
}

TEST_F(EditorScenario, AKeyDuringAStrokeIsAStepOfItsOwn) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        clear_history();
        const document before = now();
        editing_state s = after_click(state(5, 0, 200), 8, 8, 1);
        const document painted = now();
        s.current_color = 201;
        s = after_keys(s, {'f'});
        s.current_color = 200;
        s = after_click(s, 16, 8, 1);
        s = after_click(s, 16, 8, 0);
        EXPECT_EQ(undo_steps(), 3u);
        s = after_keys(s, {ctrl_z});
        s = after_keys(s, {ctrl_z});
        EXPECT_EQ(now(), painted);
        s = after_keys(s, {ctrl_z});
        EXPECT_EQ(now(), before);
    });
    play();
}

TEST_F(EditorScenario, UndoMakesTheChangedTileCurrentAndBringsItIntoTheStrip) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        clear_history();
        // f on tile 3, then off to tile 200 (page 194).
        editing_state s = after_keys(state(3, 0, 9), {'f'});
        s.current_tile = 200;
        s.current_page = 194;
        s = after_keys(s, {ctrl_z});
        EXPECT_EQ(s.current_tile, 3);
        EXPECT_EQ(s.current_page, 3) << "the tile lay before the strip: its first slot";
        EXPECT_TRUE(scenario::grid_shows(screen, 3));
        s.current_tile = 0;
        s.current_page = 0;
        s = after_keys(s, {ctrl_y});
        EXPECT_EQ(s.current_tile, 3);
        EXPECT_EQ(s.current_page, 0) << "already in the strip";
        // A drop on strip slot 5 of page 100 changes tile 105; undone from tile 20.
        s = after_click(state(20, 100), 200, 185, 1); // pick up tile 100
        s = after_click(s, 200, 185, 0);
        s = after_click(s, 200 + 16 * 5, 185, 1); // drop it on tile 105
        s = after_click(s, 200, 185, 0);
        EXPECT_EQ(scenario::tile_bytes(105), scenario::tile_bytes(100));
        s.current_page = 0;
        s = after_keys(s, {ctrl_z});
        EXPECT_EQ(s.current_tile, 105);
        EXPECT_EQ(s.current_page, 99) << "the tile lay after the strip: its last slot";
        EXPECT_TRUE(scenario::grid_shows(screen, 105));
    });
    play();
}

TEST_F(EditorScenario, UndoOfAColorBarMakesThatColorCurrentAndUploadsThePalette) {
    act([](std::size_t) {
        clear_history();
        const std::vector<std::uint8_t> before(palette, palette + 768);
        editing_state s = after_click(state(0, 0, 40), 145, 134, 1); // red of 40 = 63
        s = after_click(s, 145, 134, 0);
        EXPECT_EQ(palette[120], 63);
        s.current_color = 7;
        const auto uploads = headless::dac_writes().size();
        s = after_keys(s, {ctrl_z});
        EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + 768), before);
        EXPECT_EQ(s.current_color, 40);
        EXPECT_GT(headless::dac_writes().size(), uploads) << "the display takes the old color";
        EXPECT_EQ(headless::current_video().dac[120], before[120] & 63);
    });
    play();
}

// Through the frame cycle: the frame after an undo is the frame the same state shows when
// it was reached by hand.
TEST_F(EditorScenario, UndoAndRedoRedrawEveryViewAsIfReachedByHand) {
    document start, filled;
    press("p"); // no cycling: the palette stays as it is
    act([&](std::size_t) {
        scenario::pattern_tiles();
        number_the_map();
        start = now();
    });
    press("....f"); // tile 4, filled with color 7
    act([&](std::size_t) { filled = now(); });
    press(",,,,"); // back to tile 0
    press({ctrl_z});
    act([&](std::size_t) {
        EXPECT_EQ(now(), start);
        const editing_state& s = editing();
        EXPECT_EQ(s.current_tile, 4);
        EXPECT_EQ(scenario::differences(headless::last_frame(),
                                        scenario::expected_frame(s, mouse_x, mouse_y)),
                  "");
    });
    press({ctrl_y});
    act([&](std::size_t) {
        EXPECT_EQ(now(), filled);
        EXPECT_EQ(scenario::differences(headless::last_frame(),
                                        scenario::expected_frame(editing(), mouse_x, mouse_y)),
                  "");
    });
    play();
}

// l is one step: undo brings back the tile set, the map and the palette it replaced, with the
// unsaved mark, and the steps before it stay; redo loads them again.
TEST_F(EditorScenario, LoadIsOneStepThatUndoTakesBack) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        number_the_map();
        editing_state s = after_keys(state(0, 0), {'s'});
        const document saved_set = now();
        s = after_keys(s, {'f'});
        s = after_click(s, 145, 150, 1); // the red bar: the palette changes too
        s = after_click(s, 145, 150, 0);
        s = after_click(s, 190, 6, 1);   // tile 0 picked up from the map ...
        s = after_click(s, 300, 120, 1); // ... and dropped on its last cell
        s = after_click(s, 300, 120, 0);
        const document edited = now();
        ASSERT_EQ(undo_steps(), 3u);
        s = after_keys(s, {'l'});
        update_session();
        EXPECT_EQ(now(), saved_set) << what_differs(now(), saved_set);
        EXPECT_EQ(undo_steps(), 4u);
        EXPECT_FALSE(unsaved());
        EXPECT_EQ(headless::window_title(), "Tile Editor");
        s = after_keys(s, {ctrl_z});
        update_session();
        EXPECT_EQ(now(), edited) << what_differs(now(), edited);
        EXPECT_TRUE(unsaved());
        EXPECT_EQ(headless::window_title(), "Tile Editor *");
        s = after_keys(s, {ctrl_y});
        update_session();
        EXPECT_EQ(now(), saved_set) << what_differs(now(), saved_set);
        EXPECT_FALSE(unsaved());
        EXPECT_EQ(headless::window_title(), "Tile Editor");
        // The steps before the load are still there behind it.
        for (int k = 0; k < 4; ++k) s = after_keys(s, {ctrl_z});
        EXPECT_EQ(undo_steps(), 0u);
        EXPECT_EQ(now(), saved_set) << "the document as it was saved, before f";
    });
    play();
}

// A load that reads nothing changes nothing and makes no step.
TEST_F(EditorScenario, LoadWithoutFilesMakesNoStep) {
    act([](std::size_t) {
        editing_state s = after_keys(state(0, 0), {'f'});
        std::filesystem::remove("mode13h.pal");
        s = after_keys(s, {'l'});
        EXPECT_EQ(undo_steps(), 1u);
    });
    play();
}

TEST_F(EditorScenario, KeysWithoutChangesMakeNoStep) {
    act([](std::size_t) {
        clear_history();
        editing_state s = state(10, 8, 40, 3, 4);
        for (int k :
             std::initializer_list<int>{'g', '+', '-', '.', ',', 'p', 'p', 'q', 'F', 'Z', 's'})
            s = after_keys(s, {k});
        s = after_keys(s, {0, 0x48});
        s = after_click(s, 150, 140, 1); // the palette panel
        s = after_click(s, 150, 140, 0);
        EXPECT_EQ(undo_steps(), 0u);
    });
    play();
}

// Ten thousand strokes of whole tiles through the frame cycle: the history stays within its
// budget yet keeps well over a thousand of them, and undoing all it keeps, then redoing
// them, goes back and forth through the very states the strokes made.
TEST_F(EditorScenario, TenThousandStrokesStayWithinTheBoundAndUndoInOrder) {
    constexpr int strokes = 10000;
    std::vector<std::uint64_t> hash_after(strokes + 1);
    auto document_hash = [] {
        std::uint64_t h = 1469598103934665603ull;
        auto add = [&](const std::uint8_t* p, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
        };
        for (int n = 0; n < 256; ++n) add(tile[n], 256);
        add(map, 64);
        add(palette, 768);
        return h;
    };
    headless::keep_frames(1);
    press("p"); // no cycling: the palette stays as it is
    act([&](std::size_t) {
        scenario::pattern_tiles();
        hash_after[0] = document_hash();
    });
    for (int k = 1; k <= strokes; ++k) {
        click(150, 102); // z_fill: a new noise on the whole current tile
        act([&, k](std::size_t) {
            hash_after[k] = document_hash();
            ASSERT_LE(history_bytes(), history_budget);
        });
    }
    wait(2); // the last stroke's release closes its step
    std::size_t kept = 0;
    act([&](std::size_t) {
        kept = undo_steps();
        EXPECT_GE(kept, 7000u) << "a whole tile a step: 280 bytes each";
        EXPECT_LT(kept, static_cast<std::size_t>(strokes)) << "the bound was never reached";
        EXPECT_LE(history_bytes(), history_budget);
        editing_state s = editing();
        for (std::size_t k = 1; k <= kept; ++k) {
            s = after_keys(s, {ctrl_z});
            ASSERT_EQ(document_hash(), hash_after[strokes - k]) << "undo " << k;
        }
        s = after_keys(s, {ctrl_z});
        EXPECT_EQ(document_hash(), hash_after[strokes - kept]) << "the oldest are gone";
        for (std::size_t k = kept; k-- > 0;) {
            s = after_keys(s, {ctrl_y});
            ASSERT_EQ(document_hash(), hash_after[strokes - k]) << "redo back to " << k;
        }
    });
    play(200000);
}

// Cycling turns colors 248-255 while the history keeps them: undo and redo give back each
// color as it was, where cycling has taken it since, so the palette is always a turn of
// the cycle of what it was. A stroke held across cycling steps, which changes whatever
// color comes to sit under the current entry, is taken back whole too.
struct cycled_case {
    const char* what;
    int color;
    std::uint32_t steps_before_undo; // cycling steps between the change and the undo
    int stroke_passes;               // how long the button stays down (0: one click)
};

void PrintTo(const cycled_case& c, std::ostream* os) {
    *os << c.what;
}

class UndoWhileCycling : public EditorScenario,
                         public ::testing::WithParamInterface<cycled_case> {};

// The palette `from` as cycling leaves it `turns` steps later.
std::vector<std::uint8_t> turned(std::vector<std::uint8_t> from, std::uint32_t turns) {
    std::uint8_t held[3];
    for (std::uint32_t k = 0; k < turns; ++k)
        rotate_palette_groups(from.data(), cycle_start, cycle_amount, held);
    return from;
}

TEST_P(UndoWhileCycling, UndoAndRedoGiveBackTheColorsInTheCyclesCurrentTurn) {
    const cycled_case c = GetParam();
    std::vector<std::uint8_t> before, after;
    std::uint32_t turn_before = 0, turn_after = 0;
    click(scenario::swatch_x(c.color) + 1, scenario::swatch_y(c.color) + 1);
    act([&](std::size_t) {
        ASSERT_EQ(editing().current_color, c.color);
        before = std::vector<std::uint8_t>(palette, palette + 768);
        turn_before = cycle_turns;
    });
    // The top of the red bar: red 63.
    if (c.stroke_passes == 0) {
        click(145, 134);
    } else {
        act([](std::size_t) {
            headless::move_mouse(145, 134);
            headless::set_buttons(1);
        });
        wait(c.stroke_passes);
        act([](std::size_t) { headless::set_buttons(0); });
        wait(1);
    }
    act([&](std::size_t) {
        after = std::vector<std::uint8_t>(palette, palette + 768);
        turn_after = cycle_turns;
        ASSERT_NE(after, turned(before, turn_after - turn_before)) << "nothing changed";
    });
    then([&](std::size_t) { return cycle_turns >= turn_after + c.steps_before_undo; });
    press({ctrl_z});
    act([&](std::size_t) {
        EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + 768),
                  turned(before, cycle_turns - turn_before));
        if (c.stroke_passes == 0) {
            EXPECT_EQ(editing().current_color, cycled_entry(c.color, cycle_turns - turn_before))
                << "the color undone is the current one, where it sits now";
        }
        EXPECT_FALSE(unsaved()) << "the palette is the start's, but for cycling";
    });
    then([&, n = 0](std::size_t) mutable { return ++n > 20; }); // more cycling steps
    press({ctrl_y});
    act([&](std::size_t) {
        EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + 768),
                  turned(after, cycle_turns - turn_after));
    });
    play();
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoWhileCycling,
                         ::testing::Values(cycled_case{"color_250_one_step", 250, 1, 0},
                                           cycled_case{"color_250_two_steps", 250, 2, 0},
                                           cycled_case{"color_253_three_steps", 253, 3, 0},
                                           cycled_case{"color_248_four_steps", 248, 4, 0},
                                           cycled_case{"color_40_outside_the_cycle", 40, 1, 0},
                                           cycled_case{"a_stroke_across_two_steps", 251, 1, 30}),
                         [](const auto& info) { return std::string(info.param.what); });

namespace {

// The memory the process holds in RAM now: /proc/self/statm's resident pages.
std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

using test_support::sanitized;

} // namespace

// The budget is what the process really spends on the history: one-pixel steps, the
// smallest there are, many more than fit, grow the resident memory by no more than the
// budget (and a little for the pages the steps' bytes share with others).
TEST_F(EditorScenario, OnePixelStepsPastTheBudgetGrowTheResidentMemoryByTheBudgetAtMost) {
    if (sanitized) GTEST_SKIP() << "a sanitizer's shadow memory is no measure";
    constexpr int steps = 120000;
    act([&](std::size_t) {
        clear_history();
        editing_state s = state(10, 8, 7, 3, 4);
        s = after_keys(after_keys(s, {'+'}), {' '}); // a first step: what a history allocates
        const std::size_t before = resident_bytes();
        std::size_t most = 0;
        for (int k = 0; k < steps; ++k) {
            // The cell painted in color 8, then 7, then 8: a byte a step.
            s = after_keys(after_keys(s, {k % 2 ? '+' : '-'}), {' '});
            if (k % 4096 == 0 || k == steps - 1)
                most = std::max(most, resident_bytes() - std::min(before, resident_bytes()));
        }
        std::cout << "resident memory grew by " << most << " bytes over " << steps
                  << " one-pixel steps; " << undo_steps() << " kept in " << history_bytes()
                  << " bytes\n";
        EXPECT_LT(undo_steps(), static_cast<std::size_t>(steps)) << "the budget was reached";
        EXPECT_LE(history_bytes(), history_budget);
        EXPECT_LE(most, history_budget + (256u << 10));
    });
    play();
}
