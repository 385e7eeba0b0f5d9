/*******************************************************************************************
 *
 *   headless - the backend that runs the program with no window (see headless.h)
 *
 ********************************************************************************************/
#include "platform/headless/headless.h"
#include "platform/common/machine.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

namespace {

//------------------------------------------------------------------------------------
// State of the host side
//------------------------------------------------------------------------------------
struct host_state {
    // Clock: milliseconds since 1970 in 64 bits; 2026-01-01 by default.
    std::int64_t clock = 1767225600LL * 1000;
    std::uint64_t steady = 1000; // the steady clock, from an arbitrary start
    std::string title;
    std::size_t title_changes = 0;
    // Milliseconds that each present adds to both clocks; a quiet pass that sleeps may add more
    // (backend_present).
    std::uint32_t auto_advance = 0;

    std::function<void(std::size_t)> hook;
    // 0 turns the limit off; otherwise it bounds a run whose program would never quit by itself.
    std::size_t present_limit = 100000;
    bool limit_reached = false;
    std::size_t empty_getch = 0;

    std::vector<headless::frame> frames;
    // The most frames kept: the largest size_t means that none is dropped, 0 that none is
    // recorded.
    std::size_t keep = static_cast<std::size_t>(-1);
    std::vector<short> mode_changes;

    // Virtual beam: a period of 8 polls of port 0x3DA, the last two of them in retrace.
    unsigned beam = 0;
    std::uint64_t retraces = 0;
    std::uint64_t port_reads = 0;
    bool interrupts = true;
    std::vector<headless::dac_write> dac_writes;

    std::string console;

    // Every question to backend_may_allocate counts, refused ones too; fail_at is a number in this
    // same count.
    std::size_t attempts = 0;
    std::size_t fail_at = 0; // 0: none
    bool fail_from = false;
    // Records are only ever added, never removed on release, so the indices held in `live` stay
    // valid until reset().
    std::vector<headless::allocation> allocations;
    std::map<void*, std::size_t> live; // block -> index in allocations
    std::size_t bad_releases = 0;

    std::vector<headless::driver_call> mouse_calls;

    std::function<int()> keep_hook;      // dos::keep_files: 0 keeps the files, else the error
    std::size_t unsaved_copies_kept = 0; // calls of dos::keep_unsaved_copy

    bool sleep_when_quiet = false;
    std::vector<headless::sleep> sleeps;
};

host_state host;
constexpr unsigned beam_period = 8;
constexpr unsigned beam_retrace_from = 6;

// Positions 0 to 5 of each period are the display part, 6 and 7 the retrace.
bool beam_in_retrace() {
    return host.beam % beam_period >= beam_retrace_from;
}

// Copies the screen and its colors at this moment. With the list full the oldest frame goes first,
// so the last `keep` presents remain.
void record_frame() {
    if (host.keep == 0) return;
    headless::frame f;
    std::memcpy(f.video.data(), machine::video, dos::video_size);
    std::memcpy(f.dac.data(), machine::dac, 768);
    if (host.frames.size() >= host.keep) host.frames.erase(host.frames.begin());
    host.frames.push_back(f);
}

} // namespace

//------------------------------------------------------------------------------------
// Backend hooks
//------------------------------------------------------------------------------------
namespace machine {

// Records the mode as the program asked for it: _setvideomode has already turned mode_default into
// mode_text in the arguments, but requested_mode still holds the original.
void backend_mode_changed(short, short) {
    host.mode_changes.push_back(machine::requested_mode);
}

// Runs last in present_frame, when present_count and last_present already describe this present.
// The order matters: the frame is recorded before the hook, so the hook finds it in last_frame(),
// and the clocks move before it too, so it sees the time the next pass will see.
void backend_present() {
    record_frame();
    const machine::present_quiet q = machine::last_present;
    if (host.sleep_when_quiet && q.quiet) {
        // As a backend on a real clock sleeps: until the deadline when there is one (the
        // clock then reads the deadline exactly), else until input, which only the test
        // can bring (the clock goes on as in any pass; the test may move it further).
        const std::uint32_t from = headless::clock_ms();
        const std::uint32_t ahead = q.has_deadline ? machine::ms_to_deadline(from) : 0;
        host.sleeps.push_back({machine::present_count, from, q.has_deadline, q.deadline});
        // A sleep is never shorter than an ordinary pass: with an auto advance of 14, a deadline
        // 40 ms ahead moves the clocks by 40, one 5 ms ahead by 14, and no deadline at all also by
        // 14.
        const std::uint32_t slept = std::max(ahead, host.auto_advance);
        host.clock += slept;
        host.steady += slept;
    } else {
        host.clock += host.auto_advance;
        host.steady += host.auto_advance;
    }
    if (host.hook) host.hook(machine::present_count);
    // Esc at every present from the limit on: a second Esc answers the quit question that
    // the first one asks when changes are unsaved.
    if (host.present_limit != 0 && machine::present_count >= host.present_limit) {
        host.limit_reached = true;
        // Only into an empty buffer: keys the test has queued, even in the hook just above, are
        // read first, and Esc does not pile up while the program is not reading.
        if (machine::keys_waiting() == 0) machine::push_key(27);
    }
}

void backend_pump() {}

void backend_mouse_call(const dos::mouse_regs& in, const dos::mouse_regs& out) {
    host.mouse_calls.push_back({in, out});
}

// Stamps the write with the beam and interrupt state of this moment, so a test can tell whether an
// upload stayed inside one retrace with interrupts off.
void backend_dac_written(unsigned first, unsigned count) {
    host.dac_writes.push_back({host.retraces, beam_in_retrace(), host.interrupts, first, count});
}

// No key can arrive while the test itself is waiting for the program, so the wait is counted and
// answered with Esc instead of blocking forever.
void backend_wait_key() {
    ++host.empty_getch;
    machine::push_key(27);
}

std::int64_t backend_calendar_ms() {
    return host.clock;
}

std::uint64_t backend_steady_ms() {
    return host.steady;
}

void backend_console(const char* text, std::size_t length) {
    host.console.append(text, length);
}

// With 3 attempts made, fail_allocation(2) sets fail_at to 5: the 4th attempt passes, the 5th
// fails and the 6th passes again. After fail_allocations_from(2) the 6th and all later ones fail
// as well.
bool backend_may_allocate() {
    ++host.attempts;
    return host.fail_at == 0 ||
           !(host.attempts == host.fail_at || (host.fail_from && host.attempts > host.fail_at));
}

void backend_allocated(void* block, std::size_t bytes) {
    host.live[block] = host.allocations.size();
    host.allocations.push_back({block, bytes, 0});
}

// The answer decides whether hfree passes the block to std::free, so a block is freed only while
// it is listed in `live`.
bool backend_may_release(void* block) {
    auto it = host.live.find(block);
    if (it == host.live.end()) {
        // Never given out, or already released: count it and leave the heap alone.
        ++host.bad_releases;
        // The heap may hand out an address again after a release, so several records can carry
        // this block; each of them is marked.
        for (auto& a : host.allocations)
            if (a.block == block) ++a.releases;
        return false;
    }
    ++host.allocations[it->second].releases;
    host.live.erase(it);
    return true;
}

} // namespace machine

namespace dos {

// Setting the title it already has is not a change, so the count shows how often the text really
// differed.
void set_window_title(const char* title) {
    if (host.title == title) return;
    host.title = title;
    ++host.title_changes;
}

bool keep_files(int* error) {
    const int result = host.keep_hook ? host.keep_hook() : 0;
    if (error) *error = result;
    return result == 0;
}

void keep_unsaved_copy() {
    ++host.unsaved_copies_kept;
}

} // namespace dos

//------------------------------------------------------------------------------------
// The beam, moved by port reads rather than by a clock (the other backends use the pacer)
//------------------------------------------------------------------------------------
namespace dos {

// The beam moves before it is read. From position 0, reads 1 to 5 return 0, read 6 enters the
// retrace and counts it, read 7 is still in it and read 8 returns 0 again. A loop waiting for
// either state therefore ends within seven reads, with no clock involved.
std::uint8_t inp(unsigned short port) {
    if (port != input_status_port) return 0xFF;
    ++host.port_reads;
    bool was = beam_in_retrace();
    ++host.beam;
    bool now = beam_in_retrace();
    if (now && !was) ++host.retraces;
    return now ? retrace_bit : 0;
}

void _disable() {
    host.interrupts = false;
}
void _enable() {
    host.interrupts = true;
}

} // namespace dos

// Every mouse driver call is recorded; the emulation itself is the machine's.
namespace headless {

// Replaces all host state at once: hooks, limits, records and clocks. Blocks still allocated are
// forgotten with it, so releasing one afterwards counts as a bad release and does not free it;
// release them before the reset.
void reset() {
    host = host_state{};
    machine::reset();
}

void on_keep_files(std::function<int()> hook) {
    host.keep_hook = std::move(hook);
}

std::size_t unsaved_copies_kept() {
    return host.unsaved_copies_kept;
}

void key(int code) {
    machine::push_key(code);
}
void extended_key(int scan) {
    machine::push_extended(scan);
}
void type(std::string_view text) {
    // Through unsigned char, so that characters above 127 do not become negative codes where char
    // is signed.
    for (char c : text) machine::push_key(static_cast<unsigned char>(c));
}
int keys_waiting() {
    return machine::keys_waiting();
}

void set_keyboard_flags(std::uint8_t flags) {
    machine::keyboard_flags = flags;
}

// Takes screen pixels: the driver's horizontal coordinate runs at twice the pixel count in this
// mode, so pixel 100 is passed on as 200. move_mouse_raw takes the driver's own units.
void move_mouse(int x, int y) {
    machine::mouse_motion(x * 2, y);
}
void move_mouse_raw(int hx, int y) {
    machine::mouse_motion(hx, y);
}
void set_buttons(int buttons) {
    machine::mouse_buttons(buttons);
}

// Moves the calendar only; the steady clock stays, as it does on a real host whose clock is set.
// advance_clock moves both.
void set_clock(std::int32_t seconds, std::uint16_t milliseconds) {
    host.clock = static_cast<std::int64_t>(seconds) * 1000 + milliseconds;
}
void advance_clock(std::uint32_t milliseconds) {
    host.clock += milliseconds;
    host.steady += milliseconds;
}
std::uint64_t steady_clock_ms() {
    return host.steady;
}
const std::string& window_title() {
    return host.title;
}
std::size_t window_title_changes() {
    return host.title_changes;
}
// Reads the time through dos::ftime, as the program does, and wraps at 32 bits: the default clock
// of 1767225600000 ms gives 1994041344. Compare such readings by their difference, not by size.
std::uint32_t clock_ms() {
    dos::timeb t;
    dos::ftime(&t);
    return static_cast<std::uint32_t>(t.time) * 1000u + t.millitm;
}
void set_auto_advance(std::uint32_t ms) {
    host.auto_advance = ms;
}
void sleep_when_quiet(bool on) {
    host.sleep_when_quiet = on;
}
const std::vector<sleep>& sleeps() {
    return host.sleeps;
}

void on_present(std::function<void(std::size_t)> hook) {
    host.hook = std::move(hook);
}
void set_present_limit(std::size_t presents) {
    host.present_limit = presents;
}
bool present_limit_reached() {
    return host.limit_reached;
}
std::size_t empty_getch_count() {
    return host.empty_getch;
}

std::size_t present_count() {
    return machine::present_count;
}
const std::vector<frame>& frames() {
    return host.frames;
}
// A blank frame stands in while none is recorded. The reference points into the frame list, so
// copy the frame to keep it past the next present or reset.
const frame& last_frame() {
    static frame empty{};
    return host.frames.empty() ? empty : host.frames.back();
}
void keep_frames(std::size_t n) {
    host.keep = n;
    while (host.frames.size() > n) host.frames.erase(host.frames.begin());
}
// Reads video memory as it is now, including what was drawn since the last present, which
// last_frame() does not show.
frame current_video() {
    frame f;
    std::memcpy(f.video.data(), machine::video, dos::video_size);
    std::memcpy(f.dac.data(), machine::dac, 768);
    return f;
}

short video_mode() {
    return machine::mode;
}
const std::vector<short>& mode_changes() {
    return host.mode_changes;
}

const std::vector<dac_write>& dac_writes() {
    return host.dac_writes;
}
std::uint64_t retrace_count() {
    return host.retraces;
}
bool interrupts_enabled() {
    return host.interrupts;
}
// The next port read moves the beam on before it looks: after `true` one read still reports the
// retrace and the second has left it. Entering the retrace this way counts like entering it by
// reads.
void set_in_retrace(bool in) {
    bool was = beam_in_retrace();
    host.beam = in ? beam_retrace_from : 0;
    if (in && !was) ++host.retraces;
}
std::uint64_t port_reads() {
    return host.port_reads;
}

const std::string& console() {
    return host.console;
}
void clear_console() {
    host.console.clear();
}
text_position text_position_now() {
    return {machine::text_row, machine::text_column};
}

// Counts from now: 1 is the next attempt, and 0 cancels a failure still to come.
void fail_allocation(std::size_t n) {
    host.fail_at = n == 0 ? 0 : host.attempts + n;
    host.fail_from = false;
}
void fail_allocations_from(std::size_t n) {
    host.fail_at = n == 0 ? 0 : host.attempts + n;
    host.fail_from = true;
}
const std::vector<allocation>& allocations() {
    return host.allocations;
}
std::size_t allocation_attempts() {
    return host.attempts;
}
std::size_t bad_releases() {
    return host.bad_releases;
}

const std::vector<driver_call>& mouse_calls() {
    return host.mouse_calls;
}

//------------------------------------------------------------------------------------
// PNG
//------------------------------------------------------------------------------------
bool write_png(const frame& f, const std::string& file_name) {
    std::FILE* out = std::fopen(file_name.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    // libpng reports errors by jumping back here. The partly written file is removed, so a failed
    // write leaves no broken picture behind.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        std::remove(file_name.c_str());
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    for (unsigned i = 0; i < 256; ++i) {
        machine::color8 c = machine::display_color(f.dac.data(), i);
        colors[i] = {c.r, c.g, c.b};
    }
    png_set_PLTE(png, info, colors, 256);
    png_write_info(png, info);
    for (int y = 0; y < 200; ++y)
        png_write_row(png, const_cast<png_bytep>(f.video.data() + y * 320));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only on closing, so a full disk can show up here first.
    return std::fclose(out) == 0;
}

bool read_png(const std::string& file_name, frame& f) {
    std::FILE* in = std::fopen(file_name.c_str(), "rb");
    if (!in) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(in);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(in);
        return false;
    }
    png_init_io(png, in);
    png_read_info(png, info);
    // Only the layout write_png produces is taken: one byte per pixel, which is what lets the rows
    // below go straight into f.video. For any other picture f stays untouched.
    bool ok = png_get_image_width(png, info) == 320 && png_get_image_height(png, info) == 200 &&
              png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
              png_get_bit_depth(png, info) == 8;
    if (ok) {
        png_colorp colors = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colors, &count);
        // A PNG palette may hold fewer than 256 colors; the entries it lacks stay black.
        f.dac.fill(0);
        for (int i = 0; i < count && i < 256; ++i) {
            // The DAC holds 6 bits per component, so the low two bits are dropped: 255 becomes 63
            // and 130 becomes 32.
            f.dac[i * 3] = static_cast<std::uint8_t>(colors[i].red >> 2);
            f.dac[i * 3 + 1] = static_cast<std::uint8_t>(colors[i].green >> 2);
            f.dac[i * 3 + 2] = static_cast<std::uint8_t>(colors[i].blue >> 2);
        }
        for (int y = 0; y < 200; ++y) png_read_row(png, f.video.data() + y * 320, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return ok;
}

} // namespace headless
