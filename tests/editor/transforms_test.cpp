// The whole-tile operations: mirrors, the quarter turn, clear, fill, copy and the noise fill
// with its use of the random generator.
#include "editor/transforms.h"
#include "scenario.h"

using scenario::EditorScenario;

namespace {

using tile_pixels = std::vector<std::uint8_t>;

// Builds the expected tile by pulling: source takes a destination position and returns the index
// to read in the old tile. The result goes to a separate buffer, since a turn written in place
// would overwrite pixels it still has to read.
tile_pixels by_rule(const tile_pixels& old, int (*source)(int col, int row)) {
    tile_pixels t(256);
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) t[row * 16 + col] = old[source(col, row)];
    return t;
}

// Writes p straight into the editor's tile memory with no length check, so p must hold at most the
// 256 bytes of a tile.
void set_tile(int n, const tile_pixels& p) {
    std::copy(p.begin(), p.end(), tile[n]);
}

// The noise fill's pixels from the generator seeded with `seed`, skipping `skip` draws.
tile_pixels expected_noise(unsigned seed, int skip, int color) {
    // Reseeds the generator the editor also uses, so a caller must take any draw it wants to
    // compare before calling this.
    dos::srand(seed);
    for (int i = 0; i < skip; ++i) dos::rand();
    tile_pixels t(256);
    for (int i = 0; i < 256; ++i) {
        int r1 = dos::rand();
        int r2 = dos::rand();
        // The offset runs from -3 to 3. With color 0, r1 % 4 = 3 and r2 % 4 = 0 the sum is 0 + 1 -
        // 4 = -3, which the cast wraps to 253.
        t[i] = static_cast<std::uint8_t>(color + (r2 % 4 + 1) - (r1 % 4 + 1));
    }
    return t;
}

} // namespace

TEST_F(EditorScenario, MirrorsAndTurnsMoveEveryPixelAsDescribed) {
    struct rule_case {
        const char* what;
        void (*op)(std::uint8_t);
        int (*source)(int col, int row);
    };
    // The formulas map a destination to its source: for rotate, column 15 of row 0 reads (15 - 15)
    // * 16 + 0 = 0, so the old top-left pixel lands top-right.
    const rule_case rules[] = {
        {"hflip", hflip, [](int c, int r) { return r * 16 + 15 - c; }},
        {"vflip", vflip, [](int c, int r) { return (15 - r) * 16 + c; }},
        {"rotate", rotate, [](int c, int r) { return (15 - c) * 16 + r; }},
    };
    act([&](std::size_t) {
        for (const auto& rule : rules) {
            SCOPED_TRACE(rule.what);
            // A fresh pattern per rule keeps one operation's result from becoming the next one's
            // input.
            scenario::pattern_tiles();
            for (int k = 0; k < 64; ++k) map[k] = static_cast<std::uint8_t>(k + 1);
            auto before = scenario::all_tiles();
            rule.op(40);
            auto want = before;
            want[40] = by_rule(before[40], rule.source);
            EXPECT_EQ(scenario::all_tiles(), want) << "only tile 40 changes";
            for (int k = 0; k < 64; ++k) EXPECT_EQ(map[k], k + 1);
        }
    });
    play();
}

TEST_F(EditorScenario, TwoMirrorsOrFourTurnsRestoreTheTile) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        const tile_pixels original = scenario::tile_bytes(3);
        hflip(3);
        EXPECT_NE(scenario::tile_bytes(3), original);
        hflip(3);
        EXPECT_EQ(scenario::tile_bytes(3), original);
        vflip(3);
        EXPECT_NE(scenario::tile_bytes(3), original);
        vflip(3);
        EXPECT_EQ(scenario::tile_bytes(3), original);
        for (int turn = 1; turn <= 4; ++turn) {
            rotate(3);
            // Turns one to three must differ from the original; otherwise a rotate that did
            // nothing would pass the equality after the loop.
            if (turn < 4) {
                EXPECT_NE(scenario::tile_bytes(3), original) << turn;
            }
        }
        EXPECT_EQ(scenario::tile_bytes(3), original);
        // Two turns are a left-right and then a top-bottom mirror.
        rotate(3);
        rotate(3);
        tile_pixels turned = scenario::tile_bytes(3);
        // The tile still holds the half turn, and the mirrors must start from the same pixels as
        // the two turns did.
        set_tile(3, original);
        hflip(3);
        vflip(3);
        EXPECT_EQ(scenario::tile_bytes(3), turned);
    });
    play();
}

TEST_F(EditorScenario, RotateTurnsTheTopRowIntoTheRightColumn) {
    act([](std::size_t) {
        // The filler 200 lies outside 0-15, so a top-row pixel left in the wrong place shows up in
        // the comparison.
        tile_pixels t(256, 200);
        for (int col = 0; col < 16; ++col) t[col] = static_cast<std::uint8_t>(col);
        set_tile(9, t);
        rotate(9);
        tile_pixels want(256, 200);
        for (int row = 0; row < 16; ++row) want[row * 16 + 15] = static_cast<std::uint8_t>(row);
        EXPECT_EQ(scenario::tile_bytes(9), want);
        EXPECT_EQ(tile[9][15], 0) << "the top-left pixel moves to the top-right corner";
    });
    play();
}

TEST_F(EditorScenario, ClearFillAndCopyWriteWholeTiles) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        auto before = scenario::all_tiles();
        clear_tile(5);
        fill_tile(6, 99);
        copy_tile(7, 8);
        // Copying a tile onto itself must change nothing, so want gets no entry for tile 9.
        copy_tile(9, 9);
        auto want = before;
        want[5] = tile_pixels(256, 0);
        want[6] = tile_pixels(256, 99);
        want[8] = before[7];
        EXPECT_EQ(scenario::all_tiles(), want);
    });
    play();
}

TEST_F(EditorScenario, NoiseFillStaysWithinThreeOfTheColorAcrossTheWrap) {
    struct noise_case {
        int color;
        std::set<int> allowed;
    };
    act([](std::size_t) {
        for (const auto& c : {noise_case{0, {253, 254, 255, 0, 1, 2, 3}},
                              noise_case{255, {252, 253, 254, 255, 0, 1, 2}},
                              noise_case{100, {97, 98, 99, 100, 101, 102, 103}}}) {
            std::set<int> seen;
            for (int fill = 0; fill < 4; ++fill) {
                noise_fill(11, static_cast<std::uint8_t>(c.color));
                for (int i = 0; i < 256; ++i) seen.insert(tile[11][i]);
            }
            // Set equality works both ways: no value outside the seven may appear, and all seven
            // must turn up within 4 * 256 = 1024 pixels.
            EXPECT_EQ(seen, c.allowed) << "color " << c.color;
        }
    });
    play();
}

TEST_F(EditorScenario, NoiseFillDrawsExactlyTwoNumbersPerPixelFirstOneSubtracted) {
    act([](std::size_t) {
        for (int color : {0, 7, 255}) {
            dos::srand(4242);
            noise_fill(12, static_cast<std::uint8_t>(color));
            int next = dos::rand();
            EXPECT_EQ(scenario::tile_bytes(12), expected_noise(4242, 0, color)) << color;
            dos::srand(4242);
            for (int i = 0; i < 512; ++i) dos::rand();
            EXPECT_EQ(next, dos::rand()) << "a fill uses 512 draws";
        }
    });
    play();
}

TEST_F(EditorScenario, NoiseFillKeyAndButtonFollowTheGeneratorSeededWithTheStartTime) {
    const std::int32_t start_seconds = 123456;
    // Must come before play(), because the running editor takes its seed from this clock.
    headless::set_clock(start_seconds, 789);
    std::vector<tile_pixels> after; // tile 0 after each fill
    bool grid_follows = false;
    press("z");
    act([&](std::size_t) { after.push_back(scenario::tile_bytes(0)); });
    press("z");
    act([&](std::size_t) { after.push_back(scenario::tile_bytes(0)); });
    click(150, 104); // the z_fill button
    act([&](std::size_t n) {
        after.push_back(scenario::tile_bytes(0));
        grid_follows = scenario::grid_shows(headless::frames()[n - 1].video.data(), 0);
    });
    play();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], expected_noise(start_seconds, 0, 7));
    // The fills share one unbroken sequence: the second starts after the 2 * 256 = 512 draws of
    // the first, the third after 1024. A reseed or an extra draw between fills would break this.
    EXPECT_EQ(after[1], expected_noise(start_seconds, 512, 7));
    EXPECT_EQ(after[2], expected_noise(start_seconds, 1024, 7));
    EXPECT_TRUE(grid_follows);
}
