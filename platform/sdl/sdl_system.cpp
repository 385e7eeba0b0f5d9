/*******************************************************************************************
 *
 *   sdl_system - console output on the desktop
 *
 ********************************************************************************************/
#include "platform/platform.h"

#include <cstdio>

namespace machine {

// Standard output, flushed at once: a message printed while the window is open shows in
// the terminal straight away, not when the program ends.
void backend_console(const char* text, std::size_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

} // namespace machine
