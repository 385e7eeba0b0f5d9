/*******************************************************************************************
 *
 *   machine_parts - what the parts of the emulated PC share among themselves
 *
 *   The machine is written as one file per part (video.cpp, dac.cpp, input.cpp) and
 *   machine.cpp, which resets them all and keeps the watch on each pass. This header joins
 *   them; the backends see only machine.h.
 *
 ********************************************************************************************/
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace machine {

// What the program has seen of its input since the last present, and the deadline it named
// (machine.cpp): present_frame reads it to tell a quiet pass, and every part that hands
// the program something new marks it.
struct pass_watch {
    bool took_input = true;             // a key, a new mouse reply or another driver call
    std::uint32_t shown_generation = 0; // dac_generation at the last present
    bool has_deadline = false;
    std::uint32_t deadline = 0;
    bool replied = false;    // function 3 has been called
    dos::mouse_regs reply{}; // its last reply (bx, cx, dx)
};
extern pass_watch watch;

// Each part back to its power-on state, for reset().
void reset_video(); // video.cpp: text mode, video memory cleared, graphics library state
void reset_dac();   // dac.cpp: the BIOS's default colors
void reset_input(); // input.cpp: empty keyboard buffer, mouse driver reset

} // namespace machine
