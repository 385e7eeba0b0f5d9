/*******************************************************************************************
 *
 *   keys - the one table of the editor's keys
 *
 ********************************************************************************************/
#include "editor/keys.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr key_binding key(char c, command what) {
    return {static_cast<std::int16_t>(static_cast<unsigned char>(c)), false, what};
}
constexpr key_binding code(std::int16_t c, command what) {
    return {c, false, what};
}
constexpr key_binding scan(std::int16_t c, command what) {
    return {c, true, what};
}

using enum command;

const key_row rows[] = {
    {"arrow keys",
     "move the cursor (it wraps at the edges)",
     {scan(0x48, cursor_up), scan(0x50, cursor_down), scan(0x4B, cursor_left),
      scan(0x4D, cursor_right)}},
    {"space", "paint the cursor cell with the current color", {key(' ', paint)}},
    {"`g`", "pick the color under the cursor", {key('g', pick_color)}},
    {"`+` or `=`, `-`",
     "next / previous color",
     {key('+', next_color), key('=', next_color), key('-', previous_color)}},
    {"`.` or `>`, `,` or `<`",
     "next / previous tile",
     {key('.', next_tile), key('>', next_tile), key(',', previous_tile), key('<', previous_tile)}},
    {"PgUp, PgDn",
     "scroll the tile strip one tile (the current tile stays)",
     {scan(0x49, page_up), scan(0x51, page_down)}},
    {"`f`", "fill the tile with the current color", {key('f', fill)}},
    {"`z`", "noise fill: random colors within 3 of the current one", {key('z', noise_fill)}},
    {"`h`, `v`", "mirror left–right, top–bottom", {key('h', flip_h), key('v', flip_v)}},
    {"`r`", "turn a quarter clockwise", {key('r', rotate)}},
    {"`p`", "color cycling of colors 248–255 on / off (on at start)", {key('p', cycling)}},
    {"`s`", "save the tile set, the map and the palette", {key('s', save)}},
    {"`l`",
     "load the tile set, the map and the palette (the undo history starts afresh)",
     {key('l', load)}},
    {"Ctrl+Z",
     "undo the last change to the tiles, the map or the palette",
     {code(undo_code, undo)}},
    {"Ctrl+Y or Ctrl+Shift+Z",
     "redo what was undone",
     {code(redo_code, redo), code(redo_shifted_code, redo)}},
    {"Esc",
     "quit; with unsaved changes it asks first, and a second Esc within 4 seconds quits "
     "(closing the window asks the same way)",
     {code(esc_code, quit)}},
    {"Alt+Enter", "full screen on / off", {}},
};

} // namespace

std::span<const key_row> key_rows() {
    return rows;
}

command command_of(std::int16_t c, bool extended) {
    for (const key_row& r : rows)
        for (const key_binding& b : r.bindings)
            if (b.what != command::none && b.code == c && b.extended == extended) return b.what;
    return command::none;
}

std::string key_list_text(const char* indent) {
    std::size_t width = 0;
    auto plain = [](const char* s) {
        std::string out;
        for (; *s; ++s)
            if (*s != '`') out += *s;
        return out;
    };
    for (const key_row& r : rows) width = std::max(width, plain(r.keys).size());
    std::string text;
    for (const key_row& r : rows) {
        std::string k = plain(r.keys);
        text += indent;
        text += k;
        text.append(width + 2 - k.size(), ' ');
        text += r.does;
        text += '\n';
    }
    return text;
}
