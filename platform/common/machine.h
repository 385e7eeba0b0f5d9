/*******************************************************************************************
 *
 *   machine - the emulated PC that every backend shares
 *
 *   Video memory, the DAC and the colors it shows, the graphics library, the keyboard
 *   buffer and the mouse driver behave the same on every backend, so they are written once,
 *   a file each in platform/common (video, dac, input; machine.cpp resets them). A backend
 *   supplies the host side through the backend_* hooks of platform/platform.h: how frames
 *   reach a window, where host input comes from, the clock and the sleeps.
 *
 *   Not part of the contract: only backends and the platform's own tests include this.
 *
 ********************************************************************************************/
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace machine {

//------------------------------------------------------------------------------------
// Hardware state
//------------------------------------------------------------------------------------
extern std::uint8_t video[dos::video_size]; // video memory at A000:0000
extern std::uint8_t dac[768];               // DAC registers, 6 bits per component
extern short mode;                          // current video mode (3 = text, 19 = graphics)
extern short requested_mode;                // the mode passed to the last _setvideomode
extern std::uint32_t dac_generation;        // counts DAC writes that changed something
// Counts writes into video memory: presents that changed it, drawing, mode sets.
extern std::uint32_t video_generation;
// The rows of video memory written since the backend last showed them (1) or not (0):
// present_frame marks the rows whose bytes changed, drawing and mode sets the rows they
// touch. A backend that compares video memory with what it shows needs to look only there.
extern std::uint8_t video_rows_written[dos::video_height];
extern std::uint32_t present_count; // counts present_frame calls
extern short text_row, text_column; // console text position (_settextposition)

// Resets every piece of emulated hardware to its power-on state (text mode, empty
// keyboard buffer, mouse driver reset, rand seeded with 1).
void reset();

//------------------------------------------------------------------------------------
// Keyboard buffer, filled by the backend from host input
//------------------------------------------------------------------------------------
void push_key(int code);      // a key with an ASCII code (1-255)
void push_extended(int scan); // a key without one: 0, then its scan code
void clear_keys();
int keys_waiting();
// The keyboard BIOS's shift flags (dos::bios_keyboard_flags): the backend sets them from
// the host's modifier state whenever it may have changed, before the input that comes with it.
extern std::uint8_t keyboard_flags;

// The DOS scan codes of the keys without an ASCII code, as the contract names them.
namespace scan = dos::scan;

//------------------------------------------------------------------------------------
// Mouse driver, fed by the backend from host input
//------------------------------------------------------------------------------------
struct mouse_driver_state {
    int hx = 320, y = 100; // position: half pixels 0-639, rows 0-199
    int buttons = 0;       // bit 0 left, bit 1 right, bit 2 middle
    int latched = 0;       // presses not yet seen by function 3
    // Buttons let go before the program could act on them (a tap, a touchpad's
    // tap-to-click), still reported down until they have lasted as a click of ordinary
    // length does: see short_press_reads and short_press_ms.
    int held_short = 0;
    std::int64_t pressed_at[3] = {}; // the clock (ms) at each button's last press
    int reads_down[3] = {};          // function 3 replies that showed it down since then
    int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
    std::uint16_t mask = 0, segment = 0, offset = 0; // the installed event handler
    bool in_handler = false;
};
extern mouse_driver_state mouse;

// A click the program's click gate accepts once and once only: down in two position reads
// (the gate refuses a button's first pass) and for 60 ms of the program's clock (the gate
// may need a few passes more right after another click; a held button repeats only some
// 80 ms after the accepted pass).
constexpr int short_press_reads = 2;
constexpr std::int64_t short_press_ms = 60;

void mouse_motion(int hx, int y); // the host pointer moved (driver coordinates, clamped)
void mouse_buttons(int buttons);  // the host buttons changed (bit 0 left, 1 right, 2 middle)

//------------------------------------------------------------------------------------
// Sleeping while nothing can change
//------------------------------------------------------------------------------------
// What present_frame found out about the pass that composed the frame, for the backend's
// backend_present. A pass is quiet when it took no input (no key, the same mouse reply as
// the pass before and no button in it, no other driver call), and its frame and the DAC
// are the ones the previous present showed. The next pass would then see exactly what this
// one saw and compose the same frame, until host input comes or the clock reaches a
// deadline the program named with dos::wake_at: the backend may sleep until either.
struct present_quiet {
    bool quiet = false;
    bool has_deadline = false;  // the program named a deadline in the pass
    std::uint32_t deadline = 0; // the earliest of them, an ftime millisecond count
};
extern present_quiet last_present;

// Host input the program has not seen: a key in the buffer, or a mouse position or button
// state that differs from the driver's last function 3 reply (or no reply yet, or an event
// handler installed, which sees every event).
bool input_waiting();

// Milliseconds from the ftime millisecond count `now` until last_present's deadline; 0 when
// it is due (counts compared modulo 2^32, so a deadline just behind `now` is due, not 49
// days away).
std::uint32_t ms_to_deadline(std::uint32_t now);

//------------------------------------------------------------------------------------
// The display's colors
//------------------------------------------------------------------------------------
// What the display shows for DAC entry `index` of `dac` (768 bytes, 6 bits a component):
// each component spread over 8 bits, as the DAC's converter spreads 0-63 over its range.
struct color8 {
    std::uint8_t r, g, b;
};
constexpr color8 display_color(const std::uint8_t* dac, unsigned index) {
    return {dos::dac_to_8bit(dac[index * 3]), dos::dac_to_8bit(dac[index * 3 + 1]),
            dos::dac_to_8bit(dac[index * 3 + 2])};
}

// Whether the processor runs AVX2 (only ever true on x86-64, outside Windows): the few loops
// over whole rows that pick 32-byte operations at run time ask this.
bool has_avx2();

// The hooks every backend writes are declared in platform/platform.h, with the checklist.

// Draws into video memory exactly as the graphics library does (used by _rectangle and
// _lineto; exposed for the backends' tests).
void plot(int x, int y, std::uint8_t color);

} // namespace machine
