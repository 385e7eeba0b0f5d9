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

// Makes sure what the program writes to standard output and standard error can reach the
// user, before it writes anything. A Windows program of the window kind, started from a
// console, writes into that console; started with no console and no redirection (a double
// click), it keeps what it writes for close_console. Once per run; later calls do nothing.
void open_console();

// The program ends with `status`: a Windows program that kept what it wrote (open_console)
// and ends on a failure (`status` not 0) shows it now, in one message box with an error's
// icon. Elsewhere, and after a run that ended well, nothing.
void close_console(int status);

// Writes console text where the user sees it: standard output, flushed at once.
void console_write(const char* text, std::size_t length);

} // namespace sdl_os
