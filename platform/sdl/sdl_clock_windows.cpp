/*******************************************************************************************
 *
 *   sdl_clock on Windows (see sdl_clock.h)
 *
 *   The performance counter is the clock. Sleep() keeps to the system's timer tick
 *   (15.6 ms unless some program asks for less), longer than one 70 Hz period, so the
 *   sleep waits on a high-resolution waitable timer where Windows has one (10, version
 *   1803 on) and on an ordinary waitable timer elsewhere.
 *
 ********************************************************************************************/
#include "platform/sdl/sdl_clock.h"

#include "platform/common/pacer.h"

#include <windows.h>

namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which mingw-w64's headers do not name yet.
constexpr DWORD high_resolution_timer = 0x00000002;

HANDLE sleep_timer() {
    static const HANDLE timer = [] {
        HANDLE t =
            CreateWaitableTimerExW(nullptr, nullptr, high_resolution_timer, TIMER_ALL_ACCESS);
        return t ? t : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }();
    return timer;
}

} // namespace

namespace sdl_clock {

std::uint64_t read_monotonic() {
    static const std::uint64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<std::uint64_t>(f.QuadPart);
    }();
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    const auto ticks = static_cast<std::uint64_t>(count.QuadPart);
    // Whole seconds and the rest apart, so that the product never overflows.
    return ticks / frequency * pacer::ns_per_second +
           ticks % frequency * pacer::ns_per_second / frequency;
}

void sleep_until(std::uint64_t t) {
    // A timer that fires a little early (its tick) just sleeps again for the rest.
    for (std::uint64_t now = read_monotonic(); now < t; now = read_monotonic()) {
        const std::uint64_t rest = t - now;
        LARGE_INTEGER due{};
        due.QuadPart = -static_cast<LONGLONG>((rest + 99) / 100); // relative, in 100 ns
        const HANDLE timer = sleep_timer();
        if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(timer, INFINITE);
        } else {
            Sleep(static_cast<DWORD>(rest / 1'000'000 + 1));
        }
    }
}

} // namespace sdl_clock
