// The layout table itself: the rectangles the views draw at and the mouse commands test,
// checked against the screen's geometry written out here independently, and the rules
// that hold between them (labels fit their rows, zones do not overlap, every widget
// lies in its panel).
#include "editor/layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace layout;

bool operator==(const rect& a, const rect& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

std::string str(const rect& r) {
    return "(" + std::to_string(r.x1) + ", " + std::to_string(r.y1) + ")-(" + std::to_string(r.x2) +
           ", " + std::to_string(r.y2) + ")";
}

bool inside(const rect& inner, const rect& outer) {
    return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 &&
           inner.y2 <= outer.y2;
}

bool overlap(const rect& a, const rect& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

struct named {
    const char* what;
    rect actual, expected;
};

// Cells, slots, swatches and rings at the corners of their panels.
TEST(LayoutTable, DerivedRectanglesLieWhereTheScreenHasThem) {
    const named cases[] = {
        {"grid cell (0, 0)", grid_cell_at(0, 0), {4, 4, 11, 11}},
        {"grid cell (15, 15)", grid_cell_at(15, 15), {124, 124, 131, 131}},
        {"cursor ring (0, 0)", cursor_ring(0, 0), {5, 5, 11, 11}},
        {"cursor ring (15, 15)", cursor_ring(15, 15), {125, 125, 131, 131}},
        {"pixel square (0, 0)", pixel_square(0, 0), {6, 6, 10, 10}},
        {"pixel square (15, 0)", pixel_square(15, 0), {126, 6, 130, 10}},
        {"map cell (0, 0)", map_cell_at(0, 0), {188, 4, 203, 19}},
        {"map cell (7, 7)", map_cell_at(7, 7), {300, 116, 315, 131}},
        {"strip slot 0", strip_slot_at(0), {195, 180, 210, 195}},
        {"strip slot 6", strip_slot_at(6), {291, 180, 306, 195}},
        {"swatch 0", swatch(0), {4, 136, 7, 143}},
        {"swatch 31", swatch(31), {128, 136, 131, 143}},
        {"swatch 32", swatch(32), {4, 144, 7, 151}},
        {"swatch 255", swatch(255), {128, 192, 131, 199}},
        {"tile grid inner ring", inner_ring(tile_grid), {3, 3, 132, 132}},
        {"info panel outer ring", outer_ring(info_panel), {134, 2, 185, 133}},
        {"title panel outer ring", outer_ring(title_panel), {186, 134, 317, 201}},
        {"palette panel inner ring", inner_ring(palette_panel), {3, 135, 132, 200}},
        {"strip inner ring", inner_ring(tile_strip), {194, 179, 307, 196}},
        {"strip middle ring", outer_ring(tile_strip), {193, 178, 308, 197}},
        {"strip outer ring", strip_outer_ring, {192, 177, 309, 198}},
        {"red bar frame", bar_frame(red_well), {141, 134, 150, 199}},
        {"blue bar frame", bar_frame(blue_well), {169, 134, 178, 199}},
    };
    for (const named& c : cases)
        EXPECT_TRUE(c.actual == c.expected)
            << c.what << ": " << str(c.actual) << ", expected " << str(c.expected);
}

// The row another part of the editor writes its messages in: the title label's row, 16
// characters across the title panel.
TEST(LayoutTable, MessageRowIsTheTitleLabelsRowAcrossTheTitlePanel) {
    EXPECT_TRUE(message_row == (rect{188, 136, 315, 143})) << str(message_row);
    EXPECT_EQ((message_row.x2 - message_row.x1 + 1) / char_width, 16);
    EXPECT_EQ(message_row.y1, title_label.y1);
    EXPECT_EQ(message_row.x1, title_panel.x1);
    EXPECT_EQ(message_row.x2, title_panel.x2);
}

TEST(LayoutTable, LabelsAreTheScreensTextsInDrawingOrderAndFitTheirRows) {
    const char* texts[] = {"tile",   "x",      "y",      "size",        "clear",    "rotate",
                           "flip h", "flip v", "z_fill", "Tile Editor", "filename", "filesize"};
    ASSERT_EQ(std::size(labels), std::size(texts));
    for (std::size_t k = 0; k < std::size(labels); ++k) {
        const label& l = labels[k];
        EXPECT_STREQ(l.text, texts[k]);
        EXPECT_EQ(l.area.y2 - l.area.y1 + 1, 8) << l.text;
        const int width = static_cast<int>(std::strlen(l.text)) * char_width;
        EXPECT_LE(width, l.area.x2 - l.area.x1 + 1) << l.text << " does not fit " << str(l.area);
        EXPECT_TRUE(inside(l.area, info_panel) || inside(l.area, title_panel))
            << l.text << " at " << str(l.area);
    }
}

// Each value field is one text row inside the info panel, as wide as the blank that
// clears it, and clear of every label.
TEST(LayoutTable, ValueFieldsAreRowsOfTheInfoPanelClearOfTheLabels) {
    struct field {
        const char* what;
        rect area;
        int characters;
    };
    const field fields[] = {{"tile number", tile_number_field, 3},
                            {"cursor x", cursor_x_field, 3},
                            {"cursor y", cursor_y_field, 3},
                            {"tile size", tile_size_field, 3},
                            {"compression", compression_field, 6}};
    for (const field& f : fields) {
        EXPECT_TRUE(inside(f.area, info_panel)) << f.what;
        EXPECT_EQ(f.area.y2 - f.area.y1 + 1, 8) << f.what;
        EXPECT_EQ(f.area.x2 - f.area.x1 + 1, f.characters * char_width) << f.what;
        for (const label& l : labels)
            EXPECT_FALSE(overlap(f.area, l.area)) << f.what << " and " << l.text;
    }
    // The tile file's default name, eight characters, ends on the title panel's last column.
    EXPECT_TRUE(inside(filename_field, title_panel));
    EXPECT_EQ(filename_field.x2 - filename_field.x1 + 1, 8 * char_width);
}

// The click regions that share a panel: the five commands stack without gaps or overlap,
// and the strip and its arrow zones leave column 307 to none of them.
TEST(LayoutTable, ClickZonesDoNotOverlap) {
    const rect commands[] = {clear_button, rotate_button, flip_h_button, flip_v_button,
                             z_fill_button};
    for (std::size_t k = 0; k + 1 < std::size(commands); ++k)
        EXPECT_EQ(commands[k].y2 + 1, commands[k + 1].y1) << k;
    const rect strip_row[] = {left_arrow, tile_strip, right_arrow};
    for (std::size_t a = 0; a < std::size(strip_row); ++a)
        for (std::size_t b = a + 1; b < std::size(strip_row); ++b)
            EXPECT_FALSE(overlap(strip_row[a], strip_row[b])) << a << ", " << b;
    for (const rect& r : strip_row) EXPECT_FALSE(in_rect(307, 185, r)) << str(r);
    EXPECT_TRUE(in_rect(306, 185, tile_strip));
    EXPECT_TRUE(in_rect(308, 185, right_arrow));
    EXPECT_TRUE(in_rect(194, 185, left_arrow));
}

// The bars' click rows run one row above their wells: level 63 at row 134, 0 at row 197.
TEST(LayoutTable, BarZonesSpanLevels63To0OverTheirWells) {
    const rect bars[][2] = {{red_bar, red_well}, {green_bar, green_well}, {blue_bar, blue_well}};
    for (const auto& b : bars) {
        EXPECT_EQ(bar_level_base - b[0].y1, 63);
        EXPECT_EQ(bar_level_base - b[0].y2, 0);
        EXPECT_EQ(b[0].x1, b[1].x1);
        EXPECT_EQ(b[0].x2, b[1].x2);
        EXPECT_EQ(b[1].y2 - b[1].y1 + 1, 64);
        EXPECT_TRUE(inside(bar_frame(b[1]), color_bars));
    }
}

} // namespace
