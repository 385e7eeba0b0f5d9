/*******************************************************************************************
 *
 *   editor - the tile editor's run: start-up, the frame cycle, the keyboard, shutdown
 *
 *   The editing state (editor/document.h) belongs to the run and is handed to the views
 *   and the command sections as arguments.
 *
 ********************************************************************************************/
#pragma once

#include "editor/document.h"

// The editor's whole run. Returns the process exit status: 0 after Esc, 1 when start-up
// failed (an allocation or the font file) before the video mode changed.
int run_editor();

// The state of the run in progress, or of the last run once it has ended.
const editing_state& editing();

// Puts every global of the program back to its value at program start (run_editor does
// this first, so a run in the same process as an earlier one starts like the first).
void start_values();

// Installs the arrow pointer, reads the mouse once and draws the pointer.
void init_mouse();

// One key from the keyboard buffer, if any: the keyboard section of the frame cycle.
void keyboard_section(editing_state& s);
