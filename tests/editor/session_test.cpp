// The unsaved mark in the title, the message row after a save or a load (and put back pixel
// for pixel), and the guard on quitting with unsaved changes.
#include "scenario.h"

#include "editor/message_row.h"
#include "editor/session.h"
#include "tests/support/document_bytes.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"

#include <cerrno>
#include <filesystem>

using scenario::EditorScenario;

namespace {

constexpr int ctrl_z = 26, ctrl_y = 25;

// The message row of the frame just presented, as text in color 7 on color 4.
std::string row_differs_from(const std::string& text) {
    std::string padded = text;
    padded.resize(16, ' ');
    return scenario::text_differences(headless::last_frame(), 188, 136, padded, 7, 4);
}

// The message row of the frame just presented against what set_screen draws there.
std::string row_differs_from_layout() {
    const scenario::canvas layout = scenario::static_layout();
    std::ostringstream out;
    for (int y = 136; y <= 143; ++y)
        for (int x = 188; x <= 315; ++x)
            if (headless::last_frame().at(x, y) != layout.at(x, y))
                out << "(" << x << "," << y << ") ";
    return out.str();
}

} // namespace

TEST_F(EditorScenario, TitleCarriesTheMarkExactlyWhileChangesAreUnsaved) {
    std::vector<std::pair<std::string, bool>> seen; // after each step: title, expected mark
    auto expect_mark = [&](const char* when, bool mark) {
        act([&, when, mark](std::size_t) {
            EXPECT_EQ(headless::window_title(), mark ? "Tile Editor *" : "Tile Editor") << when;
            EXPECT_EQ(unsaved(), mark) << when;
        });
    };
    expect_mark("at start", false);
    wait(100); // cycling turns colors 248-255: not a change
    expect_mark("after cycling", false);
    press("f");
    expect_mark("after f", true);
    press({ctrl_z});
    expect_mark("after undoing f", false);
    press({ctrl_y});
    expect_mark("after redoing f", true);
    press("s");
    expect_mark("after s", false);
    wait(30);
    expect_mark("after s and cycling", false);
    press({ctrl_z});
    expect_mark("after undoing what was saved", true);
    press({ctrl_y});
    expect_mark("after redoing back to the saved state", false);
    // Painted and painted back by hand: the same bytes, no mark.
    press("+ ");
    expect_mark("after painting a cell in color 8", true);
    press("- ");
    expect_mark("after painting it back in color 7", false);
    // A stroke marks the title while the button is still down.
    move(60, 60);
    act([](std::size_t) {
        headless::key('+');
        headless::set_buttons(1);
    });
    wait(12);
    expect_mark("while a stroke goes on", true);
    act([](std::size_t) { headless::set_buttons(0); });
    wait(2);
    press("l");
    expect_mark("after l", false);
    play();
}

TEST_F(EditorScenario, SaveShowsSavedForFourSecondsThenTheRowIsAsSetScreenDrewIt) {
    const std::uint32_t pace_ms = 20;
    act([&](std::size_t) { EXPECT_EQ(row_differs_from_layout(), ""); });
    press("fs");
    act([](std::size_t) {
        EXPECT_EQ(message_text(), "saved");
        EXPECT_EQ(row_differs_from("saved"), "");
    });
    // 4 s is 200 passes of 20 ms from the pass that saved: there, and then gone.
    wait(4000 / pace_ms - 3);
    act([](std::size_t) { EXPECT_EQ(row_differs_from("saved"), "") << "gone too early"; });
    wait(3);
    act([](std::size_t) {
        EXPECT_EQ(message_text(), "");
        EXPECT_EQ(row_differs_from_layout(), "");
    });
    play();
}

// A message that comes again while the row still shows it (a second save within the 4 s)
// is a new message: its text alone cannot tell, the count of messages shown does.
TEST_F(EditorScenario, AMessageShownAgainCountsAsANewOne) {
    std::uint32_t first = 0;
    press("fs");
    act([&](std::size_t) {
        EXPECT_EQ(message_text(), "saved");
        first = messages_shown();
        EXPECT_GE(first, 1u);
    });
    press("s");
    act([&](std::size_t) {
        EXPECT_EQ(message_text(), "saved");
        EXPECT_EQ(messages_shown(), first + 1);
    });
    wait(4000 / 20 + 2);
    act([&](std::size_t) {
        EXPECT_EQ(message_text(), "");
        EXPECT_EQ(messages_shown(), first + 1) << "the row put back is no message";
    });
    press("l");
    act([&](std::size_t) {
        EXPECT_EQ(message_text(), "loaded");
        EXPECT_EQ(messages_shown(), first + 2);
    });
    play();
}

TEST_F(EditorScenario, RowComesBackAlsoUnderThePointerAndTheCarriedTile) {
    // The pointer and a carried tile over the row while the message comes and goes: once
    // they are gone the row is as set_screen drew it.
    move(200, 185);
    act([](std::size_t) { headless::set_buttons(1); });
    wait(3);
    act([](std::size_t) {
        headless::set_buttons(0);
        ASSERT_EQ(editing().object, 1);
    });
    move(190, 130);
    press("s");
    wait(250);
    move(100, 100);
    act([](std::size_t) {
        EXPECT_EQ(message_text(), "");
        EXPECT_EQ(row_differs_from_layout(), "");
    });
    play();
}

TEST_F(EditorScenario, FailedSaveSaysWhyFromTheSystemsReason) {
    std::unique_ptr<test_support::file_size_limit> limit;
    press("p");
    act([&](std::size_t) {
        limit = std::make_unique<test_support::file_size_limit>(1000);
        headless::clear_console();
        headless::key('s');
    });
    then([&](std::size_t) {
        if (headless::keys_waiting() != 0) return false;
        limit.reset();
        return true;
    });
    act([](std::size_t) {
        // A file grown past the limit fails with EFBIG, as a full disk fails with ENOSPC.
        EXPECT_EQ(message_text(), "save: too large");
        EXPECT_EQ(row_differs_from("save: too large"), "");
        EXPECT_EQ(headless::console(), "") << "the console lines are the Parts' own";
    });
    play();
}

// The host's storage (a browser's) holds the set, or not, after the folder does: "saved"
// only once it keeps the files; otherwise the reason, and the work counts as unsaved.
struct keep_case {
    const char* what;
    int error; // what the storage answers: 0 kept
    const char* message;
};

void PrintTo(const keep_case& c, std::ostream* os) {
    *os << c.what;
}

class SaveAndStorage : public EditorScenario, public ::testing::WithParamInterface<keep_case> {};

TEST_P(SaveAndStorage, SavedIsSaidOnlyOnceTheStorageKeepsTheWholeSet) {
    const keep_case c = GetParam();
    bool asked = false;
    press("f"); // a change: the title carries the mark
    act([&](std::size_t) {
        headless::on_keep_files([&] {
            asked = true;
            // Asked after the folder holds the new set, before anything is said about it.
            EXPECT_EQ(test_support::read_file("til16-16.til"), test_support::tiles_in_memory());
            EXPECT_TRUE(std::filesystem::exists("map8-8.dat"));
            EXPECT_NE(message_text(), "saved");
            return c.error;
        });
        headless::key('s');
    });
    then([](std::size_t) { return headless::keys_waiting() == 0; });
    act([&](std::size_t) {
        EXPECT_TRUE(asked);
        EXPECT_EQ(message_text(), c.message);
        EXPECT_EQ(row_differs_from(c.message), "");
        EXPECT_LE(std::string(c.message).size(), 16u);
        EXPECT_EQ(unsaved(), c.error != 0);
        EXPECT_EQ(headless::window_title(), c.error != 0 ? "Tile Editor *" : "Tile Editor");
    });
    // Kept at the next s: saved, the mark goes.
    act([](std::size_t) {
        headless::on_keep_files(nullptr);
        headless::key('s');
    });
    then([](std::size_t) { return headless::keys_waiting() == 0; });
    act([](std::size_t) {
        EXPECT_EQ(message_text(), "saved");
        EXPECT_FALSE(unsaved());
    });
    play();
}

INSTANTIATE_TEST_SUITE_P(
    Storage, SaveAndStorage,
    ::testing::Values(keep_case{"kept", 0, "saved"},
                      keep_case{"another tab owns it", dos::storage_taken_over, "save: other tab"},
                      keep_case{"refused", dos::storage_not_kept, "save: not stored"},
                      keep_case{"full", ENOSPC, "save: disk full"}));

TEST_F(EditorScenario, ASaveThatFailsInTheFolderNeverAsksTheStorage) {
    bool asked = false;
    std::unique_ptr<test_support::file_size_limit> limit;
    press("f");
    act([&](std::size_t) {
        headless::on_keep_files([&] {
            asked = true;
            return 0;
        });
        limit = std::make_unique<test_support::file_size_limit>(1000);
        headless::key('s');
    });
    then([&](std::size_t) {
        if (headless::keys_waiting() != 0) return false;
        limit.reset();
        return true;
    });
    act([&](std::size_t) {
        EXPECT_EQ(message_text(), "save: too large");
        EXPECT_FALSE(asked) << "a set that is not in the folder is not to be kept";
    });
    play();
}

TEST_F(EditorScenario, LoadSaysLoadedOrWhichFileFailed) {
    press("l"); // only the font and the palette are there
    act([](std::size_t) { EXPECT_EQ(message_text(), "no tile file"); });
    press("s");
    press("l");
    act([](std::size_t) { EXPECT_EQ(message_text(), "loaded"); });
    act([](std::size_t) {
        std::filesystem::rename("map8-8.dat", "map8-8.dat.kept");
        headless::key('l');
    });
    wait(2);
    act([](std::size_t) { EXPECT_EQ(message_text(), "no map file"); });
    act([](std::size_t) {
        std::filesystem::remove("mode13h.pal");
        std::filesystem::create_directory("mode13h.pal");
        headless::clear_console();
        headless::key('l');
    });
    wait(2);
    act([](std::size_t) {
        EXPECT_EQ(message_text(), "no map file") << "the first failure in load order";
        std::filesystem::copy_file("map8-8.dat.kept", "map8-8.dat");
        headless::key('l');
    });
    wait(2);
    act([](std::size_t) {
        EXPECT_EQ(message_text(), ".pal: not a file");
        std::filesystem::remove("mode13h.pal");
        headless::key('l');
    });
    wait(2);
    act([](std::size_t) { EXPECT_EQ(message_text(), "no palette file"); });
    play();
}

TEST(ReasonText, NamesTheCommonReasonsInTenCharactersAtMost) {
    const std::pair<int, const char*> table[] = {
        {ENOSPC, "disk full"},
        {EDQUOT, "disk full"},
        {EACCES, "denied"},
        {EPERM, "denied"},
        {EROFS, "read-only"},
        {EFBIG, "too large"},
        {EIO, "I/O error"},
        {ENOENT, "not found"},
        {EISDIR, "a folder"},
        {EMFILE, "too many"},
        {ENAMETOOLONG, "long name"},
        {dos::storage_taken_over, "other tab"},
        {dos::storage_not_kept, "not stored"},
    };
    for (auto [error, text] : table) {
        EXPECT_EQ(reason_text(error), text) << error;
        EXPECT_LE(std::string("save: ").size() + reason_text(error).size(), 16u);
    }
    EXPECT_EQ(reason_text(ENOEXEC), "error " + std::to_string(ENOEXEC));
}

TEST_F(EditorScenario, EscWithUnsavedChangesAsksAndASecondEscQuits) {
    press("f");
    press({27});
    act([](std::size_t) {
        EXPECT_EQ(message_text(), "Esc again: quit");
        EXPECT_EQ(row_differs_from("Esc again: quit"), "");
        EXPECT_FALSE(quit_confirmed());
    });
    // Any other key takes the question back, and the row is the layout's again.
    press("q");
    act([](std::size_t) {
        EXPECT_EQ(message_text(), "");
        EXPECT_EQ(row_differs_from_layout(), "");
    });
    press({27});
    // The question lapses after 4 s: an Esc then asks again.
    wait(4000 / 20 + 2);
    act([](std::size_t) { EXPECT_EQ(message_text(), ""); });
    press({27});
    act([](std::size_t) { EXPECT_EQ(message_text(), "Esc again: quit"); });
    // The second Esc within 4 s quits; the script's own Esc comes after it and is not read.
    act([this](std::size_t) {
        script_done = second_esc = true; // this Esc is the script's last key
        headless::key(27);
    });
    // The next frame is presented before the key is read; there is none after it.
    then([n = 0](std::size_t) mutable {
        if (++n == 2) ADD_FAILURE() << "the second Esc did not end the run";
        return n == 2;
    });
    play();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(editing().key, 27);
}

TEST_F(EditorScenario, EscWithNothingUnsavedQuitsAtOnce) {
    press("fs");
    act([this](std::size_t) {
        script_done = second_esc = true; // this Esc is the script's last key
        headless::key(27);
    });
    then([n = 0](std::size_t) mutable {
        if (++n == 2) ADD_FAILURE() << "one Esc did not end the run";
        return n == 2;
    });
    play();
    EXPECT_EQ(status, 0);
}

// After l the saved state is what the files hold: a file shorter than its format leaves the
// rest of the document on no disk, and a longer one is more than s leaves of it, so the
// title keeps the mark and Esc asks, until s writes them whole.
struct load_case {
    const char* what;
    const char* name;
    std::size_t size, format_bytes;          // of the file l reads, and of its format
    std::vector<int> keys;                   // before l
    std::vector<std::pair<int, int>> clicks; // before l, after the keys
};

void PrintTo(const load_case& c, std::ostream* os) {
    *os << c.what;
}

class LoadAndMark : public EditorScenario, public ::testing::WithParamInterface<load_case> {};

TEST_P(LoadAndMark, AFileNotOfItsFormatsSizeLeavesTheWorkUnsavedUntilS) {
    const load_case c = GetParam();
    const bool whole = c.size == c.format_bytes;
    act([&](std::size_t) {
        test_support::write_file("til16-16.til", test_support::sequence(65536, 3, 1));
        test_support::write_file("map8-8.dat", test_support::sequence(64, 5, 9));
        test_support::write_file("mode13h.pal", test_support::sequence(768, 7, 2));
        test_support::write_file(c.name, test_support::sequence(c.size, 11, 4));
    });
    press(c.keys);
    for (auto [x, y] : c.clicks) click(x, y);
    press("l");
    act([&](std::size_t) {
        EXPECT_EQ(message_text(), "loaded");
        EXPECT_EQ(unsaved(), !whole);
        EXPECT_EQ(headless::window_title(), whole ? "Tile Editor" : "Tile Editor *");
    });
    if (whole) return play(); // the script's one Esc quits
    press({27});
    act([](std::size_t) {
        EXPECT_EQ(message_text(), quit_question);
        EXPECT_FALSE(quit_confirmed());
        headless::clear_console();
    });
    press("s");
    act([&](std::size_t) {
        EXPECT_EQ(headless::console(), "") << "what l read is known: no question";
        EXPECT_EQ(message_text(), "saved");
        EXPECT_FALSE(unsaved());
        EXPECT_EQ(headless::window_title(), "Tile Editor");
        EXPECT_EQ(test_support::read_file(c.name).size(), c.format_bytes);
    });
    play();
}

// Color 1 chosen, then the top of the red bar: red 63.
const std::vector<std::pair<int, int>> color_1_edit = {
    {scenario::swatch_x(1) + 1, scenario::swatch_y(1) + 1}, {145, 134}};
const std::vector<int> tile_5_filled = {'.', '.', '.', '.', '.', 'f'};

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadAndMark,
    ::testing::Values(
        load_case{
            "tile_5_edited_then_a_short_tile_set", "til16-16.til", 1024, 65536, tile_5_filled, {}},
        load_case{"a_short_tile_set_alone", "til16-16.til", 1024, 65536, {}, {}},
        load_case{"color_1_edited_then_a_3_byte_palette", "mode13h.pal", 3, 768, {}, color_1_edit},
        load_case{"a_short_map", "map8-8.dat", 10, 64, {}, {}},
        load_case{"a_70000_byte_tile_set", "til16-16.til", 70000, 65536, {}, {}},
        load_case{"a_longer_palette", "mode13h.pal", 800, 768, {}, {}},
        load_case{"whole_files_after_edits", "til16-16.til", 65536, 65536, tile_5_filled,
                  color_1_edit}),
    [](const auto& info) { return std::string(info.param.what); });
