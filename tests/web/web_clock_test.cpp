// The browser backend's virtual display: 70 periods a second, a retrace closing each, port
// reads that never spin and always end a wait, and presents paced one per period.
#include "platform/web/web_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace web_clock;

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

TEST(WebClock, SeventyPeriodsASecondWithNoDrift) {
    EXPECT_EQ(period_start(70), 1'000'000u);
    EXPECT_EQ(period_start(1), 14'286u); // 1/70 s rounded up to a whole microsecond
    const std::uint64_t periods[] = {1, 2, 69, 70, 71, 12345, 70ull * 86400 * 365 * 30};
    for (std::uint64_t p : periods) {
        EXPECT_EQ(period_of(period_start(p)), p) << p;
        EXPECT_EQ(period_of(period_start(p) - 1), p - 1) << p;
    }
}

TEST(WebClock, RetraceIsTheLastStretchOfEachPeriod) {
    const std::uint64_t end = period_start(5);
    EXPECT_FALSE(in_retrace(beam_phase(end - retrace_length - 1)));
    EXPECT_TRUE(in_retrace(beam_phase(end - retrace_length)));
    EXPECT_TRUE(in_retrace(beam_phase(end - 1)));
    EXPECT_FALSE(in_retrace(beam_phase(end)));
    EXPECT_EQ(phase_start(beam_phase(end - 1)), end - retrace_length);
    EXPECT_EQ(phase_start(beam_phase(end)), end);
}

TEST(WebClock, RetraceWaitEndsAtTheStartOfTheNextRetraceWithoutSpinning) {
    // Start in the middle of a retrace: the wait lets it run out and waits for the next one.
    fake_port port{period_start(10) - 700};
    port.wait_for_retrace();
    EXPECT_EQ(port.t, period_start(11) - retrace_length);
    EXPECT_LE(port.reads, 4);
    // Straight away again: the retrace just begun is not taken a second time.
    port.reads = 0;
    port.wait_for_retrace();
    EXPECT_EQ(port.t, period_start(12) - retrace_length);
    EXPECT_LE(port.reads, 3);
}

TEST(WebClock, RetraceWaitEndsWhenSleepsOverrun) {
    // A browser timer fires 4 ms late, longer than a whole retrace: the wait still ends, after
    // a bounded number of reads, and every read reports something new.
    fake_port port{period_start(3) + 100, 4'000};
    std::vector<bool> seen;
    for (int i = 0; i < 20; ++i) seen.push_back(port.read());
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]) << i;
    port.reads = 0;
    port.wait_for_retrace();
    EXPECT_LE(port.reads, 4);
}

TEST(WebClock, PresentsArePacedOnePerPeriodAndALateOneDoesNotBurst) {
    std::uint64_t t = period_start(100) + 10, period = period_of(t);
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
    t += 100'000;
    present_slot late = next_present(period, t);
    EXPECT_EQ(late.wake, 0u);
    EXPECT_EQ(late.period, period_of(t));
    present_slot next = next_present(late.period, t + 10);
    EXPECT_EQ(next.wake, period_start(late.period + 1));
}

TEST(WebClock, SleepsRoundUpToWholeMilliseconds) {
    EXPECT_EQ(sleep_ms(5'000, 5'000), 0u);
    EXPECT_EQ(sleep_ms(5'000, 4'000), 0u);
    EXPECT_EQ(sleep_ms(5'000, 5'001), 1u);
    EXPECT_EQ(sleep_ms(5'000, 19'286), 15u);
}

} // namespace
