/*******************************************************************************************
 *
 *   web_backend - the browser backend (see web_backend.h)
 *
 *   The page side (the scripts in web_host/) owns the canvas, the event listeners and the
 *   storage; the calls into it are the one-line EM_JS functions below (the two that wait for
 *   the page, web_wait and web_keep_files, suspend the program through Asyncify). The
 *   display's timing is the pacer's (platform/common/pacer.h), on the page's monotonic clock.
 *
 ********************************************************************************************/
#include "platform/web/web_backend.h"

#include "platform/common/machine.h"
#include "platform/common/pacer.h"

#include <emscripten.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

//------------------------------------------------------------------------------------
// The page's side
//------------------------------------------------------------------------------------
// The next queued input event, packed (web_host/input.js has the layout); 0 when none is left.
EM_JS(int, web_take_event, (), { return webHost.takeEvent(); });
// Shows 320 x 200 RGBA pixels on the canvas.
EM_JS(void, web_show_frame, (const std::uint8_t* rgba), { webHost.showFrame(rgba); });
EM_JS(void, web_mode_changed, (int mode), { webHost.modeChanged(mode); });
// Once per present: how far the program has got, for the page and its tests.
EM_JS(void, web_pass_done, (unsigned presents, int keys_waiting),
      { webHost.passDone(presents, keys_waiting); });
EM_JS(void, web_console, (const char* text), { webHost.console(UTF8ToString(text)); });
EM_JS(void, web_run_ended, (int status), { webHost.runEnded(status); });
// Hands the thread to the browser for `ms` milliseconds (negative: no limit) or until the
// page queues input; 1 when input ended it.
EM_ASYNC_JS(int, web_wait, (double ms), { return await webHost.waitForInput(ms); });
EM_JS(void, web_set_title, (const char* title), { document.title = UTF8ToString(title); });
// A data file's name and the size of a whole file, for what the page says of uploads.
EM_JS(void, web_data_file, (const char* name, double bytes),
      { webHost.dataFile(UTF8ToString(name), bytes); });
// Writes the folder's data files to the browser's storage as one set and waits until the
// storage holds them: 0, or why not (web_host/storage.js has the codes).
EM_ASYNC_JS(int, web_keep_files, (), { return await webHost.keepFiles(); });
// The copy of unsaved work to the browser's storage (or out of it); the page does not wait.
EM_JS(void, web_keep_unsaved_copy, (), { webHost.keepUnsavedCopy(); });

namespace {

//------------------------------------------------------------------------------------
// State of the host side
//------------------------------------------------------------------------------------
struct page_state {
    bool drawn = false; // the canvas has shown a frame of the program's (it starts black)
    std::array<std::uint8_t, dos::video_size> shown{}; // video memory as the canvas shows it
    std::uint32_t shown_generation = 0;                // machine::dac_generation shown
    bool shown_valid = false;                          // the canvas shows a frame of mode 19
    std::array<std::uint32_t, 256> colors{};           // the DAC as canvas RGBA
    std::array<std::uint32_t, dos::video_size> rgba{}; // the picture handed to the canvas
};

page_state host;

void take_events() {
    for (int event = web_take_event(); event != 0; event = web_take_event()) {
        // Layout: kind in bits 24-27, the payload below.
        int kind = (event >> 24) & 0xF, payload = event & 0xFFFFFF;
        switch (kind) {
        case 1: machine::push_key(payload & 0xFF); break;
        case 2: machine::push_extended(payload & 0xFF); break;
        case 3: machine::mouse_motion((payload >> 8) & 0x3FF, payload & 0xFF); break;
        case 4: machine::mouse_buttons(payload & 7); break;
        case 5: machine::keyboard_flags = static_cast<std::uint8_t>(payload & 0xFF); break;
        default: break;
        }
    }
}

// The canvas takes RGBA bytes; a little-endian word is R, G, B, A from the low byte up.
void make_colors() {
    for (unsigned i = 0; i < 256; ++i) {
        const machine::color8 c = machine::display_color(machine::dac, i);
        host.colors[i] =
            std::uint32_t{c.r} | std::uint32_t{c.g} << 8 | std::uint32_t{c.b} << 16 | 0xFF000000u;
    }
}

// Brings the canvas up to date; nothing to do when neither video memory nor the DAC changed.
void show_frame() {
    if (machine::mode != dos::mode_320x200x256) return;
    bool recolor = !host.shown_valid || host.shown_generation != machine::dac_generation;
    if (!recolor && std::memcmp(host.shown.data(), machine::video, dos::video_size) == 0) return;
    if (recolor) make_colors();
    for (std::size_t i = 0; i < dos::video_size; ++i) host.rgba[i] = host.colors[machine::video[i]];
    std::memcpy(host.shown.data(), machine::video, dos::video_size);
    host.shown_generation = machine::dac_generation;
    host.shown_valid = true;
    host.drawn = true;
    web_show_frame(reinterpret_cast<const std::uint8_t*>(host.rgba.data()));
}

// The frame on the canvas, with the input the page has queued meanwhile, and the page told
// how far the program has got.
void show_and_tell() {
    take_events();
    show_frame();
    web_pass_done(machine::present_count, machine::keys_waiting());
}

} // namespace

//------------------------------------------------------------------------------------
// The page's calls around a run
//------------------------------------------------------------------------------------
namespace web {

bool open_storage() {
    if (::chdir(storage_folder) == 0) return true;
    std::fprintf(stderr, "%s: %s; files stay in this page\n", storage_folder, std::strerror(errno));
    return false;
}

void tell_data_file(const char* name, std::size_t bytes) {
    web_data_file(name, static_cast<double>(bytes));
}

void run_ended(int status) {
    web_run_ended(status);
}

} // namespace web

//------------------------------------------------------------------------------------
// Backend hooks
//------------------------------------------------------------------------------------
namespace machine {

void backend_mode_changed(short, short new_mode) {
    host.shown_valid = false;
    web_mode_changed(new_mode);
    // The cleared screen at once, not what the canvas had; a canvas that has shown nothing
    // yet is black already.
    if (host.drawn) show_frame();
}

// One frame per period of the virtual display. The sleep happens even when the period has
// begun already: the page gets its turn in every pass, or it would never draw or take input.
// The program's first frame has no frame before it to wait for: it is shown at once, and
// the page's turn comes after it.
void backend_present() {
    if (machine::present_count == 1) {
        show_and_tell();
        pacer::pace_present();
        return;
    }
    pacer::pace_present();
    show_and_tell();
}

void backend_pump() {
    take_events();
}

// getch with nothing waiting: the page keeps running until a key comes.
void backend_wait_key() {
    emscripten_sleep(10);
    take_events();
}

// Nanoseconds of the page's monotonic clock (performance.now).
std::uint64_t backend_now() {
    return static_cast<std::uint64_t>(emscripten_get_now() * 1e6);
}

// Hands the thread back to the browser until `t`; the page queues events meanwhile.
void backend_sleep_until(std::uint64_t t) {
    emscripten_sleep(pacer::ms_until(backend_now(), t));
}

// The sleep happens even when `t` has passed: the page gets its turn, or it would never
// draw or take input. Input the page queues meanwhile ends it.
bool backend_wait(std::uint64_t t) {
    const std::uint64_t n = backend_now();
    bool by_input = false;
    if (t == pacer::forever)
        by_input = web_wait(-1) != 0;
    else if (t <= n)
        emscripten_sleep(0);
    else
        by_input = web_wait(pacer::ms_until(n, t)) != 0;
    take_events();
    return by_input;
}

// To the browser's console and to the page's message line.
void backend_console(const char* text, std::size_t) {
    web_console(text);
}

} // namespace machine

namespace dos {

// The page's own title: the browser shows it on the tab.
void set_window_title(const char* title) {
    web_set_title(title);
}

// The folder lives in the page's memory; the browser's storage keeps it between visits.
bool keep_files(int* error) {
    // The page's answers (web_host/storage.js: kept, keptByOtherTab, storageFull, notStored).
    enum : int { kept, kept_by_other_tab, storage_full };
    int reason = 0;
    switch (web_keep_files()) {
    case kept: break;
    case kept_by_other_tab: reason = storage_taken_over; break;
    case storage_full: reason = ENOSPC; break;
    default: reason = storage_not_kept; break;
    }
    if (error) *error = reason;
    return reason == 0;
}

void keep_unsaved_copy() {
    web_keep_unsaved_copy();
}

} // namespace dos
