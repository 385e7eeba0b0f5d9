// Sheet layouts, the DOS picture formats, palette pictures and the engine export, through
// the format library directly.
#include "tests/tools/support.h"
#include "tools/tilekit/byte_order.h"
#include "tools/tilekit/engine_export.h"
#include "tools/tilekit/image_formats.h"
#include "tools/tilekit/sheet_layout.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace tilekit;
using namespace tilekit_test;

namespace {

//------------------------------------------------------------------------------------
// Layouts
//------------------------------------------------------------------------------------
struct layout_case {
    // The range first to last includes both ends, so 16 and 31 mean sixteen tiles.
    unsigned columns, margin, spacing, first, last;
    // The expected size of the exported sheet in pixels, written out by hand so that the test does
    // not lean on the library's own arithmetic.
    unsigned width, height;
};

// Sizes as Tiled computes a tileset image: 2m + n * 16 + (n - 1) * s.
const layout_case layouts[] = {
    {16, 0, 0, 0, 255, 256, 256}, {8, 0, 0, 0, 255, 128, 512},  {32, 0, 0, 0, 255, 512, 128},
    {10, 0, 0, 0, 255, 160, 416}, {16, 1, 0, 0, 255, 258, 258}, {16, 0, 2, 0, 255, 286, 286},
    {12, 3, 1, 0, 255, 209, 379}, {1, 0, 0, 0, 255, 16, 4096},  {256, 2, 1, 0, 255, 4355, 20},
    {16, 0, 0, 16, 31, 256, 16},  {16, 0, 0, 200, 203, 64, 16}, {4, 5, 3, 7, 7, 26, 26},
    {7, 0, 4, 250, 255, 116, 16},
};

// Only the inputs are copied. The scale keeps its default, because the expected sizes are those of
// an unscaled sheet, and width and height stay behind for the test to compare.
sheet_layout layout_of(const layout_case& c) {
    sheet_layout l;
    l.columns = c.columns;
    l.margin = c.margin;
    l.spacing = c.spacing;
    l.first = c.first;
    l.last = c.last;
    return l;
}

// Each layout goes out and back: the sheet is built, its size and the place of its tiles are
// checked against independent arithmetic, and then it is cut up again into a tile set that starts
// with a filler value.
TEST(layouts, sheets_have_the_size_tiled_computes_and_every_tile_comes_back) {
    const tile_set tiles = patterned_tiles();
    const palette pal = distinct_palette();
    for (const layout_case& c : layouts) {
        const sheet_layout l = layout_of(c);
        const std::string label = std::to_string(c.columns) + " columns, margin " +
                                  std::to_string(c.margin) + ", spacing " +
                                  std::to_string(c.spacing) + ", tiles " + std::to_string(c.first) +
                                  "-" + std::to_string(c.last);
        const picture sheet = layout_picture(tiles, pal, l);
        EXPECT_EQ(sheet.width, c.width) << label;
        EXPECT_EQ(sheet.height, c.height) << label;
        // Tiled's own count of the columns in such an image.
        const unsigned across = c.last - c.first + 1 < c.columns ? c.last - c.first + 1 : c.columns;
        // This turns the width formula round. With 12 columns, margin 3 and spacing 1 the sheet is
        // 209 wide, and (209 - 6 + 1) / 17 gives 12 again. The spacing is added because the last
        // column has none after it.
        EXPECT_EQ((sheet.width - 2 * c.margin + c.spacing) / (16 + c.spacing), across) << label;
        // Pixel (x, y) of tile t of the range sits where Tiled cuts it.
        for (unsigned t = c.first; t <= c.last; ++t) {
            // Cells are counted from the start of the range, not from tile 0. In the case of tiles
            // 250-255 with spacing 4, tile 255 is cell 5 and starts at x = 100.
            const unsigned k = t - c.first;
            const unsigned x0 = c.margin + (k % c.columns) * (16 + c.spacing);
            const unsigned y0 = c.margin + (k / c.columns) * (16 + c.spacing);
            // The steps of 5 and 3 both land on 0 and 15, so the outermost rows and columns of a
            // tile are among the samples and a shift by one pixel shows up.
            for (unsigned y = 0; y < 16; y += 5)
                for (unsigned x = 0; x < 16; x += 3)
                    ASSERT_EQ(sheet.pixels[(y0 + y) * sheet.width + x0 + x],
                              tiles[t * 256 + y * 16 + x])
                        << label << ", tile " << t;
        }
        // The filler 0xee makes two things visible at once: tiles of the range must replace it,
        // and tiles outside the range must still hold it after the import.
        tile_set back(tile_set_bytes, 0xee);
        tiles_from_layout(sheet, l, &pal, nullptr, back, "sheet", nullptr);
        for (unsigned t = 0; t < 256; ++t) {
            const bool in_range = t >= c.first && t <= c.last;
            // The temporary filler vector lives until the end of the full expression, so its
            // iterator stays valid while std::equal runs.
            EXPECT_TRUE(std::equal(back.begin() + t * 256, back.begin() + t * 256 + 256,
                                   in_range ? tiles.begin() + t * 256 : bytes(256, 0xee).begin()))
                << label << ": tile " << t << (in_range ? " did not come back" : " was touched");
        }
    }
}

// The export half checks two gap pixels. The import half repaints the gaps in the same sheet and
// expects the tiles back unchanged, which fails if the import looks at pixels outside the tiles.
TEST(layouts, gaps_are_index_0_on_export_and_ignored_on_import) {
    const tile_set tiles = patterned_tiles();
    const palette pal = distinct_palette();
    sheet_layout l;
    l.columns = 5;
    l.margin = 2;
    l.spacing = 3;
    picture sheet = layout_picture(tiles, pal, l);
    // Row 0 and column 0 are margin; x = 18 is spacing after the first tile.
    EXPECT_EQ(sheet.pixels[0], 0);
    // Row 5 lies inside the first row of tiles, which covers y = 2 to 17, so only the column makes
    // this pixel a gap.
    EXPECT_EQ(sheet.pixels[5 * sheet.width + 18], 0);
    // An artist paints the gaps in a color that is no palette entry at all, as RGB.
    picture painted = sheet;
    // Once the picture is not indexed, its pixels are four bytes each instead of one, so the old
    // contents are cleared and rebuilt from the colors.
    painted.indexed = false;
    painted.pixels.clear();
    for (unsigned y = 0; y < sheet.height; ++y)
        for (unsigned x = 0; x < sheet.width; ++x) {
            rgba c = sheet.color_at(x, y);
            // Tiles repeat every 19 pixels, 16 of tile and 3 of spacing. At x = 20 the remainder
            // is 18, a gap, and at x = 21 it is 0, the start of the second tile. The tests for x <
            // 2 and y < 2 come first because the unsigned subtraction would wrap there.
            const bool gap = x < 2 || y < 2 || (x - 2) % 19 >= 16 || (y - 2) % 19 >= 16 ||
                             x >= sheet.width - 2 || y >= sheet.height - 2;
            if (gap) c = {1, 2, 3, 255};
            painted.pixels.insert(painted.pixels.end(), {c.r, c.g, c.b, c.a});
        }
    tile_set back(tile_set_bytes, 0);
    tiles_from_layout(painted, l, &pal, nullptr, back, "painted", nullptr);
    // The import has only colors to go by here, so getting the exact indices back also relies on a
    // palette whose used entries differ in color.
    EXPECT_EQ(back, tiles);
}

// Every row changes one default layout and is tried against the same plain 256 x 256 sheet. The
// last two layouts are valid in themselves and fail only because they do not fit that sheet: 8
// columns need 128 x 512 and a margin of 1 needs 258 x 258.
TEST(layouts, impossible_layouts_and_sizes_are_refused) {
    const palette pal = distinct_palette();
    const picture sheet = tile_sheet_picture(patterned_tiles(), pal);
    const std::pair<std::function<void(sheet_layout&)>, const char*> table[] = {
        {[](sheet_layout& l) { l.columns = 0; }, "columns 0 is outside 1-256"},
        {[](sheet_layout& l) { l.columns = 257; }, "columns 257 is outside 1-256"},
        {[](sheet_layout& l) { l.margin = 65; }, "margin and spacing take 0-64"},
        {[](sheet_layout& l) { l.spacing = 65; }, "margin and spacing take 0-64"},
        {[](sheet_layout& l) { l.first = 9, l.last = 8; }, "is not a part of tiles 0-255"},
        {[](sheet_layout& l) { l.last = 256; }, "is not a part of tiles 0-255"},
        {[](sheet_layout& l) { l.scale = 2; }, "a scaled sheet cannot be read back"},
        {[](sheet_layout& l) { l.columns = 8; }, "is 256 x 256 pixels; 256 tiles in 8 columns"},
        {[](sheet_layout& l) { l.margin = 1; }, "make a sheet of 258 x 258"},
    };
    // A fresh layout for each row keeps one change from leaking into the next.
    for (const auto& [change, reason] : table) {
        sheet_layout l;
        change(l);
        tile_set tiles(tile_set_bytes);
        try {
            tiles_from_layout(sheet, l, &pal, nullptr, tiles, "s.png", nullptr);
            // This is reached only when the call above did not throw, so a missing refusal is
            // reported under the reason that was expected.
            ADD_FAILURE() << reason;
        } catch (const error& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
    // Export has its own limit on the scale. A scale of 3 is accepted in the scaling test below,
    // while 9 must throw.
    sheet_layout l;
    l.scale = 9;
    EXPECT_THROW(layout_picture(patterned_tiles(), pal, l), error);
}

TEST(layouts, ranges_are_read_strictly) {
    // A single number sets both ends of the range, so "7" is tile 7 alone.
    const std::pair<const char*, std::pair<unsigned, unsigned>> good[] = {
        {"0-255", {0, 255}}, {"16-31", {16, 31}}, {"7", {7, 7}}, {"255-255", {255, 255}}};
    for (const auto& [text, range] : good) {
        sheet_layout l;
        parse_range(text, l);
        EXPECT_EQ(l.first, range.first) << text;
        EXPECT_EQ(l.last, range.second) << text;
    }
    // Besides malformed text, the list holds well-formed but unusable ranges: "31-16" runs
    // backwards and "0-256" ends one past the last tile. "0001-2" is refused for its extra digits
    // although its values would fit.
    for (const char* bad :
         {"", "-", "3-", "-3", "31-16", "0-256", "a-b", "1-2-3", "0x10", "1 -2", "0001-2"}) {
        sheet_layout l;
        EXPECT_THROW(parse_range(bad, l), error) << bad;
    }
}

// The same layout is drawn plain and at three times the size, and each sampled pixel of the big
// sheet must equal the plain pixel found by dividing its coordinates by 3. Margins and spacing
// grow with the tiles.
TEST(layouts, a_scaled_sheet_repeats_every_pixel) {
    const tile_set tiles = patterned_tiles();
    const palette pal = distinct_palette();
    sheet_layout l;
    l.spacing = 1;
    const picture plain = layout_picture(tiles, pal, l);
    l.scale = 3;
    const picture big = layout_picture(tiles, pal, l);
    ASSERT_EQ(big.width, plain.width * 3);
    ASSERT_EQ(big.height, plain.height * 3);
    // Neither 7 nor 5 is a multiple of 3, so the samples fall on all three positions inside an
    // enlarged pixel, in both directions.
    for (unsigned y = 0; y < big.height; y += 7)
        for (unsigned x = 0; x < big.width; x += 5)
            ASSERT_EQ(big.pixels[y * big.width + x], plain.pixels[(y / 3) * plain.width + x / 3]);
    const picture one = tile_picture(tiles, pal, 77, 2);
    EXPECT_EQ(one.width, 32u);
    // Pixel (9, 5) of the tile covers columns 18-19 and rows 10-11 at double size. Reading row 11
    // checks the repeated row and not just the first one.
    EXPECT_EQ(one.pixels[(2 * 5 + 1) * 32 + 2 * 9], tiles[77 * 256 + 5 * 16 + 9]);
}

//------------------------------------------------------------------------------------
// Picture formats
//------------------------------------------------------------------------------------
// An indexed picture of awkward size: odd widths test the PCX line padding and the ILBM
// plane rows, long runs and values of 0xc0 and above the run-length codes.
picture awkward_picture(unsigned width, unsigned height) {
    picture p;
    p.width = width;
    p.height = height;
    p.indexed = true;
    p.colors = display_colors(distinct_palette());
    // The rows take turns. One is a single run of 0xc7, which PCX cannot store as a plain byte.
    // The next changes with every pixel, wrapping at 256, so x = 7 in row 1 gives 260 - 256 = 4.
    // The third has runs of 70, longer than the 63 that one PCX code can hold.
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            p.pixels.push_back(std::uint8_t(y % 3 == 0   ? 0xc7
                                            : y % 3 == 1 ? (x * 37 + y)
                                                         : x / 70));
    return p;
}

const image_format written_formats[] = {image_format::png, image_format::gif, image_format::bmp,
                                        image_format::pcx, image_format::lbm};

// For each format and size the file is checked in three steps: recognized by its contents,
// measured from its header alone, and decoded in full. The label stands in for the file name and
// has no extension that could help the reader.
TEST(picture_formats, every_format_comes_back_with_the_same_indices_and_colors) {
    // The widths are chosen for row padding: 17 pixels take 18 bytes in a PCX line, 20 in a BMP
    // row and 4 in an ILBM plane row. The 1 x 1 picture is the smallest case.
    const std::pair<unsigned, unsigned> sizes[] = {{256, 256}, {1, 1},   {17, 3},
                                                   {255, 2},   {300, 5}, {128, 512}};
    for (const image_format f : written_formats) {
        for (const auto& [w, h] : sizes) {
            const picture p = awkward_picture(w, h);
            const bytes file = encode_image(p, f);
            const std::string label = std::string(image_format_name(f)) + " " + std::to_string(w) +
                                      " x " + std::to_string(h);
            EXPECT_EQ(sniff_image_format(file), f) << label;
            const image_header header = read_image_header(file, label);
            EXPECT_EQ(header.width, w) << label;
            EXPECT_EQ(header.height, h) << label;
            EXPECT_TRUE(header.indexed) << label;
            picture back = decode_image(file, label);
            // The test stops here if the picture came back as RGB, because the byte-for-byte
            // comparison of indices below would mean nothing.
            ASSERT_TRUE(back.indexed) << label;
            EXPECT_EQ(back.width, w) << label;
            EXPECT_EQ(back.height, h) << label;
            EXPECT_EQ(back.pixels, p.pixels) << label;
            ASSERT_GE(back.colors.size(), 256u) << label;
            // A reader may return more than 256 colors, so the list is cut to the picture's own
            // length before the comparison.
            back.colors.resize(256);
            EXPECT_EQ(back.colors, p.colors) << label;
        }
    }
}

TEST(picture_formats, format_names_follow_the_extension) {
    const std::pair<const char*, std::optional<image_format>> table[] = {
        {"a.png", image_format::png},  {"a.GIF", image_format::gif}, {"a.bmp", image_format::bmp},
        {"a.pcx", image_format::pcx},  {"a.lbm", image_format::lbm}, {"a.iff", image_format::lbm},
        {"a.ilbm", image_format::lbm}, {"a.pal", std::nullopt},      {"png", std::nullopt},
        {"a.til", std::nullopt}};
    // The match ignores case and needs a real extension: a name that is just "png", with no dot,
    // has no format.
    for (const auto& [name, format] : table) EXPECT_EQ(image_format_of(name), format) << name;
}

// Finds the IFF chunks of a FORM in order.
std::vector<std::pair<std::string, bytes>> iff_chunks(const bytes& file) {
    // The walk checks the outer FORM as it goes and returns each chunk's id with its data, without
    // the padding byte.
    std::vector<std::pair<std::string, bytes>> chunks;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "FORM");
    const std::size_t form = std::size_t(file[4]) << 24 | file[5] << 16 | file[6] << 8 | file[7];
    // The length stored in a FORM leaves out the eight bytes of the id and the length field
    // themselves.
    EXPECT_EQ(form + 8, file.size());
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "ILBM");
    // The first chunk follows the 12 bytes of FORM, length and type. The loop stops when fewer
    // than eight bytes are left, since no chunk header fits in them.
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::size_t size =
            std::size_t(file[at + 4]) << 24 | file[at + 5] << 16 | file[at + 6] << 8 | file[at + 7];
        chunks.emplace_back(std::string(file.begin() + long(at), file.begin() + long(at) + 4),
                            bytes(file.begin() + long(at) + 8, file.begin() + long(at + 8 + size)));
        // Chunks start at even offsets, and the padding byte is not part of the stored size. A
        // chunk of 5 bytes moves the position by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return chunks;
}

TEST(picture_formats, the_ilbm_carries_the_editors_two_cycling_ranges) {
    const bytes file = encode_image(awkward_picture(256, 256), image_format::lbm);
    const auto chunks = iff_chunks(file);
    std::vector<std::string> ids;
    for (const auto& c : chunks) ids.push_back(c.first);
    EXPECT_EQ(ids, (std::vector<std::string>{"BMHD", "CMAP", "CRNG", "CRNG", "BODY"}));
    // The checks below index the chunks by position, so the test must stop if their number is
    // wrong.
    ASSERT_EQ(chunks.size(), 5u);
    const bytes& bmhd = chunks[0].second;
    ASSERT_EQ(bmhd.size(), 20u);
    EXPECT_EQ(bmhd[0] << 8 | bmhd[1], 256);
    EXPECT_EQ(bmhd[8], 8) << "eight bit planes";
    EXPECT_EQ(bmhd[10], 1) << "ByteRun1";
    EXPECT_EQ(chunks[1].second.size(), 768u);
    // A rate of 16384 is 60 steps a second; the editor makes one every 250 ms. Active (1)
    // and reverse (2): the editor moves each color one entry down.
    const int rate = int(std::lround(16384.0 * (1000.0 / 250) / 60.0));
    // Four steps a second give 16384 * 4 / 60 = 1092.27, which rounds to 1092.
    EXPECT_EQ(rate, 1092);
    for (int g = 0; g < 2; ++g) {
        const bytes& r = chunks[2 + g].second;
        ASSERT_EQ(r.size(), 8u);
        EXPECT_EQ(r[2] << 8 | r[3], rate);
        EXPECT_EQ(r[4] << 8 | r[5], 3);
        // The two ranges are entries 248-251 and 252-255, with both ends included. They are the
        // same groups that the cycling test below rotates.
        EXPECT_EQ(r[6], 248 + 4 * g);
        EXPECT_EQ(r[7], 251 + 4 * g);
    }
}

TEST(picture_formats, the_pcx_is_version_5_with_the_palette_at_the_end) {
    const picture p = awkward_picture(17, 3);
    const bytes file = encode_image(p, image_format::pcx);
    EXPECT_EQ(file[0], 0x0a);
    EXPECT_EQ(file[1], 5);
    EXPECT_EQ(file[2], 1);
    EXPECT_EQ(file[3], 8);
    EXPECT_EQ(file[65], 1);
    // The picture is 17 pixels wide, so a line is padded to 18 bytes. The number is stored low
    // byte first.
    EXPECT_EQ(file[66] | file[67] << 8, 18) << "bytes per line are even";
    // This is the 128-byte header plus the 769 bytes of marker and palette. It must hold before
    // the checks that count back from the end of the file.
    ASSERT_GT(file.size(), 128u + 769u);
    EXPECT_EQ(file[file.size() - 769], 0x0c);
    // Steps of 51 reach both entry 0 and entry 255. The + 1 picks the green byte of each entry.
    for (unsigned i = 0; i < 256; i += 51)
        EXPECT_EQ(file[file.size() - 768 + 3 * i + 1], p.colors[i].g) << i;
}

// Reading the header must succeed and report the declared size, while decoding the same bytes must
// throw. Checking for the message about the size limit shows that the refusal came from the
// dimensions and not from the pixel data being absent.
TEST(picture_formats, headers_declaring_huge_pictures_are_refused_before_decoding) {
    // Each declares 65535 x 65535 (or more) in a few bytes.
    bytes pcx(128, 0);
    pcx[0] = 0x0a, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 1;
    // These four bytes are the largest x and y, which PCX counts inclusively. With a minimum of 0,
    // a maximum of 65535 means 65536 pixels.
    pcx[8] = pcx[9] = pcx[10] = pcx[11] = 0xff;
    bytes bmp(54, 0);
    bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40, bmp[26] = 1, bmp[28] = 8;
    bmp[18] = bmp[19] = bmp[22] = bmp[23] = 0xff;
    // With the two low bytes at 0xff, each dimension reads as 8,388,607.
    bmp[20] = bmp[24] = 0x7f; // 0x7fffff... wide and high
    bytes gif = {'G', 'I', 'F', '8', '9',  'a',  0xff, 0xff, 0xff, 0xff, 0, 0, 0,   0x2c,
                 0,   0,   0,   0,   0xff, 0xff, 0xff, 0xff, 0,    8,    2, 0, 0x3b};
    // The FORM length 0x20 is 32: 4 bytes of type, 8 of chunk header and 20 of BMHD data. The file
    // is therefore consistent up to its end and lacks only a body.
    const char lbm_chunks[] = "FORM\0\0\0\x20ILBM"
                              "BMHD\0\0\0\x14";
    // The - 1 drops the terminating zero of the string literal, which would otherwise shift the
    // BMHD data by one byte.
    bytes lbm(lbm_chunks, lbm_chunks + sizeof lbm_chunks - 1);
    const std::uint8_t bmhd[20] = {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 8};
    lbm.insert(lbm.end(), bmhd, bmhd + 20);
    for (const auto& [file, name] : {std::pair{pcx, "bomb.pcx"}, std::pair{bmp, "bomb.bmp"},
                                     std::pair{gif, "bomb.gif"}, std::pair{lbm, "bomb.lbm"}}) {
        const image_header h = read_image_header(file, name);
        EXPECT_GE(h.width, 65535u) << name;
        EXPECT_GE(h.height, 65535u) << name;
        try {
            decode_image(file, name);
            ADD_FAILURE() << name << " was decoded";
        } catch (const error& e) {
            EXPECT_NE(std::string(e.what()).find("tilekit reads pictures of 1-16384 pixels"),
                      std::string::npos)
                << e.what();
        }
    }
}

// Pictures other programs write, made here byte by byte: the kinds of GIF, PCX and ILBM
// file that tilekit's own writers never make.
bytes iff_chunk(const char* id, const bytes& data) {
    bytes out(id, id + 4);
    // The length is that of the data alone, so the padding byte added below is not counted. Three
    // bytes of data give a length of 3 and a chunk of 12 bytes.
    put_be32(out, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

// An unpacked FORM of `kind` ("ILBM" or "PBM "): `planes` bit planes of `values` (or
// chunky bytes in a PBM), a mask plane of ones when `mask`, and the given chunks before
// the BODY.
bytes iff_picture(const char* kind, unsigned w, unsigned h, unsigned planes,
                  const std::vector<std::uint32_t>& values, bool mask,
                  const std::vector<bytes>& chunks) {
    bytes header;
    put_be16(header, w);
    put_be16(header, h);
    put_be32(header, 0);
    // After the plane count come the masking kind, where 1 means that a mask plane follows the
    // others, and a compression of 0 for rows stored as they are.
    header.insert(header.end(), {std::uint8_t(planes), std::uint8_t(mask ? 1 : 0), 0, 0});
    put_be16(header, 0);
    header.insert(header.end(), {1, 1});
    put_be16(header, w);
    put_be16(header, h);
    bytes body;
    const bool chunky = std::string(kind) == "PBM ";
    // Chunky rows are padded to an even number of bytes and plane rows to 16 bits. For a width of
    // 13 that makes 14 bytes and 2 bytes.
    const std::size_t row = chunky ? (w + 1) / 2 * 2 : (w + 15) / 16 * 2;
    for (unsigned y = 0; y < h; ++y) {
        // A mask counts as one more plane after the color planes, while chunky data has one pass
        // with whole bytes.
        for (unsigned p = 0; p < (chunky ? 1 : planes + (mask ? 1 : 0)); ++p) {
            bytes line(row, 0);
            for (unsigned x = 0; x < w; ++x) {
                const std::uint32_t v = values[y * w + x];
                // Bit p of the value goes to plane p, so the value 5 sets planes 0 and 2. The
                // leftmost pixel is the top bit of its byte. The mask plane, where p equals
                // planes, gets a one for every pixel.
                if (chunky)
                    line[x] = std::uint8_t(v);
                else if (p == planes || (v >> p & 1))
                    line[x / 8] |= std::uint8_t(0x80 >> (x % 8));
            }
            // All planes of one row are written before the next row begins, as ILBM interleaves
            // them.
            body.insert(body.end(), line.begin(), line.end());
        }
    }
    bytes inside(kind, kind + 4);
    for (const bytes& c : std::vector<bytes>{iff_chunk("BMHD", header)})
        inside.insert(inside.end(), c.begin(), c.end());
    // The extra chunks go between BMHD and BODY, because a reader needs the colors and the display
    // mode before it meets the pixels.
    for (const bytes& c : chunks) inside.insert(inside.end(), c.begin(), c.end());
    const bytes b = iff_chunk("BODY", body);
    inside.insert(inside.end(), b.begin(), b.end());
    bytes out = {'F', 'O', 'R', 'M'};
    // The contents are gathered first so that their length is known here. It includes the four
    // bytes of the type.
    put_be32(out, std::uint32_t(inside.size()));
    out.insert(out.end(), inside.begin(), inside.end());
    return out;
}

// An uncoded PCX of `bits` bits in `planes` planes: values are indices, or 0xrrggbb
// with three planes.
bytes pcx_picture(unsigned w, unsigned h, unsigned bits, unsigned planes,
                  const std::vector<std::uint32_t>& values, const std::vector<rgba>& colors) {
    bytes out = {0x0a, 5, 0, std::uint8_t(bits)};
    put_le16(out, 0);
    put_le16(out, 0);
    // The header stores the last column and row, not the size, so a width of 13 is written as 12.
    put_le16(out, w - 1);
    put_le16(out, h - 1);
    out.resize(16, 0);
    for (std::size_t i = 0; i < 16; ++i) {
        // The 16 colors in the header are filled in for 1-bit pictures only; with 8 bits in three
        // planes the pixels carry their own color.
        const rgba c = bits == 1 && i < colors.size() ? colors[i] : rgba{};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
    // At 13 pixels a line takes 2 + 1 = 3 bytes with 1 bit and 14 with 8 bits. The spare byte
    // catches a reader that works out the line length from the width instead of reading it from
    // the header.
    const unsigned line = (w * bits + 7) / 8 + 1; // one byte of padding a line
    // The palette ends at offset 64. This reserved byte puts the plane count at offset 65 and the
    // line length at 66.
    out.push_back(0);
    out.push_back(std::uint8_t(planes));
    put_le16(out, line);
    out.resize(128, 0);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned p = 0; p < planes; ++p) {
            bytes row(line, 0);
            for (unsigned x = 0; x < w; ++x) {
                const std::uint32_t v = values[y * w + x];
                // Three planes hold red, green and blue in that order, so the shifts are 16, 8 and
                // 0. With 1 bit, plane p holds bit p of the index.
                if (bits == 8)
                    row[x] = std::uint8_t(planes == 3 ? v >> (16 - 8 * p) : v);
                else if (v >> p & 1)
                    row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
            }
            out.insert(out.end(), row.begin(), row.end());
        }
    return out;
}

// A GIF of `w` x `h` whose one image of `iw` x `ih` sits at (left, top), in 8-bit codes
// without compression (a clear code before every 254 pixels), interlaced or not, with a
// clear color when `clear` is below 256.
bytes gif_picture(unsigned w, unsigned h, unsigned left, unsigned top, unsigned iw, unsigned ih,
                  bool interlaced, const std::vector<std::uint8_t>& rows, unsigned background,
                  unsigned clear, const std::vector<rgba>& colors) {
    bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put_le16(out, w);
    put_le16(out, h);
    // The flag byte 0xf7 announces a global color table of 256 entries, so the loop below must
    // write exactly that many, whatever the length of the given colors.
    out.insert(out.end(), {0xf7, std::uint8_t(background), 0});
    for (std::size_t i = 0; i < 256; ++i) {
        const rgba c = i < colors.size() ? colors[i] : rgba{};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
    if (clear < 256) out.insert(out.end(), {0x21, 0xf9, 4, 1, 0, 0, std::uint8_t(clear), 0});
    out.push_back(0x2c);
    put_le16(out, left);
    put_le16(out, top);
    put_le16(out, iw);
    put_le16(out, ih);
    // A minimum code size of 8 makes 256 the clear code and 257 the end code, and makes the codes
    // start at 9 bits.
    out.insert(out.end(), {std::uint8_t(interlaced ? 0x40 : 0), 8});
    // 9-bit codes, least significant bit first.
    bytes codes;
    std::uint32_t acc = 0;
    unsigned held = 0;
    // New bits go in above those still held, and full bytes leave from the bottom. The first code
    // leaves one byte written and 1 bit held. At most 7 bits wait between calls, so the
    // accumulator never holds more than 16.
    const auto code = [&](unsigned c) {
        acc |= c << held;
        for (held += 9; held >= 8; held -= 8, acc >>= 8) codes.push_back(std::uint8_t(acc));
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A decoder adds a table entry for nearly every code and moves to 10 bits when the table
        // reaches 512. Clearing after 254 pixels keeps it below that, so every code here can stay
        // 9 bits wide.
        if (i % 254 == 0) code(256);
        code(rows[i]);
    }
    code(257);
    // The last bits may not fill a byte. Without this the end code would be cut off.
    if (held) codes.push_back(std::uint8_t(acc));
    // GIF data is stored in blocks of at most 255 bytes, each after its own length byte.
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), codes.begin() + long(at), codes.begin() + long(at + n));
    }
    // The empty block ends the image data, and 0x3b ends the file.
    out.insert(out.end(), {0, 0x3b});
    return out;
}

// The builders above make each file from plain values, and the expected picture is put together
// separately from the same values. Width 13 is no multiple of 8, so padding and partly used bytes
// occur in the bit plane formats.
TEST(picture_formats, other_programs_kinds_of_gif_pcx_and_ilbm_are_read) {
    const unsigned w = 13, h = 9;
    // The three sets match the depths under test: 24-bit colors, indices below 16 for four planes,
    // and indices below 64 for six.
    std::vector<std::uint32_t> rgb, few, six_bits;
    for (unsigned i = 0; i < w * h; ++i) {
        rgb.push_back(i * 0x010203u ^ 0x5a3c96u);
        few.push_back(i * 7 % 16);
        six_bits.push_back(i * 5 % 64);
    }
    std::vector<rgba> colors;
    for (unsigned i = 0; i < 256; ++i)
        colors.push_back({std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(255 - i), 255});
    // The color map has 32 entries although the six-plane indices reach 63. In the Extra
    // Half-Brite case the upper half has to come from the reader.
    bytes cmap;
    for (std::size_t i = 0; i < 32; ++i)
        cmap.insert(cmap.end(), {colors[i].r, colors[i].g, colors[i].b});

    const auto indexed = [&](const std::vector<std::uint32_t>& values, std::vector<rgba> c) {
        picture p;
        p.width = w, p.height = h, p.indexed = true;
        for (const std::uint32_t v : values) p.pixels.push_back(std::uint8_t(v));
        p.colors = std::move(c);
        return p;
    };
    picture rgb_picture;
    rgb_picture.width = w, rgb_picture.height = h;
    for (const std::uint32_t v : rgb)
        rgb_picture.pixels.insert(
            rgb_picture.pixels.end(),
            {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255});
    // The builder puts bit p of a value in plane p, so the low byte, which is blue in the PCX
    // case, is read as red here. The first value, 0x5a3c96, must come back as 96, 3c, 5a.
    picture ilbm_rgb = rgb_picture; // an ILBM keeps red in planes 0-7
    for (std::size_t i = 0; i < ilbm_rgb.pixels.size(); i += 4)
        std::swap(ilbm_rgb.pixels[i], ilbm_rgb.pixels[i + 2]);
    // Entry 32 + i is entry i at half brightness, rounded down. Entry 1 is (1, 3, 254), so entry
    // 33 is (0, 1, 127).
    std::vector<rgba> half_bright(colors.begin(), colors.begin() + 32);
    for (std::size_t i = 0; i < 32; ++i)
        half_bright.push_back({std::uint8_t(colors[i].r / 2), std::uint8_t(colors[i].g / 2),
                               std::uint8_t(colors[i].b / 2), 255});

    // The GIF's image: 5 x 6 at (6, 3) of a 13 x 9 screen of background 9, rows stored in
    // interlaced order (0 / 4 / 2 / 1, 3, 5), color 2 clear.
    std::vector<std::uint8_t> image_rows;
    for (const unsigned y : {0u, 4u, 2u, 1u, 3u, 5u})
        for (unsigned x = 0; x < 5; ++x) image_rows.push_back(std::uint8_t(y * 5 + x));
    picture on_screen = indexed(std::vector<std::uint32_t>(w * h, 9), colors);
    // The expected rows are in display order, unlike image_rows. The image's first pixel lands at
    // 3 * 13 + 6 = 45, and everything around the image keeps the background index 9.
    for (unsigned y = 0; y < 6; ++y)
        for (unsigned x = 0; x < 5; ++x)
            on_screen.pixels[(3 + y) * w + 6 + x] = std::uint8_t(y * 5 + x);
    // A clear pixel keeps its index and only its color becomes transparent. The image holds the
    // value 2 at its third pixel, so the case is really met.
    on_screen.colors[2].a = 0;

    // Each row pairs a file with the picture it must decode to. The PBM uses the same indices and
    // color map as the Extra Half-Brite file but has no CAMG chunk, so it expects the 32 colors as
    // they are.
    const std::pair<const char*, std::pair<bytes, picture>> table[] = {
        {"ILBM of 4 planes",
         {iff_picture("ILBM", w, h, 4, few, false,
                      {iff_chunk("CMAP", bytes(cmap.begin(), cmap.begin() + 48))}),
          indexed(few, {colors.begin(), colors.begin() + 16})}},
        {"ILBM of 6 planes with a mask, Extra Half-Brite",
         {iff_picture("ILBM", w, h, 6, six_bits, true,
                      {iff_chunk("CMAP", cmap), iff_chunk("CAMG", {0, 0, 0, 0x80})}),
          indexed(six_bits, half_bright)}},
        {"ILBM of 24 planes", {iff_picture("ILBM", w, h, 24, rgb, false, {}), ilbm_rgb}},
        {"PBM",
         {iff_picture("PBM ", w, h, 8, six_bits, false, {iff_chunk("CMAP", cmap)}),
          indexed(six_bits, {colors.begin(), colors.begin() + 32})}},
        {"PCX of 1 bit in 4 planes",
         {pcx_picture(w, h, 1, 4, few, colors),
          indexed(few, {colors.begin(), colors.begin() + 16})}},
        {"PCX of 8 bits in 3 planes", {pcx_picture(w, h, 8, 3, rgb, {}), rgb_picture}},
        {"GIF of an interlaced image inside its screen",
         {gif_picture(w, h, 6, 3, 5, 6, true, image_rows, 9, 2, colors), on_screen}},
    };
    for (const auto& [label, test] : table) {
        const auto& [file, expected] = test;
        picture back;
        try {
            back = decode_image(file, label);
        } catch (const error& e) {
            ADD_FAILURE() << e.what();
            // There is nothing to compare after a failed decode, but the remaining kinds are still
            // tried.
            continue;
        }
        EXPECT_EQ(back.width, expected.width) << label;
        EXPECT_EQ(back.height, expected.height) << label;
        EXPECT_EQ(back.indexed, expected.indexed) << label;
        EXPECT_EQ(back.pixels, expected.pixels) << label;
        EXPECT_EQ(back.colors, expected.colors) << label;
    }
}

TEST(picture_formats, damaged_files_are_refused_with_the_reason) {
    // A whole PCX file to cut short in two places: at 100 bytes, inside the 128-byte header, it is
    // no longer recognized, and at 300 it is recognized but damaged.
    const bytes good = encode_image(awkward_picture(40, 40), image_format::pcx);
    const std::pair<bytes, const char*> table[] = {
        {bytes{'G', 'I', 'F', '8', '9', 'a', 1}, "the GIF header is cut short"},
        {bytes{'B', 'M', 0, 0}, "the BMP header is cut short"},
        {bytes(good.begin(), good.begin() + 100), "not a picture tilekit reads"},
        {bytes(good.begin(), good.begin() + 300), "damaged PCX file"},
        {bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'I', 'L', 'B', 'M'}, "has no BMHD chunk"},
        {bytes{'h', 'e', 'l', 'l', 'o'}, "not a picture tilekit reads"},
    };
    for (const auto& [file, reason] : table) {
        try {
            decode_image(file, "x");
            ADD_FAILURE() << reason;
        } catch (const error& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
}

//------------------------------------------------------------------------------------
// Cycling
//------------------------------------------------------------------------------------
TEST(cycling, one_period_is_four_steps_of_the_editors_rotation) {
    const palette pal = distinct_palette();
    const std::vector<palette> steps = cycling_period(pal);
    // The loop indexes steps 0 to 3, so the count is checked first.
    ASSERT_EQ(steps.size(), 4u);
    for (unsigned k = 0; k < 4; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            // Entry a of a group shows, after k steps, the color entry a + k held (within
            // the group); every other entry keeps its color.
            unsigned source = i;
            // Subtracting 248 and splitting by 4 keeps the rotation inside its own group. For
            // entry 253 at step 3 the group starts at 252 and (1 + 3) % 4 is 0, so the color comes
            // from entry 252. At step 0 every entry is its own source.
            if (i >= 248) source = 248 + ((i - 248) / 4) * 4 + ((i - 248) % 4 + k) % 4;
            for (unsigned c = 0; c < 3; ++c)
                ASSERT_EQ(steps[k][3 * i + c], pal[3 * source + c])
                    << "step " << k << " entry " << i;
        }
    }
}

//------------------------------------------------------------------------------------
// Palette pictures
//------------------------------------------------------------------------------------
TEST(palette_pictures, a_grid_of_swatches_or_one_strip) {
    const palette pal = distinct_palette();
    const picture grid = palette_picture(pal, 16, false);
    EXPECT_EQ(grid.width, 256u);
    EXPECT_EQ(grid.height, 256u);
    EXPECT_EQ(grid.colors, display_colors(pal));
    // Steps of 17 walk down the diagonal of the 16 x 16 grid, so every row and every column is met
    // once. The two checks look at opposite corners of the swatch.
    for (unsigned i = 0; i < 256; i += 17) {
        const unsigned x = (i % 16) * 16, y = (i / 16) * 16;
        EXPECT_EQ(grid.pixels[y * 256 + x], i);
        EXPECT_EQ(grid.pixels[(y + 15) * 256 + x + 15], i);
    }
    const picture small = palette_picture(pal, 3, false);
    EXPECT_EQ(small.width, 48u);
    // Row 7 and column 17 fall in the swatch at row 2, column 5, which is entry 37.
    EXPECT_EQ(small.pixels[(3 * 2 + 1) * 48 + 3 * 5 + 2], 2 * 16 + 5);
    const picture strip = palette_picture(pal, 1, true);
    EXPECT_EQ(strip.width, 256u);
    EXPECT_EQ(strip.height, 1u);
    for (unsigned i = 0; i < 256; ++i) EXPECT_EQ(strip.pixels[i], i);
    EXPECT_EQ(palette_picture(pal, 4, true).width, 1024u);
    // Swatch sizes 0 and 65 must both be refused.
    EXPECT_THROW(palette_picture(pal, 0, false), error);
    EXPECT_THROW(palette_picture(pal, 65, false), error);
}

//------------------------------------------------------------------------------------
// Engine export
//------------------------------------------------------------------------------------
TEST(engine_export, names_are_c_identifiers) {
    for (const char* good : {"level", "_x", "Level_2", "a"})
        EXPECT_TRUE(is_identifier(good)) << good;
    // The empty name, a leading digit, punctuation, a space and bytes beyond ASCII each rule a
    // name out.
    for (const char* bad : {"", "2level", "my-level", "a b", "caf\xc3\xa9", "x.h"})
        EXPECT_FALSE(is_identifier(bad)) << bad;
    // A character that does not fit becomes an underscore, and a leading digit gets one in front
    // of it. An empty name becomes a lone underscore, so the result is never empty.
    EXPECT_EQ(identifier_from("my-level"), "my_level");
    EXPECT_EQ(identifier_from("2nd"), "_2nd");
    EXPECT_EQ(identifier_from(""), "_");
}

TEST(engine_export, the_header_holds_every_byte_once_in_order) {
    const tile_set tiles = patterned_tiles();
    const map_cells cells = sample_map();
    const palette pal = distinct_palette();
    const std::string text = c_header({&tiles, &cells, &pal, "lvl", ""});
    // The given name appears in lower case in the array and in upper case in the size macros.
    EXPECT_NE(text.find("const unsigned char lvl_tiles[LVL_TILES_SIZE] = {"), std::string::npos);
    EXPECT_NE(text.find("#define LVL_TILES_SIZE 65536"), std::string::npos);
    EXPECT_NE(text.find("#define LVL_MAP_SIZE 64"), std::string::npos);
    EXPECT_NE(text.find("#define LVL_PALETTE_SIZE 768"), std::string::npos);
    // Every 0xNN in the text, in order, is the three files one after the other.
    bytes values;
    // The search starts at the first initializer, so nothing before it is taken for data. Each
    // step of 4 passes one 0xNN. If no initializer is found, the loop ends at once and the
    // comparison below fails on an empty list.
    for (std::size_t at = text.find("= {"); (at = text.find("0x", at)) != std::string::npos;
         at += 4)
        values.push_back(std::uint8_t(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
    // The order is tiles, map, palette: 65536 + 64 + 768 = 66368 bytes. Comparing the whole list
    // catches a missing, repeated or misplaced byte.
    bytes expected = tiles;
    expected.insert(expected.end(), cells.begin(), cells.end());
    expected.insert(expected.end(), pal.begin(), pal.end());
    EXPECT_EQ(values, expected);
}

} // namespace
