// Allocation failing at every one of the 518 allocations of start-up: the screen, the font
// table and its 256 glyphs, the tile table and its 256 tiles, the pointer image and its save
// area, and the carried tile's save area. Each failure prints its own message, ends the run
// with status 1 before the video mode changes, and every block made is released once.
#include "robustness_support.h"

namespace {

using namespace robust;

constexpr std::size_t allocation_count = 1 + 1 + 256 + 1 + 256 + 2 + 1;

// The message of a failure at allocation n (1 = the first).
std::string message_at(std::size_t n) {
    char text[64];
    if (n == 1) return "error allocating screen buffer\n";
    if (n == 2) return "error allocating font pointers\n";
    if (n <= 258) {
        std::snprintf(text, sizeof text, "error allocating font %zu\n", n - 3);
        return text;
    }
    if (n == 259) return "error allocating tile pointers\n";
    if (n <= 515) {
        std::snprintf(text, sizeof text, "error allocating tile %3zu\n", n - 260);
        return text;
    }
    if (n == 516) return "error allocating mouse cursor\n";
    if (n == 517) return "error allocating mouse background\n";
    return ""; // the carried tile's save area fails without a word
}

// The size of allocation n.
std::size_t bytes_of(std::size_t n) {
    if (n == 1) return 64000;
    if (n == 2 || n == 259) return 256 * sizeof(std::uint8_t*);
    if (n <= 258) return 8;
    return 256;
}

class AllocationFailure : public ::testing::Test {
  protected:
    scratch_folder folder;
    void SetUp() override {
        write_file(font_name, pattern(font_bytes, 1));
        write_file(palette_name, pattern(palette_bytes, 2, 63));
    }
    void TearDown() override { headless::reset(); }

    // Runs the editor with allocation n failing; `from` makes every later one fail too.
    // Returns an empty string when everything is as it must be, else what was wrong.
    std::string run_failing_at(std::size_t n, bool from) {
        fresh_process_state();
        headless::set_present_limit(3); // a run that started after all would still end
        if (from)
            headless::fail_allocations_from(n);
        else
            headless::fail_allocation(n);
        const int status = test_support::editor_run().run_to_end();

        std::string wrong;
        auto check = [&](bool ok, const std::string& what) {
            if (!ok) wrong += " " + what + ";";
        };
        check(status == 1, "status " + std::to_string(status));
        check(headless::console() == message_at(n), "console \"" + headless::console() + "\"");
        check(headless::mode_changes().empty(), "the video mode changed");
        check(headless::present_count() == 0, "frames were presented");
        check(headless::allocation_attempts() == n,
              std::to_string(headless::allocation_attempts()) + " attempts");
        const auto& made = headless::allocations();
        check(made.size() == n - 1, std::to_string(made.size()) + " blocks made");
        for (std::size_t i = 0; i < made.size(); ++i) {
            check(made[i].bytes == bytes_of(i + 1), "block " + std::to_string(i + 1) + " has " +
                                                        std::to_string(made[i].bytes) + " bytes");
            check(made[i].releases == 1, "block " + std::to_string(i + 1) + " released " +
                                             std::to_string(made[i].releases) + " times");
        }
        check(headless::bad_releases() == 0,
              std::to_string(headless::bad_releases()) + " bad releases");
        return wrong;
    }
};

TEST_F(AllocationFailure, AtEachOfThe518AllocationsEndsCleanly) {
    std::size_t tried = 0;
    for (std::size_t n = 1; n <= allocation_count; ++n, ++tried)
        EXPECT_EQ(run_failing_at(n, false), "") << "allocation " << n << " failing";
    EXPECT_EQ(tried, 518u);
}

TEST_F(AllocationFailure, FromEachOfThe518AllocationsOnEndsCleanly) {
    for (std::size_t n = 1; n <= allocation_count; ++n)
        EXPECT_EQ(run_failing_at(n, true), "") << "allocations from " << n << " on failing";
}

TEST_F(AllocationFailure, OnePastTheLastRunsAndReleasesAllBlocks) {
    fresh_process_state();
    headless::fail_allocation(allocation_count + 1);
    EXPECT_EQ(test_support::editor_run().run(1), 0);
    EXPECT_EQ(headless::allocations().size(), allocation_count);
    EXPECT_EQ(headless::console(), "");
    EXPECT_EQ(headless::mode_changes(),
              (std::vector<short>{dos::mode_320x200x256, dos::mode_default}));
    EXPECT_TRUE(released_exactly_once());
}

} // namespace
