/*******************************************************************************************
 *
 *   sdl_system - console output and the folder's storage on the desktop
 *
 ********************************************************************************************/
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_os.h"

#include <cstdio>

namespace machine {

// Standard output, flushed at once: a message printed while the window is open shows in
// the terminal straight away, not when the program ends.
void backend_console(const char* text, std::size_t length) {
    sdl_os::console_write(text, length);
}

} // namespace machine

namespace sdl_backend {

void open_console() {
    sdl_os::open_console();
}

int close_console(int status) {
    sdl_os::close_console(status);
    return status;
}

} // namespace sdl_backend

namespace dos {

// The folder is on disk, and the safe write synced every file and the folder before the
// save came here: nothing is left to do.
bool keep_files(int* error) {
    if (error) *error = 0;
    return true;
}

// The safe write synced the copy; a removal is the folder's own.
void keep_unsaved_copy() {}

} // namespace dos

//------------------------------------------------------------------------------------
// Sanitizer builds
//------------------------------------------------------------------------------------
// LeakSanitizer asks for this when the program is built with it, and nothing else ever
// calls it. The system's D-Bus library, which SDL starts for the screen saver and input
// methods, keeps blocks for the life of the process and never frees them; only leaks whose
// stack passes through that library are let go, so a leak of our own still fails the run.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name LeakSanitizer looks for
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
