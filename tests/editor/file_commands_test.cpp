// The l and s keys around the data files: the guard before replacing files the run never
// loaded, and a save cut short finished at the next start and at l (read-only files are
// read_only_test.cpp's).
#include "kit/safe_write.h"
#include "kit/save_set.h"
#include "scenario.h"
#include "tests/support/document_bytes.h"
#include "tests/support/files.h"
#include "tests/support/other_editor.h"
#include "tests/support/syscall_stops.h"

#include <filesystem>
#include <map>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using scenario::EditorScenario;

namespace {

using test_support::bytes, test_support::new_document, test_support::other_editor,
    test_support::sequence, test_support::tiles_in_memory;

// The lengths are those of whole files: 256 tiles of 256 bytes make 65536, the map has 64 bytes,
// and 256 palette entries of 3 bytes make 768.
const bytes old_tiles = sequence(65536, 3, 1);
const bytes old_map = sequence(64, 5, 9);
const bytes old_palette = sequence(768, 7, 2);

// What the folder holds after a complete save. Comparing the whole set, not single names, also
// catches a temporary or a save record left behind.
const std::set<std::string> data_files = {"fnt8-8.fnt", "mode13h.pal", "til16-16.til",
                                          "map8-8.dat"};

//------------------------------------------------------------------------------------
// The guard
//------------------------------------------------------------------------------------
struct guard_case {
    const char* what;
    bool tiles_on_disk, map_on_disk; // the folder's files when the run starts working
    std::string before_save;         // keys before the first s
    // True when the first s must ask and write nothing; false when it must save at once.
    bool first_s_asks;
};

// GoogleTest finds this by argument lookup and prints the case by its description in place of a
// dump of its bytes.
void PrintTo(const guard_case& c, std::ostream* os) {
    *os << c.what;
}

class SaveGuard : public EditorScenario, public ::testing::WithParamInterface<guard_case> {};

// Both kinds of case end in the same checks: after one s or two, the files must equal the document
// in memory.
TEST_P(SaveGuard, AsksOnceBeforeReplacingWhatTheRunNeverLoaded) {
    const guard_case c = GetParam();
    act([&](std::size_t) {
        // The files appear inside the run, after start-up, so the run can know them only through
        // the keys of before_save.
        if (c.tiles_on_disk) fixture::write_file("til16-16.til", old_tiles);
        if (c.map_on_disk) fixture::write_file("map8-8.dat", old_map);
    });
    if (!c.before_save.empty()) press(c.before_save);
    act([&](std::size_t) {
        // Memory now differs from the disk, so a write shows in the file contents. Clearing the
        // console drops whatever start-up and the earlier keys printed, leaving the answer to s
        // alone.
        new_document();
        headless::clear_console();
    });
    press("s");
    act([&](std::size_t) {
        if (c.first_s_asks) {
            EXPECT_EQ(headless::console(), "s again: replace\n");
            // Nothing written: the files are as they were, or still missing.
            if (c.tiles_on_disk) {
                EXPECT_EQ(fixture::read_file("til16-16.til"), old_tiles);
            }
            if (c.map_on_disk) {
                EXPECT_EQ(fixture::read_file("map8-8.dat"), old_map);
            } else {
                EXPECT_FALSE(std::filesystem::exists("map8-8.dat"));
            }
            headless::clear_console();
        } else {
            EXPECT_EQ(headless::console(), "");
        }
    });
    if (c.first_s_asks) press("s"); // the second, 20 ms later
    act([&](std::size_t) {
        EXPECT_EQ(headless::console(), "");
        EXPECT_EQ(fixture::read_file("til16-16.til"), tiles_in_memory());
        EXPECT_EQ(fixture::read_file("map8-8.dat"), bytes(map, map + 64));
        EXPECT_EQ(scenario::folder(), data_files);
    });
    play();
}

// The fixture's mode13h.pal is in the folder in all six cases and was read at start-up, so it
// alone must not cause a question. In the third case l finds a map without a tile set, and that
// must not count as having loaded the map.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveGuard,
    ::testing::Values(guard_case{"a folder without the files", false, false, "", false},
                      guard_case{"yesterday's files and s before l", true, true, "", true},
                      guard_case{"a map and no tile set, l then s", false, true, "l", true},
                      guard_case{"a tile set and no map, s before l", true, false, "", true},
                      guard_case{"yesterday's files loaded", true, true, "l", false},
                      guard_case{"the run's own save, then s", false, false, "s", false}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so the first case becomes
        // a_folder_without_the_files. Descriptions must stay distinct after this, or the names
        // collide. The cast is needed because isalnum is undefined for negative char values.
        std::string n = info.param.what;
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Pins the time limit from both sides: with the 20 ms pass added, the second s comes 4020 ms after
// the first and asks again, while the third comes 3970 ms after the second and saves. The third is
// also about 7990 ms after the first, so the limit must run from the latest question.
TEST_F(EditorScenario, AfterFourSecondsTheSecondSAsksAgain) {
    act([](std::size_t) {
        fixture::write_file("map8-8.dat", old_map);
        new_document();
    });
    press("s");
    act([](std::size_t) {
        headless::clear_console();
        headless::advance_clock(4000);
    });
    press("s");
    act([](std::size_t) {
        EXPECT_EQ(headless::console(), "s again: replace\n");
        EXPECT_EQ(fixture::read_file("map8-8.dat"), old_map);
        headless::advance_clock(3950);
        headless::clear_console();
    });
    press("s"); // 3970 ms after the one that asked
    act([](std::size_t) {
        EXPECT_EQ(headless::console(), "");
        EXPECT_EQ(fixture::read_file("map8-8.dat"), bytes(map, map + 64));
    });
    play();
}

TEST_F(EditorScenario, AFileChangedSinceTheRunSavedItIsAskedAbout) {
    struct change {
        const char* name;
        bytes contents;
    };
    // Static, so the references the queued actions capture stay valid. The contents have the full
    // length of their formats, so a changed file cannot be told by its size.
    static const change changes[] = {
        {"map8-8.dat", old_map}, {"til16-16.til", old_tiles}, {"mode13h.pal", old_palette}};
    for (const change& c : changes) {
        // This s makes all three files the run's own before one is changed. The last s of the
        // round confirms the replacement, so the next round starts with no question open.
        press("s");
        act([&c](std::size_t) {
            fixture::write_file(c.name, c.contents); // another program wrote it
            headless::clear_console();
        });
        press("s");
        act([&c](std::size_t) {
            EXPECT_EQ(headless::console(), "s again: replace\n") << c.name;
            EXPECT_EQ(fixture::read_file(c.name), c.contents) << c.name;
        });
        press("s");
    }
    play();
}

// A file longer than its format, once l has read it, counts as loaded: a load takes its
// start, and the first s replaces it with the format's size. Changed by another program
// after l, it is asked about again.
struct longer_case {
    const char* name;
    bytes contents;
    std::size_t format_bytes;
};

const longer_case longer_files[] = {
    {"til16-16.til", sequence(70000, 11, 7), 65536},
    {"map8-8.dat", sequence(65, 5, 9), 64},
    {"mode13h.pal", sequence(800, 7, 2), 768},
};

TEST_F(EditorScenario, AFileLongerThanItsFormatLoadedWithLIsSavedByTheFirstS) {
    for (const longer_case& c : longer_files) {
        act([&c](std::size_t) {
            fixture::write_file("til16-16.til", old_tiles);
            fixture::write_file("map8-8.dat", old_map);
            fixture::write_file("mode13h.pal", old_palette);
            fixture::write_file(c.name, c.contents);
        });
        press("l");
        act([](std::size_t) { headless::clear_console(); });
        press("s");
        act([&c](std::size_t) {
            EXPECT_EQ(headless::console(), "") << c.name;
            const bytes now = fixture::read_file(c.name);
            EXPECT_EQ(now.size(), c.format_bytes) << c.name;
            EXPECT_TRUE(std::equal(now.begin(), now.end(), c.contents.begin())) << c.name;
        });
    }
    play();
}

TEST_F(EditorScenario, ALongerFileChangedAfterLIsAskedAbout) {
    act([](std::size_t) {
        fixture::write_file("til16-16.til", sequence(70000, 11, 7));
        fixture::write_file("map8-8.dat", old_map);
    });
    press("l");
    act([](std::size_t) {
        fixture::write_file("til16-16.til", sequence(70000, 13, 1)); // another program wrote it
        headless::clear_console();
    });
    press("s");
    act([](std::size_t) {
        EXPECT_EQ(headless::console(), "s again: replace\n");
        EXPECT_EQ(fixture::read_file("til16-16.til"), sequence(70000, 13, 1));
    });
    play();
}

//------------------------------------------------------------------------------------
// A save cut short
//------------------------------------------------------------------------------------
// Kills a save of a new set over the old one at the first moment its record exists, so the
// folder holds the old files, the staged new ones and the record.
void leave_a_save_cut_short(const bytes& tiles, const bytes& map_file, const bytes& palette_file) {
    // The commits between begin and set commit only stage the new files; the set commit is what
    // puts them in place under the record.
    auto save_set = [&] {
        safe_set_begin();
        for (auto [name, b] :
             {std::pair{"til16-16.til", &tiles}, std::pair{"map8-8.dat", &map_file},
              std::pair{"mode13h.pal", &palette_file}}) {
            safe_file f;
            if (safe_open(f, name) && safe_write(f, b->data(), b->size())) safe_commit(f);
        }
        safe_set_commit(save_record_file, nullptr, nullptr);
    };
    // Undoes the previous try. A record left over would end the search below at once, and stray
    // temporaries would add to what the folder is meant to hold.
    auto old_files_only = [] {
        std::filesystem::remove(save_record_file);
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (is_safe_temporary_name(e.path().filename().c_str()))
                std::filesystem::remove(e.path());
        fixture::write_file("til16-16.til", old_tiles);
        fixture::write_file("map8-8.dat", old_map);
        fixture::write_file("mode13h.pal", old_palette);
    };
    // The run with 0 goes through to the end and gives the number of system calls, the upper bound
    // for the tries. Counting n up from 1 makes the first hit the earliest moment with a record,
    // and the return leaves the folder in just that state.
    const long total = test_support::run_until_syscall(save_set, 0);
    for (long n = 1; n <= total; ++n) {
        old_files_only();
        test_support::run_until_syscall(save_set, n);
        if (std::filesystem::exists(save_record_file)) return;
    }
    // FAIL returns from this function alone; the caller carries on.
    FAIL() << "no moment of the save had its record in place";
}

const bytes new_tiles = sequence(65536, 11, 4), new_map = sequence(64, 13, 6),
            new_palette = sequence(768, 1, 30);

class CutShort : public EditorScenario {
  protected:
    void SetUp() override {
        // The base goes first, since it prepares the folder and writes its own mode13h.pal, which
        // the old palette then replaces.
        EditorScenario::SetUp();
        fixture::write_file("til16-16.til", old_tiles);
        fixture::write_file("map8-8.dat", old_map);
        fixture::write_file("mode13h.pal", old_palette);
    }
};

TEST_F(CutShort, TheNextStartFinishesTheSaveAndRemovesStrayTemporaries) {
    leave_a_save_cut_short(new_tiles, new_map, new_palette);
    // More than the four data files must be there, or the save was not cut short and the test
    // would prove nothing.
    ASSERT_GT(scenario::folder().size(), data_files.size());
    fixture::write_file(".til16-16.til.tmp-Abc123", {1, 2, 3}); // an older leftover
    fixture::write_file(".notes.txt.tmp-Abc123", {4});          // not ours: kept
    act([](std::size_t) {
        EXPECT_EQ(fixture::read_file("til16-16.til"), new_tiles);
        EXPECT_EQ(fixture::read_file("map8-8.dat"), new_map);
        EXPECT_EQ(fixture::read_file("mode13h.pal"), new_palette);
        // The palette read at start-up is the new one (entries 248-255 cycle).
        EXPECT_EQ(bytes(palette, palette + 744),
                  bytes(new_palette.begin(), new_palette.begin() + 744));
        std::set<std::string> expected = data_files;
        expected.insert(".notes.txt.tmp-Abc123");
        EXPECT_EQ(scenario::folder(), expected);
    });
    play();
}

TEST_F(CutShort, TheLKeyFinishesTheSaveBeforeItLoads) {
    // The cut happens inside the run, after start-up had its chance to finish a save, so the work
    // falls to l. Loading before finishing would put the old tiles and map in memory.
    act([](std::size_t) { leave_a_save_cut_short(new_tiles, new_map, new_palette); });
    press("l");
    act([](std::size_t) {
        EXPECT_EQ(tiles_in_memory(), new_tiles);
        EXPECT_EQ(bytes(map, map + 64), new_map);
        EXPECT_EQ(scenario::folder(), data_files);
    });
    play();
}

//------------------------------------------------------------------------------------
// Two editors in one folder
//------------------------------------------------------------------------------------
// Every name in the folder with its bytes.
std::map<std::string, bytes> folder_bytes() {
    std::map<std::string, bytes> all;
    for (const auto& e : std::filesystem::directory_iterator("."))
        all[e.path().filename().string()] = fixture::read_file(e.path().filename().string());
    return all;
}

TEST_F(CutShort, ASecondEditorTouchesNothingAndSavesNothingWhileTheFirstWorksThere) {
    // The first editor's save is under way: its record and staged files are in the folder.
    leave_a_save_cut_short(new_tiles, new_map, new_palette);
    const auto during_the_save = folder_bytes();
    ASSERT_TRUE(during_the_save.count(save_record_file));
    auto first = std::make_shared<other_editor>();
    act([&](std::size_t) {
        EXPECT_EQ(message_text(), "folder in use");
        EXPECT_EQ(folder_bytes(), during_the_save);
        new_document();
    });
    press("ss");
    act([&](std::size_t) {
        EXPECT_EQ(message_text(), "folder in use");
        EXPECT_EQ(folder_bytes(), during_the_save);
        first->leave(); // the first editor has gone
    });
    // Now the folder is free: the first s finishes what the other left, then asks before
    // replacing files this run never loaded; the second saves.
    press("s");
    act([](std::size_t) {
        EXPECT_EQ(message_text(), "s again: replace");
        EXPECT_EQ(fixture::read_file("til16-16.til"), new_tiles);
        EXPECT_EQ(scenario::folder(), data_files);
    });
    press("s");
    act([](std::size_t) {
        EXPECT_EQ(message_text(), "saved");
        EXPECT_EQ(fixture::read_file("til16-16.til"), tiles_in_memory());
        EXPECT_EQ(scenario::folder(), data_files);
    });
    play();
}

TEST_F(EditorScenario, AnEditorAloneInItsFolderSaysNothingOfIt) {
    act([](std::size_t) { EXPECT_EQ(message_text(), ""); });
    press("s");
    act([](std::size_t) { EXPECT_EQ(message_text(), "saved"); });
    play();
}

} // namespace
