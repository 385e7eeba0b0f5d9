/*******************************************************************************************
 *
 *   sdl_timer - the clocks, and the VGA retrace seen through port 0x3DA
 *
 *   The retrace comes 70 times a second off the host's monotonic clock, whether or not a
 *   window is open or visible, so every wait on it ends. The program's palette upload
 *   polls the port in two tight loops; a read that would return what the previous read
 *   returned sleeps until the beam moves on instead, so those loops cost no processor time.
 *
 ********************************************************************************************/
#include "platform/common/machine.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_host.h"

#include <cerrno>
#include <ctime>
#include <optional>

namespace {

std::uint64_t read_monotonic() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * sdl_host::ns_per_second +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

// The monotonic reading that now() calls one second.
std::uint64_t clock_base() {
    static const std::uint64_t base = read_monotonic() - sdl_host::ns_per_second;
    return base;
}

std::optional<std::uint64_t> last_phase; // the beam phase the previous port read returned
bool interrupts_on = true;               // only remembered: nothing interrupts us on the host

} // namespace

namespace sdl_backend {

std::uint64_t now() {
    std::uint64_t base = clock_base();
    return read_monotonic() - base;
}

void sleep_until(std::uint64_t t) {
    std::uint64_t absolute = t + clock_base();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(absolute / sdl_host::ns_per_second);
    ts.tv_nsec = static_cast<long>(absolute % sdl_host::ns_per_second);
    // An absolute deadline: a signal that cuts the sleep short just sleeps again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

} // namespace sdl_backend

namespace dos {

// Port 0x3DA: bit 3 during the last 1.4 ms of each 1/70 s. Other ports read as 0xFF, as
// ports with nothing behind them do.
std::uint8_t inp(unsigned short port) {
    if (port != input_status_port) return 0xFF;
    std::uint64_t t = sdl_backend::now();
    std::uint64_t phase = sdl_host::beam_phase(t);
    if (last_phase) {
        sdl_host::port_poll poll = sdl_host::poll_port(*last_phase, t);
        if (poll.wake != 0) sdl_backend::sleep_until(poll.wake);
        phase = poll.phase;
    }
    last_phase = phase;
    return sdl_host::in_retrace(phase) ? retrace_bit : 0;
}

void _disable() {
    interrupts_on = false;
} // nothing to hold off on the host
void _enable() {
    interrupts_on = true;
}

} // namespace dos
