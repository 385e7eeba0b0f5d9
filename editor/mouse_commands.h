/*******************************************************************************************
 *
 *   mouse_commands - the click gate and the left and right button tables
 *
 ********************************************************************************************/
#pragma once

#include "editor/document.h"

#include <cstdint>

extern std::uint32_t mouse_timer;     // the gate's accumulated measure
extern std::uint32_t max_mouse_timer; // the measure at which the gate opens
extern std::uint32_t old_mouse_timer; // clock count at the last accepted click

// Runs the click gate once; true when the click is accepted.
bool click_gate();

// The mouse section of the frame cycle: at most one left-button and, if the gate lets it,
// one right-button command, from the state read_mouse left in the previous pass.
void mouse_section(editing_state& s);

// Program start: no stroke is under way.
void forget_stroke();
