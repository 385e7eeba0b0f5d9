// Unit tests of print: a string straight to the console at a character position.
#include "kit/text.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The arguments are column first, then row. The percent sequences have no matching arguments, so
// the text has to pass through unformatted.
TEST(Print, SetsRowYAndColumnXThenPrintsTheStringAsItStands) {
    headless::reset();
    print("50% done %d %s %%", 12, 3);
    EXPECT_EQ(headless::console(), "50% done %d %s %%");
    EXPECT_EQ(headless::text_position_now().row, 3);
    EXPECT_EQ(headless::text_position_now().column, 12);
}

TEST(Print, EachCallMovesToItsOwnPosition) {
    headless::reset();
    print("first", 1, 2);
    // An empty string adds nothing to the console but still moves the position.
    print("", 70, 24);
    EXPECT_EQ(headless::console(), "first");
    EXPECT_EQ(headless::text_position_now().row, 24);
    EXPECT_EQ(headless::text_position_now().column, 70);
}

TEST(Print, LeavesVideoMemoryAlone) {
    headless::reset();
    // Sets a graphics mode, so that any character drawn as pixels would leave nonzero bytes in
    // video memory.
    dos::_setvideomode(dos::mode_320x200x256);
    print("text", 5, 5);
    const auto now = headless::current_video();
    EXPECT_TRUE(std::all_of(now.video.begin(), now.video.end(), [](auto b) { return b == 0; }));
}

} // namespace
