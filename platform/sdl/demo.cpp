/*******************************************************************************************
 *
 *   kit-demo - the desktop backend on its own
 *
 *   Shows the 256 colors of the DAC as swatches, the mouse position and buttons, the color
 *   under the pointer and the codes of the last key, and presents a frame every pass as the
 *   editor does. Every key and every change of the mouse buttons is also written to
 *   standard output, so a script driving the window can check what arrived. c rotates a
 *   band of colors through the retrace-synchronised upload; Esc or closing the window ends
 *   it, with the number of passes per second on standard output.
 *
 ********************************************************************************************/
#include "platform/platform.h"

#include <cstdint>
#include <cstring>

namespace {

using dos::video_width;

std::uint8_t frame[dos::video_size];
std::uint8_t layout[dos::video_size]; // the swatches, as drawn into video memory

// Swatch grid: 16 x 16 cells, each a filled square with a one-pixel gap.
constexpr int grid_x = 8, grid_y = 8, cell = 11, swatch = 10;
// Information column.
constexpr int text_x = 200, text_y = 16, line_height = 16, glyph_scale = 2;
constexpr std::uint8_t ink = 15, paper = 0;

// 3 x 5 glyphs, one row per entry, bit 2 the leftmost pixel.
struct glyph {
    char c;
    std::uint8_t rows[5];
};
constexpr glyph glyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}},
    {'B', {6, 5, 6, 5, 6}}, {'K', {5, 5, 6, 5, 5}}, {'C', {7, 4, 4, 4, 7}}, {'-', {0, 0, 7, 0, 0}},
};

void plot(int x, int y, std::uint8_t color) {
    if (x >= 0 && y >= 0 && x < static_cast<int>(video_width) && y < 200)
        frame[y * video_width + x] = color;
}

void put_char(int x, int y, char c) {
    for (const glyph& g : glyphs) {
        if (g.c != c) continue;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (g.rows[row] & (4 >> col))
                    for (int dy = 0; dy < glyph_scale; ++dy)
                        for (int dx = 0; dx < glyph_scale; ++dx)
                            plot(x + col * glyph_scale + dx, y + row * glyph_scale + dy, ink);
    }
}

void put_text(int x, int y, const char* text) {
    for (; *text; ++text, x += 4 * glyph_scale) put_char(x, y, *text);
}

void put_line(int line, const char* label, int a, int b = -1) {
    char text[32];
    if (b < 0)
        std::snprintf(text, sizeof text, "%s %d", label, a);
    else
        std::snprintf(text, sizeof text, "%s %d %d", label, a, b);
    put_text(text_x, text_y + line * line_height, text);
}

// The system pointer is hidden over the window, so the demo draws a cross of its own.
void put_pointer(int x, int y) {
    for (int d = -4; d <= 4; ++d) {
        plot(x + d, y, ink);
        plot(x, y + d, ink);
    }
    plot(x, y, paper);
}

int color_under(int x, int y) {
    int col = (x - grid_x) / cell, row = (y - grid_y) / cell;
    if (x < grid_x || y < grid_y || col > 15 || row > 15) return -1;
    if ((x - grid_x) % cell >= swatch || (y - grid_y) % cell >= swatch) return -1;
    return row * 16 + col;
}

void draw_layout() {
    for (int i = 0; i < 256; ++i) {
        int x = grid_x + (i % 16) * cell, y = grid_y + (i / 16) * cell;
        dos::_setcolor(static_cast<short>(i));
        dos::_rectangle(dos::rectangle_fill, static_cast<short>(x), static_cast<short>(y),
                        static_cast<short>(x + swatch - 1), static_cast<short>(y + swatch - 1));
    }
    dos::_setcolor(7);
    dos::_rectangle(dos::rectangle_border, grid_x - 3, grid_y - 3, grid_x + 16 * cell + 1,
                    grid_y + 16 * cell + 1);
    dos::capture_frame(layout);
}

// One step of the color band 32-55 (the first hue ring), uploaded at a retrace the way the
// program's palette unit does it.
void rotate_colors() {
    std::uint8_t rgb[768];
    dos::dac_read_block(0, 256, rgb);
    std::uint8_t first[3];
    std::memcpy(first, rgb + 32 * 3, 3);
    std::memmove(rgb + 32 * 3, rgb + 33 * 3, 23 * 3);
    std::memcpy(rgb + 55 * 3, first, 3);
    dos::_disable();
    while (dos::inp(dos::input_status_port) & dos::retrace_bit) {}
    while (!(dos::inp(dos::input_status_port) & dos::retrace_bit)) {}
    dos::_enable();
    dos::dac_write_block(0, 256, rgb);
}

double seconds_now() {
    dos::timeb t;
    dos::ftime(&t);
    return t.time + t.millitm / 1000.0;
}

} // namespace

int main() {
    dos::_setvideomode(dos::mode_320x200x256);
    draw_layout();

    int key = 0, second = -1, buttons_seen = 0;
    unsigned passes = 0;
    double start = seconds_now();
    bool done = false;
    while (!done) {
        std::memcpy(frame, layout, sizeof frame);

        while (dos::kbhit()) {
            key = dos::getch();
            second = -1;
            if (key == 0) second = dos::getch();
            if (second < 0)
                dos::printf("key %d\n", key);
            else
                dos::printf("key 0 %d\n", second);
            if (key == 27) done = true;
            if (key == 'c') rotate_colors();
        }

        dos::mouse_regs in{3, 0, 0, 0, 0}, out{};
        dos::int33(in, out);
        int x = out.cx / 2, y = out.dx, buttons = out.bx;
        if (buttons != buttons_seen)
            dos::printf("mouse hx %d y %d x %d buttons %d\n", out.cx, y, x, buttons);
        buttons_seen = buttons;

        put_line(0, "X", x);
        put_line(1, "Y", y);
        put_line(2, "B", buttons);
        if (second < 0)
            put_line(3, "K", key);
        else
            put_line(3, "K", 0, second);
        int color = color_under(x, y);
        if (color >= 0) put_line(4, "C", color);
        put_pointer(x, y);

        dos::present_frame(frame);
        ++passes;
    }
    double elapsed = seconds_now() - start;
    dos::_setvideomode(dos::mode_default);
    dos::printf("%u passes in %.2f s: %.1f per second\n", passes, elapsed,
                elapsed > 0 ? passes / elapsed : 0.0);
    return 0;
}
