// tilekit on Windows with names beyond the legacy code page: the program is started with a
// UTF-16 command line, as Explorer and the console start it, and the files it makes are
// looked for by their UTF-16 names.
#include "tests/tools/support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tilekit_test;
using tilekit::palette;
using tilekit::tile_set;

struct run_outcome {
    DWORD status = 0;
    std::string messages; // standard output and standard error, as the program wrote them
};

// The program's path as this process opens it: the build gives Wine's Unix path, which is
// the same file on Wine's drive Z:.
std::wstring program_path() {
    std::wstring path = fs::path(TILEKIT_PROGRAM).wstring();
    if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
    return path;
}

// Runs tilekit with `words` (UTF-16), in the current folder, to the end.
run_outcome run_tilekit(const std::wstring& words) {
    std::wstring command = L"\"" + program_path() + L"\" " + words;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE messages = CreateFileW(L"messages.txt", GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(messages, INVALID_HANDLE_VALUE);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = start.hStdError = messages;
    PROCESS_INFORMATION child{};
    run_outcome outcome;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &start, &child)) {
        ADD_FAILURE() << "cannot start tilekit: error " << GetLastError();
        CloseHandle(messages);
        return outcome;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &outcome.status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(messages);
    outcome.messages = read_text(L"messages.txt");
    return outcome;
}

// A name in each of several scripts, as UTF-16 for the command line and the file system
// and as the UTF-8 the program prints.
struct name_case {
    const char* script; // the test's name
    const wchar_t* wide;
    const char* utf8;
};
const name_case names[] = {
    {"Latin", L"caf\u00e9", "caf\xc3\xa9"},
    {"Japanese", L"\u65e5\u672c\u8a9e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
    {"Greek", L"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac",
     "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac"},
    {"Emoji", L"\U0001F3A8 art", "\xf0\x9f\x8e\xa8 art"}, // a pair of surrogates, and a space
};

// Tests name the script, not the bytes of the case.
void PrintTo(const name_case& c, std::ostream* out) {
    *out << c.script;
}

class WindowsNames : public testing::TestWithParam<name_case> {};

TEST_P(WindowsNames, PaletteExportAndImportKeepTheName) {
    scratch_folder folder;
    const std::wstring name = GetParam().wide;
    const palette pal = distinct_palette();
    write_bytes(name + L".pal", bytes(pal.begin(), pal.end()));

    const run_outcome exported =
        run_tilekit(L"palette export -p \"" + name + L".pal\" -o \"" + name + L".gpl\"");
    ASSERT_EQ(exported.status, 0u) << exported.messages;
    ASSERT_TRUE(fs::is_regular_file(name + L".gpl"));
    // The palette is named for its file, in UTF-8 as GIMP reads it.
    EXPECT_NE(read_text(name + L".gpl").find(std::string("Name: ") + GetParam().utf8 + "\n"),
              std::string::npos)
        << read_text(name + L".gpl");

    const run_outcome imported =
        run_tilekit(L"palette import \"" + name + L".gpl\" -o \"" + name + L" back.pal\"");
    ASSERT_EQ(imported.status, 0u) << imported.messages;
    EXPECT_EQ(read_bytes(name + L" back.pal"), bytes(pal.begin(), pal.end()));
}

TEST_P(WindowsNames, TilesExportAndImportRoundTrip) {
    scratch_folder folder;
    const std::wstring name = GetParam().wide;
    const palette pal = distinct_palette();
    const tile_set tiles = patterned_tiles();
    write_bytes(name + L".pal", bytes(pal.begin(), pal.end()));
    write_bytes(name + L".til", bytes(tiles.begin(), tiles.end()));

    const std::wstring files = L" -p \"" + name + L".pal\" ";
    const run_outcome exported =
        run_tilekit(L"tiles export -t \"" + name + L".til\"" + files + L"-o \"" + name + L".png\"");
    ASSERT_EQ(exported.status, 0u) << exported.messages;
    ASSERT_TRUE(fs::is_regular_file(name + L".png"));

    const run_outcome imported =
        run_tilekit(L"tiles import \"" + name + L".png\"" + files + L"-o \"" + name + L"2.til\"");
    ASSERT_EQ(imported.status, 0u) << imported.messages;
    EXPECT_EQ(read_bytes(name + L"2.til"), bytes(tiles.begin(), tiles.end()));
    // Nothing else was made, under this name or a garbled one.
    std::vector<std::wstring> made;
    for (const fs::directory_entry& e : fs::directory_iterator(folder.path()))
        made.push_back(e.path().filename().wstring());
    std::vector<std::wstring> expected{name + L".pal", name + L".png", name + L".til",
                                       name + L"2.til", L"messages.txt"};
    std::sort(made.begin(), made.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected);
}

TEST_P(WindowsNames, MessagesNameTheFileInUtf8) {
    scratch_folder folder;
    const std::wstring name = GetParam().wide;
    const run_outcome refused = run_tilekit(L"palette import \"" + name + L".gpl\" -o out.pal");
    EXPECT_EQ(refused.status, 1u);
    EXPECT_NE(refused.messages.find(std::string(GetParam().utf8) + ".gpl: "), std::string::npos)
        << refused.messages;
    EXPECT_FALSE(fs::exists("out.pal"));
}

INSTANTIATE_TEST_SUITE_P(Scripts, WindowsNames, testing::ValuesIn(names),
                         [](const testing::TestParamInfo<name_case>& c) {
                             return std::string(c.param.script);
                         });

} // namespace
