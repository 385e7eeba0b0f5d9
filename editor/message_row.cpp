/*******************************************************************************************
 *
 *   message_row - short messages in the title panel
 *
 *   The message's time is measured on the steady clock, so that a step of the wall clock
 *   neither keeps a message up nor takes it away early, and the shared clock record of the
 *   click gate and cycling is not read (each reading of it would change their measures).
 *
 ********************************************************************************************/
#include "editor/message_row.h"

#include "editor/layout.h"
#include "kit/font.h"
#include "kit/graphics.h"
#include "platform/platform.h"

#include <cstring>

namespace {

using layout::message_row;

constexpr int row_width = message_row.x2 - message_row.x1 + 1;
constexpr int row_height = message_row.y2 - message_row.y1 + 1;
static_assert(row_width == 8 * static_cast<int>(message_characters));

std::uint8_t drawn_by_set_screen[row_width * row_height];
bool remembered = false;
std::string shown;
std::uint64_t shown_until = 0;
std::uint32_t shown_count = 0;

std::uint8_t* row_start(int y) {
    return screen + (message_row.y1 + y) * dos::video_width + message_row.x1;
}

} // namespace

void remember_message_row() {
    for (int y = 0; y < row_height; ++y)
        std::memcpy(drawn_by_set_screen + y * row_width, row_start(y), row_width);
    remembered = true;
    shown.clear();
}

void forget_message_row() {
    remembered = false;
    shown.clear();
}

void show_message(const std::string& text) {
    if (!remembered) return;
    shown = text.substr(0, message_characters);
    ++shown_count;
    shown_until = dos::steady_ms() + message_ms;
    // The whole row in the panel color (blank glyphs with option 0), then the text.
    const std::string blank(message_characters, ' ');
    put_string(static_cast<std::int16_t>(message_row.x1), static_cast<std::int16_t>(message_row.y1),
               blank.c_str(), layout::panel_color, 0);
    put_string(static_cast<std::int16_t>(message_row.x1), static_cast<std::int16_t>(message_row.y1),
               shown.c_str(), layout::text_color, 1);
}

void hide_message() {
    if (!remembered || shown.empty()) return;
    for (int y = 0; y < row_height; ++y)
        std::memcpy(row_start(y), drawn_by_set_screen + y * row_width, row_width);
    mark_screen_rows(message_row.y1, row_height);
    shown.clear();
}

void update_message() {
    if (shown.empty()) return;
    const std::uint64_t now = dos::steady_ms();
    if (now >= shown_until) {
        hide_message();
        return;
    }
    // A frame cycle with nothing else to do sleeps: it is to wake when the row must change.
    // (The deadline is in the wall clock's count; a reading of its own, not the shared one.)
    dos::timeb t{};
    dos::ftime(&t);
    dos::wake_at(static_cast<std::uint32_t>(t.time) * 1000u + t.millitm +
                 static_cast<std::uint32_t>(shown_until - now));
}

const std::string& message_text() {
    return shown;
}

std::uint32_t messages_shown() {
    return shown_count;
}
