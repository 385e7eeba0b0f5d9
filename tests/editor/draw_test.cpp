// Drawing as fast as in a painter: continuous strokes in the editing grid, the region fill
// (b and Shift + click), the whole tile set in the map panel (t), the tile clipboard, stamping
// on the map, and the message for letters typed with Caps Lock on. Each change goes back to a
// byte-equal state with one undo.
#include "scenario.h"

#include "editor/history.h"
#include "editor/transforms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

using scenario::after_click;
using scenario::after_keys;
using scenario::EditorScenario;
using scenario::state;

namespace {

constexpr int ctrl_z = 26, ctrl_c = 3, ctrl_v = 22;

using cell = std::pair<int, int>; // column, row
using cells = std::set<cell>;

// The cells of tile n that are not 0.
cells painted(int n) {
    cells c;
    for (int i = 0; i < 256; ++i)
        if (tile[n][i] != 0) c.insert({i % 16, i / 16});
    return c;
}

cells column(int col, int from_row, int to_row) {
    cells c;
    for (int r = from_row; r <= to_row; ++r) c.insert({col, r});
    return c;
}
cells row(int r, int from_col, int to_col) {
    cells c;
    for (int col = from_col; col <= to_col; ++col) c.insert({col, r});
    return c;
}
cells joined(cells a, const cells& b) {
    a.insert(b.begin(), b.end());
    return a;
}

//------------------------------------------------------------------------------------
// Strokes through the whole frame cycle
//------------------------------------------------------------------------------------
struct stroke_case {
    const char* what;
    std::vector<std::pair<int, int>> path; // the pointer's place in each pass, screen pixels
    cells expected;
};

// `n` places evenly along the straight line from a to b, both included.
std::vector<std::pair<int, int>> line(std::pair<int, int> a, std::pair<int, int> b, int n) {
    std::vector<std::pair<int, int>> p;
    for (int k = 0; k < n; ++k)
        p.push_back({a.first + (b.first - a.first) * k / (n - 1),
                     a.second + (b.second - a.second) * k / (n - 1)});
    return p;
}
// The grid cells of the pixels on the straight line from a to b: each step of the longer
// axis one pixel, the other coordinate rounded.
cells pixel_line_cells(std::pair<int, int> a, std::pair<int, int> b) {
    const int n = std::max(std::abs(b.first - a.first), std::abs(b.second - a.second));
    cells c;
    for (int k = 0; k <= n; ++k) {
        const int x =
            static_cast<int>(std::floor(a.first + double(b.first - a.first) * k / n + 0.5));
        const int y =
            static_cast<int>(std::floor(a.second + double(b.second - a.second) * k / n + 0.5));
        if (x >= 4 && x <= 131 && y >= 4 && y <= 131) c.insert({(x - 4) / 8, (y - 4) / 8});
    }
    return c;
}

cells diagonal() {
    cells c;
    for (int i = 0; i < 16; ++i) c.insert({i, i});
    return c;
}

std::vector<stroke_case> stroke_cases() {
    return {
        {"16 cells in one row at 4 cells a pass", line({8, 8}, {128, 8}, 5), row(0, 0, 15)},
        {"16 cells in one row, one a pass", line({8, 8}, {128, 8}, 16), row(0, 0, 15)},
        {"the diagonal in 1.2 s (60 passes)", line({8, 8}, {128, 128}, 60), diagonal()},
        {"the diagonal in a single pass", {{8, 8}, {128, 128}}, diagonal()},
        {"a steep line in one pass", {{8, 8}, {40, 128}}, pixel_line_cells({8, 8}, {40, 128})},
        {"a slanted line in one pass",
         {{10, 20}, {125, 70}},
         pixel_line_cells({10, 20}, {125, 70})},
        {"an L in three passes",
         {{20, 20}, {20, 100}, {100, 100}},
         joined(column(2, 2, 12), row(12, 2, 12))},
        // Off the grid through the frame below it (no region there) and back in elsewhere:
        // only the cells on the path inside the grid.
        {"leaving the grid and coming back in",
         {{60, 60}, {60, 133}, {100, 133}, {100, 60}},
         joined(column(7, 7, 15), column(12, 7, 15))},
        {"out through the left edge and in through the top",
         {{20, 20}, {-0, 20}, {0, 0}, {60, 0}, {60, 20}},
         joined(row(2, 0, 2), column(7, 0, 2))},
        {"held still", std::vector<std::pair<int, int>>(40, {60, 60}), {{7, 7}}},
    };
}

class EditorStroke : public fixture::EditorTest {
  protected:
    // Presses the left button at the path's first place, holds it there until the gate has
    // accepted it (the first pass after start-up is always gated), then moves the pointer to
    // the next place in each pass and lets go at the last one. Returns the cells painted and
    // the undo steps then, and checks that Ctrl+Z takes the whole stroke back.
    std::pair<cells, std::size_t> stroke(const stroke_case& c, std::size_t* gate_clicks = nullptr) {
        headless::reset();
        script.clear();
        SetUp();
        headless::set_auto_advance(20);
        const std::size_t start = 2, moving = start + 4;
        const std::size_t end = moving + c.path.size();
        at(start, [&](std::size_t) {
            headless::move_mouse(c.path[0].first, c.path[0].second);
            headless::set_buttons(1);
        });
        for (std::size_t k = 1; k < c.path.size(); ++k)
            at(moving + k,
               [&, k](std::size_t) { headless::move_mouse(c.path[k].first, c.path[k].second); });
        std::uint32_t last_max = 0;
        std::size_t accepted = 0;
        for (std::size_t n = start + 1; n <= end + 2; ++n)
            at(n, [&](std::size_t) {
                if (max_mouse_timer != last_max) ++accepted;
                last_max = max_mouse_timer;
            });
        at(end + 2, [](std::size_t) { headless::set_buttons(0); });
        cells got;
        std::size_t steps = 0;
        at(end + 5, [&](std::size_t) {
            got = painted(0);
            steps = undo_steps();
            headless::key(ctrl_z);
        });
        at(end + 7, [&](std::size_t) {
            EXPECT_EQ(painted(0), cells{}) << "one Ctrl+Z takes the stroke back";
        });
        run(end + 8);
        if (gate_clicks) *gate_clicks = accepted - 1; // the first reading counts the start
        return {got, steps};
    }
};

} // namespace

TEST_F(EditorStroke, EveryCellOnThePointersPathIsPaintedAsOneStep) {
    for (const stroke_case& c : stroke_cases()) {
        SCOPED_TRACE(c.what);
        auto [got, steps] = stroke(c);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(steps, 1u);
    }
}

// What a fast drag leaves behind, beside the clicks the gate accepted on the way (each of
// which alone painted a cell before strokes): printed for the record.
TEST_F(EditorStroke, FastDragsPaintEveryCellWhereTheGateAloneLeftGaps) {
    const stroke_case drags[] = {
        {"16 cells in 16 passes (0.32 s)", line({8, 8}, {128, 8}, 16), row(0, 0, 15)},
        {"the diagonal in 60 passes (1.2 s)", line({8, 8}, {128, 128}, 60), diagonal()},
    };
    for (const stroke_case& c : drags) {
        SCOPED_TRACE(c.what);
        std::size_t clicks = 0;
        auto [got, steps] = stroke(c, &clicks);
        EXPECT_EQ(got.size(), 16u);
        EXPECT_LT(clicks, 16u) << "the gate alone would have left gaps";
        std::printf("%s: %zu cells painted; the gate accepted %zu clicks on the way\n", c.what,
                    got.size(), clicks);
    }
}

//------------------------------------------------------------------------------------
// Region fill
//------------------------------------------------------------------------------------
namespace {

// Tile 30 drawn from a picture of 16 rows: '#' color 5, '.' color 0, 'o' color 9.
void draw_tile(const std::vector<std::string>& rows) {
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const char ch = rows[r][c];
            tile[30][r * 16 + c] = ch == '#' ? 5 : ch == 'o' ? 9 : 0;
        }
}
std::vector<std::string> tile_picture() {
    std::vector<std::string> rows;
    for (int r = 0; r < 16; ++r) {
        std::string s;
        for (int c = 0; c < 16; ++c) {
            const std::uint8_t v = tile[30][r * 16 + c];
            s += v == 5 ? '#' : v == 9 ? 'o' : v == 0 ? '.' : '?';
        }
        rows.push_back(s);
    }
    return rows;
}

const std::vector<std::string> outline = {
    "................", "................", "................", "...##########...",
    "...#........#...", "...#........#...", "...#........#...", "...#........#...",
    "...#........#...", "...#........#...", "...#........#...", "...#........#...",
    "...##########...", "................", "................", "................",
};

struct fill_case {
    const char* what;
    std::vector<std::string> before;
    int x, y;
    std::vector<std::string> after;
};

std::vector<fill_case> fill_cases() {
    std::vector<std::string> inside = outline, outside = outline;
    for (int r = 4; r <= 11; ++r) inside[r] = "...#oooooooo#...";
    for (auto& r : outside)
        for (char& ch : r)
            if (ch == '.') ch = 'o';
    for (int r = 4; r <= 11; ++r) outside[r] = "ooo#........#ooo";
    std::vector<std::string> diag(16, std::string(16, '.')), upper = diag;
    for (int i = 0; i < 16; ++i) diag[i][i] = '#';
    upper = diag;
    for (int r = 0; r < 16; ++r)
        for (int c = r + 1; c < 16; ++c) upper[r][c] = 'o';
    std::vector<std::string> wall(16, "..............#."), corner = wall;
    for (auto& r : corner) r[15] = 'o';
    const std::vector<std::string> empty(16, std::string(16, '.')), full(16, std::string(16, 'o'));
    return {
        {"inside a closed outline", outline, 7, 7, inside},
        {"outside it, round it to every edge", outline, 0, 0, outside},
        {"a diagonal wall holds (only 4 neighbours)", diag, 15, 0, upper},
        {"the last column behind a wall, from the corner", wall, 15, 15, corner},
        {"a whole tile of one color", empty, 9, 4, full},
    };
}

} // namespace

TEST_F(EditorScenario, RegionFillTakesThe4ConnectedRegionAndUndoesInOneStep) {
    act([](std::size_t) {
        for (const fill_case& c : fill_cases()) {
            for (int how = 0; how < 3; ++how) {
                const char* ways[] = {"fill_region", "b at the cursor", "Shift + click"};
                SCOPED_TRACE(std::string(c.what) + ", " + ways[how]);
                clear_history();
                draw_tile(c.before);
                const auto before = scenario::tile_bytes(30);
                editing_state s = state(30, 28, 9, c.x, c.y);
                if (how == 0) {
                    int filled = fill_region(30, static_cast<std::int16_t>(c.x),
                                             static_cast<std::int16_t>(c.y), 9);
                    int want = 0;
                    for (const auto& r : c.after)
                        want += static_cast<int>(std::count(r.begin(), r.end(), 'o'));
                    EXPECT_EQ(filled, want);
                } else if (how == 1) {
                    s = after_keys(s, {'b'});
                } else {
                    headless::set_keyboard_flags(dos::left_shift_flag);
                    s = after_click(state(30, 28, 9), 8 * c.x + 7, 8 * c.y + 7, 1);
                    s = after_click(s, 8 * c.x + 7, 8 * c.y + 7, 0);
                    headless::set_keyboard_flags(0);
                }
                EXPECT_EQ(tile_picture(), c.after);
                if (how == 0) continue;
                EXPECT_TRUE(scenario::grid_shows(screen, 30));
                EXPECT_EQ(undo_steps(), 1u);
                s = after_keys(s, {ctrl_z});
                EXPECT_EQ(scenario::tile_bytes(30), before);
            }
        }
    });
    play();
}

TEST_F(EditorScenario, RegionFillWithTheRegionsOwnColorChangesNothingAndMakesNoStep) {
    act([](std::size_t) {
        clear_history();
        draw_tile(outline);
        const auto before = scenario::tile_bytes(30);
        EXPECT_EQ(fill_region(30, 7, 7, 0), 0);
        editing_state s = after_keys(state(30, 28, 5, 3, 3), {'b'}); // on the outline, in 5
        s = after_keys(state(30, 28, 0, 0, 0), {'b'});
        headless::set_keyboard_flags(dos::right_shift_flag);
        s = after_click(state(30, 28, 0), 60, 60, 1);
        s = after_click(s, 60, 60, 0);
        headless::set_keyboard_flags(0);
        EXPECT_EQ(scenario::tile_bytes(30), before);
        EXPECT_EQ(undo_steps(), 0u);
    });
    play();
}

TEST_F(EditorScenario, AClickWithoutShiftStillPaintsOnePixel) {
    act([](std::size_t) {
        draw_tile(outline);
        headless::set_keyboard_flags(dos::caps_lock_flag | dos::ctrl_flag); // not Shift
        editing_state s = after_click(state(30, 28, 9), 60, 60, 1);
        s = after_click(s, 60, 60, 0);
        headless::set_keyboard_flags(0);
        std::vector<std::string> want = outline;
        want[7][7] = 'o';
        EXPECT_EQ(tile_picture(), want);
    });
    play();
}

//------------------------------------------------------------------------------------
// The whole tile set
//------------------------------------------------------------------------------------
TEST_F(EditorScenario, TShowsEveryTileAtHalfSizeWithTheCurrentOneOutlinedAndTAgainTheMap) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        headless::move_mouse(60, 150); // the pointer away from the map panel
    });
    press("...."); // tile 4
    press("t");
    act([](std::size_t) {
        const headless::frame& f = headless::last_frame();
        ASSERT_EQ(editing().current_tile, 4);
        int wrong = 0;
        for (int n = 0; n < 256; ++n) {
            const int x0 = 188 + 8 * (n % 16), y0 = 4 + 8 * (n / 16);
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const bool ring = n == 4 && (i == 0 || j == 0 || i == 7 || j == 7);
                    const std::uint8_t want = ring ? 7 : tile[n][2 * j * 16 + 2 * i];
                    if (f.at(x0 + i, y0 + j) != want && wrong++ < 5)
                        ADD_FAILURE() << "tile " << n << " pixel " << i << "," << j;
                }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(editing().tile_set_shown, 1);
    });
    press("t");
    act([](std::size_t) {
        const editing_state& s = editing();
        EXPECT_EQ(s.tile_set_shown, 0);
        EXPECT_EQ(
            scenario::differences(headless::last_frame(), scenario::expected_frame(s, 60, 150)),
            "");
    });
    play();
}

TEST_F(EditorScenario, ClicksOnTheTileSetChooseCarryAndCopyTiles) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        for (int k = 0; k < 64; ++k) map[k] = 0;
        editing_state shown = state(0, 0);
        shown.tile_set_shown = 1;
        // Right click on tile 200 (column 8, row 12): it becomes current, the strip follows.
        editing_state s = after_click(shown, 188 + 64 + 3, 4 + 96 + 3, 0, 1);
        EXPECT_EQ(s.current_tile, 200);
        EXPECT_EQ(s.current_page, 194);
        EXPECT_TRUE(scenario::grid_shows(screen, 200));
        // Right click on tile 3 from there: the strip jumps back to it.
        s = after_click(s, 188 + 24, 4, 0, 1);
        EXPECT_EQ(s.current_tile, 3);
        EXPECT_EQ(s.current_page, 3);
        // Left click on tile 17 picks it up; a left click on tile 250 drops a copy there.
        clear_history();
        const auto tiles = scenario::all_tiles();
        s = after_click(s, 188 + 8 + 2, 4 + 8 + 2, 1);
        s = after_click(s, 188 + 8 + 2, 4 + 8 + 2, 0);
        EXPECT_EQ(s.object, 1);
        EXPECT_EQ(s.object_carried, 17);
        s = after_click(s, 188 + 80 + 7, 4 + 120 + 7, 1);
        s = after_click(s, 188 + 80 + 7, 4 + 120 + 7, 0);
        EXPECT_EQ(s.object, 0);
        auto want = tiles;
        want[250] = tiles[17];
        EXPECT_EQ(scenario::all_tiles(), want);
        EXPECT_EQ(std::vector<std::uint8_t>(map, map + 64), std::vector<std::uint8_t>(64, 0))
            << "the map is not touched";
        EXPECT_EQ(undo_steps(), 1u);
        s = after_keys(s, {ctrl_z});
        EXPECT_EQ(scenario::all_tiles(), tiles);
        // The map's own clicks come back with the map.
        s.tile_set_shown = 0;
        s = after_click(s, 188 + 80 + 7, 4 + 120 + 7, 0, 1);
        EXPECT_EQ(s.current_tile, 0) << "the map cell's tile";
    });
    play();
}

//------------------------------------------------------------------------------------
// Clipboard
//------------------------------------------------------------------------------------
TEST_F(EditorScenario, CtrlCCopiesTheCurrentTileAndCtrlVPastesItAsOneStep) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        clear_history();
        editing_state s = after_keys(state(0, 0), {ctrl_v});
        EXPECT_EQ(message_text(), "nothing copied");
        EXPECT_EQ(undo_steps(), 0u);
        const auto tiles = scenario::all_tiles();
        s = after_keys(state(12, 10), {ctrl_c});
        EXPECT_EQ(message_text(), "copied 12");
        EXPECT_EQ(scenario::all_tiles(), tiles);
        tile[12][0] ^= 0xFF; // the copy is of the pixels as they were at Ctrl+C
        s = after_keys(state(40, 38), {ctrl_v});
        EXPECT_EQ(message_text(), "pasted 12 to 40");
        EXPECT_EQ(scenario::tile_bytes(40), tiles[12]);
        EXPECT_TRUE(scenario::grid_shows(screen, 40));
        EXPECT_EQ(undo_steps(), 1u);
        s = after_keys(s, {ctrl_z});
        EXPECT_EQ(scenario::tile_bytes(40), tiles[40]);
        // Two numbers of three digits do not fit the row with " to ".
        s = after_keys(state(120, 118), {ctrl_c});
        s = after_keys(state(200, 198), {ctrl_v});
        EXPECT_EQ(message_text(), "pasted 120 here");
        EXPECT_EQ(scenario::tile_bytes(200), tiles[120]);
    });
    play();
}

//------------------------------------------------------------------------------------
// Stamping
//------------------------------------------------------------------------------------
TEST_F(EditorScenario, ShiftClicksStampTheCarriedTileIntoTenMapCellsWithElevenClicks) {
    act([](std::size_t) {
        for (int k = 0; k < 64; ++k) map[k] = 0;
        int clicks = 0;
        auto click = [&](editing_state s, int x, int y) {
            ++clicks;
            s = after_click(s, x, y, 1);
            return after_click(s, x, y, 0);
        };
        editing_state s = click(state(0, 0), 195 + 16 * 5 + 4, 185); // tile 5 from the strip
        ASSERT_EQ(s.object, 1);
        headless::set_keyboard_flags(dos::left_shift_flag);
        for (int k = 0; k < 10; ++k) s = click(s, 188 + 16 * (k % 8) + 8, 4 + 16 * (k / 8) + 8);
        headless::set_keyboard_flags(0);
        EXPECT_EQ(clicks, 11);
        EXPECT_EQ(s.object, 1) << "still carried";
        EXPECT_EQ(s.object_carried, 5);
        EXPECT_EQ(std::count(map, map + 64, 5), 10);
        for (int k = 0; k < 10; ++k) EXPECT_EQ(map[k], 5) << k;
        // A click without Shift drops it as before, and carrying ends.
        s = click(s, 188 + 8, 4 + 16 * 7 + 8);
        EXPECT_EQ(map[56], 5);
        EXPECT_EQ(s.object, 0);
        EXPECT_EQ(undo_steps(), 11u) << "each click a step of its own";
        for (int k = 0; k < 11; ++k) s = after_keys(s, {ctrl_z});
        EXPECT_EQ(std::vector<std::uint8_t>(map, map + 64), std::vector<std::uint8_t>(64, 0));
    });
    play();
}

//------------------------------------------------------------------------------------
// Caps Lock
//------------------------------------------------------------------------------------
TEST_F(EditorScenario, LettersTypedWithCapsLockOnSaySoAndStillDoNothing) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        const auto tiles = scenario::all_tiles();
        headless::set_keyboard_flags(dos::caps_lock_flag);
        const std::set<char> commands = {'B', 'F', 'G', 'H', 'L', 'P', 'R', 'S', 'T', 'V', 'Z'};
        for (char c = 'A'; c <= 'Z'; ++c) {
            const std::uint32_t shown = messages_shown();
            editing_state s = after_keys(state(9, 9, 40, 3, 4), {c});
            EXPECT_TRUE(scenario::same_editing(s, state(9, 9, 40, 3, 4))) << c;
            EXPECT_EQ(s.tile_set_shown, 0) << c;
            if (commands.count(c)) {
                EXPECT_EQ(messages_shown(), shown + 1) << c;
                EXPECT_EQ(message_text(), "Caps Lock is on") << c;
            } else {
                EXPECT_EQ(messages_shown(), shown) << c << " is no command in lower case either";
            }
        }
        EXPECT_EQ(scenario::all_tiles(), tiles);
        EXPECT_EQ(scenario::folder(), (std::set<std::string>{"fnt8-8.fnt", "mode13h.pal"}))
            << "S wrote nothing";
        // Without Caps Lock (Shift + s), S is silent as it always was.
        headless::set_keyboard_flags(dos::left_shift_flag);
        const std::uint32_t shown = messages_shown();
        after_keys(state(9, 9), {'S'});
        EXPECT_EQ(messages_shown(), shown);
        headless::set_keyboard_flags(0);
    });
    play();
}

//------------------------------------------------------------------------------------
// The current color's numbers on the message row
//------------------------------------------------------------------------------------
struct color_case {
    const char* what;
    int color;                               // chosen first, from its swatch
    std::vector<std::array<int, 3>> actions; // {x, y, button} clicks, or {key, 0, 0}
    const char* message;                     // "" when the row shows nothing new
};

constexpr int red_x = 145, green_x = 159, blue_x = 173;
constexpr int level_y(int level) {
    return 197 - level;
}
std::array<int, 3> swatch_click(int color) {
    return {scenario::swatch_x(color) + 1, scenario::swatch_y(color) + 1, 1};
}

// Colors 36 and 37 hold 1 2 3 and 12 40 63, 252-255 the brightest levels (so that cycling
// turns nothing of 255's); each case starts from them.
const color_case color_cases[] = {
    {"palette click", 36, {swatch_click(37)}, "col 37 12 40 63"},
    {"a short text keeps the word", 37, {swatch_click(36)}, "color 36 1 2 3"},
    {"palette click on the current color", 37, {swatch_click(37)}, ""},
    {"red up", 37, {{red_x, level_y(63), 1}}, "col 37 63 40 63"},
    {"red down", 37, {{red_x, level_y(0), 1}}, "color 37 0 40 63"},
    {"green up", 37, {{green_x, level_y(50), 1}}, "col 37 12 50 63"},
    {"green down", 37, {{green_x, level_y(3), 1}}, "color 37 12 3 63"},
    {"blue up", 36, {{blue_x, level_y(4), 1}}, "color 36 1 2 4"},
    {"blue down", 37, {{blue_x, level_y(0), 1}}, "color 37 12 40 0"},
    {"a bar at the level the color holds", 37, {{green_x, level_y(40), 1}}, ""},
    {"+ key", 36, {{'+', 0, 0}}, "col 37 12 40 63"},
    {"- key", 37, {{'-', 0, 0}}, "color 36 1 2 3"},
    {"right click in the grid picks a color", 37, {{4 + 1, 4 + 1, 2}}, "color 36 1 2 3"},
    {"undo of a level", 37, {{red_x, level_y(20), 1}, {ctrl_z, 0, 0}}, "col 37 12 40 63"},
    {"the widest: color 255", 36, {swatch_click(255)}, "col 255 63 63 63"},
};

TEST_F(EditorScenario, TheCurrentColorsNumbersShowWhenItOrItsLevelsChange) {
    for (const color_case& c : color_cases) {
        act([](std::size_t) {
            const std::uint8_t levels[][4] = {{36, 1, 2, 3},     {37, 12, 40, 63},
                                              {252, 63, 63, 63}, {253, 63, 63, 63},
                                              {254, 63, 63, 63}, {255, 63, 63, 63}};
            for (const auto& l : levels) std::memcpy(palette + l[0] * 3, l + 1, 3);
            tile[editing().current_tile][0] = 36; // the grid's top-left pixel
        });
        const auto [x, y, b] = swatch_click(c.color);
        click(x, y, b);
        auto shown = std::make_shared<std::uint32_t>();
        act([&c, shown](std::size_t) {
            ASSERT_EQ(editing().current_color, c.color) << c.what;
            *shown = messages_shown();
        });
        for (const auto& a : c.actions) {
            if (a[2] != 0)
                click(a[0], a[1], a[2]);
            else
                press({a[0]});
        }
        act([&c, shown](std::size_t) {
            if (*c.message == '\0') {
                EXPECT_EQ(messages_shown(), *shown) << c.what;
                return;
            }
            EXPECT_EQ(messages_shown(), *shown + c.actions.size()) << c.what;
            EXPECT_EQ(message_text(), c.message) << c.what;
            EXPECT_LE(message_text().size(), message_characters) << c.what;
        });
    }
    play();
}

TEST_F(EditorScenario, EveryColorsNumbersFitTheRow) {
    for (int color : {0, 9, 10, 99, 100, 255}) {
        act([color](std::size_t) {
            // 252-255 turn among themselves: all of them the brightest, 255 stays so.
            for (int n : {color, 252, 253, 254, 255}) std::memset(palette + n * 3, 63, 3);
        });
        const auto [x, y, b] = swatch_click(color == 0 ? 1 : 0);
        click(x, y, b);
        click(scenario::swatch_x(color) + 1, scenario::swatch_y(color) + 1);
        act([color](std::size_t) {
            const std::string n = std::to_string(color);
            const std::string full = "color " + n + " 63 63 63";
            EXPECT_EQ(message_text(), full.size() <= 16 ? full : "col " + n + " 63 63 63");
        });
    }
    play();
}

// Cycling turns the levels of colors 248-255 under the current color: no change by the user.
TEST_F(EditorScenario, CyclingsTurningShowsNoNumbers) {
    click(scenario::swatch_x(250) + 1, scenario::swatch_y(250) + 1);
    struct reading {
        std::uint8_t red = 0;
        std::uint32_t shown = 0;
    };
    auto before = std::make_shared<reading>();
    act([before](std::size_t) {
        ASSERT_EQ(editing().current_color, 250);
        ASSERT_NE(editing().palette_rotation, 0);
        for (int k = 0; k < 4; ++k) palette[(248 + k) * 3] = static_cast<std::uint8_t>(10 * k);
        *before = {palette[250 * 3], messages_shown()};
    });
    wait(25); // half a second: two steps of cycling, which turn 250's levels away
    act([before](std::size_t) {
        EXPECT_NE(palette[250 * 3], before->red) << "cycling turned color 250";
        EXPECT_EQ(messages_shown(), before->shown);
    });
    play();
}

// A message the same pass showed stays: the save's, the quit question.
struct same_pass_case {
    const char* what;
    int key;
    const char* message;
};
void PrintTo(const same_pass_case& c, std::ostream* os) {
    *os << c.what;
}
class ColorInTheSamePass : public EditorScenario,
                           public ::testing::WithParamInterface<same_pass_case> {};

TEST_P(ColorInTheSamePass, KeepsTheMessageOfTheKey) {
    const same_pass_case c = GetParam();
    click(red_x, level_y(30)); // an unsaved change, so that Esc asks
    then([c, phase = 0](std::size_t) mutable {
        // The buttons set now are read at the end of the next pass, whose key comes too:
        // the click and the key are acted on in the same pass after it.
        if (phase == 0) {
            headless::move_mouse(scenario::swatch_x(37) + 1, scenario::swatch_y(37) + 1);
            headless::set_buttons(1);
            ++phase;
            return false;
        }
        if (phase == 1) {
            headless::key(c.key);
            mouse_timer = max_mouse_timer; // the gate lets the click through in that pass
            ++phase;
            return false;
        }
        headless::set_buttons(0);
        EXPECT_EQ(editing().current_color, 37) << "the click was acted on";
        EXPECT_EQ(message_text(), c.message);
        return true;
    });
    wait(2);
    play();
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorInTheSamePass,
                         ::testing::Values(same_pass_case{"save", 's', "saved"},
                                           same_pass_case{"quit", 27, "Esc again: quit"}),
                         [](const auto& info) { return std::string(info.param.what); });
