// The static screen as the first presented frame shows it: panels, frames, swatches, the
// grid lines, the color bars, the strip frame and the labels in the test font.
#include "scenario.h"

using fixture::EditorTest;
using scenario::canvas;

namespace {

// The pointer sits on the map panel, where it covers only black pixels of the layout.
constexpr int pointer_x = 250, pointer_y = 60;

// A rectangle that must have one color throughout. Both corners belong to it, so a line is a
// rectangle with x1 == x2 or y1 == y2.
struct fact {
    std::string what;
    int x1, y1, x2, y2;
    std::uint8_t color;
};

// Adds the four sides of a frame one pixel thick as separate facts, so a failure names the side.
// The corner pixels belong to two sides, which does no harm as both expect the same color.
void ring(std::vector<fact>& t, const std::string& what, int x1, int y1, int x2, int y2,
          std::uint8_t c) {
    // The screen ends at row 199, but some panel frames reach row 200 or 201. Their sides are cut
    // at 199 and they get no bottom fact, since reading those rows would leave the frame.
    int bottom = y2 > 199 ? 199 : y2;
    t.push_back({what + " top", x1, y1, x2, y1, c});
    if (y2 <= 199) t.push_back({what + " bottom", x1, y2, x2, y2, c});
    t.push_back({what + " left", x1, y1, x1, bottom, c});
    t.push_back({what + " right", x2, y1, x2, bottom, c});
}

// Lists what the first frame must show, as colors at fixed places. The order of the facts is free,
// because each describes the finished picture and not a drawing step. The wells are 0 here because
// the first frame has no bars yet, and the map fact ends at row 59, just above the pointer at y
// 60.
std::vector<fact> layout_facts() {
    std::vector<fact> t = {
        {"top row", 0, 0, 319, 0, 76},
        {"left column", 0, 0, 0, 199, 76},
        {"right column", 319, 0, 319, 199, 76},
        {"background band, top", 1, 1, 318, 1, 75},
        {"background band, left", 1, 1, 1, 199, 75},
        {"background band, right", 318, 1, 318, 199, 75},
        // The bottom row: 75 wherever no later shape covers it.
        {"bottom row x 1", 1, 199, 1, 199, 75},
        {"bottom row, palette panel outer ring", 2, 199, 2, 199, 74},
        {"bottom row, palette panel inner ring", 3, 199, 3, 199, 73},
        {"bottom row, swatch borders", 4, 199, 131, 199, 75},
        {"bottom row, palette panel inner ring right", 132, 199, 132, 199, 73},
        {"bottom row, palette panel outer ring right", 133, 199, 133, 199, 74},
        {"bottom row, bars background", 134, 199, 140, 199, 74},
        {"bottom row, red bar frame", 141, 199, 150, 199, 75},
        {"bottom row, bars background 2", 151, 199, 154, 199, 74},
        {"bottom row, green bar frame", 155, 199, 164, 199, 75},
        {"bottom row, bars background 3", 165, 199, 168, 199, 74},
        {"bottom row, blue bar frame", 169, 199, 178, 199, 75},
        {"bottom row, bars background 4", 179, 199, 185, 199, 74},
        {"bottom row, title panel outer ring", 186, 199, 186, 199, 74},
        {"bottom row, title panel inner ring", 187, 199, 187, 199, 73},
        {"bottom row, title panel", 188, 199, 315, 199, 4},
        {"bottom row, title panel inner ring right", 316, 199, 316, 199, 73},
        {"bottom row, title panel outer ring right", 317, 199, 317, 199, 74},
        {"bottom row x 318", 318, 199, 318, 199, 75},
        // Color bars: background, frames and wells.
        {"bars background left", 134, 134, 140, 199, 74},
        {"bars background between red and green", 151, 134, 154, 199, 74},
        {"bars background between green and blue", 165, 134, 168, 199, 74},
        {"bars background right", 179, 134, 185, 199, 74},
        {"red well", 142, 135, 149, 198, 0},
        {"green well", 156, 135, 163, 198, 0},
        {"blue well", 170, 135, 177, 198, 0},
        // Swatches.
        {"swatch 0", 5, 137, 6, 142, 0},
        {"swatch 31", 129, 137, 130, 142, 31},
        {"swatch 32", 5, 145, 6, 150, 32},
        {"swatch 33", 9, 145, 10, 150, 33},
        {"swatch 255", 129, 193, 130, 198, 255},
        {"two border pixels between swatches 0 and 1", 7, 137, 8, 142, 75},
        // Panel backgrounds around the labels.
        {"info panel right of tile", 168, 4, 183, 11, 4},
        {"info panel between the fields", 136, 108, 183, 115, 4},
        {"info panel bottom", 136, 124, 183, 131, 4},
        {"title panel left of the title", 188, 136, 207, 143, 4},
        {"title panel right of the title", 296, 136, 315, 143, 4},
        {"title panel beside filesize", 252, 168, 315, 175, 4},
        {"title panel left of the strip", 188, 176, 191, 199, 4},
        {"title panel below the strip", 188, 199, 315, 199, 4},
        {"map panel", 188, 4, 315, 59, 0},
    };
    ring(t, "tile grid inner ring", 3, 3, 132, 132, 73);
    ring(t, "tile grid outer ring", 2, 2, 133, 133, 74);
    ring(t, "info panel inner ring", 135, 3, 184, 132, 73);
    ring(t, "info panel outer ring", 134, 2, 185, 133, 74);
    ring(t, "map panel inner ring", 187, 3, 316, 132, 73);
    ring(t, "map panel outer ring", 186, 2, 317, 133, 74);
    // With y2 at 200 this ring yields three facts: the top and two sides ending at row 199.
    ring(t, "palette panel inner ring", 3, 135, 132, 200, 73);
    ring(t, "palette panel outer ring", 2, 134, 133, 201, 74);
    ring(t, "title panel inner ring", 187, 135, 316, 200, 73);
    ring(t, "title panel outer ring", 186, 134, 317, 201, 74);
    ring(t, "red bar frame", 141, 134, 150, 199, 75);
    ring(t, "green bar frame", 155, 134, 164, 199, 75);
    ring(t, "blue bar frame", 169, 134, 178, 199, 75);
    ring(t, "strip inner ring", 194, 179, 307, 196, 73);
    ring(t, "strip middle ring", 193, 178, 308, 197, 74);
    ring(t, "strip outer ring", 192, 177, 309, 198, 75);
    ring(t, "swatch 255 border", 128, 192, 131, 199, 75);
    ring(t, "swatch 0 border", 4, 136, 7, 143, 75);
    // Tile grid: lines at x and y 4, 12, ..., 124; the last column and row of cells are closed
    // by black (x 131, y 131) and then the frame at 132.
    for (int i = 0; i < 16; ++i) {
        // Lines are 8 pixels apart: i = 0 gives x 4 and i = 15 gives x 124. They run to 131, the
        // last pixel of the grid.
        t.push_back({"grid line x " + std::to_string(4 + 8 * i), 4 + 8 * i, 4, 4 + 8 * i, 131, 73});
        t.push_back({"grid line y " + std::to_string(4 + 8 * i), 4, 4 + 8 * i, 131, 4 + 8 * i, 73});
        if (i > 0) {
            t.push_back({"no line at x 131, cell row " + std::to_string(i), 131, 5 + 8 * i, 131,
                         11 + 8 * i, 0});
            t.push_back({"no line at y 131, cell column " + std::to_string(i), 5 + 8 * i, 131,
                         11 + 8 * i, 131, 0});
            // Takes the cells on the diagonal: for i = 1 the square is x and y 14 to 18, black
            // because the tile is still empty.
            t.push_back({"cell square " + std::to_string(i), 6 + 8 * i, 6 + 8 * i, 10 + 8 * i,
                         10 + 8 * i, 0});
        }
    }
    return t;
}

// A text and the top left pixel of its first character.
struct label {
    const char* text;
    int x, y;
};
// Characters are 8 pixels wide, so the 11 of "Tile Editor" cover x 208 to 295, and the panel facts
// on both sides of it end at 207 and start at 296.
const label labels[] = {
    {"tile", 136, 4},          {"x", 136, 20},         {"y", 136, 36},
    {"size", 136, 52},         {"clear", 136, 68},     {"rotate", 136, 76},
    {"flip h", 136, 84},       {"flip v", 136, 92},    {"z_fill", 136, 100},
    {"Tile Editor", 208, 136}, {"filename", 188, 152}, {"filesize", 188, 168},
    {"til16-16", 252, 160},
};

class EditorFirstFrame : public EditorTest {
  protected:
    // Places the pointer before a test calls run, so the first frame already shows it there.
    void SetUp() override {
        EditorTest::SetUp();
        headless::move_mouse(pointer_x, pointer_y);
    }
};

} // namespace

TEST_F(EditorFirstFrame, HoldsEveryFactOfTheLayout) {
    run(2);
    // Stops the test before frames()[0] is read from an empty list.
    ASSERT_FALSE(headless::frames().empty());
    const auto& f = headless::frames()[0];
    for (const auto& c : layout_facts()) {
        // Counting the wrong pixels gives one message per fact instead of one per pixel.
        int wrong = 0;
        for (int y = c.y1; y <= c.y2; ++y)
            for (int x = c.x1; x <= c.x2; ++x) wrong += f.at(x, y) != c.color;
        EXPECT_EQ(wrong, 0) << c.what << ": " << wrong << " pixels are not " << int(c.color);
    }
}

TEST_F(EditorFirstFrame, LabelsAreTheFontsGlyphsOnThePanelColor) {
    run(2);
    const auto& f = headless::frames()[0];
    // Compares the glyph pixels, color 7, and the panel color 4 around them.
    for (const auto& l : labels)
        EXPECT_EQ(scenario::text_differences(f, l.x, l.y, l.text, 7, 4), "") << l.text;
    // The tile set's name ends at the title panel's last column.
    int set = 0;
    // The name starts at x 252 and is 8 characters of 8 pixels, so it ends at 315. At least one
    // pixel lit there shows that the last character was not cut off, and column 316 must still
    // have the frame's color.
    for (int y = 160; y < 168; ++y) set += f.at(315, y) == 7;
    EXPECT_GT(set, 0);
    for (int y = 160; y < 168; ++y) EXPECT_EQ(f.at(316, y), 73);
}

// Compares the whole frame, so a stray pixel outside the listed facts is found too. Areas marked
// unknown are left out of the comparison.
TEST_F(EditorFirstFrame, IsTheLayoutWithTheCursorTheColorHighlightAndThePointer) {
    run(2);
    canvas c = scenario::static_layout();
    c.border(5, 5, 11, 11, 7);       // cursor ring of cell (0, 0)
    // Swatches are 4 pixels apart from x 4, so color 7 starts at 4 + 4 * 7 = 32.
    c.border(32, 136, 35, 143, 7);   // highlight of color 7
    c.pointer(pointer_x, pointer_y); // over black map pixels
    // Drawn by the frame cycle, not by start-up: the values, the strip and the bars.
    c.unknown(160, 12, 183, 19);
    c.unknown(160, 28, 183, 35);
    c.unknown(160, 44, 183, 51);
    c.unknown(160, 60, 183, 67);
    // Six characters wide, 48 pixels, unlike the three-character fields above it.
    c.unknown(136, 116, 183, 123);
    // The inside of the strip: seven slots of 16 pixels, x 195 to 306.
    c.unknown(195, 180, 306, 195);
    c.unknown(142, 135, 149, 198);
    c.unknown(156, 135, 163, 198);
    c.unknown(170, 135, 177, 198);
    EXPECT_EQ(scenario::differences(headless::frames()[0], c), "");
}

// Compares the second frame with a complete expected picture, then checks the main values again as
// literal numbers, which do not depend on how expected_frame builds its picture.
TEST_F(EditorFirstFrame, SecondFrameAddsTheViewsOfTheFirstPass) {
    std::string diff;
    at(2, [&](std::size_t) {
        // The expected frame is built inside the step, from the editing state and mouse position
        // at that moment; after run they may have moved on. The result is kept in diff and checked
        // once run has returned.
        diff = scenario::differences(headless::frames()[1],
                                     scenario::expected_frame(editing(), mouse_x, mouse_y));
    });
    run(3);
    EXPECT_EQ(diff, "");
    const auto& f = headless::frames()[1];
    // The value is padded with blanks to the three characters of its field.
    EXPECT_EQ(scenario::text_differences(f, 160, 12, "0  ", 7, 4), "");
    EXPECT_EQ(scenario::text_differences(f, 160, 28, "0  ", 7, 4), "");
    EXPECT_EQ(scenario::text_differences(f, 160, 44, "0  ", 7, 4), "");
    EXPECT_EQ(scenario::text_differences(f, 160, 60, "256", 7, 4), "");
    EXPECT_EQ(scenario::text_differences(f, 136, 116, "uncmp ", 7, 4), "");
    // Strip highlight on slot 0, the current tile.
    for (int x = 195; x <= 210; ++x) EXPECT_EQ(f.at(x, 180), 7);
    // The highlight's right edge, column 210, is the last column of slot 0. Column 211 belongs to
    // slot 1 and stays black.
    for (int y = 180; y <= 195; ++y) EXPECT_EQ(f.at(210, y), 7);
    EXPECT_EQ(f.at(211, 180), 0);
    // Bars of color 7 of the test palette (7, 1, 56): 8, 2 and 57 rows.
    EXPECT_EQ(scenario::bar_heights(f, mouse_x, mouse_y), (std::array<int, 3>{8, 2, 57}));
}
