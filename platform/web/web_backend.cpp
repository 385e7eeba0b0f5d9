/*******************************************************************************************
 *
 *   web_backend - the browser backend (see web_backend.h)
 *
 *   The page side (web_host.js) owns the canvas, the event listeners and the storage; the
 *   calls into it are the one-line EM_JS functions below. Everything that needs no browser
 *   is in web_clock.h.
 *
 ********************************************************************************************/
#include "platform/web/web_backend.h"

#include "platform/common/machine.h"
#include "platform/web/web_clock.h"
#include "platform/web/web_defaults.h"

#include <emscripten.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

//------------------------------------------------------------------------------------
// The page's side
//------------------------------------------------------------------------------------
// The next queued input event, packed (web_host.js has the layout); 0 when none is left.
EM_JS(int, web_take_event, (), { return webHost.takeEvent(); });
// Shows 320 x 200 RGBA pixels on the canvas.
EM_JS(void, web_show_frame, (const std::uint8_t* rgba), { webHost.showFrame(rgba); });
EM_JS(void, web_mode_changed, (int mode), { webHost.modeChanged(mode); });
// Once per present: how far the program has got, for the page and its tests.
EM_JS(void, web_pass_done, (unsigned presents, int keys_waiting),
      { webHost.passDone(presents, keys_waiting); });
EM_JS(void, web_console, (const char* text), { webHost.console(UTF8ToString(text)); });
EM_JS(void, web_run_ended, (int status), { webHost.runEnded(status); });

namespace {

//------------------------------------------------------------------------------------
// State of the host side
//------------------------------------------------------------------------------------
struct page_state {
    std::array<std::uint8_t, dos::video_size> shown{}; // video memory as the canvas shows it
    std::uint32_t shown_generation = 0;                // machine::dac_generation shown
    bool shown_valid = false;                          // the canvas shows a frame of mode 19
    std::array<std::uint32_t, 256> colors{};           // the DAC as canvas RGBA
    std::array<std::uint32_t, dos::video_size> rgba{}; // the picture handed to the canvas

    std::uint64_t last_period = 0; // the display period of the last present
    std::uint64_t last_phase = 0;  // the beam phase the last port read reported
    bool polled = false;           // whether the port was read before
    bool interrupts_on = true;     // only remembered: nothing interrupts a page
};

page_state host;

// Microseconds of the page's monotonic clock.
std::uint64_t now_us() {
    return static_cast<std::uint64_t>(emscripten_get_now() * 1000.0);
}

// Hands the thread back to the browser until `wake`; events arrive meanwhile.
void sleep_until(std::uint64_t wake) {
    emscripten_sleep(web_clock::sleep_ms(now_us(), wake));
}

void take_events() {
    for (int event = web_take_event(); event != 0; event = web_take_event()) {
        // Layout: kind in bits 24-27, the payload below.
        int kind = (event >> 24) & 0xF, payload = event & 0xFFFFFF;
        switch (kind) {
        case 1: machine::push_key(payload & 0xFF); break;
        case 2: machine::push_extended(payload & 0xFF); break;
        case 3: machine::mouse_motion((payload >> 8) & 0x3FF, payload & 0xFF); break;
        case 4: machine::mouse_buttons(payload & 7); break;
        default: break;
        }
    }
}

// The canvas takes RGBA bytes; a little-endian word is R, G, B, A from the low byte up.
void make_colors() {
    for (int i = 0; i < 256; ++i) {
        std::uint32_t r = dos::dac_to_8bit(machine::dac[i * 3]);
        std::uint32_t g = dos::dac_to_8bit(machine::dac[i * 3 + 1]);
        std::uint32_t b = dos::dac_to_8bit(machine::dac[i * 3 + 2]);
        host.colors[i] = r | g << 8 | b << 16 | 0xFF000000u;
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
    web_show_frame(reinterpret_cast<const std::uint8_t*>(host.rgba.data()));
}

bool file_exists(const char* name) {
    struct stat st {};
    return ::stat(name, &st) == 0;
}

bool write_whole_file(const char* name, const unsigned char* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace

//------------------------------------------------------------------------------------
// The page's calls around a run
//------------------------------------------------------------------------------------
namespace web {

bool open_storage() {
    bool ok = ::chdir(storage_folder) == 0;
    if (!ok)
        std::fprintf(stderr, "%s: %s; files stay in this page\n", storage_folder,
                     std::strerror(errno));
    // Only what is missing: the user's own font or palette (saved or uploaded) stays.
    if (!file_exists("fnt8-8.fnt"))
        ok = write_whole_file("fnt8-8.fnt", web_defaults::font, web_defaults::font_size) && ok;
    if (!file_exists("mode13h.pal"))
        ok = write_whole_file("mode13h.pal", web_defaults::palette, web_defaults::palette_size) &&
             ok;
    return ok;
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
    show_frame(); // the cleared screen at once, not what the canvas had
}

// One frame per period of the virtual display. The sleep happens even when the period has
// begun already: the page gets its turn in every pass, or it would never draw or take input.
void backend_present() {
    web_clock::present_slot slot = web_clock::next_present(host.last_period, now_us());
    sleep_until(slot.wake);
    host.last_period = slot.period;
    take_events();
    show_frame();
    web_pass_done(machine::present_count, machine::keys_waiting());
}

void backend_pump() {
    take_events();
}

// getch with nothing waiting: the page keeps running until a key comes.
void backend_wait_key() {
    emscripten_sleep(10);
    take_events();
}

void backend_mouse_call(const dos::mouse_regs&, const dos::mouse_regs&) {}

void backend_dac_written(unsigned, unsigned) {}

} // namespace machine

//------------------------------------------------------------------------------------
// The host operations of the contract
//------------------------------------------------------------------------------------
namespace dos {

// Port 0x3DA: bit 3 during the last 1.4 ms of each 1/70 s. Other ports read as 0xFF, as
// ports with nothing behind them do.
std::uint8_t inp(unsigned short port) {
    if (port != input_status_port) return 0xFF;
    std::uint64_t t = now_us();
    std::uint64_t phase = web_clock::beam_phase(t);
    if (host.polled) {
        web_clock::port_poll poll = web_clock::poll_port(host.last_phase, t);
        if (poll.wake != 0) sleep_until(poll.wake);
        phase = poll.phase;
    }
    host.polled = true;
    host.last_phase = phase;
    return web_clock::in_retrace(phase) ? retrace_bit : 0;
}

void _disable() {
    host.interrupts_on = false;
}
void _enable() {
    host.interrupts_on = true;
}

void ftime(timeb* tp) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    tp->time = static_cast<std::int32_t>(ms / 1000);
    tp->millitm = static_cast<std::uint16_t>(ms % 1000);
    tp->timezone = 0;
    tp->dstflag = 0;
}

std::int32_t time(std::int32_t* t) {
    using namespace std::chrono;
    auto s = static_cast<std::int32_t>(
        duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
    if (t) *t = s;
    return s;
}

// To the browser's console and to the page's message line.
int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) return n;
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    web_console(text.c_str());
    return n;
}

void* halloc(long count, std::size_t size) {
    if (count <= 0 || size == 0) return nullptr;
    return std::calloc(static_cast<std::size_t>(count), size);
}

void hfree(void* block) {
    std::free(block);
}

} // namespace dos
