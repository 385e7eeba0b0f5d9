/*******************************************************************************************
 *
 *   sdl_window - what the desktop window's drawing (sdl_video.cpp) and its input
 *   (sdl_input.cpp) share
 *
 *   The window and the picture drawn in it, kept by sdl_video.cpp; the input side resizes,
 *   uncovers and toggles it, and shows the frame while it waits. Not part of any contract:
 *   only platform/sdl includes this.
 *
 ********************************************************************************************/
#pragma once

#include "platform/common/machine.h"
#include "platform/sdl/sdl_host.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sdl_window {

using sdl_host::picture_height;
using sdl_host::picture_width;

//------------------------------------------------------------------------------------
// State of the window (sdl_video.cpp)
//------------------------------------------------------------------------------------
struct window_state {
    bool video_up = false; // SDL's video subsystem is initialised
    SDL_Window* window = nullptr;
    bool fullscreen = false;
    std::string title = "Tile Editor"; // the program may set it before the window opens

    SDL_Surface* surface = nullptr; // the surface we last drew into
    int surface_width = 0, surface_height = 0;
    sdl_host::viewport view;
    bool repaint = true;  // the whole surface must be drawn again (new, resized)
    bool exposed = false; // the window lost its contents: push the surface again

    bool colors_valid = false;
    std::uint32_t colors_generation = 0;        // machine::dac_generation the table was made from
    std::uint32_t shown_video = 0;              // machine::video_generation `shown` was made from
    std::array<std::uint8_t, 768> colors_dac{}; // the DAC the table was made from
    std::array<std::uint32_t, 256> colors{};
    std::array<std::uint8_t, dos::video_size> shown{}; // the frame on the window now
    // The colors each row of `shown` holds, or more (see show_frame); exact when marked.
    std::array<sdl_host::color_set, picture_height> row_colors{};
    std::array<bool, picture_height> row_colors_exact{};
    std::vector<std::uint8_t> line; // one scaled row in window pixels, for clipped rows

    // show_frame's lists, kept here rather than set up again on every present.
    struct pending_row {
        int y = 0;
        sdl_host::span columns;
        bool drawn = false; // its pixels differ from `shown` (not only its colors)
    };
    std::array<pending_row, picture_height> pending{};
    std::array<SDL_Rect, picture_height> rects{}; // one per run of rows

    sdl_host::backend_stats stats;
};

extern window_state host;

// Brings the window up to date with video memory and the DAC (sdl_video.cpp).
void show_frame();
// Alt+Enter: the window to the whole desktop and back (sdl_video.cpp).
void toggle_fullscreen();

// Takes the host events waiting, without blocking (sdl_input.cpp).
void take_events();
// The input of a window just opened: no button down, no key pressed (sdl_input.cpp).
void reset_input();

} // namespace sdl_window
