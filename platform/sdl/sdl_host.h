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
#include <cstddef>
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

// The keyboard BIOS's shift flags (dos::bios_keyboard_flags) for SDL's modifier state: each
// Shift, Ctrl, Alt, Caps Lock and Num Lock on its own bit (SDL keeps no Scroll Lock state).
std::uint8_t bios_flags(std::uint16_t modifiers);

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
// pixel `scale` times side by side: column x lands at out[(x - first) * scale], and the same
// again in each of `rows` rows `pitch` pixels apart: every scaled row is stored from the same
// registers, which is cheaper than copying the first row into the others.
void expand_row(const std::uint8_t* row, int first, int last, const std::uint32_t* colors,
                int scale, std::uint32_t* out, int rows = 1, std::ptrdiff_t pitch = 0);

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
