/*******************************************************************************************
 *
 *   palette - the 256-entry color table, its file, its upload to the DAC, color cycling
 *
 *   Entry i is bytes 3i, 3i + 1, 3i + 2 of `palette`: red, green, blue, each 0-63. The
 *   palette file is those 768 bytes, no header. Uploads start at a vertical retrace.
 *
 ********************************************************************************************/
#pragma once

#include "kit/datafile.h"
#include "platform/platform.h"

#include <cstdint>

extern std::uint8_t palette[datafile::palette_bytes];
extern std::uint8_t palette_flag; // 1 exactly while an upload is under way

// The clock reading shared by palette cycling and the editor's click gate.
extern dos::timeb time_pointer;
extern std::uint32_t old_palette_timer; // millisecond count at the start of the last call
extern std::uint32_t palette_timer;     // accumulated milliseconds
extern std::uint32_t max_palette_timer; // palette_timer value at which a step is due
extern std::uint8_t tmp_col[3];

// Reads "<path><filename>.pal"; 0 after "Unable to open %s for read.\n". Does not upload.
std::uint8_t read_palette(const char* filename);
// Writes the file in full or not at all; 0 after "Unable to open palette file for write."
// when it cannot be created, 0 without a message when a write fails (the old file stays).
std::uint8_t write_palette(const char* filename);
// Uploads all 256 entries to the DAC at the start of a vertical retrace.
void set_palette();
// Shifts every component right by `shift` bits (8 or more gives 0). Does not upload.
void adjust_palette(std::uint8_t shift);
// One cycling call: when 250 ms have accumulated, rotates entries start ... start + amount - 1
// in groups of four by one place and uploads the table.
void palette_switch(std::uint8_t start, std::uint8_t amount);

// The editor's cycling, as the companion's exports replay it: palette_switch(cycle_start,
// cycle_amount) in every pass, one step due every cycle_step_ms of accumulated time.
inline constexpr std::uint8_t cycle_start = 248;
inline constexpr std::uint8_t cycle_amount = 8;
inline constexpr std::uint32_t cycle_step_ms = 250;
inline constexpr int cycle_group = 4; // entries that rotate together; also the period in steps

// One step of the rotation on a 768-byte table: in each group of four from `start`, entry a
// takes the color of a + 1, and a + 3 the color a had, which passes through `held`. Groups
// that would reach past entry 255 are left alone.
inline void rotate_palette_groups(std::uint8_t* table, std::uint8_t start, std::uint8_t amount,
                                  std::uint8_t (&held)[3]) {
    for (int a = start; a < start + amount && a + cycle_group - 1 < 256; a += cycle_group) {
        std::uint8_t* entry = table + a * 3;
        for (int c = 0; c < 3; ++c) held[c] = entry[c];
        for (int k = 0; k < (cycle_group - 1) * 3; ++k) entry[k] = entry[k + 3];
        for (int c = 0; c < 3; ++c) entry[(cycle_group - 1) * 3 + c] = held[c];
    }
}

// The millisecond count of a clock reading: time x 1000 + millitm, modulo 2^32.
inline std::uint32_t milliseconds_of(const dos::timeb& t) {
    return static_cast<std::uint32_t>(t.time) * 1000u + t.millitm;
}
