/*******************************************************************************************
 *
 *   sdl_host - the desktop backend's inner parts that need no display
 *
 *   The desktop backend (platform/sdl) turns a window, the host keyboard and mouse and the
 *   host clocks into the PC the program expects. What can be worked out without a window
 *   lives here as small functions, so the tests check them as tables:
 *     - the integer scale of the picture and where it sits in a window (letterbox bars);
 *     - window coordinates to mouse driver coordinates;
 *     - SDL key and text events to DOS getch codes;
 *     - the virtual 70 Hz display: periods, the retrace at the end of each, the pacing of
 *       presents;
 *     - whether SDL found a real display or fell back to one that shows nothing;
 *     - the pieces of a present: which columns of a row changed, which colors a row shows,
 *       a row turned into scaled 32-bit window pixels.
 *
 *   The last section reaches into the running backend, for its own tests only.
 *
 ********************************************************************************************/
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

namespace sdl_host {

//------------------------------------------------------------------------------------
// Picture placement
//------------------------------------------------------------------------------------
constexpr int picture_width = 320;
constexpr int picture_height = 200;

// The largest whole scale at which 320 x 200 fits an area of the desktop; at least 1.
int choose_scale(int desktop_width, int desktop_height);

// Where the picture sits in a drawable of the given size: at the largest whole scale that
// fits (at least 1), centred, the rest left as bars. x and y are negative only when the
// drawable is smaller than 320 x 200.
struct viewport {
    int x = 0, y = 0; // top-left corner of the picture in the drawable
    int scale = 1;    // drawable pixels per picture pixel, both ways
};
viewport fit_viewport(int width, int height);

// A pointer at (x, y) in drawable pixels, in mouse driver coordinates: x in half pixels
// 0-639, y in rows 0-199. Over a bar the pointer maps to the nearest edge of the picture.
struct driver_point {
    int hx = 0, y = 0;
};
driver_point drawable_to_driver(int x, int y, const viewport& v);

//------------------------------------------------------------------------------------
// Keyboard
//------------------------------------------------------------------------------------
// What a key press means to the program.
struct key_action {
    enum kind_t {
        none,              // nothing: its character (if any) comes with the text event
        ascii,             // getch gives `code`
        extended,          // getch gives 0, then `code` (a scan code)
        toggle_fullscreen, // Alt+Enter: the backend's own, the program never sees it
    };
    kind_t kind = none;
    int code = 0;
    bool operator==(const key_action&) const = default;
};
// A key press (SDL_KEYDOWN, repeats included) with the modifiers held at that moment.
key_action translate_key(SDL_Keycode key, std::uint16_t modifiers);

// The getch codes of a text event (SDL_TEXTINPUT, UTF-8), given the modifiers of the key
// press that produced it. Characters outside printable ASCII are dropped, and so is the
// whole text when Alt or Ctrl is held alone (their key press speaks for the key).
std::vector<int> translate_text(const char* utf8, std::uint16_t modifiers);

//------------------------------------------------------------------------------------
// The virtual 70 Hz display (times in nanoseconds of a monotonic clock)
//------------------------------------------------------------------------------------
constexpr std::uint64_t ns_per_second = 1'000'000'000;
constexpr std::uint64_t refresh_rate = 70;
// The vertical retrace closes each period; a presented frame is shown from the start of
// the next one, as the beam begins a new scan.
constexpr std::uint64_t retrace_length = 1'400'000;

std::uint64_t period_of(std::uint64_t t);         // the period containing t (0 from t = 0)
std::uint64_t period_start(std::uint64_t period); // its first nanosecond

// The beam alternates between two phases: phase 2n is the display part of period n, phase
// 2n + 1 its retrace.
std::uint64_t beam_phase(std::uint64_t t);
std::uint64_t phase_start(std::uint64_t phase);
constexpr bool in_retrace(std::uint64_t phase) {
    return (phase & 1) != 0;
}

// What the port read does, given the phase the previous read returned and the time now:
// when the beam has not moved on since, the caller is polling in a loop, so it sleeps
// until `wake` and gets the next phase; otherwise it gets the phase of now at once.
struct port_poll {
    std::uint64_t phase = 0;
    std::uint64_t wake = 0; // 0: no sleep
};
port_poll poll_port(std::uint64_t previous_phase, std::uint64_t t);

// The period a present shows in, given the period of the previous one: the next period,
// waited for until it starts (`wake`), or, when the program is late, the current period
// at once (no burst to catch up).
struct present_slot {
    std::uint64_t period = 0;
    std::uint64_t wake = 0; // 0: no wait
};
present_slot next_present(std::uint64_t previous_period, std::uint64_t t);

//------------------------------------------------------------------------------------
// Start-up
//------------------------------------------------------------------------------------
// True when SDL settled on a video driver that shows nothing (offscreen, dummy) although
// nobody asked for one: `requested` is the SDL_VIDEODRIVER setting, null when unset.
bool display_missing(const char* driver, const char* requested);

//------------------------------------------------------------------------------------
// Presenting a frame
//------------------------------------------------------------------------------------
// Columns [first, last) of a row; empty when first == last.
struct span {
    int first = 0, last = 0;
    bool empty() const { return first >= last; }
    bool operator==(const span&) const = default;
};

// The smallest span holding every column where `now` differs from `before` (rows of `width`
// bytes); {0, 0} when they are equal. The pointer or a text field changes a few columns of
// a row, and only those need converting to the window's pixels.
span changed_span(const std::uint8_t* now, const std::uint8_t* before, int width);

// A set of DAC entries: those a row of the window shows, those a DAC write changed. Rows
// are chosen for a redraw after a DAC change by intersecting sets, four word ANDs a row,
// instead of looking up every pixel of the picture.
struct color_set {
    std::array<std::uint64_t, 4> words{};

    void add(std::uint8_t index) { words[index >> 6] |= std::uint64_t{1} << (index & 63); }
    void add(const std::uint8_t* pixels, int count);
    bool has(std::uint8_t index) const { return (words[index >> 6] >> (index & 63) & 1) != 0; }
    bool intersects(const color_set& other) const {
        return ((words[0] & other.words[0]) | (words[1] & other.words[1]) |
                (words[2] & other.words[2]) | (words[3] & other.words[3])) != 0;
    }
};

// Turns columns [first, last) of an 8-bit row into 32-bit pixels through `colors`, each
// pixel `scale` times side by side: column x lands at out[(x - first) * scale].
void expand_row(const std::uint8_t* row, int first, int last, const std::uint32_t* colors,
                int scale, std::uint32_t* out);

//------------------------------------------------------------------------------------
// The running backend, for its tests
//------------------------------------------------------------------------------------
struct backend_stats {
    std::uint64_t frames_shown = 0;   // frames that reached the window
    std::uint64_t rows_converted = 0; // picture rows converted to the window's pixels
    std::uint64_t last_period = 0;    // the period of the last present
};
backend_stats stats();
SDL_Window* window(); // null while no window is open
viewport current_viewport();

} // namespace sdl_host
