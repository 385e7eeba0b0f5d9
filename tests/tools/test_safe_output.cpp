// tilekit's outputs through the project's safe write: an output keeps the permissions of
// the file it replaces, a symbolic link keeps pointing where it did while its target
// changes, a failure names the system's reason and leaves the old file and no temporary.
// Also: the defaults its help names are the editor's own file names.
#include "kit/datafile.h"
#include "kit/safe_write.h"
#include "kit/save_set.h"
#include "tests/support/files.h"
#include "tests/tools/support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

using namespace tilekit_test;

namespace {

const std::string program = TILEKIT_PROGRAM;

using test_support::mode_of;

class safe_output : public ::testing::Test {
  protected:
    scratch_folder dir;
    void SetUp() override {
        write_bytes(dir / datafile::file_name(datafile::palette_format),
                    as_bytes(distinct_palette()));
        write_bytes(dir / datafile::file_name(datafile::tile_set_format), patterned_tiles());
        write_bytes(dir / datafile::file_name(datafile::map_format), as_bytes(sample_map()));
    }
    // Runs tilekit in the folder; `before` is shell commands run first in the same shell.
    run_result tilekit(const std::string& arguments, const std::string& before = "") const {
        return run("cd " + shell_quoted(dir.path()) + " && " + before + shell_quoted(program) +
                   " " + arguments + " 2>&1");
    }
    // The names in the folder that have the form of the safe write's temporaries.
    std::vector<std::string> temporaries() const {
        std::vector<std::string> found;
        for (const std::string& name : dir.names())
            if (is_safe_temporary_name(name.c_str())) found.push_back(name);
        return found;
    }
};

TEST_F(safe_output, an_output_over_a_file_of_mode_0600_stays_0600) {
    struct case_ {
        const char* command;
        const char* output;
    };
    for (const case_& c : {case_{"tiles export -o sheet.png", "sheet.png"},
                           case_{"palette export -o colors.gpl", "colors.gpl"},
                           case_{"map render -o level.png", "level.png"}}) {
        write_bytes(dir / c.output, bytes{1, 2, 3});
        ASSERT_EQ(::chmod((dir / c.output).c_str(), 0600), 0);
        const run_result r = tilekit(c.command);
        ASSERT_EQ(r.status, 0) << c.command << ": " << r.output;
        EXPECT_NE(read_bytes(dir / c.output), (bytes{1, 2, 3})) << c.command;
        EXPECT_EQ(mode_of(dir / c.output), 0600u) << c.command;
    }
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(safe_output, a_new_output_gets_0644_less_the_umask) {
    for (const auto& [mask, expected] :
         {std::pair{"022", 0644u}, std::pair{"077", 0600u}, std::pair{"002", 0644u}}) {
        fs::remove(dir / "sheet.png");
        const run_result r =
            tilekit("tiles export -o sheet.png", std::string("umask ") + mask + "; ");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(mode_of(dir / "sheet.png"), expected) << "umask " << mask;
    }
}

TEST_F(safe_output, writing_to_a_link_keeps_the_link_and_changes_its_target) {
    fs::create_directory(dir / "art");
    write_bytes(dir / "art" / "sheet.png", bytes{1, 2, 3});
    ASSERT_EQ(::chmod((dir / "art" / "sheet.png").c_str(), 0600), 0);
    fs::create_symlink("art/sheet.png", dir / "sheet.png");
    // A command with several outputs, one of them through a link to a file not made yet.
    fs::create_symlink("art/level.tmx", dir / "level.tmx");

    ASSERT_EQ(tilekit("tiles export -o sheet.png").status, 0);
    const run_result r = tilekit("map export -o level.tmx");
    ASSERT_EQ(r.status, 0) << r.output;

    EXPECT_TRUE(fs::is_symlink(dir / "sheet.png"));
    EXPECT_EQ(fs::read_symlink(dir / "sheet.png"), "art/sheet.png");
    EXPECT_EQ(read_bytes(dir / "art" / "sheet.png"), read_bytes(dir / "sheet.png"));
    EXPECT_EQ(read_bytes(dir / "art" / "sheet.png").size() > 8, true);
    EXPECT_EQ(mode_of(dir / "art" / "sheet.png"), 0600u);
    EXPECT_TRUE(fs::is_symlink(dir / "level.tmx"));
    EXPECT_NE(read_text(dir / "art" / "level.tmx").find("<map"), std::string::npos);
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(safe_output, a_failure_names_the_systems_reason_and_leaves_the_old_file) {
    struct case_ {
        const char* name;
        const char* before; // shell commands that bring the fault
        const char* reason;
    };
    // SIGXFSZ ignored by the shell stays ignored in tilekit, so the write fails with EFBIG;
    // ulimit -f counts blocks of 512 or 1024 bytes: either is far below a 256 x 256 sheet.
    for (const case_& c : {case_{"size_limit", "trap '' XFSZ; ulimit -f 1; ", "File too large"}}) {
        write_bytes(dir / "sheet.png", bytes{1, 2, 3});
        const run_result r = tilekit("tiles export -o sheet.png", c.before);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << c.name << ": " << r.output;
        EXPECT_EQ(read_bytes(dir / "sheet.png"), (bytes{1, 2, 3})) << c.name;
        EXPECT_TRUE(temporaries().empty()) << c.name;
    }
}

// The help states the defaults; they must be the names the editor reads and writes.
TEST_F(safe_output, the_defaults_in_the_help_are_the_editors_file_names) {
    const std::pair<const char*, const datafile::format*> options[] = {
        {"--tiles FILE", &datafile::tile_set_format},
        {"--map FILE", &datafile::map_format},
        {"--palette FILE", &datafile::palette_format},
        {"--font FILE", &datafile::font_format},
    };
    int seen = 0;
    for (const char* c : {"tiles export", "tiles import", "map export", "map import", "map render",
                          "palette export", "palette import", "font import", "font export"}) {
        std::istringstream help(tilekit(std::string(c) + " --help").output);
        for (std::string line; std::getline(help, line);) {
            for (const auto& [option, format] : options) {
                if (line.find(option) == std::string::npos ||
                    line.find("(default ") == std::string::npos)
                    continue;
                EXPECT_NE(line.find("(default " + datafile::file_name(*format) + ")"),
                          std::string::npos)
                    << c << ": " << line;
                ++seen;
            }
        }
    }
    EXPECT_GE(seen, 10) << "the help of the commands names their default inputs";
}

} // namespace
