/*******************************************************************************************
 *
 *   sdl_x11 - the picture drawn by the X server at the window's scale (see sdl_x11.h)
 *
 *   On X11 the window's surface would be the scaled picture in our memory (6.1 MiB at scale
 *   5), converted by us and sent whole to the server. Instead the 320 x 200 picture in the
 *   window's pixel format lives here (250 KiB), the rectangles that changed go to a pixmap
 *   of the same size in the server, and the RENDER extension scales them into the window
 *   with the nearest filter: every window pixel takes the picture pixel it lies on, as the
 *   surface path draws it. Requests go out on SDL's own connection, flushed at once. On a
 *   server that shares memory with us (MIT-SHM pixmaps: a local one) the pixmap is the
 *   picture's own memory, so a change is the one request that draws it; elsewhere the pixels
 *   travel inside a request before it. Nothing waits for the server either way: a rectangle
 *   it draws late shows pixels at most one frame newer, and the frame that made them draws
 *   it again.
 *
 ********************************************************************************************/
#include "platform/sdl/sdl_x11.h"

#include "platform/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <vector>

namespace {

using sdl_host::picture_height;
using sdl_host::picture_width;

struct x11_state {
    Display* display = nullptr;
    ::Window window = 0;
    Pixmap pixmap = 0;
    GC gc = nullptr;
    Picture source = 0, target = 0;
    XImage* image = nullptr;
    std::vector<std::uint32_t> pixels; // the picture where no memory is shared with the server
    XShmSegmentInfo shared{};          // the picture's memory, shared with the server
    std::uint32_t* picture = nullptr;  // the picture, 320 x 200, in the window's format
    SDL_PixelFormat* format = nullptr;
    int scale = 0;              // the scale the source's transform is set for
    bool read = false;          // the last flush read the connection and found no event
    std::uint64_t sdl_look = 0; // when SDL's event pump last ran, by nothing_to_take's count
};

x11_state x;

bool attach_refused = false;

int note_refusal(Display*, XErrorEvent*) {
    attach_refused = true;
    return 0;
}

// The picture in memory the server maps too, and the pixmap made of it; false where the
// server offers no such pixmaps or cannot reach our memory (a server on another machine
// refuses the attach), and nothing is left behind.
bool share_picture(Display* d) {
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryExtension(d) || !XShmQueryVersion(d, &major, &minor, &pixmaps) || !pixmaps ||
        XShmPixmapFormat(d) != ZPixmap)
        return false;
    const std::size_t bytes = std::size_t{picture_width} * picture_height * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    x.shared.shmid = id;
    x.shared.shmaddr = static_cast<char*>(memory);
    x.shared.readOnly = False;
    XSync(d, False);
    attach_refused = false;
    XErrorHandler before = XSetErrorHandler(note_refusal);
    const bool attached = XShmAttach(d, &x.shared) != 0;
    XSync(d, False);
    XSetErrorHandler(before);
    shmctl(id, IPC_RMID, nullptr); // the segment goes once both sides have let go of it
    if (!attached || attach_refused) {
        shmdt(memory);
        x.shared = {};
        return false;
    }
    std::memset(memory, 0, bytes);
    x.picture = static_cast<std::uint32_t*>(memory);
    x.pixmap = XShmCreatePixmap(d, x.window, x.shared.shmaddr, &x.shared, picture_width,
                                picture_height, 24);
    return true;
}

// One whole byte of the pixel per component.
bool plain_8bit_mask(unsigned long mask) {
    return mask == 0xFF0000 || mask == 0x00FF00 || mask == 0x0000FF;
}

} // namespace

namespace sdl_x11 {

bool open_picture(SDL_Window* window) {
    close_picture();
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    int event_base = 0, error_base = 0;
    if (!XRenderQueryExtension(d, &event_base, &error_base)) return false;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, info.info.x11.window, &attributes)) return false;
    Visual* visual = attributes.visual;
    // A window of 8 bits per component, 32 bits per pixel in the server's images: every X
    // server of today offers it. SDL prefers a direct-color visual (for gamma ramps) and
    // loads it with the identity ramp, so pixels mean the same as in a true-color one.
    // Anything else keeps the surface path.
    if (attributes.depth != 24 ||
        (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
        !plain_8bit_mask(visual->red_mask) || !plain_8bit_mask(visual->green_mask) ||
        !plain_8bit_mask(visual->blue_mask))
        return false;
    XRenderPictFormat* window_format = XRenderFindVisualFormat(d, visual);
    if (!window_format) return false;

    x.pixels.assign(static_cast<std::size_t>(picture_width) * picture_height, 0);
    x.image = XCreateImage(d, visual, 24, ZPixmap, 0, reinterpret_cast<char*>(x.pixels.data()),
                           picture_width, picture_height, 32, picture_width * 4);
    if (!x.image || x.image->bits_per_pixel != 32) {
        if (x.image) {
            x.image->data = nullptr; // ours, not Xlib's to free
            XDestroyImage(x.image);
            x.image = nullptr;
        }
        x.pixels = {};
        return false;
    }
    x.display = d;
    x.window = info.info.x11.window;
    if (share_picture(d)) {
        x.pixels = {};
    } else {
        x.picture = x.pixels.data();
        x.pixmap = XCreatePixmap(d, x.window, picture_width, picture_height, 24);
    }
    x.image->data = reinterpret_cast<char*>(x.picture);
    x.gc = XCreateGC(d, x.pixmap, 0, nullptr);
    x.source = XRenderCreatePicture(d, x.pixmap, window_format, 0, nullptr);
    XRenderSetPictureFilter(d, x.source, FilterNearest, nullptr, 0);
    x.target = XRenderCreatePicture(d, x.window, window_format, 0, nullptr);
    x.format = SDL_AllocFormat(SDL_MasksToPixelFormatEnum(
        32, static_cast<Uint32>(visual->red_mask), static_cast<Uint32>(visual->green_mask),
        static_cast<Uint32>(visual->blue_mask), 0));
    x.scale = 0;
    return x.format != nullptr;
}

void close_picture() {
    if (x.display) {
        XRenderFreePicture(x.display, x.target);
        XRenderFreePicture(x.display, x.source);
        XFreeGC(x.display, x.gc);
        XFreePixmap(x.display, x.pixmap);
        if (x.shared.shmaddr) XShmDetach(x.display, &x.shared);
        XFlush(x.display);
    }
    if (x.shared.shmaddr) shmdt(x.shared.shmaddr);
    if (x.image) {
        x.image->data = nullptr;
        XDestroyImage(x.image);
    }
    if (x.format) SDL_FreeFormat(x.format);
    x = x11_state{};
}

bool picture_open() {
    return x.display != nullptr;
}

const SDL_PixelFormat* picture_format() {
    return x.format;
}

std::uint32_t* picture_row(int y) {
    return x.picture + static_cast<std::size_t>(y) * picture_width;
}

void send(int left, int top, int width, int height, int x0, int y0, int scale) {
    if (!x.display || width <= 0 || height <= 0) return;
    if (scale != x.scale) {
        // Window pixel (u, v) shows picture pixel (u / scale, v / scale): RENDER maps the
        // target's coordinates to the source's through this matrix.
        XTransform t{};
        t.matrix[0][0] = XDoubleToFixed(1.0 / scale);
        t.matrix[1][1] = XDoubleToFixed(1.0 / scale);
        t.matrix[2][2] = XDoubleToFixed(1.0);
        XRenderSetPictureTransform(x.display, x.source, &t);
        x.scale = scale;
    }
    if (!x.shared.shmaddr)
        XPutImage(x.display, x.pixmap, x.gc, x.image, left, top, left, top,
                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    XRenderComposite(x.display, PictOpSrc, x.source, 0, x.target, left * scale, top * scale, 0, 0,
                     x0 + left * scale, y0 + top * scale, static_cast<unsigned>(width * scale),
                     static_cast<unsigned>(height * scale));
}

void clear(int left, int top, int width, int height) {
    if (!x.display || width <= 0 || height <= 0) return;
    const XRenderColor black{0, 0, 0, 0xFFFF};
    XRenderFillRectangle(x.display, PictOpSrc, x.target, &black, left, top,
                         static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void flush() {
    if (!x.display) return;
    // With no event queued this flushes and then reads what the server sent: the one look at
    // the connection a present needs.
    if (XEventsQueued(x.display, QueuedAfterFlush) > 0) {
        XFlush(x.display);
        x.read = false;
        return;
    }
    x.read = true;
}

bool nothing_to_take(std::uint64_t now) {
    const bool quiet =
        x.display && x.read && XQLength(x.display) == 0 && now - x.sdl_look < sdl_look_interval;
    x.read = false;
    if (!quiet) x.sdl_look = now;
    return quiet;
}

} // namespace sdl_x11
