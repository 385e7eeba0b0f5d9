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

// First in main, before anything is written: makes sure what the program writes to standard
// output and standard error can reach the user (on Windows, started with no console and no
// redirection, it is kept for close_console).
void open_console();

// Last in main, with the status the program ends with, which it gives back: when that is a
// failure, what the program wrote where nobody could see it (on Windows, see open_console)
// is shown now, in one message box. Elsewhere, and wherever a console or a redirection took
// it, nothing.
int close_console(int status);

} // namespace sdl_backend
