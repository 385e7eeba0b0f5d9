/*******************************************************************************************
 *
 *   keys - the one table of the editor's keys
 *
 *   Each row is a line of the key list the user reads (in --help and in the README) and
 *   the codes that getch gives for its keys, each with the command it runs. The keyboard
 *   section finds its commands here; the help text is printed from here; a test holds the
 *   README's key table to it.
 *
 *   Codes: a key with an ASCII code gives that code; a key without one gives 0 and then
 *   its scan code (an extended code). Ctrl+letter gives the letter's control code, 1-26,
 *   and Ctrl+Shift+Z a code of its own (platform/platform.h); in a browser Cmd+Z and
 *   Cmd+Shift+Z give the same codes as Ctrl+Z and Ctrl+Shift+Z.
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
    noise_fill,
    flip_h,
    flip_v,
    rotate,
    cycling,
    save,
    load,
    undo,
    redo,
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
constexpr std::int16_t esc_code = 27;

// Every row, in the order they are listed.
std::span<const key_row> key_rows();

// The command of a code read by the keyboard section (command::none when it has none).
command command_of(std::int16_t code, bool extended);

// The key list as plain text for a terminal: one row a line, the keys in a column of their
// own, each line starting with `indent`.
std::string key_list_text(const char* indent);
