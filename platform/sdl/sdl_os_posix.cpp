// sdl_os on POSIX systems with the GNU C library (see sdl_os.h).
#include "platform/sdl/sdl_os.h"

#include <cerrno>
#include <cstdio>

namespace sdl_os {

const char* program_name() {
    return program_invocation_short_name;
}

// Standard output and error are wherever the program was started with them.
void open_console() {}

void close_console(int) {}

void console_write(const char* text, std::size_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

} // namespace sdl_os
