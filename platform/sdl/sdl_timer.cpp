/*******************************************************************************************
 *
 *   sdl_timer - the desktop's monotonic clock and its sleep
 *
 *   The pacer (platform/common/pacer.h) works out the 70 Hz display and its retrace from
 *   this clock, whether or not a window is open or visible, so every wait on it ends.
 *   The host's clock and sleep are sdl_clock's (sdl_clock.h); this is the same on every
 *   host. The benchmark of presents replaces exactly these two functions with a clock it
 *   moves.
 *
 ********************************************************************************************/
#include "platform/common/pacer.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_clock.h"

namespace {

// The monotonic reading that backend_now() calls one second, so that the virtual display
// never starts at period 0 and has a period before.
std::uint64_t clock_base() {
    static const std::uint64_t base = sdl_clock::read_monotonic() - pacer::ns_per_second;
    return base;
}

} // namespace

namespace machine {

std::uint64_t backend_now() {
    std::uint64_t base = clock_base();
    return sdl_clock::read_monotonic() - base;
}

void backend_sleep_until(std::uint64_t t) {
    sdl_clock::sleep_until(t + clock_base());
}

} // namespace machine
