/*******************************************************************************************
 *
 *   keys - the one table of the editor's keys, and the one list of its mouse actions
 *
 *   Each row is a line of the key list the user reads (in --help, in the README and in the
 *   browser page's help) and the codes that getch gives for its keys, each with the command
 *   it runs. The keyboard section finds its commands here; the help text is printed from
 *   here; a test holds the README's key table to it. The mouse rows are the same for the
 *   mouse: what each button does where the pointer is, as the user reads it (the mouse
 *   section's own tables act on layout rectangles, editor/mouse_commands.cpp).
 *
 *   Codes: a key with an ASCII code gives that code; a key without one gives 0 and then
 *   its scan code (an extended code). Ctrl+letter gives the letter's control code, 1-26,
 *   and Ctrl+Shift+Z a code of its own (platform/platform.h); in a browser Cmd+Z,
 *   Cmd+Shift+Z, Cmd+C and Cmd+V give the same codes as Ctrl+Z, Ctrl+Shift+Z, Ctrl+C and
 *   Ctrl+V.
 *
 ********************************************************************************************/
#pragma once

#include "platform/platform.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

enum class command : std::uint8_t {
    none,
    cursor_up,
    cursor_down,
    cursor_left,
    cursor_right,
    page_up,
    page_down,
    paint,
    pick_color,
    next_color,
    previous_color,
    next_tile,
    previous_tile,
    fill,
    region_fill,
    noise_fill,
    flip_h,
    flip_v,
    rotate,
    cycling,
    save,
    load,
    tile_set,
    copy,
    paste,
    undo,
    redo,
    recover,
    quit,
};

struct key_binding {
    std::int16_t code = 0;
    bool extended = false; // the second code of a key without an ASCII code
    command what = command::none;
};

struct key_row {
    const char* keys; // as the user reads them; `x` marks a key typed as that character
    const char* does;
    std::array<key_binding, 4> bindings{}; // unused ones run command::none
};

constexpr std::int16_t undo_code = 26;                        // Ctrl+Z
constexpr std::int16_t redo_code = 25;                        // Ctrl+Y
constexpr std::int16_t redo_shifted_code = dos::ctrl_shift_z; // Ctrl+Shift+Z
constexpr std::int16_t recover_code = 18;                     // Ctrl+R
constexpr std::int16_t esc_code = 27;
constexpr std::int16_t copy_code = 3;   // Ctrl+C
constexpr std::int16_t paste_code = 22; // Ctrl+V

// Every row, in the order they are listed.
std::span<const key_row> key_rows();

// The command of a code read by the keyboard section (command::none when it has none).
command command_of(std::int16_t code, bool extended);

// The key list as plain text for a terminal: one row a line, the keys in a column of their
// own, each line starting with `indent`.
std::string key_list_text(const char* indent);

struct mouse_row {
    const char* where; // a part of the screen; `x` marks a name the screen shows
    const char* left;  // what the left button does there
    const char* right; // what the right button does there, "" when nothing
};

// Every mouse row, in the order they are listed.
std::span<const mouse_row> mouse_rows();

// The mouse list as plain text for a terminal: a line per button that acts, the part of the
// screen in a column of its own on the first, each line starting with `indent`.
std::string mouse_list_text(const char* indent);

// A text as plain text: the backticks that mark keys and names taken out.
std::string plain_text(const char* text);

// The rows as lines of tab-separated fields (keys, does; where, left, right), backticks
// kept: the browser page builds its help from them. No field holds a tab or a line break.
std::string key_rows_lines();
std::string mouse_rows_lines();
