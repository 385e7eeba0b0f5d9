// The desktop backend's clock, replaced for the benchmark (platform/sdl/sdl_timer.cpp
// defines the same two functions; the linker takes these and leaves that object out of
// the archive). The display's time moves only when the benchmark says, or when the pacer
// sleeps on it, so present_frame never waits: what is measured is the work of a present,
// not the wait for the retrace.
#include "bench/present/virtual_display.h"

#include "platform/common/pacer.h"
#include "platform/platform.h"

namespace {
std::uint64_t virtual_now = pacer::ns_per_second;
}

namespace virtual_display {

void next_period() {
    virtual_now = pacer::period_start(pacer::period_of(virtual_now) + 1);
}

} // namespace virtual_display

namespace machine {

std::uint64_t backend_now() {
    return virtual_now;
}

void backend_sleep_until(std::uint64_t t) {
    if (t > virtual_now) virtual_now = t;
}

} // namespace machine
