// Where the Windows program's messages go when it may have no console: the choice between
// the standard handles, the parent's console and a message box, what the box says, and the
// keeping of everything written to standard output and standard error until the end, with
// the box itself replaced by a recorder.
#include "platform/sdl/sdl_os.h"
#include "platform/sdl/sdl_os_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sdl_os::message_place;

//------------------------------------------------------------------------------------
// The choice
//------------------------------------------------------------------------------------
int attach_tries = 0;
// Stands in for a successful attach to the parent's console, and counts the call so that a test
// can tell asking from not asking.
bool attach_works() {
    ++attach_tries;
    return true;
}
bool attach_fails() {
    ++attach_tries;
    return false;
}

TEST(MessagePlace, AConsoleOrARedirectionRulesOutTheBox) {
    struct row {
        bool out, err, attaches;
        message_place want;
        int tries; // whether the parent's console is asked for
    };
    // With standard output usable, the answer is stream and no attach is tried, whatever the other
    // two columns say. Without it, the parent's console is asked for once and wins if it attaches,
    // even over a usable standard error. Only when that fails does standard error decide between
    // stream and box.
    const row rows[] = {
        {true, true, false, message_place::stream, 0},
        {true, false, false, message_place::stream, 0},
        {true, false, true, message_place::stream, 0},
        {false, true, true, message_place::console, 1},
        {false, false, true, message_place::console, 1},
        {false, true, false, message_place::stream, 1}, // standard error redirected alone
        {false, false, false, message_place::box, 1},   // a double click
    };
    for (const row& r : rows) {
        // The counter is a global shared by both attach functions, so each row has to start it
        // from zero.
        attach_tries = 0;
        EXPECT_EQ(
            sdl_os::choose_message_place(r.out, r.err, r.attaches ? attach_works : attach_fails),
            r.want)
            << "out " << r.out << ", err " << r.err << ", console " << r.attaches;
        EXPECT_EQ(attach_tries, r.tries) << "out " << r.out << ", err " << r.err;
    }
}

TEST(MessagePlace, FilesPipesAndDevicesLeadSomewhere) {
    wchar_t folder[MAX_PATH + 1] = {}, name[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, folder), 0u);
    ASSERT_NE(GetTempFileNameW(folder, L"tst", 0, name), 0u);
    // GetTempFileNameW with 0 as its number has already created the file, so CREATE_ALWAYS opens
    // it again emptied. Closing the handle at the end of the test deletes it.
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);

    EXPECT_TRUE(sdl_os::leads_somewhere(file));
    EXPECT_TRUE(sdl_os::leads_somewhere(write_end));
    EXPECT_TRUE(sdl_os::leads_somewhere(nul));
    // GetStdHandle can return either value: null when the process has no such handle,
    // INVALID_HANDLE_VALUE when the call fails.
    EXPECT_FALSE(sdl_os::leads_somewhere(nullptr));
    EXPECT_FALSE(sdl_os::leads_somewhere(INVALID_HANDLE_VALUE));
    for (HANDLE h : {file, read_end, write_end, nul}) CloseHandle(h);
}

//------------------------------------------------------------------------------------
// The box's text
//------------------------------------------------------------------------------------
std::string numbered_lines(int first, int last) {
    std::string t;
    for (int i = first; i <= last; ++i) t += "line " + std::to_string(i) + "\n";
    return t;
}

// Widens byte by byte, which is right only for ASCII; the rows with other characters spell out
// their wide text instead.
std::wstring wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

TEST(MessageBoxText, LinesEndsAndLength) {
    const int most = sdl_os::box_lines;
    struct row {
        std::string written;
        std::wstring want;
    };
    const row rows[] = {
        {"", L""},
        {"\n\n", L""},
        {"Unable to open fnt8-8.fnt for read.\n"
         "The default font is C:\\Tile Editor\\fnt8-8.fnt.\n",
         L"Unable to open fnt8-8.fnt for read.\nThe default font is C:\\Tile Editor\\fnt8-8.fnt."},
        {"one\r\ntwo\r\n\r\n", L"one\ntwo"},
        // A message without its own line end runs into the next, as on a console.
        {"Unable to open palette file for write.next\n",
         L"Unable to open palette file for write.next"},
        {"Ordner \xc2\xab"
         "Zeichnungen\xc2\xbb \xe6\x97\xa5\xe6\x9c\xac\n",
         L"Ordner \u00abZeichnungen\u00bb \u65e5\u672c"},
        {"bad \xff byte", L"bad \ufffd byte"},
        {numbered_lines(1, most),
         wide(numbered_lines(1, most - 1)) + L"line " + std::to_wstring(most)},
        {numbered_lines(1, most + 5),
         L"...\n" + wide(numbered_lines(6, most + 4)) + L"line " + std::to_wstring(most + 5)},
    };
    for (const row& r : rows) EXPECT_EQ(sdl_os::box_text(r.written), r.want) << r.written;
}

//------------------------------------------------------------------------------------
// Keeping what is written, and the one box at the end
//------------------------------------------------------------------------------------
struct shown_box {
    std::wstring text, title;
    unsigned icon;
};
// Global because the recorder is a plain function with no argument to carry a test's own state.
std::vector<shown_box> boxes;

// The strings in shown_box copy the text, so the checks can read it after the caller's buffers are
// gone.
void record_box(const wchar_t* text, const wchar_t* title, unsigned icon) {
    boxes.push_back({text, title, icon});
}

// Runs `write` with standard output and standard error kept, then ends the keeping with
// `status` and gives the streams back, so that the checks after it print where they did.
template <class Write> bool kept_run(Write write, int status) {
    // Text still in the stdio buffers has to leave for the old destination first, or it would turn
    // up among the kept messages.
    std::fflush(stdout);
    std::fflush(stderr);
    // The duplicates hold the original destinations open while descriptors 1 and 2 point
    // elsewhere.
    const int out = _dup(_fileno(stdout)), err = _dup(_fileno(stderr));
    // The Win32 standard handles are a setting apart from the C descriptors, so they are saved and
    // put back on their own.
    const HANDLE out_handle = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err_handle = GetStdHandle(STD_ERROR_HANDLE);
    boxes.clear();
    sdl_os::use_message_box(record_box);
    const bool kept = sdl_os::keep_messages();
    // When keeping cannot start, `write` is never called and `boxes` stays empty; the false result
    // then stops the test at its ASSERT_TRUE.
    if (kept) {
        write();
        sdl_os::show_kept_messages(status);
    }
    sdl_os::use_message_box(nullptr);
    _dup2(out, _fileno(stdout));
    _dup2(err, _fileno(stderr));
    _close(out);
    _close(err);
    // Done after _dup2, because the C runtime may set the standard handles itself when descriptor
    // 1 or 2 is replaced.
    SetStdHandle(STD_OUTPUT_HANDLE, out_handle);
    SetStdHandle(STD_ERROR_HANDLE, err_handle);
    return kept;
}

// Asks for the handle at the moment of writing, so it gets the one in force during the keeping,
// and goes past the stdio buffers.
void write_through_handle(DWORD which, const char* text) {
    DWORD wrote = 0;
    WriteFile(GetStdHandle(which), text, static_cast<DWORD>(std::strlen(text)), &wrote, nullptr);
}

// Mixes buffered, unbuffered and direct handle writes to both streams. The expected text is in the
// order of the calls, so output left waiting in a buffer while a later handle write went ahead
// would fail the comparison.
TEST(KeptMessages, EveryWayOfWritingEndsInOneBox) {
    ASSERT_TRUE(kept_run(
        [] {
            const char first[] = "Unable to open fnt8-8.fnt for read.\n";
            // The size less one leaves out the terminating null.
            sdl_os::console_write(first, sizeof first - 1);
            std::fprintf(stderr, "tile-editor: %s\n", "from standard error");
            std::printf("from printf %d\n", 2);
            std::fputs("from fputs\n", stdout);
            write_through_handle(STD_OUTPUT_HANDLE, "through the output handle\n");
            write_through_handle(STD_ERROR_HANDLE, "through the error handle\n");
            std::fputs("caf\xc3\xa9\n", stderr);
        },
        1));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Unable to open fnt8-8.fnt for read.\n"
                             L"tile-editor: from standard error\n"
                             L"from printf 2\n"
                             L"from fputs\n"
                             L"through the output handle\n"
                             L"through the error handle\n"
                             L"caf\u00e9");
    EXPECT_EQ(boxes[0].title, L"sdl_backend_tests");
    EXPECT_EQ(boxes[0].icon, static_cast<unsigned>(MB_ICONERROR));
}

TEST(KeptMessages, OnlyAFailureShowsABoxWithTheErrorIcon) {
    // Something is written here, so it is the status 0 alone that keeps the box away.
    ASSERT_TRUE(kept_run([] { std::puts("fnt8-8.fnt: copied the default from C:\\x"); }, 0));
    EXPECT_TRUE(boxes.empty());
    for (const int status : {1, 2}) {
        ASSERT_TRUE(
            kept_run([] { std::puts("fnt8-8.fnt: copied the default from C:\\x"); }, status));
        // kept_run empties `boxes` at its start, so the count is for this status only.
        ASSERT_EQ(boxes.size(), 1u) << status;
        EXPECT_EQ(boxes[0].text, L"fnt8-8.fnt: copied the default from C:\\x");
        EXPECT_EQ(boxes[0].icon, static_cast<unsigned>(MB_ICONERROR)) << status;
    }
}

TEST(KeptMessages, NothingWrittenShowsNoBox) {
    ASSERT_TRUE(kept_run([] {}, 1));
    EXPECT_TRUE(boxes.empty());
    // Line ends alone count as nothing: box_text turns "\n\n" into an empty string, and no box
    // follows even with a failing status.
    ASSERT_TRUE(kept_run([] { std::fputs("\n\n", stdout); }, 1));
    EXPECT_TRUE(boxes.empty());
}

TEST(KeptMessages, TheBoxIsShownOnce) {
    // The box is asked for three times, twice here and once more by kept_run. Only the first call
    // shows one, so "after the box" appears nowhere.
    ASSERT_TRUE(kept_run(
        [] {
            std::puts("first");
            sdl_os::show_kept_messages(1);
            std::puts("after the box");
            sdl_os::show_kept_messages(1);
        },
        1));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"first");
}

// Under the test runner standard output is a pipe: the program's end shows nothing, even
// after a failure, so that no automated run can wait on a box.
TEST(KeptMessages, ARedirectedRunShowsNoBox) {
    // A precondition: if standard output led nowhere, the calls below would be testing another
    // case.
    ASSERT_TRUE(sdl_os::leads_somewhere(GetStdHandle(STD_OUTPUT_HANDLE)));
    boxes.clear();
    sdl_os::use_message_box(record_box);
    // Goes through open_console and close_console instead of kept_run, so that the program's own
    // choice of place is what is tested.
    sdl_os::open_console();
    const char line[] = "Unable to open fnt8-8.fnt for read.\n";
    sdl_os::console_write(line, sizeof line - 1);
    // Status 1 with text written is what brings up a box in a kept run, so its absence here comes
    // from the redirection.
    sdl_os::close_console(1);
    sdl_os::use_message_box(nullptr);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
