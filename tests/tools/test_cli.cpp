// The tilekit program itself: help, exit statuses, round trips through its commands, and
// no output at all when a command fails.
#include "tests/tools/support.h"
#include "tools/tilekit/palette_formats.h"
#include "tools/tilekit/psf_font.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace tilekit;
using namespace tilekit_test;

namespace {

const std::string program = TILEKIT_PROGRAM;

// A folder holding the editor's four files under their own names.
class cli : public ::testing::Test {
  protected:
    scratch_folder dir;
    const palette pal = distinct_palette();
    const tile_set tiles = patterned_tiles();
    const map_cells cells = sample_map();
    font glyphs{};

    void SetUp() override {
        for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = std::uint8_t(i * 29 + 3);
        write_bytes(dir / "mode13h.pal", as_bytes(pal));
        write_bytes(dir / "til16-16.til", tiles);
        write_bytes(dir / "map8-8.dat", as_bytes(cells));
        write_bytes(dir / "fnt8-8.fnt", as_bytes(glyphs));
    }

    // Runs tilekit in the folder with `arguments`.
    run_result tilekit(const std::string& arguments) const {
        return run("cd " + shell_quoted(dir.path()) + " && " + shell_quoted(program) + " " +
                   arguments);
    }
};

//------------------------------------------------------------------------------------
// Help and the command line
//------------------------------------------------------------------------------------
TEST_F(cli, every_command_has_help) {
    const char* const commands[] = {"tiles export",   "tiles import", "map export",
                                    "map import",     "map render",   "palette export",
                                    "palette import", "font import",  "font export"};
    for (const char* c : commands) {
        const run_result r = tilekit(std::string(c) + " --help");
        EXPECT_EQ(r.status, 0) << c;
        EXPECT_EQ(r.output.rfind("Usage: tilekit " + std::string(c), 0), 0u) << r.output;
        EXPECT_NE(r.output.find("-o, --output FILE"), std::string::npos) << c;
        EXPECT_EQ(tilekit(std::string("help ") + c).output, r.output);
    }
    const run_result overview = tilekit("--help");
    EXPECT_EQ(overview.status, 0);
    for (const char* c : commands) {
        std::string spaced = c;
        const std::size_t gap = spaced.find(' ');
        EXPECT_NE(overview.output.find(spaced.substr(0, gap)), std::string::npos);
    }
    EXPECT_NE(tilekit("palette import --help").output.find("nearest"), std::string::npos)
        << "the 8- to 6-bit rule is stated";
    EXPECT_EQ(tilekit("map --help").status, 0);
}

TEST_F(cli, a_bad_command_line_exits_2_and_says_what_is_wrong) {
    const std::pair<const char*, const char*> table[] = {
        {"", "Usage: tilekit"},
        {"paint", "'paint' is not a command"},
        {"tiles", "Usage: tilekit tiles <command>"},
        {"tiles flip", "'tiles flip' is not a command"},
        {"tiles export", "--output is required"},
        {"tiles export -o", "option -o needs a value"},
        {"tiles export -o a.png --bogus", "unknown option --bogus"},
        {"tiles export -o a.png -o b.png", "is given twice"},
        {"tiles export -o a.png extra.til", "unexpected argument extra.til"},
        {"tiles import -o t.til", "name the PNG sheet to read"},
        {"tiles import s.png -o t.til -p a.pal --palette-out b.pal", "exclude each other"},
        {"map export -o level.png", "must end in .tmx (XML) or .tmj (JSON)"},
        {"map import m.tmx -o m.dat -p mode13h.pal", "only apply together with --tiles-out"},
        {"map render -o m.png --scale 0", "--scale takes a whole number from 1 to 32"},
        {"map render -o m.png --scale 33", "--scale takes a whole number from 1 to 32"},
        {"map render -o m.png --scale two", "--scale takes a whole number"},
        {"palette export -o p.txt", "cannot tell the palette format of p.txt"},
        {"palette export -o p.gpl --format png", "unknown --format png"},
        {"palette export -o p.gpl --act-trailer", "--act-trailer applies only to the act"},
        {"palette export -o p.act --act-trailer=yes", "takes no value"},
        {"font export -o f.psf --psf-version 3", "--psf-version takes 1 or 2"},
    };
    for (const auto& [arguments, message] : table) {
        const run_result r = tilekit(arguments);
        EXPECT_EQ(r.status, 2) << arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << arguments << "\n" << r.output;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"fnt8-8.fnt", "map8-8.dat", "mode13h.pal",
                                                     "til16-16.til"}));
}

//------------------------------------------------------------------------------------
// Round trips through the commands
//------------------------------------------------------------------------------------
TEST_F(cli, every_conversion_comes_back_byte_for_byte) {
    struct trip {
        const char* out;
        const char* back;
        const char* original;
        const char* result;
    };
    const trip trips[] = {
        {"tiles export -o sheet.png", "tiles import sheet.png -o t.til", "til16-16.til", "t.til"},
        {"tiles export -o sheet.png", "tiles import sheet.png -o t.til --palette-out p.pal",
         "mode13h.pal", "p.pal"},
        {"map export -o level.tmx", "map import level.tmx -o m.dat", "map8-8.dat", "m.dat"},
        {"map export -o level.tmj", "map import level.tmj -o m.dat", "map8-8.dat", "m.dat"},
        {"map export -o level.tmx", "map import level.tmx -o m.dat --tiles-out t.til",
         "til16-16.til", "t.til"},
        {"map export -o level.tmj --tileset art",
         "map import level.tmj -o m.dat --tiles-out t.til --palette-out p.pal", "mode13h.pal",
         "p.pal"},
        {"palette export -o p.gpl", "palette import p.gpl -o p.pal", "mode13h.pal", "p.pal"},
        {"palette export -o p.pal", "palette import p.pal -o back.pal", "mode13h.pal", "back.pal"},
        {"palette export -o p.hex", "palette import p.hex -o p.pal", "mode13h.pal", "p.pal"},
        {"palette export -o p.act", "palette import p.act -o p.pal", "mode13h.pal", "p.pal"},
        {"palette export -o p.act --act-trailer", "palette import p.act -o p.pal", "mode13h.pal",
         "p.pal"},
        {"palette export -o table.bin --format act",
         "palette import table.bin --format act -o p.pal", "mode13h.pal", "p.pal"},
        {"font export -o f.psf", "font import f.psf -o f.fnt", "fnt8-8.fnt", "f.fnt"},
        {"font export -o f.psf.gz --psf-version 1", "font import f.psf.gz -o f.fnt", "fnt8-8.fnt",
         "f.fnt"},
    };
    for (const trip& t : trips) {
        const run_result out = tilekit(t.out);
        ASSERT_EQ(out.status, 0) << t.out << "\n" << out.output;
        const run_result back = tilekit(t.back);
        ASSERT_EQ(back.status, 0) << t.back << "\n" << back.output;
        EXPECT_EQ(read_bytes(dir / t.result), read_bytes(dir / t.original))
            << t.out << " | " << t.back;
        fs::remove(dir / t.result);
    }
}

TEST_F(cli, map_export_writes_the_map_its_tileset_and_the_sheet_beside_it) {
    fs::create_directory(dir / "out");
    ASSERT_EQ(tilekit("map export -o out/level.tmx").status, 0);
    ASSERT_EQ(tilekit("map export -o out/level.tmj --tileset art").status, 0);
    EXPECT_EQ(dir.names().size(), 5u); // the four inputs and out/
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "out")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"art.png", "art.tsj", "level.tmj", "level.tmx",
                                               "til16-16.png", "til16-16.tsx"}));
    EXPECT_EQ(read_bytes(dir / "out" / "art.png"), read_bytes(dir / "out" / "til16-16.png"));
}

TEST_F(cli, map_render_draws_128_pixels_a_side_times_the_scale) {
    ASSERT_EQ(tilekit("map render -o m.png --scale 3").status, 0);
    const picture image = decode_png(read_bytes(dir / "m.png"), "m.png");
    EXPECT_EQ(image.width, 384u);
    EXPECT_EQ(image.height, 384u);
    ASSERT_EQ(tilekit("map render -o m1.png").status, 0);
    EXPECT_EQ(decode_png(read_bytes(dir / "m1.png"), "m1.png").width, 128u);
}

TEST_F(cli, inputs_can_be_named_anywhere) {
    fs::create_directory(dir / "art");
    fs::rename(dir / "mode13h.pal", dir / "art" / "colors.pal");
    EXPECT_EQ(tilekit("tiles export -o s.png").status, 1) << "the default palette is gone";
    const run_result r = tilekit("tiles export -o s.png --palette=art/colors.pal -t til16-16.til");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(dir / "s.png"));
}

TEST_F(cli, notes_go_to_standard_error_and_the_command_still_succeeds) {
    write_text(dir / "four.hex", "000000\nffffff\nff0000\n00ff00\n");
    const run_result r = tilekit("palette import four.hex -o p.pal");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "tilekit: note: four.hex: holds 4 colors; entries 4-255 are black\n");
    const bytes p = read_bytes(dir / "p.pal");
    EXPECT_EQ((bytes(p.begin(), p.begin() + 12)), (bytes{0, 0, 0, 63, 63, 63, 63, 0, 0, 0, 63, 0}));
}

//------------------------------------------------------------------------------------
// Failures: status 1, a reason, and nothing written
//------------------------------------------------------------------------------------
struct failing {
    const char* name;
    std::function<void(const scratch_folder&)> prepare;
    const char* arguments;
    const char* reason;
};
void PrintTo(const failing& c, std::ostream* os) {
    *os << c.name;
}

class cli_failure : public cli, public ::testing::WithParamInterface<failing> {};

TEST_P(cli_failure, exits_1_with_the_reason_and_writes_nothing) {
    GetParam().prepare(dir);
    write_bytes(dir / "old.out", {1, 2, 3}); // an earlier output the command would replace
    const std::vector<std::string> before = dir.names();
    const run_result r = tilekit(GetParam().arguments);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output.rfind("tilekit: ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(GetParam().reason), std::string::npos) << r.output;
    EXPECT_EQ(dir.names(), before) << "a file was left behind";
    EXPECT_EQ(read_bytes(dir / "old.out"), (bytes{1, 2, 3}));
}

void nothing(const scratch_folder&) {}

void shorten(const fs::path& file, std::size_t size) {
    fs::resize_file(file, size);
}

INSTANTIATE_TEST_SUITE_P(
    cli, cli_failure,
    ::testing::Values(
        failing{"short_tile_set",
                [](const scratch_folder& d) { shorten(d / "til16-16.til", 65535); },
                "tiles export -o old.out",
                "til16-16.til: 65535 bytes, but a tile set file is exactly 65536"},
        failing{"long_map",
                [](const scratch_folder& d) { write_bytes(d / "map8-8.dat", bytes(65, 0)); },
                "map render -o old.out", "map8-8.dat: 65 bytes"},
        failing{"palette_above_63",
                [](const scratch_folder& d) { write_bytes(d / "mode13h.pal", bytes(768, 64)); },
                "map export -o level.tmx", "entry 0 red is 64, above 63"},
        failing{"missing_input", nothing, "tiles import absent.png -o old.out",
                "absent.png: cannot open"},
        failing{"png_of_the_wrong_size",
                [](const scratch_folder& d) {
                    ASSERT_EQ(run("cd " + shell_quoted(d.path()) + " && " + shell_quoted(program) +
                                  " map render -o small.png")
                                  .status,
                              0);
                },
                "tiles import small.png -o old.out", "small.png: is 128 x 128 pixels"},
        failing{"not_a_png", [](const scratch_folder& d) { write_text(d / "s.png", "GIF89a"); },
                "tiles import s.png -o old.out", "s.png: not a PNG file"},
        failing{"flipped_tile",
                [](const scratch_folder& d) {
                    ASSERT_EQ(run("cd " + shell_quoted(d.path()) + " && " + shell_quoted(program) +
                                  " map export -o m.tmx")
                                  .status,
                              0);
                    std::string t = read_text(d / "m.tmx");
                    const std::size_t at = t.find("<data encoding=\"csv\">") + 22;
                    t.replace(at, t.find(',', at) - at, "2147483649");
                    write_text(d / "m.tmx", t);
                },
                "map import m.tmx -o old.out", "cell (0, 0) is flipped horizontally"},
        failing{"tileset_missing_for_tiles_out",
                [](const scratch_folder& d) {
                    ASSERT_EQ(run("cd " + shell_quoted(d.path()) + " && " + shell_quoted(program) +
                                  " map export -o m.tmx")
                                  .status,
                              0);
                    fs::remove(d / "til16-16.tsx");
                },
                "map import m.tmx -o old.out --tiles-out t.til", "til16-16.tsx: cannot open"},
        failing{"bad_gpl",
                [](const scratch_folder& d) { write_text(d / "p.gpl", "GIMP Palette\n1 2\n"); },
                "palette import p.gpl -o old.out", "p.gpl: line 2: expected red, green and blue"},
        failing{"binary_pal_is_not_jasc",
                [](const scratch_folder& d) { write_bytes(d / "raw.pal", bytes(768, 9)); },
                "palette import raw.pal -o old.out", "not a JASC-PAL palette; for a raw table"},
        failing{"font_of_8x16",
                [](const scratch_folder& d) {
                    bytes f(4 + 256 * 16, 0x18);
                    const std::uint8_t header[] = {0x36, 0x04, 0x00, 16};
                    std::copy(std::begin(header), std::end(header), f.begin());
                    write_bytes(d / "tall.psf", f);
                },
                "font import tall.psf -o old.out", "its glyphs are 8 x 16 pixels"},
        failing{"output_folder_missing", nothing, "tiles export -o no/such/folder/s.png",
                "cannot create a file in no/such/folder"},
        failing{"an_output_is_a_folder",
                [](const scratch_folder& d) { fs::create_directory(d / "til16-16.png"); },
                "map export -o level.tmx", "til16-16.png: is a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(cli, two_outputs_naming_one_file_are_refused) {
    ASSERT_EQ(tilekit("tiles export -o s.png").status, 0);
    const run_result r = tilekit("tiles import s.png -o same --palette-out same");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("named for two outputs at once"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / "same"));
}

} // namespace
