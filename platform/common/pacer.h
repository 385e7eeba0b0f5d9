/*******************************************************************************************
 *
 *   pacer - the virtual 70 Hz display of every backend that runs on a real clock
 *
 *   A VGA card in mode 0x13 scans 70 frames a second and closes each with a vertical
 *   retrace. The program paces itself on that: one present per pass, and the palette upload
 *   waits for the retrace on port 0x3DA. A window or a canvas has no beam, so the display
 *   is worked out here from the backend's monotonic clock (machine::backend_now, in
 *   nanoseconds), and the backend only sleeps until the moments named here.
 *
 *   The first half is plain arithmetic on clock readings, tested as tables. The second
 *   half is the pacer's state: the period of the last present, and the phase and time the
 *   beam had at the last port read (it may run ahead of the clock: read_port). It also
 *   provides inp, _disable and _enable of platform/platform.h, so a backend that links this
 *   file writes none of them.
 *
 *   Times: nanoseconds of the backend's clock. Period n of the display runs from
 *   period_start(n) to period_start(n + 1); the beam alternates between two phases, phase
 *   2n the display part of period n and phase 2n + 1 the retrace that closes it.
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>

namespace pacer {

//------------------------------------------------------------------------------------
// The display's timing, as arithmetic
//------------------------------------------------------------------------------------
constexpr std::uint64_t ns_per_second = 1'000'000'000;
constexpr std::uint64_t forever = UINT64_MAX; // a wait with no time limit: until input
constexpr std::uint64_t ns_per_ms = 1'000'000;
constexpr std::uint64_t refresh_rate = 70;
// The vertical retrace closes each period; a presented frame is shown from the start of
// the next one, as the beam begins a new scan.
constexpr std::uint64_t retrace_length = 1'400'000;

// The period containing t (period 0 starts at t = 0).
constexpr std::uint64_t period_of(std::uint64_t t) {
    // Whole seconds first: t x 70 would overflow after a few years of uptime.
    return t / ns_per_second * refresh_rate + t % ns_per_second * refresh_rate / ns_per_second;
}

// The first nanosecond of a period (1/70 s does not divide evenly: rounded up).
constexpr std::uint64_t period_start(std::uint64_t period) {
    std::uint64_t part = period % refresh_rate * ns_per_second;
    return period / refresh_rate * ns_per_second + (part + refresh_rate - 1) / refresh_rate;
}

constexpr bool in_retrace(std::uint64_t phase) {
    return (phase & 1) != 0;
}

// The beam's phase at t.
constexpr std::uint64_t beam_phase(std::uint64_t t) {
    std::uint64_t period = period_of(t);
    bool retrace = t >= period_start(period + 1) - retrace_length;
    return 2 * period + (retrace ? 1 : 0);
}

// The first nanosecond of a phase.
constexpr std::uint64_t phase_start(std::uint64_t phase) {
    std::uint64_t period = phase / 2;
    return in_retrace(phase) ? period_start(period + 1) - retrace_length : period_start(period);
}

// What a read of the input status port at t does, the previous read having returned
// `previous_phase`: when the beam has not moved on since, the caller is polling in a loop,
// so it sleeps until `wake` and gets the next phase, even when the sleep overruns it (a
// loop waiting for the bit to change then ends after one more read and never spins);
// otherwise it gets the phase of now at once.
struct port_poll {
    std::uint64_t phase = 0; // the phase this read reports
    std::uint64_t wake = 0;  // sleep until then before reporting it; 0: no sleep
};
constexpr port_poll poll_port(std::uint64_t previous_phase, std::uint64_t t) {
    std::uint64_t now = beam_phase(t);
    if (now > previous_phase) return {now, 0};
    return {previous_phase + 1, phase_start(previous_phase + 1)};
}

// How far the beam the port shows may run ahead of the clock: the two retrace waits of a
// palette upload, from anywhere in a period, end at most two periods later.
constexpr std::uint64_t beam_lead = period_start(2);

// A read of the input status port on a beam that may run ahead of the clock. The phases
// come in order, but a read that poll_port would put to sleep moves the beam on to the next
// edge at once: `beam` is the beam's time after the previous read, `now` the clock's. The
// waits of an upload then cost no sleep, and the present after them takes the period they
// reached (next_present on the beam's time), so each period shows the frame and colors it
// would have shown had they slept; the frame only reaches the window sooner. A loop that
// polls on and on (a delay counted in retraces) sleeps once the beam is beam_lead ahead,
// to keep it there: it never spins and takes as long as the retraces it counts, less that
// lead.
struct port_read {
    std::uint64_t phase = 0; // the phase this read reports
    std::uint64_t beam = 0;  // the beam's time after this read
    std::uint64_t wake = 0;  // sleep until then before reporting it; 0: no sleep
};
constexpr port_read read_port(std::uint64_t previous_phase, std::uint64_t beam, std::uint64_t now) {
    const std::uint64_t t = beam > now ? beam : now;
    const port_poll poll = poll_port(previous_phase, t);
    if (poll.wake == 0) return {poll.phase, t, 0};
    return {poll.phase, poll.wake, poll.wake > now + beam_lead ? poll.wake - beam_lead : 0};
}

// One pass of the frame cycle per period: a present at t after one in `previous_period`
// belongs to the next period not yet used and waits for its start. A pass that came late
// takes the current period at once, so a slow stretch does not turn into a burst.
struct present_slot {
    std::uint64_t period = 0; // the period this present belongs to
    std::uint64_t wake = 0;   // wait until then; 0: the period has begun already
};
constexpr present_slot next_present(std::uint64_t previous_period, std::uint64_t t) {
    std::uint64_t now = period_of(t);
    if (now > previous_period) return {now, 0};
    return {previous_period + 1, period_start(previous_period + 1)};
}

// Whole milliseconds from t to `wake`, rounded up, for hosts that sleep in milliseconds: a
// timer then never fires early enough to matter, and waking a little late only shortens
// the next wait.
constexpr unsigned ms_until(std::uint64_t t, std::uint64_t wake) {
    if (wake <= t) return 0;
    return static_cast<unsigned>((wake - t + ns_per_ms - 1) / ns_per_ms);
}

//------------------------------------------------------------------------------------
// The running display
//------------------------------------------------------------------------------------
// A display has just been switched on (a window opened): the period now running counts as
// the last one presented in, so the first present shows at once.
void start();

// When the next present may show: the start of the period after the last one presented
// in. A present before then waits for it; one after it shows at once. A loop that has
// nothing to do can sleep until this moment, or until an earlier deadline of its own.
std::uint64_t next_pass_due();

// Paces a present: waits until next_pass_due() (taking host input meanwhile), then counts
// the present in its period. Called first thing by a backend's backend_present. When the
// pass that composed the frame was quiet (machine::last_present: nothing the next pass
// would see has changed), it first sleeps until host input the program has not seen comes,
// or until the program's deadline (dos::wake_at); the present that follows a long sleep
// shows at once, and the passes go on at the display's pace. A present after retrace waits
// that took the beam ahead of the clock counts in the period the beam reached, at once when
// that is a period not yet presented in.
void pace_present();

// Waits until the clock reaches `deadline`, taking host input as it comes (false), or,
// with `until_input`, only until host input arrives, when that comes first (true). The
// backend is asked at least once, even for a deadline already past: a browser needs that
// turn to draw and take input.
bool wait(std::uint64_t deadline, bool until_input);

// The period the last present was counted in.
std::uint64_t last_period();

} // namespace pacer
