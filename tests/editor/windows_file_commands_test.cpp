// The s key on Windows: a file that another program is reading is still replaced.
#include "scenario.h"
#include "tests/support/document_bytes.h"
#include "tests/support/files.h"

#include <windows.h>

using scenario::EditorScenario;

namespace {

using test_support::bytes, test_support::new_document, test_support::sequence,
    test_support::tiles_in_memory;

const bytes old_tiles = sequence(65536, 3, 1);
const bytes old_map = sequence(64, 5, 9);
const bytes old_palette = sequence(768, 7, 2);

const std::set<std::string> data_files = {"fnt8-8.fnt", "mode13h.pal", "til16-16.til",
                                          "map8-8.dat"};

void write_old_files() {
    fixture::write_file("til16-16.til", old_tiles);
    fixture::write_file("map8-8.dat", old_map);
    fixture::write_file("mode13h.pal", old_palette);
}

TEST_F(EditorScenario, AFileBeingReadByAnotherProgramIsStillSaved) {
    HANDLE reader = INVALID_HANDLE_VALUE;
    act([](std::size_t) { write_old_files(); });
    press("l");
    act([&](std::size_t) {
        // Opened as a viewer that lets others replace what it shows.
        reader = CreateFileW(L"til16-16.til", GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        new_document();
        headless::clear_console();
    });
    press("s");
    act([&](std::size_t) {
        EXPECT_EQ(headless::console(), "") << "no failure to tell";
        EXPECT_EQ(fixture::read_file("til16-16.til"), tiles_in_memory());
        bytes seen(65536);
        DWORD n = 0;
        EXPECT_TRUE(ReadFile(reader, seen.data(), 65536, &n, nullptr));
        EXPECT_EQ(n, 65536u);
        EXPECT_EQ(seen, old_tiles) << "the reader keeps the file it opened";
        CloseHandle(reader);
        // Where the old file had to step aside for the new one, it goes with its reader.
        EXPECT_EQ(scenario::folder(), data_files);
    });
    play();
}

} // namespace
