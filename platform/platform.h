/*******************************************************************************************
 *
 *   platform - the display and input services the program takes from its machine
 *
 *   The program was written for a VGA card in mode 0x13, the video BIOS, the keyboard
 *   BIOS, an int 0x33 mouse driver and a small DOS graphics library. This header is the
 *   one contract the editor and the kit use to reach all of that. Every backend
 *   (platform/headless, platform/sdl, platform/web) implements exactly this header and
 *   is chosen at link time.
 *
 *   The backends emulate what the hardware did, so the code above them stays DOS-shaped:
 *     - 64000 bytes of video memory, row-major 320 x 200, one palette index per pixel;
 *     - a 256-entry DAC whose components are masked to 6 bits;
 *     - a vertical retrace 70 times a second, seen through bit 3 of port 0x3DA;
 *     - getch codes with the two-code form (0, then the scan code) for extended keys;
 *     - a mouse driver that counts horizontal positions in half pixels (0-639).
 *
 *   The names starting with an underscore are the graphics library's own; they live in
 *   namespace dos, as does everything else here.
 *
 *   What is the same on every host is written once, in platform/common: the emulated PC
 *   (video memory, the DAC and its colors, the graphics library, the key queue, the mouse
 *   driver, rand), the host services built on the hooks (ftime, time, printf, halloc,
 *   hfree), and the pacer: the 70 Hz display worked out from a clock (the pacing of
 *   presents, the retrace on port 0x3DA). A backend is then only its hooks, listed first
 *   below: the checklist for bringing the editor to a new host. (The headless backend
 *   keeps a beam of its own that moves by port reads, so it writes inp, _disable and
 *   _enable instead of linking the pacer, and needs no clock or sleep.)
 *
 ********************************************************************************************/
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace dos {
struct mouse_regs;
}

namespace machine {

//------------------------------------------------------------------------------------
// To bring the editor to a new host, write these, and link the files of platform/common
// (platform_real_host_sources in platform/CMakeLists.txt; platform/sdl and platform/web do);
// two services of namespace dos below are each host's own too: set_window_title and
// keep_files
//------------------------------------------------------------------------------------
// Open the display for mode 19 (video memory and DAC already set), close it for text mode.
void backend_mode_changed(short old_mode, short new_mode);
// A frame is in video memory: call pacer::pace_present(), then show it in the DAC's colors.
void backend_present();
// Take waiting host input into the key queue and the mouse driver now; never blocks.
void backend_pump();
// getch found no key: block until host input brings one (or push Esc if none can come).
void backend_wait_key();
// The host's monotonic clock in nanoseconds, never going back: the pacer's time source.
std::uint64_t backend_now();
// Sleep until backend_now() reaches `t`, taking no input; return at once if it has.
void backend_sleep_until(std::uint64_t t);
// Sleep until `t` or until host input comes, taking it: true when input ended the wait.
// False when the time came (a host timer waking a hair early counts as the time); for a
// time already past, false at once, after giving the host its turn if it needs one. A `t`
// of pacer::forever waits for input only. Anything else the host asks meanwhile (a window
// uncovered) is done, and the wait goes on.
bool backend_wait(std::uint64_t t);
// Show `length` bytes of console text (NUL-terminated too) where the user sees it.
void backend_console(const char* text, std::size_t length);

//------------------------------------------------------------------------------------
// Written once for every real host by platform/common/real_host.cpp; the headless backend
// writes its own, to script the clock, record calls and make allocations fail
//------------------------------------------------------------------------------------
std::int64_t backend_calendar_ms(); // wall clock, ms since 1970: the one source of ftime, time
std::uint64_t backend_steady_ms();  // a clock in ms that only runs on: the source of steady_ms
void backend_mouse_call(const dos::mouse_regs& in, const dos::mouse_regs& out); // after int33
void backend_dac_written(unsigned first, unsigned count); // after a DAC block write
bool backend_may_allocate();                              // before an allocation; false: it fails
void backend_allocated(void* block, std::size_t bytes);   // after an allocation that succeeded
bool backend_may_release(void* block); // before a release; false: the block is left alone

} // namespace machine

namespace dos {

//------------------------------------------------------------------------------------
// Video mode and video memory
//------------------------------------------------------------------------------------
constexpr short mode_320x200x256 = 19; // 320 x 200, 256 colors (BIOS mode 0x13)
constexpr short mode_default = -1;     // the mode in force before the program started
constexpr short mode_text = 3;         // the text mode the program starts from
constexpr unsigned video_width = 320;
constexpr unsigned video_height = 200;
constexpr unsigned video_size = video_width * video_height;

// Selects a video mode. 19 opens the 320 x 200 display with video memory cleared to 0 and
// the BIOS's default 256 colors in the DAC; -1 returns to the mode before. Returns the
// number of text rows of the new mode, 0 when the mode is not available (never examined).
short _setvideomode(short mode);

// Copies 64000 bytes from `frame` into video memory offset 0 and lets the display show them.
// The backends on a real clock also pace the frame cycle here: one present per 70 Hz period.
void present_frame(const std::uint8_t* frame);

// Before present_frame(frame): which rows of `frame` were written since it was presented
// last, `rows` holding one byte a row (video_height), non-zero for a row that may differ.
// That present then compares only those rows with video memory. The hint holds for the
// next present alone, and only when `frame` is the frame presented last and nothing else
// wrote video memory since (the graphics library, a mode set); otherwise every row is
// compared, as without a hint. `rows` must stay as it is until that present.
void hint_frame_rows(const std::uint8_t* frame, const std::uint8_t* rows);

// Copies the 64000 bytes of video memory into `frame`.
void capture_frame(std::uint8_t* frame);

//------------------------------------------------------------------------------------
// The graphics library (drawing straight into video memory)
//------------------------------------------------------------------------------------
constexpr short rectangle_border = 2; // _rectangle: the one-pixel border only
constexpr short rectangle_fill = 3;   // _rectangle: border and interior

short _setcolor(short color);                                         // later shapes use `color`
short _rectangle(short kind, short x1, short y1, short x2, short y2); // corners included
void _moveto(short x, short y);                                       // sets the current position
short _lineto(short x, short y); // horizontal or vertical line to (x, y), both ends included
void _settextposition(short row, short column); // next console text starts at that cell

//------------------------------------------------------------------------------------
// VGA DAC and retrace
//------------------------------------------------------------------------------------
// Video BIOS int 0x10, AX = 0x1012: sets `count` DAC registers from `first` on, from
// `count` x 3 bytes of red, green, blue. Each component is masked to 6 bits.
void dac_write_block(unsigned first, unsigned count, const std::uint8_t* rgb);
// Video BIOS int 0x10, AX = 0x1017: reads `count` DAC registers back.
void dac_read_block(unsigned first, unsigned count, std::uint8_t* rgb);
// The 768 bytes the BIOS loads into the DAC when it sets mode 0x13.
void vga_default_palette(std::uint8_t rgb[768]);
// The display's expansion of a 6-bit DAC component to 8 bits (0 -> 0, 63 -> 255).
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
    v &= 63;
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

constexpr unsigned short input_status_port = 0x3DA;
constexpr std::uint8_t retrace_bit = 0x08;
// Reads an I/O port; only the VGA input status register (0x3DA) is emulated: bit 3 is set
// while the vertical retrace is in progress. A wait on it always ends: the backends make
// the retrace come, whether or not a clock runs or a window is visible.
std::uint8_t inp(unsigned short port);
void _disable(); // interrupts off
void _enable();  // interrupts on

//------------------------------------------------------------------------------------
// Keyboard
//------------------------------------------------------------------------------------
int kbhit(); // non-zero when a key is waiting; never blocks
int getch(); // next key code, no echo; extended keys give 0, then the scan code

// Ctrl+letter gives the letter's control code (1-26), whatever Shift does, as under DOS;
// only Ctrl+Shift+Z has a code of its own (Cmd+Shift+Z in a browser too): 30, which no
// other key gives.
constexpr int ctrl_shift_z = 30;

// The scan codes getch gives after the 0 of a key that has no ASCII code (the PC
// keyboard's own numbers for its keys, as the keyboard BIOS hands them on).
namespace scan {
constexpr int f1 = 0x3B, f10 = 0x44, home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B,
              right = 0x4D, end = 0x4F, down = 0x50, page_down = 0x51, insert = 0x52, del = 0x53;
}

// Keyboard BIOS int 0x16, AH = 0x02: the shift flags (the byte at 0040:0017), what is held
// or locked now. A program reads Shift held during a click here, and Caps Lock.
std::uint8_t bios_keyboard_flags();
constexpr std::uint8_t right_shift_flag = 0x01;
constexpr std::uint8_t left_shift_flag = 0x02;
constexpr std::uint8_t ctrl_flag = 0x04;
constexpr std::uint8_t alt_flag = 0x08;
constexpr std::uint8_t scroll_lock_flag = 0x10;
constexpr std::uint8_t num_lock_flag = 0x20;
constexpr std::uint8_t caps_lock_flag = 0x40;
constexpr std::uint8_t insert_flag = 0x80;
constexpr std::uint8_t shift_flags = right_shift_flag | left_shift_flag;

//------------------------------------------------------------------------------------
// Clock and random numbers
//------------------------------------------------------------------------------------
struct timeb {
    std::int32_t time;     // seconds since 1970
    std::uint16_t millitm; // milliseconds, 0-999
    std::int16_t timezone; // not used
    std::int16_t dstflag;  // not used
};
void ftime(timeb* tp); // current wall-clock time
// Milliseconds of a clock that runs steadily on from an arbitrary start, whatever is done
// to the wall clock (set by hand, stepped by a time service). It tells such a step from
// time that passed; it stands still while the machine is suspended, so a suspend counts
// as a step.
std::uint64_t steady_ms();
std::int32_t time(std::int32_t* t); // calendar time in seconds
void srand(unsigned seed);          // seeds rand
int rand();                         // 0-32767

// The program has something to do once the millisecond count of ftime (time x 1000 +
// millitm, modulo 2^32) reaches `ms`: a cycling step, a message to take down. A frame cycle
// with nothing else to do then sleeps until input comes or until the earliest such moment,
// instead of running passes that change nothing. Said in every pass that has the timer
// (the earliest of a pass counts); each present forgets what the pass before said. A
// program that never calls it runs its passes as before whenever input or a change of
// the picture keeps it busy, and sleeps until input otherwise.
void wake_at(std::uint32_t ms);

//------------------------------------------------------------------------------------
// The window
//------------------------------------------------------------------------------------
// The title the window (or the browser page) shows; a window opened later takes the last
// one set.
void set_window_title(const char* title);

//------------------------------------------------------------------------------------
// The host's storage
//------------------------------------------------------------------------------------
// Makes the data files just written in the current folder last in the host's persistent
// storage, and returns once they do: true then; false when they do not, with the reason in
// `*error` (an errno value, or one of the two below). Called after a save has put the whole
// set in the folder, before the save is reported. The desktop's folder is on disk, and the
// safe write has synced it already: always true there. The browser page keeps the folder
// in memory and writes its data files to the browser's storage as one set, all or nothing.
bool keep_files(int* error);
// The editor's copy of unsaved work (recovery_file) has just been written or removed in the
// current folder: the host's storage follows, without holding the program up. Nothing to do
// for a folder on disk; the browser page stores the copy, or drops it, on its own.
void keep_unsaved_copy();
// A later instance of the program (another browser tab) owns the storage now: this one
// writes nothing more.
constexpr int storage_taken_over = -20;
// The storage did not take the files (for no reason the system names).
constexpr int storage_not_kept = -21;

//------------------------------------------------------------------------------------
// Console output and allocation
//------------------------------------------------------------------------------------
// Formatted output to the console (standard output); returns the number of characters.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Huge allocation: count x size bytes, zero-filled, or null when it cannot be had.
void* halloc(long count, std::size_t size);
void hfree(void* block); // releases a block from halloc; null is ignored

//------------------------------------------------------------------------------------
// Mouse driver (int 0x33)
//------------------------------------------------------------------------------------
struct mouse_regs {
    std::uint16_t ax, bx, cx, dx, es;
};
// Calls the mouse driver with the registers in `in`; the reply is in `out`. Functions:
// 0 reset, 3 read position and buttons, 4 set position, 7 and 8 horizontal and vertical
// limits, 0x14 exchange event handlers (CX mask, ES:DX far address of the handler).
void int33(const mouse_regs& in, mouse_regs& out);

// A far address (segment:offset) that the driver can call back. The platform keeps the
// procedures it has handed out; 0:0 is the null address.
using far_proc = void (*)();
void far_address(far_proc proc, std::uint16_t& segment, std::uint16_t& offset);

} // namespace dos
