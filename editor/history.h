/*******************************************************************************************
 *
 *   history - undo and redo of every change to the tile set, the map and the palette
 *
 *   The history is one place that every command goes through: the frame cycle lets it
 *   look at what a command section may change before the section runs (watch_changes) and
 *   after (note_changes), so no command has to know about it. Whatever changed joins the
 *   open step. A key command is a step of its own; everything done while a mouse button
 *   stays down (a paint stroke, a drag on a color bar, a carried tile's drop) is one step,
 *   closed when the buttons come up. A load is one step as well: what it replaced comes
 *   back with undo.
 *
 *   A step keeps only the bytes it changed, as runs of the tile set, the map and the
 *   palette, with their values from before. Undo swaps them with the document, so the same
 *   bytes then hold the values for redo. The oldest steps are dropped once the whole
 *   history would hold more than history_budget bytes. Cycling turns colors 248-255
 *   while the history keeps them: undo and redo put each color back where cycling has
 *   taken it since, so the cycle goes on in its current turn.
 *
 ********************************************************************************************/
#pragma once

#include "editor/document.h"

#include <cstddef>
#include <cstdint>

// The most memory the history keeps, bookkeeping included: 2 MiB, one block that holds
// every step packed, allocated with the first step. A step that changes one whole tile
// (any key command or click but l does at most that) takes 280 bytes, so more than 7000
// of them fit, and 1000 steps fit even when each is a stroke over seven tiles (1864
// bytes). A one-pixel step takes 25; a load that replaces everything some 66 KB.
constexpr std::size_t history_budget = 2u << 20;

// Forgets every step: the start of a run.
void clear_history();

// Before a command section: remembers the parts of the document the section can change
// (the current tile, the seven tiles of the strip, the map and the palette).
void watch_changes(const editing_state& s);

// Inside a section, before a command changes what watch_changes does not watch: tile n (a
// drop on the whole tile set), or the whole document (a load).
void watch_tile(std::uint8_t n);
void watch_whole_document();

// After the section: whatever changed since watch_changes joins the open step.
void note_changes();

// The open step becomes the newest step of the history (nothing happens when it changed
// nothing). Making a step forgets the steps that were undone.
void close_step();

// Undo takes back the newest step, redo brings back the last one undone. Each redraws what
// the step changed as the commands do and makes the changed tile the current one (the strip
// moves to show it). False when there was nothing to take back or bring back.
bool undo(editing_state& s);
bool redo(editing_state& s);

// Counts the times a command section, undo or redo changed the document.
std::uint64_t document_changes();

std::size_t undo_steps();    // steps that undo can take back
std::size_t redo_steps();    // steps that redo can bring back
std::size_t history_bytes(); // the memory the history holds, bookkeeping included
