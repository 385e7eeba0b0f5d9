// Start-up and shutdown of the editor: the allocation order and its failures, the font and
// palette files, the video mode and the process status.
#include "scenario.h"

#include <cstring>

using fixture::EditorTest;

namespace {

// A normal start makes these blocks, in this order: the frame buffer, the glyph table and
// 256 glyphs, the tile table and 256 tiles, the pointer image and its save area, and the
// carried tile's save area.
constexpr std::size_t allocations_of_a_run = 1 + 1 + 256 + 1 + 256 + 2 + 1;

void expect_every_block_released_once() {
    EXPECT_EQ(headless::bad_releases(), 0u);
    for (std::size_t i = 0; i < headless::allocations().size(); ++i)
        EXPECT_EQ(headless::allocations()[i].releases, 1) << "block " << i;
}

std::vector<std::uint8_t> default_dac() {
    std::vector<std::uint8_t> rgb(768);
    dos::vga_default_palette(rgb.data());
    return rgb;
}

// One cycling step on entries 248-255: each group of four moves one place down.
std::vector<std::uint8_t> cycled(std::vector<std::uint8_t> p) {
    for (int a = 248; a < 256; a += 4) {
        std::uint8_t t[3] = {p[a * 3], p[a * 3 + 1], p[a * 3 + 2]};
        for (int e = a; e < a + 3; ++e)
            for (int c = 0; c < 3; ++c) p[e * 3 + c] = p[(e + 1) * 3 + c];
        for (int c = 0; c < 3; ++c) p[(a + 3) * 3 + c] = t[c];
    }
    return p;
}

} // namespace

TEST_F(EditorTest, NormalRunSetsTheModeRestoresItAndReleasesEveryBlock) {
    run(3);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(headless::mode_changes(), (std::vector<short>{19, -1}));
    EXPECT_EQ(headless::video_mode(), 3);
    EXPECT_EQ(headless::console(), "");
    ASSERT_EQ(headless::allocations().size(), allocations_of_a_run);
    EXPECT_EQ(headless::allocations()[0].bytes, 64000u);
    // Listed from 0: the frame buffer, the glyph table at 1, glyphs 0-255 at 2-257, the tile
    // table at 258, tiles 0-255 at 259-514, then the pointer's two blocks and the carried
    // tile's save area.
    for (std::size_t g = 2; g < 258; ++g) EXPECT_EQ(headless::allocations()[g].bytes, 8u);
    for (std::size_t t = 259; t < 515; ++t) EXPECT_EQ(headless::allocations()[t].bytes, 256u);
    for (std::size_t b = 515; b < 518; ++b) EXPECT_EQ(headless::allocations()[b].bytes, 256u);
    expect_every_block_released_once();
}

TEST_F(EditorTest, FreshStartHasBlankTilesAndMapAndUploadsThePaletteFile) {
    at(1, [](std::size_t) {
        for (int n = 0; n < 256; ++n)
            for (int i = 0; i < 256; ++i) ASSERT_EQ(tile[n][i], 0) << "tile " << n;
        for (int k = 0; k < 64; ++k) EXPECT_EQ(map[k], 0);
        EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + 768), fixture::test_palette());
    });
    run(2);
    const auto& f = headless::frames()[0];
    EXPECT_EQ(std::vector<std::uint8_t>(f.dac.begin(), f.dac.end()), fixture::test_palette());
}

struct allocation_case {
    std::size_t failing; // 1 = the first allocation of the run
    const char* message;
};

void PrintTo(const allocation_case& c, std::ostream* os) {
    *os << "allocation " << c.failing;
}

class EditorAllocationFailure : public EditorTest,
                                public ::testing::WithParamInterface<allocation_case> {};

TEST_P(EditorAllocationFailure, PrintsItsMessageAndEndsBeforeTheModeChange) {
    const auto& c = GetParam();
    headless::fail_allocation(c.failing);
    run(3);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(headless::console(), c.message);
    EXPECT_TRUE(headless::mode_changes().empty());
    EXPECT_EQ(headless::present_count(), 0u);
    EXPECT_EQ(headless::allocations().size(), c.failing - 1);
    expect_every_block_released_once();
}

INSTANTIATE_TEST_SUITE_P(
    EveryBuffer, EditorAllocationFailure,
    ::testing::Values(allocation_case{1, "error allocating screen buffer\n"},
                      allocation_case{2, "error allocating font pointers\n"},
                      allocation_case{3, "error allocating font 0\n"},
                      allocation_case{10, "error allocating font 7\n"},
                      allocation_case{258, "error allocating font 255\n"},
                      allocation_case{259, "error allocating tile pointers\n"},
                      allocation_case{260, "error allocating tile   0\n"},
                      allocation_case{267, "error allocating tile   7\n"},
                      allocation_case{277, "error allocating tile  17\n"},
                      allocation_case{515, "error allocating tile 255\n"},
                      allocation_case{516, "error allocating mouse cursor\n"},
                      allocation_case{517, "error allocating mouse background\n"},
                      allocation_case{518, ""}),
    [](const auto& info) { return "allocation_" + std::to_string(info.param.failing); });

TEST_F(EditorTest, AllocationFailureAtTileSevenReleasesTilesZeroToSix) {
    headless::fail_allocation(267);
    run(3);
    EXPECT_EQ(headless::console(), "error allocating tile   7\n");
    EXPECT_TRUE(headless::mode_changes().empty());
    ASSERT_EQ(headless::allocations().size(), 266u);
    // The last seven blocks made are tiles 0-6, 256 bytes each.
    for (std::size_t t = 259; t < 266; ++t) EXPECT_EQ(headless::allocations()[t].bytes, 256u);
    expect_every_block_released_once();
    EXPECT_EQ(status, 1);
}

TEST_F(EditorTest, MissingFontFileEndsBeforeTheModeChangeWithStatusOne) {
    std::filesystem::remove("fnt8-8.fnt");
    run(3);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(headless::console(), "Unable to open fnt8-8.fnt for read.\n");
    EXPECT_TRUE(headless::mode_changes().empty());
    EXPECT_EQ(headless::present_count(), 0u);
    EXPECT_EQ(headless::allocations().size(), allocations_of_a_run);
    expect_every_block_released_once();
}

TEST_F(EditorTest, MissingPaletteFileKeepsTheDefaultColorsAndCyclesThem) {
    std::filesystem::remove("mode13h.pal");
    std::vector<std::uint8_t> after_first_step;
    at(1, [](std::size_t) {
        // Before the first cycling step the palette holds the display's own colors.
        EXPECT_EQ(std::vector<std::uint8_t>(palette, palette + 768), default_dac());
    });
    at(2, [&](std::size_t) { after_first_step.assign(palette, palette + 768); });
    run(3);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(headless::console(), "Unable to open mode13h.pal for read.\n");
    ASSERT_GE(headless::frames().size(), 2u);
    const auto& first = headless::frames()[0].dac;
    const auto& second = headless::frames()[1].dac;
    EXPECT_EQ(std::vector<std::uint8_t>(first.begin(), first.end()), default_dac());
    // The first pass makes a cycling step (the clock count is far above 250): entries
    // 248-255 rotate, the others keep the default colors, nothing turns black.
    EXPECT_EQ(after_first_step, cycled(default_dac()));
    EXPECT_EQ(std::vector<std::uint8_t>(second.begin(), second.end()), cycled(default_dac()));
    EXPECT_FALSE(headless::dac_writes().empty());
}

TEST_F(EditorTest, PaletteFileIsUploadedAndCycledFromTheFirstPass) {
    run(3);
    const auto& second = headless::frames()[1].dac;
    EXPECT_EQ(std::vector<std::uint8_t>(second.begin(), second.end()),
              cycled(fixture::test_palette()));
}

TEST_F(EditorTest, ExtendedKeyWithSecondCodeTwentySevenEndsTheRun) {
    at(2, [](std::size_t) { headless::extended_key(27); });
    run(50);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(headless::present_count(), 2u);
    EXPECT_EQ(editing().key, 27);
    EXPECT_EQ(headless::mode_changes(), (std::vector<short>{19, -1}));
    expect_every_block_released_once();
}

TEST_F(EditorTest, EscEndsTheRunAfterItsPassWithThePageFollowStep) {
    // PgDn five times leaves tile 0 outside the strip; Esc still takes the follow step.
    at(1, [](std::size_t) {
        for (int i = 0; i < 5; ++i) headless::extended_key(scenario::page_down);
    });
    at(6, [](std::size_t) {
        EXPECT_EQ(editing().current_page, 5);
        headless::key(27);
        headless::key('.'); // never read: the run ends after the Esc pass
    });
    run(50);
    EXPECT_EQ(headless::present_count(), 6u);
    EXPECT_EQ(editing().key, 27);
    EXPECT_EQ(editing().current_page, 4);
    EXPECT_EQ(editing().current_tile, 0);
    EXPECT_EQ(status, 0);
}
