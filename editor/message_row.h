/*******************************************************************************************
 *
 *   message_row - short messages in the title panel
 *
 *   The row of the "Tile Editor" label (layout::message_row, 16 characters) shows what the
 *   last save or load did, the quit guard's question and the current color's numbers, in
 *   the label color on the panel color, for message_ms; then the row is put back exactly as
 *   set_screen drew it.
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>
#include <string>

constexpr std::uint64_t message_ms = 4000;     // how long a message stays
constexpr std::size_t message_characters = 16; // what fits the row

// Keeps the row as set_screen drew it; called once, right after set_screen.
void remember_message_row();
// Program start: no row is known yet, so nothing is shown.
void forget_message_row();

// Shows `text` (cut at 16 characters) in place of whatever the row held, for message_ms
// from now. Draws into the frame buffer; call it while the overlays are erased.
void show_message(const std::string& text);

// Puts the row back as set_screen drew it, at once.
void hide_message();

// Once per pass: hides the message when its time is up.
void update_message();

// The message on the row now, empty when there is none.
const std::string& message_text();

// How many messages the row has shown in this run, the same text twice counted twice: what
// tells a reader of message_text() that a message came again (a second "saved").
std::uint32_t messages_shown();
