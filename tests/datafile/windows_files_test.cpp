// The safe write and the save set on Windows: the same all-or-nothing promise as on POSIX,
// with what only Windows has: the read-only attribute, readers that share a file with a
// save, UTF-8 names that reach the system as UTF-16, and a folder held by a handle.
#include "kit/datafile.h"
#include "kit/host_files.h"
#include "kit/safe_write.h"
#include "kit/save_set.h"
#include "tests/support/files.h"
#include "tests/support/save_members.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::scratch_folder;
using test_support::write_file;
using bytes = std::vector<std::uint8_t>;

bytes filled(std::size_t n, std::uint8_t value) {
    return bytes(n, value);
}

// The names in the scratch folder as the system lists them, made UTF-8 by this test itself.
std::set<std::string> listed_names() {
    std::set<std::string> names;
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW(L".\\*", &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring w = entry.cFileName;
        if (w == L"." || w == L"..") continue;
        char utf8[MAX_PATH * 4];
        const int n =
            WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
        names.insert(std::string(utf8, n > 0 ? static_cast<std::size_t>(n - 1) : 0));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

void set_read_only(const char* name, bool on) {
    const std::wstring w = fs::path(name).wstring();
    const DWORD a = GetFileAttributesW(w.c_str());
    ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(SetFileAttributesW(w.c_str(), on ? (a | FILE_ATTRIBUTE_READONLY)
                                                 : (a & ~DWORD{FILE_ATTRIBUTE_READONLY})));
}

constexpr const char* set_files[] = {"til16-16.til", "map8-8.dat", "mode13h.pal"};
constexpr std::size_t set_sizes[] = {65536, 64, 768};

// What the editor's s key does: the three files staged, then put in place as one set.
bool save_set_of(std::uint8_t fill, int& error, std::string& failed) {
    safe_set_begin();
    for (std::size_t i = 0; i < 3; ++i) {
        safe_file f;
        const bytes b = filled(set_sizes[i], fill);
        if (safe_open(f, set_files[i]) && safe_write(f, b.data(), b.size())) safe_commit(f);
    }
    return safe_set_commit(".save-set", &error, &failed);
}

void put_old_set() {
    for (std::size_t i = 0; i < 3; ++i) write_file(set_files[i], filled(set_sizes[i], 'o'));
}

void expect_old_set(const char* when) {
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(read_file(set_files[i]), filled(set_sizes[i], 'o'))
            << set_files[i] << " " << when;
}

//------------------------------------------------------------------------------------
// A save cut short
//------------------------------------------------------------------------------------
TEST(WindowsFiles, AWriteCutShortLeavesTheOldFileWholeAndNoTemporary) {
    scratch_folder folder;
    write_file("f.bin", filled(4096, 'o'));
    safe_file f;
    ASSERT_TRUE(safe_open(f, "f.bin"));
    const bytes half = filled(2048, 'n');
    ASSERT_TRUE(safe_write(f, half.data(), half.size()));
    EXPECT_EQ(folder.names().size(), 2u) << "the temporary sits beside the target";
    safe_abandon(f); // the save stops here, as a failed write stops it
    EXPECT_EQ(read_file("f.bin"), filled(4096, 'o'));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"f.bin"});
}

TEST(WindowsFiles, ASetWhoseLastMemberCannotBePutInPlaceReplacesNone) {
    scratch_folder folder;
    put_old_set();
    // A folder where the palette should go: its rename could only fail after the others.
    fs::remove("mode13h.pal");
    fs::create_directory("mode13h.pal");
    int error = 0;
    std::string failed;
    EXPECT_FALSE(save_set_of('n', error, failed));
    EXPECT_EQ(error, EISDIR) << std::strerror(error);
    EXPECT_EQ(read_file("til16-16.til"), filled(65536, 'o'));
    EXPECT_EQ(read_file("map8-8.dat"), filled(64, 'o'));
    EXPECT_EQ(listed_names(), (std::set<std::string>{"til16-16.til", "map8-8.dat", "mode13h.pal"}))
        << "no temporary and no record stays";
}

TEST(WindowsFiles, ASetStoppedAfterItsRecordIsFinishedByRecovery) {
    scratch_folder folder;
    put_old_set();
    // Everything up to the renames, then the process is gone: the record and the staged
    // files stay, as a kill would leave them.
    safe_stage staged;
    for (std::size_t i = 0; i < 3; ++i) {
        safe_file f;
        const bytes b = filled(set_sizes[i], 'n');
        ASSERT_TRUE(safe_open(f, set_files[i]) && safe_write(f, b.data(), b.size()) &&
                    safe_finish(f));
        staged.members.push_back(f);
    }
    // The record the commit writes, with the member renames then refused by a reader that
    // shares no deleting: only the record is in place when the save stops.
    const std::wstring blocked = fs::path(set_files[2]).wstring();
    const HANDLE reader = CreateFileW(blocked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    int error = 0;
    std::string failed;
    const bool committed = safe_set_commit_staged(".save-set", staged, &error, &failed);
    CloseHandle(reader);
    if (committed) GTEST_SKIP() << "this system renames over a file open without sharing";
    EXPECT_TRUE(fs::exists(".save-set")) << "a failure after the record keeps it";
    EXPECT_EQ(safe_set_recover(".save-set", test_support::editor_save_member),
              set_recovery::rolled_forward);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(read_file(set_files[i]), filled(set_sizes[i], 'n')) << set_files[i];
    EXPECT_EQ(listed_names(), (std::set<std::string>{"til16-16.til", "map8-8.dat", "mode13h.pal"}));
}

// Run only by the test below, in a process of its own: saves set after set, each of one
// byte value throughout (1, 2, 3, ...), in the current folder, until it is killed.
TEST(WindowsFiles, DISABLED_SavesSetsUntilKilled) {
    for (unsigned generation = 1;; ++generation) {
        int error = 0;
        std::string failed;
        ASSERT_TRUE(save_set_of(static_cast<std::uint8_t>(generation), error, failed))
            << failed << ": " << std::strerror(error);
        if (generation == 1) write_file("started", {});
    }
}

// The one byte value all three files hold, or -1 when they are not one whole set.
int whole_set_value() {
    int value = -1;
    for (std::size_t i = 0; i < 3; ++i) {
        const bytes b = read_file(set_files[i]);
        if (b.size() != set_sizes[i]) return -1;
        for (std::uint8_t v : b)
            if (v != b[0]) return -1;
        if (i > 0 && b[0] != value) return -1;
        value = b[0];
    }
    return value;
}

TEST(WindowsFiles, ASaveKilledAtAnyMomentLeavesOneWholeSet) {
    scratch_folder folder;
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_also_run_disabled_tests"
                           L" --gtest_filter=WindowsFiles.DISABLED_SavesSetsUntilKilled";
    int kills = 0, previous = 0;
    // Each kill lands at another moment of a save: the first after the first set, the
    // others after more and more sets.
    for (DWORD wait_ms = 0; wait_ms <= 60; wait_ms += 10) {
        std::filesystem::remove("started");
        STARTUPINFOW start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION child{};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                   CREATE_NO_WINDOW, nullptr, nullptr, &start, &child));
        while (!std::filesystem::exists("started") &&
               WaitForSingleObject(child.hProcess, 5) == WAIT_TIMEOUT) {}
        Sleep(wait_ms);
        TerminateProcess(child.hProcess, 9);
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        ++kills;
        // What the next start does: finish or drop the set, then sweep the temporaries.
        const set_recovery r = safe_set_recover(".save-set", test_support::editor_save_member);
        EXPECT_NE(r, set_recovery::failed) << "kill " << kills;
        remove_safe_temporaries_in(".");
        remove_safe_temporaries(".save-set");
        const int value = whole_set_value();
        EXPECT_GT(value, 0) << "kill " << kills << ": not one whole set";
        EXPECT_EQ(listed_names(),
                  (std::set<std::string>{"til16-16.til", "map8-8.dat", "mode13h.pal", "started"}))
            << "kill " << kills;
        previous = value;
    }
    EXPECT_GT(previous, 0);
}

//------------------------------------------------------------------------------------
// Read-only files
//------------------------------------------------------------------------------------
TEST(WindowsFiles, TheReadOnlyAttributeMakesAFileReadOnly) {
    scratch_folder folder;
    write_file("f.bin", filled(10, 'o'));
    EXPECT_FALSE(host_read_only("f.bin"));
    set_read_only("f.bin", true);
    EXPECT_TRUE(host_read_only("f.bin"));
    EXPECT_FALSE(host_read_only("missing.bin"));
    fs::create_directory("sub");
    EXPECT_FALSE(host_read_only("sub")) << "a folder is no read-only file";
    set_read_only("f.bin", false);
    EXPECT_FALSE(host_read_only("f.bin"));
}

TEST(WindowsFiles, ASaveOverAReadOnlyFileFailsAndKeepsIt) {
    scratch_folder folder;
    put_old_set();
    set_read_only("map8-8.dat", true);
    int error = 0;
    std::string failed;
    EXPECT_FALSE(write_file_safely("map8-8.dat", "new", 3, &error));
    EXPECT_EQ(error, EACCES) << std::strerror(error);
    // Refused before anything is put in place: the whole old set stays.
    EXPECT_FALSE(save_set_of('n', error, failed));
    EXPECT_EQ(error, EACCES) << std::strerror(error);
    EXPECT_EQ(failed, "map8-8.dat");
    set_read_only("map8-8.dat", false);
    expect_old_set("after a refused set");
    EXPECT_EQ(listed_names(), (std::set<std::string>{"til16-16.til", "map8-8.dat", "mode13h.pal"}));
}

//------------------------------------------------------------------------------------
// Readers and saves
//------------------------------------------------------------------------------------
TEST(WindowsFiles, AReaderHoldingTheFileOpenDoesNotStopASave) {
    scratch_folder folder;
    write_file("til16-16.til", filled(65536, 'o'));
    // Opened as the editor and tilekit open what they read.
    std::FILE* reader = open_data_file("til16-16.til");
    ASSERT_NE(reader, nullptr) << last_open_error();
    int error = 0;
    EXPECT_TRUE(write_file_safely("til16-16.til", filled(65536, 'n').data(), 65536, &error))
        << std::strerror(error);
    // The reader goes on reading the file it opened.
    bytes seen(65536);
    EXPECT_EQ(std::fread(seen.data(), 1, seen.size(), reader), seen.size());
    std::fclose(reader);
    EXPECT_EQ(seen, filled(65536, 'o'));
    EXPECT_EQ(read_file("til16-16.til"), filled(65536, 'n'));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"til16-16.til"});
}

TEST(WindowsFiles, ASetIsSavedWhileEachOfItsFilesIsBeingRead) {
    scratch_folder folder;
    put_old_set();
    std::vector<host_file> readers;
    for (const char* name : set_files) {
        file_facts facts;
        int error = 0;
        readers.push_back(host_open_reading(name, true, facts, error));
        ASSERT_NE(readers.back(), no_host_file) << name << ": " << std::strerror(error);
        EXPECT_EQ(facts.kind, file_kind::regular);
    }
    int error = 0;
    std::string failed;
    EXPECT_TRUE(save_set_of('n', error, failed)) << failed << ": " << std::strerror(error);
    for (host_file r : readers) host_drop(r);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(read_file(set_files[i]), filled(set_sizes[i], 'n')) << set_files[i];
}

//------------------------------------------------------------------------------------
// Names
//------------------------------------------------------------------------------------
TEST(WindowsFiles, AUtf8NameWithCharactersBeyondAsciiRoundTrips) {
    scratch_folder folder;
    const struct {
        const char* utf8;
        const wchar_t* utf16;
    } cases[] = {
        {"caf\xc3\xa9.til", L"caf\u00e9.til"}, // Latin-1 range
        {"\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0.dat", L"\u043a\u0430\u0440\u0442\u0430.dat"},
        {"\xe6\x97\xa5\xe6\x9c\xac.pal", L"\u65e5\u672c.pal"}, // CJK
        {"\xf0\x9f\x8e\xa8.bin", L"\U0001f3a8"
                                 L".bin"}, // beyond the BMP
    };
    std::set<std::string> expected;
    for (const auto& c : cases) {
        const bytes b = filled(100, static_cast<std::uint8_t>(expected.size() + 1));
        int error = 0;
        ASSERT_TRUE(write_file_safely(c.utf8, b.data(), b.size(), &error))
            << c.utf8 << ": " << std::strerror(error);
        // The system holds the name as UTF-16, not as the UTF-8 bytes taken for a code page.
        EXPECT_NE(GetFileAttributesW(c.utf16), INVALID_FILE_ATTRIBUTES) << c.utf8;
        std::string back;
        EXPECT_TRUE(read_data_bytes(c.utf8, 1000, false, back)) << c.utf8;
        EXPECT_EQ(bytes(back.begin(), back.end()), b) << c.utf8;
        std::FILE* in = open_data_file(c.utf8);
        EXPECT_NE(in, nullptr) << c.utf8;
        if (in) std::fclose(in);
        expected.insert(c.utf8);
    }
    EXPECT_EQ(listed_names(), expected);
    std::vector<std::string> names;
    ASSERT_TRUE(host_folder_names(".", names));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
}

TEST(WindowsFiles, TheLeftoversOfANonAsciiNameAreFoundAndRemoved) {
    scratch_folder folder;
    const char* name = "\xc3\xa9t\xc3\xa9.til"; // "été.til"
    ASSERT_TRUE(write_file_safely(name, "old", 3, nullptr));
    safe_file f;
    ASSERT_TRUE(safe_open(f, name));
    ASSERT_TRUE(safe_write(f, "new", 3));
    ASSERT_TRUE(safe_finish(f));
    const std::string temporary = f.temporary;
    f.temporary.clear(); // left behind, as by a kill
    EXPECT_EQ(listed_names().count(temporary), 1u);
    EXPECT_EQ(remove_safe_temporaries(name), 1);
    EXPECT_EQ(listed_names(), std::set<std::string>{name});
}

TEST(WindowsFiles, BackslashesSeparateFoldersToo) {
    scratch_folder folder;
    fs::create_directory("sub");
    int error = 0;
    ASSERT_TRUE(write_file_safely("sub\\f.bin", "abc", 3, &error)) << std::strerror(error);
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"sub", "sub\\f.bin"}));
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"sub\\f.bin", "sub", "f.bin"},
        {"sub/deeper\\f.bin", "sub/deeper", "f.bin"},
        {"C:\\f.bin", "C:\\", "f.bin"}, // the drive's root, not its current folder
        {"C:\\art\\f.bin", "C:\\art", "f.bin"},
        {"\\\\server\\share\\f.bin", "\\\\server\\share", "f.bin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folder_of_path(c.path), c.folder) << c.path;
        EXPECT_EQ(name_of_path(c.path), c.name) << c.path;
    }
}

//------------------------------------------------------------------------------------
// Kinds of files, links, and the folder's one writer
//------------------------------------------------------------------------------------
TEST(WindowsFiles, AFolderIsNoDataFile) {
    scratch_folder folder;
    fs::create_directory("til16-16.til");
    EXPECT_EQ(open_data_file("til16-16.til"), nullptr);
    EXPECT_EQ(last_open_error(), not_a_regular_file);
    EXPECT_EQ(open_data_file("missing.til"), nullptr);
    EXPECT_EQ(last_open_error(), ENOENT);
}

TEST(WindowsFiles, ALinkIsNotFollowedWhereLinksAreRefused) {
    scratch_folder folder;
    write_file("real.bin", filled(10, 'r'));
    // Some systems say yes and make nothing (Wine 8), others need a privilege for it.
    if (!CreateSymbolicLinkW(L"link.bin", L"real.bin",
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        GetFileAttributesW(L"link.bin") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "this system makes no symbolic links here";
    file_facts facts;
    int error = 0;
    ASSERT_TRUE(host_file_facts("link.bin", false, facts, error)) << std::strerror(error);
    EXPECT_EQ(facts.kind, file_kind::link);
    std::string got;
    EXPECT_FALSE(read_data_bytes("link.bin", 100, false, got)) << "a link is refused";
    EXPECT_TRUE(read_data_bytes("link.bin", 100, true, got)) << "and followed where asked";
    EXPECT_EQ(got, std::string(10, 'r'));
}

TEST(WindowsFiles, AFolderIsHeldByOneHolderAtATime) {
    scratch_folder folder;
    host_file first = no_host_file, second = no_host_file;
    ASSERT_EQ(host_hold_folder(".", first), folder_hold::held);
    EXPECT_EQ(host_hold_folder(".", second), folder_hold::taken);
    // The folder's files are still everyone's to read and write while it is held.
    int error = 0;
    EXPECT_TRUE(write_file_safely("f.bin", "abc", 3, &error)) << std::strerror(error);
    EXPECT_EQ(read_file("f.bin"), (bytes{'a', 'b', 'c'}));
    std::vector<std::string> names;
    EXPECT_TRUE(host_folder_names(".", names));
    EXPECT_EQ(names, std::vector<std::string>{"f.bin"});
    host_drop(first);
    EXPECT_EQ(host_hold_folder(".", second), folder_hold::held);
    host_drop(second);
    // hold_folder gives way to itself: a second hold replaces the first.
    EXPECT_TRUE(hold_folder("."));
    EXPECT_TRUE(hold_folder("."));
    release_folder();
}

} // namespace
