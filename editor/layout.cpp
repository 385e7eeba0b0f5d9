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

using namespace layout;

void draw(short kind, const rect& r) {
    dos::_rectangle(kind, static_cast<short>(r.x1), static_cast<short>(r.y1),
                    static_cast<short>(r.x2), static_cast<short>(r.y2));
}

void line(int x1, int y1, int x2, int y2) {
    dos::_moveto(static_cast<short>(x1), static_cast<short>(y1));
    dos::_lineto(static_cast<short>(x2), static_cast<short>(y2));
}

// Each swatch: its border in the step's color, then its interior in its own index.
void draw_swatches(std::uint8_t border_color) {
    for (int index = 0; index < swatches_per_row * swatch_rows; ++index) {
        dos::_setcolor(border_color);
        draw(dos::rectangle_border, swatch(index));
        dos::_setcolor(static_cast<short>(index));
        draw(dos::rectangle_fill, grown(swatch(index), -1));
    }
}

// One line on each cell's left column, then one on each cell's top row.
void draw_grid_lines(const rect& grid) {
    const int cells = (grid.x2 - grid.x1 + 1) / grid_cell;
    for (int i = 0; i < cells; ++i) {
        const int x = grid.x1 + grid_cell * i;
        line(x, grid.y1, x, grid.y2);
    }
    for (int i = 0; i < cells; ++i) {
        const int y = grid.y1 + grid_cell * i;
        line(grid.x1, y, grid.x2, y);
    }
}

void draw_step(const step& s) {
    switch (s.what) {
    case shape::fill:
        dos::_setcolor(s.color);
        draw(dos::rectangle_fill, s.area);
        break;
    case shape::border:
        dos::_setcolor(s.color);
        draw(dos::rectangle_border, s.area);
        break;
    case shape::swatches: draw_swatches(s.color); break;
    case shape::grid_lines:
        dos::_setcolor(s.color);
        draw_grid_lines(s.area);
        break;
    }
}

void write(const rect& at, const char* text) {
    put_string(static_cast<std::int16_t>(at.x1), static_cast<std::int16_t>(at.y1), text, text_color,
               1);
}

} // namespace

void set_screen() {
    for (const step& s : static_screen) draw_step(s);
    dos::capture_frame(screen);
    mark_screen_rows(0, screen_height);
    for (const label& l : labels) write(l.area, l.text);
    write(filename_field, tile_file);
}
