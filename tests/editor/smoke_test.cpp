/*
 * Runs the editor headlessly for a few frames and checks its exit state and one key's effect; a
 * key queued at frame 1 first shows in frames()[1], the second frame presented.
 */
#include "editor_fixture.h"

#include "editor/document.h"
#include "kit/palette.h"

using fixture::EditorTest;

TEST_F(EditorTest, EscEndsTheRunWithStatusZero) {
    run(3);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(headless::present_count(), 3u);
    EXPECT_EQ(headless::video_mode(), 3);
    EXPECT_EQ(headless::bad_releases(), 0u);
    for (const auto& a : headless::allocations()) EXPECT_EQ(a.releases, 1);
}

TEST_F(EditorTest, SpacePaintsTheCursorCell) {
    at(1, [](std::size_t) { headless::key(' '); });
    run(3);
    const auto& f = headless::frames()[1];
    // Cell (0, 0) square at x 6-10, y 6-10 in the current color 7.
    EXPECT_EQ(f.at(6, 6), 7);
    EXPECT_EQ(f.at(10, 10), 7);
}
