/*******************************************************************************************
 *
 *   screen_compare - the one comparison of a 320 x 200 screen with what it should show
 *
 *   Every test that checks a whole screen goes through here, so that a failure always
 *   reads the same way: how many pixels differ, the first one in reading order with what
 *   it holds and what it should, a few more, and where the pictures are. On a failure it
 *   writes three PNGs into the test's artifacts folder: expected, actual and difference
 *   (white where they differ, black where they agree, dark blue where the expectation does
 *   not say what the pixel holds).
 *
 *   The folder is <artifacts>/<Suite>.<Test>/, with <artifacts> the environment's
 *   TEST_ARTIFACTS, or what set_artifacts_folder named, or test-artifacts/ in the build
 *   folder. A test writes at most a few sets of pictures, however often it fails.
 *
 ********************************************************************************************/
#pragma once

#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace test_support {

// Palette indices, 320 x 200, row by row, and the DAC they are shown with.
struct screen_view {
    const std::uint8_t* pixels = nullptr;
    const std::uint8_t* dac = nullptr; // 768 6-bit components; null: the DAC as it is now
};

inline screen_view view_of(const headless::frame& f) {
    return {f.video.data(), f.dac.data()};
}

// Compares two screens index by index on the pixels `known` marks (every pixel when null).
// Empty when they agree; otherwise the report, and the pictures are written. `shown` is how
// many differing pixels the report names.
std::string screen_differences(const screen_view& expected, const screen_view& actual,
                               const bool* known = nullptr, int shown = 8);

// The same as a gtest assertion: EXPECT_TRUE(same_screen(...)).
::testing::AssertionResult same_screen(const screen_view& expected, const screen_view& actual,
                                       const bool* known = nullptr, int shown = 8);

// A window as the display shows it (0xRRGGBB a pixel, 320 x 200) against the colors the
// expected frame shows through its DAC. Empty when every pixel agrees.
std::string color_differences(const headless::frame& expected, const std::uint32_t* actual_rgb,
                              int shown = 12);

// Where the pictures of failed comparisons go from now on (the environment still wins).
void set_artifacts_folder(const std::string& folder);

} // namespace test_support
