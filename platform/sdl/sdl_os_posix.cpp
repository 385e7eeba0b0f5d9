// sdl_os on POSIX systems with the GNU C library (see sdl_os.h).
#include "platform/sdl/sdl_os.h"

#include <cerrno>

namespace sdl_os {

const char* program_name() {
    return program_invocation_short_name;
}

} // namespace sdl_os
