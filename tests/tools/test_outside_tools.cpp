// The companion checked against programs and files made elsewhere: Tiled's own renderer
// and exporter, Debian's console fonts, and PNGs written by ImageMagick. Each test is
// skipped only when its outside program or files are not installed.
#include "tests/tools/support.h"
#include "tools/tilekit/packing.h"
#include "tools/tilekit/psf_font.h"
#include "tools/tilekit/tile_sheet.h"
#include "tools/tilekit/tiled.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <gtest/gtest.h>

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
    if (rendered.width != expected.width || rendered.height != expected.height) {
        first = "size " + std::to_string(rendered.width) + " x " + std::to_string(rendered.height) +
                ", expected " + std::to_string(expected.width) + " x " +
                std::to_string(expected.height);
        return std::size_t(expected.width) * expected.height;
    }
    std::size_t count = 0;
    for (unsigned y = 0; y < expected.height; ++y)
        for (unsigned x = 0; x < expected.width; ++x) {
            const rgba got = rendered.color_at(x, y), want = expected.color_at(x, y);
            if (got == want) continue;
            if (count++ == 0)
                first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        describe(got) + ", expected " + describe(want);
        }
    return count;
}

void write_export(const fs::path& map_file, const tiled_export& out) {
    write_text(map_file, out.map);
    write_text(map_file.parent_path() / out.tileset_file, out.tileset);
    write_bytes(map_file.parent_path() / out.image_file, out.image);
}

class tiled_programs : public ::testing::Test {
  protected:
    scratch_folder dir;
    const palette pal = distinct_palette();
    const tile_set tiles = patterned_tiles();
    const map_cells cells = sample_map();

    fs::path exported(tiled_format format) {
        const fs::path file = dir / (format == tiled_format::tmx ? "level.tmx" : "level.tmj");
        write_export(file, export_tiled(cells, tiles, pal, format, "til16-16", "map8-8"));
        return file;
    }

    picture rasterized(const fs::path& map, unsigned scale, const std::string& name) {
        const fs::path png = dir / name;
        const run_result r =
            run(qt_offscreen + "tmxrasterizer --no-smoothing --scale " + std::to_string(scale) +
                " " + shell_quoted(map) + " " + shell_quoted(png));
        EXPECT_EQ(r.status, 0) << r.output;
        return decode_png(read_bytes(png), png.string());
    }
};

TEST_F(tiled_programs, tmxrasterizer_draws_the_exported_maps_exactly_as_the_companion) {
    if (!on_path("tmxrasterizer"))
        GTEST_SKIP() << "tmxrasterizer (Debian package tiled) is not installed";
    for (const tiled_format format : {tiled_format::tmx, tiled_format::tmj}) {
        const fs::path map = exported(format);
        for (const unsigned scale : {1u, 3u}) {
            std::string first;
            const picture rendered = rasterized(map, scale, "tiled.png");
            EXPECT_EQ(differences(rendered, map_picture(cells, tiles, pal, scale), first), 0u)
                << map.filename() << " at scale " << scale << ": " << first;
        }
    }
}

TEST_F(tiled_programs, the_pixel_comparison_sees_tmxrasterizers_placeholders) {
    // tmxrasterizer exits 0 even when it cannot load the tileset image; only the pixels
    // tell. Without the image the comparison must fail.
    if (!on_path("tmxrasterizer"))
        GTEST_SKIP() << "tmxrasterizer (Debian package tiled) is not installed";
    const fs::path map = exported(tiled_format::tmx);
    fs::remove(dir / "til16-16.png");
    std::string first;
    EXPECT_GT(
        differences(rasterized(map, 1, "missing.png"), map_picture(cells, tiles, pal, 1), first),
        0u);
}

TEST_F(tiled_programs, maps_tiled_itself_writes_are_read_back) {
    if (!on_path("tiled")) GTEST_SKIP() << "tiled (Debian package tiled) is not installed";
    const fs::path tmx = exported(tiled_format::tmx);
    const fs::path tmj = exported(tiled_format::tmj);
    // Tiled keeps the layer data format of the map it reads, so feeding it maps with each
    // format makes it write each one itself.
    const std::string csv_start = "<data encoding=\"csv\">";
    const std::string text = read_text(tmx);
    const std::size_t from = text.find(csv_start), to = text.find("</data>");
    const auto with_data = [&](const std::string& element) {
        return text.substr(0, from) + element + text.substr(to + 7);
    };
    bytes raw; // gid = tile + 1, 32-bit little-endian
    for (std::uint8_t c : cells) {
        const unsigned gid = c + 1u;
        raw.insert(raw.end(), {std::uint8_t(gid), std::uint8_t(gid >> 8), 0, 0});
    }
    write_text(dir / "b64.tmx",
               with_data("<data encoding=\"base64\">" + encode_base64(raw) + "</data>"));
    write_text(dir / "zlib.tmx", with_data("<data encoding=\"base64\" compression=\"zlib\">" +
                                           encode_base64(deflate_zlib(raw)) + "</data>"));
    write_text(dir / "gzip.tmx", with_data("<data encoding=\"base64\" compression=\"gzip\">" +
                                           encode_base64(deflate_gzip(raw)) + "</data>"));
    struct job {
        const char* source;
        const char* options;
        const char* target;
        const char* written; // what Tiled's output must contain, so the form is the one meant
    };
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
        ASSERT_EQ(r.status, 0) << j.target << ": " << r.output;
        std::string written = read_text(dir / j.target);
        written.erase(std::remove_if(written.begin(), written.end(),
                                     [](char c) { return c == ' ' || c == '\n'; }),
                      written.end());
        std::string wanted = j.written;
        wanted.erase(std::remove(wanted.begin(), wanted.end(), ' '), wanted.end());
        EXPECT_NE(written.find(wanted), std::string::npos)
            << j.target << " is not in the form meant";

        const tiled_map map = read_tiled_map(dir / j.target);
        EXPECT_EQ(map.cells, cells) << j.target;
        fs::path image;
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
    int left = 0, right = 0;
    for (int r = 0; r < 8; ++r) {
        const std::uint8_t row = f[std::size_t(c) * 8 + r];
        left += std::popcount(unsigned(row & 0x0f));
        right += std::popcount(unsigned(row & 0xf0));
    }
    return left > right;
}

TEST(debian_console_fonts, every_8_by_8_font_imports_and_every_other_size_is_refused) {
    const fs::path folder = "/usr/share/consolefonts";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << folder << " is missing (Debian package console-setup-linux)";
    std::vector<std::string> imported;
    std::size_t refused = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name.find(".psf") == std::string::npos) continue;
        const bytes file = read_bytes(entry.path());
        const psf_header h = read_psf_header(file, name);
        if (h.width == 8 && h.height == 8) {
            notes remarks;
            const font f = font_from_psf(file, name, &remarks);
            for (const char c : {'L', 'E', 'F', 'b', 'h', 'k'})
                EXPECT_TRUE(heavier_on_the_left(f, c)) << name << ": '" << c << "' is mirrored";
            EXPECT_EQ(std::count(f.begin() + ' ' * 8, f.begin() + ' ' * 8 + 8, 0), 8)
                << name << ": the space is not blank";
            EXPECT_NE(f['A' * 8 + 2], 0) << name;
            imported.push_back(name);
        } else {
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
    if (imported.empty()) GTEST_SKIP() << "no 8 x 8 font in " << folder;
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
    return run("convert -version").output.find("ImageMagick") != std::string::npos;
}

class imagemagick : public ::testing::Test {
  protected:
    scratch_folder dir;
    const palette pal = distinct_palette();
    const tile_set tiles = patterned_tiles();

    void SetUp() override {
        if (!imagemagick_installed()) GTEST_SKIP() << "ImageMagick's convert is not installed";
        write_bytes(dir / "sheet.png", encode_png(tile_sheet_picture(tiles, pal)));
    }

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
    const std::string background = to_hex(shown[77]), fill = to_hex(shown[200]);
    const tile_set got = imported("-size 256x256 xc:'" + background + "' -fill '" + fill +
                                      "' -draw 'rectangle 16,0 31,15' out.png",
                                  pal);
    for (std::size_t t = 0; t < 256; ++t)
        EXPECT_EQ(std::count(got.begin() + long(t * 256), got.begin() + long(t * 256 + 256),
                             t == 1 ? 200 : 77),
                  256)
            << "tile " << t;
}

TEST_F(imagemagick, a_two_color_drawing_in_a_low_bit_depth_imports) {
    palette bw = pal; // entry 0 is black already; make entry 15 the only white
    bw[45] = bw[46] = bw[47] = 63;
    const tile_set got =
        imported("-size 256x256 xc:black -fill white -draw 'rectangle 0,16 255,31' out.png", bw);
    const picture written = read_png(dir / "out.png");
    for (unsigned t = 0; t < 256; ++t)
        EXPECT_EQ(got[t * 256 + 5 * 16 + 5], t / 16 == 1 ? 15 : 0) << "tile " << t;
    RecordProperty("indexed", written.indexed ? "yes" : "no");
}

} // namespace
