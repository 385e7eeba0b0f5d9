// The companion checked against programs and files made elsewhere: Tiled's own renderer
// and exporter, Debian's console fonts, PNGs written by ImageMagick, and the pictures,
// animations and sources the companion writes read by PIL, ImageMagick, netpbm, a C
// compiler and NASM. Each test is skipped only when its outside program or files are not
// installed.
#include "tests/tools/support.h"
#include "tools/tilekit/engine_export.h"
#include "tools/tilekit/image_formats.h"
#include "tools/tilekit/packing.h"
#include "tools/tilekit/psf_font.h"
#include "tools/tilekit/sheet_layout.h"
#include "tools/tilekit/tile_sheet.h"
#include "tools/tilekit/tiled.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>

using namespace tilekit;
using namespace tilekit_test;

namespace {

// Tiled's programs are Qt programs; without a display they need the offscreen platform.
const std::string qt_offscreen = "QT_QPA_PLATFORM=offscreen ";

std::string describe(const rgba& c) {
    return to_hex(c);
}

// The number of pixels that differ between a rendered PNG and the colors the companion
// draws, with the first difference described in `first`.
std::size_t differences(const picture& rendered, const picture& expected, std::string& first) {
    // A size mismatch returns the whole pixel count of the expected picture, so a 256 x 256
    // expectation counts 65536 differences. It also keeps the loop below from asking the smaller
    // picture for a pixel it does not have.
    if (rendered.width != expected.width || rendered.height != expected.height) {
        first = "size " + std::to_string(rendered.width) + " x " + std::to_string(rendered.height) +
                ", expected " + std::to_string(expected.width) + " x " +
                std::to_string(expected.height);
        return std::size_t(expected.width) * expected.height;
    }
    // `first` is written at the first difference and left as it was when the pictures agree, so
    // callers hand in a fresh string.
    std::size_t count = 0;
    for (unsigned y = 0; y < expected.height; ++y)
        for (unsigned x = 0; x < expected.width; ++x) {
            // Comparing colors rather than stored bytes lets an indexed picture be held against
            // one with four bytes a pixel, as the ImageMagick and netpbm tests do.
            const rgba got = rendered.color_at(x, y), want = expected.color_at(x, y);
            if (got == want) continue;
            // The scan goes row by row, so the pixel described is the leftmost one in the topmost
            // row that differs. The later ones are only counted.
            if (count++ == 0)
                first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        describe(got) + ", expected " + describe(want);
        }
    return count;
}

// Writes the three parts of an export into one folder. The caller names the map; the tileset and
// the image take the names the export gives them, and have to lie beside the map to be found from
// it.
void write_export(const fs::path& map_file, const tiled_export& out) {
    write_text(map_file, out.map);
    write_text(map_file.parent_path() / out.tileset_file, out.tileset);
    write_bytes(map_file.parent_path() / out.image_file, out.image);
}

// Fixture for the tests that run Tiled's programs. GoogleTest builds a new one for each test, so
// the files of one test are not seen by the next, while the map, tiles and palette are the same
// inputs throughout.
class tiled_programs : public ::testing::Test {
  protected:
    scratch_folder dir;
    const palette pal = distinct_palette();
    const tile_set tiles = patterned_tiles();
    const map_cells cells = sample_map();

    // Exports the sample map under a name that depends on the format, so both can lie in the
    // folder together. The sheet's image is til16-16.png for either format, and a second export
    // writes that file again.
    fs::path exported(tiled_format format) {
        fs::path file = dir / (format == tiled_format::tmx ? "level.tmx" : "level.tmj");
        write_export(file, export_tiled(cells, tiles, pal, format, "til16-16", "map8-8"));
        return file;
    }

    // Renders a map with Tiled and decodes the result. Smoothing is off because blended pixels at
    // a scale above 1 would not match the companion's exact colors.
    picture rasterized(const fs::path& map, unsigned scale, const std::string& name) {
        const fs::path png = dir / name;
        const run_result r =
            run(qt_offscreen + "tmxrasterizer --no-smoothing --scale " + std::to_string(scale) +
                " " + shell_quoted(map) + " " + shell_quoted(png));
        // This has to be EXPECT: GoogleTest's ASSERT macros return without a value and do not
        // compile in a function that returns a picture.
        EXPECT_EQ(r.status, 0) << r.output;
        return decode_png(read_bytes(png), png.string());
    }
};

TEST_F(tiled_programs, tmxrasterizer_draws_the_exported_maps_exactly_as_the_companion) {
    if (!on_path("tmxrasterizer"))
        GTEST_SKIP() << "tmxrasterizer (Debian package tiled) is not installed";
    // Each format is exported once and rendered at both scales; the second rendering replaces
    // tiled.png.
    for (const tiled_format format : {tiled_format::tmx, tiled_format::tmj}) {
        const fs::path map = exported(format);
        for (const unsigned scale : {1u, 3u}) {
            // Declared inside the loop so that a failure message cannot carry the difference found
            // in an earlier round.
            std::string first;
            const picture rendered = rasterized(map, scale, "tiled.png");
            EXPECT_EQ(differences(rendered, map_picture(cells, tiles, pal, scale), first), 0u)
                << map.filename() << " at scale " << scale << ": " << first;
        }
    }
}

TEST_F(tiled_programs, tmxrasterizer_cuts_the_tiles_of_a_sheet_with_margin_and_spacing) {
    if (!on_path("tmxrasterizer"))
        GTEST_SKIP() << "tmxrasterizer (Debian package tiled) is not installed";
    // Pairs of margin and spacing: both at once, spacing alone, margin alone. An export that
    // swapped the two or dropped one would shift the tiles cut from the sheet in at least one of
    // them.
    const std::pair<unsigned, unsigned> gaps[] = {{2, 1}, {0, 3}, {5, 0}};
    for (const tiled_format format : {tiled_format::tmx, tiled_format::tmj}) {
        for (const auto& [margin, spacing] : gaps) {
            sheet_layout layout;
            // 256 tiles in 12 columns fill 21 rows and leave 4 tiles in a 22nd, so an unfilled
            // last row is covered too.
            layout.columns = 12;
            layout.margin = margin;
            layout.spacing = spacing;
            const fs::path map = dir / (format == tiled_format::tmx ? "gaps.tmx" : "gaps.tmj");
            write_export(map, export_tiled(cells, tiles, pal, format, "gaps", "map8-8", layout));
            std::string first;
            // The expected picture knows nothing of the layout: margin and spacing change where
            // tiles lie on the sheet and must not change the map drawn from it.
            EXPECT_EQ(differences(rasterized(map, 1, "gaps.png"), map_picture(cells, tiles, pal, 1),
                                  first),
                      0u)
                << map.filename() << " margin " << margin << " spacing " << spacing << ": "
                << first;
        }
    }
}

TEST_F(tiled_programs, the_pixel_comparison_sees_tmxrasterizers_placeholders) {
    // tmxrasterizer exits 0 even when it cannot load the tileset image; only the pixels
    // tell. Without the image the comparison must fail.
    if (!on_path("tmxrasterizer"))
        GTEST_SKIP() << "tmxrasterizer (Debian package tiled) is not installed";
    const fs::path map = exported(tiled_format::tmx);
    // Only the image goes; the map and its tileset stay, so the program still has a map to render
    // and a PNG to write.
    fs::remove(dir / "til16-16.png");
    std::string first;
    EXPECT_GT(
        differences(rasterized(map, 1, "missing.png"), map_picture(cells, tiles, pal, 1), first),
        0u);
}

// Starts from the companion's own exports, makes three variants with encoded layer data, has Tiled
// convert them, then reads Tiled's output back and compares cells and tiles with the originals.
TEST_F(tiled_programs, maps_tiled_itself_writes_are_read_back) {
    if (!on_path("tiled")) GTEST_SKIP() << "tiled (Debian package tiled) is not installed";
    const fs::path tmx = exported(tiled_format::tmx);
    const fs::path tmj = exported(tiled_format::tmj);
    // Tiled keeps the layer data format of the map it reads, so feeding it maps with each
    // format makes it write each one itself.
    const std::string csv_start = "<data encoding=\"csv\">";
    const std::string text = read_text(tmx);
    // `from` is where the opening data tag starts and `to` where the closing tag starts. Both are
    // taken from the CSV form of the TMX export, which the variants are cut from.
    const std::size_t from = text.find(csv_start), to = text.find("</data>");
    // Replaces the whole data element, tags included: the 7 skipped after `to` is the length of
    // "</data>". The rest of the map stays as exported.
    const auto with_data = [&](const std::string& element) {
        return text.substr(0, from) + element + text.substr(to + 7);
    };
    bytes raw; // gid = tile + 1, 32-bit little-endian
    for (std::uint8_t c : cells) {
        // Tiled keeps 0 for an empty cell, hence the 1 added. Tile 255 becomes gid 256, stored as
        // 0, 1, 0, 0, so the second byte is needed; the two upper bytes stay 0 because no gid here
        // exceeds 256.
        const unsigned gid = c + 1u;
        raw.insert(raw.end(), {std::uint8_t(gid), std::uint8_t(gid >> 8), 0, 0});
    }
    write_text(dir / "b64.tmx",
               with_data("<data encoding=\"base64\">" + encode_base64(raw) + "</data>"));
    write_text(dir / "zlib.tmx", with_data("<data encoding=\"base64\" compression=\"zlib\">" +
                                           encode_base64(deflate_zlib(raw)) + "</data>"));
    write_text(dir / "gzip.tmx", with_data("<data encoding=\"base64\" compression=\"gzip\">" +
                                           encode_base64(deflate_gzip(raw)) + "</data>"));
    // One conversion by Tiled. `source` and `target` are names in the scratch folder, and
    // `options` ends with the format name that Tiled expects before the two files.
    struct job {
        const char* source;
        const char* options;
        const char* target;
        const char* written; // what Tiled's output must contain, so the form is the one meant
    };
    // The first four cross between XML and JSON, with the tileset in its own file and embedded in
    // the map. The others carry each layer encoding through, with zlib and gzip written into both
    // formats.
    const job jobs[] = {
        {"level.tmx", "json", "a.tmj", "\"data\":["},
        {"level.tmj", "tmx", "b.tmx", "<data encoding=\"csv\">"},
        {"level.tmx", "--embed-tilesets json", "c.tmj", "\"imagewidth\""},
        {"level.tmj", "--embed-tilesets tmx", "d.tmx", "<image source=\"til16-16.png\""},
        {"b64.tmx", "tmx", "e.tmx", "<data encoding=\"base64\">"},
        {"zlib.tmx", "tmx", "f.tmx", "compression=\"zlib\""},
        {"gzip.tmx", "tmx", "g.tmx", "compression=\"gzip\""},
        {"zlib.tmx", "json", "h.tmj", "\"compression\":\"zlib\""},
        {"gzip.tmx", "--minimize json", "i.tmj", "\"compression\":\"gzip\""},
    };
    for (const job& j : jobs) {
        const run_result r = run(qt_offscreen + "tiled --export-map " + j.options + " " +
                                 shell_quoted(dir / j.source) + " " + shell_quoted(dir / j.target));
        // Without a target file the reads below would have nothing to work on, so a failed
        // conversion ends the test here.
        ASSERT_EQ(r.status, 0) << j.target << ": " << r.output;
        std::string written = read_text(dir / j.target);
        // Spaces and line breaks are taken out so that Tiled's own formatting, minimized or not,
        // does not matter to the search.
        written.erase(std::remove_if(written.begin(), written.end(),
                                     [](char c) { return c == ' ' || c == '\n'; }),
                      written.end());
        std::string wanted = j.written;
        // The wanted text loses its spaces as well, or it could not match: `<data encoding="csv">`
        // is looked for as `<dataencoding="csv">`.
        wanted.erase(std::remove(wanted.begin(), wanted.end(), ' '), wanted.end());
        EXPECT_NE(written.find(wanted), std::string::npos)
            << j.target << " is not in the form meant";

        const tiled_map map = read_tiled_map(dir / j.target);
        EXPECT_EQ(map.cells, cells) << j.target;
        fs::path image;
        // `image` is filled in by this call with the path of the tileset's picture, so it has to
        // come before the decoding below.
        const tiled_tileset ts = read_tiled_tileset(map, dir / j.target, image);
        EXPECT_EQ(tiles_from_tileset(ts, decode_png(read_bytes(image), image.string()), &pal,
                                     nullptr, image.string(), nullptr),
                  tiles)
            << j.target;
    }
}

//------------------------------------------------------------------------------------
// Debian's console fonts
//------------------------------------------------------------------------------------
// Glyphs whose vertical stroke is on the left carry more ink in their left half, columns
// 0-3, which the editor's font keeps in the low four bits. Read with the wrong bit order
// they would come out mirrored.
bool heavier_on_the_left(const font& f, char c) {
    // A glyph is eight bytes, one per row, at the character's code times 8: 'L' is 76, so its rows
    // are bytes 608 to 615. A row of 0x03 adds 2 to the left; mirrored it would be 0xc0 and add 2
    // to the right.
    int left = 0, right = 0;
    for (int r = 0; r < 8; ++r) {
        const std::uint8_t row = f[std::size_t(c) * 8 + r];
        left += std::popcount(unsigned(row & 0x0f));
        right += std::popcount(unsigned(row & 0xf0));
    }
    // The comparison is strict, so a blank glyph or one with equal halves fails the check as well.
    return left > right;
}

// Goes through the installed fonts and lets the size in each header decide what to expect: 8 x 8
// must import with sensible glyphs, and the others must be refused with a message that gives the
// editor's size.
TEST(debian_console_fonts, every_8_by_8_font_imports_and_every_other_size_is_refused) {
    const fs::path folder = "/usr/share/consolefonts";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << folder << " is missing (Debian package console-setup-linux)";
    std::vector<std::string> imported;
    std::size_t refused = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        // Matches ".psf" anywhere in the name, so compressed files such as name.psf.gz are taken
        // too and reach the reader as they are on disk.
        if (name.find(".psf") == std::string::npos) continue;
        const bytes file = read_bytes(entry.path());
        const psf_header h = read_psf_header(file, name);
        if (h.width == 8 && h.height == 8) {
            notes remarks;
            const font f = font_from_psf(file, name, &remarks);
            for (const char c : {'L', 'E', 'F', 'b', 'h', 'k'})
                EXPECT_TRUE(heavier_on_the_left(f, c)) << name << ": '" << c << "' is mirrored";
            // The space is code 32, so its rows are bytes 256 to 263, and all eight must be 0. A
            // glyph table shifted by one character would tend to show up here.
            EXPECT_EQ(std::count(f.begin() + ' ' * 8, f.begin() + ' ' * 8 + 8, 0), 8)
                << name << ": the space is not blank";
            // Byte 65 * 8 + 2 = 522 is the third row of 'A', which must hold some ink. It keeps an
            // all-blank font from passing the check on the space.
            EXPECT_NE(f['A' * 8 + 2], 0) << name;
            imported.push_back(name);
        } else {
            // Returning at all is the failure here. Just the companion's `error` type is caught;
            // an exception of another type leaves the test body and GoogleTest reports it as a
            // failure.
            try {
                font_from_psf(file, name, nullptr);
                ADD_FAILURE() << name << " (" << h.width << " x " << h.height << ") was accepted";
            } catch (const error& e) {
                EXPECT_NE(std::string(e.what()).find("the editor's font is 8 x 8"),
                          std::string::npos)
                    << e.what();
                ++refused;
            }
        }
    }
    // The skip comes after the loop, so the refusals have been checked even where no 8 x 8 font is
    // installed.
    if (imported.empty()) GTEST_SKIP() << "no 8 x 8 font in " << folder;
    // A directory iterator gives its entries in no set order; sorting makes the recorded list the
    // same from run to run.
    std::sort(imported.begin(), imported.end());
    std::string list;
    for (const auto& n : imported) list += (list.empty() ? "" : " ") + n;
    RecordProperty("imported", list);
    std::printf("imported %zu 8 x 8 fonts, refused %zu of other sizes: %s\n", imported.size(),
                refused, list.c_str());
}

//------------------------------------------------------------------------------------
// ImageMagick
//------------------------------------------------------------------------------------
bool imagemagick_installed() {
    // Looks for the name in the version text instead of the exit status, so another program called
    // convert does not count.
    return run("convert -version").output.find("ImageMagick") != std::string::npos;
}

// Fixture for the sheets that ImageMagick rewrites or draws. SetUp leaves sheet.png in the folder,
// and `imported` runs convert there and reads back out.png.
class imagemagick : public ::testing::Test {
  protected:
    scratch_folder dir;
    const palette pal = distinct_palette();
    const tile_set tiles = patterned_tiles();

    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running, so the tests need no check of
        // their own.
        if (!imagemagick_installed()) GTEST_SKIP() << "ImageMagick's convert is not installed";
        write_bytes(dir / "sheet.png", encode_png(tile_sheet_picture(tiles, pal)));
    }

    // The arguments go to the shell unquoted, so they bring their own quotes, and they must name
    // out.png as the output. `with` is the palette that colors are turned back into indices with.
    // Each call replaces the out.png of the one before.
    tile_set imported(const std::string& convert_arguments, const palette& with) {
        const run_result r =
            run("cd " + shell_quoted(dir.path()) + " && convert " + convert_arguments);
        EXPECT_EQ(r.status, 0) << convert_arguments << ": " << r.output;
        return tiles_from_sheet(read_png(dir / "out.png"), &with, nullptr, "out.png", nullptr);
    }

    static picture read_png(const fs::path& file) {
        return decode_png(read_bytes(file), file.string());
    }
};

TEST_F(imagemagick, its_rewrites_of_a_sheet_import_exactly) {
    // Covers 8 and 16 bits a channel, with and without alpha, indexed, interlaced, and whatever
    // ImageMagick picks by itself. From the true-color forms the indices can come back only by
    // color, so the test needs a palette whose entries all show different colors.
    const char* const variants[] = {
        "sheet.png PNG24:out.png",
        "sheet.png PNG32:out.png",
        "sheet.png PNG48:out.png",
        "sheet.png PNG64:out.png",
        "sheet.png PNG8:out.png",
        "sheet.png out.png",
        "sheet.png -colors 256 out.png",
        "sheet.png -interlace PNG out.png",
        "sheet.png -type TrueColor out.png",
    };
    for (const char* v : variants) EXPECT_EQ(imported(v, pal), tiles) << v;
}

TEST_F(imagemagick, a_sheet_it_draws_imports_with_the_palettes_indices) {
    const std::vector<rgba> shown = display_colors(pal);
    // The two colors are taken as the palette displays them, so the importer should find entries
    // 77 and 200 exactly.
    const std::string background = to_hex(shown[77]), fill = to_hex(shown[200]);
    // The rectangle's corners are inclusive: x 16 to 31 and y 0 to 15 is exactly the second tile
    // of the first row, tile 1.
    const tile_set got = imported("-size 256x256 xc:'" + background + "' -fill '" + fill +
                                      "' -draw 'rectangle 16,0 31,15' out.png",
                                  pal);
    // A tile is 256 consecutive bytes, so tile 1 is bytes 256 to 511. A count of 256 means that
    // the whole tile has the expected index, with no stray pixel at its edges.
    for (std::size_t t = 0; t < 256; ++t)
        EXPECT_EQ(std::count(got.begin() + long(t * 256), got.begin() + long(t * 256 + 256),
                             t == 1 ? 200 : 77),
                  256)
            << "tile " << t;
}

TEST_F(imagemagick, a_two_color_drawing_in_a_low_bit_depth_imports) {
    palette bw = pal; // entry 0 is black already; make entry 15 the only white
    // Entry 15 starts at byte 15 * 3 = 45, and 63 is the highest value of a 6-bit VGA channel.
    bw[45] = bw[46] = bw[47] = 63;
    // Rows 16 to 31 over the full width are the second row of tiles, numbers 16 to 31.
    const tile_set got =
        imported("-size 256x256 xc:black -fill white -draw 'rectangle 0,16 255,31' out.png", bw);
    const picture written = read_png(dir / "out.png");
    // One pixel stands for each tile: column 5 of row 5, at offset 5 * 16 + 5 = 85. `t / 16` is
    // the tile's row on the sheet, so the white index is expected where it is 1.
    for (unsigned t = 0; t < 256; ++t)
        EXPECT_EQ(got[t * 256 + 5 * 16 + 5], t / 16 == 1 ? 15 : 0) << "tile " << t;
    // Recorded and not checked, because the form of the PNG is ImageMagick's choice and the import
    // has to work either way.
    RecordProperty("indexed", written.indexed ? "yes" : "no");
}

//------------------------------------------------------------------------------------
// The picture formats, read by other programs
//------------------------------------------------------------------------------------
// A Python with PIL: Debian's (python3-pil) may not be the first python3 on PATH.
std::string python_with_pil() {
    // Importing PIL is itself the test: an interpreter that is missing and one without PIL both
    // end with a nonzero status. An empty result tells the caller to skip.
    for (const char* python : {"/usr/bin/python3", "python3"})
        if (run(std::string(python) + " -c 'import PIL' 2>/dev/null").status == 0) return python;
    return "";
}

// PIL's view of a picture: mode, size, frames, and per frame its palette (768 bytes) and
// its pixels (one index each), written to files beside it.
struct pil_view {
    std::string mode;
    // `duration` is in milliseconds. It stays 0 for a picture that states none, and so does `loop`
    // at -1, which sets it apart from 0, a GIF's loop without end.
    unsigned width = 0, height = 0, frames = 0, duration = 0;
    int loop = -1;
    std::vector<bytes> palettes, pixels; // of the first frame, when it is indexed
    std::vector<bytes> rgb;              // every frame as PIL shows it, 3 bytes a pixel
};

// Writes a script next to the picture and runs it. One printed line brings back the numbers; the
// palettes and pixels come back as files named after the picture, such as sheet8.png.px0.
pil_view pil_read(const std::string& python, const fs::path& picture_file) {
    const fs::path script = picture_file.parent_path() / "pil_read.py";
    write_text(script, R"(import sys
from PIL import Image, ImageSequence
im = Image.open(sys.argv[1])
frames = getattr(im, "n_frames", 1)
print(im.mode, im.size[0], im.size[1], frames, im.info.get("duration", 0), im.info.get("loop", -1))
for k, frame in enumerate(ImageSequence.Iterator(im)):
    # PIL turns the frames after the first into RGB when they have their own colors.
    if frame.mode == "P":
        open(sys.argv[1] + ".pal%d" % k, "wb").write(bytes(frame.getpalette()[:768]))
        open(sys.argv[1] + ".px%d" % k, "wb").write(frame.tobytes())
    open(sys.argv[1] + ".rgb%d" % k, "wb").write(frame.convert("RGB").tobytes())
)");
    const run_result r =
        run(python + " " + shell_quoted(script) + " " + shell_quoted(picture_file));
    pil_view view;
    EXPECT_EQ(r.status, 0) << r.output;
    // If the script failed, the frame count does not parse and stays 0, so the loop below reads no
    // files and the callers' check of the frame count fails.
    std::istringstream line(r.output);
    line >> view.mode >> view.width >> view.height >> view.frames >> view.duration >> view.loop;
    for (unsigned k = 0; k < view.frames; ++k) {
        const std::string stem = picture_file.string(), n = std::to_string(k);
        // Palette and index files are read for the first frame alone, since PIL may hand over
        // later frames as RGB and the script then writes neither.
        if (k == 0 && view.mode == "P") {
            view.palettes.push_back(read_bytes(stem + ".pal" + n));
            view.pixels.push_back(read_bytes(stem + ".px" + n));
        }
        view.rgb.push_back(read_bytes(stem + ".rgb" + n));
    }
    return view;
}

// Drops the alpha, which gives the 768 bytes for 256 colors that PIL's palette is compared with.
bytes rgb_of(const std::vector<rgba>& colors) {
    bytes out;
    for (const rgba& c : colors) out.insert(out.end(), {c.r, c.g, c.b});
    return out;
}

// The pixels of an indexed picture in `colors`, 3 bytes each.
bytes shown_in(const picture& image, const std::vector<rgba>& colors) {
    // Each pixel is used as a position in `colors`, so that list must reach the highest index in
    // the picture. Passing a rotated palette shows the same indices in another cycling step.
    bytes out;
    for (const std::uint8_t i : image.pixels)
        out.insert(out.end(), {colors[i].r, colors[i].g, colors[i].b});
    return out;
}

// Fixture for the picture formats: `written` encodes a picture into the scratch folder, and the
// tests hand the file to an outside reader and compare what it saw with the original.
class picture_readers : public ::testing::Test {
  protected:
    scratch_folder dir;
    const palette pal = distinct_palette();
    const tile_set tiles = patterned_tiles();
    const map_cells cells = sample_map();

    // 37 x 5 pixels in every color: no row fills whole bytes of planes or an even line.
    picture awkward() const {
        picture p;
        p.width = 37;
        p.height = 5;
        p.indexed = true;
        p.colors = display_colors(pal);
        // 7 is odd, so the index does not repeat within the 185 pixels. The cast wraps it at 256:
        // the second row starts at i = 37, where 259 becomes 3.
        for (unsigned i = 0; i < p.width * p.height; ++i) p.pixels.push_back(std::uint8_t(i * 7));
        return p;
    }

    fs::path written(const std::string& name, const picture& image) {
        fs::path file = dir / name;
        // The extension of the name picks the encoder, so it has to be one the companion knows;
        // the result is dereferenced as it is.
        write_bytes(file, encode_image(image, *image_format_of(file)));
        return file;
    }
};

TEST_F(picture_readers, pil_reads_every_sheet_and_layout_with_the_same_indices_and_colors) {
    const std::string python = python_with_pil();
    if (python.empty())
        GTEST_SKIP() << "Python's PIL (Debian package python3-pil) is not installed";
    sheet_layout eight;
    eight.columns = 8;
    sheet_layout gaps;
    // 11 columns fill 23 rows and leave 3 tiles, so the last row has unused cells. Its pixels are
    // compared as well, since the whole sheet must match.
    gaps.columns = 11;
    gaps.margin = 3;
    gaps.spacing = 2;
    for (const char* ext : {".png", ".gif", ".bmp", ".pcx"}) {
        for (const sheet_layout& layout : {sheet_layout{}, eight, gaps}) {
            const picture sheet = layout_picture(tiles, pal, layout);
            // The column count in the name keeps the layouts' files and the dumps beside them
            // apart.
            const std::string name = "sheet" + std::to_string(layout.columns) + ext;
            const pil_view view = pil_read(python, written(name, sheet));
            EXPECT_EQ(view.mode, "P") << name;
            EXPECT_EQ(view.width, sheet.width) << name;
            EXPECT_EQ(view.height, sheet.height) << name;
            // Worked out by hand, not taken from the layout code: 8 tiles of 16 pixels are 128
            // wide, and 256 tiles in 8 columns are 32 rows, 512 high.
            if (layout.columns == 8) {
                EXPECT_EQ(view.width, 128u);
                EXPECT_EQ(view.height, 512u);
            }
            // These two stop the test on failure because the first elements are used right after.
            ASSERT_EQ(view.frames, 1u) << name;
            ASSERT_EQ(view.pixels.size(), 1u) << name;
            EXPECT_EQ(view.pixels[0], sheet.pixels) << name;
            EXPECT_EQ(view.palettes[0], rgb_of(display_colors(pal))) << name;
        }
    }
}

TEST_F(picture_readers, pil_plays_the_cycling_gif_as_four_frames_of_the_rotated_colors) {
    const std::string python = python_with_pil();
    if (python.empty())
        GTEST_SKIP() << "Python's PIL (Debian package python3-pil) is not installed";
    const picture map = map_picture(cells, tiles, pal, 2);
    write_bytes(dir / "cycle.gif", encode_cycling_gif(map, pal));
    const pil_view view = pil_read(python, dir / "cycle.gif");
    EXPECT_EQ(view.mode, "P");
    EXPECT_EQ(view.width, 256u);
    // The loop below indexes four frames, so any other count must end the test here.
    ASSERT_EQ(view.frames, 4u);
    EXPECT_EQ(view.duration, 250u) << "one frame per cycling step of 250 ms";
    EXPECT_EQ(view.loop, 0) << "loops for ever";
    ASSERT_EQ(view.pixels.size(), 1u);
    EXPECT_EQ(view.pixels[0], map.pixels) << "the first frame keeps the indices";
    EXPECT_EQ(view.palettes[0], rgb_of(display_colors(pal)));
    const std::vector<palette> steps = cycling_period(pal);
    // The frames share one set of indices, and only the colors turn from step to step. They are
    // compared as RGB because PIL may give no indices after the first frame.
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_EQ(view.rgb[k], shown_in(map, display_colors(steps[k]))) << "frame " << k;
    // Without cycling colors in the map all four frames would be alike, and the comparison above
    // would pass without having tested any rotation.
    EXPECT_NE(view.rgb[1], view.rgb[0]) << "the map shows cycling colors";
}

TEST_F(picture_readers, imagemagick_sees_256_x_256_indexed_pictures_in_the_editors_colors) {
    if (!imagemagick_installed()) GTEST_SKIP() << "ImageMagick is not installed";
    const picture sheet = tile_sheet_picture(tiles, pal);
    for (const char* ext : {".pcx", ".bmp", ".gif", ".png"}) {
        const fs::path file = written(std::string("sheet") + ext, sheet);
        // Asks for width, height, storage class with color space, and depth. PseudoClass is
        // ImageMagick's word for a picture with a color table. The output is compared whole, so
        // warnings are dropped.
        const run_result info =
            run("identify -format '%w %h %r %z' " + shell_quoted(file) + " 2>/dev/null");
        EXPECT_EQ(info.output, "256 256 PseudoClass sRGB  8") << ext;
        // Its colors, pixel by pixel, are the display colors of the tile set's indices.
        const fs::path flat = dir / "flat.png";
        // PNG24 forces true color, so the decoded file holds the colors as ImageMagick understood
        // them and no longer depends on a color table.
        ASSERT_EQ(run("convert " + shell_quoted(file) + " PNG24:" + shell_quoted(flat)).status, 0)
            << ext;
        std::string first;
        EXPECT_EQ(differences(decode_png(read_bytes(flat), "flat.png"), sheet, first), 0u)
            << ext << ": " << first;
    }
}

// A binary PPM (P6) of netpbm, as RGBA.
picture read_ppm(const bytes& file) {
    std::string text(file.begin(), file.end());
    std::istringstream in(text);
    std::string magic;
    unsigned width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Extraction stops right after the maximum value, and exactly one whitespace byte separates it
    // from the pixels. For a header of "P6", "37 5" and "255", each ended by a line break, the
    // pixels start at 3 + 5 + 4 = 12.
    in.get();
    picture p;
    // Any other kind of file gives an empty picture, which `differences` then reports as a wrong
    // size.
    if (magic != "P6" || maxval != 255) return p;
    p.width = width;
    p.height = height;
    const std::size_t start = std::size_t(in.tellg());
    // Three bytes in the file become four here. A PPM has no alpha, so each pixel is made opaque
    // to compare equal to the display colors.
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
        p.pixels.insert(p.pixels.end(), {file[start + 3 * i], file[start + 3 * i + 1],
                                         file[start + 3 * i + 2], 255});
    return p;
}

TEST_F(picture_readers, netpbm_decodes_ilbm_pcx_bmp_and_gif_to_the_same_colors) {
    if (!on_path("ilbmtoppm")) GTEST_SKIP() << "netpbm is not installed";
    const picture odd = awkward(); // odd sizes: ILBM plane rows and PCX lines are padded
    const std::pair<const char*, const char*> readers[] = {
        {".lbm", "ilbmtoppm"}, {".pcx", "pcxtoppm"}, {".bmp", "bmptopnm"}, {".gif", "giftopnm"}};
    for (const picture& image : {tile_sheet_picture(tiles, pal), odd}) {
        for (const auto& [ext, reader] : readers) {
            const fs::path file = written(std::string("p") + ext, image);
            const fs::path ppm = dir / "p.ppm";
            // The reader's picture goes to the PPM file and its messages are dropped. No pipe is
            // involved, so the status checked below is the reader's own.
            const run_result r = run("(" + std::string(reader) + " " + shell_quoted(file) +
                                     " 2>/dev/null) > " + shell_quoted(ppm));
            ASSERT_EQ(r.status, 0) << reader;
            std::string first;
            EXPECT_EQ(differences(read_ppm(read_bytes(ppm)), image, first), 0u)
                << reader << " on " << image.width << " x " << image.height << ": " << first;
        }
    }
}

//------------------------------------------------------------------------------------
// The engine export, built by a C compiler and NASM
//------------------------------------------------------------------------------------
TEST(engine_export_builds, the_header_compiles_warning_free_and_holds_the_files_bytes) {
    if (!on_path("cc")) GTEST_SKIP() << "no C compiler";
    scratch_folder dir;
    const tile_set tiles = patterned_tiles();
    const map_cells cells = sample_map();
    const palette pal = distinct_palette();
    // The name "level" is the prefix of what the header declares: level_tiles and
    // LEVEL_TILES_SIZE, as dump.c uses them.
    write_text(dir / "level.h", c_header({&tiles, &cells, &pal, "level", "test data"}));
    // The program ends with status 0 only if the sizes agree with their macros, the tile side is
    // 16 and all three arrays were written in full. The chain stops at the first condition that
    // fails.
    write_text(dir / "dump.c", R"(#include <stdio.h>
#include "level.h"
static int dump(const char* name, const unsigned char* data, size_t size) {
    FILE* f = fopen(name, "wb");
    return f && fwrite(data, 1, size, f) == size && fclose(f) == 0;
}
int main(void) {
    return !(sizeof level_tiles == LEVEL_TILES_SIZE && sizeof level_map == LEVEL_MAP_SIZE &&
             sizeof level_palette == LEVEL_PALETTE_SIZE && LEVEL_TILE_SIDE == 16 &&
             dump("tiles.bin", level_tiles, sizeof level_tiles) &&
             dump("map.bin", level_map, sizeof level_map) &&
             dump("palette.bin", level_palette, sizeof level_palette));
}
)");
    const std::string in_dir = "cd " + shell_quoted(dir.path()) + " && ";
    // The same dump.c is built as C99 and as C++; -x sets the language whatever the file's
    // extension, and -Werror turns any warning into a failed build.
    for (const char* compiler :
         {"cc -std=c99 -Wall -Wextra -Werror -pedantic -x c", "c++ -Wall -Wextra -Werror -x c++"}) {
        // The first two characters tell the compilers apart: "cc" or "c+".
        const std::string name = std::string(compiler).substr(0, 2);
        if (!on_path(name == "c+" ? "c++" : "cc")) continue;
        const run_result built = run(in_dir + compiler + " dump.c -o dump");
        // A failed build must end the test, or the program left by the compiler before it would
        // run instead.
        ASSERT_EQ(built.status, 0) << compiler << ": " << built.output;
        ASSERT_EQ(run(in_dir + "./dump").status, 0) << compiler;
        EXPECT_EQ(read_bytes(dir / "tiles.bin"), tiles) << compiler;
        EXPECT_EQ(read_bytes(dir / "map.bin"), as_bytes(cells)) << compiler;
        EXPECT_EQ(read_bytes(dir / "palette.bin"), as_bytes(pal)) << compiler;
        // Taken away so that the next compiler's program cannot pass on the tiles written by this
        // one.
        fs::remove(dir / "tiles.bin");
    }
}

TEST(engine_export_builds, nasm_assembles_the_same_bytes) {
    if (!on_path("nasm")) GTEST_SKIP() << "nasm is not installed";
    scratch_folder dir;
    const tile_set tiles = patterned_tiles();
    const map_cells cells = sample_map();
    const palette pal = distinct_palette();
    write_text(dir / "level.asm", nasm_source({&tiles, &cells, &pal, "level", ""}));
    // The labels and sizes are usable: a check that fails to assemble if they are wrong.
    write_text(dir / "check.asm", "%include \"level.asm\"\n"
                                  "%if level_map - level_tiles != LEVEL_TILES_SIZE\n"
                                  "%error tiles\n%endif\n"
                                  "%if LEVEL_PALETTE_SIZE != 768\n%error palette\n%endif\n");
    // The first run makes a flat binary with all warnings as errors; the second assembles the
    // checks, which include the same source. They are joined by &&, so a failure of either gives
    // the nonzero status.
    const run_result r = run("cd " + shell_quoted(dir.path()) +
                             " && nasm -f bin -w+all -Werror level.asm -o level.bin && "
                             "nasm -f bin check.asm -o check.bin");
    ASSERT_EQ(r.status, 0) << r.output;
    // The binary is the three files end to end, tiles, map, palette, with nothing between them.
    // The tiles take 256 * 256 = 65536 bytes, so the map starts at that offset.
    bytes expected = tiles;
    expected.insert(expected.end(), cells.begin(), cells.end());
    expected.insert(expected.end(), pal.begin(), pal.end());
    EXPECT_EQ(read_bytes(dir / "level.bin"), expected);
}

} // namespace
