/*******************************************************************************************
 *
 *   headless - the backend that runs the program with no window, for tests
 *
 *   Input is scripted (DOS key codes, mouse position and buttons), the clock moves only
 *   when told, every presented frame (video memory and DAC) is recorded and can be
 *   written as a PNG, console output is captured, the Nth allocation can be made to fail
 *   and every mouse driver call is recorded with its registers.
 *
 *   A test drives a whole run of the program through on_present: the hook is called
 *   right after each frame is presented, with the number of that frame (1 for the first),
 *   and queues the input the program will find in the rest of that pass and later.
 *
 ********************************************************************************************/
#pragma once

#include "platform/platform.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace headless {

// Puts the whole emulated machine and every record back to the start state.
void reset();

//------------------------------------------------------------------------------------
// Keyboard
//------------------------------------------------------------------------------------
void key(int code);               // queue one code exactly as getch returns it
void extended_key(int scan);      // queue 0, then `scan`
void type(std::string_view text); // queue each character's code
int keys_waiting();
// The keyboard BIOS's shift flags from now on (dos::left_shift_flag, caps_lock_flag, ...), as
// a user holding Shift or with Caps Lock on leaves them; 0 after reset.
void set_keyboard_flags(std::uint8_t flags);

//------------------------------------------------------------------------------------
// Mouse (screen pixels; the driver sees x doubled)
//------------------------------------------------------------------------------------
void move_mouse(int x, int y);
void move_mouse_raw(int hx, int y); // driver coordinates, half pixels for x
void set_buttons(int buttons);      // bit 0 left, bit 1 right, bit 2 middle

//------------------------------------------------------------------------------------
// Clock
//------------------------------------------------------------------------------------
// Sets the wall clock, as a user or a time service would: the steady clock does not move.
void set_clock(std::int32_t seconds, std::uint16_t milliseconds);
// Time passes: the wall clock and the steady clock both move on.
void advance_clock(std::uint32_t milliseconds);
std::uint64_t steady_clock_ms();                               // the steady clock (dos::steady_ms)
std::uint32_t clock_ms();                                      // time x 1000 + millitm, modulo 2^32
void set_auto_advance(std::uint32_t milliseconds_per_present); // 0: only when told

// Sleeping while nothing can change, as the backends on a real clock do (off by default, so
// the clock moves only as the test says). At a present that finds the pass quiet, the clock
// moves on to the program's deadline (dos::wake_at) when there is one and it lies beyond the
// auto advance; without one the program would wait for input, which the test brings.
void sleep_when_quiet(bool on);
struct sleep {
    std::size_t frame;     // the present that found the pass quiet
    std::uint32_t from_ms; // the clock's millisecond count then
    bool has_deadline;
    std::uint32_t until_ms; // the deadline, when there is one
};
const std::vector<sleep>& sleeps(); // every quiet present seen while sleeping is on

//------------------------------------------------------------------------------------
// Driving a run
//------------------------------------------------------------------------------------
void on_present(std::function<void(std::size_t frame)> hook);
// After this many presents without an Esc from the script, Esc (27) is queued at every
// present, so a run always ends (also when it asks before quitting). 0 turns the guard
// off. The default is 100000.
void set_present_limit(std::size_t presents);
bool present_limit_reached();
// getch with an empty buffer would wait for ever; here it gets Esc and counts it.
std::size_t empty_getch_count();

//------------------------------------------------------------------------------------
// Frames
//------------------------------------------------------------------------------------
struct frame {
    std::array<std::uint8_t, dos::video_size> video;
    std::array<std::uint8_t, 768> dac;
    std::uint8_t at(int x, int y) const { return video[static_cast<std::size_t>(y) * 320 + x]; }
};
std::size_t present_count();
const std::vector<frame>& frames(); // the recorded frames, oldest first
const frame& last_frame();
void keep_frames(std::size_t n); // record at most the last n frames (0: record none)
frame current_video();           // video memory and DAC as they are now
// Writes an indexed PNG (8 bits per pixel, DAC expanded as the display does it).
bool write_png(const frame& f, const std::string& file_name);
bool read_png(const std::string& file_name, frame& f); // reads back what write_png wrote

short video_mode();                       // 3 (text) or 19
const std::string& window_title();        // the last title set, empty before any
std::size_t window_title_changes();       // how often the title was set to a new text
const std::vector<short>& mode_changes(); // every mode passed to _setvideomode, in order

//------------------------------------------------------------------------------------
// DAC and retrace
//------------------------------------------------------------------------------------
struct dac_write {
    std::uint64_t retrace; // retraces begun before the write
    bool in_retrace;       // whether the write came while the retrace bit was set
    bool interrupts_on;    // whether interrupts were enabled at the write
    unsigned first, count;
};
const std::vector<dac_write>& dac_writes();
std::uint64_t retrace_count(); // retraces begun so far
bool interrupts_enabled();
void set_in_retrace(bool in); // place the virtual beam in or out of a retrace
std::uint64_t port_reads();   // reads of port 0x3DA

//------------------------------------------------------------------------------------
// Console, allocation and the mouse driver
//------------------------------------------------------------------------------------
const std::string& console(); // everything printed so far
void clear_console();
struct text_position {
    short row, column;
};
text_position text_position_now();

void fail_allocation(std::size_t n);       // the nth allocation from now (1 = the next) fails
void fail_allocations_from(std::size_t n); // the nth and every later allocation fail
struct allocation {
    void* block;
    std::size_t bytes;
    int releases; // how often hfree was called on it
};
const std::vector<allocation>& allocations(); // in the order made (failed ones not listed)
std::size_t allocation_attempts();
std::size_t bad_releases(); // hfree of a block that is not live (never made, or freed)

// dos::keep_files calls `hook` (none: it keeps the files) and fails with the error it
// returns, unless that is 0: a test fails the storage, or looks at the folder just when the
// save asks for its files to be kept.
void on_keep_files(std::function<int()> hook);
// How often the editor asked for its copy of unsaved work to be kept (or its removal).
std::size_t unsaved_copies_kept();

struct driver_call {
    dos::mouse_regs in, out;
};
const std::vector<driver_call>& mouse_calls();

} // namespace headless
