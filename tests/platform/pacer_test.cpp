// The pacer: the 70 Hz display of the backends on a real clock. Its arithmetic as tables,
// then the running pacer (presents, the retrace port, waits) on a clock the test moves.
#include "platform/common/machine.h"
#include "platform/common/pacer.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

//------------------------------------------------------------------------------------
// A host whose clock moves only when the pacer sleeps or waits on it
//------------------------------------------------------------------------------------
namespace {

struct fake_host {
    std::uint64_t now = pacer::ns_per_second;
    std::uint64_t overrun = 0;             // every sleep wakes this much after its time
    std::uint64_t early = 0;               // a wait's timer fires this much before its time
    std::optional<std::uint64_t> input_at; // host input arrives then, once
    std::optional<std::uint64_t> other_at; // a host event that brings the program nothing
    std::vector<std::uint64_t> waits;      // the times backend_wait was asked to wait for
    int sleeps = 0;                        // backend_sleep_until calls
    int wakes = 0;                         // sleeps and waits that moved the clock
    bool unseen_input = false;             // input taken that the program has not read
    std::uint64_t calendar_offset = 0;     // the wall clock, in ns, is now + this
};
fake_host fake;

} // namespace

// The machine as the pacer sees it: the verdict on the last pass and the input it has not
// seen are the test's to set; the wall clock runs with the monotonic one.
namespace machine {
present_quiet last_present;
short mode = dos::mode_320x200x256;
bool input_waiting() {
    return fake.unseen_input;
}
std::uint32_t ms_to_deadline(std::uint32_t now) {
    const auto ahead = static_cast<std::int32_t>(last_present.deadline - now);
    return ahead > 0 ? static_cast<std::uint32_t>(ahead) : 0;
}
} // namespace machine

namespace dos {
void ftime(timeb* tp) {
    const std::uint64_t ms = (fake.now + fake.calendar_offset) / 1'000'000;
    tp->time = static_cast<std::int32_t>(ms / 1000);
    tp->millitm = static_cast<std::uint16_t>(ms % 1000);
    tp->timezone = tp->dstflag = 0;
}
} // namespace dos

namespace {
std::uint32_t calendar_ms() {
    dos::timeb t{};
    dos::ftime(&t);
    return static_cast<std::uint32_t>(t.time) * 1000u + t.millitm;
}
} // namespace

namespace machine {

std::uint64_t backend_now() {
    return fake.now;
}

void backend_sleep_until(std::uint64_t t) {
    ++fake.sleeps;
    if (t + fake.overrun > fake.now) ++fake.wakes;
    fake.now = std::max(fake.now, t + fake.overrun);
}

bool backend_wait(std::uint64_t t) {
    fake.waits.push_back(t);
    if (fake.other_at && *fake.other_at < t &&
        (!fake.input_at || *fake.other_at < *fake.input_at)) {
        fake.now = std::max(fake.now, *fake.other_at);
        ++fake.wakes;
        fake.other_at.reset();
        return true;
    }
    if (fake.input_at && *fake.input_at < t) {
        fake.now = std::max(fake.now, *fake.input_at);
        ++fake.wakes;
        fake.input_at.reset();
        fake.unseen_input = true;
        return true;
    }
    if (t == pacer::forever) return false; // nothing would ever come: the test ends it
    if (t > fake.now) {
        ++fake.wakes;
        fake.now = std::max(fake.now, t - std::min(t, fake.early));
    }
    return false;
}

} // namespace machine

namespace {

using namespace pacer;

//------------------------------------------------------------------------------------
// The virtual 70 Hz display
//------------------------------------------------------------------------------------
TEST(Periods, SeventyPerSecondWithNoDrift) {
    EXPECT_EQ(period_of(0), 0u);
    EXPECT_EQ(period_start(0), 0u);
    EXPECT_EQ(period_start(1), 14'285'715u); // 1/70 s rounded up to the nanosecond
    EXPECT_EQ(period_start(70), ns_per_second);
    EXPECT_EQ(period_start(7000), 100 * ns_per_second);
    EXPECT_EQ(period_of(ns_per_second - 1), 69u);
    EXPECT_EQ(period_of(ns_per_second), 70u);
    // Ten years of uptime: still exact.
    const std::uint64_t decade = 10ull * 365 * 24 * 3600 * ns_per_second;
    EXPECT_EQ(period_of(decade), 10ull * 365 * 24 * 3600 * 70);
    for (std::uint64_t p : {1ull, 2ull, 3ull, 69ull, 71ull, 139ull, 123456789ull}) {
        EXPECT_EQ(period_of(period_start(p)), p) << p;
        EXPECT_EQ(period_of(period_start(p) - 1), p - 1) << p;
    }
}

TEST(Beam, RetraceClosesEachPeriod) {
    const std::uint64_t p5 = period_start(5), p6 = period_start(6);
    struct row {
        std::uint64_t t, phase;
    };
    const row rows[] = {
        {p5, 10},     {p5 + 1, 10}, {p6 - retrace_length - 1, 10}, {p6 - retrace_length, 11},
        {p6 - 1, 11}, {p6, 12},
    };
    for (const row& r : rows) EXPECT_EQ(beam_phase(r.t), r.phase) << r.t;
    EXPECT_FALSE(in_retrace(10));
    EXPECT_TRUE(in_retrace(11));
    EXPECT_EQ(phase_start(10), p5);
    EXPECT_EQ(phase_start(11), p6 - retrace_length);
    EXPECT_EQ(phase_start(12), p6);
}

TEST(Beam, RepeatedReadSleepsToTheNextEdge) {
    const std::uint64_t p5 = period_start(5), p6 = period_start(6);
    const std::uint64_t retrace = p6 - retrace_length;
    struct row {
        std::uint64_t previous, t;
        port_poll expected;
        const char* what;
    };
    const row rows[] = {
        {10, p5 + 100, {11, retrace}, "display, read again: sleep to the retrace"},
        {11, retrace + 5, {12, p6}, "retrace, read again: sleep to its end"},
        {9, p5 + 100, {10, 0}, "the beam moved on since: at once"},
        {10, retrace, {11, 0}, "the retrace began since: at once"},
        {3, p6 + 10, {12, 0}, "long since: the phase of now"},
        {12, p6, {13, period_start(7) - retrace_length}, "right at the edge"},
    };
    for (const row& r : rows) {
        port_poll p = poll_port(r.previous, r.t);
        EXPECT_EQ(p.phase, r.expected.phase) << r.what;
        EXPECT_EQ(p.wake, r.expected.wake) << r.what;
    }
}

TEST(Beam, TheTwoWaitsOfAnUploadEndInFourReads) {
    // "Wait while set, then wait until set", read by read, the clock standing still between
    // reads except for the sleeps: each wait costs one sleep.
    std::uint64_t t = period_start(8) - retrace_length / 2; // in the middle of a retrace
    std::uint64_t phase = beam_phase(t);
    int reads = 0;
    auto read = [&] {
        port_poll p = poll_port(phase, t);
        if (p.wake) t = p.wake;
        phase = p.phase;
        ++reads;
        return in_retrace(phase);
    };
    while (read()) {}
    while (!read()) {}
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(phase, 2 * 8 + 1u);
    EXPECT_EQ(t, period_start(9) - retrace_length); // the upload starts as the retrace does
}

TEST(Beam, ARepeatedReadMovesTheBeamOnAtOnceUntilItIsTheLeadAhead) {
    const std::uint64_t p5 = period_start(5), p6 = period_start(6);
    const std::uint64_t retrace = p6 - retrace_length;
    const std::uint64_t far_retrace = period_start(8) - retrace_length;
    struct row {
        std::uint64_t previous, beam, now;
        port_read expected;
        const char* what;
    };
    const row rows[] = {
        {10, 0, p5 + 100, {11, retrace, 0}, "display, read again: the beam on to the retrace"},
        {11, retrace, p5 + 100, {12, p6, 0}, "the beam ahead: read on its own time"},
        {9, p5, p5 + 100, {10, p5 + 100, 0}, "the beam moved on since: the phase of now"},
        {3, 0, p6 + 10, {12, p6 + 10, 0}, "long since: the phase of now"},
        {14,
         period_start(7),
         p5 + 100,
         {15, far_retrace, far_retrace - beam_lead},
         "more than the lead ahead: sleep until it is the lead"},
        {14, period_start(7), far_retrace - beam_lead, {15, far_retrace, 0}, "just the lead"},
    };
    for (const row& r : rows) {
        port_read p = read_port(r.previous, r.beam, r.now);
        EXPECT_EQ(p.phase, r.expected.phase) << r.what;
        EXPECT_EQ(p.beam, r.expected.beam) << r.what;
        EXPECT_EQ(p.wake, r.expected.wake) << r.what;
    }
}

TEST(Pacing, OnePresentPerPeriod) {
    const std::uint64_t p10 = period_start(10);
    struct row {
        std::uint64_t previous, t;
        present_slot expected;
        const char* what;
    };
    const row rows[] = {
        {10, p10 + 5, {11, period_start(11)}, "early: wait for the next period"},
        {10, period_start(11) - 1, {11, period_start(11)}, "a nanosecond early"},
        {10, period_start(11), {11, 0}, "just in time"},
        {10, period_start(11) + 99, {11, 0}, "a little late: at once"},
        {10, period_start(15) + 99, {15, 0}, "far behind: at once, no catching up"},
        {9, p10, {10, 0}, "first present"},
    };
    for (const row& r : rows) {
        present_slot s = next_present(r.previous, r.t);
        EXPECT_EQ(s.period, r.expected.period) << r.what;
        EXPECT_EQ(s.wake, r.expected.wake) << r.what;
    }
}

// Presents over one second of the virtual display (periods 70-139) for a program whose
// pass takes `work` nanoseconds besides the present.
int presents_in_a_second(std::uint64_t work) {
    std::uint64_t t = period_start(70), period = 69;
    int presents = 0;
    for (;;) {
        present_slot s = next_present(period, t);
        if (s.period >= 140) break;
        if (s.wake) t = s.wake;
        period = s.period;
        ++presents;
        t += work;
    }
    return presents;
}

TEST(Pacing, SeventyPresentsASecondUnlessThePassIsSlower) {
    EXPECT_EQ(presents_in_a_second(0), 70);
    EXPECT_EQ(presents_in_a_second(2'000'000), 70);
    EXPECT_EQ(presents_in_a_second(14'000'000), 70);
    EXPECT_EQ(presents_in_a_second(20'000'000), 50); // late every time: its own pace
    EXPECT_EQ(presents_in_a_second(100'000'000), 10);
}

// The same rules as the browser sees them: its timers fire late and in whole milliseconds.
// The palette upload's wait: first let a retrace in progress run out, then wait for the
// next one. `sleep` moves the clock to a wake-up time, possibly overrunning it.
struct fake_port {
    std::uint64_t t;
    std::uint64_t overrun = 0;
    std::uint64_t phase = 0;
    bool polled = false;
    int reads = 0;
    bool read() {
        ++reads;
        std::uint64_t p = beam_phase(t);
        if (polled) {
            port_poll poll = poll_port(phase, t);
            if (poll.wake != 0) t = std::max(t, poll.wake + overrun);
            p = poll.phase;
        }
        polled = true;
        phase = p;
        return in_retrace(p);
    }
    // Gives up after 100 reads, so a wait that would spin fails the test instead of hanging it.
    void wait_for_retrace() {
        while (read() && reads < 100) {}
        while (!read() && reads < 100) {}
    }
};

TEST(Periods, SeventyASecondForDecadesWithNoDrift) {
    EXPECT_EQ(period_start(70), ns_per_second);
    EXPECT_EQ(period_start(1), 14'285'715u); // 1/70 s rounded up to a whole nanosecond
    const std::uint64_t periods[] = {1, 2, 69, 70, 71, 12345, 70ull * 86400 * 365 * 30};
    for (std::uint64_t p : periods) {
        EXPECT_EQ(period_of(period_start(p)), p) << p;
        EXPECT_EQ(period_of(period_start(p) - 1), p - 1) << p;
    }
}

TEST(Beam, RetraceIsTheLastStretchOfEachPeriod) {
    const std::uint64_t end = period_start(5);
    EXPECT_FALSE(in_retrace(beam_phase(end - retrace_length - 1)));
    EXPECT_TRUE(in_retrace(beam_phase(end - retrace_length)));
    EXPECT_TRUE(in_retrace(beam_phase(end - 1)));
    EXPECT_FALSE(in_retrace(beam_phase(end)));
    EXPECT_EQ(phase_start(beam_phase(end - 1)), end - retrace_length);
    EXPECT_EQ(phase_start(beam_phase(end)), end);
}

TEST(Beam, RetraceWaitEndsAtTheStartOfTheNextRetraceWithoutSpinning) {
    // Start in the middle of a retrace: the wait lets it run out and waits for the next one.
    fake_port port{period_start(10) - 700'000};
    port.wait_for_retrace();
    EXPECT_EQ(port.t, period_start(11) - retrace_length);
    EXPECT_LE(port.reads, 4);
    // Straight away again: the retrace just begun is not taken a second time.
    port.reads = 0;
    port.wait_for_retrace();
    EXPECT_EQ(port.t, period_start(12) - retrace_length);
    EXPECT_LE(port.reads, 3);
}

TEST(Beam, RetraceWaitEndsWhenSleepsOverrun) {
    // A browser timer fires 4 ms late, longer than a whole retrace: the wait still ends, after
    // a bounded number of reads, and every read reports something new.
    fake_port port{period_start(3) + 100'000, 4'000'000};
    std::vector<bool> seen;
    for (int i = 0; i < 20; ++i) seen.push_back(port.read());
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]) << i;
    port.reads = 0;
    port.wait_for_retrace();
    EXPECT_LE(port.reads, 4);
}

TEST(Pacing, PresentsArePacedOnePerPeriodAndALateOneDoesNotBurst) {
    std::uint64_t t = period_start(100) + 10'000, period = period_of(t);
    // A frame cycle that takes no time: 70 presents take exactly one second.
    for (int i = 0; i < 70; ++i) {
        present_slot slot = next_present(period, t);
        ASSERT_NE(slot.wake, 0u);
        t = slot.wake;
        period = slot.period;
    }
    EXPECT_EQ(t, period_start(170));
    // A pass that took 100 ms: its present goes at once, in the current period, and the
    // next one waits for the period after it instead of catching up.
    t += 100'000'000;
    present_slot late = next_present(period, t);
    EXPECT_EQ(late.wake, 0u);
    EXPECT_EQ(late.period, period_of(t));
    present_slot next = next_present(late.period, t + 10'000);
    EXPECT_EQ(next.wake, period_start(late.period + 1));
}

TEST(Sleeps, RoundUpToWholeMilliseconds) {
    EXPECT_EQ(ms_until(5'000'000, 5'000'000), 0u);
    EXPECT_EQ(ms_until(5'000'000, 4'000'000), 0u);
    EXPECT_EQ(ms_until(5'000'000, 5'000'001), 1u);
    EXPECT_EQ(ms_until(5'000'000, 19'286'000), 15u);
}

//------------------------------------------------------------------------------------
// The running pacer on the fake host's clock
//------------------------------------------------------------------------------------
// Each case starts well after anything an earlier case in the same process left behind.
class RunningPacer : public ::testing::Test {
  protected:
    void SetUp() override {
        fake.now = period_start(period_of(fake.now) + 1000) + 3'000'000;
        fake.overrun = fake.early = 0;
        fake.input_at.reset();
        fake.waits.clear();
        fake.sleeps = fake.wakes = 0;
        fake.other_at.reset();
        fake.unseen_input = false;
        fake.calendar_offset = 0;
        machine::last_present = {};
        machine::mode = dos::mode_320x200x256;
        pacer::start();
    }
};

TEST_F(RunningPacer, FirstPresentAfterAStartShowsAtOnceThenOnePerPeriod) {
    const std::uint64_t first = period_of(fake.now);
    const std::uint64_t t0 = fake.now;
    pacer::pace_present();
    EXPECT_EQ(fake.now, t0) << "no wait for the first present";
    EXPECT_EQ(pacer::last_period(), first);
    EXPECT_EQ(pacer::next_pass_due(), period_start(first + 1));
    // A frame cycle that takes no time: 70 presents, one second, each waiting for its period.
    for (int i = 1; i <= 70; ++i) {
        pacer::pace_present();
        EXPECT_EQ(fake.now, period_start(first + i)) << i;
        EXPECT_EQ(pacer::last_period(), first + i) << i;
    }
    EXPECT_EQ(fake.now - period_start(first), ns_per_second);
}

TEST_F(RunningPacer, EveryPresentGivesTheHostATurnEvenWhenLate) {
    pacer::pace_present();
    fake.waits.clear();
    fake.now += 100'000'000; // a pass of 100 ms
    const std::uint64_t late = fake.now;
    pacer::pace_present();
    ASSERT_EQ(fake.waits.size(), 1u) << "asked once, for a time already past";
    EXPECT_LE(fake.waits[0], late);
    EXPECT_EQ(fake.now, late) << "a late present shows at once";
    EXPECT_EQ(pacer::last_period(), period_of(late));
    // No burst to catch up: the next one waits for the period after.
    pacer::pace_present();
    EXPECT_EQ(fake.now, period_start(period_of(late) + 1));
}

TEST_F(RunningPacer, InputDuringThePaceIsTakenAndThePresentStillWaitsForItsPeriod) {
    pacer::pace_present();
    const std::uint64_t due = pacer::next_pass_due();
    fake.input_at = due - 5'000'000;
    fake.waits.clear();
    pacer::pace_present();
    EXPECT_EQ(fake.now, due);
    EXPECT_EQ(fake.waits, (std::vector<std::uint64_t>{due, due})) << "woken by input, then on";
    EXPECT_FALSE(fake.input_at) << "the input was taken";
}

TEST_F(RunningPacer, AHostTimerWakingAHairEarlyCountsAsTheTime) {
    pacer::pace_present();
    const std::uint64_t due = pacer::next_pass_due();
    fake.early = 300'000;
    fake.waits.clear();
    pacer::pace_present();
    EXPECT_EQ(fake.waits.size(), 1u) << "no second wake for the rest";
    EXPECT_EQ(fake.now, due - 300'000);
    EXPECT_EQ(pacer::last_period(), period_of(due)) << "the present counts for the period due";
}

TEST_F(RunningPacer, AWaitUntilInputEndsWithTheInputOrTheDeadline) {
    const std::uint64_t deadline = fake.now + 250'000'000;
    struct row {
        std::optional<std::uint64_t> input_at;
        bool until_input;
        bool result;
        std::uint64_t ends_at;
        const char* what;
    };
    const row rows[] = {
        {std::nullopt, true, false, deadline, "no input: the deadline"},
        {deadline - 200'000'000, true, true, deadline - 200'000'000, "input first: at once"},
        {deadline - 200'000'000, false, false, deadline, "input taken, the wait goes on"},
        {deadline + 5, true, false, deadline, "input after the deadline: not waited for"},
    };
    const std::uint64_t start = fake.now;
    for (const row& r : rows) {
        fake.now = start;
        fake.input_at = r.input_at;
        EXPECT_EQ(pacer::wait(deadline, r.until_input), r.result) << r.what;
        EXPECT_EQ(fake.now, r.ends_at) << r.what;
    }
}

TEST_F(RunningPacer, PortReadsFollowTheBeamAndAWaitOnTheRetraceEndsWithoutSpinning) {
    EXPECT_EQ(dos::inp(0x3C8), 0xFF) << "nothing behind other ports";
    // In the middle of a retrace: the upload's two waits let it run out, then wait for the
    // next one, and the clock ends where that retrace begins.
    fake.now = period_start(period_of(fake.now) + 1) - retrace_length / 2;
    const std::uint64_t next_retrace = period_start(period_of(fake.now) + 2) - retrace_length;
    int reads = 0;
    while ((dos::inp(dos::input_status_port) & dos::retrace_bit) && ++reads < 100) {}
    while (!(dos::inp(dos::input_status_port) & dos::retrace_bit) && ++reads < 100) {}
    EXPECT_LE(reads, 4);
    // The beam got there at once, and the present that follows counts in that period.
    const std::uint64_t clock = fake.now;
    EXPECT_EQ(fake.sleeps, 0);
    pacer::pace_present();
    EXPECT_EQ(fake.now, clock);
    EXPECT_EQ(pacer::last_period(), period_of(next_retrace));
    // A host whose sleeps overrun by 4 ms: every read still reports the other state.
    fake.overrun = 4'000'000;
    bool before = (dos::inp(dos::input_status_port) & dos::retrace_bit) != 0;
    for (int i = 0; i < 20; ++i) {
        bool now = (dos::inp(dos::input_status_port) & dos::retrace_bit) != 0;
        EXPECT_NE(now, before) << i;
        before = now;
    }
}

// The palette upload's wait on the running pacer's port; gives up after 100 reads, so a
// wait that would spin fails the test instead of hanging it.
int upload_wait() {
    int reads = 0;
    while ((dos::inp(dos::input_status_port) & dos::retrace_bit) && ++reads < 100) {}
    ++reads;
    while (!(dos::inp(dos::input_status_port) & dos::retrace_bit) && ++reads < 100) {}
    return ++reads;
}

TEST_F(RunningPacer, AnUploadsTwoWaitsCostNoWakeAndItsPresentTakesThePeriodTheyReached) {
    // From every part of a period: early in it, late in it, in its retrace.
    for (std::uint64_t into : {1'000'000ull, 12'000'000ull, 13'500'000ull}) {
        pacer::pace_present();
        const std::uint64_t period = pacer::last_period();
        fake.now = period_start(period) + into;
        const bool in_its_retrace = in_retrace(beam_phase(fake.now));
        const std::uint64_t clock = fake.now;
        fake.wakes = 0;
        // palette_switch's wait, then set_palette's: the second retrace after the first.
        EXPECT_LE(upload_wait(), 4);
        EXPECT_LE(upload_wait(), 4);
        const std::uint64_t reached = period + (in_its_retrace ? 2 : 1);
        pacer::pace_present();
        EXPECT_EQ(fake.wakes, 0) << into;
        EXPECT_EQ(fake.now, clock) << into << ": shown at once";
        EXPECT_EQ(pacer::last_period(), reached) << into;
        // The pass after waits for the period after that one.
        pacer::pace_present();
        EXPECT_EQ(fake.now, period_start(reached + 1)) << into;
        EXPECT_EQ(fake.wakes, 1) << into;
    }
}

TEST_F(RunningPacer, RetracesCountedOneByOneTakeTheirTimeLessTheLead) {
    // A delay of 70 retraces: the beam runs ahead by the lead at most, then the clock
    // follows it; no read spins.
    fake.now = period_start(period_of(fake.now) + 1) + 1'000'000;
    const std::uint64_t first = period_of(fake.now);
    for (int i = 0; i < 70; ++i) EXPECT_LE(upload_wait(), 4) << i;
    const std::uint64_t last_retrace = period_start(first + 70) - retrace_length;
    EXPECT_EQ(fake.now, last_retrace - beam_lead);
    pacer::pace_present();
    EXPECT_EQ(pacer::last_period(), first + 69);
}

} // namespace

//------------------------------------------------------------------------------------
// Sleeping after a quiet pass
//------------------------------------------------------------------------------------
TEST_F(RunningPacer, AfterAQuietPassThePresentSleepsUntilTheDeadlineOnTheProgramsClock) {
    pacer::pace_present();
    // The wall clock 0.6 ms into its millisecond: a reading drops that fraction.
    fake.calendar_offset = 7 * ns_per_second + 600'000;
    const std::uint32_t deadline = calendar_ms() + 250;
    machine::last_present = {true, true, deadline};
    fake.waits.clear();
    const std::uint64_t start = fake.now;
    pacer::pace_present();
    ASSERT_FALSE(fake.waits.empty());
    EXPECT_EQ(fake.waits[0], start + 250 * ns_per_ms);
    EXPECT_EQ(calendar_ms(), deadline) << "woken at the deadline, as the program reads it";
    EXPECT_EQ(fake.now, start + 250 * ns_per_ms) << "and the present shows at once";
    EXPECT_EQ(pacer::last_period(), period_of(fake.now));
    // The passes after go on at the display's pace.
    machine::last_present = {};
    pacer::pace_present();
    EXPECT_EQ(fake.now, period_start(period_of(start + 250 * ns_per_ms) + 1));
}

TEST_F(RunningPacer, ACyclingStepWakesTheProgramOnce) {
    // Idle with cycling on: a quiet pass names the next step's time, the pass woken then
    // uploads the turned palette (two retrace waits), the pass after it is quiet again.
    pacer::pace_present();
    fake.calendar_offset = 9 * ns_per_second;
    std::uint32_t due = calendar_ms() + 250;
    fake.wakes = 0;
    for (int step = 0; step < 4; ++step) {
        machine::last_present = {true, true, due};
        pacer::pace_present(); // the quiet pass's frame, shown once the step is due
        EXPECT_EQ(calendar_ms(), due) << step << ": woken at the step's time";
        const std::uint64_t woken = fake.now;
        const std::uint64_t woken_period = pacer::last_period();
        EXPECT_EQ(woken_period, period_of(woken)) << step;
        upload_wait();
        upload_wait();
        machine::last_present = {};
        pacer::pace_present(); // the step's frame
        EXPECT_EQ(fake.now, woken) << step << ": shown without another wake";
        EXPECT_EQ(pacer::last_period(), beam_phase(woken) % 2 ? woken_period + 2 : woken_period + 1)
            << step << ": in the period after the second retrace";
        due = calendar_ms() + 250;
    }
    EXPECT_EQ(fake.wakes, 4);
}

TEST_F(RunningPacer, AfterAQuietPassWithoutADeadlineOnlyInputEndsTheSleep) {
    pacer::pace_present();
    machine::last_present = {true, false, 0};
    const std::uint64_t start = fake.now;
    fake.other_at = start + 2 * ns_per_second; // the window uncovered: nothing for the program
    fake.input_at = start + 60 * ns_per_second;
    fake.waits.clear();
    pacer::pace_present();
    ASSERT_GE(fake.waits.size(), 2u);
    EXPECT_EQ(fake.waits[0], forever);
    EXPECT_EQ(fake.waits[1], forever) << "the event brought no input: the sleep goes on";
    EXPECT_EQ(fake.now, start + 60 * ns_per_second) << "input ended it, the present at once";
    EXPECT_EQ(pacer::last_period(), period_of(fake.now));
}

TEST_F(RunningPacer, NoSleepWhenThePassWasBusyInputIsWaitingOrTheDeadlineHasPassed) {
    struct row {
        machine::present_quiet verdict;
        bool input_waiting;
        short mode;
        const char* what;
    };
    const row rows[] = {
        {{false, true, 0}, false, dos::mode_320x200x256, "a busy pass"},
        {{true, false, 0}, true, dos::mode_320x200x256, "input the program has not read"},
        {{true, true, 0}, false, dos::mode_320x200x256, "a deadline already passed"},
        {{true, false, 0}, false, dos::mode_text, "no display to wake it"},
    };
    for (const row& r : rows) {
        pacer::pace_present();
        fake.calendar_offset = 5 * ns_per_second; // the deadline 0 lies 5 s behind
        machine::last_present = r.verdict;
        fake.unseen_input = r.input_waiting;
        machine::mode = r.mode;
        fake.waits.clear();
        const std::uint64_t due = pacer::next_pass_due();
        pacer::pace_present();
        EXPECT_EQ(fake.waits, std::vector<std::uint64_t>{due}) << r.what << ": only the pace";
        EXPECT_EQ(fake.now, due) << r.what;
    }
}
