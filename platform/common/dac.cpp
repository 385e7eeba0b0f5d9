/*******************************************************************************************
 *
 *   dac - the VGA DAC: 256 colors of three 6-bit components, and the BIOS's default ones
 *
 *   The program reaches the DAC through the video BIOS's block calls (int 0x10, AX = 0x1012
 *   to set, 0x1017 to read back), so what is emulated is the registers, not the ports.
 *   For reference, the ports those calls drive:
 *     - 3C8h, written: the entry the next writes to 3C9h go to (the write index);
 *     - 3C7h, written: the entry the next reads from 3C9h come from (the read index); read,
 *       it tells which of the two was set last (0: a write index, 3: a read index);
 *     - 3C9h, the data: three accesses in a row carry red, green and blue, 6 bits each
 *       (the top two bits are dropped on a write and read back as 0); after the third the
 *       index moves on to the next entry, so a block of n entries is 3n accesses in a row.
 *   A write of entry 255 moves the index back to 0; the block calls stop at 255 instead,
 *   and so does dac_write_block.
 *
 *   The default colors: setting mode 0x13, the video BIOS fills all 256 entries from a table
 *   in its ROM (unless the program has told it not to, which this one never does). The table
 *   has a plain structure, and vga_default_palette builds it from that rather than storing
 *   768 bytes: entries 0-15 are the sixteen colors of the text modes (eight at two thirds
 *   of full level, the same eight a third brighter, dark yellow's green halved to brown);
 *   16-31 a ramp of grays from black to white; 32-247 nine rings of 24 hues, three
 *   intensities each at three saturations; 248-255 black.
 *
 ********************************************************************************************/
#include "platform/common/machine.h"
#include "platform/common/machine_parts.h"

#include <cstring>

namespace machine {

std::uint8_t dac[768];
std::uint32_t dac_generation = 0;

void reset_dac() {
    dos::vga_default_palette(dac);
    dac_generation = 0;
}

} // namespace machine

namespace dos {

using namespace machine;

void dac_write_block(unsigned first, unsigned count, const std::uint8_t* rgb) {
    bool changed = false;
    for (unsigned i = 0; i < count && first + i < 256; ++i) {
        for (unsigned c = 0; c < 3; ++c) {
            auto v = static_cast<std::uint8_t>(rgb[i * 3 + c] & 63);
            if (dac[(first + i) * 3 + c] != v) changed = true;
            dac[(first + i) * 3 + c] = v;
        }
    }
    if (changed) ++dac_generation;
    backend_dac_written(first, count);
}

void dac_read_block(unsigned first, unsigned count, std::uint8_t* rgb) {
    for (unsigned i = 0; i < count && first + i < 256; ++i)
        std::memcpy(rgb + i * 3, dac + (first + i) * 3, 3);
}

void vga_default_palette(std::uint8_t rgb[768]) {
    static const std::uint8_t cga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                            {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                            {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const std::uint8_t grays[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                           28, 32, 36, 40, 45, 50, 56, 63};
    // Nine rings of 24 hues: three intensities, each at three saturations. Each ring runs
    // blue, magenta, red, yellow, green, cyan and back, in four steps between corners.
    static const std::uint8_t rings[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    for (int i = 0; i < 16; ++i) std::memcpy(rgb + i * 3, cga[i], 3);
    for (int i = 0; i < 16; ++i)
        rgb[(16 + i) * 3] = rgb[(16 + i) * 3 + 1] = rgb[(16 + i) * 3 + 2] = grays[i];
    int index = 32;
    for (const auto& ring : rings) {
        const std::uint8_t lo = ring[0], hi = ring[4];
        for (int h = 0; h < 24; ++h) {
            int seg = h / 4, step = h % 4;
            std::uint8_t up = ring[step], down = ring[4 - step];
            std::uint8_t r = lo, g = lo, b = lo;
            switch (seg) {
            case 0: r = up, g = lo, b = hi; break;    // blue -> magenta
            case 1: r = hi, g = lo, b = down; break;  // magenta -> red
            case 2: r = hi, g = up, b = lo; break;    // red -> yellow
            case 3: r = down, g = hi, b = lo; break;  // yellow -> green
            case 4: r = lo, g = hi, b = up; break;    // green -> cyan
            default: r = lo, g = down, b = hi; break; // cyan -> blue
            }
            rgb[index * 3] = r;
            rgb[index * 3 + 1] = g;
            rgb[index * 3 + 2] = b;
            ++index;
        }
    }
    for (; index < 256; ++index) rgb[index * 3] = rgb[index * 3 + 1] = rgb[index * 3 + 2] = 0;
}

} // namespace dos
