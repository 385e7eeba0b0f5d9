/*******************************************************************************************
 *
 *   layout - the static screen
 *
 *   The shapes go straight into video memory with the graphics library; the finished
 *   picture is captured into the frame buffer, which from then on is the master copy,
 *   and the labels are written there with the font.
 *
 ********************************************************************************************/
#include "editor/layout.h"

#include "editor/files.h"
#include "kit/font.h"
#include "kit/graphics.h"
#include "platform/platform.h"

namespace {

using dos::rectangle_border;
using dos::rectangle_fill;

struct label {
    const char* text;
    std::int16_t x, y;
};

// The labels, in the order they are drawn.
constexpr label labels[] = {
    {"tile", 136, 4},          {"x", 136, 20},         {"y", 136, 36},
    {"size", 136, 52},         {"clear", 136, 68},     {"rotate", 136, 76},
    {"flip h", 136, 84},       {"flip v", 136, 92},    {"z_fill", 136, 100},
    {"Tile Editor", 208, 136}, {"filename", 188, 152}, {"filesize", 188, 168},
};

void rectangle(short kind, short x1, short y1, short x2, short y2) {
    dos::_rectangle(kind, x1, y1, x2, y2);
}

} // namespace

void set_screen() {
    using namespace layout;

    // Background: the edge, then the area between panels (its fill runs past the bottom
    // of the screen, so the bottom row is 75 but for its two corners).
    dos::_setcolor(edge_color);
    rectangle(rectangle_fill, 0, 0, 319, 199);
    dos::_setcolor(background_color);
    rectangle(rectangle_fill, 1, 1, 318, 202);

    // Panel frames: inner rings, then outer rings.
    dos::_setcolor(inner_ring_color);
    rectangle(rectangle_border, 3, 3, 132, 132);
    rectangle(rectangle_border, 135, 3, 184, 132);
    rectangle(rectangle_border, 187, 3, 316, 132);
    rectangle(rectangle_border, 187, 135, 316, 200);
    rectangle(rectangle_border, 3, 135, 132, 200);
    dos::_setcolor(outer_ring_color);
    rectangle(rectangle_border, 2, 2, 133, 133);
    rectangle(rectangle_border, 134, 2, 185, 133);
    rectangle(rectangle_border, 186, 2, 317, 133);
    rectangle(rectangle_border, 186, 134, 317, 201);
    rectangle(rectangle_border, 2, 134, 133, 201);

    // The 256 swatches, row by row.
    for (short b = 0; b < 8; ++b) {
        for (short a = 0; a < 32; ++a) {
            dos::_setcolor(background_color);
            rectangle(rectangle_border, 4 + 4 * a, 136 + 8 * b, 7 + 4 * a, 143 + 8 * b);
            dos::_setcolor(static_cast<short>(32 * b + a));
            rectangle(rectangle_fill, 5 + 4 * a, 137 + 8 * b, 6 + 4 * a, 142 + 8 * b);
        }
    }

    // Color bars: background, wells, frames.
    dos::_setcolor(outer_ring_color);
    rectangle(rectangle_fill, 134, 134, 185, 199);
    dos::_setcolor(black);
    rectangle(rectangle_fill, 142, 135, 149, 198);
    rectangle(rectangle_fill, 156, 135, 163, 198);
    rectangle(rectangle_fill, 170, 135, 177, 198);
    dos::_setcolor(background_color);
    rectangle(rectangle_border, 141, 134, 150, 199);
    rectangle(rectangle_border, 155, 134, 164, 199);
    rectangle(rectangle_border, 169, 134, 178, 199);

    // Tile grid with its lines (none at 132, where the frame begins).
    dos::_setcolor(black);
    rectangle(rectangle_fill, 4, 4, 131, 131);
    dos::_setcolor(inner_ring_color);
    for (short i = 0; i < 16; ++i) {
        dos::_moveto(4 + 8 * i, 4);
        dos::_lineto(4 + 8 * i, 131);
    }
    for (short i = 0; i < 16; ++i) {
        dos::_moveto(4, 4 + 8 * i);
        dos::_lineto(131, 4 + 8 * i);
    }

    // Info and title panels, map panel.
    dos::_setcolor(panel_color);
    rectangle(rectangle_fill, 136, 4, 183, 131);
    rectangle(rectangle_fill, 188, 136, 315, 199);
    dos::_setcolor(black);
    rectangle(rectangle_fill, 188, 4, 315, 131);

    // Tile strip: three rings and its background.
    dos::_setcolor(inner_ring_color);
    rectangle(rectangle_border, 194, 179, 307, 196);
    dos::_setcolor(outer_ring_color);
    rectangle(rectangle_border, 193, 178, 308, 197);
    dos::_setcolor(background_color);
    rectangle(rectangle_border, 192, 177, 309, 198);
    dos::_setcolor(black);
    rectangle(rectangle_fill, 195, 180, 306, 195);

    dos::capture_frame(screen);

    for (const label& l : labels) put_string(l.x, l.y, l.text, text_color, 1);
    put_string(252, 160, tile_file, text_color, 1);
}
