// A folder from anyone: its save record, its temporaries and its links are outside input.
// Each hostile state below goes through what a start does (recovery, then the sweep), or
// through a save, and must leave every file outside the folder and every data file in it
// byte for byte as they were.
#include "kit/datafile.h"
#include "kit/safe_write.h"
#include "kit/save_set.h"
#include "tests/support/files.h"
#include "tests/support/save_members.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::scratch_folder;
using test_support::write_file;
using bytes = std::vector<std::uint8_t>;

const char* const record = ".tile-editor-save";
const char* const files[] = {"til16-16.til", "map8-8.dat", "mode13h.pal"};
// Runs parallel to files: sizes[i] is the size of files[i], and the loops over both rely on that
// order.
constexpr std::uint64_t sizes[] = {65536, 64, 768};

bytes filled(std::size_t n, std::uint8_t value) {
    return bytes(n, value);
}
bytes text(const std::string& t) {
    return bytes(t.begin(), t.end());
}

// A record in the save set's format, written here from its description (length-prefixed
// fields, the digest of all before it last), so that any member can be forged.
struct forged_member {
    std::string temporary, target;
    std::uint64_t size, digest;
};
// The number in front counts the bytes of the text alone, without the newline: for map8-8.dat the
// field is 10:map8-8.dat and a newline.
std::string field(const std::string& t) {
    return std::to_string(t.size()) + ":" + t + "\n";
}
std::string forged_record(const std::vector<forged_member>& members) {
    std::string out = "tile editor save set 1\n" + field(std::to_string(members.size()));
    for (const forged_member& m : members)
        out += field(m.temporary) + field(m.target) + field(std::to_string(m.size)) +
               field(std::to_string(m.digest));
    // The digest covers the heading, the count and all the members' fields, newlines included. As
    // it is worked out afresh for each forgery, a forged record passes this check and recovery has
    // to judge the members themselves.
    return out + field(std::to_string(data_digest(out.data(), out.size())));
}
void forge(const std::vector<forged_member>& members) {
    write_file(record, text(forged_record(members)));
}
// Size and digest come from b, not from the file named: the member matches its temporary only if
// the caller has put the same bytes there.
forged_member member_for(const std::string& temporary, const std::string& target, const bytes& b) {
    return {temporary, target, b.size(), data_digest(b.data(), b.size())};
}

// Every file below a folder with its bytes, links by what they point to.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().lexically_relative(root).string();
        // The link test comes first because is_regular_file follows links: a link to a file would
        // be recorded by the target's bytes, and a changed link could pass unseen.
        if (e.is_symlink())
            all[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) {
            const bytes b = read_file(e.path());
            all[name] = std::string(b.begin(), b.end());
        } else
            all[name] = "<folder>";
    }
    return all;
}

// What a start does before it reads anything.
set_recovery start() {
    // Recovery has to come before the sweep, which would delete the very temporaries that a good
    // record still needs to finish its save.
    const set_recovery r = safe_set_recover(record, test_support::editor_save_member);
    for (const char* name : files) remove_safe_temporaries(name);
    remove_safe_temporaries(record);
    return r;
}

// A save of a new set, as the s key makes it.
bool save(std::uint8_t fill) {
    // Inside a set safe_commit only hands its file over; nothing takes its final place before
    // safe_set_commit, whose answer is the one returned.
    safe_set_begin();
    for (std::size_t i = 0; i < 3; ++i) {
        safe_file f;
        const bytes b = filled(sizes[i], fill);
        if (safe_open(f, files[i]) && safe_write(f, b.data(), b.size())) safe_commit(f);
    }
    return safe_set_commit(record, nullptr, nullptr);
}

// The scratch folder holds the editor's folder `work`, with the old set, and beside it
// `outside`, with the user's other files; the test works in `work`.
class HostileFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(root.path() / "work");
        fs::create_directory(root.path() / "outside");
        write_file(root / "outside/precious.txt", text("the user's own words"));
        // The ending backup has six letters, so this file has exactly the form of a temporary of
        // notes.txt, though the user made it.
        write_file(root / "outside/.notes.txt.tmp-backup", text("the user's backup"));
        write_file(root / "outside/.precious.txt.tmp-abc123", filled(65536, 'X'));
        fs::current_path(root.path() / "work");
        for (std::size_t i = 0; i < 3; ++i) write_file(files[i], filled(sizes[i], 'o'));
    }
    scratch_folder root;
};

// Each case plants one state in a freshly filled folder, records what is outside and in the data
// files, runs start and compares.
TEST_F(HostileFolder, NoRecordOrLinkReachesOutsideTheFolderOrMovesADataFile) {
    const bytes evil = filled(65536, 'E');
    struct case_ {
        const char* what;
        std::function<void()> plant;
    };
    const case_ cases[] = {
        {"a target outside the folder",
         [&] {
             write_file(".til16-16.til.tmp-abc123", evil);
             forge({member_for(".til16-16.til.tmp-abc123", "../outside/precious.txt", evil)});
         }},
        {"a target by an absolute name",
         [&] {
             write_file(".til16-16.til.tmp-abc123", evil);
             forge({member_for(".til16-16.til.tmp-abc123",
                               (root.path() / "outside/precious.txt").string(), evil)});
         }},
        {"a temporary outside the folder",
         [&] {
             // These are the bytes SetUp put in that file, so size and digest agree and only the
             // path can give the member away.
             forge({member_for("../outside/.precious.txt.tmp-abc123", "til16-16.til",
                               filled(65536, 'X'))});
         }},
        {"the tile set named as the temporary of another file",
         [&] { forge({member_for("til16-16.til", "elsewhere.bin", filled(65536, 'o'))}); }},
        {"a member that is a link out of the folder",
         [&] {
             // The link has a proper temporary's name and the bytes behind it match the member, so
             // a check that read through the link would accept it. Renamed into place, it would
             // make the tile set a link to a file outside.
             write_file(root / "outside/evil.til", evil);
             fs::create_symlink("../outside/evil.til", ".til16-16.til.tmp-abc123");
             forge({member_for(".til16-16.til.tmp-abc123", "til16-16.til", evil)});
         }},
        {"a member of another program's file",
         [&] {
             write_file(".notes.txt.tmp-abc123", text("evil"));
             forge({member_for(".notes.txt.tmp-abc123", "notes.txt", text("evil"))});
         }},
        {"a member not at its format's size",
         [&] {
             write_file(".map8-8.dat.tmp-abc123", filled(100, 'E'));
             forge({member_for(".map8-8.dat.tmp-abc123", "map8-8.dat", filled(100, 'E'))});
         }},
        {"a member of 2^62 bytes",
         [&] {
             // The temporary holds 65536 bytes while the record claims 4611686018427387904, a size
             // no memory could be set aside for.
             write_file(".til16-16.til.tmp-abc123", evil);
             forge({{".til16-16.til.tmp-abc123", "til16-16.til", std::uint64_t{1} << 62, 1}});
         }},
        {"a member named twice",
         [&] {
             // Each entry would pass alone. Renaming the temporary for the first would leave
             // nothing for the second, so the set could not be finished whole.
             write_file(".til16-16.til.tmp-abc123", evil);
             forge({member_for(".til16-16.til.tmp-abc123", "til16-16.til", evil),
                    member_for(".til16-16.til.tmp-abc123", "til16-16.til", evil)});
         }},
        {"a record that does not add up names temporaries outside",
         [&] {
             // The record's own digest is right, but the member claims 64 bytes where the user's
             // backup has 17. Discarding a refused record must not take the files it names along.
             forge({member_for("../outside/.notes.txt.tmp-backup", "map8-8.dat", filled(64, 'E'))});
         }},
        {"a data file that is a dangling link out of the folder",
         [&] {
             // The link's target does not exist, so fs::exists is false for map8-8.dat and the
             // comparison of data files leaves it out; what counts here is that nothing appears or
             // vanishes outside.
             fs::remove("map8-8.dat");
             fs::create_symlink("../outside/.notes.txt", "map8-8.dat");
             forge({member_for(".map8-8.dat.tmp-abc123", "map8-8.dat", filled(64, 'E'))});
         }},
        {"a data file that is a link beside another program's temporaries",
         [&] {
             // No record is planted here: the danger is the sweep. Following the link, it would
             // look beside precious.txt, where .precious.txt.tmp-abc123 has the form of that
             // file's temporaries.
             fs::remove("til16-16.til");
             fs::create_symlink("../outside/precious.txt", "til16-16.til");
         }},
        {"the record is a link to a file outside",
         [&] { fs::create_symlink("../outside/precious.txt", record); }},
        {"the record is a link beside another program's temporaries",
         [&] { fs::create_symlink("../outside/.notes.txt", record); }},
        {"a temporary's name is a link to a file outside",
         [&] { fs::create_symlink("../outside/precious.txt", ".til16-16.til.tmp-abc123"); }},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all on a link removes the link, not what it points to, so links from the case
        // before are cleared without touching outside.
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        for (std::size_t i = 0; i < 3; ++i) write_file(files[i], filled(sizes[i], 'o'));
        c.plant();
        // Taken after plant, which may itself add a file outside (evil.til).
        const auto outside = tree(root.path() / "outside");
        std::map<std::string, bytes> data;
        for (const char* name : files)
            if (fs::exists(name)) data[name] = read_file(name);

        const set_recovery r = start();
        // Some cases plant no record, so more than one answer is right; only a completed save and
        // an error are ruled out.
        EXPECT_NE(r, set_recovery::rolled_forward);
        EXPECT_NE(r, set_recovery::failed);
        EXPECT_EQ(tree(root.path() / "outside"), outside);
        for (const auto& [name, b] : data) EXPECT_EQ(read_file(name), b) << name;
        // symlink_status looks at the name itself. exists(record) would follow a link, and one
        // left dangling would count as gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(record))) << "the record stays";
        EXPECT_FALSE(fs::exists("elsewhere.bin"));
    }
}

TEST_F(HostileFolder, ASaveReplacesARecordLinkAndWritesNothingWhereItPoints) {
    // One target exists and must keep its bytes, the other does not and must not be created;
    // comparing the tree of outside shows either.
    for (const char* points_to : {"../outside/precious.txt", "../outside/new.txt"}) {
        SCOPED_TRACE(points_to);
        fs::remove(fs::path(record));
        fs::create_symlink(points_to, record);
        const auto outside = tree(root.path() / "outside");
        ASSERT_TRUE(save('n'));
        EXPECT_EQ(tree(root.path() / "outside"), outside);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(read_file(files[i]), filled(sizes[i], 'n'));
        EXPECT_FALSE(fs::exists(fs::symlink_status(record)));
    }
}

TEST_F(HostileFolder, ASaveCutShortThroughALinkedDataFileIsStillFinished) {
    // A data file that is a link is written through, its temporary beside the link's target:
    // recovery follows the link as the save did.
    fs::create_directory("art");
    write_file("art/tiles.til", filled(65536, 'o'));
    fs::remove("til16-16.til");
    fs::create_symlink("art/tiles.til", "til16-16.til");
    const bytes tiles = filled(65536, 'n'), map_file = filled(64, 'n'),
                palette_file = filled(768, 'n');
    write_file("art/.tiles.til.tmp-abc123", tiles);
    write_file(".map8-8.dat.tmp-abc123", map_file);
    write_file(".mode13h.pal.tmp-abc123", palette_file);
    // The record gives the temporary's bare name, without art/. Recovery finds the folder by
    // following til16-16.til to art/tiles.til and looking beside it.
    forge({member_for(".tiles.til.tmp-abc123", "til16-16.til", tiles),
           member_for(".map8-8.dat.tmp-abc123", "map8-8.dat", map_file),
           member_for(".mode13h.pal.tmp-abc123", "mode13h.pal", palette_file)});
    EXPECT_EQ(start(), set_recovery::rolled_forward);
    EXPECT_TRUE(fs::is_symlink("til16-16.til"));
    EXPECT_EQ(read_file("art/tiles.til"), tiles);
    EXPECT_EQ(read_file("map8-8.dat"), map_file);
    EXPECT_EQ(read_file("mode13h.pal"), palette_file);
    std::set<std::string> names;
    for (const auto& [name, what] : tree(".")) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"art", "art/tiles.til", "til16-16.til", "map8-8.dat",
                                            "mode13h.pal"}));
}

TEST_F(HostileFolder, ASetHoldsOnlyFilesNamedInTheRecordsFolder) {
    // Through a link the save goes on as it did; a member named elsewhere fails the set.
    fs::create_directory("art");
    write_file("art/tiles.til", filled(65536, 'o'));
    fs::remove("til16-16.til");
    fs::create_symlink("art/tiles.til", "til16-16.til");
    ASSERT_TRUE(save('n'));
    safe_set_begin();
    safe_file f;
    // safe_commit succeeds because the set merely collects the file; its folder is judged by
    // safe_set_commit below, which then leaves no x.til outside.
    ASSERT_TRUE(safe_open(f, "../outside/x.til") && safe_write(f, "x", 1) && safe_commit(f));
    int error = 0;
    EXPECT_FALSE(safe_set_commit(record, &error, nullptr)); // a member outside the folder
    EXPECT_EQ(error, EXDEV);
    EXPECT_FALSE(fs::exists(root / "outside/x.til"));
    EXPECT_EQ(read_file("art/tiles.til"), filled(65536, 'n'));
}

} // namespace
