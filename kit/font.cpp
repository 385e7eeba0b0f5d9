/*******************************************************************************************
 *
 *   font - 256 glyphs of 8 x 8 pixels, their file, and text and numbers in the frame buffer
 *
 ********************************************************************************************/
#include "kit/font.h"

#include "kit/graphics.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

std::uint8_t** font = nullptr;
char path[] = "";

namespace {
constexpr int glyph_count = 256;
constexpr int glyph_bytes = 8;
} // namespace

bool data_file_name(char (&name)[80], const char* base, const char* extension) {
    int n = std::snprintf(name, sizeof name, "%s%s%s", path, base, extension);
    return n >= 0 && static_cast<std::size_t>(n) < sizeof name;
}

//------------------------------------------------------------------------------------
// Allocation
//------------------------------------------------------------------------------------
std::uint8_t allocate_font() {
    font = static_cast<std::uint8_t**>(dos::halloc(glyph_count, sizeof(std::uint8_t*)));
    if (!font) {
        dos::printf("error allocating font pointers\n");
        return 0;
    }
    for (int k = 0; k < glyph_count; ++k) {
        font[k] = static_cast<std::uint8_t*>(dos::halloc(glyph_bytes, 1));
        if (!font[k]) {
            dos::printf("error allocating font %d\n", k);
            return 0;
        }
    }
    return 1;
}

void free_font() {
    if (!font) return;
    for (int k = 0; k < glyph_count; ++k)
        if (font[k]) dos::hfree(font[k]);
    dos::hfree(font);
}

//------------------------------------------------------------------------------------
// The font file
//------------------------------------------------------------------------------------
std::uint8_t read_font(const char* filename) {
    char name[80];
    bool fits = data_file_name(name, filename, ".fnt");
    std::FILE* file = fits ? std::fopen(name, "rb") : nullptr;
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
    dos::replacement out;
    if (!data_file_name(name, filename, ".fnt") || !dos::begin_replacement(out, name)) {
        dos::printf("Unable to open %s for write.\n", name);
        return 0;
    }
    static const std::uint8_t blank[glyph_bytes] = {};
    for (int k = 0; k < glyph_count; ++k)
        dos::write_replacement(out, font && font[k] ? font[k] : blank, glyph_bytes);
    // The old file is replaced only when every byte of the new one reached the disk.
    return dos::commit_replacement(out) ? 1 : 0;
}

//------------------------------------------------------------------------------------
// Drawing
//------------------------------------------------------------------------------------
void put_font(std::int16_t x, std::int16_t y, std::uint8_t ascii, std::uint8_t color,
              std::uint8_t option) {
    if (option != 0 && option != 1 && option != 3) return;
    if (!font || !font[ascii] || !screen) return;
    const std::uint8_t* glyph = font[ascii];
    const bool inside = x >= 0 && x <= 312 && y >= 0 && y <= 192;
    for (int row = 0; row < 8; ++row) {
        const int py = y + row;
        if (!inside && (py < 0 || py >= 200)) continue;
        std::uint8_t bits = glyph[row];
        const int base = py * 320 + x;
        for (int col = 0; col < 8; ++col, bits >>= 1) {
            const int px = x + col;
            if (!inside && (px < 0 || px >= 320)) continue;
            const bool set = bits & 1;
            std::uint8_t& pixel = screen[base + col];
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
    for (std::size_t i = 0; string[i] != '\0'; ++i, cx += 8) {
        if (cx >= 320) break; // the rest of the string lies past the right edge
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
