/*******************************************************************************************
 *
 *   sdl_input - the keyboard and the mouse of the desktop window
 *
 *   Host keys become getch codes, host pointer positions become mouse driver coordinates
 *   (sdl_host.h has the rules). Closing the window is Esc; Alt+Enter toggles fullscreen.
 *   The waits for input are SDL's, and a window uncovered or resized meanwhile shows its
 *   picture again.
 *
 ********************************************************************************************/
#include "platform/common/machine.h"
#include "platform/common/pacer.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_x11.h"

#include <SDL.h>

#include <cstdio>

namespace sdl_window {

namespace {

struct input_state {
    std::uint16_t key_modifiers = 0; // of the last key press; its text event follows it
    int buttons = 0;                 // driver button bits as the host reported them
    std::uint64_t last_look = 0;     // when we last asked the window system for events
};

input_state input;

void move_pointer(int x, int y) {
    // Events come in window coordinates, the picture is placed in pixels; they differ only on
    // hosts that scale windows. The placement is worked out afresh from the window's size,
    // so a pointer event that arrives before the picture is redrawn after a resize already
    // maps the way the next frame will be drawn.
    int width = 0, height = 0, pixel_width = 0, pixel_height = 0;
    SDL_GetWindowSize(host.window, &width, &height);
    SDL_GetWindowSizeInPixels(host.window, &pixel_width, &pixel_height);
    if (width > 0 && height > 0 && (width != pixel_width || height != pixel_height)) {
        x = static_cast<int>(static_cast<long>(x) * pixel_width / width);
        y = static_cast<int>(static_cast<long>(y) * pixel_height / height);
    }
    sdl_host::viewport view = sdl_host::fit_viewport(pixel_width, pixel_height);
    sdl_host::driver_point p = sdl_host::drawable_to_driver(x, y, view);
    machine::mouse_motion(p.hx, p.y);
}

// Where the host pointer is now, when it is over our window (or dragging from it).
void follow_pointer() {
    if (SDL_GetMouseFocus() != host.window) return;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    move_pointer(x, y);
}

int button_bit(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

int host_buttons(Uint32 state) {
    return ((state & SDL_BUTTON_LMASK) ? 1 : 0) | ((state & SDL_BUTTON_RMASK) ? 2 : 0) |
           ((state & SDL_BUTTON_MMASK) ? 4 : 0);
}

void handle_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        // Closing the window is the program's own Esc: it quits, or with changes unsaved it
        // asks first, and a second close (or Esc) within 4 seconds quits.
        machine::push_key(27);
        break;
    case SDL_KEYUP: machine::keyboard_flags = sdl_host::bios_flags(e.key.keysym.mod); break;
    case SDL_KEYDOWN: {
        input.key_modifiers = e.key.keysym.mod;
        machine::keyboard_flags = sdl_host::bios_flags(e.key.keysym.mod);
        sdl_host::key_action a = sdl_host::translate_key(e.key.keysym.sym, e.key.keysym.mod);
        switch (a.kind) {
        case sdl_host::key_action::ascii: machine::push_key(a.code); break;
        case sdl_host::key_action::extended: machine::push_extended(a.code); break;
        case sdl_host::key_action::toggle_fullscreen:
            if (!e.key.repeat) toggle_fullscreen();
            break;
        case sdl_host::key_action::none: break;
        }
        break;
    }
    case SDL_TEXTINPUT:
        for (int code : sdl_host::translate_text(e.text.text, input.key_modifiers))
            machine::push_key(code);
        break;
    case SDL_MOUSEMOTION: move_pointer(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        move_pointer(e.button.x, e.button.y);
        int bit = button_bit(e.button.button);
        if (bit == 0) break;
        // Shift held at a click (pressed while another window had the focus, too).
        machine::keyboard_flags =
            sdl_host::bios_flags(static_cast<std::uint16_t>(SDL_GetModState()));
        input.buttons = e.type == SDL_MOUSEBUTTONDOWN ? input.buttons | bit : input.buttons & ~bit;
        machine::mouse_buttons(input.buttons);
        break;
    }
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            host.repaint = true;
            follow_pointer(); // a resize moves the picture under a pointer standing still
            break;
        case SDL_WINDOWEVENT_EXPOSED: host.exposed = true; break;
        case SDL_WINDOWEVENT_ENTER: follow_pointer(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
            // A button released while another window had the pointer sent us no event.
            int held = input.buttons & host_buttons(SDL_GetMouseState(nullptr, nullptr));
            if (held != input.buttons) {
                input.buttons = held;
                machine::mouse_buttons(held);
            }
            break;
        }
        default: break;
        }
        break;
    default: break;
    }
}

// Asking the X server for events costs a round of system calls, and the program asks
// several times a pass (kbhit, the mouse driver, after each present). Within a millisecond
// of the last look only the events SDL already holds are taken.
constexpr std::uint64_t look_interval = 1'000'000;

} // namespace

void take_events() {
    std::uint64_t t = machine::backend_now();
    if (t - input.last_look >= look_interval) {
        if (!sdl_x11::nothing_to_take(t)) SDL_PumpEvents();
        input.last_look = t;
    }
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) handle_event(e);
}

void reset_input() {
    input.buttons = 0;
    input.key_modifiers = 0;
}

} // namespace sdl_window

using namespace sdl_window;

namespace machine {

void backend_pump() {
    if (!host.window) return;
    take_events();
    if (host.repaint || host.exposed) show_frame();
}

void backend_wait_key() {
    if (!host.window) {
        // No window, no keyboard of ours: the terminal's, so a wait always can end.
        int c = std::getchar();
        machine::push_key(c == EOF ? 27 : c);
        return;
    }
    // What was drawn straight into video memory shows while the program waits.
    show_frame();
    SDL_Event e;
    if (SDL_WaitEvent(&e))
        handle_event(e);
    else
        machine::push_key(27); // the event queue is gone: let the program finish
    take_events();
    if (host.repaint || host.exposed) show_frame();
}

// SDL waits in whole milliseconds, rounded up; when it wakes a little early, the rest is
// not slept in a second wake: the present that follows still counts for the period about
// to begin.
bool backend_wait(std::uint64_t t) {
    if (!host.window) {
        // No window, no input of ours: only a time can end this wait.
        if (t != pacer::forever) backend_sleep_until(t);
        return false;
    }
    std::uint64_t n = backend_now();
    if (n >= t) return false;
    const unsigned ms = pacer::ms_until(n, t);
    SDL_Event e;
    const bool got = SDL_WaitEventTimeout(
                         &e, t == pacer::forever || ms > 1u << 30 ? -1 : static_cast<int>(ms)) == 1;
    // SDL watched the connection until now: that counts as a look.
    input.last_look = backend_now();
    if (!got) {
        // Without a time limit SDL fails only when its event queue is gone: let the program
        // finish, as getch does then.
        if (t == pacer::forever) machine::push_key(27);
        return t == pacer::forever;
    }
    handle_event(e);
    // A window uncovered or resized while the program sleeps shows its picture again.
    if (host.repaint || host.exposed) show_frame();
    return true;
}

} // namespace machine
