/*******************************************************************************************
 *
 *   sdl_x11 - the picture scaled by the X server, for the desktop window on X11
 *
 *   The 320 x 200 picture in the window's pixel format, a pixmap of it in the server, and
 *   the RENDER extension scaling it into the window (sdl_x11.cpp has the why). Not part of
 *   any contract: only platform/sdl includes this.
 *
 ********************************************************************************************/
#pragma once

#include <SDL.h>

#include <cstdint>

namespace sdl_x11 {

// Draws `window` through the X server from now on, when SDL runs it on X11 and the server
// can scale pictures (RENDER) in a window of 8 bits per component; false otherwise, and the
// window's surface is used. The picture starts black.
bool open_picture(SDL_Window* window);
void close_picture();
bool picture_open();
const SDL_PixelFormat* picture_format(); // the window's pixels
std::uint32_t* picture_row(int y);       // 320 pixels of picture row y, to fill in
// Sends the picture's rectangle (picture pixels) and has the server draw it at `scale`,
// the picture's top-left corner at (x0, y0) of the window.
void send(int left, int top, int width, int height, int x0, int y0, int scale);
void clear(int left, int top, int width, int height); // window pixels, to black
// What was sent goes to the server now. When no event was queued, the server's news is read
// with it: the event pump that follows can then tell from Xlib's queue alone whether there is
// anything to take (nothing_to_take).
void flush();
// True when SDL's event pump would find nothing at `now` (ns of the backend's clock): a flush
// just read the connection and no event came, and SDL's own periodic work (focus changes
// it holds back, the screen saver, signals, an input method) had its turn within
// sdl_look_interval. Answers once per flush; false (pump) whenever in doubt.
bool nothing_to_take(std::uint64_t now);
constexpr std::uint64_t sdl_look_interval = 250'000'000;

} // namespace sdl_x11
