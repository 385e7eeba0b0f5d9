/*******************************************************************************************
 *
 *   icon - the picture the editor is known by
 *
 ********************************************************************************************/
#include "editor/icon.h"

namespace {

// A letter a pixel; '.' is transparent.
const char* const rows[icon_side] = {
    "KKKKKKKKKKKKKKK.", //
    "KRRRRRRKBBBBBBK.", //
    "KRRYYRRKBBCCBBK.", //
    "KRYYYYRKBCCCCBK.", //
    "KRYYYYRKBCCCCBK.", //
    "KRRYYRRKBBCCBBK.", //
    "KRRRRRRKBBBBBBK.", //
    "KKKKKKKKKKKKKKK.", //
    "KGGGGGGKMKKMMMK.", //
    "KGOGGOGKMKWKMMK.", //
    "KGGOOGGKMKWWKMK.", //
    "KGGOOGGKMKWWWKK.", //
    "KGOGGOGKMKWWWWK.", //
    "KGGGGGGKMKWWWWWK", //
    "KKKKKKKKKKWWKKKK", //
    ".........KKK....", //
};

// One entry of the legend that icon_pixel scans to turn a letter of the picture into bytes.
struct letter_color {
    char letter;
    icon_color color;
};

// '.' has no entry on purpose: a letter not found here comes out transparent, so a new letter in
// the picture needs its color added here to show.
const letter_color colors[] = {
    {'K', {0x1c, 0x1c, 0x2c, 0xff}}, // the frames and the pointer's outline
    {'W', {0xff, 0xff, 0xff, 0xff}}, // the pointer
    {'R', {0xd8, 0x30, 0x30, 0xff}}, {'Y', {0xf8, 0xd8, 0x38, 0xff}},
    {'B', {0x30, 0x5c, 0xd8, 0xff}}, {'C', {0x48, 0xd8, 0xf0, 0xff}},
    {'G', {0x30, 0xa8, 0x48, 0xff}}, {'O', {0xf0, 0x88, 0x20, 0xff}},
    {'M', {0xb0, 0x38, 0xc0, 0xff}},
};

} // namespace

// The range check comes before the lookup, so a coordinate outside 0-15 gives a transparent pixel
// instead of reading past the rows.
icon_color icon_pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= icon_side || y >= icon_side) return {0, 0, 0, 0};
    for (const letter_color& c : colors)
        if (c.letter == rows[y][x]) return c.color;
    return {0, 0, 0, 0};
}

std::vector<std::uint8_t> icon_rgba(int scale) {
    const int side = icon_side * scale;
    std::vector<std::uint8_t> out;
    // The cast comes first so that the product is worked out in std::size_t; scale 2 gives 32 * 32
    // * 4 = 4096 bytes.
    out.reserve(static_cast<std::size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Integer division repeats each pixel as a square: at scale 2, x 0 and 1 both read
            // column 0, and x 31 reads column 15.
            const icon_color c = icon_pixel(x / scale, y / scale);
            out.insert(out.end(), {c.red, c.green, c.blue, c.alpha});
        }
    return out;
}
