/*******************************************************************************************
 *
 *   mouse - the int 0x33 mouse driver wrapper and the software pointer
 *
 ********************************************************************************************/
#include "kit/mouse.h"

#include "kit/graphics.h"
#include "kit/palette.h"
#include "platform/platform.h"

// Wraps the int 0x33 driver and draws a software pointer at the position the driver reports.
// Position and buttons reach the shared globals either by polling with read_mouse or through
// mouse_handler, which the driver enters once it is installed. The drawing functions take their
// place from mouse_x and mouse_y, and need allocate_mouse to have succeeded first. A pointer move
// is hide_mouse at the old position, then update_mouse at the new one.
std::uint16_t mouse_x = 0, mouse_y = 0;
std::uint8_t mouse_1 = 0, mouse_2 = 0, mouse_3 = 0;
std::uint16_t mouse_status = 0;
std::uint16_t old_mouse_mask = 0, old_mouse_segment = 0, old_mouse_offset = 0;

std::uint8_t* mouse_cursor = nullptr;
std::uint8_t* mouse_background = nullptr;

namespace {

constexpr std::uint16_t all_events = 127; // movement, press and release of three buttons

dos::mouse_regs driver(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                       std::uint16_t dx = 0, std::uint16_t es = 0) {
    dos::mouse_regs in{ax, bx, cx, dx, es}, out{};
    dos::int33(in, out);
    return out;
}

} // namespace

//------------------------------------------------------------------------------------
// Driver calls (x in half pixels on the driver's side)
//------------------------------------------------------------------------------------
void set_mouse(std::int16_t value) {
    // The mask leaves ah at 0, so -1 is sent as 255.
    driver(static_cast<std::uint16_t>(value & 0xFF));
}

void restrict_mouse(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    // Function 7 sets the horizontal range and 8 the vertical; only x is doubled, so 0 to 319 goes
    // out as 0 to 638.
    driver(7, 0, static_cast<std::uint16_t>(2 * x1), static_cast<std::uint16_t>(2 * x2));
    driver(8, 0, static_cast<std::uint16_t>(y1), static_cast<std::uint16_t>(y2));
}

void position_mouse(std::int16_t x, std::int16_t y) {
    driver(4, 0, static_cast<std::uint16_t>(2 * x), static_cast<std::uint16_t>(y));
}

void read_mouse() {
    dos::mouse_regs r = driver(3);
    mouse_x = static_cast<std::uint16_t>(r.cx / 2);
    mouse_y = r.dx;
    // Each flag is shifted down to 0 or 1 here, whereas mouse_handler leaves 0, 2 or 4 in two of
    // them; test for nonzero, not for 1.
    mouse_1 = r.bx & 1;
    mouse_2 = (r.bx >> 1) & 1;
    mouse_3 = (r.bx >> 2) & 1;
}

void install_mouse_handler() {
    std::uint16_t segment = 0, offset = 0;
    dos::far_address(mouse_handler, segment, offset);
    // Function 0x14 exchanges handlers: it returns the previous mask and address, which
    // remove_mouse_handler needs. A second install in a row would overwrite them with this
    // handler's own.
    dos::mouse_regs r = driver(0x14, 0, all_events, offset, segment);
    old_mouse_mask = r.cx;
    old_mouse_segment = r.es;
    old_mouse_offset = r.dx;
}

void remove_mouse_handler() {
    driver(0x14, 0, old_mouse_mask, old_mouse_offset, old_mouse_segment);
}

// An event that arrives during an upload is dropped whole; position and buttons keep their old
// values until the next event.
void mouse_handler() {
    // No driver calls while the palette is being uploaded.
    if (palette_flag == 1) return;
    dos::mouse_regs r = driver(3);
    // An odd count is rounded down: 301 gives 150, and the closing call sets the driver to 300.
    mouse_x = static_cast<std::uint16_t>(r.cx / 2);
    mouse_y = r.dx;
    mouse_status = r.bx;
    // The handler keeps the masked bits, and has right and middle the other way round.
    mouse_1 = r.bx & 1;
    mouse_3 = r.bx & 2;
    mouse_2 = r.bx & 4;
    // Back onto the even half pixel, so the driver and mouse_x agree.
    driver(4, 0, static_cast<std::uint16_t>(2 * mouse_x), mouse_y);
}

//------------------------------------------------------------------------------------
// The software pointer
//------------------------------------------------------------------------------------
std::uint8_t allocate_mouse() {
    mouse_cursor = static_cast<std::uint8_t*>(dos::halloc(pointer_bytes, 1));
    if (!mouse_cursor) {
        dos::printf("error allocating mouse cursor\n");
        return 0;
    }
    mouse_background = static_cast<std::uint8_t*>(dos::halloc(pointer_bytes, 1));
    if (!mouse_background) {
        dos::printf("error allocating mouse background\n");
        return 0;
    }
    return 1;
}

// Each block is tested separately, so this also serves after allocate_mouse got only the first.
void free_mouse() {
    if (mouse_cursor) dos::hfree(mouse_cursor);
    if (mouse_background) dos::hfree(mouse_background);
}

void refresh_mouse() {
    get_image(static_cast<std::int16_t>(mouse_x), static_cast<std::int16_t>(mouse_y),
              mouse_background, pointer_side, pointer_side);
}

// Restores at the current position, so mouse_x and mouse_y must still be those refresh_mouse saved
// at.
void hide_mouse() {
    put_image(static_cast<std::int16_t>(mouse_x), static_cast<std::int16_t>(mouse_y),
              mouse_background, pointer_side, pointer_side, 1);
}

void show_mouse() {
    put_image(static_cast<std::int16_t>(mouse_x), static_cast<std::int16_t>(mouse_y), mouse_cursor,
              pointer_side, pointer_side, 2);
}

void update_mouse() {
    // Saving comes first; otherwise the saved square would contain the pointer itself.
    refresh_mouse();
    show_mouse();
}
