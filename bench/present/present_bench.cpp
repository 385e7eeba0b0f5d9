// The desktop present path: the 8-bit frame and the DAC turned into the window's pixels,
// against a bare copy of the 64000-byte frame.
//
// The real backend runs (platform_sdl), in a real SDL window: under SDL's dummy driver
// when there is no display, so only our conversion is measured, or in the X server named
// by DISPLAY, so the transfer to the server counts too. Only its clock is virtual
// (virtual_display.cpp), so presents follow each other without waiting for the retrace.
#include "bench/common/ratio_table.h"
#include "bench/present/virtual_display.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bench::copy_64000;

// The least a whole new picture can cost: setting every byte of the scaled picture once
// (320 x 200 x scale^2 pixels of 4 bytes), with no lookup at all. Where the window has a
// surface of its own (not on X11, where the server scales) these are the surface's bytes,
// the very memory a present writes.
void fill_scaled_picture(benchmark::State& state) {
    const int scale = sdl_host::current_viewport().scale;
    const std::size_t bytes = static_cast<std::size_t>(320 * 200 * scale * scale) * 4;
    std::vector<std::uint8_t> own;
    SDL_Surface* s = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0
                         ? nullptr
                         : SDL_GetWindowSurface(sdl_host::window());
    std::uint8_t* picture = nullptr;
    if (s && s->pitch == s->w * 4 && static_cast<std::size_t>(s->pitch) * s->h >= bytes) {
        picture = static_cast<std::uint8_t*>(s->pixels);
    } else {
        own.resize(bytes);
        picture = own.data();
    }
    std::uint8_t value = 0;
    for (auto _ : state) {
        std::memset(picture, ++value, bytes);
        benchmark::DoNotOptimize(picture);
        benchmark::ClobberMemory();
    }
}

// The least any present that shows something sends under X11: one request written to the
// server's socket (a no-operation), flushed at once as a present flushes its own.
void x11_one_request(benchmark::State& state) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl_host::window(), &info) || info.subsystem != SDL_SYSWM_X11) {
        state.SkipWithError("not on X11");
        return;
    }
    Display* display = info.info.x11.display;
    for (auto _ : state) {
        XNoOp(display);
        XFlush(display);
    }
    XSync(display, False);
}

// A frame with something in every row, as the editor's screen has.
std::vector<std::uint8_t> busy_frame() {
    std::vector<std::uint8_t> f(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) f[y * 320 + x] = static_cast<std::uint8_t>(x / 4 + y * 3);
    return f;
}

// The same frame with the pointer's 16 x 16 square drawn somewhere else.
std::vector<std::uint8_t> pointer_moved(std::vector<std::uint8_t> f) {
    for (int y = 60; y < 76; ++y)
        for (int x = 100; x < 116; ++x) f[y * 320 + x] = 15;
    return f;
}

void present_unchanged(benchmark::State& state) {
    const auto a = busy_frame();
    virtual_display::next_period();
    dos::present_frame(a.data());
    for (auto _ : state) {
        virtual_display::next_period();
        virtual_display::next_period();
        dos::present_frame(a.data());
    }
}

// The rows of the frame written since the last present, as the program's drawing tells
// them (dos::hint_frame_rows).
std::uint8_t rows_written[200];

// The program's one frame buffer, the pointer drawn into it and taken away in turn, the
// rows it covers told to the present as the editor's drawing tells them.
void present_pointer_moved(benchmark::State& state) {
    const auto a = busy_frame(), b = pointer_moved(a);
    auto frame = a;
    virtual_display::next_period();
    dos::present_frame(frame.data());
    const auto rows_before = sdl_host::stats().rows_converted;
    bool flip = false;
    for (auto _ : state) {
        const auto& from = flip ? a : b;
        for (int y = 60; y < 76; ++y) {
            std::memcpy(frame.data() + y * 320 + 100, from.data() + y * 320 + 100, 16);
            rows_written[y] = 1;
        }
        virtual_display::next_period();
        dos::hint_frame_rows(frame.data(), rows_written);
        dos::present_frame(frame.data());
        std::memset(rows_written, 0, sizeof rows_written);
        flip = !flip;
    }
    state.counters["rows"] =
        benchmark::Counter(static_cast<double>(sdl_host::stats().rows_converted - rows_before),
                           benchmark::Counter::kAvgIterations);
}

// Every DAC entry changes (a palette load or a bar edit would change fewer), so every row is
// converted again.
void present_after_dac_change(benchmark::State& state) {
    const auto a = busy_frame();
    std::uint8_t palettes[2][768];
    for (int i = 0; i < 768; ++i) {
        palettes[0][i] = static_cast<std::uint8_t>(i % 64);
        palettes[1][i] = static_cast<std::uint8_t>(63 - i % 64);
    }
    virtual_display::next_period();
    dos::present_frame(a.data());
    const auto rows_before = sdl_host::stats().rows_converted;
    int k = 0;
    for (auto _ : state) {
        virtual_display::next_period();
        dos::dac_write_block(0, 256, palettes[k ^= 1]);
        dos::hint_frame_rows(a.data(), rows_written); // no row drawn
        dos::present_frame(a.data());
    }
    state.counters["rows"] =
        benchmark::Counter(static_cast<double>(sdl_host::stats().rows_converted - rows_before),
                           benchmark::Counter::kAvgIterations);
}

// A cycling step changes entries 248-255, which the editor's screen shows in the last row
// of swatches only (rows 192-199 here).
void present_after_cycling_step(benchmark::State& state) {
    auto a = busy_frame();
    for (auto& v : a) v = static_cast<std::uint8_t>(v % 248);
    for (int y = 192; y < 200; ++y)
        for (int x = 100; x < 132; ++x) a[y * 320 + x] = static_cast<std::uint8_t>(248 + x % 8);
    std::uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
    virtual_display::next_period();
    dos::dac_write_block(0, 256, palette);
    dos::present_frame(a.data());
    const auto rows_before = sdl_host::stats().rows_converted;
    for (auto _ : state) {
        virtual_display::next_period();
        // Rotate 248-251 and 252-255 by one place, as a cycling step does.
        for (int group = 248; group < 256; group += 4) {
            std::uint8_t first[3];
            std::memcpy(first, palette + group * 3, 3);
            std::memmove(palette + group * 3, palette + group * 3 + 3, 9);
            std::memcpy(palette + group * 3 + 9, first, 3);
        }
        dos::dac_write_block(0, 256, palette);
        dos::present_frame(a.data());
    }
    state.counters["rows"] =
        benchmark::Counter(static_cast<double>(sdl_host::stats().rows_converted - rows_before),
                           benchmark::Counter::kAvgIterations);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY"))
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    dos::_setvideomode(dos::mode_320x200x256);
    if (!sdl_host::window()) return 1;
    const std::string where = std::string(SDL_GetCurrentVideoDriver()) + ", scale " +
                              std::to_string(sdl_host::current_viewport().scale);

    const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    benchmark::RegisterBenchmark("copy_64000", copy_64000);
    benchmark::RegisterBenchmark("fill_scaled_picture", fill_scaled_picture);
    if (x11) benchmark::RegisterBenchmark("x11_one_request", x11_one_request);
    benchmark::RegisterBenchmark("present_unchanged", present_unchanged);
    benchmark::RegisterBenchmark("present_pointer_moved", present_pointer_moved);
    benchmark::RegisterBenchmark("present_after_dac_change", present_after_dac_change);
    benchmark::RegisterBenchmark("present_after_cycling_step", present_after_cycling_step);
    std::vector<bench::figure> figures = {
        {"fill_scaled_picture", "copy_64000", 0,
         "bare fill of the scaled picture's bytes, the floor of a whole frame (" + where + ")"},
        {"present_unchanged", "copy_64000", 0, "present, nothing changed (" + where + ")"},
        {"present_pointer_moved", "copy_64000", 4,
         "present, only the pointer moved (" + where + ")"},
        {"present_after_dac_change", "copy_64000", 0,
         "present, whole frame after a DAC change (" + where + ")"},
        {"present_after_dac_change", "fill_scaled_picture", x11 ? 2.0 : 1.2,
         "present, whole frame after a DAC change, against its floor (" + where + ")"},
        {"present_after_cycling_step", "copy_64000", 0,
         "present after a cycling step, 8 rows show the colors (" + where + ")"}};
    if (x11) {
        figures.push_back(
            {"x11_one_request", "copy_64000", 0,
             "one request sent to the X server, the least a present sends (" + where + ")"});
        figures.push_back(
            {"present_pointer_moved", "x11_one_request", 1.5,
             "present, only the pointer moved, against one request sent (" + where + ")"});
    }
    // The whole frame's floor moves by a fifth from one moment to the next on a shared
    // machine: its repetitions and the present's are taken in turn.
    int status = bench::run_and_print(argc, argv, figures, bench::repetitions::interleaved);
    dos::_setvideomode(dos::mode_default);
    return status;
}
