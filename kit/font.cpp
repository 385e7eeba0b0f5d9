/*******************************************************************************************
 *
 *   font - 256 glyphs of 8 x 8 pixels, their file, and text and numbers in the frame buffer
 *
 ********************************************************************************************/
#include "kit/font.h"

#include "kit/blocks.h"
#include "kit/graphics.h"
#include "kit/safe_write.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::uint8_t** font = nullptr;

namespace {
constexpr int glyph_count = datafile::glyph_count;
constexpr int glyph_bytes = datafile::glyph_bytes;
constexpr int glyph_rows = datafile::glyph_rows;
constexpr int glyph_width = 8; // a row is one byte, a bit a pixel

// For each glyph row byte, the 8 screen bytes it covers with 0xFF where a bit is set:
// bit 0 is the leftmost pixel, the first byte in memory.
struct row_mask_table {
    std::uint64_t mask[256];
    row_mask_table() {
        for (int b = 0; b < 256; ++b) {
            std::uint8_t bytes[8];
            for (int col = 0; col < 8; ++col) bytes[col] = (b >> col) & 1 ? 0xFF : 0x00;
            std::memcpy(&mask[b], bytes, 8);
        }
    }
    std::uint64_t operator[](std::uint8_t b) const { return mask[b]; }
};
const row_mask_table row_masks;
} // namespace

//------------------------------------------------------------------------------------
// Allocation
//------------------------------------------------------------------------------------
std::uint8_t allocate_font() {
    const int made = allocate_blocks(font, glyph_count, glyph_bytes);
    if (made == no_block_table) {
        dos::printf("error allocating font pointers\n");
        return 0;
    }
    if (made < glyph_count) {
        dos::printf("error allocating font %d\n", made);
        return 0;
    }
    return 1;
}

void free_font() {
    free_blocks(font, glyph_count);
}

//------------------------------------------------------------------------------------
// The font file
//------------------------------------------------------------------------------------
std::uint8_t read_font(const char* filename) {
    char name[80];
    bool fits = data_file_name(name, filename, datafile::font_format.extension);
    std::FILE* file = fits ? open_data_file(name) : nullptr;
    if (!file) {
        dos::printf("Unable to open %s for read.\n", name);
        return 0;
    }
    for (int k = 0; k < glyph_count; ++k) {
        if (font && font[k]) {
            std::size_t got = std::fread(font[k], 1, glyph_bytes, file);
            (void)got; // a short file replaces only the glyphs it reaches
        }
    }
    std::fclose(file);
    return 1;
}

std::uint8_t write_font(const char* filename) {
    char name[80];
    safe_file out;
    if (!data_file_name(name, filename, datafile::font_format.extension) || !safe_open(out, name)) {
        dos::printf("Unable to open %s for write.\n", name);
        return 0;
    }
    static const std::uint8_t blank[glyph_bytes] = {};
    for (int k = 0; k < glyph_count; ++k)
        safe_write(out, font && font[k] ? font[k] : blank, glyph_bytes);
    // The old file is replaced only when every byte of the new one reached the disk.
    if (safe_commit(out)) return 1;
    // A folder under the name is found only once the temporary is written: it is a file
    // that cannot be opened for writing all the same.
    if (safe_error(out) == EISDIR) dos::printf("Unable to open %s for write.\n", name);
    return 0;
}

//------------------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------------------
void put_font(std::int16_t x, std::int16_t y, std::uint8_t ascii, std::uint8_t color,
              std::uint8_t option) {
    if (option != 0 && option != 1 && option != 3) return;
    if (!font || !font[ascii] || !screen) return;
    const std::uint8_t* glyph = font[ascii];
    if (x >= 0 && x <= screen_width - glyph_width && y >= 0 && y <= screen_height - glyph_rows) {
        // The whole cell is on the screen: each row is one 8-byte masked store.
        const std::uint64_t ink = 0x0101010101010101ull * color;
        std::uint8_t* dst = screen + y * screen_width + x;
        mark_screen_rows(y, glyph_rows);
        for (int row = 0; row < glyph_rows; ++row, dst += screen_width) {
            const std::uint64_t set = row_masks[glyph[row]];
            std::uint64_t d;
            std::memcpy(&d, dst, 8);
            if (option == 1)
                d = (d & ~set) | (ink & set);
            else if (option == 0)
                d = (d & set) | (ink & ~set);
            else
                d = ink & set;
            std::memcpy(dst, &d, 8);
        }
        return;
    }
    // A cell reaching past an edge: only its pixels on the screen are drawn.
    for (int row = 0; row < glyph_rows; ++row) {
        const int py = y + row;
        if (py < 0 || py >= screen_height) continue;
        screen_rows_written[py] = 1;
        std::uint8_t bits = glyph[row];
        for (int col = 0; col < glyph_width; ++col, bits >>= 1) {
            const int px = x + col;
            if (px < 0 || px >= screen_width) continue;
            const bool set = bits & 1;
            std::uint8_t& pixel = screen[py * screen_width + px];
            if (option == 1) {
                if (set) pixel = color;
            } else if (option == 0) {
                if (!set) pixel = color;
            } else {
                pixel = set ? color : 0;
            }
        }
    }
}

void put_string(std::int16_t x, std::int16_t y, const char* string, std::uint8_t color,
                std::uint8_t option) {
    int cx = x;
    for (std::size_t i = 0; string[i] != '\0'; ++i, cx += glyph_width) {
        if (cx >= screen_width) break; // the rest of the string lies past the right edge
        put_font(static_cast<std::int16_t>(cx), y, static_cast<std::uint8_t>(string[i]), color,
                 option);
    }
}

void put_number_i(std::int16_t x, std::int16_t y, std::int16_t number, std::uint8_t color,
                  std::uint8_t option) {
    char text[17];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(number));
    put_string(x, y, text, color, option);
}

void put_number_l(std::int16_t x, std::int16_t y, std::int32_t number, std::uint8_t color,
                  std::uint8_t option) {
    char text[17];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(number));
    put_string(x, y, text, color, option);
}
