// The editor's raw files as the companion reads them, the 6-bit levels, and the outputs
// that are written whole or not at all.
#include "tests/tools/support.h"
#include "tools/tilekit/editor_files.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tilekit;
using namespace tilekit_test;

namespace {

// The text and the limit both show up in the refusal message checked further down, "a test file is
// at most 1 MiB". The last member is false here, and the message then says "at most", where
// map_input gives "exactly".
constexpr input_kind tiled_input_for_test{"a test file", std::size_t(1) << 20, false};

// One raw file format with its exact size. `read` wraps the converter in a lambda that drops the
// result, so converters with different return types fit one table; only whether they throw matters
// here.
struct size_case {
    const char* kind;
    std::size_t size;
    std::function<void(const bytes&)> read;
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// size_case. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const size_case& c, std::ostream* os) {
    *os << c.kind;
}

class wrong_size : public ::testing::TestWithParam<size_case> {};

TEST_P(wrong_size, is_refused_with_both_sizes_named) {
    const size_case& c = GetParam();
    // For the map this tries 0, 63, 65 and 128 bytes: empty, one off on either side, and a whole
    // multiple, which a check by remainder would let through.
    for (const std::size_t size : {std::size_t(0), c.size - 1, c.size + 1, c.size * 2}) {
        try {
            // The filler is 1 because a palette component may not exceed 63; with a valid value in
            // every byte, the size is the only reason left to refuse.
            c.read(bytes(size, 1));
            ADD_FAILURE() << c.kind << " of " << size << " bytes was accepted";
        } catch (const error& e) {
            const std::string message = e.what();
            // The file name and colon in front pin the number down: "f.bin: 0 bytes" cannot match
            // inside a message about 10 or 130 bytes.
            EXPECT_NE(message.find("f.bin: " + std::to_string(size) + " bytes"), std::string::npos)
                << message;
            EXPECT_NE(message.find("exactly " + std::to_string(c.size)), std::string::npos)
                << message;
        }
    }
    EXPECT_NO_THROW(c.read(bytes(c.size, 1)));
}

INSTANTIATE_TEST_SUITE_P(
    editor_files, wrong_size,
    ::testing::Values(size_case{"tile set", 65536, [](const bytes& d) { to_tile_set(d, "f.bin"); }},
                      size_case{"map", 64, [](const bytes& d) { to_map(d, "f.bin"); }},
                      size_case{"palette", 768, [](const bytes& d) { to_palette(d, "f.bin"); }},
                      size_case{"font", 2048, [](const bytes& d) { to_font(d, "f.bin"); }}),
    [](const auto& info) {
        // googletest accepts only letters, digits and underscores in a parameter name, so "tile
        // set" has to become "tile_set". The names must also differ from each other within the
        // suite.
        std::string name = info.param.kind;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(palette_file, refuses_a_component_above_63_naming_entry_and_component) {
    bytes data(768, 63);
    // Three bytes per entry, so this is byte 602, the third component of entry 200. The other
    // bytes sit at 63, the highest value accepted, which leaves one offender for the message to
    // name.
    data[3 * 200 + 2] = 64;
    try {
        to_palette(data, "mode13h.pal");
        FAIL() << "a component of 64 was accepted";
    } catch (const error& e) {
        EXPECT_STREQ(e.what(),
                     "mode13h.pal: entry 200 blue is 64, above 63, the largest 6-bit DAC value");
    }
    data[3 * 200 + 2] = 63;
    EXPECT_EQ(to_palette(data, "mode13h.pal")[602], 63);
}

TEST(editor_files, map_cells_keep_their_order) {
    bytes data(64);
    // The values fall from 200 to 137, so no two cells are equal and none equals its own index; a
    // swapped, transposed or reversed map would show. Cell 3 * 8 + 5 = 29 holds 171.
    for (std::size_t k = 0; k < 64; ++k) data[k] = std::uint8_t(200 - k);
    const map_cells cells = to_map(data, "m");
    EXPECT_EQ(cells[0], 200);
    EXPECT_EQ(cells[3 * 8 + 5], 200 - 29);
    EXPECT_EQ(cells[63], 200 - 63);
}

TEST(read_file, names_the_missing_file_and_refuses_a_folder) {
    scratch_folder dir;
    try {
        read_file(dir / "absent.til", map_input);
        FAIL();
    } catch (const error& e) {
        EXPECT_NE(std::string(e.what()).find("absent.til: cannot open"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(read_file(dir.path(), map_input), error);
    write_bytes(dir / "f", {1, 2, 3});
    // Three bytes come back although a map is exactly 64: read_file refuses a file that is too
    // large, and a short one is left to to_map.
    EXPECT_EQ(read_file(dir / "f", map_input), (bytes{1, 2, 3}));
}

// What is not a regular file is refused at once, whatever it would give or withhold.
TEST(read_file, refuses_what_is_not_a_regular_file_without_waiting) {
    scratch_folder dir;
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so a read_file that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::pair<fs::path, const char*> table[] = {
        {dir / "pipe", "pipe: not a regular file (a named pipe)"},
        {"/dev/zero", "/dev/zero: not a regular file (a character device)"},
        {"/dev/null", "/dev/null: not a regular file (a character device)"},
        {dir.path(), ": is a folder, not a file"},
    };
    for (const auto& [file, message] : table) {
        try {
            read_file(file, tiled_input_for_test);
            ADD_FAILURE() << file << " was read";
        } catch (const error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

TEST(read_file, refuses_a_file_larger_than_its_kind_before_reading_it) {
    scratch_folder dir;
    // One byte over the map's 64, the smallest excess there is.
    write_bytes(dir / "f", bytes(65, 7));
    try {
        read_file(dir / "f", map_input);
        FAIL();
    } catch (const error& e) {
        EXPECT_EQ(std::string(e.what()),
                  (dir / "f").string() + ": 65 bytes, but a map file is exactly 64 bytes");
    }
    // A sparse file of 1 GiB: refused on its size, so reading it takes neither the time
    // nor the memory its size would.
    {
        std::FILE* f = std::fopen((dir / "huge").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        // Growing the empty file sets its length without writing data, so on a file system with
        // sparse files it takes almost no disk space.
        fs::resize_file(dir / "huge", std::uintmax_t(1) << 30);
    }
    try {
        read_file(dir / "huge", tiled_input_for_test);
        FAIL();
    } catch (const error& e) {
        EXPECT_EQ(std::string(e.what()),
                  (dir / "huge").string() + ": 1073741824 bytes, but a test file is at most 1 MiB");
    }
    // The limit itself is still allowed: 1048576 bytes are read in full.
    write_bytes(dir / "fits", bytes(std::size_t(1) << 20, 1));
    EXPECT_EQ(read_file(dir / "fits", tiled_input_for_test).size(), std::size_t(1) << 20);
}

TEST(read_file, knows_a_file_it_read_under_any_name) {
    scratch_folder dir;
    // The record of files read outlives a single test, so it is emptied first; otherwise the
    // result could depend on which tests ran earlier in the same process.
    forget_files_read();
    fs::create_directory(dir / "sub");
    write_bytes(dir / "a.png", {1});
    write_bytes(dir / "b.png", {1});
    fs::create_symlink(dir / "a.png", dir / "link.png");
    EXPECT_FALSE(same_file_read(dir / "a.png"));
    read_file(dir / "a.png", map_input);
    // Each spelling, the symbolic link included, must give back the name the file was read under,
    // not the name asked about.
    for (const fs::path& spelling :
         {dir / "a.png", dir / "sub" / ".." / "a.png", dir / "." / "a.png", dir / "link.png"})
        EXPECT_EQ(same_file_read(spelling), std::optional<std::string>((dir / "a.png").string()))
            << spelling;
    EXPECT_FALSE(same_file_read(dir / "b.png")) << "same contents, another file";
    EXPECT_FALSE(same_file_read(dir / "absent.png"));
    forget_files_read();
    EXPECT_FALSE(same_file_read(dir / "a.png"));
}

//------------------------------------------------------------------------------------
// 6-bit levels
//------------------------------------------------------------------------------------
TEST(levels, expansion_is_the_displays) {
    // The pairs fit v * 4 + v / 16 in whole numbers: 15 gives 60, while 16 gives 64 + 1 = 65. That
    // makes 63 reach full 255 instead of 252.
    const std::pair<int, int> table[] = {{0, 0},    {1, 4},    {15, 60},  {16, 65},
                                         {32, 130}, {48, 195}, {62, 251}, {63, 255}};
    for (const auto& [v, level] : table) EXPECT_EQ(expand_6bit(std::uint8_t(v)), level) << v;
}

TEST(levels, nearest_level_table) {
    // {8-bit value, 6-bit level}: ties (2 between 0 and 4, 253 between 251 and 255) go to
    // the darker level; 62 and 63 straddle the wider gap between 60 (15) and 65 (16).
    const std::pair<int, int> table[] = {{0, 0},    {1, 0},    {2, 0},    {3, 1},
                                         {62, 15},  {63, 16},  {128, 32}, {252, 62},
                                         {253, 62}, {254, 63}, {255, 63}};
    for (const auto& [level, v] : table) EXPECT_EQ(nearest_6bit(std::uint8_t(level)), v) << level;
}

TEST(levels, every_level_comes_back_and_every_value_goes_to_a_nearest_level) {
    // The round trip holds only while the 64 expanded levels are all different.
    for (int v = 0; v < 64; ++v) EXPECT_EQ(nearest_6bit(expand_6bit(std::uint8_t(v))), v);
    for (int c = 0; c < 256; ++c) {
        const int chosen = nearest_6bit(std::uint8_t(c));
        const int distance = std::abs(expand_6bit(std::uint8_t(chosen)) - c);
        for (int v = 0; v < 64; ++v) {
            const int other = std::abs(expand_6bit(std::uint8_t(v)) - c);
            // Another level may be equally near only if it is not darker than the chosen one. For
            // 2, levels 0 and 1 expand to 0 and 4, both 2 away, so 0 must be chosen; choosing 1
            // would fail at v = 0.
            EXPECT_TRUE(other > distance || (other == distance && v >= chosen))
                << "value " << c << ": level " << v << " is nearer than " << chosen;
        }
    }
}

//------------------------------------------------------------------------------------
// output_files
//------------------------------------------------------------------------------------
TEST(output_files, writes_and_replaces_with_ordinary_permissions) {
    scratch_folder dir;
    // The old file is longer than its replacement, so bytes left over from it would show in the
    // comparison.
    write_bytes(dir / "a.til", {9, 9, 9, 9});
    // The mask belongs to the whole process. Fixing it at 022 makes the expected mode 0666 less
    // 022 = 0644 wherever the test runs, and the old mask is put back for the tests that follow.
    const mode_t old_mask = ::umask(022);
    {
        output_files out;
        out.add(dir / "a.til", bytes{1, 2});
        out.add(dir / "b.txt", std::string("hello"));
        out.commit();
    }
    ::umask(old_mask);
    EXPECT_EQ(read_bytes(dir / "a.til"), (bytes{1, 2}));
    EXPECT_EQ(read_text(dir / "b.txt"), "hello");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.til", "b.txt"}));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "b.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(output_files, a_failing_output_leaves_every_target_as_it_was) {
    scratch_folder dir;
    write_bytes(dir / "keep.til", {7});
    output_files out;
    out.add(dir / "keep.til", bytes{1});
    out.add(dir / "new.dat", bytes{2});
    // The output that cannot be written is added last, so a commit that replaced targets one by
    // one would already have changed keep.til and created new.dat.
    out.add(dir / "missing-folder" / "x.png", bytes{3});
    EXPECT_THROW(out.commit(), error);
    EXPECT_EQ(read_bytes(dir / "keep.til"), (bytes{7}));
    // `out` is still alive here, so commit itself has to clean up before it throws; the destructor
    // would be too late.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"keep.til"})); // no temporaries either
}

TEST(output_files, a_folder_in_the_way_is_refused_before_anything_is_written) {
    scratch_folder dir;
    fs::create_directory(dir / "sheet.png");
    output_files out;
    // The good output comes before the blocked one, so level.tmx would exist if targets were
    // checked only as their turn came.
    out.add(dir / "level.tmx", std::string("<map/>"));
    out.add(dir / "sheet.png", bytes{1});
    EXPECT_THROW(out.commit(), error);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"sheet.png"}));
}

TEST(output_files, the_same_target_twice_is_refused) {
    scratch_folder dir;
    output_files out;
    out.add(dir / "a", bytes{1});
    out.add(dir / "a", bytes{2});
    // Both add calls must go through without throwing; the clash is reported by commit, before
    // either content reaches the folder.
    EXPECT_THROW(out.commit(), error);
    EXPECT_TRUE(dir.names().empty());
}

} // namespace
