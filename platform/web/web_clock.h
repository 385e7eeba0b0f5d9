/*******************************************************************************************
 *
 *   web_clock - the virtual 70 Hz display of the browser backend, as plain arithmetic
 *
 *   A page cannot wait on anything: every wait is a sleep that hands the thread back to the
 *   browser. So the retrace and the frame pacing are worked out from a clock reading, and
 *   the backend sleeps until the moment these functions name. Times are microseconds of
 *   the page's monotonic clock (performance.now). Kept free of Emscripten so the native
 *   tests can check it.
 *
 *   The beam alternates between two phases: phase 2n is the display part of period n,
 *   phase 2n + 1 the retrace that closes it (its last 1.4 ms).
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>

namespace web_clock {

constexpr std::uint64_t us_per_second = 1'000'000;
constexpr std::uint64_t refresh_rate = 70;
constexpr std::uint64_t retrace_length = 1'400;

// The period containing t (period 0 starts at t = 0).
constexpr std::uint64_t period_of(std::uint64_t t) {
    // Whole seconds first, so t x 70 cannot overflow however long the page stays open.
    return t / us_per_second * refresh_rate + t % us_per_second * refresh_rate / us_per_second;
}

// The first microsecond of a period.
constexpr std::uint64_t period_start(std::uint64_t period) {
    std::uint64_t part = period % refresh_rate * us_per_second;
    return period / refresh_rate * us_per_second + (part + refresh_rate - 1) / refresh_rate;
}

constexpr std::uint64_t beam_phase(std::uint64_t t) {
    std::uint64_t period = period_of(t);
    bool retrace = t >= period_start(period + 1) - retrace_length;
    return 2 * period + (retrace ? 1 : 0);
}

constexpr bool in_retrace(std::uint64_t phase) {
    return phase % 2 == 1;
}

// The first microsecond of a phase.
constexpr std::uint64_t phase_start(std::uint64_t phase) {
    std::uint64_t period = phase / 2;
    return in_retrace(phase) ? period_start(period + 1) - retrace_length : period_start(period);
}

// A read of the input status port at t, the previous read having seen `previous_phase`.
// A read that would see the same phase again sleeps to the next edge instead and reports
// that edge, even when the sleep overruns it: a loop waiting for the bit to change then
// ends after one more read, and never spins.
struct port_poll {
    std::uint64_t phase; // the phase this read reports
    std::uint64_t wake;  // sleep until then before reporting it; 0: no sleep
};
constexpr port_poll poll_port(std::uint64_t previous_phase, std::uint64_t t) {
    std::uint64_t now = beam_phase(t);
    if (now > previous_phase) return {now, 0};
    return {previous_phase + 1, phase_start(previous_phase + 1)};
}

// One pass of the frame cycle per period: a present at t after one in `previous_period`
// belongs to the next period not yet used, and waits for its start. A pass that came late
// takes the current period, so a slow stretch does not turn into a burst of passes.
struct present_slot {
    std::uint64_t period; // the period this present belongs to
    std::uint64_t wake;   // sleep until then; 0: the period has begun already
};
constexpr present_slot next_present(std::uint64_t previous_period, std::uint64_t t) {
    std::uint64_t now = period_of(t);
    if (now > previous_period) return {now, 0};
    return {previous_period + 1, period_start(previous_period + 1)};
}

// Whole milliseconds to sleep from t to reach `wake` (rounded up: a timer never fires early
// enough to matter, and waking a little late only shortens the next wait).
constexpr unsigned sleep_ms(std::uint64_t t, std::uint64_t wake) {
    if (wake <= t) return 0;
    return static_cast<unsigned>((wake - t + 999) / 1000);
}

} // namespace web_clock
