// Found by the soak: a carried tile saves the pixels under it after the cursor ring and the
// color highlight were drawn, so putting that save area back must come before those two
// are erased; otherwise a ring or highlight that moves on stays behind in the panels.
#include "robustness_support.h"

#include "editor/layout.h"

namespace {

using namespace robust;

class CarriedTile : public ::testing::Test {
  protected:
    scratch_folder folder;
    editor_script script;
    void SetUp() override {
        fresh_process_state();
        write_file(font_name, pattern(font_bytes, 1));
        write_file(palette_name, pattern(palette_bytes, 2, 63));
        // Pick up tile 0 from the first strip slot: the button is held for two passes, since
        // the click gate opens on its second look.
        script.at(1, [] {
            headless::move_mouse(200, 185);
            headless::set_buttons(1);
        });
        script.at(3, [] { headless::set_buttons(0); });
        script.at(4, [this] { carrying = editing().object == 1; });
    }
    void TearDown() override {
        EXPECT_TRUE(released_exactly_once());
        headless::reset();
    }
    bool carrying = false;
};

// The pixels of the one-pixel outline from (x1, y1) to (x2, y2) in frame `f`.
std::vector<std::uint8_t> outline(const headless::frame& f, int x1, int y1, int x2, int y2) {
    std::vector<std::uint8_t> v;
    for (int x = x1; x <= x2; ++x) v.push_back(f.at(x, y1)), v.push_back(f.at(x, y2));
    for (int y = y1 + 1; y < y2; ++y) v.push_back(f.at(x1, y)), v.push_back(f.at(x2, y));
    return v;
}

TEST_F(CarriedTile, OverTheHighlightLeavesNoHighlightBehindWhenTheColorChanges) {
    std::vector<std::uint8_t> old_swatch, new_swatch;
    script.at(4, [] { headless::move_mouse(30, 134); }); // over the swatch of color 7
    script.at(5, [] {
        headless::key('+');
        headless::move_mouse(250, 60);
    });
    script.at(6, [&] {
        const headless::frame f = headless::current_video();
        old_swatch = outline(f, 32, 136, 35, 143); // color 7
        new_swatch = outline(f, 36, 136, 39, 143); // color 8
    });
    EXPECT_EQ(script.run(6), 0);
    ASSERT_TRUE(carrying);
    EXPECT_EQ(editing().current_color, 8);
    EXPECT_EQ(old_swatch, std::vector<std::uint8_t>(20, layout::background_color));
    EXPECT_EQ(new_swatch, std::vector<std::uint8_t>(20, layout::text_color));
}

TEST_F(CarriedTile, OverTheCursorLeavesNoRingBehindWhenTheCursorMoves) {
    std::vector<std::uint8_t> old_ring, new_ring;
    script.at(4, [] { headless::move_mouse(0, 0); }); // over grid cell (0, 0)
    script.at(5, [] {
        headless::extended_key(0x4D); // right arrow
        headless::move_mouse(250, 60);
    });
    script.at(6, [&] {
        const headless::frame f = headless::current_video();
        old_ring = outline(f, 5, 5, 11, 11);
        new_ring = outline(f, 13, 5, 19, 11);
    });
    EXPECT_EQ(script.run(6), 0);
    ASSERT_TRUE(carrying);
    EXPECT_EQ(editing().x, 1);
    EXPECT_EQ(old_ring, std::vector<std::uint8_t>(24, layout::black));
    EXPECT_EQ(new_ring, std::vector<std::uint8_t>(24, layout::text_color));
}

} // namespace
