// sdl_clock on POSIX systems: CLOCK_MONOTONIC (see sdl_clock.h).
#include "platform/sdl/sdl_clock.h"

#include "platform/common/pacer.h"

#include <cerrno>
#include <ctime>

namespace sdl_clock {

std::uint64_t read_monotonic() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * pacer::ns_per_second +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

void sleep_until(std::uint64_t t) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t / pacer::ns_per_second);
    ts.tv_nsec = static_cast<long>(t % pacer::ns_per_second);
    // An absolute deadline: a signal that cuts the sleep short just sleeps again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

} // namespace sdl_clock
