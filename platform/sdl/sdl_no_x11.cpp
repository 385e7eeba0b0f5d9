/*******************************************************************************************
 *
 *   sdl_x11 where there is no X server (Windows): never opens, so the window's surface
 *   draws the picture, as it does on X11 when the server cannot scale it (see sdl_x11.h)
 *
 ********************************************************************************************/
#include "platform/sdl/sdl_x11.h"

namespace sdl_x11 {

bool open_picture(SDL_Window*) {
    return false;
}
void close_picture() {}
bool picture_open() {
    return false;
}
const SDL_PixelFormat* picture_format() {
    return nullptr;
}
std::uint32_t* picture_row(int) {
    return nullptr;
}
void send(int, int, int, int, int, int, int) {}
void clear(int, int, int, int) {}
void flush() {}
// No connection of ours was read, so the pump always runs.
bool nothing_to_take(std::uint64_t) {
    return false;
}

} // namespace sdl_x11
