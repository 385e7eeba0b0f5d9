// The tile set and map files: formats, round trips, short, long and missing files, saves
// that fail part way, and no file left open.
#include "scenario.h"
#include "tests/support/document_bytes.h"
#include "tests/support/file_size_limit.h"

#include <csignal>
#include <sys/resource.h>

using scenario::EditorScenario;

namespace {

using test_support::bytes, test_support::map_in_memory, test_support::palette_in_memory,
    test_support::sequence, test_support::tiles_in_memory;

// Gives the 64 cells the values 200 down to 137, no two alike, so a cell that is lost, shifted or
// swapped shows up in a comparison.
void number_the_map() {
    for (int k = 0; k < 64; ++k) map[k] = static_cast<std::uint8_t>(200 - k);
}

// Counts this process's open descriptors through Linux's /proc. The descriptor that the directory
// walk itself holds is counted too, so the number only means something when compared with another
// call's result.
std::size_t open_files() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

using test_support::file_size_limit;

const bytes old_tiles = sequence(65536, 3, 1);
const bytes old_map = sequence(64, 5, 9);

// The folder holds the font and an earlier tile set, map and palette.
void earlier_files() {
    // remove_all takes away a plain file or a folder with that name, and does nothing when the
    // name is missing, so the writes below start from the same state each time.
    for (const char* name : {"til16-16.til", "map8-8.dat", "mode13h.pal"})
        std::filesystem::remove_all(name);
    fixture::write_file("til16-16.til", old_tiles);
    fixture::write_file("map8-8.dat", old_map);
    fixture::write_file("mode13h.pal", fixture::test_palette());
}

// Compared with the whole folder listing, so a leftover temporary fails a test just as a missing
// file does.
const std::set<std::string> data_files = {"fnt8-8.fnt", "mode13h.pal", "til16-16.til",
                                          "map8-8.dat"};

} // namespace

TEST_F(EditorScenario, SaveWritesTheTileSetTheMapAndThePaletteInTheirFormats) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        number_the_map();
        for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i % 61);
        // One call covers both the tile set and the map, as the reads below show; the palette has
        // its own.
        EXPECT_EQ(save(tile_file), 1);
        EXPECT_EQ(write_palette(palette_file), 1);
        bytes t = fixture::read_file("til16-16.til");
        // Stops this action before the loops index a short file. The largest index they use is 255
        // * 256 + 15 * 16 + 15 = 65535, the last byte of a full tile set.
        ASSERT_EQ(t.size(), 65536u);
        // Tile 0 first, 256 bytes a tile, rows top to bottom, each left to right.
        for (int n : {0, 1, 128, 255})
            for (int y : {0, 5, 15})
                for (int x : {0, 9, 15})
                    EXPECT_EQ(t[n * 256 + y * 16 + x], scenario::tile_bytes(n)[y * 16 + x]);
        EXPECT_EQ(t, tiles_in_memory());
        EXPECT_EQ(fixture::read_file("map8-8.dat"), map_in_memory());
        EXPECT_EQ(fixture::read_file("mode13h.pal"), palette_in_memory());
        EXPECT_EQ(scenario::folder(), data_files) << "no temporary file is left";
    });
    play();
}

TEST_F(EditorScenario, SaveThenLoadGivesBackTheTilesAndTheMap) {
    act([](std::size_t) {
        scenario::pattern_tiles();
        number_the_map();
        auto tiles = scenario::all_tiles();
        bytes m = map_in_memory();
        ASSERT_EQ(save(tile_file), 1);
        // Overwrites what was saved, so that a load which reports 1 but changes nothing can't
        // pass.
        for (int n = 0; n < 256; ++n) std::fill(tile[n], tile[n] + 256, 0xEE);
        std::fill(map, map + 64, 0xEE);
        EXPECT_EQ(load(tile_file), 1);
        EXPECT_EQ(scenario::all_tiles(), tiles);
        EXPECT_EQ(map_in_memory(), m);
    });
    play();
}

TEST_F(EditorScenario, LoadTakesWhatShortLongAndMissingFilesHold) {
    struct load_case {
        const char* what;
        bool tile_file_there;
        bytes tile_data;
        bool map_file_there;
        bytes map_data;
        // The result follows the tile set file alone: 1 if it is there, even empty, whatever the
        // map does; 0 if it is missing, and then a map file that is present is left unread into
        // memory as well.
        int result;
    };
    const bytes full = sequence(65536, 11, 7);
    const std::vector<load_case> cases = {
        {"a tile set of 300 bytes and no map", true, sequence(300, 5, 3), false, {}, 1},
        {"long files", true, sequence(70000, 11, 7), true, sequence(100, 3, 0), 1},
        {"a map of 10 bytes", true, full, true, sequence(10, 7, 2), 1},
        {"an empty tile set", true, {}, true, sequence(64, 7, 2), 1},
        {"no map file", true, full, false, {}, 1},
        {"only the map file", false, {}, true, sequence(64, 7, 2), 0},
        {"no file", false, {}, false, {}, 0},
    };
    act([&](std::size_t) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // Each case starts without the files of the one before, or a "missing" file would
            // still be there.
            std::filesystem::remove("til16-16.til");
            std::filesystem::remove("map8-8.dat");
            if (c.tile_file_there) fixture::write_file("til16-16.til", c.tile_data);
            if (c.map_file_there) fixture::write_file("map8-8.dat", c.map_data);
            scenario::pattern_tiles();
            number_the_map();
            // The expectation starts as the memory before the load, and only the bytes the files
            // supply are laid over it. With 10 map bytes, cells 0 to 9 come from the file and 10
            // to 63 keep their numbers; with 70000 tile bytes, the last 4464 are ignored.
            bytes want_tiles = tiles_in_memory(), want_map = map_in_memory();
            if (c.result == 1) {
                for (std::size_t i = 0; i < c.tile_data.size() && i < 65536; ++i)
                    want_tiles[i] = c.tile_data[i];
                if (c.map_file_there)
                    for (std::size_t i = 0; i < c.map_data.size() && i < 64; ++i)
                        want_map[i] = c.map_data[i];
            }
            EXPECT_EQ(load(tile_file), c.result);
            EXPECT_EQ(tiles_in_memory(), want_tiles);
            EXPECT_EQ(map_in_memory(), want_map);
        }
    });
    play();
}

TEST_F(EditorScenario, TileSetOf300BytesReplacesTileZeroAndTheStartOfTileOne) {
    act([](std::size_t) {
        fixture::write_file("til16-16.til", sequence(300, 5, 3));
        scenario::pattern_tiles();
        number_the_map();
        auto before = scenario::all_tiles();
        ASSERT_EQ(load(tile_file), 1);
        bytes file = sequence(300, 5, 3);
        EXPECT_EQ(scenario::tile_bytes(0), bytes(file.begin(), file.begin() + 256));
        bytes one = before[1];
        std::copy(file.begin() + 256, file.end(), one.begin());
        EXPECT_EQ(scenario::tile_bytes(1), one);
        // 300 bytes are 256 for tile 0 and 44 for tile 1, so index 44 is the first byte the file
        // doesn't reach.
        EXPECT_EQ(tile[1][44], before[1][44]);
        for (int n = 2; n < 256; ++n) EXPECT_EQ(scenario::tile_bytes(n), before[n]) << n;
    });
    play();
}

TEST_F(EditorScenario, RepeatedLoadsAndSavesLeaveNoFileOpen) {
    act([](std::size_t) {
        std::size_t before = open_files();
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(save(tile_file), 1);
            EXPECT_EQ(load(tile_file), 1);
            EXPECT_EQ(write_palette(palette_file), 1);
            EXPECT_EQ(read_palette(palette_file), 1);
        }
        std::filesystem::remove("map8-8.dat");
        // A folder in the map's place makes save fail after work has begun, while load still
        // succeeds on the tile set. Both paths must close what they opened.
        std::filesystem::create_directory("map8-8.dat");
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(save(tile_file), 0);
            EXPECT_EQ(load(tile_file), 1);
        }
        std::filesystem::remove("map8-8.dat");
        std::filesystem::remove("til16-16.til");
        for (int i = 0; i < 10; ++i) EXPECT_EQ(load(tile_file), 0);
        EXPECT_EQ(open_files(), before);
    });
    auto before = std::make_shared<std::size_t>(0);
    act([before](std::size_t) { *before = open_files(); });
    // The s comes first because the files were removed above; each l then has a tile set and map
    // to read.
    press("slslsl");
    act([before](std::size_t) {
        EXPECT_EQ(open_files(), *before) << "after the l and s keys";
        EXPECT_EQ(scenario::folder(), data_files);
    });
    play();
}

// One way for a save to fail, and what is left afterwards. The last three flags say whether each
// file holds the new bytes or the earlier ones; the flag of a file whose name is taken by a folder
// is not looked at.
struct failing_save {
    const char* what;
    rlim_t limit;            // 0: no limit
    const char* folder_name; // a data file name taken by a folder, or null
    int save_result, write_palette_result;
    bool tiles_new, map_new, palette_new;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// failing_save.
void PrintTo(const failing_save& c, std::ostream* os) {
    *os << c.what;
}

class EditorSaveFailure : public EditorScenario,
                          public ::testing::WithParamInterface<failing_save> {};

TEST_P(EditorSaveFailure, KeepsTheOldFileByteForByte) {
    const auto& c = GetParam();
    act([&](std::size_t) {
        earlier_files();
        std::set<std::string> names = data_files;
        if (c.folder_name) {
            std::filesystem::remove(c.folder_name);
            std::filesystem::create_directory(c.folder_name);
        }
        scenario::pattern_tiles();
        number_the_map();
        // Runs from 63 down to 0 and repeats, so it differs from the earlier palette at the first
        // byte (63 against 0) and old and new can be told apart.
        for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(63 - i % 64);
        headless::clear_console();
        int saved, written;
        {
            // The limit lives only in this block, so it is gone before the checks run.
            file_size_limit limit(c.limit ? c.limit : RLIM_INFINITY);
            saved = save(tile_file);
            written = write_palette(palette_file);
        }
        EXPECT_EQ(saved, c.save_result);
        EXPECT_EQ(written, c.write_palette_result);
        auto check = [&](const char* name, bool is_new, const bytes& now, const bytes& old) {
            if (c.folder_name && std::string(name) == c.folder_name) {
                EXPECT_TRUE(std::filesystem::is_directory(name)) << name;
                // Nothing may have been dropped inside the folder either.
                EXPECT_TRUE(std::filesystem::is_empty(name)) << name;
                return;
            }
            EXPECT_EQ(fixture::read_file(name), is_new ? now : old) << name;
        };
        check("til16-16.til", c.tiles_new, tiles_in_memory(), old_tiles);
        check("map8-8.dat", c.map_new, map_in_memory(), old_map);
        check("mode13h.pal", c.palette_new, palette_in_memory(), fixture::test_palette());
        EXPECT_EQ(scenario::folder(), names) << "no temporary file is left";
        if (c.limit) {
            EXPECT_EQ(headless::console(), "") << "a failed write prints nothing";
        }
    });
    play();
}

// A limit of 1000 stops the 65536-byte tile set but not the 768-byte palette, which is written by
// a separate call and so succeeds. The 64-byte map would fit under either limit, yet stays old
// because the tile set failed. With the map a folder, the tile set is already replaced when the
// map fails: save returns 0 with new tiles on disk.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorSaveFailure,
    ::testing::Values(
        failing_save{"every file too long", 100, nullptr, 0, 0, false, false, false},
        failing_save{"the tile set too long", 1000, nullptr, 0, 1, false, false, true},
        failing_save{"the tile set a folder", 0, "til16-16.til", 0, 1, false, false, true},
        failing_save{"the map a folder", 0, "map8-8.dat", 0, 1, true, false, true},
        failing_save{"the palette a folder", 0, "mode13h.pal", 1, 0, true, true, false}),
    [](const auto& info) {
        std::string n = info.param.what;
        // GoogleTest allows only letters, digits and underscores here, so "the map a folder"
        // becomes "the_map_a_folder". Names must stay distinct after this. The cast matters
        // because isalnum is undefined for negative values.
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The three files are one set: the palette, which would fit, is not written either.
TEST_F(EditorScenario, SaveKeyWithAFullDiskKeepsTheOldTileSetMapAndPalette) {
    // Declared outside the actions because one sets the limit and a later one lifts it.
    std::unique_ptr<file_size_limit> limit;
    press("p");
    act([&](std::size_t) { earlier_files(); });
    press("l"); // the files the save will replace are known
    act([&](std::size_t) {
        scenario::pattern_tiles();
        number_the_map();
        limit = std::make_unique<file_size_limit>(1000);
        headless::key('s');
    });
    // The limit has to hold until the editor has taken the s, or the save could succeed. The step
    // answers false while the key is still waiting, and lifts the limit once the queue is empty.
    then([&](std::size_t) {
        if (headless::keys_waiting() != 0) return false;
        limit.reset();
        return true;
    });
    act([&](std::size_t) {
        EXPECT_EQ(fixture::read_file("til16-16.til"), old_tiles);
        EXPECT_EQ(fixture::read_file("map8-8.dat"), old_map);
        EXPECT_EQ(fixture::read_file("mode13h.pal"), fixture::test_palette());
        EXPECT_EQ(scenario::folder(), data_files);
    });
    play();
}
