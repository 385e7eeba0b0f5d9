// A set of files saved as one: the set replaces all its targets or none, a failed member
// fails the set, and a writer killed at any of its system calls (or a recovery killed at any
// of its own) leaves, after the next recovery, the whole old set or the whole new one and
// nothing else in the folder.
#include "kit/datafile.h"
#include "kit/safe_write.h"
#include "kit/save_set.h"
#include "tests/support/files.h"
#include "tests/support/save_members.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/syscall_stops.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::run_until_syscall;
using test_support::scratch_folder;
using test_support::write_file;
using bytes = std::vector<std::uint8_t>;
using contents = std::map<std::string, bytes>;

const char* const record = ".tile-editor-save";
const char* const files[] = {"til16-16.til", "map8-8.dat", "mode13h.pal"};

bytes text(const char* t) {
    return bytes(t, t + std::char_traits<char>::length(t));
}

// Every entry of the folder with its bytes; a folder as "<folder>".
contents folder_contents() {
    contents all;
    for (const auto& e : fs::directory_iterator("."))
        all[e.path().filename().string()] =
            e.is_directory() ? text("<folder>") : read_file(e.path());
    return all;
}

// Names, sizes and first bytes, for failure messages.
std::string describe(const contents& c) {
    std::string out;
    for (const auto& [name, b] : c)
        out += " " + name + " (" + std::to_string(b.size()) + " bytes" +
               (b.empty() ? "" : ", first " + std::to_string(b[0])) + ")";
    return out;
}

// Two sets that differ in every file, with sizes of the real formats.
contents set_of(std::uint8_t fill) {
    return {{files[0], bytes(65536, fill)},
            {files[1], bytes(64, static_cast<std::uint8_t>(fill + 1))},
            {files[2], bytes(768, static_cast<std::uint8_t>(fill + 2))}};
}
const contents old_set = set_of('a'), new_set = set_of('n');

void put(const contents& set) {
    for (const auto& [name, b] : set) write_file(name, b);
}

// What the editor's save does: each file staged through the safe write, then the set.
bool save_new_set() {
    safe_set_begin();
    for (const char* name : files) {
        safe_file f;
        const bytes& b = new_set.at(name);
        if (safe_open(f, name) && safe_write(f, b.data(), b.size())) safe_commit(f);
    }
    return safe_set_commit(record, nullptr, nullptr);
}

// What the next start does before it reads anything.
set_recovery recover() {
    const set_recovery r = safe_set_recover(record, test_support::editor_save_member);
    for (const char* name : files) remove_safe_temporaries(name);
    remove_safe_temporaries(record);
    return r;
}

class SaveSet : public ::testing::Test {
  protected:
    scratch_folder folder;
};

TEST_F(SaveSet, ReplacesEveryFileAndLeavesOnlyThem) {
    put(old_set);
    ASSERT_TRUE(save_new_set());
    EXPECT_TRUE(folder_contents() == new_set) << describe(folder_contents());
    EXPECT_FALSE(safe_set_open());
}

TEST_F(SaveSet, AMemberThatFailsFailsTheWholeSet) {
    // Each file in turn cannot be written: a folder stands where it should go.
    for (const char* blocked : files) {
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        put(old_set);
        fs::remove(blocked);
        fs::create_directory(blocked);
        int error = 0;
        std::string failed;
        safe_set_begin();
        for (const char* name : files) {
            safe_file f;
            const bytes& b = new_set.at(name);
            if (safe_open(f, name) && safe_write(f, b.data(), b.size())) safe_commit(f);
        }
        EXPECT_FALSE(safe_set_commit(record, &error, &failed)) << blocked;
        EXPECT_EQ(error, EISDIR) << blocked;
        EXPECT_EQ(failed, blocked);
        contents expected = old_set;
        expected[blocked] = text("<folder>");
        EXPECT_TRUE(folder_contents() == expected) << blocked << ":" << describe(folder_contents());
    }
}

TEST_F(SaveSet, AbandonedSetReplacesNothing) {
    put(old_set);
    safe_set_begin();
    safe_file f;
    ASSERT_TRUE(safe_open(f, files[0]) && safe_write(f, "x", 1) && safe_commit(f));
    EXPECT_TRUE(read_file(files[0]) == old_set.at(files[0])); // staged, not in place
    safe_set_abandon();
    EXPECT_TRUE(folder_contents() == old_set) << describe(folder_contents());
}

// Files the caller staged, put in place as one set: old and new targets, through a link,
// and with nothing left but the targets.
TEST_F(SaveSet, StagedFilesArePutInPlaceAsOne) {
    write_file("a", text("old a"));
    write_file("real-b", text("old b"));
    fs::create_symlink("real-b", "b");
    safe_stage set;
    const char* const targets[] = {"a", "b", "c"};
    for (const char* target : targets) {
        const std::string t = std::string("new ") + target;
        safe_file f;
        ASSERT_TRUE(safe_open(f, target) && safe_write(f, t.data(), t.size()) && safe_finish(f));
        set.members.push_back(f);
    }
    std::string failed = "none";
    EXPECT_TRUE(safe_set_commit_staged(record, std::move(set), nullptr, &failed));
    EXPECT_EQ(failed, "none");
    EXPECT_TRUE(read_file("a") == text("new a"));
    EXPECT_TRUE(read_file("real-b") == text("new b"));
    EXPECT_TRUE(fs::is_symlink("b"));
    EXPECT_TRUE(read_file("c") == text("new c"));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"a", "b", "c", "real-b"}));
}

// A staged file lost before the set is committed (another program, a failing disk): no
// target is replaced, and no temporary is left.
TEST_F(SaveSet, AStagedFileLostBeforeTheCommitReplacesNothing) {
    write_file("a", text("old a"));
    write_file("c", text("old c"));
    safe_stage set;
    for (const char* target : {"a", "b", "c", "d"}) {
        safe_file f;
        ASSERT_TRUE(safe_open(f, target) && safe_write(f, "new", 3) && safe_finish(f));
        set.members.push_back(f);
    }
    ASSERT_EQ(::unlink(set.members[2].temporary.c_str()), 0);
    int error = 0;
    std::string failed;
    EXPECT_FALSE(safe_set_commit_staged(record, std::move(set), &error, &failed));
    EXPECT_EQ(failed, "c");
    EXPECT_NE(error, 0);
    EXPECT_TRUE(read_file("a") == text("old a"));
    EXPECT_TRUE(read_file("c") == text("old c"));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"a", "c"}));
}

TEST_F(SaveSet, RecoveryTable) {
    // Hand-made states a crash can leave; what the next start must make of them.
    struct case_ {
        const char* what;
        std::function<void()> make;
        set_recovery result;
        const contents* expected;
    };
    const case_ cases[] = {
        {"nothing pending", [] { put(old_set); }, set_recovery::none, &old_set},
        {"stray temporaries only",
         [] {
             put(old_set);
             write_file(".til16-16.til.tmp-abc123", text("half"));
             write_file(".mode13h.pal.tmp-ZZZ999", text("half"));
             write_file("..tile-editor-save.tmp-q1w2e3", text("half")); // the record's own
         },
         set_recovery::none, &old_set},
        {"a damaged record",
         [] {
             put(old_set);
             write_file(record, text("tile editor save set 1\n3:abc\n"));
             write_file(".map8-8.dat.tmp-abcdef", text("half"));
         },
         set_recovery::rolled_back, &old_set},
    };
    for (const case_& c : cases) {
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        c.make();
        EXPECT_EQ(recover(), c.result) << c.what;
        EXPECT_TRUE(folder_contents() == *c.expected)
            << c.what << ":" << describe(folder_contents());
    }
}

TEST_F(SaveSet, TemporariesOfOtherNamesAreLeftAlone) {
    put(old_set);
    write_file(".other.png.tmp-abc123", text("someone else's"));
    write_file(".til16-16.til.tmp-abc123", text("ours"));
    write_file(".til16-16.til.tmp-abc12", text("not the form"));
    recover();
    contents expected = old_set;
    expected[".other.png.tmp-abc123"] = text("someone else's");
    expected[".til16-16.til.tmp-abc12"] = text("not the form");
    EXPECT_TRUE(folder_contents() == expected) << describe(folder_contents());
}

// The writer killed before each of its system calls in turn; then the next start.
TEST_F(SaveSet, KilledAtEverySystemCallTheNextStartSeesTheWholeOldOrNewSet) {
    put(old_set);
    const long total = run_until_syscall([] { save_new_set(); }, 0);
    ASSERT_GT(total, 20);
    ASSERT_TRUE(folder_contents() == new_set) << describe(folder_contents()); // uninterrupted
    int old_seen = 0, new_seen = 0, mixed = 0, stray = 0, rolled_forward = 0;
    for (long n = 1; n <= total; ++n) {
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        put(old_set);
        run_until_syscall([] { save_new_set(); }, n);
        if (recover() == set_recovery::rolled_forward) ++rolled_forward;
        const auto after = folder_contents();
        contents data;
        for (const char* name : files)
            if (after.count(name)) data[name] = after.at(name);
        if (data == old_set)
            ++old_seen;
        else if (data == new_set)
            ++new_seen;
        else
            ++mixed;
        if (after.size() != 3) ++stray;
        EXPECT_TRUE(data == old_set || data == new_set) << "killed at system call " << n;
        EXPECT_EQ(after.size(), 3u) << "killed at system call " << n;
    }
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(stray, 0);
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0);
    EXPECT_GT(rolled_forward, 0);
    std::printf("save set: %ld kill points, %d old set, %d new set (%d rolled forward), %d mixed, "
                "%d with stray files\n",
                total, old_seen, new_seen, rolled_forward, mixed, stray);
}

// A recovery killed before each of its own system calls, from every state a killed save
// leaves with its record in place; then the next start again.
TEST_F(SaveSet, ARecoveryKilledAtEverySystemCallIsFinishedByTheNext) {
    put(old_set);
    const long total = run_until_syscall([] { save_new_set(); }, 0);
    int states = 0, kills = 0;
    for (long n = 1; n <= total; ++n) {
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        put(old_set);
        run_until_syscall([] { save_new_set(); }, n);
        if (!fs::exists(record)) continue;
        ++states;
        const auto left = folder_contents();
        const long steps = run_until_syscall([] { recover(); }, 0);
        for (long m = 1; m <= steps; ++m) {
            for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
            for (const auto& [name, b] : left) write_file(name, b);
            run_until_syscall([] { recover(); }, m);
            ++kills;
            recover();
            EXPECT_TRUE(folder_contents() == new_set)
                << "save killed at " << n << ", recovery killed at " << m << ":"
                << describe(folder_contents());
        }
    }
    EXPECT_GT(states, 0);
    std::printf("recovery: %d states with a record, %d recoveries killed\n", states, kills);
}

} // namespace
