// The mouse section: every region of both button tables at its bounds, carrying and
// dropping tiles, the strip page rules, and the click gate's accept and repeat schedule.
#include "scenario.h"

using scenario::after_click;
using scenario::EditorScenario;
using scenario::state;

namespace {

// Map cell k holds a number of its own; the tests that need a given number set the cell.
void number_the_map() {
    for (int k = 0; k < 64; ++k) map[k] = static_cast<std::uint8_t>(k * 37 + 5);
}

editing_state carrying(editing_state s, int n) {
    s.object = 1;
    s.object_carried = static_cast<std::uint8_t>(n);
    return s;
}

struct click_case {
    std::string what;
    int x, y, left, right;
    editing_state start, expected;
};

// Clicks whose whole effect is on the editing state.
std::vector<click_case> state_clicks() {
    auto picked = [](editing_state s, int n) { return carrying(s, n); };
    auto selected = [](int t, int page) { return state(t, page); };
    const editing_state s = state(10, 10);
    std::vector<click_case> t = {
        // Palette panel: the swatch under the pointer becomes the current color.
        {"palette top-left", 4, 136, 1, 0, s, state(10, 10, 0)},
        {"palette bottom-right", 131, 199, 1, 0, s, state(10, 10, 255)},
        {"palette swatch 33", 8, 144, 1, 0, s, state(10, 10, 33)},
        {"palette last pixel of swatch 0", 7, 143, 1, 0, s, state(10, 10, 0)},
        {"palette swatch 143", 64, 170, 1, 0, s, state(10, 10, 143)},
        {"palette bottom row of swatch 224", 4, 199, 1, 0, s, state(10, 10, 224)},
        // Arrow zones.
        {"left arrow at tile 0", 188, 180, 1, 0, state(0, 0), state(0, 0)},
        {"left arrow moves the page", 194, 195, 1, 0, state(10, 10), state(9, 9)},
        {"left arrow inside the strip", 190, 187, 1, 0, state(12, 10), state(11, 10)},
        {"left arrow, tile far before the page", 190, 187, 1, 0, state(0, 100), state(0, 99)},
        {"right arrow at tile 255", 308, 180, 1, 0, state(255, 249), state(255, 249)},
        {"right arrow moves the page", 315, 195, 1, 0, state(16, 10), state(17, 11)},
        {"right arrow inside the strip", 310, 187, 1, 0, state(12, 10), state(13, 10)},
        // Strip: pick up the slot's tile.
        {"strip slot 0 top-left", 195, 180, 1, 0, s, picked(s, 10)},
        {"strip slot 0 bottom-right", 210, 195, 1, 0, s, picked(s, 10)},
        {"strip slot 1", 211, 180, 1, 0, s, picked(s, 11)},
        {"strip slot 3", 251, 187, 1, 0, s, picked(s, 13)},
        {"strip slot 6", 306, 195, 1, 0, s, picked(s, 16)},
        // Map: pick up the cell's tile number.
        {"map cell 0 top-left", 188, 4, 1, 0, s, picked(s, 5)},
        {"map cell 0 bottom-right", 203, 19, 1, 0, s, picked(s, 5)},
        {"map cell 1", 204, 4, 1, 0, s, picked(s, 42)},
        {"map cell 8", 188, 20, 1, 0, s, picked(s, (8 * 37 + 5) & 255)},
        {"map cell 10", 220, 20, 1, 0, s, picked(s, (10 * 37 + 5) & 255)},
        {"map cell 63", 315, 131, 1, 0, s, picked(s, (63 * 37 + 5) & 255)},
        // Right button on the strip: select, page unchanged.
        {"right strip slot 0", 195, 180, 0, 1, s, selected(10, 10)},
        {"right strip slot 1", 211, 187, 0, 1, s, selected(11, 10)},
        {"right strip slot 6", 306, 195, 0, 1, s, selected(16, 10)},
        {"right strip slot 6 of the last page", 300, 190, 0, 1, state(0, 249), selected(255, 249)},
        // Both buttons down: only the left acts.
        {"both buttons on the map", 188, 4, 1, 1, s, picked(s, 5)},
        {"both buttons on the strip", 251, 187, 1, 1, s, picked(s, 13)},
        {"both buttons on the palette", 8, 144, 1, 1, s, state(10, 10, 33)},
        // While carrying, the other rows act as usual and the tile stays carried.
        {"palette while carrying", 8, 144, 1, 0, carrying(s, 99), carrying(state(10, 10, 33), 99)},
        {"right arrow while carrying", 310, 187, 1, 0, carrying(s, 99),
         carrying(state(11, 10), 99)},
        {"right strip while carrying", 195, 180, 0, 1, carrying(state(12, 10), 99),
         carrying(state(10, 10), 99)},
    };
    // Clicks on no region of their button's table.
    const int nothing_left[][2] = {
        {307, 180}, {307, 187}, {307, 195}, {3, 50},    {132, 50},  {133, 50},  {135, 70},
        {184, 70},  {136, 67},  {183, 108}, {185, 50},  {186, 50},  {187, 60},  {316, 60},
        {188, 132}, {250, 3},   {4, 132},   {4, 135},   {3, 150},   {132, 160}, {141, 150},
        {150, 150}, {155, 150}, {164, 150}, {169, 150}, {178, 150}, {145, 198}, {145, 199},
        {145, 133}, {188, 179}, {188, 196}, {315, 196}, {315, 179}, {316, 187}, {0, 0},
        {319, 199}, {319, 0},   {0, 199},   {250, 150}, {160, 12},  {150, 120}, {180, 190}};
    for (auto& p : nothing_left)
        t.push_back({"nothing at " + std::to_string(p[0]) + "," + std::to_string(p[1]), p[0], p[1],
                     1, 0, state(30, 28, 7, 2, 2), state(30, 28, 7, 2, 2)});
    const int nothing_right[][2] = {{312, 187}, {190, 187}, {8, 144},   {145, 150}, {160, 150},
                                    {175, 150}, {150, 70},  {150, 80},  {150, 88},  {150, 96},
                                    {150, 104}, {250, 150}, {307, 187}, {0, 0}};
    for (auto& p : nothing_right)
        t.push_back({"right: nothing at " + std::to_string(p[0]) + "," + std::to_string(p[1]), p[0],
                     p[1], 0, 1, state(30, 28, 7, 2, 2), state(30, 28, 7, 2, 2)});
    return t;
}

} // namespace

TEST_F(EditorScenario, EveryRegionOfBothTablesAtItsBounds) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        for (const auto& c : state_clicks()) {
            SCOPED_TRACE(c.what);
            number_the_map();
            map[1] = 42;
            auto tiles = scenario::all_tiles();
            std::vector<std::uint8_t> m(map, map + 64), pal(palette, palette + 768);
            auto gate = max_mouse_timer;
            editing_state got = after_click(c.start, c.x, c.y, c.left, c.right);
            EXPECT_TRUE(scenario::same_editing(got, c.expected))
                << "got " << scenario::describe(got) << "\nnot " << scenario::describe(c.expected);
            EXPECT_EQ(scenario::all_tiles(), tiles);
            EXPECT_EQ(std::vector<std::uint8_t>(map, map + 64), m);
            EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + 768), pal);
            EXPECT_NE(max_mouse_timer, gate) << "the click was accepted";
        }
    });
    play();
}

TEST_F(EditorScenario, LeftClickOnTheTileGridPaintsTheCellUnderThePointer) {
    struct paint_case {
        int x, y, col, row;
    };
    act([](std::size_t) {
        for (auto c : {paint_case{4, 4, 0, 0}, paint_case{11, 11, 0, 0}, paint_case{12, 4, 1, 0},
                       paint_case{4, 12, 0, 1}, paint_case{67, 99, 7, 11},
                       paint_case{131, 131, 15, 15}, paint_case{131, 4, 15, 0}}) {
            SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
            scenario::pattern_tiles();
            auto want = scenario::all_tiles();
            editing_state got = after_click(state(30, 28, 201), c.x, c.y, 1);
            want[30][c.row * 16 + c.col] = 201;
            EXPECT_EQ(scenario::all_tiles(), want);
            EXPECT_TRUE(scenario::grid_square_is(screen, c.col, c.row, 201));
            EXPECT_TRUE(scenario::same_editing(got, state(30, 28, 201)));
        }
    });
    play();
}

TEST_F(EditorScenario, RightClickOnTheTileGridPicksThePixelColor) {
    struct pick_case {
        int x, y, col, row;
    };
    act([](std::size_t) {
        for (int i = 0; i < 256; ++i) tile[30][i] = static_cast<std::uint8_t>(255 - i);
        auto tiles = scenario::all_tiles();
        for (auto c : {pick_case{4, 4, 0, 0}, pick_case{12, 4, 1, 0}, pick_case{4, 12, 0, 1},
                       pick_case{131, 131, 15, 15}, pick_case{60, 20, 7, 2}}) {
            editing_state got = after_click(state(30, 28, 7), c.x, c.y, 0, 1);
            EXPECT_EQ(got.current_color, 255 - (c.row * 16 + c.col)) << c.x << "," << c.y;
        }
        EXPECT_EQ(scenario::all_tiles(), tiles);
    });
    play();
}

TEST_F(EditorScenario, ColorBarsSetOneComponentOfTheCurrentColorAndUploadThePalette) {
    struct bar_case {
        int x, y, color, component, level;
    };
    act([](std::size_t) {
        for (auto c : {bar_case{142, 134, 7, 0, 63}, bar_case{149, 197, 7, 0, 0},
                       bar_case{145, 196, 7, 0, 1}, bar_case{145, 150, 200, 0, 47},
                       bar_case{156, 134, 7, 1, 63}, bar_case{163, 197, 7, 1, 0},
                       bar_case{160, 180, 90, 1, 17}, bar_case{170, 134, 7, 2, 63},
                       bar_case{177, 197, 7, 2, 0}, bar_case{173, 160, 255, 2, 37}}) {
            SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
            std::vector<std::uint8_t> want(palette, palette + 768);
            want[c.color * 3 + c.component] = static_cast<std::uint8_t>(c.level);
            editing_state got = after_click(state(30, 28, c.color), c.x, c.y, 1);
            EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + 768), want);
            auto dac = headless::current_video().dac;
            EXPECT_EQ(std::vector<std::uint8_t>(dac.begin(), dac.end()), want);
            EXPECT_TRUE(scenario::same_editing(got, state(30, 28, c.color)));
        }
    });
    play();
}

TEST_F(EditorScenario, ButtonsTransformTheCurrentTileAndRedrawTheGrid) {
    using pixel_rule = std::function<int(const std::vector<std::uint8_t>&, int col, int row)>;
    struct button_case {
        const char* what;
        int x, y;
        pixel_rule pixel; // -1: a noise fill
    };
    const std::vector<button_case> buttons = {
        {"clear top-left", 136, 68, [](const auto&, int, int) { return 0; }},
        {"clear bottom-right", 183, 75, [](const auto&, int, int) { return 0; }},
        {"rotate top-left", 136, 76,
         [](const auto& o, int c, int r) { return o[(15 - c) * 16 + r]; }},
        {"rotate bottom-right", 183, 83,
         [](const auto& o, int c, int r) { return o[(15 - c) * 16 + r]; }},
        {"flip h top-left", 136, 84,
         [](const auto& o, int c, int r) { return o[r * 16 + 15 - c]; }},
        {"flip h bottom-right", 183, 91,
         [](const auto& o, int c, int r) { return o[r * 16 + 15 - c]; }},
        {"flip v top-left", 136, 92,
         [](const auto& o, int c, int r) { return o[(15 - r) * 16 + c]; }},
        {"flip v bottom-right", 183, 99,
         [](const auto& o, int c, int r) { return o[(15 - r) * 16 + c]; }},
        {"z_fill top-left", 136, 100, nullptr},
        {"z_fill bottom-right", 183, 107, nullptr},
    };
    act([&](std::size_t) {
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.what);
            scenario::pattern_tiles();
            auto before = scenario::all_tiles();
            editing_state got = after_click(state(77, 71, 0), b.x, b.y, 1);
            EXPECT_TRUE(scenario::same_editing(got, state(77, 71, 0)));
            auto want = before;
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 16; ++c) {
                    if (b.pixel) {
                        want[77][r * 16 + c] = static_cast<std::uint8_t>(b.pixel(before[77], c, r));
                    } else {
                        int v = tile[77][r * 16 + c];
                        EXPECT_TRUE(v <= 3 || v >= 253) << "noise pixel " << v;
                        want[77][r * 16 + c] = static_cast<std::uint8_t>(v);
                    }
                }
            EXPECT_EQ(scenario::all_tiles(), want);
            EXPECT_TRUE(scenario::grid_shows(screen, 77));
        }
    });
    play();
}

TEST_F(EditorScenario, RightClickOnTheMapSelectsTheTileAndMovesTheStripToIt) {
    struct page_case {
        int number, page, expected_page;
    };
    act([](std::size_t) {
        scenario::pattern_tiles();
        for (auto c : {page_case{255, 0, 249}, page_case{3, 10, 3}, page_case{12, 10, 10},
                       page_case{10, 10, 10}, page_case{16, 10, 10}, page_case{17, 10, 11},
                       page_case{9, 10, 9}, page_case{0, 249, 0}, page_case{255, 249, 249},
                       page_case{200, 0, 194}}) {
            SCOPED_TRACE(testing::Message() << "tile " << c.number << " page " << c.page);
            number_the_map();
            map[27] = static_cast<std::uint8_t>(c.number); // cell (3, 3)
            editing_state got =
                after_click(state(40, c.page), 188 + 16 * 3 + 5, 4 + 16 * 3 + 9, 0, 1);
            EXPECT_TRUE(scenario::same_editing(got, state(c.number, c.expected_page)))
                << scenario::describe(got);
            EXPECT_TRUE(scenario::grid_shows(screen, c.number));
            // The strip is redrawn at once for the new page.
            for (int k = 0; k < 7; ++k)
                EXPECT_EQ(screen[185 * 320 + 200 + 16 * k], tile[c.expected_page + k][5 * 16 + 5]);
        }
    });
    play();
}

TEST_F(EditorScenario, RightClickOnTheStripRedrawsTheGridForTheSelectedTile) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        after_click(state(40, 100), 260, 190, 0, 1); // slot 4
        EXPECT_TRUE(scenario::grid_shows(screen, 104));
    });
    play();
}

TEST_F(EditorScenario, CarryAndDropOnTheStripAndTheMap) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        number_the_map();
        auto tiles = scenario::all_tiles();

        // Slot 3 with page 10 picks up tile 13; the map cell (220, 20) gets its number.
        editing_state s = after_click(state(10, 10), 251, 187, 1);
        ASSERT_EQ(s.object, 1);
        EXPECT_EQ(s.object_carried, 13);
        s = after_click(s, 220, 20, 1);
        EXPECT_EQ(s.object, 0);
        EXPECT_EQ(map[10], 13);
        EXPECT_EQ(scenario::all_tiles(), tiles) << "a drop on the map changes no pixel";

        // Dropping a carried tile on its own slot changes nothing and ends carrying.
        s = after_click(s, 251, 187, 1);
        ASSERT_EQ(s.object, 1);
        s = after_click(s, 252, 190, 1);
        EXPECT_EQ(s.object, 0);
        EXPECT_EQ(scenario::all_tiles(), tiles);

        // Dropped on another slot, the tile's pixels are copied there; the grid follows when
        // the copy lands on the current tile.
        s = after_click(state(15, 10), 251, 187, 1);
        s = after_click(s, 280, 185, 1); // slot 5: tile 15
        EXPECT_EQ(s.object, 0);
        auto want = tiles;
        want[15] = tiles[13];
        EXPECT_EQ(scenario::all_tiles(), want);
        EXPECT_TRUE(scenario::grid_shows(screen, 15));

        // Picked up from the map, dropped on the strip.
        map[63] = 200;
        s = after_click(state(15, 10), 315, 131, 1);
        EXPECT_EQ(s.object_carried, 200);
        s = after_click(s, 195, 180, 1); // slot 0: tile 10
        want[10] = tiles[200];
        EXPECT_EQ(scenario::all_tiles(), want);
        EXPECT_EQ(map[63], 200);
        EXPECT_EQ(s.object, 0);
    });
    play();
}

TEST_F(EditorScenario, ClosedGateStopsBothButtonsAndAddsTheTimeSinceTheLastClick) {
    act([](std::size_t) {
        number_the_map();
        auto sx = mouse_x, sy = mouse_y;
        mouse_x = 190, mouse_y = 6;
        mouse_1 = 1, mouse_2 = 1;
        old_mouse_timer = headless::clock_ms() - 30;
        mouse_timer = 1000;
        max_mouse_timer = 1100;
        editing_state s = state(10, 10);
        mouse_section(s);
        EXPECT_TRUE(scenario::same_editing(s, state(10, 10))) << scenario::describe(s);
        EXPECT_EQ(mouse_timer, 1030u) << "the right button was not examined";
        EXPECT_EQ(max_mouse_timer, 1100u);
        // The right button alone: gated too.
        mouse_1 = 0;
        mouse_section(s);
        EXPECT_TRUE(scenario::same_editing(s, state(10, 10)));
        EXPECT_EQ(mouse_timer, 1060u);
        // Neither button: the gate is left alone.
        mouse_2 = 0;
        mouse_section(s);
        EXPECT_EQ(mouse_timer, 1060u);
        mouse_x = sx, mouse_y = sy;
    });
    play();
}

//------------------------------------------------------------------------------------
// The click gate through the frame cycle, 20 ms per pass
//------------------------------------------------------------------------------------

// Holds the left button on the right arrow zone from the pass after frame `press_at`; each
// accepted click moves the current tile one up. Records the tile seen after every frame.
class EditorHeldButton : public fixture::EditorTest {
  protected:
    std::map<std::size_t, int> tile_after; // frame -> current tile after the pass before it
    std::map<std::size_t, std::uint32_t> timer_after, max_after, old_after;
    std::uint32_t start_ms = 1000000; // the clock when frame 0 would have been presented

    void SetUp() override {
        EditorTest::SetUp();
        headless::set_clock(1000, 0);
        headless::set_auto_advance(20);
        every_frame = [this](std::size_t n) {
            tile_after[n] = editing().current_tile;
            timer_after[n] = mouse_timer;
            max_after[n] = max_mouse_timer;
            old_after[n] = old_mouse_timer;
        };
    }
    void press_at(std::size_t n) {
        at(n, [](std::size_t) {
            headless::move_mouse(312, 187);
            headless::set_buttons(1);
        });
    }
    void release_at(std::size_t n) {
        at(n, [](std::size_t) { headless::set_buttons(0); });
    }
    // The clock that pass n reads: frame n was presented n x 20 ms after the start.
    std::uint32_t clock_of_pass(std::size_t n) const { return start_ms + 20 * n; }
};

TEST_F(EditorHeldButton, FirstPressIsGatedThenTheHeldButtonRepeatsEverySixthPass) {
    press_at(2); // read at the end of pass 2
    run(30);
    // Pass 3 is gated and adds the whole clock count; pass 4 acts; then passes 10, 16, 22, 28.
    EXPECT_EQ(timer_after[4], clock_of_pass(3));
    EXPECT_EQ(tile_after[4], 0);
    EXPECT_EQ(tile_after[5], 1);
    EXPECT_EQ(old_after[5], clock_of_pass(4));
    EXPECT_EQ(max_after[5], clock_of_pass(3) + 250);
    for (std::size_t n = 5; n <= 30; ++n) {
        int accepted = 0;
        for (std::size_t a = 4; a < n; a += 6) ++accepted;
        EXPECT_EQ(tile_after[n], accepted) << "after pass " << n - 1;
    }
    // The closed runs add 20, 40, 60, 80 and 100 ms; the repeat comes 120 ms later.
    EXPECT_EQ(timer_after[10], clock_of_pass(3) + 300);
    EXPECT_EQ(old_after[11], clock_of_pass(10));
    EXPECT_EQ(old_after[11] - old_after[5], 120u);
}

TEST_F(EditorHeldButton, ClockCountBelowFiftyGatesUntilTheSumReachesIt) {
    headless::set_clock(0, 0);
    start_ms = 0;
    headless::move_mouse(312, 187);
    headless::set_buttons(1); // read by init_mouse: down from the first pass
    run(6);
    // Pass 1 adds 20 (closed), pass 2 adds 40 more (60, still below 50 when tested), pass 3
    // finds 60 and acts.
    EXPECT_EQ(timer_after[2], 20u);
    EXPECT_EQ(tile_after[3], 0);
    EXPECT_EQ(timer_after[3], 60u);
    EXPECT_EQ(tile_after[4], 1);
}

TEST_F(EditorHeldButton, NewPressActsAtOnceWhenTheLastHoldReachedTheThreshold) {
    press_at(2);
    release_at(9); // pass 9 still sees the button: its closed run reaches the threshold
    press_at(12);
    run(16);
    EXPECT_EQ(tile_after[10], 1);
    EXPECT_EQ(tile_after[13], 1);
    EXPECT_EQ(tile_after[14], 2) << "the first pass of the new press acts";
}

TEST_F(EditorHeldButton, NewPressIsGatedOnceWhenReleasedRightAfterAClick) {
    press_at(2);
    release_at(4); // pass 5 sees the button up
    press_at(30);
    run(36);
    EXPECT_EQ(tile_after[30], 1);
    EXPECT_EQ(tile_after[32], 1) << "pass 31 is gated";
    EXPECT_EQ(tile_after[33], 2) << "pass 32 acts";
    EXPECT_EQ(tile_after[36], 2);
}

// A press let go before the gate accepted it is kept down by the driver as long as a click
// of ordinary length: it acts once, never lost and never repeated.
TEST_F(EditorHeldButton, PressSeenInASinglePassActsOnce) {
    press_at(2);
    release_at(3);
    run(30);
    EXPECT_EQ(tile_after[4], 0) << "pass 3 is gated";
    EXPECT_EQ(tile_after[5], 1);
    EXPECT_EQ(tile_after[30], 1);
}

TEST_F(EditorHeldButton, PressAndReleaseWithinOnePassActOnceEachTime) {
    struct tap_case {
        const char* name;
        std::vector<std::size_t> taps; // passes after which a press and its release come
        int tiles;                     // accepted clicks
    };
    const tap_case cases[] = {
        {"one tap", {2}, 1},
        {"taps 200 ms apart", {2, 12, 22}, 3},
        {"taps 160 ms apart", {2, 10, 18}, 3},
    };
    for (const tap_case& c : cases) {
        SCOPED_TRACE(c.name);
        script.clear();
        tile_after.clear();
        SetUp();
        for (std::size_t n : c.taps)
            at(n, [](std::size_t) {
                headless::move_mouse(312, 187);
                headless::set_buttons(1);
                headless::set_buttons(0);
            });
        run(40);
        EXPECT_EQ(tile_after[40], c.tiles);
    }
}

TEST_F(EditorHeldButton, TapOnAPaletteSwatchSelectsIt) {
    at(2, [](std::size_t) {
        headless::move_mouse(8, 144);
        headless::set_buttons(1);
        headless::set_buttons(0);
    });
    std::uint8_t color = 0;
    at(20, [&](std::size_t) { color = editing().current_color; });
    run(20);
    EXPECT_EQ(color, 33);
}

// A drag over the grid: the gate accepts the same passes as for a button held still, 4, 10
// and 16 (using the positions read at the end of passes 3, 9 and 15), and the stroke that the
// first of them starts paints every cell the pointer passed over from there on, not only the
// cells of the accepted clicks.
TEST_F(EditorHeldButton, HeldButtonDraggedOverTheGridRepeatsAtTheGatesPaceAndPaintsThePath) {
    at(2, [](std::size_t) { headless::set_buttons(1); });
    for (int i = 0; i < 16; ++i)
        at(2 + i, [i](std::size_t) { headless::move_mouse(8 + 8 * i, 8); });
    release_at(18);
    std::vector<std::uint8_t> top_row;
    at(22, [&](std::size_t) { top_row.assign(tile[0], tile[0] + 16); });
    run(22);
    std::vector<std::size_t> accepted;
    for (std::size_t n = 3; n <= 22; ++n)
        if (max_after[n] != max_after[n - 1]) accepted.push_back(n);
    EXPECT_EQ(accepted, (std::vector<std::size_t>{5, 11, 17})) << "frames after passes 4, 10, 16";
    ASSERT_EQ(top_row.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(top_row[i], i >= 1 ? 7 : 0) << "cell " << i;
}

TEST_F(EditorScenario, BothButtonsDownOnlyTheLeftActs) {
    act([](std::size_t) {
        map[0] = 100;
        headless::move_mouse(190, 6);
        headless::set_buttons(3);
    });
    wait(4); // pass 2 is gated, pass 3 picks the tile up, passes 4 and 5 are gated
    act([](std::size_t) { headless::set_buttons(0); });
    wait(2);
    act([](std::size_t) {
        // The left click picked tile 100 up; the right click would have selected it.
        EXPECT_EQ(editing().current_tile, 0);
        EXPECT_EQ(editing().object, 1);
        EXPECT_EQ(editing().object_carried, 100);
        EXPECT_EQ(map[0], 100);
    });
    play();
}

TEST_F(EditorScenario, CarriedTileFromTheStripDroppedOnTheMapThroughTheLoop) {
    press_n('.', 13);
    press("f"); // tile 13 all color 7
    press_extended(scenario::page_down, 3);
    act([](std::size_t) {
        ASSERT_EQ(editing().current_page, 10);
        ASSERT_EQ(editing().current_tile, 13);
    });
    click(251, 187);
    act([](std::size_t n) {
        EXPECT_EQ(editing().object, 1);
        EXPECT_EQ(editing().object_carried, 13);
        // The carried tile is drawn under the pointer at once.
        const auto& f = headless::frames()[n - 1];
        EXPECT_EQ(f.at(251 + 15, 199), 7);
        EXPECT_EQ(f.at(251 + 15, 187), 7);
    });
    click(220, 20);
    move(100, 160);
    act([](std::size_t n) {
        EXPECT_EQ(editing().object, 0);
        EXPECT_EQ(map[10], 13);
        const auto& f = headless::frames()[n - 1];
        for (int y = 20; y < 36; ++y)
            for (int x = 220; x < 236; ++x) ASSERT_EQ(f.at(x, y), 7) << x << "," << y;
        EXPECT_EQ(f.at(219, 20), 0);
        EXPECT_EQ(f.at(236, 20), 0);
    });
    // Dropping on its own slot: nothing changes.
    act([](std::size_t) { scenario::pattern_tiles(); });
    click(200, 185);
    act([](std::size_t) { EXPECT_EQ(editing().object_carried, 10); });
    auto tiles = std::make_shared<std::vector<std::vector<std::uint8_t>>>();
    act([tiles](std::size_t) { *tiles = scenario::all_tiles(); });
    click(205, 190);
    act([tiles](std::size_t) {
        EXPECT_EQ(editing().object, 0);
        EXPECT_EQ(scenario::all_tiles(), *tiles);
    });
    play();
}

TEST_F(EditorScenario, RightClickOnAMapCellHoldingTile255MovesTheStripToPage249) {
    act([](std::size_t) { map[63] = 255; });
    click(310, 125, 2);
    move(100, 160);
    act([](std::size_t n) {
        EXPECT_EQ(editing().current_tile, 255);
        EXPECT_EQ(editing().current_page, 249);
        const auto& f = headless::frames()[n - 1];
        for (int x = 291; x <= 306; ++x) EXPECT_EQ(f.at(x, 180), 7) << x;
        EXPECT_EQ(f.at(160, 12), 7) << "the tile number starts with a glyph";
    });
    play();
}
