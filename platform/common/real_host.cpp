/*******************************************************************************************
 *
 *   real_host - the hooks that every real host fills the same way
 *
 *   The calendar clock is the host's; nobody watches the mouse driver, the DAC or the heap.
 *   The headless backend writes these hooks itself instead, to script the clock, record
 *   the calls and make allocations fail (see the checklist in platform/platform.h).
 *
 ********************************************************************************************/
#include "platform/platform.h"

#include <chrono>

namespace machine {

std::int64_t backend_calendar_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The host's monotonic clock: setting the computer's clock does not move it.
std::uint64_t backend_steady_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void backend_mouse_call(const dos::mouse_regs&, const dos::mouse_regs&) {}

void backend_dac_written(unsigned, unsigned) {}

bool backend_may_allocate() {
    return true;
}

void backend_allocated(void*, std::size_t) {}

bool backend_may_release(void*) {
    return true;
}

} // namespace machine
