// The one safe write: the new file appears whole or not at all, with the old file's
// permissions, through symbolic links, and a failure names the system's reason.
#include "kit/datafile.h"
#include "kit/safe_write.h"
#include "kit/save_set.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "tests/support/permission_bits.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using test_support::file_size_limit;
using test_support::permission_bits_apply;
using test_support::scratch_folder;

using test_support::mode_of;
using test_support::read_text;
using test_support::write_text;

// The names in a folder, links as links (scratch_folder::entries sees through them).
std::set<std::string> names(const fs::path& dir = ".") {
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) found.insert(e.path().filename().string());
    return found;
}

// The names in a folder that have the form of the safe write's temporaries.
std::set<std::string> temporaries(const fs::path& dir = ".") {
    // The search goes into subfolders and gives paths relative to dir. It relies on
    // is_safe_temporary_name, which the SafeTemporaryName test checks on its own against fixed
    // names.
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (is_safe_temporary_name(e.path().filename().c_str()))
            names.insert(fs::relative(e.path(), dir).string());
    return names;
}

class SafeWrite : public ::testing::Test {
  protected:
    scratch_folder folder;
};

//------------------------------------------------------------------------------------
// Staging and committing
//------------------------------------------------------------------------------------
TEST_F(SafeWrite, CommitPutsTheNewFileInPlaceOnlyAtTheEnd) {
    // Goes through the stages in turn: written, finished, committed. f.bin is read between them,
    // and until safe_commit it has the old bytes; the new ones gather in the temporary.
    write_text("f.bin", "old contents");
    safe_file f;
    ASSERT_TRUE(safe_open(f, "f.bin"));
    ASSERT_TRUE(safe_write(f, "new", 3));
    EXPECT_EQ(read_text("f.bin"), "old contents");
    EXPECT_EQ(folder.entries().size(), 2u); // the old file and the temporary one
    EXPECT_EQ(temporaries().size(), 1u);
    ASSERT_TRUE(safe_write(f, "er", 2));
    ASSERT_TRUE(safe_finish(f));
    EXPECT_EQ(read_text("f.bin"), "old contents") << "staged is not yet in place";
    EXPECT_TRUE(safe_commit(f));
    EXPECT_EQ(safe_error(f), 0);
    EXPECT_EQ(read_text("f.bin"), "newer");
    EXPECT_EQ(folder.entries(), std::set<std::string>{"f.bin"});
}

TEST_F(SafeWrite, CommitCreatesAFileThatDidNotExist) {
    safe_file f;
    ASSERT_TRUE(safe_open(f, "n.bin"));
    ASSERT_TRUE(safe_write(f, "abc", 3));
    EXPECT_FALSE(fs::exists("n.bin"));
    EXPECT_TRUE(safe_commit(f)); // finishes a file still open
    EXPECT_EQ(read_text("n.bin"), "abc");
    EXPECT_EQ(folder.entries(), std::set<std::string>{"n.bin"});
}

TEST_F(SafeWrite, AnEmptyFileIsAFileToo) {
    write_text("f.bin", "old");
    // Starts at -1 so that the 0 found afterwards can only have been set by the call.
    int error = -1;
    ASSERT_TRUE(write_file_safely("f.bin", nullptr, 0, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(fs::file_size("f.bin"), 0u);
}

TEST_F(SafeWrite, TheTemporaryFileSitsInTheTargetsFolder) {
    fs::create_directory("sub");
    safe_file f;
    ASSERT_TRUE(safe_open(f, "sub/f.bin"));
    // A rename works only within one file system, so the temporary has to be made beside its
    // target and not in the current folder.
    EXPECT_EQ(f.temporary.rfind("sub/", 0), 0u) << f.temporary;
    EXPECT_EQ(folder.entries().size(), 2u); // sub and the temporary file in it
    EXPECT_EQ(temporaries().size(), 1u);
    EXPECT_TRUE(safe_commit(f));
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"sub", "sub/f.bin"}));
}

TEST_F(SafeWrite, AbandonRemovesTheTemporaryFileAndKeepsTheOldOne) {
    write_text("f.bin", "old contents");
    // Abandoning must work both while the temporary is still being written and after safe_finish,
    // when only the commit is missing.
    for (bool finished : {false, true}) {
        safe_file f;
        ASSERT_TRUE(safe_open(f, "f.bin"));
        ASSERT_TRUE(safe_write(f, "new", 3));
        if (finished) {
            ASSERT_TRUE(safe_finish(f));
        }
        safe_abandon(f);
        EXPECT_EQ(read_text("f.bin"), "old contents");
        EXPECT_EQ(folder.entries(), std::set<std::string>{"f.bin"}) << finished;
        EXPECT_FALSE(safe_commit(f)) << "nothing is left to commit";
        EXPECT_EQ(read_text("f.bin"), "old contents");
    }
}

// Several files saved as one: each is staged, and none is in place before all are.
TEST_F(SafeWrite, SeveralFilesAreStagedBeforeAnyIsCommitted) {
    write_text("a", "old a");
    write_text("b", "old b");
    safe_file a, b;
    ASSERT_TRUE(safe_open(a, "a") && safe_write(a, "new a", 5) && safe_finish(a));
    ASSERT_TRUE(safe_open(b, "b") && safe_write(b, "new b", 5) && safe_finish(b));
    EXPECT_EQ(read_text("a"), "old a");
    EXPECT_EQ(read_text("b"), "old b");
    EXPECT_EQ(temporaries().size(), 2u);
    // Each commit is its own step: outside a save set, a stop between these two lines would leave
    // a new and b old.
    EXPECT_TRUE(safe_commit(a));
    EXPECT_TRUE(safe_commit(b));
    EXPECT_EQ(read_text("a"), "new a");
    EXPECT_EQ(read_text("b"), "new b");
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"a", "b"}));
}

TEST_F(SafeWrite, TwoWritersOfOneTargetGetTwoTemporaries) {
    safe_file a, b;
    ASSERT_TRUE(safe_open(a, "f"));
    ASSERT_TRUE(safe_open(b, "f"));
    // With one name between them, the second writer would write into the first one's file, and the
    // first commit would take it away from under the second.
    EXPECT_NE(a.temporary, b.temporary);
    ASSERT_TRUE(safe_write(a, "a", 1) && safe_write(b, "b", 1));
    EXPECT_TRUE(safe_commit(a));
    EXPECT_TRUE(safe_commit(b));
    EXPECT_EQ(read_text("f"), "b"); // the last commit wins, whole
    EXPECT_EQ(folder.entries(), std::set<std::string>{"f"});
}

//------------------------------------------------------------------------------------
// Permissions
//------------------------------------------------------------------------------------
TEST_F(SafeWrite, TheNewFileKeepsThePermissionsOfTheOldOne) {
    // 0444 shows that the old file is replaced and not written into: its mode allows no writing,
    // but putting a new file in its place needs permission on the folder alone.
    for (mode_t mode : {0600, 0640, 0755, 0444}) {
        write_text("f.bin", "old contents");
        ASSERT_EQ(chmod("f.bin", mode), 0);
        int error = -1;
        ASSERT_TRUE(write_file_safely("f.bin", "new", 3, &error)) << std::strerror(error);
        EXPECT_EQ(read_text("f.bin"), "new");
        EXPECT_EQ(mode_of("f.bin"), mode) << std::oct << mode;
        fs::remove("f.bin");
    }
}

TEST_F(SafeWrite, ANewFileGets0644LessTheUmask) {
    struct case_ {
        mode_t umask, expected;
    };
    // The expected mode is 0644 with the umask's bits taken out. 0266 takes the owner's write bit
    // too: 0644 less 0266 is 0400, and the data must still get into the new file.
    for (const case_& c : {case_{022, 0644}, case_{077, 0600}, case_{002, 0644}, case_{0, 0644},
                           case_{0266, 0400}}) {
        const mode_t old = umask(c.umask);
        const bool ok = write_file_safely("n.bin", "abc", 3, nullptr);
        // Put back before ASSERT_TRUE, which on failure would leave the test with the umask still
        // changed for the whole process.
        umask(old);
        ASSERT_TRUE(ok);
        EXPECT_EQ(mode_of("n.bin"), c.expected) << "umask " << std::oct << c.umask;
        fs::remove("n.bin");
    }
}

// Root saving a user's file must not take it over; others cannot give files away at all.
TEST_F(SafeWrite, TheNewFileKeepsTheOwnerOfTheOldOneWhereTheProcessMayGiveIt) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    write_text("f.bin", "old contents");
    ASSERT_EQ(chown("f.bin", 1234, 5678), 0);
    // The mode is set after the owner because a change of owner can clear the set-group bit.
    ASSERT_EQ(chmod("f.bin", 02640), 0); // the set-group bit survives the change of owner
    ASSERT_TRUE(write_file_safely("f.bin", "new", 3, nullptr));
    struct stat st {};
    ASSERT_EQ(stat("f.bin", &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    // 07777 leaves out the file type but keeps the set-id and sticky bits, which 0777 would drop.
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    EXPECT_EQ(read_text("f.bin"), "new");
}

//------------------------------------------------------------------------------------
// Symbolic links
//------------------------------------------------------------------------------------
TEST_F(SafeWrite, WritingThroughALinkChangesItsTargetAndKeepsTheLink) {
    fs::create_directory("real");
    fs::create_directory("other");
    struct case_ {
        const char* link; // the name written to
        const char* points_to;
        const char* target; // the file that must change, relative to the scratch folder
    };
    // Has to outlive cases, whose second row keeps only a pointer into this string.
    const std::string absolute = (folder.path() / "real" / "abs.bin").string();
    // The third row tells two ways of reading a link apart: from other/, ../real/up.bin is
    // real/up.bin, while read from the current folder it would lead out of the scratch folder.
    const case_ cases[] = {
        {"rel.bin", "real/rel.bin", "real/rel.bin"},
        {"abs.bin", absolute.c_str(), "real/abs.bin"},
        {"other/up.bin", "../real/up.bin", "real/up.bin"}, // relative to the link's folder
    };
    for (const case_& c : cases) {
        write_text(c.target, "old");
        // 0600 differs from the 0644 a new file gets, so the mode found afterwards must come from
        // the link's target.
        ASSERT_EQ(chmod(c.target, 0600), 0);
        fs::create_symlink(c.points_to, c.link);
        int error = -1;
        ASSERT_TRUE(write_file_safely(c.link, "new", 3, &error))
            << c.link << ": " << std::strerror(error);
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.link;
        EXPECT_EQ(fs::read_symlink(c.link).string(), c.points_to);
        EXPECT_EQ(read_text(c.target), "new") << c.link;
        EXPECT_EQ(mode_of(c.target), 0600u) << c.link;
    }
    EXPECT_TRUE(temporaries().empty());
}

// Only the file at the end of the chain may change. Following a single link from two would stop at
// one and replace that link with a regular file.
TEST_F(SafeWrite, AChainOfLinksIsFollowedToTheEnd) {
    write_text("file", "old");
    fs::create_symlink("file", "one");
    fs::create_symlink("one", "two");
    ASSERT_TRUE(write_file_safely("two", "new", 3, nullptr));
    EXPECT_EQ(read_text("file"), "new");
    EXPECT_EQ(fs::read_symlink("two"), "one");
    EXPECT_EQ(fs::read_symlink("one"), "file");
    EXPECT_EQ(names(), (std::set<std::string>{"file", "one", "two"}));
}

// The target need not exist, only its folder, since the temporary is made there. Its absence must
// not be taken as a reason to replace the link.
TEST_F(SafeWrite, ALinkToAFileNotMadeYetCreatesThatFile) {
    fs::create_directory("real");
    fs::create_symlink("real/new.bin", "link");
    ASSERT_TRUE(write_file_safely("link", "abc", 3, nullptr));
    EXPECT_TRUE(fs::is_symlink("link"));
    EXPECT_EQ(read_text("real/new.bin"), "abc");
}

// a and b point at each other, so no end can be reached; both links stay and no temporary is left.
TEST_F(SafeWrite, ALoopOfLinksIsRefusedWithTheSystemsReason) {
    fs::create_symlink("b", "a");
    fs::create_symlink("a", "b");
    int error = 0;
    EXPECT_FALSE(write_file_safely("a", "x", 1, &error));
    EXPECT_EQ(error, ELOOP);
    EXPECT_EQ(names(), (std::set<std::string>{"a", "b"}));
}

//------------------------------------------------------------------------------------
// Failures
//------------------------------------------------------------------------------------
TEST_F(SafeWrite, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    write_text("f.bin", "old contents");
    const std::string big(5000, 'x');
    safe_file f;
    bool begun = false, written = false, committed = false;
    {
        // 5000 bytes cannot fit under a limit of 1000, so safe_open succeeds and safe_write fails
        // with EFBIG.
        file_size_limit limit(1000);
        begun = safe_open(f, "f.bin");
        written = begun && safe_write(f, big.data(), big.size());
        committed = begun && safe_commit(f);
    }
    ASSERT_TRUE(begun);
    EXPECT_FALSE(written);
    EXPECT_FALSE(committed);
    // safe_commit failed after safe_write did, yet the reason must still be the write's. Nor does
    // the test call safe_abandon: the failed calls have removed the temporary themselves.
    EXPECT_EQ(safe_error(f), EFBIG) << std::strerror(safe_error(f));
    EXPECT_EQ(read_text("f.bin"), "old contents");
    EXPECT_EQ(folder.entries(), std::set<std::string>{"f.bin"});
}

TEST_F(SafeWrite, WriteFileSafelyGivesTheReasonOfAFullDisk) {
    write_text("f.bin", "old contents");
    const std::string big(5000, 'x');
    int error = 0;
    bool ok = true;
    {
        file_size_limit limit(1000);
        ok = write_file_safely("f.bin", big.data(), big.size(), &error);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, EFBIG);
    EXPECT_STREQ(std::strerror(error), "File too large");
    EXPECT_EQ(read_text("f.bin"), "old contents");
    EXPECT_EQ(folder.entries(), std::set<std::string>{"f.bin"});
}

TEST_F(SafeWrite, AReadOnlyFolderLeavesTheOldFileAndNamesThePermission) {
    fs::create_directory("ro");
    write_text("ro/f.bin", "old contents");
    // 0555 takes away the right to make entries in the folder. The old file's own mode is not
    // touched, so a writer that opened it in place would succeed and fail this test.
    ASSERT_EQ(chmod("ro", 0555), 0);
    // For root the folder's mode would mean nothing; the probe below finds out whether it binds
    // the process after this.
    permission_bits_apply as_a_user;
    // (access() would not tell: for root it looks at the permitted capabilities.)
    if (const int probe = open("ro/probe", O_WRONLY | O_CREAT | O_EXCL, 0644); probe >= 0) {
        close(probe);
        unlink("ro/probe");
        GTEST_SKIP() << "permission bits do not apply to this process";
    }
    int error = 0;
    EXPECT_FALSE(write_file_safely("ro/f.bin", "new", 3, &error));
    EXPECT_EQ(error, EACCES) << std::strerror(error);
    EXPECT_EQ(read_text("ro/f.bin"), "old contents");
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"ro", "ro/f.bin"}));
}

TEST_F(SafeWrite, WritesAfterAFailureAreRefused) {
    safe_file f;
    ASSERT_TRUE(safe_open(f, "f.bin"));
    // The error is set by hand, so what is tested is the refusal alone: once it is nonzero, write,
    // finish and commit return false and do not overwrite it.
    f.error = EIO;
    EXPECT_FALSE(safe_write(f, "x", 1));
    EXPECT_FALSE(safe_finish(f));
    EXPECT_FALSE(safe_commit(f));
    EXPECT_EQ(safe_error(f), EIO) << "the first reason stays";
    safe_abandon(f);
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(SafeWrite, OpeningFailsCleanlyWithTheSystemsReason) {
    fs::create_directory("dir");
    // NAME_MAX is the limit for one name in a folder, so longest is just accepted and too_long is
    // one character over.
    const std::string longest(NAME_MAX, 'b'), too_long(NAME_MAX + 1, 'a');
    struct case_ {
        std::string name;
        int error;
    };
    for (const case_& c :
         {case_{"nodir/f.bin", ENOENT}, case_{too_long, ENAMETOOLONG}, case_{"", ENOENT}}) {
        safe_file f;
        EXPECT_FALSE(safe_open(f, c.name.c_str())) << c.name;
        EXPECT_EQ(safe_error(f), c.error) << c.name << ": " << std::strerror(safe_error(f));
        EXPECT_EQ(folder.entries(), std::set<std::string>{"dir"}) << c.name;
    }
    // A folder in the way is found when the file is staged, before anything is committed.
    safe_file d;
    // safe_open succeeds since the temporary goes beside dir, not into it; the kind of the target
    // is refused by safe_finish.
    ASSERT_TRUE(safe_open(d, "dir"));
    ASSERT_TRUE(safe_write(d, "x", 1));
    EXPECT_FALSE(safe_finish(d));
    EXPECT_EQ(safe_error(d), EISDIR);
    EXPECT_FALSE(safe_commit(d));
    EXPECT_EQ(folder.entries(), std::set<std::string>{"dir"});

    // The longest name the file system takes still works: its temporary is shortened.
    safe_file f;
    // In full the temporary's name would be the target's with a point before it and .tmp- and six
    // characters after, 12 more than NAME_MAX allows; hence the shortening.
    ASSERT_TRUE(safe_open(f, longest.c_str()));
    EXPECT_EQ(temporaries().size(), 1u);
    EXPECT_TRUE(safe_commit(f));
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"dir", longest}));
}

//------------------------------------------------------------------------------------
// Temporary names
//------------------------------------------------------------------------------------
TEST(SafeTemporaryName, RecognisesItsOwnNamesOnly) {
    // The form is a point, a target name of at least one character, .tmp- and exactly six letters
    // or digits at the end. The target name may itself contain the marker: in
    // .x.tmp-abcdef.tmp-123456 it is x.tmp-abcdef.
    struct case_ {
        const char* name;
        bool ours;
    };
    for (const case_& c :
         {case_{".mode13h.pal.tmp-a1B2c3", true}, case_{".x.tmp-000000", true},
          case_{"mode13h.pal", false}, case_{"mode13h.pal.tmp-a1B2c3", false}, // no leading point
          case_{".mode13h.pal.tmp-a1B2c", false},                              // five letters
          case_{".x.tmp-abcdef.tmp-123456", true},
          case_{".mode13h.pal.tmp-a1B2c3d", false},                             // seven letters
          case_{".mode13h.pal.tmp-a1B2_3", false}, case_{".tmp-a1B2c3", false}, // no target name
          case_{".mode13h.pal.tmp", false}, case_{"", false},
          case_{"til16-16.til.12-0.tmp", false}}) {
        EXPECT_EQ(is_safe_temporary_name(c.name), c.ours) << c.name;
    }
}

TEST_F(SafeWrite, EveryTemporaryItMakesHasItsForm) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        safe_file f;
        ASSERT_TRUE(safe_open(f, "til16-16.til"));
        const std::string name = fs::path(f.temporary).filename().string();
        EXPECT_TRUE(is_safe_temporary_name(name.c_str())) << name;
        // The target's name must be in the temporary's, since remove_safe_temporaries is given
        // just the target's name to find it by.
        EXPECT_EQ(name.rfind(".til16-16.til.tmp-", 0), 0u) << name;
        seen.insert(name);
        // Gone before the next is made, so the twenty names differ although no earlier one is in
        // the way.
        safe_abandon(f);
    }
    EXPECT_EQ(seen.size(), 20u) << "each temporary has a name of its own";
    EXPECT_TRUE(folder.entries().empty());
}

} // namespace
