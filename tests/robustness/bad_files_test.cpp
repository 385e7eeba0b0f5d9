// Bad data files: every shape a file can arrive in, for each of the four files, read by the
// readers themselves, at start-up and by the l key. Each case must give its one clear
// result, never crash, change nothing on the disk and leave the run going.
#include "robustness_support.h"

#include <bit>
#include <optional>

namespace {

using namespace robust;

enum class kind { font, palette, tiles, map };
enum class shape {
    missing,
    empty,
    one_byte,
    one_short,
    one_long,
    ten_times,
    folder,
    fifo,
    unreadable
};

struct kind_info {
    const char* file;
    std::size_t size;
    const char* label;
};

kind_info info(kind k) {
    switch (k) {
    case kind::font: return {font_name, font_bytes, "font"};
    case kind::palette: return {palette_name, palette_bytes, "palette"};
    case kind::tiles: return {tile_name, tile_set_bytes, "tiles"};
    default: return {map_name, map_bytes, "map"};
    }
}

const char* label(shape s) {
    switch (s) {
    case shape::missing: return "missing";
    case shape::empty: return "empty";
    case shape::one_byte: return "one_byte";
    case shape::one_short: return "one_byte_short";
    case shape::one_long: return "one_byte_long";
    case shape::ten_times: return "ten_times_too_long";
    case shape::folder: return "folder_in_its_place";
    case shape::fifo: return "fifo_in_its_place";
    default: return "unreadable";
    }
}

constexpr shape all_shapes[] = {shape::missing,   shape::empty,    shape::one_byte,
                                shape::one_short, shape::one_long, shape::ten_times,
                                shape::folder,    shape::fifo,     shape::unreadable};

// The reader finds a file it can open. Only a regular file is opened: a folder, and a FIFO
// that would hold the program until a writer came, are refused at once.
bool opens(shape s) {
    return s != shape::missing && s != shape::unreadable && s != shape::folder && s != shape::fifo;
}

// What the editor adds on the console when it refuses what stands under a file's name.
std::string refusal(shape s, const char* file) {
    return s == shape::folder || s == shape::fifo ? std::string(file) + ": not a regular file\n"
                                                  : std::string();
}

// The good contents of each file, and different contents for memory before a read.
bytes good(kind k) {
    return pattern(info(k).size, 1 + static_cast<unsigned>(k), k == kind::palette ? 63 : 0xFF);
}
bytes before(kind k) {
    return pattern(info(k).size, 11 + static_cast<unsigned>(k), k == kind::palette ? 63 : 0xFF);
}

void write_good_files() {
    for (kind k : {kind::font, kind::palette, kind::tiles, kind::map})
        write_file(info(k).file, good(k));
}

// Puts the file of kind `k` into shape `s`; returns the bytes a reader can get from it.
bytes apply(kind k, shape s) {
    const kind_info i = info(k);
    std::filesystem::remove_all(i.file);
    std::size_t n = 0;
    switch (s) {
    case shape::missing: return {};
    case shape::folder: std::filesystem::create_directory(i.file); return {};
    case shape::fifo: mkfifo(i.file, 0644); return {};
    case shape::empty: n = 0; break;
    case shape::one_byte: n = 1; break;
    case shape::one_short: n = i.size - 1; break;
    case shape::one_long: n = i.size + 1; break;
    case shape::ten_times: n = 10 * i.size; break;
    case shape::unreadable: n = i.size; break;
    }
    bytes content = pattern(n, 101 + static_cast<unsigned>(k), k == kind::palette ? 63 : 0xFF);
    write_file(i.file, content);
    if (s == shape::unreadable) {
        chmod(i.file, 0);
        return {};
    }
    return content;
}

// Root reads through permission bits; see whether they can be made to apply here.
bool can_make_unreadable() {
    write_file("probe", {1, 2, 3});
    chmod("probe", 0);
    bool ok;
    {
        permission_bits_apply perms;
        ok = unreadable_now("probe");
    }
    std::filesystem::remove("probe");
    return ok;
}

std::string open_failure(const char* file) {
    return std::string("Unable to open ") + file + " for read.\n";
}

void set_memory(kind k, const bytes& b) {
    switch (k) {
    case kind::font: set_font_in_memory(b); break;
    case kind::palette: std::memcpy(palette, b.data(), palette_bytes); break;
    case kind::tiles: set_tiles_in_memory(b); break;
    case kind::map: std::memcpy(map, b.data(), map_bytes); break;
    }
}

bytes memory(kind k) {
    switch (k) {
    case kind::font: return font_in_memory();
    case kind::palette: return palette_in_memory();
    case kind::tiles: return tiles_in_memory();
    default: return map_in_memory();
    }
}

//------------------------------------------------------------------------------------
// The readers themselves
//------------------------------------------------------------------------------------
struct bad_file {
    kind k;
    shape s;
};

std::string case_name(const ::testing::TestParamInfo<bad_file>& p) {
    return std::string(info(p.param.k).label) + "_" + label(p.param.s);
}

std::vector<bad_file> every_bad_file(std::initializer_list<kind> kinds) {
    std::vector<bad_file> v;
    for (kind k : kinds)
        for (shape s : all_shapes) v.push_back({k, s});
    return v;
}

class BadFileRead : public ::testing::TestWithParam<bad_file> {
  protected:
    scratch_folder folder;
    void SetUp() override {
        fresh_process_state();
        write_good_files();
        ASSERT_EQ(allocate_memory(), 1);
        for (kind k : {kind::font, kind::palette, kind::tiles, kind::map}) set_memory(k, before(k));
    }
    void TearDown() override {
        free_memory();
        EXPECT_TRUE(released_exactly_once());
        headless::reset(); // a block left unreleased is now unreachable: LeakSanitizer sees it
    }
};

TEST_P(BadFileRead, GivesItsResultAndChangesOnlyWhatTheFileHolds) {
    const kind k = GetParam().k;
    const shape s = GetParam().s;
    if (s == shape::unreadable && !can_make_unreadable())
        GTEST_SKIP() << "permission bits cannot be made to apply to this process";
    const bytes content = apply(k, s);
    const snapshot disk = take_snapshot();
    headless::clear_console();

    std::uint8_t result;
    {
        std::optional<permission_bits_apply> perms;
        if (s == shape::unreadable) {
            perms.emplace();
            ASSERT_TRUE(unreadable_now(info(k).file));
        }
        switch (k) {
        case kind::font: result = read_font(font_file); break;
        case kind::palette: result = read_palette(palette_file); break;
        default: result = load(tile_file); break;
        }
    }

    // The tile set file decides the result of load; a map file that does not open does not.
    const bool tile_file_opens = k != kind::tiles || opens(s);
    switch (k) {
    case kind::font:
    case kind::palette:
        EXPECT_EQ(result, opens(s) ? 1 : 0);
        EXPECT_EQ(headless::console(), opens(s) ? "" : open_failure(info(k).file));
        break;
    case kind::tiles:
    case kind::map:
        EXPECT_EQ(result, tile_file_opens ? 1 : 0);
        EXPECT_EQ(headless::console(), "");
        break;
    }

    // The file's kind gets the bytes it holds, up to its size; the rest keeps its contents.
    EXPECT_EQ(memory(k), overlay(before(k), content, info(k).size));
    if (k == kind::tiles) {
        EXPECT_EQ(map_in_memory(), tile_file_opens ? good(kind::map) : before(kind::map));
    }
    if (k == kind::map) {
        EXPECT_EQ(tiles_in_memory(), good(kind::tiles));
    }
    for (kind other : {kind::font, kind::palette}) {
        if (other != k) {
            EXPECT_EQ(memory(other), before(other));
        }
    }

    const snapshot after = take_snapshot();
    EXPECT_EQ(after, disk) << differences(disk, after);
}

INSTANTIATE_TEST_SUITE_P(AllFiles, BadFileRead,
                         ::testing::ValuesIn(every_bad_file({kind::font, kind::palette, kind::tiles,
                                                             kind::map})),
                         case_name);

//------------------------------------------------------------------------------------
// The whole editor: the font and the palette at start-up
//------------------------------------------------------------------------------------
std::string shape_name(const ::testing::TestParamInfo<shape>& p) {
    return label(p.param);
}

class EditorRun : public ::testing::Test {
  protected:
    scratch_folder folder;
    editor_script script;
    void SetUp() override {
        fresh_process_state();
        write_good_files();
    }
    void TearDown() override {
        EXPECT_TRUE(released_exactly_once());
        headless::reset();
    }
};

class StartUpFont : public EditorRun, public ::testing::WithParamInterface<shape> {};

// Number of pixels of the label "tile" (at 136, 4 in the info panel) that its glyphs set.
int label_bits(const bytes& glyphs) {
    int n = 0;
    for (unsigned char c : std::string("tile"))
        for (int r = 0; r < 8; ++r) n += std::popcount(glyphs[c * 8 + r]);
    return n;
}
int label_pixels(const headless::frame& f) {
    int n = 0;
    for (int y = 4; y < 12; ++y)
        for (int x = 136; x < 168; ++x) n += f.at(x, y) == 7;
    return n;
}

TEST_P(StartUpFont, EndsBeforeTheModeChangesOrDrawsWhatTheFileHolds) {
    const shape s = GetParam();
    if (s == shape::unreadable && !can_make_unreadable())
        GTEST_SKIP() << "permission bits cannot be made to apply to this process";
    const bytes content = apply(kind::font, s);
    const snapshot disk = take_snapshot();
    int status;
    {
        std::optional<permission_bits_apply> perms;
        if (s == shape::unreadable) perms.emplace();
        status = script.run(2);
    }

    if (opens(s)) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(headless::console(), "");
        EXPECT_EQ(headless::mode_changes(),
                  (std::vector<short>{dos::mode_320x200x256, dos::mode_default}));
        ASSERT_EQ(headless::frames().size(), 2u);
        // Glyphs the file does not reach stay blank: only the bits it holds are drawn.
        const bytes glyphs = overlay(bytes(font_bytes, 0), content, font_bytes);
        EXPECT_EQ(label_pixels(headless::frames()[0]), label_bits(glyphs));
    } else {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(headless::console(), open_failure(font_name) + refusal(s, font_name));
        EXPECT_TRUE(headless::mode_changes().empty());
        EXPECT_EQ(headless::present_count(), 0u);
    }
    const snapshot after = take_snapshot();
    EXPECT_EQ(after, disk) << differences(disk, after);
}

INSTANTIATE_TEST_SUITE_P(AllShapes, StartUpFont, ::testing::ValuesIn(all_shapes), shape_name);

class StartUpPalette : public EditorRun, public ::testing::WithParamInterface<shape> {};

TEST_P(StartUpPalette, RunsOnWithTheFileOrTheModeColors) {
    const shape s = GetParam();
    if (s == shape::unreadable && !can_make_unreadable())
        GTEST_SKIP() << "permission bits cannot be made to apply to this process";
    const bytes content = apply(kind::palette, s);
    const snapshot disk = take_snapshot();
    int status;
    {
        std::optional<permission_bits_apply> perms;
        if (s == shape::unreadable) perms.emplace();
        status = script.run(2);
    }

    EXPECT_EQ(status, 0);
    EXPECT_EQ(headless::mode_changes(),
              (std::vector<short>{dos::mode_320x200x256, dos::mode_default}));
    ASSERT_EQ(headless::frames().size(), 2u);
    std::array<std::uint8_t, 768> dac{};
    if (opens(s)) {
        EXPECT_EQ(headless::console(), "");
        // Uploaded as read: what the file holds over the mode's own colors (a folder or an
        // empty file gives nothing, so the display keeps them rather than turning black).
        bytes defaults(palette_bytes);
        dos::vga_default_palette(defaults.data());
        const bytes shown = overlay(defaults, content, palette_bytes);
        for (std::size_t i = 0; i < 768; ++i) dac[i] = shown[i] & 63;
    } else {
        EXPECT_EQ(headless::console(), open_failure(palette_name) + refusal(s, palette_name));
        dos::vga_default_palette(dac.data());
    }
    EXPECT_EQ(headless::frames()[0].dac, dac);
    const snapshot after = take_snapshot();
    EXPECT_EQ(after, disk) << differences(disk, after);
}

INSTANTIATE_TEST_SUITE_P(AllShapes, StartUpPalette, ::testing::ValuesIn(all_shapes), shape_name);

//------------------------------------------------------------------------------------
// The whole editor: the l key
//------------------------------------------------------------------------------------
class LoadKey : public EditorRun, public ::testing::WithParamInterface<bad_file> {};

TEST_P(LoadKey, LoadsWhatTheFileHoldsAndTheRunGoesOn) {
    const kind k = GetParam().k;
    const shape s = GetParam().s;
    if (s == shape::unreadable && !can_make_unreadable())
        GTEST_SKIP() << "permission bits cannot be made to apply to this process";

    bytes content, tiles_before, map_before, palette_before;
    snapshot disk;
    std::optional<permission_bits_apply> perms;
    bool checked = false, painted = false;

    // Loaded in the second pass: the first takes a cycling step of the palette (its clock
    // record starts at zero), the second has no clock time for one.
    script.at(2, [&] {
        tiles_before = tiles_in_memory();
        map_before = map_in_memory();
        palette_before = palette_in_memory();
        content = apply(k, s);
        disk = take_snapshot();
        if (s == shape::unreadable) perms.emplace();
        headless::clear_console();
        headless::key('l');
    });
    script.at(3, [&] {
        perms.reset();
        const bool tiles_open = k != kind::tiles || opens(s);
        bytes tiles_expected = tiles_before, map_expected = map_before;
        bytes palette_expected = good(kind::palette); // read again whole
        if (k == kind::tiles) {
            tiles_expected = overlay(tiles_before, content, tile_set_bytes);
            if (tiles_open) map_expected = good(kind::map);
        } else {
            tiles_expected = good(kind::tiles);
            map_expected =
                k == kind::map ? overlay(map_before, content, map_bytes) : good(kind::map);
        }
        if (k == kind::palette) palette_expected = overlay(palette_before, content, palette_bytes);
        EXPECT_EQ(tiles_in_memory(), tiles_expected);
        EXPECT_EQ(map_in_memory(), map_expected);
        EXPECT_EQ(palette_in_memory(), palette_expected);
        EXPECT_EQ(headless::console(),
                  (k == kind::palette && !opens(s) ? open_failure(palette_name) : "") +
                      refusal(s, info(k).file));
        // The grid was redrawn from the tile set: cell (0, 0) shows pixel 0 of tile 0.
        EXPECT_EQ(headless::current_video().at(8, 8), tile[0][0]);
        const snapshot after = take_snapshot();
        EXPECT_EQ(after, disk) << differences(disk, after);
        checked = true;
        headless::key(' ');
    });
    script.at(4, [&] {
        // Space painted the cursor cell in the current color: the run went on.
        painted = tile[0][0] == editing().current_color &&
                  headless::current_video().at(8, 8) == editing().current_color;
    });
    EXPECT_EQ(script.run(4), 0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(painted);
}

INSTANTIATE_TEST_SUITE_P(
    LoadedFiles, LoadKey,
    ::testing::ValuesIn(every_bad_file({kind::palette, kind::tiles, kind::map})), case_name);

//------------------------------------------------------------------------------------
// Names too long for the 80-character name buffer
//------------------------------------------------------------------------------------
class LongName : public EditorRun {};

TEST_F(LongName, EveryFileOperationRefusesItAndCreatesNothing) {
    ASSERT_EQ(allocate_memory(), 1);
    const std::string base(100, 'a');
    const snapshot disk = take_snapshot();
    auto refused = [](const std::string& text, const char* end) {
        return text.starts_with("Unable to open ") && text.ends_with(end) && text.size() < 120;
    };

    headless::clear_console();
    EXPECT_EQ(read_font(base.c_str()), 0);
    EXPECT_PRED2(refused, headless::console(), " for read.\n");
    headless::clear_console();
    EXPECT_EQ(read_palette(base.c_str()), 0);
    EXPECT_PRED2(refused, headless::console(), " for read.\n");
    headless::clear_console();
    EXPECT_EQ(write_font(base.c_str()), 0);
    EXPECT_PRED2(refused, headless::console(), " for write.\n");
    headless::clear_console();
    EXPECT_EQ(write_palette(base.c_str()), 0);
    EXPECT_EQ(headless::console(), "Unable to open palette file for write.");
    headless::clear_console();
    EXPECT_EQ(load(base.c_str()), 0);
    EXPECT_EQ(save(base.c_str()), 0);
    EXPECT_EQ(headless::console(), "");

    const snapshot after = take_snapshot();
    EXPECT_EQ(after, disk) << differences(disk, after);
    free_memory();
}

} // namespace
