/*******************************************************************************************
 *
 *   sdl_backend - what the desktop program hands the window backend
 *
 *   The contract of platform/platform.h is all the editor uses; these calls are for the
 *   desktop program's main (editor/main.cpp), about the window itself.
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>

namespace sdl_backend {

// The picture the window's frame and the task bar show for it: `side` x `side` pixels, 4
// bytes each (red, green, blue, alpha), row by row. Copied; it applies to the window when
// it opens, and at once to one that is open.
void set_window_icon(const std::uint8_t* rgba, int side);

} // namespace sdl_backend
