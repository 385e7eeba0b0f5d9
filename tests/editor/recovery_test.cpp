// The copy of unsaved work: written once after the quiet time, offered at the next start,
// brought back by Ctrl+R as one step, gone after a save or a clean load, and never read
// through a link or at another size, nor written while another editor holds the folder.
#include "editor/history.h"
#include "editor/keys.h"
#include "editor/recovery.h"
#include "editor/session.h"
#include "scenario.h"
#include "tests/support/document_bytes.h"
#include "tests/support/files.h"
#include "tests/support/other_editor.h"

#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using scenario::EditorScenario;

namespace {

using test_support::bytes, test_support::sequence, test_support::tiles_in_memory;

// Held as int because press takes a list of int key codes; press({ctrl_r}) builds that list with
// one entry.
constexpr int ctrl_r = recover_code, ctrl_z = undo_code, ctrl_y = redo_code;
constexpr int pass_ms = 20; // the scenario's clock per present
// Passes the editor must go without a change before it writes the copy. The division rounds down:
// a quiet time of 2000 ms, for example, would give 100 passes. The tests therefore wait some
// passes more or fewer than this, never exactly this many.
constexpr int quiet_passes = static_cast<int>(copy_quiet_ms) / pass_ms;

// Joins the live document in the order the copy stores it: tiles, map, palette. The tests compare
// this whole array with the file, so a change to the copy's layout has to be made here too.
bytes document_now() {
    bytes row = tiles_in_memory();
    row.insert(row.end(), map, map + datafile::map_bytes);
    row.insert(row.end(), palette, palette + datafile::palette_bytes);
    return row;
}

// lstat looks at the name itself, so a link whose target is missing still counts as existing.
bool copy_exists() {
    struct stat st;
    return ::lstat(recovery_file, &st) == 0;
}

// Because lstat does not follow links, a link to a regular file fails this check; only a real file
// in the folder passes.
bool copy_is_regular() {
    struct stat st;
    return ::lstat(recovery_file, &st) == 0 && S_ISREG(st.st_mode);
}

// A copy unlike the document the editor starts with.
const bytes planted = sequence(recovery_bytes, 11, 3);

} // namespace

TEST_F(EditorScenario, UnsavedWorkIsCopiedOnceTheChangesHaveBeenQuiet) {
    press("pf"); // cycling off: the palette stays as the copy holds it
    // Stops 10 passes, 200 ms on the script's clock, short of the quiet time that began with f.
    wait(quiet_passes - 10);
    act([](std::size_t) {
        EXPECT_FALSE(copy_exists()) << "written before the quiet time ran out";
        EXPECT_EQ(headless::unsaved_copies_kept(), 0u);
    });
    // Ends 10 passes beyond the quiet time: 10 to reach it and 10 to spare.
    wait(20);
    act([](std::size_t) {
        ASSERT_TRUE(copy_is_regular());
        EXPECT_EQ(fixture::read_file(recovery_file), document_now());
        EXPECT_EQ(headless::unsaved_copies_kept(), 1u);
    });
    wait(3 * quiet_passes); // nothing changed: no second write
    act([](std::size_t) { EXPECT_EQ(headless::unsaved_copies_kept(), 1u); });
    press("s");
    wait(1);
    act([](std::size_t) {
        EXPECT_EQ(message_text(), "saved");
        EXPECT_FALSE(copy_exists()) << "the save left the copy";
    });
    press("+f");
    wait(quiet_passes + 10);
    act([](std::size_t) { EXPECT_TRUE(copy_is_regular()); });
    press("l"); // loads what s saved: nothing is left unsaved
    wait(1);
    act([](std::size_t) {
        EXPECT_FALSE(unsaved());
        EXPECT_FALSE(copy_exists()) << "the clean load left the copy";
    });
    play();
}

TEST_F(EditorScenario, AnEditorAsleepWakesToWriteTheCopy) {
    // Cycling off, and nobody at the keyboard after f: nothing but the copy is due.
    headless::sleep_when_quiet(true);
    press("pf");
    bytes edited;
    std::uint32_t edited_at = 0;
    act([&](std::size_t) {
        edited = document_now();
        edited_at = headless::clock_ms();
    });
    // Checked after each presented frame. The 60000 ms limit on the editor's clock lets a copy
    // that never comes end in the failed assertion below instead of an endless script.
    then([&](std::size_t) { return copy_exists() || headless::clock_ms() - edited_at > 60000; });
    act([&](std::size_t) {
        ASSERT_TRUE(copy_is_regular()) << "the sleeping editor never wrote the copy";
        EXPECT_EQ(fixture::read_file(recovery_file), edited);
        // The 100 ms allowance is five passes at 20 ms each.
        EXPECT_LE(headless::clock_ms() - edited_at, copy_quiet_ms + 100);
        bool woke_for_it = false;
        // One sleep with a deadline is enough, since other sleeps in the run may have had nothing
        // due.
        for (const auto& s : headless::sleeps()) woke_for_it = woke_for_it || s.has_deadline;
        EXPECT_TRUE(woke_for_it) << "it slept with no deadline";
    });
    play();
}

TEST_F(EditorScenario, ChangesThatNeverPauseAreCopiedWithinTheLongestWait) {
    // One key is read per pass, so a "+f" pair takes two passes, or 40 ms. If the longest wait
    // were 30000 ms, the loop would make 750 + 20 pairs, lasting 30800 ms; the extra 20 pairs
    // carry the changes 800 ms past the limit.
    std::string keys;
    // A change every other pass for longer than the longest wait: never quiet.
    for (int k = 0; k < static_cast<int>(copy_longest_ms) / pass_ms / 2 + 20; ++k) keys += "+f";
    press(keys);
    act([](std::size_t) {
        EXPECT_TRUE(copy_is_regular()) << "no copy after a long run of changes";
        // Only the size is compared, because the document goes on changing after the copy is
        // written.
        EXPECT_EQ(fixture::read_file(recovery_file).size(), recovery_bytes);
    });
    play();
}

TEST_F(EditorScenario, QuittingWithChangesNotYetCopiedCopiesThem) {
    press("pf");
    bytes edited;
    // Taken right after the edit and before the quiet time can pass, so the copy found after the
    // run must come from quitting.
    act([&](std::size_t) {
        edited = document_now();
        EXPECT_FALSE(copy_exists());
    });
    play(); // Esc, and Esc again: the run ends at once
    // Checked after play returns, since the copy is due only once the run has ended.
    ASSERT_TRUE(copy_is_regular());
    EXPECT_EQ(fixture::read_file(recovery_file), edited);
}

TEST_F(EditorScenario, AStartOffersTheCopyAndCtrlRBringsItBackAsOneStep) {
    // Written before play, which starts the editor, so the copy is already there at startup.
    fixture::write_file(recovery_file, planted);
    bytes before;
    act([&](std::size_t) {
        EXPECT_EQ(message_text(), recovery_offer);
        EXPECT_NE(headless::console().find("Ctrl+R: recover\n"), std::string::npos);
        EXPECT_FALSE(unsaved());
    });
    press("p"); // cycling stops: the palette stays as the copy has it
    act([&](std::size_t) { before = document_now(); });
    press({ctrl_r});
    act([&](std::size_t) {
        EXPECT_EQ(document_now(), planted);
        EXPECT_TRUE(unsaved());
        EXPECT_EQ(headless::window_title(), "Tile Editor *");
        // Tiles, map and palette all change at once, yet a single undo has to take them back
        // together.
        EXPECT_EQ(undo_steps(), 1u);
    });
    press({ctrl_z});
    act([&](std::size_t) {
        EXPECT_EQ(document_now(), before);
        EXPECT_FALSE(unsaved());
        EXPECT_EQ(undo_steps(), 0u);
    });
    press({ctrl_y});
    act([&](std::size_t) { EXPECT_EQ(document_now(), planted); });
    press("s");
    wait(1);
    act([](std::size_t) {
        // The tile set is the first part of the copy, so its leading tile_set_bytes must equal the
        // saved tile file.
        EXPECT_EQ(fixture::read_file("til16-16.til"),
                  bytes(planted.begin(), planted.begin() + datafile::tile_set_bytes));
        EXPECT_FALSE(copy_exists());
    });
    play();
}

TEST_F(EditorScenario, WithoutACopyNothingIsOfferedAndCtrlRChangesNothing) {
    bytes before;
    press("p");
    act([&](std::size_t) {
        EXPECT_EQ(message_text(), "");
        EXPECT_EQ(headless::console().find(recovery_offer), std::string::npos);
        before = document_now();
    });
    press({ctrl_r});
    act([&](std::size_t) {
        EXPECT_EQ(document_now(), before);
        EXPECT_EQ(undo_steps(), 0u);
        EXPECT_FALSE(unsaved());
    });
    wait(quiet_passes + 10);
    act([](std::size_t) { EXPECT_FALSE(copy_exists()); });
    play();
}

//------------------------------------------------------------------------------------
// A hostile folder
//------------------------------------------------------------------------------------
struct planted_case {
    // Also the source of the test's name, so it must stay unique among the cases.
    const char* what;
    std::function<void(const std::string& outside)> plant; // in the folder, before the start
    bool replaced_by_the_copy; // after an edit, a regular file with the document stands there
};

// GoogleTest finds this by argument lookup and prints the description instead of the raw bytes of
// the struct.
void PrintTo(const planted_case& c, std::ostream* os) {
    *os << c.what;
}

class PlantedCopy : public EditorScenario, public ::testing::WithParamInterface<planted_case> {
  protected:
    std::string outside_folder;
    std::string outside; // a file outside the folder that a link names

    void SetUp() override {
        EditorScenario::SetUp();
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/recovery-outside-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        outside_folder = name;
        outside = outside_folder + "/precious";
    }
    void TearDown() override {
        std::filesystem::remove_all(outside_folder);
        EditorScenario::TearDown();
    }
};

TEST_P(PlantedCopy, IsNeitherOfferedNorReadNorWrittenThrough) {
    const planted_case c = GetParam();
    fixture::write_file(outside, planted); // a whole copy's bytes, in reach of a link
    c.plant(outside);
    bytes before;
    press("p"); // cycling off: the palette stays as a copy holds it
    act([&](std::size_t) {
        EXPECT_EQ(message_text(), "");
        before = document_now();
    });
    press({ctrl_r});
    act([&](std::size_t) {
        EXPECT_EQ(document_now(), before) << "Ctrl+R read it";
        EXPECT_EQ(undo_steps(), 0u);
    });
    press("f");
    wait(quiet_passes + 10);
    act([&](std::size_t) {
        // Checked for every case, including those that plant no link.
        EXPECT_EQ(fixture::read_file(outside), planted) << "the file outside changed";
        if (c.replaced_by_the_copy) {
            // Stops here if a link or FIFO still stands, before read_file could follow or open it.
            ASSERT_TRUE(copy_is_regular());
            EXPECT_EQ(fixture::read_file(recovery_file), document_now());
        }
    });
    play();
    // Looked at again because quitting with unsaved changes can write a copy too.
    EXPECT_EQ(fixture::read_file(outside), planted);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PlantedCopy,
    ::testing::Values(
        planted_case{
            "a link to a whole copy outside",
            [](const std::string& o) { std::filesystem::create_symlink(o, recovery_file); }, true},
        planted_case{"a dangling link",
                     [](const std::string& o) {
                         // Nothing is ever created under this name by the test, so the link has no
                         // target.
                         std::filesystem::create_symlink(o + "-missing", recovery_file);
                     },
                     true},
        planted_case{"a copy a byte short",
                     [](const std::string&) {
                         // Right in all its bytes but one short of recovery_bytes, so only the
                         // size can rule it out.
                         fixture::write_file(recovery_file,
                                             bytes(planted.begin(), planted.end() - 1));
                     },
                     true},
        planted_case{"a copy a byte long",
                     [](const std::string&) {
                         bytes b = planted;
                         b.push_back(0);
                         fixture::write_file(recovery_file, b);
                     },
                     true},
        planted_case{"a FIFO",
                     [](const std::string&) { ASSERT_EQ(::mkfifo(recovery_file, 0644), 0); }, true},
        planted_case{"a folder",
                     [](const std::string&) { std::filesystem::create_directory(recovery_file); },
                     false}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names: "a FIFO" becomes
        // "a_FIFO".
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST_F(EditorScenario, NoCopyIsOfferedOrWrittenWhileAnotherEditorHoldsTheFolder) {
    fixture::write_file(recovery_file, planted);
    // Made before play so that the folder is already held when the editor under test starts.
    auto first = std::make_shared<test_support::other_editor>();
    act([](std::size_t) { EXPECT_EQ(message_text(), "folder in use"); });
    press("f");
    wait(quiet_passes + 10);
    act([](std::size_t) {
        EXPECT_EQ(fixture::read_file(recovery_file), planted);
        EXPECT_EQ(headless::unsaved_copies_kept(), 0u);
    });
    press({ctrl_r});
    act([&](std::size_t) { EXPECT_NE(document_now(), planted); });
    // Kept as the last step, so the folder stays held through every check above; play sends Esc
    // once the steps run out.
    act([&](std::size_t) { first->leave(); });
    play();
}
