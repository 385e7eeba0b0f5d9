/*
 * Draws ranges of tiles and the palette as indexed pictures, and reads tiles back from a sheet of
 * the same geometry. Drawing and reading both begin with check_layout, whose bounds the size
 * arithmetic relies on, and both place tiles through tile_x and tile_y, so a sheet that was drawn
 * unscaled reads back from the same positions. Drawing works at one pixel per tile pixel and
 * enlarges last. Reading neutralizes the gaps, converts the whole picture to palette indices and
 * only then touches the caller's tiles.
 */
#include "tools/tilekit/sheet_layout.h"

namespace tilekit {

// Five tiles in 16 columns with spacing 2 and no margin give 5 * 16 + 4 * 2 = 88. The unsigned
// across - 1 needs at least one tile and one column, which check_layout guarantees.
unsigned sheet_layout::width() const {
    // A range shorter than a row makes a sheet only as wide as its tiles.
    const unsigned across = count() < columns ? count() : columns;
    return 2 * margin + across * unsigned(tile_side) + (across - 1) * spacing;
}

// Twenty tiles in 16 columns make 2 rows; with margin 1 and spacing 2 the height is 2 + 32 + 2 =
// 36.
unsigned sheet_layout::height() const {
    return 2 * margin + rows() * unsigned(tile_side) + (rows() - 1) * spacing;
}

// Has to run before count(), rows() or the sizes are used: rows() divides by columns, and a range
// with first above last would make count() wrap. Within these bounds a side is at most 2 * 64 +
// 256 * 16 + 255 * 64 = 20544 pixels before scaling.
void check_layout(const sheet_layout& layout) {
    if (layout.columns < 1 || layout.columns > largest_columns)
        throw error("columns " + std::to_string(layout.columns) + " is outside 1-" +
                    std::to_string(largest_columns));
    if (layout.margin > largest_gap || layout.spacing > largest_gap)
        throw error("margin and spacing take 0-" + std::to_string(largest_gap) + " pixels");
    if (layout.first > layout.last || layout.last >= tile_count)
        throw error("the range " + std::to_string(layout.first) + "-" +
                    std::to_string(layout.last) + " is not a part of tiles 0-255");
    if (layout.scale < 1 || layout.scale > largest_sheet_scale)
        throw error("scale " + std::to_string(layout.scale) + " is outside 1-" +
                    std::to_string(largest_sheet_scale));
}

// "16-31" sets 16 and 31, and "7" sets both ends to 7. After an error the layout may already hold
// the new first.
void parse_range(const std::string& text, sheet_layout& layout) {
    // The length and digit tests come before std::stoul, which would otherwise accept signs and
    // leading spaces and throw its own exceptions on empty or huge numbers.
    const auto number = [&](const std::string& part) {
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stoul(part) > 255)
            throw error("--range takes FIRST-LAST, tile numbers 0-255 (as in 16-31), not \"" +
                        text + "\"");
        return unsigned(std::stoul(part));
    };
    // Without a dash, substr(0, npos) is the whole text. In "1-2-3" the second part is "2-3",
    // which number refuses for its dash.
    const std::size_t dash = text.find('-');
    layout.first = number(text.substr(0, dash));
    layout.last = dash == std::string::npos ? layout.first : number(text.substr(dash + 1));
    if (layout.first > layout.last) throw error("--range " + text + " ends before it starts");
}

picture enlarged(const picture& image, unsigned scale) {
    if (scale == 1) return image;
    // The copy carries over the indexed flag and the colors; size and pixels are replaced below.
    picture out = image;
    out.width = image.width * scale;
    out.height = image.height * scale;
    const std::size_t depth = image.indexed ? 1 : 4;
    out.pixels.assign(std::size_t(out.width) * out.height * depth, 0);
    // Pixels are repeated and not blended, so palette indices stay valid. At scale 3, output
    // columns 0-2 read source column 0 and columns 3-5 read column 1.
    for (unsigned y = 0; y < out.height; ++y)
        for (unsigned x = 0; x < out.width; ++x)
            for (std::size_t c = 0; c < depth; ++c)
                out.pixels[(std::size_t(y) * out.width + x) * depth + c] =
                    image.pixels[(std::size_t(y / scale) * image.width + x / scale) * depth + c];
    return out;
}

picture layout_picture(const tile_set& tiles, const palette& pal, const sheet_layout& layout) {
    check_layout(layout);
    picture image;
    image.width = layout.width();
    image.height = layout.height();
    image.indexed = true;
    image.colors = display_colors(pal);
    image.pixels.assign(std::size_t(image.width) * image.height, 0);
    // k is the place on the sheet and t the tile number: for the range 16-31, tile 16 is drawn at
    // place 0.
    for (unsigned k = 0; k < layout.count(); ++k) {
        const std::size_t t = layout.first + k;
        for (std::size_t y = 0; y < tile_side; ++y)
            for (std::size_t x = 0; x < tile_side; ++x)
                image.pixels[(layout.tile_y(k) + y) * image.width + layout.tile_x(k) + x] =
                    tiles[t * tile_bytes + y * tile_side + x];
    }
    return enlarged(image, layout.scale);
}

// One column and a range of one tile make the sheet exactly that tile. check_layout refuses a t
// above 255 and a scale outside 1-8.
picture tile_picture(const tile_set& tiles, const palette& pal, unsigned t, unsigned scale) {
    sheet_layout one;
    one.columns = 1;
    one.first = one.last = t;
    one.scale = scale;
    return layout_picture(tiles, pal, one);
}

void tiles_from_layout(const picture& image, const sheet_layout& layout, const palette* pal,
                       palette* taken, tile_set& tiles, const std::string& name, notes* remarks) {
    check_layout(layout);
    if (layout.scale != 1) throw error("a scaled sheet cannot be read back");
    // The exact size keeps the pixel positions computed from the layout inside the image.
    if (image.width != layout.width() || image.height != layout.height())
        throw error(name + ": is " + std::to_string(image.width) + " x " +
                    std::to_string(image.height) + " pixels; " + std::to_string(layout.count()) +
                    " tiles in " + std::to_string(layout.columns) + " columns with margin " +
                    std::to_string(layout.margin) + " and spacing " +
                    std::to_string(layout.spacing) + " make a sheet of " +
                    std::to_string(layout.width()) + " x " + std::to_string(layout.height()));
    // Only the tiles count: the gaps take the color of the first tile pixel, so a sheet
    // whose gaps an artist painted in some other color still reads.
    std::vector<bool> in_tile(std::size_t(image.width) * image.height, false);
    for (unsigned k = 0; k < layout.count(); ++k)
        for (std::size_t y = 0; y < tile_side; ++y)
            for (std::size_t x = 0; x < tile_side; ++x)
                in_tile[(layout.tile_y(k) + y) * image.width + layout.tile_x(k) + x] = true;
    // Both conversions below check every pixel, so a translucent or off-palette gap would refuse
    // the sheet if it were not overwritten first. The work is done on a copy because the image
    // belongs to the caller.
    picture cleaned = image;
    const std::size_t depth = image.indexed ? 1 : 4;
    // The top left pixel of the first tile: with margin 2 in an image 20 pixels wide, 2 * 20 + 2 =
    // 42.
    const std::size_t fill = std::size_t(layout.tile_y(0)) * image.width + layout.tile_x(0);
    for (std::size_t i = 0; i < in_tile.size(); ++i)
        if (!in_tile[i])
            for (std::size_t c = 0; c < depth; ++c)
                cleaned.pixels[i * depth + c] = image.pixels[fill * depth + c];

    palette scratch;
    const std::vector<std::uint8_t> indices =
        pal ? match_palette(cleaned, *pal, name)
            : take_indices(cleaned, taken ? *taken : scratch, name, remarks);
    // With a given palette, the caller's taken still ends up holding the palette the indices refer
    // to.
    if (pal && taken) *taken = *pal;
    // A set of any other size is replaced by blank tiles; a full one keeps the tiles outside the
    // range. This stands after the conversion, so a refused image leaves the set unchanged.
    if (tiles.size() != tile_set_bytes) tiles.assign(tile_set_bytes, 0);
    for (unsigned k = 0; k < layout.count(); ++k) {
        const std::size_t t = layout.first + k;
        for (std::size_t y = 0; y < tile_side; ++y)
            for (std::size_t x = 0; x < tile_side; ++x)
                tiles[t * tile_bytes + y * tile_side + x] =
                    indices[(layout.tile_y(k) + y) * image.width + layout.tile_x(k) + x];
    }
}

picture palette_picture(const palette& pal, unsigned swatch, bool strip) {
    if (swatch < 1 || swatch > largest_swatch)
        throw error("swatch " + std::to_string(swatch) + " is outside 1-" +
                    std::to_string(largest_swatch));
    const unsigned across = strip ? unsigned(palette_entries) : 16;
    picture image;
    image.width = across;
    image.height = unsigned(palette_entries) / across;
    image.indexed = true;
    image.colors = display_colors(pal);
    image.pixels.resize(palette_entries);
    // Row-major order makes pixel i the right place in both shapes: entry 35 falls at column 3,
    // row 2 of the grid, or column 35 of the strip.
    for (std::size_t i = 0; i < palette_entries; ++i) image.pixels[i] = std::uint8_t(i);
    return enlarged(image, swatch);
}

} // namespace tilekit
