// tile-editor [FOLDER], --help, --version: the parse as a table, the help and the README
// held to the one key table and the one mouse list, and the program itself with no font
// file and no display.
#include "editor/command_line.h"
#include "editor/keys.h"
#include "kit/datafile.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_support::read_text;

command_line parse(std::vector<const char*> args) {
    args.insert(args.begin(), "tile-editor");
    return parse_command_line(static_cast<int>(args.size()), args.data());
}

// A table of the README: its rows between `heading` and the next heading, without the
// table's `header` and its rule.
std::vector<std::string> readme_table_rows(const std::string& heading, const std::string& header) {
    std::istringstream in(read_text(TILE_EDITOR_SOURCE "/README.md"));
    std::vector<std::string> rows;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) inside = line == heading;
        if (inside && line.rfind("| ", 0) == 0 && line != header && line.rfind("|---", 0) != 0)
            rows.push_back(line);
    }
    return rows;
}

// The README's key table: its "| keys | does |" rows between "## Keys" and the next heading.
std::vector<std::string> readme_key_rows() {
    return readme_table_rows("## Keys", "| Key | Does |");
}

// The README's mouse table: "| where | left button | right button |", "—" for no action.
std::vector<std::string> readme_mouse_rows() {
    return readme_table_rows("## Mouse", "| Where | Left button | Right button |");
}

// The lines of the help from the one after `heading` up to the first empty one.
std::vector<std::string> help_section(const std::string& help, const std::string& heading) {
    std::istringstream in(help);
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (inside && line.empty()) break;
        if (inside) lines.push_back(line);
        if (line == heading) inside = true;
    }
    return lines;
}

// Tab-separated lines as their fields.
std::vector<std::vector<std::string>> split_lines(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields(1);
        for (char c : line)
            if (c == '\t')
                fields.emplace_back();
            else
                fields.back() += c;
        rows.push_back(fields);
    }
    return rows;
}

} // namespace

TEST(CommandLine, ParsesFolderAndOptions) {
    struct parse_case {
        std::vector<const char*> args;
        command_line::action_t action;
        std::string folder;
    };
    const parse_case cases[] = {
        {{}, command_line::run, ""},
        {{"tiles"}, command_line::run, "tiles"},
        {{"/tmp/my tiles"}, command_line::run, "/tmp/my tiles"},
        {{"--help"}, command_line::help, ""},
        {{"-h"}, command_line::help, ""},
        {{"--version"}, command_line::version, ""},
        {{"tiles", "--help"}, command_line::help, "tiles"},
        {{"--version", "--help"}, command_line::version, ""},
        {{"--", "-odd"}, command_line::run, "-odd"},
        {{"-"}, command_line::run, "-"},
        {{"--bogus"}, command_line::usage_error, ""},
        {{"-x", "tiles"}, command_line::usage_error, ""},
        {{"a", "b"}, command_line::usage_error, ""},
        {{"--", "a", "b"}, command_line::usage_error, ""},
        {{""}, command_line::usage_error, ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const char* a : c.args) shown += std::string("[") + a + "] ";
        const command_line got = parse(c.args);
        EXPECT_EQ(got.action, c.action) << shown;
        if (c.action == command_line::usage_error)
            EXPECT_FALSE(got.error.empty()) << shown;
        else
            EXPECT_EQ(got.folder, c.folder) << shown;
    }
}

TEST(CommandLine, HelpNamesEveryKeyRowAndEveryFile) {
    const std::string help = help_text();
    EXPECT_EQ(help.rfind(usage_text(), 0), 0u) << "the help starts with the usage";
    for (const key_row& r : key_rows()) {
        std::string keys;
        for (const char* p = r.keys; *p; ++p)
            if (*p != '`') keys += *p;
        const auto at = help.find("  " + keys + " ");
        ASSERT_NE(at, std::string::npos) << keys;
        EXPECT_NE(help.find(r.does, at), std::string::npos) << keys;
    }
    for (const datafile::format& f : datafile::formats) {
        EXPECT_NE(help.find(datafile::file_name(f)), std::string::npos) << f.what;
        EXPECT_NE(help.find(std::to_string(f.bytes) + " bytes"), std::string::npos) << f.what;
    }
    EXPECT_EQ(version_text(), "tile-editor " TILE_EDITOR_VERSION "\n");
}

// The mouse list of the help: for each row, the part of the screen in the first column
// and the left button's action on its line, the right button's on the next one when it
// has one (the help's own lines, not a search that a stray match could satisfy).
TEST(CommandLine, HelpListsEveryMouseRowUnderItsPartOfTheScreen) {
    const std::vector<std::string> got =
        help_section(help_text(), "Mouse (where the pointer is, what each button does there):");
    std::size_t width = 0;
    for (const mouse_row& r : mouse_rows()) width = std::max(width, plain_text(r.where).size());
    std::vector<std::string> want;
    for (const mouse_row& r : mouse_rows()) {
        const std::string where = plain_text(r.where);
        want.push_back("  " + where + std::string(width + 2 - where.size(), ' ') +
                       "left: " + r.left);
        if (*r.right) want.push_back(std::string(width + 4, ' ') + "right: " + r.right);
    }
    EXPECT_EQ(got, want);
    // Names are marked in the table and plain in the help: no backtick is left.
    for (const std::string& line : got) EXPECT_EQ(line.find('`'), std::string::npos) << line;
    EXPECT_NE(help_text().find("  clear, rotate, flip h, flip v, z_fill  "), std::string::npos);
    // Each row says what its left button does; a right button that does nothing there
    // prints no line.
    for (const mouse_row& r : mouse_rows()) EXPECT_NE(*r.left, '\0') << r.where;
}

// The rows as the page takes them: one line a row, tab-separated, every text as the table
// has it (backticks kept), so the page's help can lose nothing.
TEST(CommandLine, RowsLinesGiveEveryRowFieldForField) {
    const auto keys = split_lines(key_rows_lines());
    ASSERT_EQ(keys.size(), key_rows().size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const key_row& r = key_rows()[i];
        EXPECT_EQ(keys[i], (std::vector<std::string>{r.keys, r.does})) << r.keys;
    }
    const auto mice = split_lines(mouse_rows_lines());
    ASSERT_EQ(mice.size(), mouse_rows().size());
    for (std::size_t i = 0; i < mice.size(); ++i) {
        const mouse_row& r = mouse_rows()[i];
        EXPECT_EQ(mice[i], (std::vector<std::string>{r.where, r.left, r.right})) << r.where;
    }
}

// Every code the table binds runs one command, and each row's codes are its own.
TEST(KeyTable, EachCodeHasOneCommand) {
    for (const key_row& r : key_rows())
        for (const key_binding& b : r.bindings) {
            if (b.what == command::none) continue;
            EXPECT_EQ(command_of(b.code, b.extended), b.what) << r.keys << " " << b.code;
        }
    EXPECT_EQ(command_of('f', true), command::none) << "an extended 0x66 is no f";
    EXPECT_EQ(command_of(0x48, false), command::none) << "H is no arrow";
    EXPECT_EQ(command_of('Z', false), command::none);
}

// The README lists the keys as the table does, row for row.
TEST(KeyTable, ReadmeKeyTableIsTheTable) {
    std::vector<std::string> want;
    for (const key_row& r : key_rows())
        want.push_back(std::string("| ") + r.keys + " | " + r.does + " |");
    EXPECT_EQ(readme_key_rows(), want);
}

// The README lists the mouse actions as the mouse rows do, row for row ("—" where a button
// does nothing).
TEST(MouseTable, ReadmeMouseTableIsTheTable) {
    std::vector<std::string> want;
    for (const mouse_row& r : mouse_rows())
        want.push_back(std::string("| ") + r.where + " | " + r.left + " | " +
                       (*r.right ? r.right : "—") + " |");
    EXPECT_EQ(readme_mouse_rows(), want);
    EXPECT_FALSE(want.empty());
}

#ifdef TILE_EDITOR_PROGRAM
// The program runs through a POSIX shell, where CMake gives its path.
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct outcome {
    int status = -1;
    std::string out, err;
};

// Runs the program in an empty folder (no font file there) with no display.
outcome run_program(const std::string& args) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("tile-editor-cli-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string command = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" +
                                TILE_EDITOR_PROGRAM + "' " + args + " >out.txt 2>err.txt";
    outcome o;
    const int raw = std::system(command.c_str());
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = read_text((dir / "out.txt").string());
    o.err = read_text((dir / "err.txt").string());
    fs::remove_all(dir);
    return o;
}

} // namespace

TEST(Program, HelpAndVersionNeedNoFontAndNoDisplay) {
    const outcome help = run_program("--help");
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, help_text());
    EXPECT_EQ(help.err, "");
    const outcome version = run_program("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, version_text());
}

TEST(Program, BadUsageSaysSoOnStandardErrorWithStatusTwo) {
    for (const char* args : {"--bogus", "one two", "-q folder"}) {
        const outcome o = run_program(args);
        EXPECT_EQ(o.status, 2) << args;
        EXPECT_EQ(o.out, "") << args;
        EXPECT_NE(o.err.find(usage_text()), std::string::npos) << args;
    }
}

TEST(Program, AFolderThatIsNotThereEndsTheRunWithStatusOne) {
    const outcome o = run_program("no-such-folder");
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("cannot work in no-such-folder"), std::string::npos) << o.err;
}

// In FOLDER the font is read there: with none in the current folder the run starts, and
// without a display it stops at the window, after the font was found.
TEST(Program, ReadsItsFilesInTheFolderGiven) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("tile-editor-folder-" + std::to_string(getpid()));
    fs::create_directories(dir / "work");
    {
        std::ofstream font(dir / "work" / "fnt8-8.fnt", std::ios::binary);
        font << std::string(datafile::font_bytes, '\1');
    }
    const std::string command = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" +
                                TILE_EDITOR_PROGRAM + "' work >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    const std::string out = read_text((dir / "out.txt").string()),
                      err = read_text((dir / "err.txt").string());
    EXPECT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(out.find("Unable to open fnt8-8.fnt"), std::string::npos) << out;
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    // Without the folder the same start finds no font, before any window.
    const std::string plain = "cd '" + dir.string() + "' && env -u DISPLAY '" +
                              TILE_EDITOR_PROGRAM + "' >out.txt 2>err.txt";
    EXPECT_NE(std::system(plain.c_str()), 0);
    EXPECT_NE(read_text((dir / "out.txt").string()).find("Unable to open fnt8-8.fnt for read."),
              std::string::npos);
    fs::remove_all(dir);
}
#endif
