// The desktop backend's clocks, replaced for the benchmark (platform/sdl/sdl_timer.cpp
// defines the same functions; the linker takes these and leaves that object out of the
// archive). The display's time moves only when the benchmark says, so present_frame
// never sleeps: what is measured is the work of a present, not the wait for the retrace.
#include "bench/present/virtual_display.h"

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_host.h"

namespace {
std::uint64_t virtual_now = sdl_host::ns_per_second;
}

namespace virtual_display {

void next_period() {
    virtual_now = sdl_host::period_start(sdl_host::period_of(virtual_now) + 1);
}

} // namespace virtual_display

namespace sdl_backend {

std::uint64_t now() {
    return virtual_now;
}

void sleep_until(std::uint64_t t) {
    if (t > virtual_now) virtual_now = t;
}

} // namespace sdl_backend

namespace dos {

// Each read finds the beam one phase on, so every wait on the retrace ends at once.
std::uint8_t inp(unsigned short port) {
    if (port != input_status_port) return 0xFF;
    std::uint64_t phase = sdl_host::beam_phase(virtual_now);
    virtual_now = sdl_host::phase_start(phase + 1);
    return sdl_host::in_retrace(phase + 1) ? retrace_bit : 0;
}

void _disable() {}
void _enable() {}

} // namespace dos
