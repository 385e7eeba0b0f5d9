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
// The steps palette_switch has taken: what turns the cycled entries are in, for whoever
// keeps colors of them from an earlier moment (the history).
extern std::uint32_t cycle_turns;

// What the last read_palette did: 0 when the file was read, else the reason it could not
// be (an errno value, or not_a_regular_file of kit/datafile.h); file_not_tried before the
// first.
extern int palette_file_error;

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

// The entry that the color of `entry` sits at `turns` steps of the editor's cycling later.
// Each step moves a color one entry down its group of four (entry a takes the color of
// a + 1), the first going to the last; entries outside the cycle stay where they are.
constexpr int cycled_entry(int entry, std::uint32_t turns) {
    if (entry < cycle_start || entry >= cycle_start + cycle_amount) return entry;
    const int group = cycle_start + (entry - cycle_start) / cycle_group * cycle_group;
    const int shift = static_cast<int>(turns % cycle_group);
    return group + (entry - group + cycle_group - shift) % cycle_group;
}

// The millisecond count of a clock reading: time x 1000 + millitm, modulo 2^32.
inline std::uint32_t milliseconds_of(const dos::timeb& t) {
    return static_cast<std::uint32_t>(t.time) * 1000u + t.millitm;
}

//------------------------------------------------------------------------------------
// The clock of the click gate and of cycling, kept steady
//------------------------------------------------------------------------------------
// Both measure time as differences of millisecond counts. The wall clock can be stepped
// (by hand, by a time service) by any amount either way, which would stop them for as long
// as it went back or let them run ahead; so each reading is checked against the platform's
// steady clock, and a step is taken out of the counts: clock_correction is added to every
// count, and it changes by the size of each step seen.
extern std::uint32_t clock_correction;
constexpr std::uint32_t clock_step_tolerance = 10; // ms the two clocks may differ by over a gap

// Reads the wall clock into time_pointer, as ftime does, and takes out any step since the
// previous reading taken here.
void read_clock();
// The count of the reading in time_pointer, steps taken out.
inline std::uint32_t clock_count() {
    return milliseconds_of(time_pointer) + clock_correction;
}
// Forgets the readings: the next one is the first (program start).
void reset_clock();

// Whether an accumulated measure has reached its limit, across the wrap of the counts at
// 2^32. A limit is never set more than one step (`step`, 250 ms) ahead of its measure, so a
// measure short of it by more has in fact passed it, and the wrap came in between.
constexpr bool measure_reached(std::uint32_t measure, std::uint32_t limit, std::uint32_t step) {
    const std::uint32_t short_by = limit - measure;
    return short_by == 0 || short_by > step;
}
