/*******************************************************************************************
 *
 *   e2e_script - one input script, played to the desktop program and to the headless run
 *
 *   A script is a list of user actions in screen pixels of the 320 x 200 picture. The
 *   driver turns it into real X events (xdotool) for the desktop program; e2e_expect
 *   plays it to the editor under the headless backend. Both must end in the same state,
 *   so the script only says what can be reproduced exactly on both sides:
 *
 *     key NAME       a key by its X keysym name (p, Up, Next, plus, greater, ...)
 *     move X Y       the pointer to picture pixel (X, Y)
 *     tap B X Y      press button B (left, right) at (X, Y) for 70 ms: accepted exactly once
 *     hold B X Y     press it for 300 ms: accepted one or more times, so only for actions
 *                    that do the same when repeated (paint, pick, select, set a level)
 *     wait MS        nothing happens for MS milliseconds
 *
 *   Why those two presses: the click gate accepts a new press at its first or second
 *   sample, and repeats a held button no sooner than about 100 ms (seven passes at 70 Hz)
 *   after it accepted it. 70 ms lies between two passes and that repeat. Every press is
 *   followed by 350 ms without buttons, which leaves the gate in the same state on both
 *   sides: whatever the previous press left, the next one is accepted at its second
 *   sample at the latest.
 *
 ********************************************************************************************/
#pragma once

#include <string>
#include <vector>

namespace e2e {

constexpr int tap_ms = 70;
constexpr int hold_ms = 300;
constexpr int after_press_ms = 350;
constexpr int settle_ms = 500; // after the last action, before the picture is taken

struct step {
    enum kind_t { key, move, press, wait };
    kind_t kind = wait;
    std::string name; // key: the X keysym
    int button = 0;   // press: 1 left, 3 right (X numbering)
    int x = 0, y = 0; // move, press: picture pixel
    int ms = 0;       // press: how long the button stays down; wait: the pause
    int line = 0;     // where the step stands in the script file
};

struct script {
    std::vector<step> steps;
};

// Reads a script; false with `error` naming the line when something is not understood.
bool parse_script(const std::string& text, script& out, std::string& error);
bool read_script(const std::string& file_name, script& out, std::string& error);

// The getch codes the program receives for a key, by its X keysym name; empty for a key
// the scripts may not use (Escape among them: the driver ends the run with it).
std::vector<int> dos_codes(const std::string& keysym);

} // namespace e2e
