/*******************************************************************************************
 *
 *   palette - the 256-entry color table, its file, its upload to the DAC, color cycling
 *
 ********************************************************************************************/
#include "kit/palette.h"
#include "kit/safe_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::uint8_t palette[datafile::palette_bytes];
std::uint8_t palette_flag = 0;

dos::timeb time_pointer = {};
std::uint32_t old_palette_timer = 0;
std::uint32_t palette_timer = 0;
std::uint32_t max_palette_timer = cycle_step_ms;
std::uint8_t tmp_col[3];
std::uint32_t cycle_turns = 0;
std::uint32_t clock_correction = 0;
int palette_file_error = file_not_tried;

namespace {

// Waits for the start of a vertical retrace: first lets one in progress run out.
void wait_for_retrace() {
    dos::_disable();
    while (dos::inp(dos::input_status_port) & dos::retrace_bit) {}
    while (!(dos::inp(dos::input_status_port) & dos::retrace_bit)) {}
    dos::_enable();
}

} // namespace

//------------------------------------------------------------------------------------
// The palette file
//------------------------------------------------------------------------------------
std::uint8_t read_palette(const char* filename) {
    char buf[80];
    bool fits = data_file_name(buf, filename, datafile::palette_format.extension);
    std::FILE* file = fits ? open_data_file(buf) : nullptr;
    palette_file_error = file ? 0 : fits ? last_open_error() : ENAMETOOLONG;
    if (!file) {
        dos::printf("Unable to open %s for read.\n", buf);
        return 0;
    }
    // A short file replaces only the entries it holds; bytes past the 768th are ignored.
    std::size_t itemsread = std::fread(palette, 3, datafile::palette_entries, file);
    if (itemsread < datafile::palette_entries && !std::ferror(file)) {
        // A last entry cut short still gives its leading components.
        std::size_t got = itemsread * 3;
        std::fseek(file, static_cast<long>(got), SEEK_SET);
        std::size_t rest = std::fread(palette + got, 1, 3, file);
        (void)rest;
    }
    std::fclose(file);
    return 1;
}

std::uint8_t write_palette(const char* filename) {
    char buf[80];
    safe_file out;
    if (!data_file_name(buf, filename, datafile::palette_format.extension) ||
        !safe_open(out, buf)) {
        dos::printf("Unable to open palette file for write.");
        return 0;
    }
    safe_write(out, palette, sizeof palette);
    // The old file is replaced only when every byte of the new one reached the disk.
    if (safe_commit(out)) return 1;
    // A folder under the name is found only once the temporary is written: it is a file
    // that cannot be opened for writing all the same.
    if (safe_error(out) == EISDIR) dos::printf("Unable to open palette file for write.");
    return 0;
}

//------------------------------------------------------------------------------------
// Upload
//------------------------------------------------------------------------------------
void set_palette() {
    wait_for_retrace();
    palette_flag = 1;
    dos::dac_write_block(0, 256, palette);
    palette_flag = 0;
}

void adjust_palette(std::uint8_t shift) {
    for (auto& component : palette)
        component = shift >= 8 ? 0 : static_cast<std::uint8_t>(component >> shift);
}

//------------------------------------------------------------------------------------
// The steady clock
//------------------------------------------------------------------------------------
namespace {

dos::timeb last_reading{};     // what read_clock last put into time_pointer
std::uint64_t last_steady = 0; // the steady clock at that reading
bool steady_known = false;

bool same_reading(const dos::timeb& a, const dos::timeb& b) {
    return a.time == b.time && a.millitm == b.millitm;
}

} // namespace

void read_clock() {
    const dos::timeb before = time_pointer;
    const std::uint32_t count_before = clock_count();
    dos::ftime(&time_pointer);
    const std::uint64_t steady = dos::steady_ms();
    // Only a reading taken here and untouched since says when it was taken.
    if (steady_known && same_reading(before, last_reading)) {
        const std::uint64_t passed = steady - last_steady;
        const auto shown = static_cast<std::int32_t>(clock_count() - count_before);
        const bool back = shown < 0;
        const bool ahead = static_cast<std::uint64_t>(shown) > passed + clock_step_tolerance;
        const bool behind = passed > static_cast<std::uint64_t>(shown) + clock_step_tolerance;
        // The count moves on by what really passed.
        if (back || ahead || behind)
            clock_correction +=
                static_cast<std::uint32_t>(passed) - static_cast<std::uint32_t>(shown);
    }
    last_reading = time_pointer;
    last_steady = steady;
    steady_known = true;
}

void reset_clock() {
    clock_correction = 0;
    last_reading = {};
    last_steady = 0;
    steady_known = false;
}

//------------------------------------------------------------------------------------
// Cycling
//------------------------------------------------------------------------------------
void palette_switch(std::uint8_t start, std::uint8_t amount) {
    // Time since the last reading of the shared clock record, by whichever user took it.
    old_palette_timer = clock_count();
    read_clock();
    palette_timer += clock_count() - old_palette_timer;
    // The next step is due once the difference has accumulated, from this reading on.
    if (!measure_reached(palette_timer, max_palette_timer, 250)) {
        dos::wake_at(milliseconds_of(time_pointer) + (max_palette_timer - palette_timer));
        return;
    }
    max_palette_timer = palette_timer + cycle_step_ms;
    dos::wake_at(milliseconds_of(time_pointer) + cycle_step_ms);

    rotate_palette_groups(palette, start, amount, tmp_col);
    ++cycle_turns;

    wait_for_retrace();
    palette_flag = 1;
    set_palette();
    palette_flag = 0;
}
