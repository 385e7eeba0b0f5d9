/*******************************************************************************************
 *
 *   sdl_os - what the desktop backend asks of its operating system beyond SDL and the clock
 *
 *   sdl_os_posix.cpp and sdl_os_windows.cpp; CMake builds the one that fits. Not part of
 *   any contract: only platform/sdl includes this.
 *
 ********************************************************************************************/
#pragma once

#include <cstddef>

namespace sdl_os {

// The name the program was started by, without its folder (nor ".exe"), for messages.
const char* program_name();

// Writes console text where the user sees it: standard output, flushed at once. A Windows
// program of the window kind, started from a console, writes into that console.
void console_write(const char* text, std::size_t length);

} // namespace sdl_os
