// The views as the presented frames show them: the tile number, the color highlight, the
// strip highlight, the color bars and the carried tile.
#include "scenario.h"

using scenario::EditorScenario;

namespace {

// The frame presented after frame n's pass agrees with the picture of the state.
void expect_frame_shows_the_state(std::size_t n) {
    // Frames are numbered from 1 but stored from 0, hence n - 1. The comparison returns a text of
    // the differences, so an empty string means agreement.
    EXPECT_EQ(scenario::differences(headless::frames()[n - 1],
                                    scenario::expected_frame(editing(), mouse_x, mouse_y)),
              "");
}

} // namespace

TEST_F(EditorScenario, TileNumberSevenLeavesTheTwoCellsAfterItInThePanelColor) {
    press_n('.', 123);
    act([](std::size_t n) {
        EXPECT_EQ(scenario::text_differences(headless::frames()[n - 1], 160, 12, "123", 7, 4), "");
    });
    // 123 - 116 = 7, so the number shrinks from three digits to one.
    press_n(',', 116);
    act([](std::size_t n) {
        ASSERT_EQ(editing().current_tile, 7);
        const auto& f = headless::frames()[n - 1];
        EXPECT_EQ(scenario::text_differences(f, 160, 12, "7", 7, 4), "");
        // Digits are 8 pixels wide: "123" covered x 160-183 and "7" covers 160-167. The old "23"
        // at 168-183 must be gone, which fails if the number is drawn without clearing its field.
        for (int y = 12; y < 20; ++y)
            for (int x = 168; x < 184; ++x) ASSERT_EQ(f.at(x, y), 4) << x << "," << y;
        expect_frame_shows_the_state(n);
    });
    play();
}

TEST_F(EditorScenario, ColorHighlightSitsOnTheSwatchOfTheCurrentColor) {
    struct highlight_case {
        int steps_up; // + presses (negative: - presses)
        int color, x1, y1, x2, y2;
    };
    int previous = 7;
    // The steps build on each other and wrap at 256: 7 - 8 gives 255, 255 + 32 gives 31, 31 + 1
    // gives 32, and 32 - 32 gives 0. Swatches stand 32 to a row, 4 pixels apart, so 31 to 32 also
    // crosses from the end of one row to the start of the next.
    for (auto c :
         {highlight_case{-8, 255, 128, 192, 131, 199}, highlight_case{32, 31, 128, 136, 131, 143},
          highlight_case{1, 32, 4, 144, 7, 151}, highlight_case{-32, 0, 4, 136, 7, 143}}) {
        press_n(c.steps_up > 0 ? '+' : '-', std::abs(c.steps_up));
        // Both values are captured by copy because the step runs inside play(), after the loop has
        // moved on and changed previous.
        act([c, previous](std::size_t n) {
            ASSERT_EQ(editing().current_color, c.color);
            const auto& f = headless::frames()[n - 1];
            for (int x = c.x1; x <= c.x2; ++x)
                EXPECT_TRUE(f.at(x, c.y1) == 7 && f.at(x, c.y2) == 7) << "color " << c.color;
            for (int y = c.y1; y <= c.y2; ++y)
                EXPECT_TRUE(f.at(c.x1, y) == 7 && f.at(c.x2, y) == 7) << "color " << c.color;
            EXPECT_EQ(f.at(c.x1 + 1, c.y1 + 1), c.color) << "the interior keeps its color";
            // The swatch highlighted before has its border back.
            int px = scenario::swatch_x(previous), py = scenario::swatch_y(previous);
            // Two opposite corners of the 4 by 8 swatch stand for its whole border here; the
            // full-frame comparison below covers the rest.
            EXPECT_EQ(f.at(px, py), 75);
            EXPECT_EQ(f.at(px + 3, py + 7), 75);
            expect_frame_shows_the_state(n);
        });
        previous = c.color;
    }
    play();
}

// The slot is the tile minus the page, 255 - 249 = 6, and its left edge is 195 + 16 * 6 = 291.
TEST_F(EditorScenario, StripHighlightOfTile255OnPage249IsOnSlotSix) {
    press_n('.', 255);
    act([](std::size_t n) {
        ASSERT_EQ(editing().current_tile, 255);
        ASSERT_EQ(editing().current_page, 249);
        const auto& f = headless::frames()[n - 1];
        for (int x = 291; x <= 306; ++x) EXPECT_TRUE(f.at(x, 180) == 7 && f.at(x, 195) == 7) << x;
        for (int y = 180; y <= 195; ++y) EXPECT_TRUE(f.at(291, y) == 7 && f.at(306, y) == 7) << y;
        // Tiles 249-254 are blank, so a corner pixel other than 0 would be a highlight left behind
        // on the way to tile 255.
        for (int k = 0; k < 6; ++k) EXPECT_EQ(f.at(195 + 16 * k, 180), 0) << "slot " << k;
        expect_frame_shows_the_state(n);
    });
    play();
}

TEST_F(EditorScenario, ColorBarsShowTheComponentsAndStayInsideTheirWells) {
    // Components of 0-63 fill v + 1 rows (none for 0); a palette file may hold more than 63,
    // which shows as a full bar.
    struct bar_case {
        int color;
        std::uint8_t red, green, blue;
        std::array<int, 3> heights;
    };
    // Colors 7-10 are consecutive, so one + press leads from one case to the next, and they lie
    // outside the cycled entries 248-255, so their components stay as written.
    const std::vector<bar_case> cases = {
        {7, 1, 0, 63, {2, 0, 64}},
        {8, 64, 200, 255, {64, 64, 64}},
        {9, 2, 62, 0, {3, 63, 0}},
        {10, 63, 1, 100, {64, 2, 64}},
    };
    auto pal = fixture::test_palette();
    for (const auto& c : cases) {
        pal[c.color * 3] = c.red;
        pal[c.color * 3 + 1] = c.green;
        pal[c.color * 3 + 2] = c.blue;
    }
    // The file must be in place before play(), since the editor loads its palette at start-up.
    fixture::write_file("mode13h.pal", pal);
    // Keeps the pointer image away from the bars, whose pixels are read below.
    move(250, 60);
    for (const auto& c : cases) {
        // Color 7 is the starting color, so the first case needs no key.
        if (c.color != 7) press("+");
        wait(1);
        act([c](std::size_t n) {
            ASSERT_EQ(editing().current_color, c.color);
            const auto& f = headless::frames()[n - 1];
            EXPECT_EQ(scenario::bar_heights(f, mouse_x, mouse_y), c.heights) << "color " << c.color;
            expect_frame_shows_the_state(n);
            // Above the wells the bar frames and the info panel are untouched.
            for (int x = 134; x <= 185; ++x) EXPECT_EQ(f.at(x, 133), 74) << x;
            for (int x = 141; x <= 150; ++x) EXPECT_EQ(f.at(x, 134), 75) << x;
        });
    }
    play();
    ASSERT_GE(headless::frames().size(), 2u);
    const auto& first = headless::frames()[1];
    // A red component of 1: rows 197 and 198 in color 15, row 196 still black.
    EXPECT_EQ(first.at(142, 198), 15);
    // The bar's lowest row is 198, so a height of 1 + 1 = 2 reaches up to 197. The samples at x
    // 142 and 149 are taken near both sides of the bar.
    EXPECT_EQ(first.at(149, 197), 15);
    EXPECT_EQ(first.at(142, 196), 0);
}

TEST_F(EditorScenario, CarriedBlankTileDrawsNothingButSavesAndRestoresItsBackground) {
    click(200, 185); // strip slot 0: tile 0, all pixels 0
    move(140, 68);   // over the "clear" label
    act([](std::size_t n) {
        // Tile number 0 is a valid carried tile, so object_carried alone cannot show that
        // something is being carried.
        ASSERT_EQ(editing().object, 1);
        ASSERT_EQ(editing().object_carried, 0);
        expect_frame_shows_the_state(n);
        // The save area must match the picture without the carried tile, at 16 bytes per row. A
        // blank tile leaves no visible trace, so reading the save area is what proves that the
        // background was stored.
        auto under = scenario::expected_frame(editing(), 140, 68, false);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                ASSERT_EQ(object_background[r * 16 + c], under.at(140 + c, 68 + r))
                    << c << "," << r;
    });
    move(250, 150);
    act([](std::size_t n) {
        expect_frame_shows_the_state(n);
        EXPECT_EQ(scenario::text_differences(headless::frames()[n - 1], 136, 68, "clear", 7, 4),
                  "");
    });
    play();
}

TEST_F(EditorScenario, CarriedTileAtTheRightEdgeIsClippedAndRestoredColumnByColumn) {
    press_n('.', 5);
    press("f");      // tile 5 all color 7
    // Slot 5 spans x 275-290 (195 + 16 * 5 = 275), so x 283 falls inside it.
    click(283, 187); // strip slot 5: tile 5
    // At x 310 just 320 - 310 = 10 of the tile's 16 columns fit on the screen.
    move(310, 60);
    act([](std::size_t n) {
        ASSERT_EQ(editing().object_carried, 5);
        const auto& f = headless::frames()[n - 1];
        expect_frame_shows_the_state(n);
        // Columns 310-319 carry the tile (the pointer's outline covers x 310-311 of row 75).
        for (int x = 312; x <= 319; ++x) EXPECT_EQ(f.at(x, 75), 7) << x;
        for (int y = 60; y <= 75; ++y) {
            // The pointer is drawn over the tile: its nonzero pixels win and elsewhere the tile's
            // 7 shows. Screen column 319 is pointer column 319 - 310 = 9.
            std::uint8_t p = scenario::arrow(9, y - 60);
            EXPECT_EQ(f.at(319, y), p ? p : 7) << y;
        }
        // Nothing wraps into the next rows' left edge.
        auto layout = scenario::static_layout();
        // Without clipping, the 6 surplus columns would land at x 0-5 one row lower, because rows
        // follow each other in memory. The check therefore runs to row 76, one past the tile's
        // last row 75.
        for (int y = 60; y <= 76; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_EQ(f.at(x, y), layout.at(x, y)) << x << "," << y;
        auto under = scenario::expected_frame(editing(), 310, 60, false);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 10; ++c)
                ASSERT_EQ(object_background[r * 16 + c], under.at(310 + c, 60 + r))
                    << c << "," << r;
    });
    move(250, 150);
    act([](std::size_t n) {
        expect_frame_shows_the_state(n);
        const auto& f = headless::frames()[n - 1];
        // The columns at the right edge differ in color, so a background restored with a shift of
        // even one column would be noticed.
        for (int y = 60; y <= 75; ++y) {
            EXPECT_EQ(f.at(315, y), 0);
            EXPECT_EQ(f.at(316, y), 73);
            EXPECT_EQ(f.at(317, y), 74);
            EXPECT_EQ(f.at(318, y), 75);
            EXPECT_EQ(f.at(319, y), 76);
        }
    });
    play();
}
