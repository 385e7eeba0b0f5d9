// Unit tests of the palette: its file, the upload at the vertical retrace, the bulk shift
// and the timed cycling of groups of four entries.
#include "kit/font.h"
#include "kit/palette.h"
#include "kit_test_support.h"
#include "platform/headless/headless.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Checks the palette code against a table whose previous contents are known. Palette::SetUp fills
// the global palette from old_component, so old_palette() is what an untouched table must equal,
// while palette_bytes() and dac_now() take copies of the table and of the display's registers. The
// file cases work by relative names in a scratch folder; the upload cases look at the log of DAC
// writes and the count of retraces. The cycling cases move a simulated clock and share the timers
// and the clock record with palette_switch, so Cycling::SetUp has to put those back before each
// case.
std::uint8_t old_component(int i) {
    return static_cast<std::uint8_t>((i * 7 + 3) & 63);
}

// Returns a copy, so a snapshot taken before a call can still be compared after the call has
// changed the table.
std::vector<std::uint8_t> palette_bytes() {
    return {palette, palette + 768};
}

std::vector<std::uint8_t> old_palette() {
    std::vector<std::uint8_t> v(768);
    for (int i = 0; i < 768; ++i) v[i] = old_component(i);
    return v;
}

std::array<std::uint8_t, 768> dac_now() {
    std::array<std::uint8_t, 768> d{};
    dos::dac_read_block(0, 256, d.data());
    return d;
}

class Palette : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        ASSERT_STREQ(path, ""); // every data file is looked for in the current folder
        // The same formula as old_palette(). Its values stay within 0-63, so they also come back
        // unchanged from the DAC, and neighbouring entries differ, which makes a rotation visible.
        for (int i = 0; i < 768; ++i) palette[i] = old_component(i);
    }
};

//------------------------------------------------------------------------------------
// The palette file
//------------------------------------------------------------------------------------
class PaletteFile : public Palette {
  protected:
    // As a member it exists before SetUp runs and until the case is over, so the relative names in
    // the cases below land in it and entries() lists just what a case left there.
    kit_test::scratch_folder folder;
};

class ReadPaletteSize : public PaletteFile, public ::testing::WithParamInterface<int> {};

// Even the empty file counts as a successful read: the result is 1 and all 768 old bytes stay. A
// short file is no error either and prints nothing.
TEST_P(ReadPaletteSize, ReplacesTheLeadingBytesTheFileHoldsAndKeepsTheRest) {
    const int size = GetParam();
    const auto data = kit_test::counting_bytes(static_cast<std::size_t>(size), 1);
    kit_test::write_file("p.pal", data);
    EXPECT_EQ(read_palette("p"), 1);
    EXPECT_EQ(headless::console(), "");
    auto expected = old_palette();
    // Both bounds matter: with 300 bytes the components 300-767 keep their old values, with 1000
    // bytes the loop stops at the table's end.
    for (int i = 0; i < size && i < 768; ++i) expected[i] = data[i];
    EXPECT_EQ(palette_bytes(), expected);
    EXPECT_TRUE(headless::dac_writes().empty()); // reading does not upload
}

// 300 bytes: entries 0-99; 1000 bytes: only the first 768 count.
INSTANTIATE_TEST_SUITE_P(Sizes, ReadPaletteSize, ::testing::Values(0, 3, 300, 767, 768, 769, 1000));

// 300 bytes at three per entry are 100 entries, so component 299 is the last one replaced and 300,
// the first of entry 100, is the first one kept.
TEST_F(PaletteFile, ThreeHundredByteFileReplacesEntries0To99Only) {
    kit_test::write_file("p.pal", std::vector<std::uint8_t>(300, 60));
    ASSERT_EQ(read_palette("p"), 1);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(palette[i], 60) << i;
    for (int i = 300; i < 768; ++i) EXPECT_EQ(palette[i], old_component(i)) << i;
}

TEST_F(PaletteFile, MissingFileGivesZeroOneMessageAndAnUnchangedPalette) {
    EXPECT_EQ(read_palette("mode13h"), 0);
    EXPECT_EQ(headless::console(), "Unable to open mode13h.pal for read.\n");
    EXPECT_EQ(palette_bytes(), old_palette());
}

TEST_F(PaletteFile, ABaseNameWithAFolderIsReadFromThatFolder) {
    std::filesystem::create_directory("sub");
    const auto data = kit_test::counting_bytes(768, 2);
    kit_test::write_file("sub/p.pal", data);
    // A second file of the same name with other bytes in the current folder: a read that dropped
    // the folder part would succeed too, but with the wrong contents.
    kit_test::write_file("p.pal", kit_test::counting_bytes(768, 40));
    EXPECT_EQ(read_palette("sub/p"), 1);
    EXPECT_EQ(palette_bytes(), data);
    EXPECT_EQ(read_palette("sub/none"), 0);
    // The whole console text is compared, so this also shows that the successful read before it
    // printed nothing.
    EXPECT_EQ(headless::console(), "Unable to open sub/none.pal for read.\n");
}

TEST_F(PaletteFile, WriteThenReadLeavesThePaletteUnchanged) {
    ASSERT_EQ(write_palette("rt"), 1);
    EXPECT_EQ(headless::console(), "");
    EXPECT_EQ(kit_test::read_file("rt.pal"), old_palette());
    // The exact set of names, so a helper file left beside the result would fail the case.
    EXPECT_EQ(folder.entries(), std::set<std::string>{"rt.pal"});
    // Wiped in between, as otherwise a read that did nothing would pass.
    std::memset(palette, 0, 768);
    ASSERT_EQ(read_palette("rt"), 1);
    EXPECT_EQ(palette_bytes(), old_palette());
}

// The old file is 232 bytes longer than a palette; writing over its start without cutting it off
// would leave that tail in place.
TEST_F(PaletteFile, WriteReplacesALongerFileWithExactly768Bytes) {
    kit_test::write_file("rt.pal", std::vector<std::uint8_t>(1000, 9));
    ASSERT_EQ(write_palette("rt"), 1);
    EXPECT_EQ(kit_test::read_file("rt.pal"), old_palette());
    EXPECT_EQ(folder.entries(), std::set<std::string>{"rt.pal"});
}

TEST_F(PaletteFile, WriteIntoAMissingFolderPrintsTheMessageWithoutLineEnd) {
    EXPECT_EQ(write_palette("nodir/x"), 0);
    EXPECT_EQ(headless::console(), "Unable to open palette file for write.");
    EXPECT_TRUE(folder.entries().empty());
}

// A folder under the file's name cannot be opened as the file: the message, and the folder
// stays as it was.
TEST_F(PaletteFile, WriteOverAFolderPrintsTheMessageWithoutLineEnd) {
    std::filesystem::create_directory("dir.pal");
    EXPECT_EQ(write_palette("dir"), 0);
    EXPECT_EQ(headless::console(), "Unable to open palette file for write.");
    EXPECT_TRUE(std::filesystem::is_directory("dir.pal"));
    EXPECT_TRUE(std::filesystem::is_empty("dir.pal"));
    EXPECT_EQ(folder.entries(), std::set<std::string>{"dir.pal"});
}

TEST_F(PaletteFile, FailedWriteLeavesTheOldFileByteForByte) {
    const std::vector<std::uint8_t> old(768, 21);
    kit_test::write_file("old.pal", old);
    {
        // Less than the 768 bytes of a palette, so the file can be opened but not written whole.
        // The inner block ends the limit before the results are looked at.
        test_support::file_size_limit limit(500);
        EXPECT_EQ(write_palette("old"), 0);
    }
    EXPECT_EQ(kit_test::read_file("old.pal"), old);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"old.pal"});
    // Only a failure to open prints the message; a write that fails later is reported by the
    // result 0 alone.
    EXPECT_EQ(headless::console(), "");
}

TEST_F(PaletteFile, FailedWriteOfANewFileLeavesNothingBehind) {
    {
        test_support::file_size_limit limit(500);
        EXPECT_EQ(write_palette("new"), 0);
    }
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(PaletteFile, NameTooLongForTheBufferFailsCleanly) {
    const std::string base(76, 'a'); // 80 characters with ".pal", no room for the zero
    // Files wait under the full name and under each shorter cut of its ending. Code that shortened
    // the name to fit its buffer would find one of them and read or overwrite it instead of
    // failing.
    for (const std::string& name : {base + ".pal", base + ".pa", base + ".p", base + "."})
        kit_test::write_file(name, kit_test::counting_bytes(768, 1));
    const auto before = folder.entries();
    EXPECT_EQ(read_palette(base.c_str()), 0);
    EXPECT_EQ(palette_bytes(), old_palette());
    EXPECT_EQ(write_palette(base.c_str()), 0);
    EXPECT_EQ(folder.entries(), before);
    // The set of names would not show a file that was overwritten in place, so the contents are
    // compared as well.
    for (const std::string& name : before)
        EXPECT_EQ(kit_test::read_file(name), kit_test::counting_bytes(768, 1)) << name;
}

//------------------------------------------------------------------------------------
// Upload
//------------------------------------------------------------------------------------
TEST_F(Palette, SetPaletteUploadsAll256EntriesOnceAtTheStartOfANewRetrace) {
    const auto before = headless::retrace_count();
    EXPECT_EQ(palette_flag, 0);
    set_palette();
    EXPECT_EQ(palette_flag, 0);
    ASSERT_EQ(headless::dac_writes().size(), 1u);
    const auto& w = headless::dac_writes()[0];
    EXPECT_EQ(w.first, 0u);
    EXPECT_EQ(w.count, 256u);
    EXPECT_TRUE(w.in_retrace);
    EXPECT_EQ(w.retrace, before + 1);
    EXPECT_TRUE(w.interrupts_on);
    EXPECT_TRUE(headless::interrupts_enabled());
    EXPECT_GT(headless::port_reads(), 0u);
    const auto dac = dac_now();
    EXPECT_EQ(std::vector<std::uint8_t>(dac.begin(), dac.end()), old_palette());
}

TEST_F(Palette, SetPaletteDuringARetraceWaitsForTheNextOne) {
    headless::set_in_retrace(true);
    // Counted after the retrace was switched on, so before + 1 can only be one that begins later;
    // an upload in the retrace already running would show the old count.
    const auto before = headless::retrace_count();
    set_palette();
    ASSERT_EQ(headless::dac_writes().size(), 1u);
    EXPECT_EQ(headless::dac_writes()[0].retrace, before + 1);
    EXPECT_TRUE(headless::dac_writes()[0].in_retrace);
}

// The DAC keeps the low six bits and does not clamp: 64 becomes 0, while 127 and 255 both become
// 63.
TEST_F(Palette, SetPaletteHandsComponentsAbove63ToTheDacWhichKeepsSixBits) {
    palette[0] = 64;
    palette[1] = 127;
    palette[2] = 255;
    set_palette();
    const auto dac = dac_now();
    EXPECT_EQ(dac[0], 0);
    EXPECT_EQ(dac[1], 63);
    EXPECT_EQ(dac[2], 63);
    EXPECT_EQ(palette[2], 255); // the table itself is not changed
}

class AdjustPalette : public Palette, public ::testing::WithParamInterface<int> {};

TEST_P(AdjustPalette, ShiftsEveryComponentRightWithoutUploading) {
    const int shift = GetParam();
    // The cast wraps the values around, which spreads them over the whole byte range: component 2
    // is 281 - 256 = 25, and shift 2 makes it 6.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i * 13 + 255);
    palette[0] = 255;
    palette[1] = 3;
    adjust_palette(static_cast<std::uint8_t>(shift));
    for (int i = 0; i < 768; ++i) {
        // Worked out again from the formula, because adjust_palette has already changed the table
        // in place.
        const auto v = static_cast<std::uint8_t>(i == 0 ? 255 : i == 1 ? 3 : i * 13 + 255);
        // Shifts of 8 and more are handled apart: v is widened to int for the shift, and shifting
        // an int by 255 is undefined in C++.
        const int want = shift >= 8 ? 0 : v >> shift;
        ASSERT_EQ(palette[i], want) << "component " << i << " shift " << shift;
    }
    EXPECT_TRUE(headless::dac_writes().empty());
}

// Shift 2 turns 255 into 63 and 3 into 0; shift 0 changes nothing; 8 and more give 0.
INSTANTIATE_TEST_SUITE_P(Shifts, AdjustPalette, ::testing::Values(0, 1, 2, 7, 8, 9, 16, 255));

//------------------------------------------------------------------------------------
// Cycling
//------------------------------------------------------------------------------------
class Cycling : public Palette {
  protected:
    void SetUp() override {
        // Overriding replaces the base version, so it has to be called here; without it the table
        // would still hold what an earlier case left.
        Palette::SetUp();
        headless::set_clock(1000000, 0);
        // The values at program start (checked on their own below), so that each case
        // starts the same also when the cases share a process.
        time_pointer = dos::timeb{};
        old_palette_timer = 0;
        palette_timer = 0;
        max_palette_timer = 250;
    }
    // Whether a call of palette_switch(248, 8) made a step (it uploads when it does).
    bool step() {
        // The growth of the upload log is the sign of a step, so this works even where a rotation
        // would leave the same colors.
        const auto uploads = headless::dac_writes().size();
        palette_switch(248, 8);
        EXPECT_EQ(palette_flag, 0);
        return headless::dac_writes().size() != uploads;
    }
    // Makes a step happen now, leaving the next one due 250 ms on.
    void step_now() {
        // With the clock record set to now, the next call adds no elapsed time; timer and limit
        // are both 0, which counts as due, and the new limit becomes 0 + 250.
        dos::ftime(&time_pointer);
        palette_timer = 0;
        max_palette_timer = 0;
        // A failed ASSERT leaves only this helper, not the case that called it.
        ASSERT_TRUE(step());
        ASSERT_EQ(max_palette_timer, 250u);
    }
    std::array<std::uint8_t, 3> entry(int i) const {
        return {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
    }
};

// Needs a process of its own, as every case has under ctest.
TEST(CyclingState, TimersAndFlagStartAtZeroZeroAndTwoHundredFifty) {
    // A plain TEST without the fixture, since Cycling::SetUp would assign these very values and
    // the check would prove nothing.
    EXPECT_EQ(old_palette_timer, 0u);
    EXPECT_EQ(palette_timer, 0u);
    EXPECT_EQ(max_palette_timer, 250u);
    EXPECT_EQ(time_pointer.time, 0);
    EXPECT_EQ(time_pointer.millitm, 0);
    EXPECT_EQ(palette_flag, 0);
}

TEST_F(Cycling, FirstCallAddsTheWholeMillisecondCountAndStepsAtOnce) {
    headless::set_clock(1767225600, 123);
    // So many seconds are more milliseconds than 32 bits can hold, so the timers are compared with
    // the count as it wraps around in 32 bits.
    const std::uint32_t now = headless::clock_ms();
    EXPECT_TRUE(step());
    // This timer receives the time of the previous clock record, here still zero; palette_timer
    // receives the difference between the two readings.
    EXPECT_EQ(old_palette_timer, 0u);
    EXPECT_EQ(palette_timer, now);
    EXPECT_EQ(max_palette_timer, now + 250u);
    EXPECT_EQ(time_pointer.time, 1767225600);
    EXPECT_EQ(time_pointer.millitm, 123);
    // Entry 248 now holds what entry 249 held.
    EXPECT_EQ(entry(248),
              (std::array<std::uint8_t, 3>{old_component(249 * 3), old_component(249 * 3 + 1),
                                           old_component(249 * 3 + 2)}));
}

TEST_F(Cycling, FirstCallBelow250MillisecondsMakesNoStep) {
    headless::set_clock(0, 100);
    EXPECT_FALSE(step());
    EXPECT_EQ(palette_timer, 100u);
    EXPECT_EQ(max_palette_timer, 250u);
    EXPECT_EQ(palette_bytes(), old_palette());
}

TEST_F(Cycling, AfterAClickGateReadingOnlyTheTimeSinceCounts) {
    dos::ftime(&time_pointer); // the click gate reads the shared clock record
    headless::advance_clock(249);
    EXPECT_FALSE(step());
    EXPECT_EQ(palette_timer, 249u);
    // The time the click gate had stored, 1000000 seconds in milliseconds, and not the time of
    // this call.
    EXPECT_EQ(old_palette_timer, 1000000u * 1000u);
    headless::advance_clock(1);
    // 249 + 1 reaches the limit exactly, and reaching it is enough for a step.
    EXPECT_TRUE(step());
    EXPECT_EQ(palette_timer, 250u);
    EXPECT_EQ(max_palette_timer, 500u);
}

struct schedule_case {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::vector<std::pair<std::uint32_t, bool>> calls; // clock advance, then: a step?
};

class CyclingSchedule : public Cycling, public ::testing::WithParamInterface<schedule_case> {};

TEST_P(CyclingSchedule, StepsComeAtLeast250MillisecondsApart) {
    // Puts the timer at 0 and the limit at 250, so the advances of a case simply add up from
    // there.
    step_now();
    int n = 0;
    for (const auto& [advance, expect_step] : GetParam().calls) {
        headless::advance_clock(advance);
        EXPECT_EQ(step(), expect_step) << "call " << n << " after " << advance << " ms";
        ++n;
    }
}

// The next limit is counted from the time of the step and not from the limit it passed. In
// LatenessCarriesOver the step at 300 sets the limit to 550, so the calls at 500 and 549 do
// nothing and the one at 550 steps.
const schedule_case schedule_cases[] = {
    {"TwoCallsHundredApartThenAt250", {{100, false}, {100, false}, {50, true}}},
    {"JustShortThenDue", {{249, false}, {1, true}, {249, false}, {1, true}}},
    {"OneCallAt250", {{250, true}}},
    {"LatenessCarriesOver", {{300, true}, {200, false}, {49, false}, {1, true}}},
    {"ThreeSecondGapMakesOneStep", {{3000, true}, {0, false}, {249, false}, {1, true}}},
    {"NoTimeNoStep", {{0, false}, {0, false}, {0, false}}},
};

INSTANTIATE_TEST_SUITE_P(Schedules, CyclingSchedule, ::testing::ValuesIn(schedule_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cycling, AThreeSecondGapRotatesByOnePlaceOnly) {
    step_now();
    // Taken after step_now(), which has itself already turned the groups by one place.
    const auto after_first = palette_bytes();
    headless::advance_clock(3000);
    ASSERT_TRUE(step());
    EXPECT_EQ(entry(248),
              (std::array<std::uint8_t, 3>{after_first[249 * 3], after_first[249 * 3 + 1],
                                           after_first[249 * 3 + 2]}));
    // The time missed is dropped: the timer stands at 3000 and the next step is due at 3250, with
    // no run of twelve steps to catch up.
    EXPECT_EQ(max_palette_timer, palette_timer + 250u);
}

TEST_F(Cycling, EachStepMovesBothGroupsOnePlaceAndFourStepsRestoreThem) {
    using rgb = std::array<std::uint8_t, 3>;
    std::array<rgb, 8> start;
    for (int i = 0; i < 8; ++i) start[i] = entry(248 + i);
    const auto outside = [&] {
        std::vector<std::uint8_t> v(palette, palette + 248 * 3);
        return v;
    };
    const auto outside_before = outside();
    for (int s = 1; s <= 4; ++s) {
        // No step_now() is needed: the first call finds the whole millisecond count due, and each
        // later one finds exactly 250 ms gone.
        headless::advance_clock(250);
        ASSERT_TRUE(step()) << "step " << s;
        for (int i = 0; i < 4; ++i) {
            // Each entry takes the color of the one after it and the last takes the first: after
            // one step 251 holds what 248 held, and after four (i + 4) % 4 is i again.
            EXPECT_EQ(entry(248 + i), start[(i + s) % 4]) << "step " << s << " entry " << 248 + i;
            EXPECT_EQ(entry(252 + i), start[4 + (i + s) % 4])
                << "step " << s << " entry " << 252 + i;
        }
        EXPECT_EQ(outside(), outside_before);
    }
    EXPECT_EQ(palette_bytes(), old_palette());
}

TEST_F(Cycling, OtherRangesRotateTheirOwnGroupsOfFour) {
    headless::advance_clock(1);
    palette_switch(0, 12); // first call: the whole millisecond count is due at once
    auto expected = old_palette();
    // The amount counts entries, so 12 makes three groups, each turning within itself: entry 3
    // takes the color of entry 0, not that of entry 4.
    for (int group = 0; group < 12; group += 4)
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c)
                expected[(group + i) * 3 + c] = old_component((group + (i + 1) % 4) * 3 + c);
    EXPECT_EQ(palette_bytes(), expected);
}

TEST_F(Cycling, AmountZeroMovesNothingButStillSchedulesAndUploads) {
    dos::ftime(&time_pointer);
    headless::advance_clock(300);
    // An empty range still goes the whole way of a step: the limit moves on to 300 + 250 and all
    // 256 entries are uploaded.
    palette_switch(248, 0);
    EXPECT_EQ(palette_bytes(), old_palette());
    EXPECT_EQ(palette_timer, 300u);
    EXPECT_EQ(max_palette_timer, 550u);
    ASSERT_EQ(headless::dac_writes().size(), 1u);
    EXPECT_EQ(headless::dac_writes()[0].first, 0u);
    EXPECT_EQ(headless::dac_writes()[0].count, 256u);
}

TEST_F(Cycling, AStepUploadsAtTheSecondRetraceAndLowersTheFlag) {
    dos::ftime(&time_pointer);
    headless::advance_clock(250);
    const auto before = headless::retrace_count();
    palette_switch(248, 8);
    EXPECT_EQ(palette_flag, 0);
    ASSERT_EQ(headless::dac_writes().size(), 1u);
    const auto& w = headless::dac_writes()[0];
    // palette_switch waits for one retrace itself, and set_palette then waits for the start of the
    // next, so the upload comes two after the count taken before.
    EXPECT_EQ(w.retrace, before + 2);
    EXPECT_TRUE(w.in_retrace);
    EXPECT_TRUE(w.interrupts_on);
    EXPECT_TRUE(headless::interrupts_enabled());
    const auto dac = dac_now();
    // Compared with the table as it is now, after the turn, so uploading before rotating would
    // fail here.
    EXPECT_EQ(std::vector<std::uint8_t>(dac.begin(), dac.end()), palette_bytes());
}

TEST_F(Cycling, ANeverLoadedPaletteTurnsTheWholeDisplayBlack) {
    std::memset(palette, 0, 768);
    // Shows that the display was not black beforehand; otherwise the check at the end would hold
    // even without an upload.
    EXPECT_NE(dac_now()[7 * 3], 0); // the mode's default colors are in the DAC
    EXPECT_TRUE(step());
    const auto dac = dac_now();
    EXPECT_TRUE(std::all_of(dac.begin(), dac.end(), [](auto v) { return v == 0; }));
}

TEST_F(Cycling, ANotStepCallOnlyUpdatesTheTimers) {
    step_now();
    const auto table = palette_bytes();
    headless::advance_clock(120);
    // Read just before the call, because the step made by step_now() has already polled the port.
    const auto reads = headless::port_reads();
    EXPECT_FALSE(step());
    EXPECT_EQ(palette_timer, 120u);
    EXPECT_EQ(palette_bytes(), table);
    EXPECT_EQ(headless::port_reads(), reads); // no retrace wait without a step
}

} // namespace
