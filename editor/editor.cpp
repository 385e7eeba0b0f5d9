/*******************************************************************************************
 *
 *   editor - the tile editor's run: start-up, the frame cycle, the keyboard, shutdown
 *
 *   One pass of the frame cycle shows the frame the previous pass composed, erases the
 *   overlays with the values they were drawn with, acts on at most one mouse command and
 *   at most one key, reads the mouse, redraws the panels that change every pass and draws
 *   the overlays again. A frame composed by the pass that reads Esc is never shown.
 *
 ********************************************************************************************/
#include "editor/editor.h"

#include "editor/document.h"
#include "editor/file_commands.h"
#include "editor/files.h"
#include "editor/history.h"
#include "editor/installed_defaults.h"
#include "editor/keys.h"
#include "editor/layout.h"
#include "editor/message_row.h"
#include "editor/mouse_commands.h"
#include "editor/recovery.h"
#include "editor/session.h"
#include "editor/transforms.h"
#include "editor/views.h"
#include "kit/font.h"
#include "kit/graphics.h"
#include "kit/mouse.h"
#include "kit/palette.h"
#include "platform/platform.h"

#include <cstring>
#include <string>

namespace {

editing_state state;

constexpr std::int16_t esc = esc_code;
constexpr std::int16_t tile_side = datafile::tile_side; // the cursor's columns and rows

// The tile clipboard: the pixels of the tile Ctrl+C copied, as they were then.
std::uint8_t clipboard[256];
std::uint8_t clipboard_tile = 0; // the tile they were copied from
bool clipboard_full = false;

// The arrow pointer: outline 1, fill 7, 0 transparent; its tip is the hot spot.
constexpr std::uint8_t arrow[pointer_bytes] = {
    1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    1, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    1, 7, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    1, 7, 7, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    1, 7, 7, 7, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    1, 7, 7, 7, 7, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    1, 7, 7, 7, 7, 7, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, //
    1, 7, 7, 7, 7, 7, 7, 7, 1, 0, 0, 0, 0, 0, 0, 0, //
    1, 7, 7, 7, 7, 7, 7, 7, 7, 1, 0, 0, 0, 0, 0, 0, //
    1, 7, 7, 7, 7, 7, 7, 7, 7, 7, 1, 0, 0, 0, 0, 0, //
    1, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 1, 0, 0, 0, 0, //
    1, 7, 7, 7, 7, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, //
    1, 7, 7, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    1, 7, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    1, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
    1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
};

void copy_current_tile(const editing_state& s) {
    std::memcpy(clipboard, tile[s.current_tile], sizeof clipboard);
    clipboard_tile = s.current_tile;
    clipboard_full = true;
    show_message("copied " + std::to_string(clipboard_tile));
}

void paste_into_current_tile(const editing_state& s) {
    if (!clipboard_full) {
        show_message("nothing copied");
        return;
    }
    std::memcpy(tile[s.current_tile], clipboard, sizeof clipboard);
    update_tile_grid(s.current_tile);
    std::string text =
        "pasted " + std::to_string(clipboard_tile) + " to " + std::to_string(s.current_tile);
    // Two numbers of three digits make 17 characters: the row shows the copied tile's, the
    // info column already shows the current one.
    if (text.size() > message_characters)
        text = "pasted " + std::to_string(clipboard_tile) + " here";
    show_message(text);
}

// An upper-case letter has no command; one whose lower case has, typed with Caps Lock on,
// was meant as that command: the row says why nothing happened.
void tell_caps_lock(std::int16_t key) {
    if (key < 'A' || key > 'Z') return;
    if (!(dos::bios_keyboard_flags() & dos::caps_lock_flag)) return;
    if (command_of(static_cast<std::int16_t>(key - 'A' + 'a'), false) == command::none) return;
    show_message("Caps Lock is on");
}

// The current color and its levels, as the row tells them.
struct color_reading {
    std::uint8_t color, red, green, blue;
    bool operator==(const color_reading&) const = default;
};

color_reading read_color(std::uint8_t color) {
    const std::uint8_t* levels = palette + color * 3;
    return {color, levels[0], levels[1], levels[2]};
}

// "color 37 12 40 63"; where that is longer than the row, the word shrinks to "col", so
// "col 255 63 63 63" still fits.
std::string color_text(const color_reading& c) {
    const std::string numbers = std::to_string(c.color) + ' ' + std::to_string(c.red) + ' ' +
                                std::to_string(c.green) + ' ' + std::to_string(c.blue);
    const std::string text = "color " + numbers;
    return text.size() <= message_characters ? text : "col " + numbers;
}

// After the commands of a pass: a change of the current color or of its levels shows the
// numbers, unless the pass showed a message of its own (a save, the quit question), which
// matters more. It is read after cycling's step, so cycling's turning of 248-255 is no
// change.
void tell_color_change(const color_reading& before, std::uint32_t shown_before,
                       std::uint8_t color) {
    const color_reading now = read_color(color);
    if (now == before || messages_shown() != shown_before) return;
    show_message(color_text(now));
}

// Extended keys: the cursor moves and wraps; PgUp and PgDn move only the strip.
void extended_key(editing_state& s) {
    s.key = static_cast<std::int16_t>(dos::getch());
    switch (command_of(s.key, true)) {
    case command::cursor_up: --s.y; break;
    case command::cursor_down: ++s.y; break;
    case command::cursor_left: --s.x; break;
    case command::cursor_right: ++s.x; break;
    case command::page_up:
        // Below 0 it would become 255: it stays at 0.
        s.current_page = s.current_page == 0 ? 0 : static_cast<std::uint8_t>(s.current_page - 1);
        break;
    case command::page_down:
        if (++s.current_page > layout::last_strip_start) s.current_page = layout::last_strip_start;
        break;
    default: break;
    }
    if (s.x < 0)
        s.x = tile_side - 1;
    else if (s.x >= tile_side)
        s.x = 0;
    if (s.y < 0)
        s.y = tile_side - 1;
    else if (s.y >= tile_side)
        s.y = 0;
}

void character_key(editing_state& s) {
    switch (command_of(s.key, false)) {
    case command::paint: update_tile(s.x, s.y, s.current_tile, s.current_color); break;
    case command::next_color:
        ++s.current_color;
        show_palette_information(s.current_color);
        break;
    case command::previous_color:
        --s.current_color;
        show_palette_information(s.current_color);
        break;
    case command::next_tile:
        if (s.current_tile != last_tile_number) ++s.current_tile;
        update_tile_grid(s.current_tile);
        break;
    case command::previous_tile:
        if (s.current_tile != 0) --s.current_tile;
        update_tile_grid(s.current_tile);
        break;
    case command::fill:
        fill_tile(s.current_tile, s.current_color);
        update_tile_grid(s.current_tile);
        break;
    case command::region_fill:
        if (fill_region(s.current_tile, s.x, s.y, s.current_color) != 0)
            update_tile_grid(s.current_tile);
        break;
    case command::pick_color: s.current_color = tile_color(s.current_tile, s.x, s.y); break;
    case command::flip_h:
        hflip(s.current_tile);
        update_tile_grid(s.current_tile);
        break;
    case command::load:
        // What was read replaces the document: the whole of it is one step, for undo.
        watch_whole_document();
        load_command(); // load(tile_file), read_palette(palette_file)
        update_tile_grid(s.current_tile);
        loaded(); // what was read counts as saved; the row says what happened
        break;
    case command::tile_set: s.tile_set_shown = s.tile_set_shown ? 0 : 1; break;
    case command::copy: copy_current_tile(s); break;
    case command::paste: paste_into_current_tile(s); break;
    case command::cycling: s.palette_rotation = s.palette_rotation ? 0 : 1; break;
    case command::rotate:
        rotate(s.current_tile);
        update_tile_grid(s.current_tile);
        break;
    case command::save:
        saved(save_command()); // save(tile_file), write_palette(palette_file)
        break;
    case command::flip_v:
        vflip(s.current_tile);
        update_tile_grid(s.current_tile);
        break;
    case command::noise_fill:
        noise_fill(s.current_tile, s.current_color);
        update_tile_grid(s.current_tile);
        break;
    case command::undo: undo(s); break;
    case command::redo: redo(s); break;
    case command::recover: recover_unsaved(s); break;
    default: tell_caps_lock(s.key); break; // Esc and every key without a command
    }
    // The strip follows the current tile by one tile at most per key.
    if (s.current_tile < s.current_page)
        --s.current_page;
    else if (s.current_tile > s.current_page + layout::last_strip_slot)
        ++s.current_page;
}

// The values of the info column: each field blanked in the panel color, then written.
void redraw_fields(const editing_state& s) {
    using namespace layout;
    put_string(left(cursor_x_field), top(cursor_x_field), "   ", panel_color, 0);
    put_number_i(left(cursor_x_field), top(cursor_x_field), s.x, text_color, 1);
    put_string(left(cursor_y_field), top(cursor_y_field), "   ", panel_color, 0);
    put_number_i(left(cursor_y_field), top(cursor_y_field), s.y, text_color, 1);
    put_string(left(compression_field), top(compression_field), "      ", panel_color, 0);
    put_string(left(tile_size_field), top(tile_size_field), "   ", panel_color, 0);
    put_string(left(compression_field), top(compression_field), "uncmp", text_color, 1);
    put_number_i(left(tile_size_field), top(tile_size_field), datafile::tile_bytes, text_color, 1);
}

} // namespace

const editing_state& editing() {
    return state;
}

void init_mouse() {
    std::memcpy(mouse_cursor, arrow, sizeof arrow);
    read_mouse();
    update_mouse();
}

void keyboard_section(editing_state& s) {
    if (!dos::kbhit()) return;
    s.key = static_cast<std::int16_t>(dos::getch());
    // Every key is a step of its own, also one pressed while a mouse stroke goes on.
    close_step();
    watch_changes(s);
    if (s.key == 0)
        extended_key(s);
    else
        character_key(s);
    note_changes();
    close_step();
    // Esc with unsaved changes asks first; any other key takes the question back.
    if (s.key == esc)
        esc_may_quit();
    else
        other_key();
}

int run_editor() {
    editing_state& s = state;
    start_values();
    dos::srand(static_cast<unsigned>(dos::time(nullptr)));

    int status = 1;
    if (!allocate_memory()) goto END;
    provide_installed_defaults();
    if (!read_font(font_file)) {
        explain_font_failure();
        explain_missing_default_font();
        goto END;
    }

    dos::_setvideomode(dos::mode_320x200x256);
    // The table starts from the mode's own colors, not from black: without a palette file
    // the display keeps them and cycling rotates them, and a short file replaces only the
    // entries it holds.
    dos::dac_read_block(0, 256, palette);
    finish_interrupted_save();
    {
        const std::uint8_t palette_read = read_palette(palette_file);
        after_palette_read(palette_read);
        if (palette_read) set_palette();
    }
    set_screen();
    remember_message_row();
    init_mouse();
    show_cursor(s.current_tile, s.x, s.y);
    show_color(s.current_color);
    start_session();
    tell_provided_defaults();
    offer_recovery();

    do {
        present_screen();
        hide_mouse();
        // The carried tile's save area was taken over the cursor ring and the highlight,
        // so it goes back before they are erased; afterwards it would bring them back.
        if (s.object) hide_object();
        hide_cursor(s.current_tile, s.x, s.y);
        hide_color(s.current_color);
        show_palette_information(s.current_color);
        if (s.palette_rotation) palette_switch(cycle_start, cycle_amount);

        const color_reading color_before = read_color(s.current_color);
        const std::uint32_t shown_before = messages_shown();
        mouse_section(s);
        keyboard_section(s);
        tell_color_change(color_before, shown_before, s.current_color);
        update_session();
        update_recovery();

        read_mouse();
        update_tile_display(s.current_tile, s.current_page);
        if (s.tile_set_shown) update_tile_set(s.current_tile);
        redraw_fields(s);
        show_cursor(s.current_tile, s.x, s.y);
        show_color(s.current_color);
        if (s.object) show_object(s.object_carried);
        update_mouse();
    } while (s.key != esc || !quit_confirmed());
    finish_recovery();

    dos::_setvideomode(dos::mode_default);
    status = 0;
END:
    free_memory();
    return status;
}

// Every global of the program as it is when the program starts, so that a run in the same
// process as an earlier one (the tests run many) starts exactly like the first.
void start_values() {
    state = editing_state{};
    clipboard_full = false;
    forget_stroke();
    clear_history();
    forget_message_row();
    start_session_values();
    start_recovery_values();
    mouse_timer = 0;
    max_mouse_timer = 50;
    old_mouse_timer = 0;

    screen = nullptr;
    font = nullptr;
    tile = nullptr;
    mouse_cursor = nullptr;
    mouse_background = nullptr;
    object_background = nullptr;
    std::memset(map, 0, sizeof map);

    std::memset(palette, 0, sizeof palette);
    palette_flag = 0;
    time_pointer = {};
    reset_clock();
    old_palette_timer = 0;
    palette_timer = 0;
    max_palette_timer = cycle_step_ms;
    cycle_turns = 0;

    mouse_x = mouse_y = 0;
    mouse_1 = mouse_2 = mouse_3 = 0;
    mouse_status = 0;
    forget_known_files();
}
