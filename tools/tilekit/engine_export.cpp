/*
 * Turns a tile set, a map and a palette into the text of a C header or of NASM source. Both
 * writers take names, descriptions and sizes from blocks_of and format the bytes with hex_lines,
 * so the two outputs stay in step. The pointers in engine_data are used without a null check and
 * must stay valid during the call. Its name is pasted into symbols unchecked, so callers need to
 * pass one that is_identifier accepts.
 */
#include "tools/tilekit/engine_export.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace tilekit {

namespace {

std::string upper(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Borrows its data from the engine_data it was made from and must not outlive it.
struct block {
    const char* suffix; // tiles, map, palette
    const char* what;
    const std::uint8_t* data;
    std::size_t size;
};

// The tile size is the constant, not the vector's own length, so d.tiles must hold the full
// tile_set_bytes or hex_lines reads past its end.
std::vector<block> blocks_of(const engine_data& d) {
    return {{"tiles",
             "256 tiles of 16 x 16 palette indices, tile t at t * 256, pixel (x, y) at "
             "y * 16 + x",
             d.tiles->data(), tile_set_bytes},
            {"map", "8 x 8 tile numbers, cell (i, j) at j * 8 + i", d.map->data(), map_bytes},
            {"palette", "256 entries of red, green, blue, 6-bit DAC values 0-63", d.pal->data(),
             palette_bytes}};
}

// 16 values a line, each as 0xNN, separated by commas.
std::string hex_lines(const std::uint8_t* data, std::size_t size, const char* indent,
                      const char* lead, bool trailing_comma) {
    std::string out;
    // Four characters and the terminator need five bytes.
    char number[8];
    for (std::size_t i = 0; i < size; ++i) {
        if (i % 16 == 0) out += std::string(indent) + lead;
        std::snprintf(number, sizeof number, "0x%02x", data[i]);
        out += number;
        // The last line may be short: 18 values give a line of 16 and a line of 2.
        const bool line_end = i % 16 == 15 || i + 1 == size;
        // A C initializer runs on across lines and needs the comma at each line's end, while a
        // NASM db line is complete in itself. The very last value gets no comma either way.
        if (!line_end)
            out += ',';
        else if (trailing_comma && i + 1 < size)
            out += ",";
        if (line_end) out += '\n';
    }
    return out;
}

} // namespace

// The test of the top bit keeps this to ASCII, since isalnum may accept other letters in some
// locales. A keyword such as "int" passes; the array names add a suffix, as in int_tiles.
bool is_identifier(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (const char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_') || (c & 0x80)) return false;
    return true;
}

// "8x8 map" becomes "_8x8_map" and an empty stem becomes "_". A UTF-8 letter of two bytes gives
// two underscores, and different stems can end up with the same name.
std::string identifier_from(const std::string& stem) {
    std::string out;
    for (const char c : stem)
        out += (std::isalnum(static_cast<unsigned char>(c)) && !(c & 0x80)) ? c : '_';
    if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) out.insert(0, "_");
    return out;
}

std::string c_header(const engine_data& d) {
    const std::string name = d.name, caps = upper(d.name);
    std::string out = "/* " + name + ": the tile set, map and palette of the tile editor" +
                      (d.sources.empty() ? "" : ", from " + d.sources) +
                      ".\n   Written by tilekit. Include it in one source file; it defines "
                      "the arrays. */\n";
    out += "#ifndef " + caps + "_H\n#define " + caps + "_H\n\n";
    out += "#define " + caps + "_TILE_SIDE " + std::to_string(tile_side) + "\n";
    out += "#define " + caps + "_TILE_COUNT " + std::to_string(tile_count) + "\n";
    out += "#define " + caps + "_MAP_SIDE " + std::to_string(map_side) + "\n";
    out += "#define " + caps + "_PALETTE_ENTRIES " + std::to_string(palette_entries) + "\n";
    // The size macros come before the arrays because the array bounds use them, as in
    // demo_tiles[DEMO_TILES_SIZE].
    for (const block& b : blocks_of(d))
        out += "#define " + caps + "_" + upper(b.suffix) + "_SIZE " + std::to_string(b.size) + "\n";
    for (const block& b : blocks_of(d)) {
        out += "\n/* " + std::string(b.what) + " */\n";
        out += "const unsigned char " + name + "_" + b.suffix + "[" + caps + "_" + upper(b.suffix) +
               "_SIZE] = {\n";
        out += hex_lines(b.data, b.size, "    ", "", true);
        out += "};\n";
    }
    out += "\n#endif\n";
    return out;
}

std::string nasm_source(const engine_data& d) {
    const std::string name = d.name, caps = upper(d.name);
    std::string out = "; " + name + ": the tile set, map and palette of the tile editor" +
                      (d.sources.empty() ? "" : ", from " + d.sources) +
                      ".\n; Written by tilekit, for NASM.\n\n";
    out += caps + "_TILE_SIDE equ " + std::to_string(tile_side) + "\n";
    out += caps + "_TILE_COUNT equ " + std::to_string(tile_count) + "\n";
    out += caps + "_MAP_SIDE equ " + std::to_string(map_side) + "\n";
    out += caps + "_PALETTE_ENTRIES equ " + std::to_string(palette_entries) + "\n";
    for (const block& b : blocks_of(d))
        out += caps + "_" + upper(b.suffix) + "_SIZE equ " + std::to_string(b.size) + "\n";
    for (const block& b : blocks_of(d)) {
        out += "\n; " + std::string(b.what) + "\n";
        out += name + "_" + b.suffix + ":\n";
        // Each line needs its own db, so the directive is passed as the lead and repeated every 16
        // values.
        out += hex_lines(b.data, b.size, "    ", "db ", false);
    }
    return out;
}

} // namespace tilekit
