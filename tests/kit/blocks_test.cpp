// Unit tests of the table of blocks: what allocate_blocks makes, what it says when an
// allocation fails, and that free_blocks releases exactly what was made.
#include "kit/blocks.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace {

constexpr int count = 5;
constexpr std::size_t bytes = 3;

// Block k is allocation k + 2, so a failure there leaves k blocks made: {6, 4} fails on the last
// of the five blocks with blocks 0 to 3 in place.
struct failure_case {
    int failing;  // the allocation that fails: 0 none, 1 the table, k + 2 block k
    int returned; // what allocate_blocks says
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; without
// it a failure would show the struct's raw bytes.
void PrintTo(const failure_case& c, std::ostream* os) {
    *os << "allocation " << c.failing << " fails";
}

class AllocateBlocks : public ::testing::TestWithParam<failure_case> {};

TEST_P(AllocateBlocks, MakesTheTableThenEachZeroedBlockUpToAFailureAndFreeReleasesEachOnce) {
    const failure_case c = GetParam();
    headless::reset();
    if (c.failing != 0) headless::fail_allocation(static_cast<std::size_t>(c.failing));
    std::uint8_t** table = nullptr;
    EXPECT_EQ(allocate_blocks(table, count, bytes), c.returned);
    const auto& made = headless::allocations();
    if (c.returned == no_block_table) {
        EXPECT_EQ(table, nullptr);
        EXPECT_TRUE(made.empty());
    } else {
        ASSERT_NE(table, nullptr);
        // A failed allocation leaves no record, so the list holds the table and the finished
        // blocks: two records for {3, 1}.
        ASSERT_EQ(made.size(), static_cast<std::size_t>(c.returned + 1));
        EXPECT_EQ(made[0].block, static_cast<void*>(table));
        EXPECT_GE(made[0].bytes, count * sizeof(std::uint8_t*));
        for (int k = 0; k < c.returned; ++k) {
            ASSERT_EQ(made[k + 1].block, table[k]) << "block " << k;
            EXPECT_EQ(made[k + 1].bytes, bytes) << "block " << k;
            for (std::size_t i = 0; i < bytes; ++i) EXPECT_EQ(table[k][i], 0) << "block " << k;
        }
        // Entries after the failure must be null, because free_blocks below gets the full count
        // and not the number of blocks made.
        for (int k = c.returned; k < count; ++k) EXPECT_EQ(table[k], nullptr) << "entry " << k;
    }
    EXPECT_EQ(headless::console(), "") << "the callers say what failed";
    free_blocks(table, count);
    // With no table this loop has nothing to visit, and the count of bad releases alone shows that
    // freeing null did nothing wrong.
    for (const auto& block : headless::allocations()) EXPECT_EQ(block.releases, 1);
    EXPECT_EQ(headless::bad_releases(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EachAllocation, AllocateBlocks,
                         ::testing::Values(failure_case{0, count}, failure_case{1, no_block_table},
                                           failure_case{2, 0}, failure_case{3, 1},
                                           failure_case{6, 4}));

TEST(FreeBlocks, ReleasesNothingWithoutATable) {
    headless::reset();
    free_blocks(nullptr, count);
    EXPECT_EQ(headless::bad_releases(), 0u);
    EXPECT_TRUE(headless::allocations().empty());
}

} // namespace
