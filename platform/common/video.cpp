/*******************************************************************************************
 *
 *   video - the video mode, video memory and the graphics library that draws into it
 *
 *   Mode 19 is 64000 bytes at A000:0000, one palette index a pixel, row by row. Every write
 *   marks the rows it touched and counts in video_generation, so a backend compares and
 *   converts only what changed. A present compares with video memory only the rows of the
 *   frame its program says it wrote (hint_frame_rows), as long as video memory holds the
 *   frame presented before. The graphics library (_setcolor, _rectangle, _moveto,
 *   _lineto, _settextposition) draws straight into it, clipped to the screen.
 *
 ********************************************************************************************/
#include "platform/common/machine.h"
#include "platform/common/machine_parts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Not on Windows, whose 16-byte stack alignment GCC does not keep for 32-byte registers.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define VIDEO_AVX2 1
#endif

namespace machine {

std::uint8_t video[dos::video_size];
short mode = dos::mode_text;
short requested_mode = dos::mode_text;
std::uint32_t video_generation = 0;
std::uint8_t video_rows_written[dos::video_height];
std::uint32_t present_count = 0;
short text_row = 1, text_column = 1;

bool has_avx2() {
#if defined(VIDEO_AVX2)
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
#else
    return false;
#endif
}

namespace {

// The graphics library's state.
short current_color = 0;
int pen_x = 0, pen_y = 0;

// What the next present may take from the last: the frame it copied, video_generation as it
// left it (any other write of video memory counts on from there), and the rows of that frame
// written since (a hint).
const std::uint8_t* presented_frame = nullptr;
std::uint32_t presented_generation = 0;
const std::uint8_t* hinted_frame = nullptr;
const std::uint8_t* hinted_rows = nullptr;

} // namespace

void reset_video() {
    std::memset(video, 0, sizeof video);
    mode = dos::mode_text;
    requested_mode = dos::mode_text;
    video_generation = 0;
    std::memset(video_rows_written, 1, sizeof video_rows_written);
    present_count = 0;
    text_row = text_column = 1;
    current_color = 0;
    pen_x = pen_y = 0;
    presented_frame = hinted_frame = hinted_rows = nullptr;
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

namespace {

#if defined(VIDEO_AVX2)
// Two rows of video memory compared whole, 32 bytes at a time with no early exit.
__attribute__((target("avx2"))) bool same_row_32(const std::uint8_t* a, const std::uint8_t* b) {
    static_assert(video_width % 32 == 0);
    __m256i differ = _mm256_setzero_si256();
    for (unsigned i = 0; i < video_width; i += 32)
        differ = _mm256_or_si256(
            differ, _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i))));
    return _mm256_testz_si256(differ, differ) != 0;
}
#endif

// A row of a present compared whole: with AVX2 that costs a third of what memcmp takes.
bool same_row(const std::uint8_t* a, const std::uint8_t* b, [[maybe_unused]] bool wide) {
#if defined(VIDEO_AVX2)
    if (wide) return same_row_32(a, b);
#endif
    return std::memcmp(a, b, video_width) == 0;
}

} // namespace

void hint_frame_rows(const std::uint8_t* frame, const std::uint8_t* rows) {
    hinted_frame = frame;
    hinted_rows = rows;
}

void present_frame(const std::uint8_t* frame) {
    // Most rows are the ones before: compared first, copied only when they differ, and the
    // backend told which. Where video memory still holds this frame as presented last, the
    // rows not written since cannot differ, and eight of them are passed over at once.
    const bool hint_holds = hinted_frame == frame && presented_frame == frame &&
                            video_generation == presented_generation;
    const std::uint8_t* written = hint_holds ? hinted_rows : nullptr;
    hinted_frame = hinted_rows = nullptr;
    bool changed = false;
    const bool wide = machine::has_avx2();
    for (unsigned y = 0; y < video_height; ++y) {
        if (written) {
            if (y % 8 == 0 && y + 8 <= video_height) {
                std::uint64_t eight = 0;
                std::memcpy(&eight, written + y, 8);
                if (eight == 0) {
                    y += 7;
                    continue;
                }
            }
            if (written[y] == 0) continue;
        }
        const std::uint8_t* from = frame + y * video_width;
        std::uint8_t* to = video + y * video_width;
        if (same_row(to, from, wide)) continue;
        std::memcpy(to, from, video_width);
        video_rows_written[y] = 1;
        changed = true;
    }
    if (changed) ++video_generation;
    presented_frame = frame;
    presented_generation = video_generation;
    ++present_count;
    last_present.quiet = !changed && !watch.took_input &&
                         watch.shown_generation == dac_generation && !input_waiting();
    last_present.has_deadline = watch.has_deadline;
    last_present.deadline = watch.deadline;
    watch.took_input = watch.has_deadline = false;
    watch.shown_generation = dac_generation;
    backend_present();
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
            std::memset(video + y * video_width + cl, color, static_cast<std::size_t>(cr - cl) + 1);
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

} // namespace dos
