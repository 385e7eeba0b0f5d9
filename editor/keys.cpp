/*******************************************************************************************
 *
 *   keys - the one table of the editor's keys, and the one list of its mouse actions
 *
 ********************************************************************************************/
#include "editor/keys.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Goes through unsigned char so that a character above 127 keeps a positive code where plain char
// is signed.
constexpr key_binding key(char c, command what) {
    return {static_cast<std::int16_t>(static_cast<unsigned char>(c)), false, what};
}
// For keys whose code is a named number rather than a printable character; command_of matches them
// just as it does those made by key.
constexpr key_binding code(std::int16_t c, command what) {
    return {c, false, what};
}
// The extended flag keeps a scan code apart from an ordinary code with the same number.
constexpr key_binding scan(int c, command what) {
    return {static_cast<std::int16_t>(c), true, what};
}

using enum command;

// The order here is the order of the printed list, and the first binding that matches wins in
// command_of, so a code should stand in one row only. A row has room for four bindings, which the
// arrow keys use up. Letters match exactly: 'g' is bound, 'G' is not. Alt+Enter has no binding, so
// it is listed for the reader but command_of finds no command for it.
const key_row rows[] = {
    {"arrow keys",
     "move the cursor (it wraps at the edges)",
     {scan(dos::scan::up, cursor_up), scan(dos::scan::down, cursor_down),
      scan(dos::scan::left, cursor_left), scan(dos::scan::right, cursor_right)}},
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
     {scan(dos::scan::page_up, page_up), scan(dos::scan::page_down, page_down)}},
    {"`f`", "fill the tile with the current color", {key('f', fill)}},
    {"`b`",
     "fill the region around the cursor (its pixel and the touching pixels of that color, "
     "left, right, up and down) with the current color",
     {key('b', region_fill)}},
    {"`z`", "noise fill: random colors within 3 of the current one", {key('z', noise_fill)}},
    {"`h`, `v`", "mirror left–right, top–bottom", {key('h', flip_h), key('v', flip_v)}},
    {"`r`", "turn a quarter clockwise", {key('r', rotate)}},
    {"`p`", "color cycling of colors 248–255 on / off (on at start)", {key('p', cycling)}},
    {"`s`", "save the tile set, the map and the palette", {key('s', save)}},
    {"`l`",
     "load the tile set, the map and the palette (Ctrl+Z takes the load back)",
     {key('l', load)}},
    {"`t`", "the whole tile set in the map panel; pressed again, the map", {key('t', tile_set)}},
    {"Ctrl+C, Ctrl+V",
     "copy the current tile; paste the copy into the current tile",
     {code(copy_code, copy), code(paste_code, paste)}},
    {"Ctrl+Z",
     "undo the last change to the tiles, the map or the palette",
     {code(undo_code, undo)}},
    {"Ctrl+Y or Ctrl+Shift+Z",
     "redo what was undone",
     {code(redo_code, redo), code(redo_shifted_code, redo)}},
    {"Ctrl+R",
     "bring back the unsaved work that a crash or a kill left (a start offers it)",
     {code(recover_code, recover)}},
    {"Esc",
     "quit; with unsaved changes it asks first, and a second Esc within 4 seconds quits "
     "(closing the window asks the same way)",
     {code(esc_code, quit)}},
    {"Alt+Enter", "full screen on / off", {}},
};

// What each button does where; the mouse section (editor/mouse_commands.cpp) acts on it.
const mouse_row mice[] = {
    {"editing grid",
     "paint the pixel; held down, paint every pixel the pointer passes over; with Shift, fill "
     "the pixel's region, as the b key does",
     "pick its color"},
    {"palette", "choose the color", ""},
    {"red, green, blue bar", "set that component (top 63, bottom 0)", ""},
    {"`clear`, `rotate`, `flip h`, `flip v`, `z_fill`", "act on the current tile", ""},
    {"tile strip", "pick the tile up, or drop the carried tile: its pixels are copied there",
     "make it the current tile"},
    {"map",
     "pick the cell's tile up, or drop the carried tile: the cell shows it; with Shift, drop "
     "it and keep carrying it",
     "make the cell's tile current"},
    {"tile set (after `t`, in the map's place)",
     "pick the tile up, or drop the carried tile: its pixels are copied there",
     "make it the current tile"},
    {"left / right of the strip", "previous / next tile", ""},
};

// One line of tab-separated fields.
std::string fields_line(std::initializer_list<const char*> fields) {
    std::string line;
    for (const char* f : fields) {
        // The tab goes in only once the line has text, so the first field must not be empty. A
        // later empty field still gets its tab and keeps its column.
        if (!line.empty()) line += '\t';
        line += f;
    }
    return line + '\n';
}

} // namespace

// A view of the static table, not a copy, so it stays valid for the whole run.
std::span<const key_row> key_rows() {
    return rows;
}

// Code and flag must both match: 26 with extended false gives undo, while 26 with extended true is
// compared with the scan codes alone. Unused slots hold code 0 and command::none, and are passed
// over so that they never count as a match.
command command_of(std::int16_t c, bool extended) {
    for (const key_row& r : rows)
        for (const key_binding& b : r.bindings)
            if (b.what != command::none && b.code == c && b.extended == extended) return b.what;
    return command::none;
}

// Drops every backtick, paired or not, so "`h`, `v`" becomes "h, v". The text must not be null, as
// its first character is read at once.
std::string plain_text(const char* text) {
    std::string out;
    for (; *text; ++text)
        if (*text != '`') out += *text;
    return out;
}

// Takes two passes over the table: the first finds the widest key text, the second pads every row
// to it.
std::string key_list_text(const char* indent) {
    std::size_t width = 0;
    // Measured without the backticks, since they are not printed. The size is in bytes, so the
    // columns line up as long as the key texts stay ASCII; the dashes in the descriptions do no
    // harm, as nothing is aligned after them.
    for (const key_row& r : rows) width = std::max(width, plain_text(r.keys).size());
    std::string text;
    for (const key_row& r : rows) {
        std::string k = plain_text(r.keys);
        text += indent;
        text += k;
        // Width is the largest size, so the unsigned subtraction cannot wrap and at least two
        // spaces remain. The widest text, "Ctrl+Y or Ctrl+Shift+Z", has 22 characters, so "Esc" is
        // followed by 22 + 2 - 3 = 21 spaces.
        text.append(width + 2 - k.size(), ' ');
        text += r.does;
        text += '\n';
    }
    return text;
}

std::span<const mouse_row> mouse_rows() {
    return mice;
}

// Lays out its first column as key_list_text does, but a row takes a second line when the right
// button acts there too.
std::string mouse_list_text(const char* indent) {
    std::size_t width = 0;
    for (const mouse_row& r : mice) width = std::max(width, plain_text(r.where).size());
    std::string text;
    for (const mouse_row& r : mice) {
        const std::string where = plain_text(r.where);
        text += indent;
        text += where;
        text.append(width + 2 - where.size(), ' ');
        text += std::string("left: ") + r.left + '\n';
        // An empty right text, as in the palette row, ends the row after its left line. It has to
        // be "" and not null, because its first character is read here.
        if (*r.right == '\0') continue;
        text += indent;
        // Blanks as wide as the first column and its gap put "right:" straight under "left:".
        text.append(width + 2, ' ');
        text += std::string("right: ") + r.right + '\n';
    }
    return text;
}

// The bindings are left out: a reader of these lines gets the texts, not the codes.
std::string key_rows_lines() {
    std::string text;
    for (const key_row& r : rows) text += fields_line({r.keys, r.does});
    return text;
}

// Every line has three fields and so two tabs, even when the right button does nothing: the
// palette line then ends with a tab before its line break.
std::string mouse_rows_lines() {
    std::string text;
    for (const mouse_row& r : mice) text += fields_line({r.where, r.left, r.right});
    return text;
}
