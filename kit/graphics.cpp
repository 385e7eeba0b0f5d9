/*******************************************************************************************
 *
 *   graphics - the off-screen frame buffer and the pixel operations on it
 *
 *   The loops work on the part of each shape that lies on the screen, found once per
 *   call, so the per-pixel work is a plain copy or test; the pixels written are exactly
 *   those a per-pixel clip test would admit.
 *
 ********************************************************************************************/
#include "kit/graphics.h"

#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::uint8_t* screen = nullptr;
std::uint8_t screen_rows_written[screen_height];

std::uint16_t cos_table[256];
std::uint16_t sin_table[256];
std::uint16_t cos_table2[256];
std::uint16_t sin_table2[256];

namespace {

// Sets n bytes; the short runs the views draw all the time are two overlapping stores.
inline void fill_run(std::uint8_t* d, std::uint8_t color, std::size_t n) {
    if (n >= 8 && n <= 16) {
        const std::uint64_t v = 0x0101010101010101ull * color;
        std::memcpy(d, &v, 8);
        std::memcpy(d + n - 8, &v, 8);
    } else if (n < 8) {
        for (std::size_t i = 0; i < n; ++i) d[i] = color;
    } else {
        std::memset(d, color, n);
    }
}

// One horizontal run of `box`. A run wholly on the screen starts at its 16-bit offset
// exactly as it always has; any other run is cut to the part of its row on the screen.
void box_run(int x1, int width, int y, std::uint8_t color) {
    if (width <= 0 || y < 0 || y >= screen_height) return;
    int left = std::max(x1, 0);
    int right = std::min(x1 + width - 1, screen_width - 1);
    if (left > right) return;
    screen_rows_written[y] = 1;
    fill_run(screen + y * screen_width + left, color, static_cast<std::size_t>(right - left) + 1);
}

// Copies n bytes, leaving out those of value 0; eight at a time where it can.
inline void copy_transparent(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full, high = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v, d;
        std::memcpy(&v, src + i, 8);
        if (v == 0) continue;
        std::memcpy(&d, dst + i, 8);
        // The top bit of each byte of `set` tells whether that image byte is non-zero.
        const std::uint64_t set = (((v & low7) + low7) | v) & high;
        const std::uint64_t mask = (set >> 7) * 0xFF;
        d = (d & ~mask) | (v & mask);
        std::memcpy(dst + i, &d, 8);
    }
    for (; i < n; ++i)
        if (src[i] != 0) dst[i] = src[i];
}

} // namespace

//------------------------------------------------------------------------------------
// Allocation
//------------------------------------------------------------------------------------
std::uint8_t allocate_screen() {
    screen = static_cast<std::uint8_t*>(dos::halloc(screen_bytes, 1));
    if (!screen) {
        dos::printf("error allocating screen buffer\n");
        return 0;
    }
    mark_screen_rows(0, screen_height); // a new buffer: nothing of it has been shown
    return 1;
}

void free_screen() {
    if (screen) dos::hfree(screen);
}

//------------------------------------------------------------------------------------
// Presenting
//------------------------------------------------------------------------------------
void mark_screen_rows(int first, int count) {
    const int from = std::max(first, 0), to = std::min(first + count, screen_height);
    if (from < to) std::memset(screen_rows_written + from, 1, static_cast<std::size_t>(to - from));
}

void present_screen() {
    dos::hint_frame_rows(screen, screen_rows_written);
    dos::present_frame(screen);
    std::memset(screen_rows_written, 0, sizeof screen_rows_written);
}

//------------------------------------------------------------------------------------
// Runs and boxes
//------------------------------------------------------------------------------------
void screen_set(std::uint16_t value, std::int16_t c, std::uint16_t count) {
    if (value > screen_bytes - 1) return;
    std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(screen_bytes - value));
    if (n == 0) return;
    std::memset(screen + value, static_cast<std::uint8_t>(c & 0xFF), n);
    const int first = value / screen_width;
    mark_screen_rows(first, static_cast<int>((value + n - 1) / screen_width) - first + 1);
}

void box(std::uint8_t option, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
         std::uint8_t color) {
    // The run length is x2 - x1 + 1; a rectangle with x1 > x2 + 1 has no runs at all.
    int width = x2 - x1 + 1;
    if (option == 2) {
        box_run(x1, width, y1, color);
        for (int a = y1 + 1; a < y2; ++a) {
            if (a < 0) {
                a = -1; // rows above the screen hold nothing to draw
                continue;
            }
            if (a >= screen_height) break;
            box_run(x1, 1, a, color);
            box_run(x2, 1, a, color);
        }
        box_run(x1, width, y2, color);
    } else if (option == 3) {
        // Rows y1 to y2 + 1: the fill reaches one row below y2, and always draws row y1.
        int last = std::max<int>(y1, y2 + 1);
        int first = std::max<int>(y1, 0);
        last = std::min(last, screen_height - 1);
        for (int a = first; a <= last; ++a) box_run(x1, width, a, color);
    }
}

//------------------------------------------------------------------------------------
// Images
//------------------------------------------------------------------------------------
void put_image(std::int16_t x, std::int16_t y, const std::uint8_t* image, std::uint16_t width,
               std::uint16_t height, std::uint16_t option) {
    if (option > 2 || width == 0 || height == 0) return;
    // Visible image columns [i0, i1) and rows [r0, r1).
    int i0 = std::max(0, -x), i1 = std::min<int>(width, screen_width - x);
    int r0 = std::max(0, -y), r1 = std::min<int>(height, screen_height - y);
    if (i0 >= i1 || r0 >= r1) return;
    auto n = static_cast<std::size_t>(i1 - i0);
    const std::uint8_t* src = image + static_cast<std::size_t>(r0) * width + i0;
    std::uint8_t* dst = screen + (y + r0) * screen_width + (x + i0);
    const int rows = r1 - r0;
    mark_screen_rows(y + r0, rows);
    if (option == 1) {
        if (n == 16) {
            // Tiles, the pointer and the save areas: a fixed-size copy per row.
            for (int r = 0; r < rows; ++r, src += width, dst += screen_width)
                std::memcpy(dst, src, 16);
        } else {
            for (int r = 0; r < rows; ++r, src += width, dst += screen_width)
                std::memcpy(dst, src, n);
        }
    } else if (option == 2) {
        for (int r = 0; r < rows; ++r, src += width, dst += screen_width)
            copy_transparent(dst, src, n);
    } else {
        // (v with its low three bits cleared) + 7 - v, in 8 bits: 7 - (v AND 7).
        for (int r = 0; r < rows; ++r, src += width, dst += screen_width)
            for (std::size_t i = 0; i < n; ++i)
                dst[i] = static_cast<std::uint8_t>(7 - (src[i] & 7));
    }
}

void get_image(std::int16_t x, std::int16_t y, std::uint8_t* image, std::uint16_t width,
               std::uint16_t height) {
    if (width == 0 || height == 0) return;
    int i0 = std::max(0, -x), i1 = std::min<int>(width, screen_width - x);
    int r0 = std::max(0, -y), r1 = std::min<int>(height, screen_height - y);
    if (i0 >= i1 || r0 >= r1) return;
    auto n = static_cast<std::size_t>(i1 - i0);
    for (int r = r0; r < r1; ++r)
        std::memcpy(image + static_cast<std::size_t>(r) * width + i0,
                    screen + (y + r) * screen_width + (x + i0), n);
}

//------------------------------------------------------------------------------------
// Rotated images
//------------------------------------------------------------------------------------
void make_rotation_tables() {
    constexpr double pi = 3.14159265358979323846;
    for (int a = 0; a < 256; ++a) {
        double angle = a * 2.0 * pi / 256.0;
        auto c = static_cast<std::int16_t>(std::lround(256.0 * std::cos(angle)));
        auto s = static_cast<std::int16_t>(std::lround(256.0 * std::sin(angle)));
        cos_table[a] = static_cast<std::uint16_t>(c);
        sin_table[a] = static_cast<std::uint16_t>(s);
        // A pure turn: the row step is the column step turned a quarter.
        cos_table2[a] = static_cast<std::uint16_t>(s);
        sin_table2[a] = static_cast<std::uint16_t>(-c);
    }
}

void put_rotated(std::int16_t scrn_x, std::int16_t scrn_y, const std::uint8_t* image,
                 std::uint8_t option, std::uint8_t angle, std::uint16_t x_left, std::uint16_t y_top,
                 std::uint16_t x_right, std::uint16_t y_bottom) {
    if (option > 2) return;
    const std::uint16_t right_x = cos_table[angle], right_y = sin_table[angle];
    const std::uint16_t down_x = cos_table2[angle], down_y = sin_table2[angle];
    const int left = static_cast<std::int16_t>(x_left), top = static_cast<std::int16_t>(y_top);
    const int right = static_cast<std::int16_t>(x_right);
    const int bottom = static_cast<std::int16_t>(y_bottom);

    // Fixed point with 8 fraction bits, wrapping in 16 bits: the source centre (8.0, 8.0)
    // lies under block column 8, row 8.
    auto ox = static_cast<std::uint16_t>(2048 - 8 * right_x - 8 * down_x);
    auto oy = static_cast<std::uint16_t>(2048 + 8 * right_y + 8 * down_y);
    for (int r = 0; r < 16; ++r, ox = static_cast<std::uint16_t>(ox + down_x),
             oy = static_cast<std::uint16_t>(oy - down_y)) {
        const int Y = scrn_y + r;
        if (option == 0) {
            if (Y >= bottom) return;
            if (Y <= top) continue;
        }
        if (Y < 0 || Y >= screen_height) continue;
        std::uint16_t u = ox, v = oy;
        for (int k = 0; k < 16; ++k, u = static_cast<std::uint16_t>(u + right_x),
                 v = static_cast<std::uint16_t>(v - right_y)) {
            const int X = scrn_x + k;
            if (u >= 4096 || v >= 4096) continue;
            if (X < 0 || X >= screen_width) continue;
            bool admitted = option == 2 || (option == 0 && left < X && X < right) ||
                            (option == 1 && (X < left || X > right || Y < top || Y > bottom));
            if (!admitted) continue;
            std::uint8_t pixel = image[16 * (v >> 8) + (u >> 8)];
            if (pixel == 2) continue;
            screen[Y * screen_width + X] = pixel;
            screen_rows_written[Y] = 1;
        }
    }
}

//------------------------------------------------------------------------------------
// Run-length images
//------------------------------------------------------------------------------------
void put_compressed(std::int16_t x, std::int16_t y, const std::uint8_t* image) {
    int X = x, Y = y, column = 16;
    for (const std::uint8_t* record = image; record[0] != 0; record += 2) {
        const std::uint8_t color = record[1];
        for (int run = record[0]; run > 0; --run) {
            if (X >= 0 && X < screen_width && Y >= 0 && Y < screen_height) {
                screen[Y * screen_width + X] = color;
                screen_rows_written[Y] = 1;
            }
            ++X;
            if (--column == 0) {
                X = x;
                ++Y;
                column = 16;
            }
        }
        if (Y >= screen_height) return; // nothing further can reach the screen
    }
}
