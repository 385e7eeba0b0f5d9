/*
 * Converts between a tile set, where the pixels of a tile lie together, and pictures, whose rows
 * run across many tiles. Incoming pixels become palette indices in one of two ways: match_palette
 * looks their colors up in a known palette, while take_indices keeps the file's own indices and
 * takes over its palette. Both run check_colors before producing anything, and tiles_from_sheet
 * chooses between them by whether a palette was given. Outgoing sheets and maps are indexed
 * pictures whose pixel values are the tile bytes themselves.
 */
#include "tools/tilekit/tile_sheet.h"

#include <map>

namespace tilekit {

namespace {

// Gives each color its own number, usable as a map key: opaque red becomes 0xff0000ff.
std::uint32_t key_of(const rgba& c) {
    return std::uint32_t(c.r) << 24 | std::uint32_t(c.g) << 16 | std::uint32_t(c.b) << 8 | c.a;
}

// The tile number is added only at the full sheet's size, as it assumes 16 columns without gaps.
// Pixel (40, 20) is in tile 1 * 16 + 2 = 18.
std::string where(unsigned x, unsigned y, const picture& image) {
    std::string text = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    if (image.width == sheet_side && image.height == sheet_side)
        text += ", tile " + std::to_string((y / tile_side) * sheet_columns + x / tile_side);
    return text;
}

// Refuses what no palette index can stand for: indices past the file's palette,
// translucent pixels, and more distinct colors than there are entries.
void check_colors(const picture& image, const std::string& name) {
    // Only the keys matter here; their number is the count of distinct colors.
    std::map<std::uint32_t, bool> seen;
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            const std::size_t i = std::size_t(y) * image.width + x;
            // Must come before color_at, which turns an index past the palette into black and
            // would hide the error.
            if (image.indexed && image.pixels[i] >= image.colors.size())
                throw error(name + ": " + where(x, y, image) + " uses color index " +
                            std::to_string(image.pixels[i]) + ", but the PNG's palette has " +
                            std::to_string(image.colors.size()) + " colors");
            const rgba c = image.color_at(x, y);
            if (c.a != 255)
                throw error(name + ": " + where(x, y, image) + " is not opaque (alpha " +
                            std::to_string(c.a) + "); the editor's pixels have no transparency");
            seen[key_of(c)] = true;
        }
    }
    // Colors are counted over the pixels, so unused palette entries do not matter, even
    // translucent ones. Only an RGBA picture can get here with too many, because a one-byte index
    // reaches at most 256 colors.
    if (seen.size() > palette_entries)
        throw error(name + ": uses " + std::to_string(seen.size()) +
                    " different colors; a palette has only 256 entries");
}

} // namespace

// Returns one index per pixel, row by row, and throws at the first color the palette does not
// show.
std::vector<std::uint8_t> match_palette(const picture& image, const palette& pal,
                                        const std::string& name) {
    check_colors(image, name);
    const std::vector<rgba> shown = display_colors(pal);
    std::map<std::uint32_t, std::uint8_t> entry_of; // lowest entry showing each color
    // Runs from the last entry down so that lower entries overwrite higher ones: if 3 and 200 are
    // both black, black maps to 3. The test i-- > 0 ends the unsigned count after entry 0.
    for (std::size_t i = palette_entries; i-- > 0;) entry_of[key_of(shown[i])] = std::uint8_t(i);

    std::vector<std::uint8_t> out(std::size_t(image.width) * image.height);
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            const std::size_t i = std::size_t(y) * image.width + x;
            const rgba c = image.color_at(x, y);
            // An index that already shows the right color is kept. With entries 3 and 200 both
            // black, a pixel stored as 200 stays 200, where the map would turn it into 3 and lose
            // the distinction.
            if (image.indexed && shown[image.pixels[i]] == c) {
                out[i] = image.pixels[i];
                continue;
            }
            // Reached by RGBA pixels and by indexed files whose palette is ordered differently.
            const auto found = entry_of.find(key_of(c));
            if (found == entry_of.end())
                throw error(name + ": color " + to_hex(c) + " at " + where(x, y, image) +
                            " is not in the palette (every color must be the display color "
                            "of a palette entry)");
            out[i] = found->second;
        }
    }
    return out;
}

// The pixels pass through unchanged; only the palette is converted, to 6-bit levels. Two file
// colors may round to the same level while their indices stay distinct.
std::vector<std::uint8_t> take_indices(const picture& image, palette& taken,
                                       const std::string& name, notes* remarks) {
    if (!image.indexed)
        throw error(name + ": is not an indexed PNG, so its pixels carry colors, not palette "
                           "indices; name the palette they come from with --palette");
    check_colors(image, name);
    // Done after the checks, so a refused picture leaves the caller's palette as it was. Entries
    // the file does not have stay black.
    taken.fill(0);
    unsigned rounded = 0;
    // Relies on at most 256 colors, the most a PNG palette can hold, to stay inside the palette's
    // three components per entry.
    for (std::size_t i = 0; i < image.colors.size(); ++i) {
        const std::uint8_t level[3] = {image.colors[i].r, image.colors[i].g, image.colors[i].b};
        for (int k = 0; k < 3; ++k) {
            taken[3 * i + k] = nearest_6bit(level[k]);
            // Expanding the level again shows whether rounding changed the value. Components are
            // counted, not colors, so a color off in red and blue adds 2; unused entries count
            // too.
            rounded += expand_6bit(taken[3 * i + k]) != level[k];
        }
    }
    if (remarks) {
        if (image.colors.size() < palette_entries)
            remarks->push_back(name + ": its palette has " + std::to_string(image.colors.size()) +
                               " colors; entries " + std::to_string(image.colors.size()) +
                               "-255 are black");
        if (rounded > 0)
            remarks->push_back(name + ": " + std::to_string(rounded) +
                               " color components were not 6-bit levels and were rounded "
                               "to the nearest");
    }
    return image.pixels;
}

picture tile_sheet_picture(const tile_set& tiles, const palette& pal) {
    picture image;
    image.width = image.height = sheet_side;
    image.indexed = true;
    image.colors = display_colors(pal);
    image.pixels.resize(sheet_side * sheet_side);
    // Tile 18 stands in column 2 of row 1, so its first pixel goes from tiles[18 * 256] to x = 32,
    // y = 16 of the sheet.
    for (std::size_t t = 0; t < tile_count; ++t)
        for (std::size_t y = 0; y < tile_side; ++y)
            for (std::size_t x = 0; x < tile_side; ++x)
                image.pixels[((t / sheet_columns) * tile_side + y) * sheet_side +
                             (t % sheet_columns) * tile_side + x] =
                    tiles[t * tile_bytes + y * tile_side + x];
    return image;
}

// Takes bare numbers, so it can also be applied to a size from read_png_size before any pixels are
// decoded.
void check_sheet_size(unsigned width, unsigned height, const std::string& name) {
    if (width != sheet_side || height != sheet_side)
        throw error(name + ": is " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels; a tile sheet is 256 x 256 (16 rows of 16 tiles of 16 x 16)");
}

tile_set tiles_from_sheet(const picture& image, const palette* pal, palette* taken,
                          const std::string& name, notes* remarks) {
    // The copy loops below index the picture as a full sheet and depend on this check.
    check_sheet_size(image.width, image.height, name);
    palette scratch;
    const std::vector<std::uint8_t> indices =
        pal ? match_palette(image, *pal, name)
            : take_indices(image, taken ? *taken : scratch, name, remarks);
    tile_set tiles(tile_set_bytes);
    // The same mapping as in tile_sheet_picture with source and target exchanged; the two must
    // change together.
    for (std::size_t t = 0; t < tile_count; ++t)
        for (std::size_t y = 0; y < tile_side; ++y)
            for (std::size_t x = 0; x < tile_side; ++x)
                tiles[t * tile_bytes + y * tile_side + x] =
                    indices[((t / sheet_columns) * tile_side + y) * sheet_side +
                            (t % sheet_columns) * tile_side + x];
    if (pal && taken) *taken = *pal;
    return tiles;
}

// Expects a complete tile set, since a cell may name any tile from 0 to 255.
picture map_picture(const map_cells& cells, const tile_set& tiles, const palette& pal,
                    unsigned scale) {
    if (scale < 1 || scale > largest_scale)
        throw error("scale " + std::to_string(scale) + " is outside 1-" +
                    std::to_string(largest_scale));
    picture image;
    image.width = image.height = map_picture_side * scale;
    image.indexed = true;
    image.colors = display_colors(pal);
    image.pixels.resize(std::size_t(image.width) * image.height);
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            // Dividing by the scale gives the unscaled map pixel, from which the cell and the
            // place inside its tile follow. At scale 2, x = 70, y = 10 is map pixel (35, 5): cell
            // column 2, row 0, and byte 5 * 16 + 3 = 83 of that cell's tile.
            const unsigned px = x / scale, py = y / scale;
            const std::uint8_t tile = cells[(py / tile_side) * map_side + px / tile_side];
            image.pixels[std::size_t(y) * image.width + x] =
                tiles[tile * tile_bytes + (py % tile_side) * tile_side + px % tile_side];
        }
    }
    return image;
}

} // namespace tilekit
