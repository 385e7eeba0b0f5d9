// tilekit's options as declared: the README's table of options held to the declarations row
// by row, each command's help listing them as declared, and the program holding each value
// to its declared limit.
#include "tests/tools/support.h"
#include "tools/tilekit/commands.h"
#include "tools/tilekit/help.h"
#include "tools/tilekit/options.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace tilekit;
using namespace tilekit_test;

namespace {

const std::string program = TILEKIT_PROGRAM;

// The README's table of options: its rows between `heading` and the next heading, without
// the table's header and its rule.
std::vector<std::string> readme_option_rows() {
    std::istringstream in(read_text(TILE_EDITOR_SOURCE "/README.md"));
    const std::string heading = "### Options of each command";
    const std::string header = "| Command | Option | Meaning | Default | Limit |";
    std::vector<std::string> rows;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#", 0) == 0) inside = line == heading;
        if (inside && line.rfind("| ", 0) == 0 && line != header && line.rfind("|---", 0) != 0)
            rows.push_back(line);
    }
    return rows;
}

// "—" for a cell with nothing in it, as the README's tables have it.
std::string cell(const std::string& text) {
    return text.empty() ? "—" : text;
}

// A command's help, as the program prints it.
std::string help_of(const command& c) {
    return run(shell_quoted(program) + " " + c.noun + " " + c.verb + " --help").output;
}

// The lines of `text` from the one after `heading` up to the first empty one.
std::vector<std::string> section(const std::string& text, const std::string& heading) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (inside && line.empty()) break;
        if (inside) lines.push_back(line);
        if (line == heading) inside = true;
    }
    return lines;
}

// Runs tilekit in a folder holding the editor's four files.
class options : public ::testing::Test {
  protected:
    scratch_folder dir;

    void SetUp() override {
        write_bytes(dir / "mode13h.pal", as_bytes(distinct_palette()));
        write_bytes(dir / "til16-16.til", patterned_tiles());
        write_bytes(dir / "map8-8.dat", as_bytes(sample_map()));
        write_bytes(dir / "fnt8-8.fnt", bytes(font_bytes, 0x5a));
        ASSERT_EQ(tilekit("tiles export -o sheet.png").status, 0);
    }
    run_result tilekit(const std::string& arguments) const {
        return run("cd " + shell_quoted(dir.path()) + " && " + shell_quoted(program) + " " +
                   arguments);
    }
};

// A command line that reaches the checks of every option of the command: its other
// arguments are all valid.
std::string reaching(const command& c) {
    const std::string name = std::string(c.noun) + " " + c.verb;
    if (name == "tiles export") return "tiles export -o out.png";
    if (name == "tiles import") return "tiles import sheet.png -o out.til";
    if (name == "map export") return "map export -o out.tmx";
    if (name == "map render") return "map render -o out.png";
    if (name == "palette export") return "palette export -o out.png";
    if (name == "font export") return "font export -o out.psf";
    return "";
}

} // namespace

// The README lists every command's options as the declarations do, row for row.
TEST(option_table, readme_table_is_the_declarations) {
    std::vector<std::string> want;
    for (const command& c : commands())
        for (const option& o : c.options)
            want.push_back(std::string("| `") + c.noun + " " + c.verb + "` | `" +
                           option_spelling(o) + "` | " + cell(o.text ? o.text : "") + " | " +
                           cell(option_default(o)) + " | " + cell(option_limit(o)) + " |");
    EXPECT_EQ(readme_option_rows(), want);
    EXPECT_FALSE(want.empty());
}

// Each command's help lists its options in the order they are declared, one line each,
// every meaning starting in one column; what it takes only to refuse is not listed.
TEST(option_table, every_help_lists_the_declared_options) {
    for (const command& c : commands()) {
        const std::string name = std::string(c.noun) + " " + c.verb;
        const std::vector<std::string> lines = section(help_of(c), "Options:");
        ASSERT_EQ(lines.size(), c.options.size()) << name;
        std::size_t column = std::string::npos;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const option& o = c.options[i];
            const std::string& line = lines[i];
            EXPECT_EQ(line.find(option_spelling(o)), o.short_name ? 2u : 6u) << line;
            const std::size_t meaning = line.size() - option_meaning(o).size();
            EXPECT_EQ(line.substr(meaning), option_meaning(o)) << name;
            EXPECT_EQ(line.find_first_not_of(' ', meaning - 2), meaning) << line;
            if (column == std::string::npos) column = meaning;
            EXPECT_EQ(meaning, column) << name << ": " << line;
            EXPECT_LE(line.size(), 88u) << line;
        }
        for (const option& o : c.refused)
            for (const std::string& line : lines)
                EXPECT_EQ(line.find("--" + std::string(o.long_name)), std::string::npos) << line;
    }
}

namespace {

// The help's first paragraph that starts with `start`, as one line.
std::string paragraph(const std::string& help, const std::string& start) {
    const std::size_t at = help.find("\n" + start);
    if (at == std::string::npos) return "";
    std::string text = help.substr(at + 1, help.find("\n\n", at + 1) - at - 1);
    for (char& ch : text)
        if (ch == '\n') ch = ' ';
    return text;
}

} // namespace

// The help's Limits paragraph names every number and range option with its declared
// limit, and the settings a command reads from its input file under the options' names.
TEST(option_table, every_limit_is_in_the_help) {
    for (const command& c : commands()) {
        const std::string name = std::string(c.noun) + " " + c.verb;
        const std::string limits = paragraph(help_of(c), "Limits: ");
        const auto check = [&](const option& o, const std::string& named) {
            if (o.limit != limit_kind::number && o.limit != limit_kind::range) return;
            const std::size_t at = limits.find(" " + named + " ");
            ASSERT_NE(at, std::string::npos) << name << ": " << named << " in " << limits;
            const std::size_t stated = limits.find(" " + option_limit(o), at);
            ASSERT_NE(stated, std::string::npos) << name << ": " << named;
            EXPECT_EQ(limits.find_first_of(",.", at), stated + 1 + option_limit(o).size())
                << name << ": " << named << " in " << limits;
        };
        for (const option& o : c.options) check(o, "--" + std::string(o.long_name));
        for (const option& o : c.file_settings) check(o, o.long_name);
    }
}

// Every number the program takes is held to the limit its option declares: both ends are
// taken, one past either end is refused with the declared limit; a choice takes each of its
// choices and nothing else.
TEST_F(options, the_program_holds_each_value_to_its_declared_limit) {
    for (const command& c : commands()) {
        const std::string base = reaching(c);
        for (const option& o : c.options) {
            const std::string name = "--" + std::string(o.long_name);
            if (o.limit == limit_kind::number) {
                ASSERT_FALSE(base.empty()) << name << " of " << c.noun << " " << c.verb;
                const std::string refusal = name + " takes a whole number from " +
                                            std::to_string(o.lo) + " to " + std::to_string(o.hi);
                for (unsigned taken : {o.lo, o.hi})
                    EXPECT_NE(tilekit(base + " " + name + " " + std::to_string(taken)).status, 2)
                        << base << " " << name << " " << taken;
                std::vector<unsigned> refused = {o.hi + 1};
                if (o.lo > 0) refused.push_back(o.lo - 1);
                for (unsigned given : refused) {
                    const run_result r = tilekit(base + " " + name + " " + std::to_string(given));
                    EXPECT_EQ(r.status, 2) << base << " " << name << " " << given;
                    EXPECT_NE(r.output.find(refusal), std::string::npos) << r.output;
                }
            }
            // A choice with a default is read by choice_option; the --format of each
            // command tells its formats apart itself, and its refusals are in test_cli.
            if (o.limit == limit_kind::choice && !o.fallback.empty()) {
                ASSERT_FALSE(base.empty()) << name;
                for (const char* choice : o.choices)
                    EXPECT_EQ(tilekit(base + " " + name + " " + choice).status, 0) << choice;
                const run_result r = tilekit(base + " " + name + " 0");
                EXPECT_EQ(r.status, 2);
                EXPECT_NE(r.output.find(name + " takes " + option_limit(o)), std::string::npos)
                    << r.output;
            }
        }
    }
}

// An option not given is its declared default: the editor's files by their names, and a
// sheet laid out as the defaults of --columns, --margin and --spacing say.
TEST_F(options, an_option_not_given_takes_its_declared_default) {
    EXPECT_EQ(opt_tiles.fallback, datafile::file_name(datafile::tile_set_format));
    EXPECT_EQ(opt_map.fallback, datafile::file_name(datafile::map_format));
    EXPECT_EQ(opt_palette.fallback, datafile::file_name(datafile::palette_format));
    EXPECT_EQ(opt_font.fallback, datafile::file_name(datafile::font_format));
    ASSERT_EQ(tilekit("tiles export -o given.png --columns " + opt_columns.fallback + " --margin " +
                      opt_margin.fallback + " --spacing " + opt_spacing.fallback + " --range " +
                      opt_range.fallback + " --scale " + opt_sheet_scale.fallback)
                  .status,
              0);
    EXPECT_EQ(read_bytes(dir / "given.png"), read_bytes(dir / "sheet.png"));
    ASSERT_EQ(tilekit("font export -o given.psf --psf-version " + opt_psf_version.fallback).status,
              0);
    ASSERT_EQ(tilekit("font export -o plain.psf").status, 0);
    EXPECT_EQ(read_bytes(dir / "given.psf"), read_bytes(dir / "plain.psf"));
}
