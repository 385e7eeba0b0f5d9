/*******************************************************************************************
 *
 *   pacer - the virtual 70 Hz display of every backend that runs on a real clock
 *   (see pacer.h)
 *
 ********************************************************************************************/
#include "platform/common/pacer.h"

#include "platform/common/machine.h"
#include "platform/platform.h"

#include <optional>

namespace pacer {

namespace {

std::uint64_t presented_period = 0;      // the period of the last present
std::optional<std::uint64_t> port_phase; // the beam phase the previous port read returned
std::uint64_t beam_time = 0;             // where port reads have taken the beam (read_port)
bool interrupts_on = true;               // only remembered: nothing interrupts us on a host

// Nothing the next pass would see has changed: sleeps until host input the program has
// not seen, or until its deadline, read on the clock the program reads (ftime).
void sleep_while_quiet() {
    const machine::present_quiet q = machine::last_present;
    while (!machine::input_waiting()) {
        std::uint64_t until = forever;
        if (q.has_deadline) {
            dos::timeb t{};
            dos::ftime(&t);
            const std::uint32_t ms =
                machine::ms_to_deadline(static_cast<std::uint32_t>(t.time) * 1000u + t.millitm);
            if (ms == 0) return;
            // The reading dropped the fraction of its millisecond, so this wakes no earlier
            // than the deadline, and less than a millisecond after it.
            until = machine::backend_now() + ms * ns_per_ms;
        }
        // A wait for input alone that ends without any: the host has none to give.
        if (!machine::backend_wait(until) && until == forever) return;
    }
}

} // namespace

void start() {
    std::uint64_t now = period_of(machine::backend_now());
    presented_period = now > 0 ? now - 1 : 0;
}

std::uint64_t next_pass_due() {
    return period_start(presented_period + 1);
}

void pace_present() {
    if (machine::last_present.quiet && machine::mode == dos::mode_320x200x256) sleep_while_quiet();
    // Retrace waits may have taken the beam ahead of the clock: the present belongs to the
    // period they reached.
    const std::uint64_t now = machine::backend_now();
    present_slot slot = next_present(presented_period, beam_time > now ? beam_time : now);
    wait(slot.wake, false);
    presented_period = slot.period;
}

bool wait(std::uint64_t deadline, bool until_input) {
    while (machine::backend_wait(deadline))
        if (until_input) return true;
    return false;
}

std::uint64_t last_period() {
    return presented_period;
}

} // namespace pacer

namespace dos {

// Port 0x3DA: bit 3 during the last 1.4 ms of each 1/70 s. Other ports read as 0xFF, as
// ports with nothing behind them do. The palette upload polls the port in two tight loops;
// a read that would return what the previous read returned moves the beam on to its next
// edge instead (pacer::read_port), so those loops cost no processor time, always end, and
// wake the program no more than the present after them does.
std::uint8_t inp(unsigned short port) {
    if (port != input_status_port) return 0xFF;
    const std::uint64_t now = machine::backend_now();
    pacer::port_read read{};
    if (pacer::port_phase) {
        read = pacer::read_port(*pacer::port_phase, pacer::beam_time, now);
        if (read.wake != 0) machine::backend_sleep_until(read.wake);
    } else {
        read.beam = pacer::beam_time > now ? pacer::beam_time : now;
        read.phase = pacer::beam_phase(read.beam);
    }
    pacer::port_phase = read.phase;
    pacer::beam_time = read.beam;
    return pacer::in_retrace(read.phase) ? retrace_bit : 0;
}

void _disable() {
    pacer::interrupts_on = false;
}
void _enable() {
    pacer::interrupts_on = true;
}

} // namespace dos
