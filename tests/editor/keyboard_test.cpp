// The keyboard section: both key tables, the cursor wrap, the strip page rules, and the
// commands' effects on the tile set, the palette bars and the files.
#include "scenario.h"

using scenario::after_keys;
using scenario::EditorScenario;
using scenario::state;

namespace {

// One row of the key table: the state before the key, the codes typed and the state expected after
// it. An extended key needs two codes for one key press, a character key one.
struct key_case {
    std::string what;
    editing_state start;
    std::vector<int> codes; // 0, scan for an extended key
    editing_state expected; // key is filled in from the codes
};

// The state comes in by value, so the change is made to a copy. This lets a table row alter a
// field that state() takes no argument for, such as palette_rotation.
editing_state with(editing_state s, const std::function<void(editing_state&)>& change) {
    change(s);
    return s;
}

// Builds the rows for both kinds of key. The arguments of state() are tile, page, color, cursor
// column and cursor row. The strip shows seven tiles from the page on, so page 5 holds tiles 5 to
// 11 and page 249, the last, ends on tile 255.
std::vector<key_case> key_table() {
    using scenario::down, scenario::left, scenario::page_down, scenario::page_up, scenario::right,
        scenario::up;
    // The rows for unassigned extended keys start with tile 0 outside the strip of page 5 and
    // expect page 5 to stay, which proves that the follow step is skipped. A character key from
    // the same state would give page 4. The rows starting at column or row 16 or -1 show that the
    // wrap is applied after the key, even when the key itself moves nothing.
    std::vector<key_case> t = {
        // Extended keys: the cursor, with its wrap, and the strip page; no page follow step.
        {"up", state(0, 0, 7, 4, 5), {0, up}, state(0, 0, 7, 4, 4)},
        {"up at row 0 wraps", state(0, 0, 7, 4, 0), {0, up}, state(0, 0, 7, 4, 15)},
        {"down", state(0, 0, 7, 4, 3), {0, down}, state(0, 0, 7, 4, 4)},
        {"down at row 15 wraps", state(0, 0, 7, 4, 15), {0, down}, state(0, 0, 7, 4, 0)},
        {"left", state(0, 0, 7, 7, 2), {0, left}, state(0, 0, 7, 6, 2)},
        {"left at column 0 wraps", state(0, 0, 7, 0, 2), {0, left}, state(0, 0, 7, 15, 2)},
        {"right", state(0, 0, 7, 7, 2), {0, right}, state(0, 0, 7, 8, 2)},
        {"right at column 15 wraps", state(0, 0, 7, 15, 2), {0, right}, state(0, 0, 7, 0, 2)},
        {"PgUp", state(0, 5), {0, page_up}, state(0, 4)},
        {"PgUp at page 0 stays", state(0, 0), {0, page_up}, state(0, 0)},
        {"PgDn leaves the tile outside the strip", state(0, 0), {0, page_down}, state(0, 1)},
        {"PgDn to the last page", state(3, 248), {0, page_down}, state(3, 249)},
        {"PgDn at page 249 stays", state(3, 249), {0, page_down}, state(3, 249)},
        {"unassigned 0x4A", state(0, 5), {0, 0x4A}, state(0, 5)},
        {"unassigned 0x4C", state(0, 5), {0, 0x4C}, state(0, 5)},
        {"unassigned 0x4E", state(0, 5), {0, 0x4E}, state(0, 5)},
        {"unassigned 0x4F", state(0, 5), {0, 0x4F}, state(0, 5)},
        {"Home 0x47", state(0, 5), {0, 0x47}, state(0, 5)},
        {"Insert 0x52", state(0, 5), {0, 0x52}, state(0, 5)},
        {"F1 0x3B", state(0, 5), {0, 0x3B}, state(0, 5)},
        {"code 0x01", state(30, 5), {0, 0x01}, state(30, 5)},
        {"code 0xFF", state(30, 5), {0, 0xFF}, state(30, 5)},
        {"any extended key wraps a column of 16",
         state(0, 0, 7, 16, -1),
         {0, 0x4A},
         state(0, 0, 7, 0, 15)},
        {"any extended key wraps a column of -1",
         state(0, 0, 7, -1, 16),
         {0, 0x4C},
         state(0, 0, 7, 15, 0)},
        // Character keys: the command, then the page follow step.
        {"+", state(0, 0, 7), {'+'}, state(0, 0, 8)},
        {"=", state(0, 0, 7), {'='}, state(0, 0, 8)},
        {"+ at 255 wraps to 0", state(0, 0, 255), {'+'}, state(0, 0, 0)},
        {"-", state(0, 0, 7), {'-'}, state(0, 0, 6)},
        {"- at 0 wraps to 255", state(0, 0, 0), {'-'}, state(0, 0, 255)},
        {". from 6 moves the page in the same pass", state(6, 0), {'.'}, state(7, 1)},
        {"> from 6", state(6, 0), {'>'}, state(7, 1)},
        {". inside the strip", state(2, 0), {'.'}, state(3, 0)},
        {". at 255 stays", state(255, 249), {'.'}, state(255, 249)},
        {", at 0 stays", state(0, 0), {','}, state(0, 0)},
        {", from 7 on page 7 moves the page", state(7, 7), {','}, state(6, 6)},
        {"< from 7 on page 1", state(7, 1), {'<'}, state(6, 1)},
        {"p turns cycling off",
         state(0, 0),
         {'p'},
         with(state(0, 0), [](auto& s) { s.palette_rotation = 0; })},
        {"p turns cycling on",
         with(state(0, 0), [](auto& s) { s.palette_rotation = 0; }),
         {'p'},
         state(0, 0)},
        {"q follows a tile before the strip", state(0, 5), {'q'}, state(0, 4)},
        {"q follows a tile after the strip", state(20, 5), {'q'}, state(20, 6)},
        {"q with the tile in the last slot", state(11, 5), {'q'}, state(11, 5)},
        {"q with the tile in the first slot", state(5, 5), {'q'}, state(5, 5)},
        {"q moves one tile at most", state(255, 100), {'q'}, state(255, 101)},
        {"Esc takes the follow step", state(0, 5), {27}, state(0, 4)},
        {"+ takes the follow step", state(0, 3, 7), {'+'}, state(0, 2, 8)},
        {"digit 1", state(40, 5), {'1'}, state(40, 6)},
        {"code 200", state(0, 9), {200}, state(0, 8)},
    };
    // Upper-case letters have no command; only the follow step acts.
    for (char c = 'A'; c <= 'Z'; ++c)
        t.push_back(
            {std::string("upper-case ") + c, state(9, 10, 40, 3, 4), {c}, state(9, 9, 40, 3, 4)});
    // The state keeps the last code read, so an extended key is expected to leave its scan code in
    // key, not the 0 before it. Filling it in here keeps the rows free of a value that follows
    // from their codes.
    for (auto& k : t) k.expected.key = static_cast<std::int16_t>(k.codes.back());
    return t;
}

} // namespace

// Runs each row from its own start state, so no row depends on the one before it and the order of
// the table does not matter.
TEST_F(EditorScenario, EveryKeyChangesTheEditingStateAsItsTableSays) {
    act([](std::size_t) {
        for (const auto& k : key_table()) {
            // Puts the row's name into the message of each check below; without it a failure in
            // the loop would not say which key it was.
            SCOPED_TRACE(k.what);
            editing_state got = after_keys(k.start, k.codes);
            EXPECT_TRUE(scenario::same_editing(got, k.expected))
                << "got " << scenario::describe(got) << "\nnot " << scenario::describe(k.expected);
            // The key is compared on its own so that a wrong code shows up as two numbers.
            EXPECT_EQ(got.key, k.expected.key);
            // An extended key must take both of its codes in one call. A scan code left waiting
            // would be read as a character by the next row.
            EXPECT_EQ(headless::keys_waiting(), 0) << "one key per call";
        }
    });
    // The steps given to act are queued and run here, in order, so the checks inside them are made
    // during this call.
    play();
}

// The key table covers the editing state for these letters; this test covers what lies outside it:
// tiles, map, palette and files. It would catch a command that ignores case.
TEST_F(EditorScenario, UpperCaseLettersChangeNoDataAndWriteNoFile) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        // Multiples of 5 cut to a byte differ in all 64 cells, so a moved or overwritten cell
        // shows. Cell 52, for example, holds 260 - 256 = 4.
        for (int k = 0; k < 64; ++k) map[k] = static_cast<std::uint8_t>(k * 5);
        auto tiles = scenario::all_tiles();
        std::vector<std::uint8_t> pal(palette, palette + 768), m(map, map + 64);
        for (char c = 'A'; c <= 'Z'; ++c) {
            // Tile 9 is in the first slot of page 9, so the follow step has nothing to move and
            // any change must come from the letter.
            editing_state s = after_keys(state(9, 9, 40, 3, 4), {c});
            // An upper-case P must not switch the color cycling as p does.
            EXPECT_EQ(s.palette_rotation, 1) << c;
        }
        EXPECT_EQ(scenario::all_tiles(), tiles);
        EXPECT_EQ(std::vector<std::uint8_t>(map, map + 64), m);
        EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + 768), pal);
        // The exact set of names is compared, so an S that saved would fail here through the tile
        // and map files it adds.
        EXPECT_EQ(scenario::folder(), (std::set<std::string>{"fnt8-8.fnt", "mode13h.pal"}));
    });
    play();
}

TEST_F(EditorScenario, SpacePaintsTheCursorCellAndRedrawsOnlyItsSquare) {
    struct paint_case {
        int x, y, tile, color;
    };
    act([](std::size_t) {
        for (auto c : {paint_case{3, 5, 4, 9}, paint_case{15, 15, 4, 200}, paint_case{0, 0, 0, 1},
                       paint_case{15, 0, 255, 33}}) {
            SCOPED_TRACE(testing::Message() << "cell " << c.x << "," << c.y);
            auto before = scenario::all_tiles();
            // A copy of the whole 320 by 200 screen before the key, to compare with what the key
            // leaves.
            std::vector<std::uint8_t> frame(screen, screen + 64000);
            // The page is the tile itself, or 249 for the tiles past it, so the tile is already in
            // the strip and no follow step mixes into the result. Tile 255 lies in the last slot
            // of page 249.
            after_keys(state(c.tile, c.tile > 249 ? 249 : c.tile, c.color, c.x, c.y), {' '});
            auto want = before;
            // Pixels are stored row by row, 16 to a row: cell (3, 5) is byte 5 * 16 + 3 = 83.
            // Comparing all tiles afterwards also shows that no other pixel or tile was touched.
            want[c.tile][c.y * 16 + c.x] = static_cast<std::uint8_t>(c.color);
            EXPECT_EQ(scenario::all_tiles(), want);
            EXPECT_TRUE(
                scenario::grid_square_is(screen, c.x, c.y, static_cast<std::uint8_t>(c.color)));
            // Nothing else of the tile grid changed: not the ring, not the grid lines.
            for (int y = 4; y <= 131; ++y)
                for (int x = 4; x <= 131; ++x) {
                    // The painted square is the 5 by 5 inside of the cell, within the cursor ring.
                    // For cell (3, 5) it spans columns 30 to 34 and rows 46 to 50.
                    bool square = x >= 8 * c.x + 6 && x <= 8 * c.x + 10 && y >= 8 * c.y + 6 &&
                                  y <= 8 * c.y + 10;
                    if (!square) {
                        // An ASSERT leaves the step at the first wrong pixel, so a full redraw
                        // gives one failure instead of thousands.
                        ASSERT_EQ(screen[y * 320 + x], frame[y * 320 + x]) << x << "," << y;
                    }
                }
        }
    });
    play();
}

TEST_F(EditorScenario, GPicksThePixelUnderTheCursor) {
    struct pick_case {
        int x, y, color;
    };
    act([](std::size_t) {
        // Each pixel gets a color of its own, so the picked color tells exactly which pixel was
        // read. Cell (0, 1) must give 255 - 16 = 239; a mix-up of column and row would read pixel
        // 1 and give 254.
        for (int i = 0; i < 256; ++i) tile[12][i] = static_cast<std::uint8_t>(255 - i);
        auto before = scenario::all_tiles();
        for (auto c :
             {pick_case{3, 5, 255 - 83}, pick_case{15, 0, 255 - 15}, pick_case{0, 15, 255 - 240},
              pick_case{15, 15, 0}, pick_case{0, 1, 255 - 16}}) {
            // The start color 7 is none of the expected ones, so a g that did nothing would fail
            // for each cell.
            editing_state s = after_keys(state(12, 10, 7, c.x, c.y), {'g'});
            EXPECT_EQ(s.current_color, c.color) << "cell " << c.x << "," << c.y;
        }
        EXPECT_EQ(scenario::all_tiles(), before);
    });
    play();
}

// Each command is described by a function that gives the new pixel from the old tile. The expected
// tile is built from the copy taken before the key, so the check does not depend on the order in
// which the command moves its pixels.
TEST_F(EditorScenario, TileCommandsChangeOnlyTheCurrentTileAndRedrawTheGrid) {
    struct command_case {
        int key;
        std::function<std::uint8_t(const std::vector<std::uint8_t>& old, int col, int row)> pixel;
    };
    // Tile 21 is in the second slot of page 20, so the follow step leaves the page alone.
    const int current = 21, color = 44;
    // f ignores the old tile, h mirrors the columns and v the rows. r is a quarter turn clockwise:
    // the new pixel at column 15, row 0 comes from old byte (15 - 15) * 16 + 0, the top left
    // corner.
    const std::vector<command_case> commands = {
        {'f', [](const auto&, int, int) { return std::uint8_t(color); }},
        {'h', [](const auto& o, int col, int row) { return o[row * 16 + 15 - col]; }},
        {'v', [](const auto& o, int col, int row) { return o[(15 - row) * 16 + col]; }},
        {'r', [](const auto& o, int col, int row) { return o[(15 - col) * 16 + row]; }},
    };
    act([&](std::size_t) {
        for (const auto& c : commands) {
            SCOPED_TRACE(static_cast<char>(c.key));
            scenario::pattern_tiles();
            for (int k = 0; k < 64; ++k) map[k] = static_cast<std::uint8_t>(k);
            auto before = scenario::all_tiles();
            editing_state s = after_keys(state(current, 20, color, 2, 3), {c.key});
            EXPECT_EQ(s.current_tile, current);
            auto want = before;
            for (int row = 0; row < 16; ++row)
                for (int col = 0; col < 16; ++col)
                    want[current][row * 16 + col] = c.pixel(before[current], col, row);
            // The whole tile set is compared, so a command that reached into a neighbouring tile
            // would fail too.
            EXPECT_EQ(scenario::all_tiles(), want);
            for (int k = 0; k < 64; ++k) EXPECT_EQ(map[k], k);
            EXPECT_TRUE(scenario::grid_shows(screen, current));
        }
        // z: a noise fill around the current color, also redrawn.
        scenario::pattern_tiles();
        auto before = scenario::all_tiles();
        after_keys(state(current, 20, color), {'z'});
        for (int i = 0; i < 256; ++i) {
            // The distance is taken modulo 256 so that noise below the color counts as near. With
            // color 44, a pixel of 42 gives 254 and passes, as do 0 to 3 above it.
            int d = (tile[current][i] - color + 256) % 256;
            EXPECT_TRUE(d <= 3 || d >= 253) << "pixel " << i << " is " << int(tile[current][i]);
        }
        // The noise cannot be predicted, so the tile's new bytes are taken as they are; the
        // comparison then says that the other 255 tiles kept theirs.
        before[current] = scenario::tile_bytes(current);
        EXPECT_EQ(scenario::all_tiles(), before);
        EXPECT_TRUE(scenario::grid_shows(screen, current));
    });
    play();
}

TEST_F(EditorScenario, PlusAndMinusRedrawTheBarsForTheNewColor) {
    act([](std::size_t) {
        // Color 8 of the test palette is (8, 2, 55): bars of 9, 3 and 56 rows.
        after_keys(state(0, 0, 7), {'+'});
        // Counts the rows of one bar in a single screen column, by its color, over the 64 rows of
        // the well. A level above 0 fills one row more than its number, so 8 gives 9 and 63 the
        // full 64, while level 0 draws nothing.
        auto height = [](int x, std::uint8_t c) {
            int h = 0;
            for (int y = 135; y <= 198; ++y) h += screen[y * 320 + x] == c;
            return h;
        };
        EXPECT_EQ(height(142, 15), 9);
        EXPECT_EQ(height(156, 23), 3);
        EXPECT_EQ(height(170, 31), 56);
        // Color 0 is (0, 0, 63): no red or green bar, a full blue one.
        after_keys(state(0, 0, 1), {'-'});
        EXPECT_EQ(height(142, 15), 0);
        EXPECT_EQ(height(156, 23), 0);
        EXPECT_EQ(height(170, 31), 64);
    });
    play();
}

//------------------------------------------------------------------------------------
// Through the frame cycle
//------------------------------------------------------------------------------------

TEST_F(EditorScenario, DotFromTileSixSelectsTileSevenAndPageOneInOnePass) {
    // Six steps reach tile 6, the last slot of page 0, so the page has not had to move yet.
    press("......");
    act([](std::size_t) {
        EXPECT_EQ(editing().current_tile, 6);
        EXPECT_EQ(editing().current_page, 0);
    });
    press(".");
    act([](std::size_t n) {
        EXPECT_EQ(editing().current_tile, 7);
        EXPECT_EQ(editing().current_page, 1);
        // The strip highlight is on slot 6 in the very next frame.
        const auto& f = headless::frames()[n - 1];
        // Slot 6 starts at column 195 + 6 * 16 = 291, and row 180 is the top row of the strip,
        // where the highlight has color 7. The check below it finds slot 0 without one.
        for (int x = 291; x <= 306; ++x) EXPECT_EQ(f.at(x, 180), 7) << x;
        EXPECT_EQ(f.at(195, 180), 0);
    });
    play();
}

TEST_F(EditorScenario, PageDownThenAnUnassignedKeyBringsThePageBack) {
    press_extended(scenario::page_down);
    act([](std::size_t n) {
        EXPECT_EQ(editing().current_page, 1);
        EXPECT_EQ(editing().current_tile, 0);
        // Tile 0 is not in the strip: no slot is highlighted.
        const auto& f = headless::frames()[n - 1];
        for (int k = 0; k < 7; ++k) EXPECT_EQ(f.at(195 + 16 * k, 180), 0) << "slot " << k;
    });
    // q has no command, so the page can only come back through the follow step that character keys
    // take.
    press("q");
    act([](std::size_t) { EXPECT_EQ(editing().current_page, 0); });
    // More presses than there are pages to go back: page 0 must hold against each of them.
    press_extended(scenario::page_up, 3);
    act([](std::size_t) { EXPECT_EQ(editing().current_page, 0); });
    play();
}

TEST_F(EditorScenario, CursorWrapsAtTheEdgesThroughTheLoop) {
    press_extended(scenario::up);
    act([](std::size_t) { EXPECT_EQ(editing().y, 15); });
    press_extended(scenario::left);
    act([](std::size_t n) {
        EXPECT_EQ(editing().x, 15);
        // The cursor ring of cell (15, 15) is drawn, the one of cell (0, 0) is gone.
        const auto& f = headless::frames()[n - 1];
        // The ring of cell (15, 15) runs from 8 * 15 + 5 = 125 to 131 both ways; its two opposite
        // corners are tested, then those of cell (0, 0).
        EXPECT_EQ(f.at(125, 125), 7);
        EXPECT_EQ(f.at(131, 131), 7);
        EXPECT_EQ(f.at(5, 5), 0);
        EXPECT_EQ(f.at(11, 11), 0);
    });
    // The opposite moves wrap from 15 back to 0, which tests the other two edges.
    press_extended(scenario::right);
    press_extended(scenario::down);
    act([](std::size_t) {
        EXPECT_EQ(editing().x, 0);
        EXPECT_EQ(editing().y, 0);
    });
    play();
}

TEST_F(EditorScenario, KeyCommandsWorkThroughTheLoop) {
    // Nothing was set before this, so it also shows that the editor starts on tile 0, cell (0, 0)
    // and color 7.
    press(" ");
    act([](std::size_t) { EXPECT_EQ(tile[0][0], 7); });
    press_extended(scenario::right);
    press_extended(scenario::down);
    // The keys run in this order: color 8, fill, color 9, paint, color 8. Going back to 8 at the
    // end gives the g below something to change.
    press("+f+ -");
    act([](std::size_t n) {
        // f filled tile 0 with 8, then color 9 painted cell (1, 1) and - went back to 8.
        EXPECT_EQ(editing().current_color, 8);
        EXPECT_EQ(tile[0][17], 9);
        EXPECT_EQ(tile[0][0], 8);
        EXPECT_TRUE(scenario::grid_square_is(headless::frames()[n - 1].video.data(), 1, 1, 9));
        EXPECT_TRUE(scenario::grid_square_is(headless::frames()[n - 1].video.data(), 2, 2, 8));
    });
    // The cursor is still on cell (1, 1), the one pixel of color 9. That pixel is then followed
    // through the flips and the turn.
    press("g");
    act([](std::size_t) { EXPECT_EQ(editing().current_color, 9); });
    // The flip takes column 1 to 15 - 1 = 14 and keeps row 1; the v after it takes row 1 to 14.
    press("h");
    act([](std::size_t) { EXPECT_EQ(tile[0][1 * 16 + 14], 9); });
    press("v");
    act([](std::size_t) { EXPECT_EQ(tile[0][14 * 16 + 14], 9); });
    // The turn takes column 14, row 14 to column 15 - 14 = 1, row 14. The old place must hold the
    // fill color 8 again.
    press("r");
    act([](std::size_t n) {
        EXPECT_EQ(tile[0][14 * 16 + 1], 9);
        EXPECT_EQ(tile[0][14 * 16 + 14], 8);
        EXPECT_TRUE(scenario::grid_shows(headless::frames()[n - 1].video.data(), 0));
    });
    press("p");
    act([](std::size_t) { EXPECT_EQ(editing().palette_rotation, 0); });
    press("=");
    act([](std::size_t) { EXPECT_EQ(editing().current_color, 10); });
    press("z");
    act([](std::size_t n) {
        // Around color 10 the noise stays between 7 and 13, so a plain difference will do and no
        // wrap at 0 has to be allowed for.
        for (int i = 0; i < 256; ++i) EXPECT_LE(std::abs(tile[0][i] - 10), 3) << i;
        EXPECT_TRUE(scenario::grid_shows(headless::frames()[n - 1].video.data(), 0));
    });
    play();
}

TEST_F(EditorScenario, SaveAndLoadKeysRoundTripTheTilesTheMapAndThePalette) {
    std::vector<std::vector<std::uint8_t>> saved;
    std::vector<std::uint8_t> saved_map, saved_palette;
    press("p"); // no cycling, so the palette stays as saved
    act([&](std::size_t) {
        scenario::pattern_tiles();
        // The map counts down from 255, so its first cell names a patterned tile other than tile
        // 0, which the grid shows.
        for (int k = 0; k < 64; ++k) map[k] = static_cast<std::uint8_t>(255 - k);
        saved = scenario::all_tiles();
        saved_map.assign(map, map + 64);
        saved_palette.assign(palette, palette + 768);
    });
    press("s");
    act([&](std::size_t) {
        // 256 tiles of 16 by 16 bytes make 65536.
        EXPECT_EQ(fixture::read_file("til16-16.til").size(), 65536u);
        EXPECT_EQ(fixture::read_file("map8-8.dat"), saved_map);
        EXPECT_EQ(fixture::read_file("mode13h.pal"), saved_palette);
        EXPECT_EQ(scenario::folder(), (std::set<std::string>{"fnt8-8.fnt", "mode13h.pal",
                                                             "til16-16.til", "map8-8.dat"}));
        // Everything in memory is cleared, so what the next step finds can only have come from the
        // files.
        for (int n = 0; n < 256; ++n) std::fill(tile[n], tile[n] + 256, 0);
        std::fill(map, map + 64, 0);
        std::fill(palette, palette + 768, 0);
    });
    press("l");
    act([&](std::size_t n) {
        EXPECT_EQ(scenario::all_tiles(), saved);
        EXPECT_EQ(std::vector<std::uint8_t>(map, map + 64), saved_map);
        EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + 768), saved_palette);
        // The tile grid is redrawn by the command, the strip and the map panel by the pass.
        const auto& f = headless::frames()[n - 1];
        EXPECT_TRUE(scenario::grid_shows(f.video.data(), 0));
        // One row is compared, the top one of map cell (0, 0), at columns 188 to 203. Its tile is
        // 255, since map[0] was saved as 255.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(f.at(188 + i, 4), tile[map[0]][i]);
    });
    play();
}

TEST_F(EditorScenario, LoadKeyReadsThePaletteWithoutUploadingIt) {
    std::vector<std::uint8_t> other(768);
    // The values run from 63 down to 0 and start over, staying in the range of a palette level.
    for (int i = 0; i < 768; ++i) other[i] = static_cast<std::uint8_t>(63 - i % 64);
    press("p");
    act([&](std::size_t) {
        scenario::pattern_tiles();
        EXPECT_EQ(save(tile_file), 1);
        // The file is changed behind the editor's back, so the table in memory and the one on disk
        // differ until l is pressed.
        fixture::write_file("mode13h.pal", other);
    });
    press("l");
    wait(2);
    act([&](std::size_t n) {
        EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + 768), other);
        // Cycling is off and no bar was touched: the display keeps the old colors.
        const auto& dac = headless::frames()[n - 1].dac;
        auto start = fixture::test_palette();
        int changed = 0;
        // Only entries 0 to 247 are compared; 248 to 255 are the ones that cycle.
        for (int i = 0; i < 248 * 3; ++i) changed += dac[i] != start[i];
        EXPECT_EQ(changed, 0) << "components of entries 0-247 uploaded before their time";
    });
    // A click on the red bar uploads the table, with the new colors.
    click(145, 150);
    act([&](std::size_t n) {
        auto want = other;
        // The click's row gives the level: 197 - 150 = 47. It goes to the red part of the current
        // color 7, component 21, and the rest of the table must be the one loaded.
        want[7 * 3] = 197 - 150;
        EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + 768), want);
        const auto& dac = headless::frames()[n - 1].dac;
        EXPECT_EQ(std::vector<std::uint8_t>(dac.begin(), dac.end()), want);
    });
    play();
}

TEST_F(EditorScenario, PStopsAndRestartsTheColorCycling) {
    // Shared by the steps through copies of the pointer, so the colors noted in the first step are
    // there for the later ones.
    auto off = std::make_shared<std::vector<std::uint8_t>>();
    press("p");
    act([off](std::size_t n) {
        const auto& dac = headless::frames()[n - 1].dac;
        // The colors are noted after p has acted, not at the start, so a step made before the
        // pause does not matter.
        off->assign(dac.begin(), dac.end());
    });
    wait(30); // 600 ms: two steps would have been due
    act([off](std::size_t n) {
        const auto& dac = headless::frames()[n - 1].dac;
        EXPECT_EQ(std::vector<std::uint8_t>(dac.begin(), dac.end()), *off);
        // The table in memory is held to the same colors as the display, since a step would change
        // both.
        EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + 768), *off);
    });
    press("p");
    wait(1);
    act([off](std::size_t n) {
        // The first call after the pause makes one step at once: each group of four moves
        // one place, nothing else changes.
        auto want = *off;
        for (int a = 248; a < 256; a += 4)
            for (int e = a; e < a + 4; ++e)
                for (int c = 0; c < 3; ++c)
                    want[e * 3 + c] = (*off)[(e == a + 3 ? a : e + 1) * 3 + c];
        const auto& dac = headless::frames()[n - 1].dac;
        EXPECT_EQ(std::vector<std::uint8_t>(dac.begin(), dac.end()), want);
    });
    play();
}

TEST_F(EditorScenario, LoadKeyWithoutFilesKeepsEverythingAndNamesTheMissingPalette) {
    auto before = std::make_shared<std::vector<std::uint8_t>>();
    press("p");
    act([before](std::size_t) {
        scenario::pattern_tiles();
        before->assign(palette, palette + 768);
        // Removed while the editor runs, after the start has read it. No tile or map file was
        // saved in this test either, yet the console is expected to name only the palette.
        std::filesystem::remove("mode13h.pal");
        // Drops earlier output, so the comparison below sees what the l key writes and nothing
        // else.
        headless::clear_console();
    });
    press("l");
    act([before](std::size_t n) {
        EXPECT_EQ(headless::console(), "Unable to open mode13h.pal for read.\n");
        EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + 768), *before);
        // A spot check of tiles 0, 51, 102 and so on to 255, one pixel each. For t = 51 the
        // pattern gives 357 + 663 + 1 = 1021, which is 253 as a byte. The expected value is odd
        // for each t, so a cleared tile could not pass.
        for (int t = 0; t < 256; t += 51)
            EXPECT_EQ(tile[t][t], static_cast<std::uint8_t>(t * 7 + t * 13 + 1));
        EXPECT_TRUE(scenario::grid_shows(headless::frames()[n - 1].video.data(), 0));
    });
    play();
}
