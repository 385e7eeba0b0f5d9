/*******************************************************************************************
 *
 *   input - the keyboard buffer and the int 0x33 mouse driver
 *
 *   The backend fills both from host input (push_key, mouse_motion, mouse_buttons); the
 *   program takes keys with kbhit and getch and calls the driver with int33. The driver's
 *   event handler is a far address the program got from far_address, which names an entry
 *   of the table of procedures kept here.
 *
 ********************************************************************************************/
#include "platform/common/machine.h"
#include "platform/common/machine_parts.h"

#include <algorithm>
#include <deque>

namespace machine {

mouse_driver_state mouse;

namespace {

std::deque<int> keys;

// Procedures handed out as far addresses; segment 0x1000 + i, offset 0 names entry i.
constexpr int max_far = 16;
dos::far_proc far_table[max_far] = {};
constexpr std::uint16_t far_segment_base = 0x1000;

dos::far_proc far_lookup(std::uint16_t segment, std::uint16_t offset) {
    if (offset != 0 || segment < far_segment_base || segment >= far_segment_base + max_far)
        return nullptr;
    return far_table[segment - far_segment_base];
}

void call_handler(int events) {
    if (mouse.in_handler || (mouse.mask & events) == 0) return;
    dos::far_proc handler = far_lookup(mouse.segment, mouse.offset);
    if (!handler) return;
    // The driver does not re-enter a handler that is still running.
    mouse.in_handler = true;
    handler();
    mouse.in_handler = false;
}

// Whether button `b`'s press has lasted as long as a click of ordinary length (a clock set
// back since the press ends it too, or the button would stay down until the clock caught up).
bool short_press_over(int b, std::int64_t now) {
    const std::int64_t held = now - mouse.pressed_at[b];
    return mouse.reads_down[b] >= short_press_reads && (held >= short_press_ms || held < 0);
}

// Function 3's button bits: what is down, pressed since the last read, or let go too soon.
int reported_buttons() {
    const std::int64_t now = backend_calendar_ms();
    for (int b = 0; b < 3; ++b)
        if ((mouse.held_short & (1 << b)) && short_press_over(b, now))
            mouse.held_short &= ~(1 << b);
    const int bits = (mouse.buttons | mouse.latched | mouse.held_short) & 7;
    for (int b = 0; b < 3; ++b)
        if (bits & (1 << b)) ++mouse.reads_down[b];
    return bits;
}

void clamp_mouse() {
    mouse.hx = std::clamp(mouse.hx, mouse.min_x, mouse.max_x);
    mouse.y = std::clamp(mouse.y, mouse.min_y, mouse.max_y);
}

} // namespace

void reset_input() {
    keys.clear();
    keyboard_flags = 0;
    mouse = mouse_driver_state{};
}

bool input_waiting() {
    if (!keys.empty() || !watch.replied || mouse.mask != 0) return true;
    return ((mouse.buttons | mouse.latched | mouse.held_short) & 7) != watch.reply.bx ||
           mouse.hx != watch.reply.cx || mouse.y != watch.reply.dx;
}

std::uint8_t keyboard_flags = 0;

void push_key(int code) {
    keys.push_back(code & 0xFF);
}
void push_extended(int scan) {
    keys.push_back(0);
    keys.push_back(scan & 0xFF);
}
void clear_keys() {
    keys.clear();
}
int keys_waiting() {
    return static_cast<int>(keys.size());
}

void mouse_motion(int hx, int y) {
    int old_hx = mouse.hx, old_y = mouse.y;
    mouse.hx = hx;
    mouse.y = y;
    clamp_mouse();
    if (mouse.hx != old_hx || mouse.y != old_y) call_handler(1);
}

void mouse_buttons(int buttons) {
    buttons &= 7;
    int pressed = buttons & ~mouse.buttons;
    int released = mouse.buttons & ~buttons;
    mouse.buttons = buttons;
    mouse.latched |= pressed;
    const std::int64_t now = backend_calendar_ms();
    for (int b = 0; b < 3; ++b) {
        const int bit = 1 << b;
        if (pressed & bit) {
            mouse.pressed_at[b] = now;
            mouse.reads_down[b] = 0;
            mouse.held_short &= ~bit;
        } else if (released & bit) {
            if (!short_press_over(b, now)) mouse.held_short |= bit;
        }
    }
    // Event mask bits: 1/2 left press/release, 3/4 right, 5/6 middle.
    int events = 0;
    if (pressed & 1) events |= 0x02;
    if (released & 1) events |= 0x04;
    if (pressed & 2) events |= 0x08;
    if (released & 2) events |= 0x10;
    if (pressed & 4) events |= 0x20;
    if (released & 4) events |= 0x40;
    if (events) call_handler(events);
}

} // namespace machine

namespace dos {

using namespace machine;

//------------------------------------------------------------------------------------
// Keyboard
//------------------------------------------------------------------------------------
int kbhit() {
    if (keys.empty()) backend_pump();
    return keys.empty() ? 0 : 1;
}

int getch() {
    if (keys.empty()) backend_pump();
    while (keys.empty()) backend_wait_key();
    int code = keys.front();
    keys.pop_front();
    watch.took_input = true;
    return code;
}

std::uint8_t bios_keyboard_flags() {
    return machine::keyboard_flags;
}

//------------------------------------------------------------------------------------
// Mouse driver
//------------------------------------------------------------------------------------
void int33(const mouse_regs& in, mouse_regs& out) {
    out = in;
    backend_pump();
    // Every call but a position read that finds nothing new may change what the program does.
    if (in.ax != 0x03) watch.took_input = true;
    switch (in.ax) {
    case 0x00: { // reset: driver present, three buttons, pointer centred, no handler
        mouse_driver_state fresh;
        fresh.buttons = mouse.buttons;
        mouse = fresh;
        out.ax = 0xFFFF;
        out.bx = 3;
        break;
    }
    case 0x03: // position and buttons; a press released before this read still counts
        out.bx = static_cast<std::uint16_t>(reported_buttons());
        mouse.latched = 0;
        out.cx = static_cast<std::uint16_t>(mouse.hx);
        out.dx = static_cast<std::uint16_t>(mouse.y);
        // A held button repeats (the click gate), a new position moves the pointer.
        if (!watch.replied || out.bx != 0 || out.cx != watch.reply.cx || out.dx != watch.reply.dx ||
            watch.reply.bx != 0)
            watch.took_input = true;
        watch.replied = true;
        watch.reply = out;
        break;
    case 0x04:
        mouse.hx = static_cast<std::int16_t>(in.cx);
        mouse.y = static_cast<std::int16_t>(in.dx);
        clamp_mouse();
        break;
    case 0x07: {
        int a = static_cast<std::int16_t>(in.cx), b = static_cast<std::int16_t>(in.dx);
        mouse.min_x = std::clamp(std::min(a, b), 0, 639);
        mouse.max_x = std::clamp(std::max(a, b), 0, 639);
        clamp_mouse();
        break;
    }
    case 0x08: {
        int a = static_cast<std::int16_t>(in.cx), b = static_cast<std::int16_t>(in.dx);
        mouse.min_y = std::clamp(std::min(a, b), 0, 199);
        mouse.max_y = std::clamp(std::max(a, b), 0, 199);
        clamp_mouse();
        break;
    }
    case 0x14: // exchange event handlers
        out.cx = mouse.mask;
        out.es = mouse.segment;
        out.dx = mouse.offset;
        mouse.mask = in.cx;
        mouse.segment = in.es;
        mouse.offset = in.dx;
        break;
    default: break; // other functions are not emulated and change nothing
    }
    backend_mouse_call(in, out);
}

void far_address(far_proc proc, std::uint16_t& segment, std::uint16_t& offset) {
    segment = offset = 0;
    if (!proc) return;
    for (int i = 0; i < max_far; ++i) {
        if (far_table[i] == proc || far_table[i] == nullptr) {
            far_table[i] = proc;
            segment = static_cast<std::uint16_t>(far_segment_base + i);
            return;
        }
    }
}

} // namespace dos
