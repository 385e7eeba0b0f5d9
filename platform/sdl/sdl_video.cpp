/*******************************************************************************************
 *   sdl_video - the VGA display in a desktop window
 *
 *   Mode 0x13 is a resizable window showing video memory at a whole scale, letterboxed.
 *   The picture is drawn by us into the window's own surface (no renderer: SDL's software
 *   path without OpenGL stays small), through a table of the 256 DAC colors in the
 *   window's pixel format. Only what changed since the last frame is converted: in each
 *   row the span of columns that differ, and on a DAC change the whole rows that show a
 *   changed color (each row keeps the set of colors it shows); a resize or a new surface
 *   converts them all.
 *
 *   present_frame paces the program at the virtual display's 70 Hz (the pacer names the
 *   moment); the wait is SDL_WaitEventTimeout, so input is taken meanwhile. The keyboard
 *   and the mouse are sdl_input.cpp's.
 *
 ********************************************************************************************/
#include "platform/common/machine.h"
#include "platform/common/pacer.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_os.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_x11.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace sdl_window {

window_state host;

namespace {

[[noreturn]] void give_up(const char* what) {
    std::fprintf(stderr, "%s: %s\n", sdl_os::program_name(), what);
    sdl_os::close_console(1);
    std::exit(1);
}

//------------------------------------------------------------------------------------
// Drawing the picture into the window
//------------------------------------------------------------------------------------
void store_pixel(std::uint8_t* at, std::uint32_t value, int bytes) {
    switch (bytes) {
    case 1: *at = static_cast<std::uint8_t>(value); break;
    case 2: {
        auto v = static_cast<std::uint16_t>(value);
        std::memcpy(at, &v, 2);
        break;
    }
    case 3:
        if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
            at[0] = static_cast<std::uint8_t>(value);
            at[1] = static_cast<std::uint8_t>(value >> 8);
            at[2] = static_cast<std::uint8_t>(value >> 16);
        } else {
            at[0] = static_cast<std::uint8_t>(value >> 16);
            at[1] = static_cast<std::uint8_t>(value >> 8);
            at[2] = static_cast<std::uint8_t>(value);
        }
        break;
    default: std::memcpy(at, &value, 4); break;
    }
}

// Brings the color table up to the DAC. Adds to `changed` the entries that now show
// differently; returns whether there is any.
bool update_colors(const SDL_PixelFormat* format, sdl_host::color_set& changed) {
    bool any = false;
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t* rgb = machine::dac + i * 3;
        if (host.colors_valid && std::memcmp(rgb, host.colors_dac.data() + i * 3, 3) == 0) continue;
        const machine::color8 c = machine::display_color(machine::dac, static_cast<unsigned>(i));
        host.colors[i] = SDL_MapRGB(format, c.r, c.g, c.b);
        changed.add(static_cast<std::uint8_t>(i));
        any = true;
    }
    std::memcpy(host.colors_dac.data(), machine::dac, 768);
    host.colors_valid = true;
    host.colors_generation = machine::dac_generation;
    return any;
}

// Columns [first, last) of picture row y into its `scale` rows of the surface, clipped to
// the surface. Where the row lies whole on a 32-bit surface, every surface row is stored
// from the converted pixels; otherwise the first is converted and the others copied from it.
void convert_row(SDL_Surface* s, int y, sdl_host::span columns) {
    ++host.stats.rows_converted;
    const int scale = host.view.scale;
    const int bytes = s->format->BytesPerPixel;
    const std::uint8_t* source = machine::video + y * picture_width;
    // The span in surface columns, and the part of it (and of the row's scaled rows) that
    // lies on the surface: the picture hangs over the edges of a window under 320 x 200.
    const int left = host.view.x + columns.first * scale;
    const int right = host.view.x + columns.last * scale;
    const int from = std::max(left, 0), to = std::min(right, s->w);
    const int top = std::max(host.view.y + y * scale, 0);
    const int bottom = std::min(host.view.y + (y + 1) * scale, s->h);
    if (from >= to || top >= bottom) return;

    auto* first_row = static_cast<std::uint8_t*>(s->pixels) + top * s->pitch + from * bytes;
    if (bytes == 4 && from == left && to == right && s->pitch % 4 == 0) {
        // The usual case: every converted pixel lands on the surface, so straight into it.
        sdl_host::expand_row(source, columns.first, columns.last, host.colors.data(), scale,
                             reinterpret_cast<std::uint32_t*>(first_row), bottom - top,
                             s->pitch / 4);
        return;
    }
    // Into the scaled row first (indexed from the picture's left edge), then the part on the
    // surface out of it.
    std::uint8_t* line = host.line.data();
    if (bytes == 4) {
        sdl_host::expand_row(source, columns.first, columns.last, host.colors.data(), scale,
                             reinterpret_cast<std::uint32_t*>(line) + columns.first * scale);
    } else {
        std::uint8_t* out = line + columns.first * scale * bytes;
        for (int x = columns.first; x < columns.last; ++x) {
            const std::uint32_t value = host.colors[source[x]];
            for (int k = 0; k < scale; ++k, out += bytes) store_pixel(out, value, bytes);
        }
    }
    std::memcpy(first_row, line + (from - host.view.x) * bytes,
                static_cast<std::size_t>(to - from) * bytes);
    for (int row = top + 1; row < bottom; ++row)
        std::memcpy(static_cast<std::uint8_t*>(s->pixels) + row * s->pitch + from * bytes,
                    first_row, static_cast<std::size_t>(to - from) * bytes);
}

// The bars around the picture, drawn by the X server.
void clear_x11_bars(int width, int height) {
    const sdl_host::viewport& v = host.view;
    const int right = v.x + picture_width * v.scale, bottom = v.y + picture_height * v.scale;
    sdl_x11::clear(0, 0, width, v.y);
    sdl_x11::clear(0, bottom, width, height - bottom);
    sdl_x11::clear(0, v.y, v.x, bottom - v.y);
    sdl_x11::clear(right, v.y, width - right, bottom - v.y);
}

} // namespace

// Brings the window up to date with video memory and the DAC. Does nothing when neither
// changed since the last frame and the window kept its contents. On X11 the picture is
// converted at its own size and the server scales it; elsewhere it is converted scaled
// into the window's surface.
void show_frame() {
    if (!host.window) return;
    const bool by_server = sdl_x11::picture_open();
    SDL_Surface* s = nullptr;
    int width = 0, height = 0;
    if (by_server) {
        SDL_GetWindowSizeInPixels(host.window, &width, &height);
    } else {
        s = SDL_GetWindowSurface(host.window);
        if (!s) return;
        width = s->w;
        height = s->h;
    }
    if (s != host.surface || width != host.surface_width || height != host.surface_height) {
        host.surface = s;
        host.surface_width = width;
        host.surface_height = height;
        host.repaint = true;
    }
    const SDL_PixelFormat* format = by_server ? sdl_x11::picture_format() : s->format;
    if (host.repaint) {
        host.view = sdl_host::fit_viewport(width, height);
        if (!by_server)
            host.line.assign(static_cast<std::size_t>(picture_width * host.view.scale) *
                                 format->BytesPerPixel,
                             0);
        host.colors_valid = false; // the format may have changed with the surface
    }
    const bool all = host.repaint || !host.colors_valid;
    // Nothing written since the last frame shown: not even the rows need comparing.
    if (!all && !host.exposed && host.colors_generation == machine::dac_generation &&
        host.shown_video == machine::video_generation)
        return;
    // A DAC change redraws only the rows that show one of the colors it changed: palette
    // cycling touches a few rows, not the whole window.
    sdl_host::color_set recolored;
    bool recolor = false;
    if (!host.colors_valid || host.colors_generation != machine::dac_generation)
        recolor = update_colors(format, recolored);

    // The rows to convert, top to bottom, each with the columns that changed, or all of
    // them when it shows a changed color.
    int count = 0;
    for (int y = 0; y < picture_height; ++y) {
        // Without a color change only the rows written count: eight unwritten ones are
        // passed over at once.
        if (!all && !recolor && y % 8 == 0 && y + 8 <= picture_height) {
            std::uint64_t written = 0;
            std::memcpy(&written, machine::video_rows_written + y, 8);
            if (written == 0) {
                y += 7;
                continue;
            }
        }
        const std::uint8_t* now = machine::video + y * picture_width;
        const std::uint8_t* before = host.shown.data() + y * picture_width;
        // Only rows written since they were shown can differ; the span search tells as
        // well that a row written again came out the same.
        sdl_host::span columns{};
        if (!all && machine::video_rows_written[y] != 0)
            columns = sdl_host::changed_span(now, before, picture_width);
        const bool drawn = all || !columns.empty();
        if (all || (recolor && host.row_colors[y].intersects(recolored)))
            host.pending[count++] = {y, {0, picture_width}, drawn};
        else if (drawn)
            host.pending[count++] = {y, columns, true};
    }
    if (count == 0 && !host.exposed) {
        host.shown_video = machine::video_generation;
        std::memset(machine::video_rows_written, 0, sizeof machine::video_rows_written);
        return;
    }

    if (host.repaint && !by_server)
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0)); // the bars
    if (count > 0) {
        if (s && SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
        for (int i = 0; i < count; ++i) {
            const auto [y, columns, drawn] = host.pending[i];
            const std::uint8_t* now = machine::video + y * picture_width;
            if (by_server) {
                ++host.stats.rows_converted;
                sdl_host::expand_row(now, columns.first, columns.last, host.colors.data(), 1,
                                     sdl_x11::picture_row(y) + columns.first);
            } else {
                convert_row(s, y, columns);
            }
            // The row's color set may hold more than it shows (colors drawn over since),
            // which costs a needless redraw at worst; a whole row redrawn makes it exact.
            sdl_host::color_set& uses = host.row_colors[y];
            if (columns.first == 0 && columns.last == picture_width) {
                if (drawn || !host.row_colors_exact[y]) {
                    uses = {};
                    uses.add(now, picture_width);
                    host.row_colors_exact[y] = true;
                }
            } else {
                uses.add(now + columns.first, columns.last - columns.first);
                host.row_colors_exact[y] = false;
            }
            if (drawn)
                std::memcpy(host.shown.data() + y * picture_width + columns.first,
                            now + columns.first,
                            static_cast<std::size_t>(columns.last - columns.first));
        }
        if (s && SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    }

    const int scale = host.view.scale;
    if (all || host.exposed) {
        if (by_server) {
            clear_x11_bars(width, height);
            sdl_x11::send(0, 0, picture_width, picture_height, host.view.x, host.view.y, scale);
        } else {
            SDL_UpdateWindowSurface(host.window);
        }
    } else {
        // Runs of converted rows go to the window as one rectangle each, as wide as the
        // columns converted in them: the pointer's square, not whole rows.
        int rects = 0;
        const SDL_Rect bounds{0, 0, width, height};
        for (int i = 0; i < count;) {
            const int from = host.pending[i].y;
            int to = from, first = picture_width, last = 0;
            for (; i < count && host.pending[i].y == to; ++i, ++to) {
                first = std::min(first, host.pending[i].columns.first);
                last = std::max(last, host.pending[i].columns.last);
            }
            if (by_server) {
                sdl_x11::send(first, from, last - first, to - from, host.view.x, host.view.y,
                              scale);
                continue;
            }
            SDL_Rect band{host.view.x + first * scale, host.view.y + from * scale,
                          (last - first) * scale, (to - from) * scale};
            if (SDL_IntersectRect(&band, &bounds, &host.rects[rects])) ++rects;
        }
        if (rects > 0) SDL_UpdateWindowSurfaceRects(host.window, host.rects.data(), rects);
    }
    if (by_server) sdl_x11::flush();
    host.repaint = host.exposed = false;
    host.shown_video = machine::video_generation;
    std::memset(machine::video_rows_written, 0, sizeof machine::video_rows_written);
    ++host.stats.frames_shown;
}

//------------------------------------------------------------------------------------
// Opening, closing and fullscreen
//------------------------------------------------------------------------------------
void toggle_fullscreen() {
    host.fullscreen = !host.fullscreen;
    SDL_SetWindowFullscreen(host.window, host.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    host.repaint = true;
}

namespace {

// The program's icon (sdl_backend::set_window_icon), 4 bytes a pixel; empty for none.
std::vector<std::uint8_t> icon_rgba;
int icon_side = 0;

void show_icon() {
    if (!host.window || icon_rgba.empty()) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon_rgba.data(), icon_side, icon_side, 32,
                                                        icon_side * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return; // the window goes on without it
    SDL_SetWindowIcon(host.window, s);
    SDL_FreeSurface(s);
}

void open_window() {
    if (host.window) return;
    if (!host.video_up) {
        // The window's surface then lives in shared memory of the X server rather than in an
        // OpenGL texture: a few MiB and one thread instead of a software GL stack.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::string why = std::string("cannot open a display: ") + SDL_GetError();
            give_up(why.c_str());
        }
        // With no display SDL quietly settles for a driver that shows nothing, and the program
        // would run where nobody can see it.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (sdl_host::display_missing(driver, SDL_getenv("SDL_VIDEODRIVER"))) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            give_up("no display found (is DISPLAY or WAYLAND_DISPLAY set?); to run without "
                    "a window anyway, set SDL_VIDEODRIVER=offscreen");
        }
        host.video_up = true;
    }
    SDL_Rect desktop{0, 0, 2 * picture_width, 2 * picture_height};
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) SDL_GetDisplayBounds(0, &desktop);
    int scale = sdl_host::choose_scale(desktop.w, desktop.h);
    host.window =
        SDL_CreateWindow(host.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         picture_width * scale, picture_height * scale, SDL_WINDOW_RESIZABLE);
    if (!host.window) {
        std::string why = std::string("cannot open a window: ") + SDL_GetError();
        give_up(why.c_str());
    }
    SDL_SetWindowMinimumSize(host.window, picture_width, picture_height);
    show_icon();
    // On X11 the server scales the picture: no window surface of our own, a fraction of the
    // memory and of the bytes sent.
    sdl_x11::open_picture(host.window);
    SDL_ShowCursor(SDL_DISABLE); // the program draws its own pointer
    SDL_StartTextInput();
    host.fullscreen = false;
    host.surface = nullptr;
    host.repaint = true;
    host.exposed = false;
    host.colors_valid = false;
    reset_input();
    pacer::start();
    show_frame(); // the cleared screen at once, not whatever the window had
}

void close_window() {
    sdl_x11::close_picture();
    if (host.window) SDL_DestroyWindow(host.window);
    host.window = nullptr;
    host.surface = nullptr;
    if (host.video_up) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    host.video_up = false;
}

} // namespace

} // namespace sdl_window

using namespace sdl_window;

namespace sdl_backend {

void set_window_icon(const std::uint8_t* rgba, int side) {
    icon_rgba.assign(rgba, rgba + static_cast<std::size_t>(side) * side * 4);
    icon_side = side;
    show_icon();
}

} // namespace sdl_backend

//------------------------------------------------------------------------------------
// Backend hooks
//------------------------------------------------------------------------------------
namespace machine {

void backend_mode_changed(short, short new_mode) {
    if (new_mode == dos::mode_320x200x256)
        open_window();
    else
        close_window();
}

// One frame per period of the virtual display: wait for the next one to begin (or, after a
// quiet pass, for input or the program's deadline), then show. The events are taken after
// the frame went out: on X11 the flush that sends it also reads what the server sent, so the
// event pump is needed only when that brought something. A resize or an uncovering among
// them is drawn at once.
void backend_present() {
    pacer::pace_present();
    if (!host.window) return;
    show_frame();
    take_events();
    if (host.repaint || host.exposed) show_frame();
}

} // namespace machine

namespace dos {

void set_window_title(const char* title) {
    if (host.title == title) return;
    host.title = title;
    if (host.window) SDL_SetWindowTitle(host.window, title);
}

} // namespace dos

//------------------------------------------------------------------------------------
// For the backend's tests
//------------------------------------------------------------------------------------
namespace sdl_host {

backend_stats stats() {
    backend_stats s = host.stats;
    s.last_period = pacer::last_period();
    return s;
}

SDL_Window* window() {
    return host.window;
}

viewport current_viewport() {
    return host.view;
}

} // namespace sdl_host
