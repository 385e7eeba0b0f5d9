// The shared test helpers checked on their own: a comparator that passed everything, or a
// scripted run whose input never arrived, would make every suite on top of them worthless.
#include "editor/editor.h"
#include "platform/headless/headless.h"
#include "tests/support/editor_run.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/screen_compare.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::scratch_folder;

// The pictures of this test's failed comparisons land in the scratch folder.
class Comparator : public ::testing::Test {
  protected:
    // Built before SetUp runs and removed after the test body, so a test starts in an empty
    // current folder and its pictures go away with it.
    scratch_folder folder;
    std::array<std::uint8_t, 64000> expected{}, actual{};
    std::array<std::uint8_t, 768> dac{};

    void SetUp() override {
        // Empty counts as unset, and "NAME=" is how both POSIX and Windows give a name no
        // value through the one call they share.
        putenv(const_cast<char*>("TEST_ARTIFACTS="));
        // This takes effect because the variable was just emptied; a folder named by the
        // environment would win over it.
        test_support::set_artifacts_folder(folder.path().string());
        // Components stay within 0 to 63, the 6-bit range of a DAC: component 64 is 0 again.
        for (int i = 0; i < 768; ++i) dac[i] = static_cast<std::uint8_t>(i % 64);
        // The pattern repeats after 251 pixels and not after a row of 320, so neighboring rows
        // differ: row 1 starts with 320 % 251 = 69. The highest value is 250, so a test can add 1
        // without wrapping.
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = actual[i] = i % 251;
    }
    // Both sides share one DAC, and the report names at most two pixels, which the checks of its
    // text rely on.
    std::string compare(const bool* known = nullptr) {
        return test_support::screen_differences({expected.data(), dac.data()},
                                                {actual.data(), dac.data()}, known, 2);
    }
    // Has to spell the folder as the comparator does: suite name, a dot, test name, taken from
    // gtest's record of the running test.
    fs::path pictures() const {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return folder.path() / (std::string(info->test_suite_name()) + "." + info->name());
    }
};

TEST_F(Comparator, EqualScreensAgreeAndLeaveNoPictures) {
    EXPECT_EQ(compare(), "");
    // The second view carries no DAC and so stands for the current one; the comparison is by index
    // and does not depend on it.
    EXPECT_TRUE(test_support::same_screen({expected.data(), dac.data()}, {actual.data()}));
    EXPECT_FALSE(fs::exists(pictures()));
}

TEST_F(Comparator, NamesTheFirstDifferingPixelInReadingOrderAndCountsThemAll) {
    // Pixel 5 * 320 + 300 = 1900 is expected to hold 1900 % 251 = 143, so the report has to say 1
    // not 143.
    actual[5 * 320 + 300] = 1; // (300, 5) comes before (2, 6)
    actual[6 * 320 + 2] = 2;
    actual[199 * 320 + 319] = 3;
    const std::string r = compare();
    EXPECT_NE(r.find("3 of 64000 pixels differ"), std::string::npos) << r;
    EXPECT_NE(r.find("the first at (300, 5) is 1 not " + std::to_string(expected[5 * 320 + 300])),
              std::string::npos)
        << r;
    EXPECT_NE(r.find("(2, 6) is 2 not"), std::string::npos) << r;
    // The third difference is counted in the total but lies past the limit of two named pixels.
    EXPECT_EQ(r.find("(319, 199)"), std::string::npos) << "only two are named: " << r;
    EXPECT_FALSE(test_support::same_screen({expected.data(), dac.data()}, {actual.data()}));
}

TEST_F(Comparator, OnAFailureWritesExpectedActualAndDifferencePictures) {
    actual[10 * 320 + 20] = static_cast<std::uint8_t>(expected[10 * 320 + 20] + 1);
    const std::string r = compare();
    ASSERT_NE(r, "");
    EXPECT_NE(r.find(pictures().string()), std::string::npos) << r;
    headless::frame want{}, got{}, difference{};
    ASSERT_TRUE(headless::read_png((pictures() / "expected.png").string(), want));
    ASSERT_TRUE(headless::read_png((pictures() / "actual.png").string(), got));
    ASSERT_TRUE(headless::read_png((pictures() / "difference.png").string(), difference));
    EXPECT_TRUE(std::equal(want.video.begin(), want.video.end(), expected.begin()));
    EXPECT_TRUE(std::equal(got.video.begin(), got.video.end(), actual.begin()));
    EXPECT_EQ(want.dac, dac);
    // In the difference picture, index 1 marks a pixel that differs and 0 one that agrees.
    for (std::size_t i = 0; i < 64000; ++i)
        ASSERT_EQ(difference.video[i], i == 10 * 320 + 20 ? 1 : 0) << "pixel " << i;
}

TEST_F(Comparator, PixelsTheExpectationLeavesOpenAreNotCompared) {
    // The comparator wants a plain bool pointer, which a std::vector of bool cannot give; the
    // array sits on the heap to keep 64000 bytes off the stack.
    auto known = std::make_unique<std::array<bool, 64000>>();
    known->fill(true);
    actual[0] = static_cast<std::uint8_t>(expected[0] + 1);
    (*known)[0] = false;
    EXPECT_EQ(compare(known->data()), "");
    actual[1] = static_cast<std::uint8_t>(expected[1] + 1);
    const std::string r = compare(known->data());
    // Pixel 0 still differs here, but being left open it is neither counted nor named as the
    // first.
    EXPECT_NE(r.find("1 of 64000 pixels differ; the first at (1, 0)"), std::string::npos) << r;
    headless::frame difference{};
    ASSERT_TRUE(headless::read_png((pictures() / "difference.png").string(), difference));
    // Index 2 marks an open pixel, even one whose value differs.
    EXPECT_EQ(difference.video[0], 2);
    EXPECT_EQ(difference.video[1], 1);
}

TEST_F(Comparator, AFailingTestWritesOnlyAFewSetsOfPictures) {
    actual[0] = static_cast<std::uint8_t>(expected[0] + 1);
    // Each failure must still give its report; just the pictures stop after a few sets.
    for (int k = 0; k < 10; ++k) EXPECT_NE(compare(), "");
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(pictures())) files += e.is_regular_file();
    EXPECT_EQ(files, 9u); // three sets of three
}

TEST_F(Comparator, WindowColorsAreComparedWithTheColorsTheDacShows) {
    headless::frame frame{};
    frame.video.fill(1);
    // A 6-bit value v is shown as v * 4 + v / 16: 32 gives 128 + 2 = 130, which is 82 in hex.
    frame.dac[3] = 63, frame.dac[4] = 32, frame.dac[5] = 1; // shown as FF 82 04
    std::vector<std::uint32_t> window(64000, 0xFF8204);
    EXPECT_EQ(test_support::color_differences(frame, window.data()), "");
    // Index 320 + 7 is pixel (7, 1); one step of blue must be enough to be noticed.
    window[320 + 7] = 0xFF8205;
    const std::string r = test_support::color_differences(frame, window.data());
    EXPECT_NE(r.find("1 of 64000 pixels differ; the first at (7, 1) is #FF8205 not #FF8204"),
              std::string::npos)
        << r;
    EXPECT_TRUE(fs::exists(pictures() / "actual.png"));
}

// The whole editor for a few passes with scripted keys and clicks.
class Run : public ::testing::Test {
  protected:
    scratch_folder folder;
    void SetUp() override {
        headless::reset();
        start_values();
        // The font is 256 glyphs of 8 bytes, the palette 256 entries of 3. The relative names land
        // in the scratch folder, and each temporary stream closes at the end of its statement, so
        // both files are complete before the editor starts.
        std::vector<std::uint8_t> font(2048, 0x18), pal(768, 20);
        std::ofstream("fnt8-8.fnt", std::ios::binary)
            .write(reinterpret_cast<const char*>(font.data()), 2048);
        std::ofstream("mode13h.pal", std::ios::binary)
            .write(reinterpret_cast<const char*>(pal.data()), 768);
    }
};

TEST_F(Run, EndsAfterTheGivenPassWithTheEditorsStatus) {
    test_support::editor_run run;
    std::vector<std::size_t> seen;
    run.every_pass([&](std::size_t pass) { seen.push_back(pass); });
    EXPECT_EQ(run.run(5), 0);
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(headless::present_count(), 5u);
}

TEST_F(Run, KeysAndClicksReachTheFrameCycleInTheNextPass) {
    test_support::editor_run run;
    int tile_after_key = -1, color_after_click = -1;
    run.type(1, ".."); // two tiles on, a key a pass
    // The keys go in during passes 1 and 2, so both have been handled by pass 4.
    run.at(4, [&] { tile_after_key = editing().current_tile; });
    // Swatch of color 37: column 5, row 1 of the palette (4 x 8 pixels each, from (4, 136)).
    run.click(4, 4 + 4 * 5 + 1, 136 + 8 + 3, 1, 3);
    // With 32 swatches a row, column 5 of row 1 is color 32 + 5 = 37.
    run.at(10, [&] { color_after_click = editing().current_color; });
    EXPECT_EQ(run.run(10), 0);
    EXPECT_EQ(tile_after_key, 2);
    EXPECT_EQ(color_after_click, 37);
}

TEST_F(Run, ActionsDueTogetherRunInTheOrderGiven) {
    test_support::editor_run run;
    std::string order;
    run.at(2, [&] { order += "a"; });
    run.at(2, [&](std::size_t pass) { order += "b" + std::to_string(pass); });
    run.at(1, [&] { order += "c"; });
    EXPECT_EQ(run.run(3), 0);
    // The action for pass 1 was given last but is due first; the two for pass 2 keep their order.
    EXPECT_EQ(order, "cab2");
}

} // namespace
