/*******************************************************************************************
 *
 *   sdl_system - the wall clock, console output and allocation on the desktop
 *
 ********************************************************************************************/
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace dos {

// The host's calendar time to the millisecond.
void ftime(timeb* tp) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tp->time = static_cast<std::int32_t>(ts.tv_sec);
    tp->millitm = static_cast<std::uint16_t>(ts.tv_nsec / 1'000'000);
    tp->timezone = 0;
    tp->dstflag = 0;
}

std::int32_t time(std::int32_t* t) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    auto seconds = static_cast<std::int32_t>(ts.tv_sec);
    if (t) *t = seconds;
    return seconds;
}

// Standard output, flushed at once: a message printed while the window is open shows in
// the terminal straight away, not when the program ends.
int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    return n;
}

// Nothing is huge any more: calloc, refusing sizes that do not multiply out. An empty
// request gets null, as it does on every backend.
void* halloc(long count, std::size_t size) {
    if (count <= 0 || size == 0) return nullptr;
    if (static_cast<unsigned long>(count) > std::numeric_limits<std::size_t>::max() / size)
        return nullptr;
    return std::calloc(static_cast<std::size_t>(count), size);
}

void hfree(void* block) {
    std::free(block);
}

} // namespace dos
