/*******************************************************************************************
 *
 *   sdl_os - what the desktop backend asks of its operating system beyond SDL and the clock
 *
 *   sdl_os_posix.cpp and sdl_os_windows.cpp; CMake builds the one that fits. Not part of
 *   any contract: only platform/sdl includes this.
 *
 ********************************************************************************************/
#pragma once

namespace sdl_os {

// The name the program was started by, without its folder (nor ".exe"), for messages.
const char* program_name();

} // namespace sdl_os
