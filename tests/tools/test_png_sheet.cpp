// The tile sheet PNG: its layout, its palette, exact round trips and what is refused;
// and the rendered map.
#include "tests/tools/support.h"
#include "tools/tilekit/png_image.h"
#include "tools/tilekit/tile_sheet.h"

#include <gtest/gtest.h>

using namespace tilekit;
using namespace tilekit_test;

namespace {

// Holds the palette and tile set the sheet tests share. Both are const, so a test that alters one
// works on a copy.
class sheet : public ::testing::Test {
  protected:
    // The tests that match by color need every entry to show a different color. With two alike, a
    // pixel of the higher entry would come back as the lower one and the round trip would fail.
    const palette pal = distinct_palette();
    const tile_set tiles = patterned_tiles();

    // The sheet as an RGBA picture, as a paint program flattens it.
    picture flattened() const { return flattened(tiles); }
    // Looks up every index of the indexed sheet in its palette and writes four bytes per pixel,
    // row by row. Pixel (x, y) therefore starts at byte (y * 256 + x) * 4, which later tests rely
    // on when they change single pixels.
    picture flattened(const tile_set& t) const {
        const picture indexed = tile_sheet_picture(t, pal);
        picture rgb;
        rgb.width = rgb.height = 256;
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256; ++x) {
                const rgba c = indexed.color_at(x, y);
                rgb.pixels.insert(rgb.pixels.end(), {c.r, c.g, c.b, c.a});
            }
        return rgb;
    }

    // Sends the picture through a real encode and decode before the import, so the message may
    // come from any of the three steps. "accepted" stands for no error, which makes a failed
    // comparison readable.
    std::string refusal(const picture& image, const palette* with = nullptr) const {
        try {
            palette taken;
            tiles_from_sheet(decode_png(encode_png(image), "s.png"), with, &taken, "s.png",
                             nullptr);
        } catch (const error& e) {
            return e.what();
        }
        return "accepted";
    }
};

// For tile 200, pixel (7, 9): 200 % 16 = 8 and 200 / 16 = 12, so it lies at x = 8 * 16 + 7 = 135
// and y = 12 * 16 + 9 = 201.
TEST_F(sheet, tile_t_sits_at_column_t_mod_16_row_t_div_16) {
    const picture image = tile_sheet_picture(tiles, pal);
    // Asserted, because the lookups below use 256 as the row length and would read elsewhere in a
    // sheet of another size.
    ASSERT_EQ(image.width, 256u);
    ASSERT_EQ(image.height, 256u);
    struct {
        unsigned tile, x, y, sheet_x, sheet_y;
    } const table[] = {{0, 0, 0, 0, 0},      {1, 0, 0, 16, 0},   {15, 15, 0, 255, 0},
                       {16, 0, 0, 0, 16},    {17, 3, 5, 19, 21}, {255, 15, 15, 255, 255},
                       {200, 7, 9, 135, 201}};
    // The tile set keeps 256 bytes per tile, one tile after the other, while a sheet row runs
    // across 16 tiles. Tile 17, pixel (3, 5) is byte 17 * 256 + 5 * 16 + 3 = 4435 of the set and
    // pixel 21 * 256 + 19 = 5395 of the sheet.
    for (const auto& c : table)
        EXPECT_EQ(image.pixels[c.sheet_y * 256 + c.sheet_x], tiles[c.tile * 256 + c.y * 16 + c.x])
            << "tile " << c.tile;
}

TEST_F(sheet, is_written_as_an_8_bit_indexed_png_with_the_display_palette) {
    const bytes png = encode_png(tile_sheet_picture(tiles, pal));
    // The 8 byte signature, the chunk's length and type, and the width and height take 8 + 4 + 4 +
    // 4 + 4 = 24 bytes, so the depth is byte 24 and the color type byte 25.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], 8); // IHDR bit depth
    EXPECT_EQ(png[25], 3); // IHDR color type: palette
    const picture back = decode_png(png, "s.png");
    ASSERT_TRUE(back.indexed);
    ASSERT_EQ(back.colors.size(), 256u);
    // A 6-bit level becomes 8 bits by repeating its top two bits at the bottom: 63 gives 252 | 3 =
    // 255, 32 gives 128 | 2 = 130 and 0 stays 0, so the full range is reached.
    for (unsigned i = 0; i < 256; ++i) {
        const rgba expected{std::uint8_t((pal[3 * i] << 2) | (pal[3 * i] >> 4)),
                            std::uint8_t((pal[3 * i + 1] << 2) | (pal[3 * i + 1] >> 4)),
                            std::uint8_t((pal[3 * i + 2] << 2) | (pal[3 * i + 2] >> 4)), 255};
        EXPECT_EQ(back.colors[i], expected) << "entry " << i;
    }
}

// The import has two modes. Given a palette, it finds each pixel's entry in that palette; given
// none, it keeps the PNG's indices and hands the PNG's colors back through the third argument.
TEST_F(sheet, round_trips_exactly_against_the_palette_and_as_it_is) {
    const picture back = decode_png(encode_png(tile_sheet_picture(tiles, pal)), "s.png");
    EXPECT_EQ(tiles_from_sheet(back, &pal, nullptr, "s.png", nullptr), tiles);
    palette taken{};
    notes remarks;
    EXPECT_EQ(tiles_from_sheet(back, nullptr, &taken, "s.png", &remarks), tiles);
    EXPECT_EQ(taken, pal);
    // A full palette of 256 entries whose colors are all exact display levels needs neither
    // padding nor rounding, so there is nothing to remark on.
    EXPECT_TRUE(remarks.empty());
}

// Matching by color would send every pixel to entry 0 here, since the lowest entry wins. The
// import must keep the indices when the PNG's palette shows the same colors as the given one.
TEST_F(sheet, keeps_indices_even_when_palette_entries_repeat) {
    // A fresh editor palette is all black: only the indices tell the tiles apart.
    const palette black{};
    const picture back = decode_png(encode_png(tile_sheet_picture(tiles, black)), "s.png");
    EXPECT_EQ(tiles_from_sheet(back, &black, nullptr, "s.png", nullptr), tiles);
}

TEST_F(sheet, an_rgb_sheet_is_matched_by_color) {
    const picture back = decode_png(encode_png(flattened()), "s.png");
    // Makes sure the test takes the path that matches colors; an indexed PNG could pass by its
    // indices alone.
    ASSERT_FALSE(back.indexed);
    EXPECT_EQ(tiles_from_sheet(back, &pal, nullptr, "s.png", nullptr), tiles);
}

TEST_F(sheet, a_reindexed_sheet_is_matched_by_color) {
    picture image = tile_sheet_picture(tiles, pal);
    // Reversing the colors and turning each index p into 255 - p cancel out: index 100 becomes
    // 155, where color 100 now stands. The picture looks the same, but its indices no longer fit
    // the editor's palette.
    std::reverse(image.colors.begin(), image.colors.end());
    for (std::uint8_t& p : image.pixels) p = std::uint8_t(255 - p);
    image.colors.resize(256);
    EXPECT_EQ(
        tiles_from_sheet(decode_png(encode_png(image), "s.png"), &pal, nullptr, "s.png", nullptr),
        tiles);
}

TEST_F(sheet, a_repeated_color_goes_to_the_lowest_entry_showing_it) {
    palette dup = pal;
    // Copies the three components of entry 5 over those of entry 9, bytes 15-17 to bytes 27-29, so
    // both entries show one color.
    for (int k = 0; k < 3; ++k) dup[3 * 9 + k] = dup[3 * 5 + k];
    const rgba shared = display_colors(dup)[9];
    picture rgb;
    rgb.width = rgb.height = 256;
    for (unsigned i = 0; i < 256 * 256; ++i)
        rgb.pixels.insert(rgb.pixels.end(), {shared.r, shared.g, shared.b, 255});
    picture reindexed; // a one-color palette, as an optimizer writes it
    reindexed.width = reindexed.height = 256;
    reindexed.indexed = true;
    reindexed.colors = {shared};
    reindexed.pixels.assign(256 * 256, 0);
    // Both forms must give 5 for every pixel. The indexed one stores only index 0, so keeping its
    // indices would give 0, and picking the last match would give 9.
    for (const picture& image : {rgb, reindexed})
        EXPECT_EQ(tiles_from_sheet(decode_png(encode_png(image), "s.png"), &dup, nullptr, "s.png",
                                   nullptr),
                  tile_set(tile_set_bytes, 5));
}

TEST_F(sheet, taken_as_it_is_a_short_png_palette_is_padded_and_odd_levels_rounded) {
    picture image = tile_sheet_picture(tiles, pal);
    // Brings every index into 0-3, because the palette set next has only four colors and an index
    // past it is refused.
    for (std::uint8_t& p : image.pixels) p %= 4;
    image.colors = {{0, 0, 0, 255}, {255, 255, 255, 255}, {2, 3, 253, 255}, {128, 64, 4, 255}};
    palette taken{};
    notes remarks;
    // The picture goes straight to the import, without being encoded first.
    const tile_set back = tiles_from_sheet(image, nullptr, &taken, "s.png", &remarks);
    EXPECT_EQ(back[0], image.pixels[0]);
    // Each component goes to the level with the nearest display value, the lower one on a tie. 128
    // lies between 125 (level 31) and 130 (level 32) and gives 32. 253 is as far from 251 as from
    // 255 and gives 62, and 2, halfway between 0 and 4, gives 0.
    const std::uint8_t expected[12] = {0, 0, 0, 63, 63, 63, 0, 1, 62, 32, 16, 1};
    EXPECT_TRUE(std::equal(expected, expected + 12, taken.begin()));
    EXPECT_TRUE(std::all_of(taken.begin() + 12, taken.end(), [](auto v) { return v == 0; }));
    // The remark on padding comes before the one on rounding. 0, 255 and 4 are exact display
    // values and are not counted.
    ASSERT_EQ(remarks.size(), 2u);
    EXPECT_NE(remarks[0].find("entries 4-255 are black"), std::string::npos);
    EXPECT_NE(remarks[1].find("5 color components"), std::string::npos); // 2, 3, 253, 128, 64
}

TEST_F(sheet, other_sizes_are_refused_saying_why) {
    // 512 x 512 and 128 x 128 are square and divide evenly into tiles, but are refused all the
    // same: the sheet is never scaled or cropped.
    for (const auto& [w, h] : {std::pair{255u, 256u}, {256u, 255u}, {512u, 512u}, {128u, 128u}}) {
        picture image;
        image.width = w;
        image.height = h;
        image.indexed = true;
        image.colors = display_colors(pal);
        // The pixel count fits the stated size, so the size is all that is wrong with the picture.
        image.pixels.assign(std::size_t(w) * h, 0);
        EXPECT_EQ(refusal(image, &pal), "s.png: is " + std::to_string(w) + " x " +
                                            std::to_string(h) +
                                            " pixels; a tile sheet is 256 x 256 (16 rows of 16 "
                                            "tiles of 16 x 16)");
    }
}

TEST_F(sheet, more_than_256_colors_are_refused) {
    picture image = flattened();
    // Red takes the low byte of i and green the rest, so the first 300 pixels differ in red and
    // green whatever their blue is: pixel 43 gets (43, 0) and pixel 299 gets (43, 1).
    for (unsigned i = 0; i < 300; ++i)
        image.pixels[4 * i] = std::uint8_t(i), image.pixels[4 * i + 1] = std::uint8_t(i >> 8);
    // 300 new colors plus those the rest of the sheet still shows
    const std::string message = refusal(image, &pal);
    EXPECT_NE(message.find("different colors; a palette has only 256 entries"), std::string::npos)
        << message;
}

TEST_F(sheet, a_color_outside_the_palette_is_named_with_its_place) {
    tile_set half = tiles; // 128 colors, so that one more still fits in a palette
    for (std::uint8_t& p : half) p %= 128;
    picture image = flattened(half);
    const std::size_t at = (21 * 256 + 19) * 4; // tile 17
    // No palette entry can show this color: the lowest display values are 0 and 4, so 1, 2 and 3
    // never occur.
    image.pixels[at] = 1, image.pixels[at + 1] = 2, image.pixels[at + 2] = 3;
    EXPECT_EQ(refusal(image, &pal),
              "s.png: color #010203 at pixel (19, 21), tile 17 is not in the palette (every "
              "color must be the display color of a palette entry)");
}

TEST_F(sheet, transparency_is_refused) {
    picture image = flattened();
    // Byte 3 is the alpha of pixel (0, 0). Partly transparent is refused just like fully
    // transparent.
    image.pixels[3] = 128;
    EXPECT_NE(refusal(image, &pal).find("pixel (0, 0), tile 0 is not opaque (alpha 128)"),
              std::string::npos);
    picture indexed = tile_sheet_picture(tiles, pal);
    // tiles[0] is the index at pixel (0, 0), so the entry made transparent is one the sheet really
    // uses.
    indexed.colors[tiles[0]].a = 0;
    EXPECT_NE(refusal(indexed, &pal).find("is not opaque (alpha 0)"), std::string::npos);
}

TEST_F(sheet, an_index_past_the_png_palette_is_refused) {
    // libpng will not write such a file, but other programs do and libpng reads them.
    picture image = tile_sheet_picture(tiles, pal);
    // Only the palette shrinks; the pixels keep their indices. Pixel (0, 0) has index 100, so it
    // is the first to be reported.
    image.colors.resize(16);
    try {
        tiles_from_sheet(image, &pal, nullptr, "s.png", nullptr);
        FAIL() << "accepted";
    } catch (const error& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "pixel (0, 0), tile 0 uses color index 100, but the PNG's palette has 16 "
                      "colors"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(sheet, without_a_palette_an_rgb_sheet_is_refused) {
    // With no palette given, the colors and their order can only come from the PNG, and an RGB
    // file has no indices to take over.
    EXPECT_NE(refusal(flattened(), nullptr).find("is not an indexed PNG"), std::string::npos);
}

TEST(png, files_that_are_not_whole_pngs_are_refused) {
    const bytes good = encode_png(tile_sheet_picture(patterned_tiles(), distinct_palette()));
    const bytes cut(good.begin(), good.begin() + long(good.size() / 2));
    bytes damaged = good;
    // The signature takes 8 bytes and IHDR 25. With PLTE right after them, its data starts at byte
    // 41, so byte 45 is the green of entry 1.
    damaged[45] ^= 0x55; // inside PLTE, whose checksum libpng verifies
    const std::pair<bytes, const char*> table[] = {{bytes{}, "not a PNG file"},
                                                   {bytes(100, 'x'), "not a PNG file"},
                                                   {cut, "damaged PNG"},
                                                   {damaged, "damaged PNG"}};
    for (const auto& [data, fragment] : table) {
        try {
            decode_png(data, "s.png");
            // ADD_FAILURE lets the loop go on to the other cases, where FAIL would leave the test.
            ADD_FAILURE() << fragment;
        } catch (const error& e) {
            EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
        }
    }
}

//------------------------------------------------------------------------------------
// The rendered map
//------------------------------------------------------------------------------------
TEST(map_picture, cells_are_drawn_where_the_editor_draws_them) {
    const tile_set tiles = patterned_tiles();
    const map_cells cells = sample_map();
    const picture image = map_picture(cells, tiles, distinct_palette(), 1);
    ASSERT_EQ(image.width, 128u);
    ASSERT_EQ(image.height, 128u);
    struct {
        unsigned i, j, x, y;
    } const table[] = {{0, 0, 0, 0}, {7, 0, 15, 0}, {0, 7, 0, 15}, {7, 7, 15, 15}, {3, 5, 4, 9}};
    // Cell (3, 5), pixel (4, 9) lies at x = 3 * 16 + 4 = 52 and y = 5 * 16 + 9 = 89 of the 128
    // pixel wide map. Cells are stored by rows of 8, so its tile number is cells[43].
    for (const auto& c : table) {
        const unsigned tile = cells[c.j * 8 + c.i];
        EXPECT_EQ(image.pixels[(c.j * 16 + c.y) * 128 + c.i * 16 + c.x],
                  tiles[tile * 256 + c.y * 16 + c.x])
            << "cell " << c.i << ", " << c.j;
    }
    EXPECT_EQ(image.colors, display_colors(distinct_palette()));
}

TEST(map_picture, a_scale_repeats_every_pixel) {
    const picture one = map_picture(sample_map(), patterned_tiles(), distinct_palette(), 1);
    const picture three = map_picture(sample_map(), patterned_tiles(), distinct_palette(), 3);
    ASSERT_EQ(three.width, 384u);
    // Dividing by 3 maps each 3 x 3 block back to its one source pixel. ASSERT stops at the first
    // difference rather than reporting up to 147456 of them.
    for (unsigned y = 0; y < 384; ++y)
        for (unsigned x = 0; x < 384; ++x)
            ASSERT_EQ(three.pixels[y * 384 + x], one.pixels[(y / 3) * 128 + x / 3])
                << x << "," << y;
    EXPECT_THROW(map_picture(sample_map(), patterned_tiles(), distinct_palette(), 0), error);
    EXPECT_THROW(map_picture(sample_map(), patterned_tiles(), distinct_palette(), 33), error);
}

} // namespace
