/*******************************************************************************************
 *
 *   sdl_clock - the operating system's monotonic clock and its sleep, under sdl_timer.cpp
 *
 *   sdl_clock_posix.cpp and sdl_clock_windows.cpp; CMake builds the one that fits. Both
 *   count in nanoseconds from a start of the host's own: sdl_timer.cpp makes the backend's
 *   clock of them. Not part of any contract: only platform/sdl includes this.
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>

namespace sdl_clock {

// The monotonic clock, in nanoseconds.
std::uint64_t read_monotonic();

// Sleeps until read_monotonic() reaches `t`, however often the sleep is cut short; returns
// at once if it has.
void sleep_until(std::uint64_t t);

} // namespace sdl_clock
