/*******************************************************************************************
 *
 *   machine - the emulated PC that every backend shares (see machine.h)
 *
 ********************************************************************************************/
#include "platform/common/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

namespace machine {

std::uint8_t video[dos::video_size];
std::uint8_t dac[768];
short mode = dos::mode_text;
short requested_mode = dos::mode_text;
std::uint32_t dac_generation = 0;
std::uint32_t video_generation = 0;
std::uint8_t video_rows_written[dos::video_height];
std::uint32_t present_count = 0;
short text_row = 1, text_column = 1;
mouse_driver_state mouse;
present_quiet last_present;

namespace {

// What the program has seen of its input since the last present, and the deadline it named.
struct pass_watch {
    bool took_input = true;             // a key, a new mouse reply or another driver call
    std::uint32_t shown_generation = 0; // dac_generation at the last present
    bool has_deadline = false;
    std::uint32_t deadline = 0;
    bool replied = false;    // function 3 has been called
    dos::mouse_regs reply{}; // its last reply (bx, cx, dx)
};
pass_watch watch;

std::deque<int> keys;
std::uint32_t rand_state = 1;

// The graphics library's state.
short current_color = 0;
int pen_x = 0, pen_y = 0;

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

void reset() {
    std::memset(video, 0, sizeof video);
    dos::vga_default_palette(dac);
    mode = dos::mode_text;
    requested_mode = dos::mode_text;
    dac_generation = 0;
    video_generation = 0;
    std::memset(video_rows_written, 1, sizeof video_rows_written);
    present_count = 0;
    text_row = text_column = 1;
    keys.clear();
    rand_state = 1;
    current_color = 0;
    pen_x = pen_y = 0;
    mouse = mouse_driver_state{};
    last_present = present_quiet{};
    watch = pass_watch{};
}

bool input_waiting() {
    if (!keys.empty() || !watch.replied || mouse.mask != 0) return true;
    return ((mouse.buttons | mouse.latched | mouse.held_short) & 7) != watch.reply.bx ||
           mouse.hx != watch.reply.cx || mouse.y != watch.reply.dx;
}

std::uint32_t ms_to_deadline(std::uint32_t now) {
    const auto ahead = static_cast<std::int32_t>(last_present.deadline - now);
    return ahead > 0 ? static_cast<std::uint32_t>(ahead) : 0;
}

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

void plot(int x, int y, std::uint8_t color) {
    if (x < 0 || y < 0 || x >= static_cast<int>(dos::video_width) ||
        y >= static_cast<int>(dos::video_height))
        return;
    video[y * dos::video_width + x] = color;
    video_rows_written[y] = 1;
    ++video_generation;
}

} // namespace machine

namespace dos {

using namespace machine;

//------------------------------------------------------------------------------------
// Video mode and memory
//------------------------------------------------------------------------------------
short _setvideomode(short new_mode) {
    short old_mode = machine::mode;
    requested_mode = new_mode;
    if (new_mode == mode_default) new_mode = mode_text;
    if (new_mode != mode_text && new_mode != mode_320x200x256) return 0;
    machine::mode = new_mode;
    watch.took_input = true; // a new display: nothing the program drew before is on it
    if (new_mode == mode_320x200x256) {
        // Setting the mode clears video memory and loads the BIOS's colors.
        std::memset(video, 0, sizeof video);
        std::memset(video_rows_written, 1, sizeof video_rows_written);
        ++video_generation;
        vga_default_palette(dac);
        ++dac_generation;
    }
    backend_mode_changed(old_mode, new_mode);
    // Both modes have 25 rows of text: 80 x 25 cells in text mode, 40 x 25 of 8 x 8 pixels
    // in mode 19.
    constexpr short text_rows = 25;
    return text_rows;
}

void present_frame(const std::uint8_t* frame) {
    // Most rows are the ones before: compared first, copied only when they differ, and the
    // backend told which.
    bool changed = false;
    for (unsigned y = 0; y < video_height; ++y) {
        const std::uint8_t* from = frame + y * video_width;
        std::uint8_t* to = video + y * video_width;
        if (std::memcmp(to, from, video_width) == 0) continue;
        std::memcpy(to, from, video_width);
        video_rows_written[y] = 1;
        changed = true;
    }
    if (changed) ++video_generation;
    ++present_count;
    last_present.quiet = !changed && !watch.took_input &&
                         watch.shown_generation == dac_generation && !input_waiting();
    last_present.has_deadline = watch.has_deadline;
    last_present.deadline = watch.deadline;
    watch.took_input = watch.has_deadline = false;
    watch.shown_generation = dac_generation;
    backend_present();
}

void wake_at(std::uint32_t ms) {
    if (!watch.has_deadline || static_cast<std::int32_t>(ms - watch.deadline) < 0)
        watch.deadline = ms;
    watch.has_deadline = true;
}

void capture_frame(std::uint8_t* frame) {
    std::memcpy(frame, video, video_size);
}

//------------------------------------------------------------------------------------
// Graphics library
//------------------------------------------------------------------------------------
short _setcolor(short color) {
    short old = current_color;
    current_color = static_cast<short>(color & 0xFF);
    return old;
}

short _rectangle(short kind, short x1, short y1, short x2, short y2) {
    if (kind != rectangle_border && kind != rectangle_fill) return 0;
    int left = std::min(x1, x2), right = std::max(x1, x2);
    int top = std::min(y1, y2), bottom = std::max(y1, y2);
    // Only the part on the screen is visited, however far the corners lie outside.
    int cl = std::max(left, 0), cr = std::min(right, static_cast<int>(video_width) - 1);
    int ct = std::max(top, 0), cb = std::min(bottom, static_cast<int>(video_height) - 1);
    if (cl > cr || ct > cb) return 1;
    auto color = static_cast<std::uint8_t>(current_color);
    ++video_generation;
    for (int y = ct; y <= cb; ++y) {
        video_rows_written[y] = 1;
        if (kind == rectangle_fill || y == top || y == bottom) {
            std::memset(video + y * video_width + cl, color, static_cast<std::size_t>(cr - cl + 1));
        } else {
            plot(left, y, color);
            plot(right, y, color);
        }
    }
    return 1;
}

void _moveto(short x, short y) {
    pen_x = x;
    pen_y = y;
}

short _lineto(short x, short y) {
    // Bresenham; the editor draws only horizontal and vertical lines, which it covers exactly.
    int x0 = pen_x, y0 = pen_y, x1 = x, y1 = y;
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    auto color = static_cast<std::uint8_t>(current_color);
    for (;;) {
        plot(x0, y0, color);
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    pen_x = x;
    pen_y = y;
    return 1;
}

void _settextposition(short row, short column) {
    text_row = row;
    text_column = column;
}

//------------------------------------------------------------------------------------
// DAC
//------------------------------------------------------------------------------------
void dac_write_block(unsigned first, unsigned count, const std::uint8_t* rgb) {
    bool changed = false;
    for (unsigned i = 0; i < count && first + i < 256; ++i) {
        for (unsigned c = 0; c < 3; ++c) {
            auto v = static_cast<std::uint8_t>(rgb[i * 3 + c] & 63);
            if (dac[(first + i) * 3 + c] != v) changed = true;
            dac[(first + i) * 3 + c] = v;
        }
    }
    if (changed) ++dac_generation;
    backend_dac_written(first, count);
}

void dac_read_block(unsigned first, unsigned count, std::uint8_t* rgb) {
    for (unsigned i = 0; i < count && first + i < 256; ++i)
        std::memcpy(rgb + i * 3, dac + (first + i) * 3, 3);
}

void vga_default_palette(std::uint8_t rgb[768]) {
    static const std::uint8_t cga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                            {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                            {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const std::uint8_t grays[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                           28, 32, 36, 40, 45, 50, 56, 63};
    // Nine rings of 24 hues: three intensities, each at three saturations. Each ring runs
    // blue, magenta, red, yellow, green, cyan and back, in four steps between corners.
    static const std::uint8_t rings[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    for (int i = 0; i < 16; ++i) std::memcpy(rgb + i * 3, cga[i], 3);
    for (int i = 0; i < 16; ++i)
        rgb[(16 + i) * 3] = rgb[(16 + i) * 3 + 1] = rgb[(16 + i) * 3 + 2] = grays[i];
    int index = 32;
    for (const auto& ring : rings) {
        const std::uint8_t lo = ring[0], hi = ring[4];
        for (int h = 0; h < 24; ++h) {
            int seg = h / 4, step = h % 4;
            std::uint8_t up = ring[step], down = ring[4 - step];
            std::uint8_t r = lo, g = lo, b = lo;
            switch (seg) {
            case 0: r = up, g = lo, b = hi; break;    // blue -> magenta
            case 1: r = hi, g = lo, b = down; break;  // magenta -> red
            case 2: r = hi, g = up, b = lo; break;    // red -> yellow
            case 3: r = down, g = hi, b = lo; break;  // yellow -> green
            case 4: r = lo, g = hi, b = up; break;    // green -> cyan
            default: r = lo, g = down, b = hi; break; // cyan -> blue
            }
            rgb[index * 3] = r;
            rgb[index * 3 + 1] = g;
            rgb[index * 3 + 2] = b;
            ++index;
        }
    }
    for (; index < 256; ++index) rgb[index * 3] = rgb[index * 3 + 1] = rgb[index * 3 + 2] = 0;
}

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

//------------------------------------------------------------------------------------
// Random numbers: the classic linear congruential generator, the same on every backend
//------------------------------------------------------------------------------------
void srand(unsigned seed) {
    rand_state = seed;
}

int rand() {
    rand_state = rand_state * 214013u + 2531011u;
    return static_cast<int>((rand_state >> 16) & 0x7FFF);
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
