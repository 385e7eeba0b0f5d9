/*******************************************************************************************
 *
 *   mouse_commands - the click gate and the left and right button tables
 *
 *   The buttons and position are those read_mouse sampled at the end of the previous
 *   pass. Both buttons share one gate: a click is accepted once the gate's measure has
 *   grown 250 past its value at the last accepted click. Each closed run adds all the
 *   time since that click, so a held button repeats at a pace that depends on the pass
 *   rate as well as on the clock.
 *
 *   Beside the gate, a left button held after a paint in the editing grid draws a stroke:
 *   in every pass, the cells of the pixels on the straight line from the pointer's last
 *   reading to this one are painted, so a fast drag leaves no gaps between the gate's repeats.
 *Shift (the keyboard BIOS's flags) turns a click in the grid into a region fill and a drop on the
 *   map into a stamp that keeps the tile carried.
 *
 ********************************************************************************************/
#include "editor/mouse_commands.h"

#include "editor/document.h"
#include "editor/history.h"
#include "editor/layout.h"
#include "editor/transforms.h"
#include "editor/views.h"
#include "kit/mouse.h"
#include "kit/palette.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>

std::uint32_t mouse_timer = 0;
std::uint32_t max_mouse_timer = 50;
std::uint32_t old_mouse_timer = 0;

bool click_gate() {
    read_clock();
    const std::uint32_t now = clock_count();
    if (!measure_reached(mouse_timer, max_mouse_timer, 250)) {
        // The first run after start-up adds the whole count (the last click is "at 0"),
        // which can be nearly 2^32 and so look, once added, like a measure still short of
        // the limit. Half of 2^32 reaches it as surely and cannot look short.
        mouse_timer += std::min(now - old_mouse_timer, std::uint32_t{1} << 31);
        return false;
    }
    old_mouse_timer = now;
    max_mouse_timer = mouse_timer + 250;
    return true;
}

namespace {

using namespace layout;

constexpr unsigned map_side = datafile::map_side;

// Offsets from a panel's corner; the caller has tested that the pointer lies inside it.
unsigned from_left(const rect& r) {
    return mouse_x - static_cast<unsigned>(r.x1);
}
unsigned from_top(const rect& r) {
    return mouse_y - static_cast<unsigned>(r.y1);
}

unsigned grid_column() {
    return from_left(tile_grid) / grid_cell;
}
unsigned grid_row() {
    return from_top(tile_grid) / grid_cell;
}
unsigned thumbnail_index() {
    return (from_top(map_panel) / thumbnail) * thumbnails_per_row +
           from_left(map_panel) / thumbnail;
}
unsigned map_index() {
    return (from_top(map_panel) / map_cell) * map_side + from_left(map_panel) / map_cell;
}
unsigned strip_slot_index() {
    return from_left(tile_strip) / strip_slot;
}
unsigned swatch_index() {
    return (from_top(palette_panel) / swatch_height) * swatches_per_row +
           from_left(palette_panel) / swatch_width;
}
std::uint8_t bar_level() {
    return static_cast<std::uint8_t>(bar_level_base - mouse_y);
}

bool shift_held() {
    return (dos::bios_keyboard_flags() & dos::shift_flags) != 0;
}

//------------------------------------------------------------------------------------
// The stroke of a held left button in the editing grid
//------------------------------------------------------------------------------------
bool stroke = false;
int stroke_x = 0, stroke_y = 0; // the pointer's last reading, screen pixels

int floor_div(int a, int b) {
    return a >= 0 ? a / b : -((b - 1 - a) / b);
}

void start_stroke() {
    stroke = true;
    stroke_x = mouse_x;
    stroke_y = mouse_y;
}

// Paints the grid cells of the pixels on the straight line from the last reading to this
// one: the cells the pointer passed over. The first cell was painted already; pixels off
// the grid are passed over.
void continue_stroke(const editing_state& s) {
    const int to_x = mouse_x, to_y = mouse_y;
    int x = stroke_x, y = stroke_y;
    const int dx = std::abs(to_x - x), dy = -std::abs(to_y - y);
    const int sx = x < to_x ? 1 : -1, sy = y < to_y ? 1 : -1;
    int error = dx + dy;
    int last_column = floor_div(x - tile_grid.x1, grid_cell);
    int last_row = floor_div(y - tile_grid.y1, grid_cell);
    while (x != to_x || y != to_y) {
        const int e2 = 2 * error;
        if (e2 >= dy) error += dy, x += sx;
        if (e2 <= dx) error += dx, y += sy;
        const int column = floor_div(x - tile_grid.x1, grid_cell);
        const int row = floor_div(y - tile_grid.y1, grid_cell);
        if (column == last_column && row == last_row) continue;
        last_column = column, last_row = row;
        if (in_rect(static_cast<unsigned>(x), static_cast<unsigned>(y), tile_grid))
            update_tile(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row),
                        s.current_tile, s.current_color);
    }
    stroke_x = to_x;
    stroke_y = to_y;
}

void set_component(const editing_state& s, int component) {
    palette[s.current_color * 3 + component] = bar_level();
    set_palette();
}

void left_click(editing_state& s) {
    const unsigned x = mouse_x, y = mouse_y;
    if (in_rect(x, y, tile_grid)) {
        const auto column = static_cast<std::int16_t>(grid_column());
        const auto row = static_cast<std::int16_t>(grid_row());
        if (shift_held()) {
            if (fill_region(s.current_tile, column, row, s.current_color) != 0)
                update_tile_grid(s.current_tile);
        } else {
            update_tile(column, row, s.current_tile, s.current_color);
            start_stroke();
        }
    } else if (s.tile_set_shown && in_rect(x, y, map_panel)) {
        const auto n = static_cast<std::uint8_t>(thumbnail_index());
        if (!s.object) {
            s.object = 1;
            s.object_carried = n;
        } else {
            // As on the strip: a copy of the carried tile's pixels, into any of the 256.
            watch_tile(n);
            copy_tile(s.object_carried, n);
            update_tile_grid(s.current_tile);
            s.object = 0;
        }
    } else if (in_rect(x, y, tile_strip)) {
        auto slot_tile = static_cast<std::uint8_t>(s.current_page + strip_slot_index());
        if (!s.object) {
            s.object = 1;
            s.object_carried = slot_tile;
        } else {
            // Dropped on the strip: a copy of the carried tile's pixels as they are now.
            copy_tile(s.object_carried, slot_tile);
            update_tile_grid(s.current_tile);
            s.object = 0;
        }
    } else if (in_rect(x, y, map_panel)) {
        if (!s.object) {
            s.object = 1;
            s.object_carried = map[map_index()];
        } else {
            // Dropped on the map: a reference; no pixels change. With Shift it stays carried,
            // to stamp it into more cells.
            map[map_index()] = s.object_carried;
            if (!shift_held()) s.object = 0;
        }
    } else if (in_rect(x, y, palette_panel)) {
        s.current_color = static_cast<std::uint8_t>(swatch_index());
    } else if (in_rect(x, y, red_bar)) {
        set_component(s, 0);
    } else if (in_rect(x, y, green_bar)) {
        set_component(s, 1);
    } else if (in_rect(x, y, blue_bar)) {
        set_component(s, 2);
    } else if (in_rect(x, y, clear_button)) {
        clear_tile(s.current_tile);
        update_tile_grid(s.current_tile);
    } else if (in_rect(x, y, rotate_button)) {
        rotate(s.current_tile);
        update_tile_grid(s.current_tile);
    } else if (in_rect(x, y, flip_h_button)) {
        hflip(s.current_tile);
        update_tile_grid(s.current_tile);
    } else if (in_rect(x, y, flip_v_button)) {
        vflip(s.current_tile);
        update_tile_grid(s.current_tile);
    } else if (in_rect(x, y, z_fill_button)) {
        noise_fill(s.current_tile, s.current_color);
        update_tile_grid(s.current_tile);
    } else if (in_rect(x, y, left_arrow)) {
        if (s.current_tile != 0) --s.current_tile;
        update_tile_grid(s.current_tile);
        if (s.current_tile < s.current_page) --s.current_page;
    } else if (in_rect(x, y, right_arrow)) {
        if (s.current_tile != last_tile_number) ++s.current_tile;
        update_tile_grid(s.current_tile);
        if (s.current_tile > s.current_page + last_strip_slot) ++s.current_page;
    }
}

void right_click(editing_state& s) {
    const unsigned x = mouse_x, y = mouse_y;
    if (in_rect(x, y, tile_grid)) {
        s.current_color = tile_color(s.current_tile, static_cast<std::int16_t>(grid_column()),
                                     static_cast<std::int16_t>(grid_row()));
    } else if (in_rect(x, y, map_panel)) {
        s.current_tile =
            s.tile_set_shown ? static_cast<std::uint8_t>(thumbnail_index()) : map[map_index()];
        s.current_page = strip_start_showing(s.current_tile, s.current_page);
        update_tile_display(s.current_tile, s.current_page);
        update_tile_grid(s.current_tile);
    } else if (in_rect(x, y, tile_strip)) {
        s.current_tile = static_cast<std::uint8_t>(s.current_page + strip_slot_index());
        update_tile_display(s.current_tile, s.current_page);
        update_tile_grid(s.current_tile);
    }
}

} // namespace

namespace {

void button_commands(editing_state& s) {
    if (mouse_1) {
        // The stroke follows the pointer in every pass, whatever the gate says.
        if (stroke) continue_stroke(s);
        if (!click_gate()) return;
        left_click(s);
    }
    if (mouse_2) {
        if (!click_gate()) return;
        right_click(s);
    }
}

} // namespace

void mouse_section(editing_state& s) {
    // All that the buttons change while they stay down is one step of the history.
    if (!mouse_1) stroke = false;
    if (!mouse_1 && !mouse_2) {
        close_step();
        return;
    }
    watch_changes(s);
    button_commands(s);
    note_changes();
}

void forget_stroke() {
    stroke = false;
}
