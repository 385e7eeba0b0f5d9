/*******************************************************************************************
 *
 *   sdl_backend - what the desktop backend's sources share among themselves
 *
 *   The monotonic clock of the virtual display and the ways of sleeping on it. Not part
 *   of any contract: only platform/sdl includes this.
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>

namespace sdl_backend {

// Nanoseconds of the host's monotonic clock since the backend first looked, plus one
// second, so that the virtual display never starts at period 0 and has a period before.
std::uint64_t now();

// Sleeps until now() reaches `t`; returns at once when it has. Takes no input meanwhile.
void sleep_until(std::uint64_t t);

// Sleeps until now() reaches `t`, taking the window's events as they come (sdl_video.cpp).
void wait_events_until(std::uint64_t t);

} // namespace sdl_backend
