// The tilekit program itself: help, exit statuses, round trips through its commands, and
// no output at all when a command fails.
#include "tests/support/syscall_stops.h"
#include "tests/tools/support.h"
#include "tools/tilekit/image_formats.h"
#include "tools/tilekit/packing.h"
#include "tools/tilekit/palette_formats.h"
#include "tools/tilekit/psf_font.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace tilekit;
using namespace tilekit_test;

namespace {

// The tests change into a scratch folder before starting it, so this path has to be valid from
// there too.
const std::string program = TILEKIT_PROGRAM;

// A folder holding the editor's four files under their own names.
class cli : public ::testing::Test {
  protected:
    // Removed with all its contents after each test, so a test may spoil, rename or delete the
    // inputs freely.
    scratch_folder dir;
    // The three samples stay constant in memory and serve as the reference after a test has
    // changed the files.
    const palette pal = distinct_palette();
    const tile_set tiles = patterned_tiles();
    const map_cells cells = sample_map();
    font glyphs{};

    void SetUp() override {
        // The bytes wrap at 256; as 29 is odd, each run of 256 bytes holds every value once, so
        // high and low bits are both exercised in the glyphs.
        for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = std::uint8_t(i * 29 + 3);
        // The palette, map and font are containers of their own type and are copied to bytes
        // first; the tile set can be written as it is.
        write_bytes(dir / "mode13h.pal", as_bytes(pal));
        write_bytes(dir / "til16-16.til", tiles);
        write_bytes(dir / "map8-8.dat", as_bytes(cells));
        write_bytes(dir / "fnt8-8.fnt", as_bytes(glyphs));
    }

    // New tiles and a new map in the folder, so that the next map export changes the map
    // and the sheet.
    void put_new_tiles_and_map() const {
        // XOR with a mask that is not zero changes every pixel's index, so no tile keeps its old
        // picture.
        tile_set other = tiles;
        for (std::uint8_t& p : other) p = std::uint8_t(p ^ 0x55);
        write_bytes(dir / "til16-16.til", other);
        map_cells moved = cells;
        // Moves each cell one place forward and the first to the end: cell 0 goes from 0 to 48 and
        // cell 63 from 254 to 0. The exported map therefore differs from the earlier one.
        std::rotate(moved.begin(), moved.begin() + 1, moved.end());
        write_bytes(dir / "map8-8.dat", as_bytes(moved));
    }

    // Runs tilekit in the folder with `arguments`.
    run_result tilekit(const std::string& arguments) const {
        // The folder and program are quoted, but the arguments go to the shell as they stand, so a
        // test can add redirections and pipes to them.
        return run("cd " + shell_quoted(dir.path()) + " && " + shell_quoted(program) + " " +
                   arguments);
    }
    // The same within 64 MiB of address space.
    run_result tilekit_bounded(const std::string& arguments) const {
        // The cap and the time limit come after the cd and apply to the program and its arguments.
        return run("cd " + shell_quoted(dir.path()) + " && " +
                   bounded(shell_quoted(program) + " " + arguments));
    }
};

//------------------------------------------------------------------------------------
// Help and the command line
//------------------------------------------------------------------------------------
TEST_F(cli, every_command_has_help) {
    const char* const commands[] = {
        "tiles export",   "tiles import",   "map export",  "map import",  "map render",
        "palette export", "palette import", "font import", "font export", "export c"};
    for (const char* c : commands) {
        const run_result r = tilekit(std::string(c) + " --help");
        EXPECT_EQ(r.status, 0) << c;
        // rfind with position 0 can match just at the start, so this checks that the help begins
        // with the usage line of this very command.
        EXPECT_EQ(r.output.rfind("Usage: tilekit " + std::string(c), 0), 0u) << r.output;
        EXPECT_NE(r.output.find("-o, --output FILE"), std::string::npos) << c;
        // The two ways of asking for help must give the same text, byte for byte.
        EXPECT_EQ(tilekit(std::string("help ") + c).output, r.output);
    }
    const run_result overview = tilekit("--help");
    EXPECT_EQ(overview.status, 0);
    for (const char* c : commands) {
        std::string spaced = c;
        // The overview is searched for the first word alone: for \"tiles export\" that is
        // \"tiles\".
        const std::size_t gap = spaced.find(' ');
        EXPECT_NE(overview.output.find(spaced.substr(0, gap)), std::string::npos);
    }
    EXPECT_NE(tilekit("palette import --help").output.find("nearest"), std::string::npos)
        << "the 8- to 6-bit rule is stated";
    EXPECT_EQ(tilekit("map --help").status, 0);
}

TEST_F(cli, a_bad_command_line_exits_2_and_says_what_is_wrong) {
    // Each row pairs arguments with a part of the message they must give. The limits are tried
    // just outside their ends, such as --scale 0 and 33 for the range 1 to 32, so a bound moved by
    // one shows up here.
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
        {"tiles import -o t.til", "name the tile sheet to read"},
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
        {"tiles export -o s.png --columns 0", "--columns takes a whole number from 1 to 256"},
        {"tiles export -o s.png --columns 257", "--columns takes a whole number from 1 to 256"},
        {"tiles export -o s.png --margin 65", "--margin takes a whole number from 0 to 64"},
        {"tiles export -o s.png --spacing -1", "--spacing takes a whole number from 0 to 64"},
        {"tiles export -o s.png --scale 9", "--scale takes a whole number from 1 to 8"},
        {"tiles export -o s.png --range 20-10", "ends before it starts"},
        {"tiles export -o s.png --range 0-256", "--range takes FIRST-LAST"},
        {"tiles export -o s.png --split parts", "--output and --split exclude each other"},
        {"tiles export --split parts --animate", "--animate and --format do not apply"},
        {"tiles export -o s.png --animate", "--animate writes a GIF"},
        {"tiles export -o s.gif --format tga", "unknown --format tga"},
        {"map render -o m.pcx --animate", "--animate writes a GIF"},
        {"tiles import s.png -o t.til --scale 2", "--scale is for export only"},
        {"tiles import --split parts -o t.til --columns 4", "--columns, --margin and --spacing"},
        {"tiles import s.png -o t.til -t til16-16.til", "--tiles names the tile set a --range"},
        {"palette export -o p.png --act-trailer", "apply to palette files, not pictures"},
        {"palette export -o p.gpl --strip", "--swatch and --strip apply to pictures"},
        {"palette export -o p.png --swatch 65", "--swatch takes a whole number from 1 to 64"},
        {"export c -o data.h --name 2fast", "--name 2fast is not a C identifier"},
        {"export c", "--output is required"},
        {"export c -o my-level.h extra", "unexpected argument extra"},
    };
    for (const auto& [arguments, message] : table) {
        const run_result r = tilekit(arguments);
        // Status 2 is kept for mistakes in the command line; a command that was understood but
        // failed exits with 1.
        EXPECT_EQ(r.status, 2) << arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << arguments << "\n" << r.output;
    }
    // names() is sorted, so this list has to be in sorted order too. It is checked once after the
    // whole table: none of the refused commands may have added or removed a file.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"fnt8-8.fnt", "map8-8.dat", "mode13h.pal",
                                                     "til16-16.til"}));
}

//------------------------------------------------------------------------------------
// Round trips through the commands
//------------------------------------------------------------------------------------
TEST_F(cli, every_conversion_comes_back_byte_for_byte) {
    // One way out and back: `out` writes a file in another format, `back` reads it into `result`,
    // and `result` must equal `original`, one of the four files from SetUp.
    struct trip {
        const char* out;
        const char* back;
        const char* original;
        const char* result;
    };
    // The rows share one folder and run in order, so later exports overwrite earlier ones of the
    // same name. The column counts include ones that do not divide 256: with 11 columns there are
    // 24 rows and the last holds 3 tiles, and with 255 the second row holds a single tile.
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
        {"tiles export -o s.gif", "tiles import s.gif -o t.til", "til16-16.til", "t.til"},
        {"tiles export -o s.bmp", "tiles import s.bmp -o t.til", "til16-16.til", "t.til"},
        {"tiles export -o s.pcx", "tiles import s.pcx -o t.til", "til16-16.til", "t.til"},
        {"tiles export -o s.lbm", "tiles import s.lbm -o t.til", "til16-16.til", "t.til"},
        {"tiles export -o s.pcx", "tiles import s.pcx -o t.til --palette-out p.pal", "mode13h.pal",
         "p.pal"},
        {"tiles export -o s.lbm", "tiles import s.lbm -o t.til --palette-out p.pal", "mode13h.pal",
         "p.pal"},
        {"tiles export -o s.gif --animate", "tiles import s.gif -o t.til", "til16-16.til", "t.til"},
        {"tiles export -o s.png --columns 8", "tiles import s.png --columns 8 -o t.til",
         "til16-16.til", "t.til"},
        {"tiles export -o s.bmp --columns 11 --margin 3 --spacing 2",
         "tiles import s.bmp --columns 11 --margin 3 --spacing 2 -o t.til", "til16-16.til",
         "t.til"},
        {"tiles export -o s.pcx --columns 255 --spacing 1",
         "tiles import s.pcx --columns 255 --spacing 1 -o t.til", "til16-16.til", "t.til"},
        {"tiles export -o s.lbm --columns 7 --margin 1",
         "tiles import s.lbm --columns 7 --margin 1 -o t.til --palette-out p.pal", "mode13h.pal",
         "p.pal"},
        {"tiles export --split parts", "tiles import --split parts -o t.til", "til16-16.til",
         "t.til"},
        {"tiles export --split parts", "tiles import --split parts -o t.til --palette-out p.pal",
         "mode13h.pal", "p.pal"},
        {"map export -o level.tmx --columns 12 --margin 2 --spacing 1",
         "map import level.tmx -o m.dat --tiles-out t.til", "til16-16.til", "t.til"},
        {"map export -o level.tmj --columns 20 --spacing 3",
         "map import level.tmj -o m.dat --tiles-out t.til", "til16-16.til", "t.til"},
        {"palette export -o p.png", "palette import p.png -o p.pal", "mode13h.pal", "p.pal"},
        {"palette export -o p.png --strip", "palette import p.png -o p.pal", "mode13h.pal",
         "p.pal"},
        {"palette export -o p.gif --swatch 2", "palette import p.gif -o p.pal", "mode13h.pal",
         "p.pal"},
        {"palette export -o p.bmp", "palette import p.bmp -o p.pal", "mode13h.pal", "p.pal"},
        {"palette export -o p.pcx", "palette import p.pcx -o p.pal", "mode13h.pal", "p.pal"},
        {"palette export -o p.lbm --strip", "palette import p.lbm -o p.pal", "mode13h.pal",
         "p.pal"},
        {"tiles export -o s.bmp", "palette import s.bmp -o p.pal", "mode13h.pal", "p.pal"},
    };
    for (const trip& t : trips) {
        const run_result out = tilekit(t.out);
        // Stops here on failure, since the way back would otherwise read a file left by an earlier
        // row.
        ASSERT_EQ(out.status, 0) << t.out << "\n" << out.output;
        const run_result back = tilekit(t.back);
        ASSERT_EQ(back.status, 0) << t.back << "\n" << back.output;
        EXPECT_EQ(read_bytes(dir / t.result), read_bytes(dir / t.original))
            << t.out << " | " << t.back;
        // Several rows use the same result name. Without this, a command that succeeded but wrote
        // nothing would be compared with the file of an earlier row and pass.
        fs::remove(dir / t.result);
    }
}

TEST_F(cli, map_export_writes_the_map_its_tileset_and_the_sheet_beside_it) {
    fs::create_directory(dir / "out");
    ASSERT_EQ(tilekit("map export -o out/level.tmx").status, 0);
    // The option names both the tileset and its sheet, so this export adds art.tsj and art.png and
    // leaves the files of the first export alone.
    ASSERT_EQ(tilekit("map export -o out/level.tmj --tileset art").status, 0);
    // Counts the top folder, to show that the companions went beside the map in out/ and not into
    // the current folder.
    EXPECT_EQ(dir.names().size(), 5u); // the four inputs and out/
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "out")) names.push_back(e.path().filename());
    // A directory iterator gives its entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"art.png", "art.tsj", "level.tmj", "level.tmx",
                                               "til16-16.png", "til16-16.tsx"}));
    // The sheet does not depend on the map format or on its own name, so both exports must give
    // identical bytes.
    EXPECT_EQ(read_bytes(dir / "out" / "art.png"), read_bytes(dir / "out" / "til16-16.png"));
}

TEST_F(cli, map_render_draws_128_pixels_a_side_times_the_scale) {
    // The map is 8 x 8 cells of 16 pixels, 128 a side; at scale 3 that is 384.
    ASSERT_EQ(tilekit("map render -o m.png --scale 3").status, 0);
    const picture image = decode_png(read_bytes(dir / "m.png"), "m.png");
    EXPECT_EQ(image.width, 384u);
    EXPECT_EQ(image.height, 384u);
    ASSERT_EQ(tilekit("map render -o m1.png").status, 0);
    // Without --scale a map pixel is one picture pixel.
    EXPECT_EQ(decode_png(read_bytes(dir / "m1.png"), "m1.png").width, 128u);
}

TEST_F(cli, inputs_can_be_named_anywhere) {
    fs::create_directory(dir / "art");
    // Takes the palette away from the name the program looks for by default, so the next command
    // has to fail and the one after it must really use the given path.
    fs::rename(dir / "mode13h.pal", dir / "art" / "colors.pal");
    // A missing input is a failure of the run and not of the command line, so the status is 1 and
    // not 2.
    EXPECT_EQ(tilekit("tiles export -o s.png").status, 1) << "the default palette is gone";
    // Covers two spellings of an option value: joined with an equals sign, and as a separate
    // argument after the short form.
    const run_result r = tilekit("tiles export -o s.png --palette=art/colors.pal -t til16-16.til");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(dir / "s.png"));
}

TEST_F(cli, notes_go_to_standard_error_and_the_command_still_succeeds) {
    write_text(dir / "four.hex", "000000\nffffff\nff0000\n00ff00\n");
    const run_result r = tilekit("palette import four.hex -o p.pal");
    EXPECT_EQ(r.status, 0);
    // run joins both streams, so comparing the whole output also shows that nothing else was
    // printed.
    EXPECT_EQ(r.output, "tilekit: note: four.hex: holds 4 colors; entries 4-255 are black\n");
    const bytes p = read_bytes(dir / "p.pal");
    // The 8-bit levels come down to 6 bits: ff becomes 63 and 00 stays 0. Twelve bytes are the
    // four entries the file names.
    EXPECT_EQ((bytes(p.begin(), p.begin() + 12)), (bytes{0, 0, 0, 63, 63, 63, 63, 0, 0, 0, 63, 0}));
}

TEST_F(cli, a_range_replaces_only_its_tiles_in_the_named_set) {
    // Sixteen tiles fill one row of the usual 16 columns, so the sheet is 256 x 16 pixels.
    ASSERT_EQ(tilekit("tiles export -o part.png --range 16-31").status, 0);
    const picture part = decode_png(read_bytes(dir / "part.png"), "part.png");
    EXPECT_EQ(part.width, 256u);
    EXPECT_EQ(part.height, 16u);
    // A base filled with one value makes it plain which tiles the import touched.
    tile_set other(tile_set_bytes, 5);
    write_bytes(dir / "other.til", other);
    const run_result r = tilekit("tiles import part.png --range 16-31 -t other.til -o t.til");
    ASSERT_EQ(r.status, 0) << r.output;
    const tile_set got = read_bytes(dir / "t.til");
    // Builds the expected set: tiles 16 to 31, bytes 4096 to 8191, come from the picture and the
    // rest keeps the value 5.
    std::copy(tiles.begin() + 16 * 256, tiles.begin() + 32 * 256, other.begin() + 16 * 256);
    EXPECT_EQ(got, other);
    EXPECT_EQ(read_bytes(dir / "other.til"), tile_set(tile_set_bytes, 5)) << "the input stays";
    // The sheet of a range is only as large as its tiles; another layout does not fit.
    const run_result wrong = tilekit("tiles import part.png -o t2.til");
    // Without --range the import wants all 256 tiles, so this sheet of sixteen is an error in the
    // input, status 1.
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.output.find("part.png: is 256 x 16 pixels; a tile sheet is 256 x 256"),
              std::string::npos)
        << wrong.output;
}

TEST_F(cli, split_writes_one_picture_per_tile_and_reads_them_back) {
    ASSERT_EQ(tilekit("tiles export --split parts --range 250-255 --scale 2").status, 0);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "parts"))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    // The files carry the number the tile has in the set, not its place within the range, so the
    // first is 250.
    EXPECT_EQ(names, (std::vector<std::string>{"tile-250.png", "tile-251.png", "tile-252.png",
                                               "tile-253.png", "tile-254.png", "tile-255.png"}));
    const picture t = decode_png(read_bytes(dir / "parts" / "tile-253.png"), "t");
    EXPECT_EQ(t.width, 32u);
    // Pixel (3, 7) of the tile is found at (6, 14) at scale 2, index 14 * 32 + 6 = 454. The sample
    // tiles hold (253 + 17) % 256 = 14 there.
    EXPECT_EQ(t.pixels[(2 * 7) * 32 + 2 * 3], tiles[253 * 256 + 7 * 16 + 3]);

    ASSERT_EQ(tilekit("tiles export --split whole").status, 0);
    // One tile is taken out of the middle, so the command has read many good tiles before it meets
    // the gap.
    fs::remove(dir / "whole" / "tile-100.png");
    const run_result missing = tilekit("tiles import --split whole -o t.til");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("tile-100.png: cannot open"), std::string::npos)
        << missing.output;
    // The tiles read before the missing one must not leave a partly filled set behind.
    EXPECT_FALSE(fs::exists(dir / "t.til"));
    // A tile with another palette cannot join the others' indices.
    ASSERT_EQ(tilekit("tiles export --split whole --range 100").status, 0);
    // Changes a single component and keeps it in the range 0 to 63, so the palette is valid and
    // differs just in entry 0. Here red goes from 0 to 63.
    palette other = pal;
    other[0] = other[0] == 63 ? 0 : 63;
    write_bytes(dir / "other.pal", as_bytes(other));
    // A range may be a single number, and the file name pads it to three digits: tile-007.png.
    ASSERT_EQ(tilekit("tiles export --split odd --range 7 -p other.pal").status, 0);
    // Puts the odd tile among the complete set. Its indices alone would import without trouble;
    // the difference in palette has to be noticed.
    fs::copy_file(dir / "odd" / "tile-007.png", dir / "whole" / "tile-007.png",
                  fs::copy_options::overwrite_existing);
    const run_result mixed = tilekit("tiles import --split whole -o t.til --palette-out p.pal");
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.output.find("tile-007.png: its palette is not the one of"), std::string::npos)
        << mixed.output;
}

TEST_F(cli, standard_output_takes_what_a_file_would) {
    // The @ marks where the output name goes, so one row can be run both into a file and to
    // standard output.
    const char* const commands[] = {
        "tiles export -o @",
        "tiles export -o @ --format pcx",
        "map render -o @",
        "palette export -o @ --format gpl",
        "font export -o @",
        "export c -o @ --name x",
        "tiles import sheet.png -o @",
    };
    ASSERT_EQ(tilekit("tiles export -o sheet.png").status, 0);
    for (const char* c : commands) {
        std::string to_file = c, to_stdout = c;
        to_file.replace(to_file.find('@'), 1, "file.out");
        // The redirection may land in the middle of the line, as in \"-o - > piped.out --format
        // pcx\"; the shell accepts it there and still passes the later words to the program.
        to_stdout.replace(to_stdout.find('@'), 1, "- > piped.out");
        ASSERT_EQ(tilekit(to_file).status, 0) << to_file;
        // Standard output goes to the file, so r.output holds just what was written to standard
        // error.
        const run_result r = tilekit(to_stdout);
        ASSERT_EQ(r.status, 0) << to_stdout << "\n" << r.output;
        EXPECT_EQ(read_bytes(dir / "piped.out"), read_bytes(dir / "file.out")) << c;
        // A dash taken for an ordinary file name would have left a file called \"-\".
        EXPECT_FALSE(fs::exists(dir / "-")) << c;
    }
    // Standard output without --format is a PNG.
    ASSERT_EQ(tilekit("tiles export -o - > s.out").status, 0);
    EXPECT_EQ(read_bytes(dir / "s.out"), read_bytes(dir / "sheet.png"));
    // Nothing reaches standard output when the command fails.
    fs::remove(dir / "mode13h.pal");
    // The pipe's status would be that of wc, so the check is on the byte count: it has to be 0.
    const run_result failed = tilekit("tiles export -o - 2>/dev/null | wc -c");
    EXPECT_EQ(failed.output, "0\n");
}

TEST_F(cli, version_names_the_program_and_its_libraries) {
    const run_result r = tilekit("--version");
    EXPECT_EQ(r.status, 0);
    // TILEKIT_VERSION is a string literal joined to its neighbors by the compiler; the newline
    // makes sure that the version ends there.
    EXPECT_EQ(r.output.rfind("tilekit " TILEKIT_VERSION "\n", 0), 0u) << r.output;
    for (const char* library : {"libpng", "giflib", "SDL2_image"})
        EXPECT_NE(r.output.find(library), std::string::npos) << r.output;
    EXPECT_NE(tilekit("--help").output.find("--version"), std::string::npos);
}

TEST_F(cli, every_help_lists_its_formats_and_limits) {
    // Words that must appear in the help of each command. They are searched for one by one, so the
    // help may be reworded or reordered as long as formats, options and limits are still named.
    const std::pair<const char*, std::vector<const char*>> table[] = {
        {"tiles export",
         {".png", ".gif", ".bmp", ".pcx", ".lbm", "--animate", "CRNG", "Limits:", "--columns 1-256",
          "0-64", "--scale 1-8", "- for standard output", "--split FOLDER"}},
        {"tiles import",
         {"PNG", "GIF", "BMP", "PCX", "ILBM", "Limits:", "--columns 1-256", "0-64", "--range",
          "--split FOLDER", "- for standard output"}},
        {"map export", {".tmx", ".tmj", "Limits:", "--columns", "--margin", "--spacing"}},
        {"map import", {"CSV", "base64", "zlib", "gzip", "PNG, GIF, BMP, PCX", "Limits:"}},
        {"map render",
         {".png", ".gif", ".bmp", ".pcx", ".lbm", "--animate", "Limits: --scale 1-32"}},
        {"palette export",
         {"gpl", "jasc", "hex", "act", ".png", "--swatch", "--strip", "Limits: --swatch 1-64"}},
        {"palette import", {"gpl", "jasc", "hex", "act", "PNG, GIF, BMP, PCX", "4096 x 4096"}},
        {"font import", {"PSF version 1 or 2", "Limits:", "8 x 8"}},
        {"font export", {"Formats:", "PSF version 1"}},
        {"export c", {"NAME_tiles", "65536", "--asm", "db", "cc -Wall -Werror"}},
    };
    for (const auto& [command, words] : table) {
        const run_result r = tilekit(std::string(command) + " --help");
        EXPECT_EQ(r.status, 0) << command;
        for (const char* w : words)
            EXPECT_NE(r.output.find(w), std::string::npos) << command << " --help lacks " << w;
    }
}

TEST_F(cli, a_palette_comes_from_an_indexed_picture_only) {
    // The rendered map is written with its palette, so it can serve as a palette source although
    // it is no tile sheet.
    ASSERT_EQ(tilekit("map render -o m.png").status, 0);
    ASSERT_EQ(tilekit("palette import m.png -o p.pal").status, 0);
    // The complete palette comes back, including entries that no pixel of the map uses.
    EXPECT_EQ(read_bytes(dir / "p.pal"), as_bytes(pal));
    // An RGB picture has no palette to take.
    picture rgb;
    rgb.width = rgb.height = 2;
    // Four pixels of four bytes each make 16; without `indexed` the picture holds colors and not
    // palette indices.
    rgb.pixels = bytes(16, 200);
    write_bytes(dir / "rgb.png", encode_png(rgb));
    const run_result r = tilekit("palette import rgb.png -o q.pal");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("rgb.png: is a PNG picture without a palette"), std::string::npos)
        << r.output;
    // The output was named in a valid command, but the refusal must come before the file is made.
    EXPECT_FALSE(fs::exists(dir / "q.pal"));
}

TEST_F(cli, a_palette_from_a_picture_of_few_colors_is_black_past_them) {
    // 2, 4 and 16 fill a GIF color table exactly; 100 does not, and its table is padded to 128
    // entries.
    for (const std::size_t count : {2u, 4u, 16u, 100u}) {
        picture few;
        few.width = few.height = 4;
        few.indexed = true;
        // Display levels of 6-bit values, which come back exactly.
        const auto level = [](std::size_t i) { return std::uint8_t(63 - i % 63); };
        // The levels run down from 63 to 1 and start again, so red is never 0 in an entry of the
        // picture and cannot be taken for the black filling. The level is widened to 8 bits: 63
        // becomes 255 and 32 becomes 130.
        for (std::size_t i = 0; i < count; ++i)
            few.colors.push_back({std::uint8_t(level(i) << 2 | level(i) >> 4), 4, 200, 255});
        // Every pixel uses index 1, which exists even with two colors. The other entries are used
        // by no pixel and must still be taken from the table.
        few.pixels.assign(16, 1);
        for (const char* file : {"few.gif", "few.png"}) {
            // The format follows from the file name's extension; both names in this loop have a
            // known one, so the optional holds a value.
            const auto format = image_format_of(file);
            write_bytes(dir / file, encode_image(few, *format));
            const run_result r = tilekit(std::string("palette import ") + file + " -o p.pal");
            ASSERT_EQ(r.status, 0) << r.output;
            const bytes taken = read_bytes(dir / "p.pal");
            // Has to hold before the loops below, which index all 256 entries of three bytes.
            ASSERT_EQ(taken.size(), 768u);
            // A GIF's table holds a power of two colors; the entries it adds are black.
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(taken[3 * i], level(i)) << file << ": entry " << i;
            // For 100 colors in a GIF, entries 100 to 127 are the table's own padding and 128 to
            // 255 are added by the import; both must be black.
            for (std::size_t i = count; i < 256; ++i)
                ASSERT_EQ(bytes(taken.begin() + 3 * i, taken.begin() + 3 * i + 3), bytes(3, 0))
                    << file << " of " << count << " colors: entry " << i;
        }
    }
}

TEST_F(cli, a_sheet_too_large_for_its_format_is_refused_naming_the_file_and_the_side) {
    // One column means 256 tiles of 16 pixels with 255 gaps of 64 between them: 4096 + 16320 =
    // 20416 pixels, times 8 is 163328, well above 65535. Each option is within its own limit; just
    // the product is too large. 256 columns give the same width for the PCX row.
    const std::pair<const char*, const char*> table[] = {
        {"tiles export -o tall.gif --columns 1 --spacing 64 --scale 8",
         "tilekit: tall.gif: GIF pictures are at most 65535 tall"},
        {"tiles export -o wide.pcx --columns 256 --spacing 64 --scale 8",
         "tilekit: wide.pcx: PCX pictures are at most 65535 wide"},
        {"tiles export -o - --format lbm --columns 1 --spacing 64 --scale 8",
         "tilekit: standard output: ILBM pictures are at most 65535 tall"},
    };
    for (const auto& [arguments, message] : table) {
        // Taken anew for each row, so a file left behind is blamed on the command that made it.
        const std::vector<std::string> before = dir.names();
        const run_result r = tilekit(arguments);
        EXPECT_EQ(r.status, 1) << arguments;
        // The message must come first and end its line; standard output as the target is named in
        // words, as it has no file name.
        EXPECT_EQ(r.output.rfind(std::string(message) + "\n", 0), 0u) << r.output;
        EXPECT_EQ(dir.names(), before) << arguments;
    }
}

//------------------------------------------------------------------------------------
// Failures: status 1, a reason, and nothing written
//------------------------------------------------------------------------------------
struct failing {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char* name;
    // Brings the folder into the failing state; it runs after SetUp, when the four good files are
    // there.
    std::function<void(const scratch_folder&)> prepare;
    const char* arguments;
    // A part of the message that is specific to this case, so that a failure for some other reason
    // does not pass.
    const char* reason;
};
// gtest finds this through the namespace of `failing` and prints the name of a case; otherwise it
// would show the raw bytes of the struct.
void PrintTo(const failing& c, std::ostream* os) {
    *os << c.name;
}

// Takes the folder and the helpers from cli and adds the parameter, so the plain cli tests are not
// repeated for every case.
class cli_failure : public cli, public ::testing::WithParamInterface<failing> {};

TEST_P(cli_failure, exits_1_with_the_reason_and_writes_nothing) {
    // Has to come before the list of names is taken, since the files a case prepares are not
    // leftovers of the command.
    GetParam().prepare(dir);
    write_bytes(dir / "old.out", {1, 2, 3}); // an earlier output the command would replace
    const std::vector<std::string> before = dir.names();
    // The cap turns a huge allocation into a different error, and a run that hangs is ended by
    // timeout with a status other than 1. Either way the checks below fail instead of the machine
    // running out of memory or the suite standing still.
    const run_result r = tilekit_bounded(GetParam().arguments);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output.rfind("tilekit: ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(GetParam().reason), std::string::npos) << r.output;
    // Covers temporary files as well, since names() includes hidden entries.
    EXPECT_EQ(dir.names(), before) << "a file was left behind";
    // Most cases name old.out as their output; a command that opened it for writing before it had
    // checked its input would have emptied it.
    EXPECT_EQ(read_bytes(dir / "old.out"), (bytes{1, 2, 3}));
}

// For the cases whose arguments alone cause the failure.
void nothing(const scratch_folder&) {}

std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    // The size is known beforehand, so a text of 100000 pieces is built without moving it again
    // and again.
    out.reserve(text.size() * times);
    for (std::size_t k = 0; k < times; ++k) out += text;
    return out;
}

std::string tmx_around(const std::string& inside) {
    return "<?xml version=\"1.0\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" "
           "width=\"8\" height=\"8\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\">\n" +
           inside + "</map>\n";
}

// A PNG of a few dozen bytes whose header declares `side` x `side` RGBA pixels.
bytes png_declaring(std::uint32_t side) {
    // PNG numbers are stored with the high byte first: 65535 becomes 00 00 ff ff.
    const auto be32 = [](bytes& out, std::uint32_t v) {
        for (int k = 3; k >= 0; --k) out.push_back(std::uint8_t(v >> (8 * k)));
    };
    // The length counts the data alone, while the checksum covers the type and the data, so the
    // two are joined before the CRC is taken. The checksums are right, so a reader cannot refuse
    // the file for those.
    const auto chunk = [&](bytes& out, const char* type, const bytes& data) {
        be32(out, std::uint32_t(data.size()));
        bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        be32(out, std::uint32_t(::crc32(0, typed.data(), uInt(typed.size()))));
    };
    bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    bytes header;
    be32(header, side);
    be32(header, side);
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, no interlace
    chunk(png, "IHDR", header);
    // Just 16 bytes of picture data follow, where 65535 x 65535 pixels of four bytes would need
    // about 16 GiB. The program has to judge the size from the header, before it makes room for
    // the pixels.
    chunk(png, "IDAT", deflate_zlib(bytes(16, 0)));
    chunk(png, "IEND", {});
    return png;
}

// A hex palette of ten million lines (70 MB), written in pieces.
void write_ten_million_line_palette(const fs::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A line is 7 bytes, so a piece is 7000000 bytes and ten of them are the 70000000 the expected
    // message names. Writing in pieces keeps the test's own memory small.
    const std::string piece = repeated("000000\n", 1000000);
    for (int k = 0; k < 10; ++k)
        ASSERT_EQ(std::fwrite(piece.data(), 1, piece.size(), f), piece.size());
    // The last buffered bytes are written on closing, so a full disk may show up here first.
    ASSERT_EQ(std::fclose(f), 0);
}

// The file must exist already. One byte off the end of a tile set gives 65535, the closest wrong
// size.
void shorten(const fs::path& file, std::size_t size) {
    fs::resize_file(file, size);
}

// Each case is a state of the folder, a command that runs into it and the reason it must give.
// Together they cover wrong sizes and values, missing files, damaged or oversized pictures, deep
// nesting, devices and pipes. A new case needs just another entry here; its name becomes the
// test's name.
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
                    // Makes the picture with the program itself, so the PNG is sound and its size
                    // is the single thing wrong: a rendered map is 128 x 128, a sheet 256 x 256.
                    ASSERT_EQ(run("cd " + shell_quoted(d.path()) + " && " + shell_quoted(program) +
                                  " map render -o small.png")
                                  .status,
                              0);
                },
                "tiles import small.png -o old.out", "small.png: is 128 x 128 pixels"},
        failing{"not_a_png", [](const scratch_folder& d) { write_text(d / "s.png", "GIF89a"); },
                "tiles import s.png -o old.out", "s.png: the GIF header is cut short"},
        failing{"flipped_tile",
                [](const scratch_folder& d) {
                    ASSERT_EQ(run("cd " + shell_quoted(d.path()) + " && " + shell_quoted(program) +
                                  " map export -o m.tmx")
                                  .status,
                              0);
                    std::string t = read_text(d / "m.tmx");
                    // The tag is 21 characters long; the 22nd is the line break after it, so `at`
                    // is the first digit of the first cell.
                    const std::size_t at = t.find("<data encoding=\"csv\">") + 22;
                    // Replaces the number up to the first comma. 2147483649 is 2147483648 + 1:
                    // Tiled keeps the horizontal flip in the highest bit, and the rest is tile
                    // number 1.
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
                    // The map still names this tileset and is sound in itself, so the import fails
                    // only when it follows the reference to fetch the tiles.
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
                    // Four header bytes and 256 glyphs of 16 rows: the length agrees with the
                    // height in the header, so the font is whole and is refused for its glyph
                    // size.
                    bytes f(4 + 256 * 16, 0x18);
                    const std::uint8_t header[] = {0x36, 0x04, 0x00, 16};
                    std::copy(std::begin(header), std::end(header), f.begin());
                    write_bytes(d / "tall.psf", f);
                },
                "font import tall.psf -o old.out", "its glyphs are 8 x 16 pixels"},
        failing{"pcx_declaring_a_huge_picture",
                [](const scratch_folder& d) {
                    bytes pcx(128 + 769, 0);
                    pcx[0] = 0x0a, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 1;
                    // The four bytes make both largest coordinates 0xfefe = 65278. The smallest
                    // are 0, so each side is 65278 + 1 = 65279 pixels.
                    pcx[8] = pcx[9] = pcx[10] = pcx[11] = 0xfe;
                    write_bytes(d / "s.pcx", pcx);
                },
                "tiles import s.pcx -o old.out", "s.pcx: is 65279 x 65279 pixels; a tile sheet is"},
        failing{"gif_declaring_a_huge_picture",
                [](const scratch_folder& d) {
                    // The four 0xff bytes are the width and height of the image, 65535 each, in a
                    // file of a few dozen bytes. The command just wants the palette, but the
                    // declared size has to be refused all the same.
                    write_bytes(d / "s.gif", bytes{'G',  'I',  'F',  '8',  '9',  'a', 0, 1, 0,
                                                   1,    0,    0,    0,    0x2c, 0,   0, 0, 0,
                                                   0xff, 0xff, 0xff, 0xff, 0,    8,   2, 0, 0x3b});
                },
                "palette import s.gif -o old.out", "declares 65535 x 65535 pixels"},
        failing{"picture_with_too_many_columns",
                [](const scratch_folder& d) {
                    // Eight columns give 32 rows, 128 x 512 pixels. Read with four columns, the
                    // same 256 tiles would take 64 rows, 64 x 1024, so the layouts cannot be
                    // confused.
                    ASSERT_EQ(run("cd " + shell_quoted(d.path()) + " && " + shell_quoted(program) +
                                  " tiles export -o s.bmp --columns 8")
                                  .status,
                              0);
                },
                "tiles import s.bmp --columns 4 -o old.out",
                "s.bmp: is 128 x 512 pixels; 64 x 1024 are wanted here"},
        failing{"output_folder_missing", nothing, "tiles export -o no/such/folder/s.png",
                "cannot create a file in no/such/folder"},
        failing{"deep_group_layers",
                [](const scratch_folder& d) {
                    // Far deeper than the limit of 64 and properly closed, so depth is the one
                    // thing wrong. A reader that called itself once a level without a limit could
                    // run out of stack here.
                    write_text(d / "deep.tmx", tmx_around(repeated("<group>", 20000) +
                                                          repeated("</group>", 20000)));
                },
                "map import deep.tmx -o old.out",
                "deep.tmx: elements nested more than 64 levels deep (line 3)"},
        failing{"deep_class_properties",
                [](const scratch_folder& d) {
                    // The same depth in JSON, inside the value of a class property, which is a
                    // place where nested values are allowed.
                    write_text(
                        d / "deep.tmj",
                        R"({"type":"map","properties":[{"name":"p","type":"class","value":)" +
                            repeated(R"({"q":)", 20000) + "1" + repeated("}", 20000) + "}]}");
                },
                "map import deep.tmj -o old.out", "deep.tmj: values nested more than 64 levels"},
        failing{"deep_plain_elements",
                [](const scratch_folder& d) {
                    // These elements have no meaning in a map, so the limit has to hold for
                    // content the import would otherwise pass over.
                    write_text(d / "deep.tmx",
                               tmx_around(repeated("<a>", 100000) + repeated("</a>", 100000)));
                },
                "map import deep.tmx -o old.out", "deep.tmx: elements nested more than 64"},
        failing{"deep_plain_values",
                [](const scratch_folder& d) {
                    // Nested arrays under an unknown key: the depth counts for arrays as well as
                    // for objects.
                    write_text(d / "deep.tmj",
                               "{\"x\":" + repeated("[", 100000) + repeated("]", 100000) + "}");
                },
                "map import deep.tmj -o old.out", "deep.tmj: values nested more than 64"},
        failing{"dev_zero_as_the_sheet", nothing, "tiles import /dev/zero -o old.out",
                "/dev/zero: not a regular file (a character device)"},
        failing{"dev_zero_as_the_tile_set", nothing, "tiles export -t /dev/zero -o old.out",
                "/dev/zero: not a regular file (a character device)"},
        failing{"dev_zero_as_a_palette_to_import", nothing,
                "palette import /dev/zero --format act -o old.out",
                "/dev/zero: not a regular file (a character device)"},
        failing{
            "fifo_as_the_sheet",
            [](const scratch_folder& d) { ASSERT_EQ(::mkfifo((d / "pipe.png").c_str(), 0600), 0); },
            "tiles import pipe.png -o old.out", "pipe.png: not a regular file (a named pipe)"},
        failing{"fifo_named_as_the_editors_tile_set",
                [](const scratch_folder& d) {
                    // mkfifo does not replace an existing name, so the good tile set has to go
                    // first.
                    fs::remove(d / "til16-16.til");
                    // Nobody writes to this pipe, so a program that simply opened it for reading
                    // would wait until the time limit. It has to look at the kind of file before
                    // that.
                    ASSERT_EQ(::mkfifo((d / "til16-16.til").c_str(), 0600), 0);
                },
                "map render -o old.out", "til16-16.til: not a regular file (a named pipe)"},
        failing{"ten_million_line_palette",
                [](const scratch_folder& d) { write_ten_million_line_palette(d / "huge.hex"); },
                "palette import huge.hex -o old.out",
                "huge.hex: 70000000 bytes, but a palette file to import is at most 1 MiB"},
        failing{"png_declaring_a_huge_picture",
                [](const scratch_folder& d) { write_bytes(d / "bomb.png", png_declaring(65535)); },
                "tiles import bomb.png -o old.out",
                "bomb.png: is 65535 x 65535 pixels; a tile sheet is 256 x 256"},
        failing{"tileset_image_declaring_a_huge_picture",
                [](const scratch_folder& d) {
                    // Writes a sound map, tileset and sheet first; the sheet is then replaced, and
                    // it is reached just through the tileset's reference to it.
                    ASSERT_EQ(run("cd " + shell_quoted(d.path()) + " && " + shell_quoted(program) +
                                  " map export -o m.tmx")
                                  .status,
                              0);
                    write_bytes(d / "til16-16.png", png_declaring(16384));
                },
                "map import m.tmx -o old.out --tiles-out t.til",
                "til16-16.png: is 16384 x 16384 pixels"},
        failing{"an_output_is_a_folder",
                [](const scratch_folder& d) { fs::create_directory(d / "til16-16.png"); },
                "map export -o level.tmx", "til16-16.png: is a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// The README's way of putting a part of the set back: the tile set the --range goes into
// is the command's base, and an output may replace it, under any spelling.
TEST_F(cli, a_range_import_may_replace_the_tile_set_it_goes_into) {
    ASSERT_EQ(tilekit("tiles export -o water.png --range 248-255").status, 0);
    tile_set changed = tiles;
    // Every pixel differs from the tiles in the picture, so the result shows for each tile whether
    // it came from the base or from the picture.
    for (std::uint8_t& p : changed) p = std::uint8_t(p ^ 0x0f);
    // The second spelling names the same file, so the exception for the base cannot rest on
    // comparing the two names as text.
    for (const char* output : {"til16-16.til", "./til16-16.til"}) {
        // Needed in each round, since the round before has replaced the base with its result.
        write_bytes(dir / "til16-16.til", changed);
        const run_result r = tilekit(
            std::string("tiles import water.png --range 248-255 -t til16-16.til -o ") + output);
        ASSERT_EQ(r.status, 0) << output << "\n" << r.output;
        const bytes now = read_bytes(dir / "til16-16.til");
        ASSERT_EQ(now.size(), tile_set_bytes);
        // The first 248 tiles, 63488 bytes, have to be those of the base, which was read before
        // its file was replaced.
        EXPECT_TRUE(std::equal(now.begin(), now.begin() + 248 * 256, changed.begin())) << output;
        // The last eight tiles come from the picture, which was exported from the original set.
        EXPECT_TRUE(std::equal(now.begin() + 248 * 256, now.end(), tiles.begin() + 248 * 256))
            << output;
    }
    // Any other input stays out of reach of the outputs.
    const run_result r = tilekit("tiles import water.png --range 248-255 -t til16-16.til "
                                 "-o water.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("water.png: is also an input"), std::string::npos) << r.output;
}

TEST_F(cli, an_output_that_is_an_input_by_any_name_is_refused) {
    ASSERT_EQ(tilekit("tiles export -o sheet.png").status, 0);
    ASSERT_EQ(tilekit("map export -o level.tmx").status, 0);
    // The folder has to exist for paths through sub/.. to lead anywhere.
    fs::create_directory(dir / "sub");
    // A relative link target counts from the link's own folder, so this leads to the sheet beside
    // it.
    fs::create_symlink("sheet.png", dir / "link.png");
    // The inputs are reached by the same name, by ./ and sub/.. spellings and through a link in
    // both directions. Some rows aim at files that are inputs without being named: the default
    // tile set, and the tileset and sheet a map refers to. The last two name one new file twice,
    // so the check has to work for outputs that do not exist yet.
    const std::pair<const char*, const char*> table[] = {
        {"tiles import sheet.png -o sheet.png",
         "sheet.png: is also an input of this command; an output may not replace an input"},
        {"tiles import sheet.png -o ./sheet.png",
         "./sheet.png: is the same file as sheet.png, an input of this command"},
        {"tiles import sheet.png -o sub/../sheet.png", "sub/../sheet.png: is the same file as"},
        {"tiles import sheet.png -o link.png", "link.png: is the same file as sheet.png"},
        {"tiles import link.png -o sheet.png", "sheet.png: is the same file as link.png"},
        {"map render -o ./til16-16.til", "./til16-16.til: is the same file as til16-16.til"},
        {"map import level.tmx -o m.dat --tiles-out til16-16.png",
         "til16-16.png: is also an input"},
        {"map import level.tmx -o ./til16-16.tsx --tiles-out t.til",
         "./til16-16.tsx: is the same file as til16-16.tsx"},
        {"tiles import sheet.png -o same --palette-out ./same",
         "same: named for two outputs at once (also as ./same)"},
        {"tiles import sheet.png -o sub/t.til --palette-out sub/../sub/t.til",
         "sub/t.til: named for two outputs at once"},
    };
    // Taken after the exports, the folder and the link were made, so these count as present.
    const std::vector<std::string> before = dir.names();
    const bytes sheet = read_bytes(dir / "sheet.png");
    for (const auto& [arguments, message] : table) {
        const run_result r = tilekit(arguments);
        EXPECT_EQ(r.status, 1) << arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << arguments << "\n" << r.output;
        EXPECT_EQ(dir.names(), before) << arguments;
        // names() does not look into subfolders, so a leftover in sub/ has to be looked for
        // separately.
        EXPECT_TRUE(fs::is_empty(dir / "sub")) << arguments;
    }
    EXPECT_EQ(read_bytes(dir / "sheet.png"), sheet);
    // Putting a finished file in place by renaming would have replaced the link with a plain file.
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
}

// The command line is checked before any input is looked for, so a mistake in it is told
// as such (exit 2) even where the inputs are missing too.
TEST(cli_without_files, a_bad_command_line_exits_2_before_any_input_is_read) {
    // Stands outside the cli fixture because SetUp there would put the four input files into the
    // folder.
    scratch_folder empty;
    // Every input these rows name or fall back on is missing, so a command that opened its inputs
    // first would report that, with status 1.
    const std::pair<const char*, const char*> table[] = {
        {"tiles export", "--output is required"},
        {"tiles import sheet.png", "--output is required"},
        {"map export", "--output is required"},
        {"map import m.tmx", "--output is required"},
        {"map render", "--output is required"},
        {"map render -o m.png --scale 0", "--scale takes a whole number"},
        {"palette export", "--output is required"},
        {"palette import p.gpl", "--output is required"},
        {"palette import p.gpl -o p.pal --format png", "unknown --format png"},
        {"font import f.psf", "--output is required"},
        {"font export", "--output is required"},
    };
    for (const auto& [arguments, message] : table) {
        const run_result r = run("cd " + shell_quoted(empty.path()) + " && " +
                                 shell_quoted(program) + " " + arguments);
        EXPECT_EQ(r.status, 2) << arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << arguments << "\n" << r.output;
    }
    // A refused command line must not create anything, not even a temporary file.
    EXPECT_TRUE(empty.names().empty());
}

TEST_F(cli, every_commands_help_states_the_limits_of_its_inputs) {
    // The figures here are the ones the failure cases run into, such as 65536 bytes for a tile set
    // and 1 MiB for a palette to import; a limit that changes has to be changed in both places.
    const std::pair<const char*, std::vector<const char*>> table[] = {
        {"tiles export",
         {"a tile set file is exactly 65536 bytes", "a palette file is exactly 768 bytes"}},
        {"tiles import", {"a PNG file is at most 8 MiB", "a palette file is exactly 768 bytes"}},
        {"map import",
         {"a Tiled map or tileset is at most 1 MiB", "a PNG file is at most 8 MiB",
          "nests elements or values at most 64 levels deep"}},
        {"map render", {"a map file is exactly 64 bytes"}},
        {"palette import", {"a palette file to import is at most 1 MiB"}},
        {"font import", {"a PSF font is at most 1 MiB"}},
        {"font export", {"a font file is exactly 2048 bytes"}},
    };
    for (const auto& [command, lines] : table) {
        const run_result r = tilekit(std::string(command) + " --help");
        EXPECT_EQ(r.status, 0);
        // Common to the commands in this table, so it is checked once for each and not listed in
        // the rows.
        EXPECT_NE(r.output.find("pipes and devices are refused"), std::string::npos) << command;
        for (const char* line : lines)
            EXPECT_NE(r.output.find(line), std::string::npos) << command << ": " << line;
    }
}

TEST_F(cli, a_set_of_outputs_that_cannot_all_be_put_in_place_is_finished_by_the_next_run) {
    ASSERT_EQ(tilekit("map export -o level.tmx").status, 0);
    const std::vector<std::string> before = dir.names();
    // The map comes first and is the one file that depends on the -o name; the loops below use the
    // index to tell it from the other two.
    const std::vector<std::string> outputs = {"level.tmx", "til16-16.tsx", "til16-16.png"};
    std::vector<bytes> old;
    for (const std::string& f : outputs) old.push_back(read_bytes(dir / f));
    put_new_tiles_and_map();
    // Exports the new state once without any failure to learn what it looks like. The map's text
    // does not depend on its own file name, so wanted.tmx can stand for the later level.tmx.
    ASSERT_EQ(tilekit("map export -o wanted.tmx").status, 0);
    std::vector<bytes> wanted;
    for (const char* f : {"wanted.tmx", "til16-16.tsx", "til16-16.png"})
        wanted.push_back(read_bytes(dir / f));
    // Otherwise it would count as an extra file when the names are compared with `before`.
    fs::remove(dir / "wanted.tmx");
    // The export for wanted.tmx has replaced the shared tileset and sheet, so both go back to the
    // old state. level.tmx was not touched, hence the start at 1.
    for (std::size_t k = 1; k < outputs.size(); ++k) write_bytes(dir / outputs[k], old[k]);

    const auto export_failing_at = [&](const std::string& name, const std::string& output) {
        // The settings stand before the program on the command line and so apply to that one run.
        // AddressSanitizer refuses to start when another library is loaded ahead of it, so that
        // check is turned off, while options already set in the environment are kept.
        return run("cd " + shell_quoted(dir.path()) + " && TILEKIT_TEST_FAILING_RENAME=" + name +
                   " LD_PRELOAD=" + shell_quoted(FAIL_RENAME_LIBRARY) +
                   " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 " +
                   shell_quoted(program) + " " + output);
    };
    // Two different members of the set are made to fail, so the replacement stops at different
    // points among the three files.
    for (const std::string failing : {"til16-16.png", "til16-16.tsx"}) {
        const run_result r = export_failing_at(failing, "map export -o level.tmx");
        EXPECT_EQ(r.status, 1) << failing << "\n" << r.output;
        // The preloaded library sets EIO, and its text has to reach the user together with the
        // name of the file that could not be put in place.
        EXPECT_NE(r.output.find(failing + ": cannot replace: Input/output error"),
                  std::string::npos)
            << r.output;
        // The set's record stays, and the next run with an output in the folder puts the
        // whole new set in place and leaves nothing else.
        ASSERT_EQ(tilekit("tiles export -o other.png").status, 0);
        // The follow-up export was needed for its side effect alone; its own output has to go
        // before the names are compared.
        fs::remove(dir / "other.png");
        for (std::size_t k = 0; k < outputs.size(); ++k)
            EXPECT_EQ(read_bytes(dir / outputs[k]), wanted[k])
                << outputs[k] << " failing " << failing;
        EXPECT_EQ(dir.names(), before) << "a temporary or new file was left, failing " << failing;
        // Starts the next round from the old set again; otherwise there would be no difference
        // left between a set that was replaced and one that was not.
        for (std::size_t k = 0; k < outputs.size(); ++k) write_bytes(dir / outputs[k], old[k]);
    }
}

// A run killed before each of its system calls while it writes its three outputs; then the
// next run with an output in that folder. The three are always the whole old set or the
// whole new one, and nothing else is left.
TEST_F(cli, a_run_killed_at_every_system_call_leaves_the_old_set_or_the_new_one) {
    ASSERT_EQ(tilekit("map export -o level.tmx").status, 0);
    // The same three files in the same order as `old`, `fresh` and `now`, so the vectors can be
    // compared as a whole.
    const std::vector<std::string> outputs = {"level.tmx", "til16-16.tsx", "til16-16.png"};
    const std::vector<std::string> before = dir.names();
    std::vector<bytes> old, fresh;
    for (const std::string& f : outputs) old.push_back(read_bytes(dir / f));
    put_new_tiles_and_map();
    const std::string folder = dir.path().string();
    // Runs in the traced child and replaces it with the program, so the calls of chdir, of
    // starting the program and of the export itself are counted in one row. _exit leaves without
    // running the test process's own exit handlers in the child.
    const auto export_map = [&] {
        if (::chdir(folder.c_str()) != 0) ::_exit(2);
        ::execl(program.c_str(), program.c_str(), "map", "export", "-o", "level.tmx",
                static_cast<char*>(nullptr));
        ::_exit(3);
    };
    // With 0 the run is not stopped: it gives the number of calls to try and leaves the complete
    // new set in the folder, which is read right after.
    const long total = test_support::run_until_syscall(export_map, 0);
    for (const std::string& f : outputs) fresh.push_back(read_bytes(dir / f));
    // If the old and new sets were equal, the comparison below could not tell them apart. The
    // tileset file is left out, as it describes the layout and not the pixels.
    ASSERT_NE(fresh[0], old[0]);
    ASSERT_NE(fresh[2], old[2]);
    int old_seen = 0, new_seen = 0, mixed = 0;
    for (long n = 1; n <= total; ++n) {
        // Each round begins with the old outputs, while the tiles and the map stay changed, so the
        // export has a new set to write.
        for (std::size_t k = 0; k < outputs.size(); ++k) write_bytes(dir / outputs[k], old[k]);
        // Stops the child on entering call n and kills it there. With n running from 1 to the
        // total, the moments between two calls are tried one after the other.
        test_support::run_until_syscall(export_map, n);
        // A run that has nothing to do with the map still has to settle what the killed one left,
        // as it writes into the same folder.
        ASSERT_EQ(tilekit("tiles export -o other.png").status, 0) << "killed at " << n;
        fs::remove(dir / "other.png");
        std::vector<bytes> now;
        for (const std::string& f : outputs) now.push_back(read_bytes(dir / f));
        // The three files are compared together: a new map beside an old sheet counts as mixed
        // even though each file is whole.
        if (now == old)
            ++old_seen;
        else if (now == fresh)
            ++new_seen;
        else
            ++mixed;
        EXPECT_TRUE(now == old || now == fresh) << "killed at system call " << n;
        // Record files and temporaries of the killed run must be gone after the follow-up run.
        EXPECT_EQ(dir.names(), before) << "killed at system call " << n;
    }
    EXPECT_EQ(mixed, 0);
    // Both results have to occur. If just one did, the kill points would not have reached both
    // sides of the moment when the new set takes over.
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0);
    // Shows in the test log how many points were tried and how they fell out; the checks above do
    // not depend on it.
    std::printf("tilekit set of three: %ld kill points, %d old sets, %d new sets, %d mixed\n",
                total, old_seen, new_seen, mixed);
}

TEST_F(cli, two_outputs_naming_one_file_are_refused) {
    ASSERT_EQ(tilekit("tiles export -o s.png").status, 0);
    // The two names are identical here, while the table above uses different spellings of one
    // file.
    const run_result r = tilekit("tiles import s.png -o same --palette-out same");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("named for two outputs at once"), std::string::npos) << r.output;
    // Refused before either output is written; otherwise the palette and the tiles would have
    // replaced one another.
    EXPECT_FALSE(fs::exists(dir / "same"));
}

} // namespace
