/*******************************************************************************************
 *
 *   sdl_timer - the desktop's monotonic clock and its sleep
 *
 *   The pacer (platform/common/pacer.h) works out the 70 Hz display and its retrace from
 *   this clock, whether or not a window is open or visible, so every wait on it ends.
 *   The benchmark of presents replaces exactly these two functions with a clock it moves.
 *
 ********************************************************************************************/
#include "platform/common/pacer.h"
#include "platform/platform.h"

#include <cerrno>
#include <ctime>

namespace {

std::uint64_t read_monotonic() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * pacer::ns_per_second +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

// The monotonic reading that backend_now() calls one second, so that the virtual display
// never starts at period 0 and has a period before.
std::uint64_t clock_base() {
    static const std::uint64_t base = read_monotonic() - pacer::ns_per_second;
    return base;
}

} // namespace

namespace machine {

std::uint64_t backend_now() {
    std::uint64_t base = clock_base();
    return read_monotonic() - base;
}

void backend_sleep_until(std::uint64_t t) {
    std::uint64_t absolute = t + clock_base();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(absolute / pacer::ns_per_second);
    ts.tv_nsec = static_cast<long>(absolute % pacer::ns_per_second);
    // An absolute deadline: a signal that cuts the sleep short just sleeps again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

} // namespace machine
