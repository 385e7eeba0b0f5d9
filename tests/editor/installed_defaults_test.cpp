// An installed editor on a folder without its font or palette: the defaults are copied in
// from its data folder (never over a file of that name) and the message row says so; a
// font that cannot be had still ends the run, with a line naming where the default lives.
#include "editor/installed_defaults.h"
#include "editor/message_row.h"
#include "scenario.h"
#include "tests/support/file_size_limit.h"

#include <filesystem>
#include <string>
#include <vector>

using fixture::EditorTest;
namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

namespace {

const std::string font_name = datafile::file_name(datafile::font_format);
const std::string palette_name = datafile::file_name(datafile::palette_format);

// The data folder of a program as the install lays it out, bin/ beside share/.
struct program_case {
    const char* program;
    const char* data_folder;
};

const program_case program_cases[] = {
    {"/usr/bin/tile-editor", "/usr/share/tile-editor"},
    {"/home/ada/.local/bin/tile-editor", "/home/ada/.local/share/tile-editor"},
    {"/opt/te/bin/../bin/tile-editor", "/opt/te/share/tile-editor"},
    {"bin/tile-editor", "share/tile-editor"},
    {"", ""},
};

class InstalledDefaults : public EditorTest {
  protected:
    fs::path data; // the install's data folder, holding the defaults
    std::vector<std::uint8_t> default_font = std::vector<std::uint8_t>(datafile::font_bytes, 0x5a);
    std::vector<std::uint8_t> default_palette =
        std::vector<std::uint8_t>(datafile::palette_bytes, 0x21);
    std::string shown_at_start;

    void SetUp() override {
        EditorTest::SetUp();
        data = folder->path() / "install" / "share" / "tile-editor";
        fs::create_directories(data);
        write_file((data / font_name).string(), default_font);
        write_file((data / palette_name).string(), default_palette);
        // The run's folder starts empty; the fixture's own font and palette wait beside it.
        fs::create_directory("work");
        fs::current_path("work");
        use_installed_defaults(data.string());
        at(1, [this](std::size_t) { shown_at_start = message_text(); });
    }
    void TearDown() override {
        use_installed_defaults("");
        EditorTest::TearDown();
    }
    std::string copied_line(const std::string& name) const {
        return name + ": copied the default from " + data.string() + "\n";
    }
};

struct missing_case {
    bool font_missing, palette_missing;
    const char* message; // on the message row after start-up
};

class InstalledDefaultsMissing : public InstalledDefaults,
                                 public ::testing::WithParamInterface<missing_case> {};

} // namespace

TEST(DataFolderOfProgram, IsTheShareFolderBesideTheBinFolder) {
    for (const program_case& c : program_cases)
        EXPECT_EQ(data_folder_of_program(c.program), c.data_folder) << c.program;
}

TEST(RunningProgram, IsThisProcesssOwnExecutable) {
    const std::string self = running_program(nullptr);
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(fs::path(self).is_absolute());
    EXPECT_TRUE(fs::equivalent(self, "/proc/self/exe"));
}

// The tests' own program has no share/tile-editor beside its folder: it is not installed.
TEST(InstalledDataFolder, IsNoneForAProgramThatIsNotInstalled) {
    ASSERT_FALSE(fs::is_directory(data_folder_of_program(running_program(nullptr))));
    EXPECT_EQ(installed_data_folder(nullptr), "");
}

TEST_P(InstalledDefaultsMissing, CopiesWhatIsMissingAndKeepsWhatIsThere) {
    const missing_case& c = GetParam();
    if (!c.font_missing) fs::rename("../" + font_name, font_name);
    if (!c.palette_missing) fs::rename("../" + palette_name, palette_name);
    run(2);
    EXPECT_EQ(status, 0);
    std::string console;
    if (c.font_missing) console += copied_line(font_name);
    if (c.palette_missing) console += copied_line(palette_name);
    EXPECT_EQ(headless::console(), console);
    EXPECT_EQ(shown_at_start, c.message);
    EXPECT_EQ(read_file(font_name), c.font_missing ? default_font : fixture::test_font());
    EXPECT_EQ(read_file(palette_name),
              c.palette_missing ? default_palette : fixture::test_palette());
    // The palette the run shows is the one in the folder, copied or not.
    const auto& dac = headless::frames()[0].dac;
    EXPECT_EQ(dac[0], c.palette_missing ? 0x21 : fixture::test_palette()[0]);
}

INSTANTIATE_TEST_SUITE_P(EachFile, InstalledDefaultsMissing,
                         ::testing::Values(missing_case{true, true, "defaults copied"},
                                           missing_case{true, false, "font copied"},
                                           missing_case{false, true, "palette copied"},
                                           missing_case{false, false, ""}),
                         [](const auto& info) {
                             return std::string(info.param.font_missing ? "font" : "") +
                                    (info.param.palette_missing ? "palette" : "") + "missing";
                         });

// Anything under the name stays, even a link that leads nowhere: the font is then not
// there for the run, which ends as without a default.
TEST_F(InstalledDefaults, NeverReplacesAnEntryUnderTheName) {
    fs::create_symlink("nowhere.fnt", font_name);
    run(2);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(fs::is_symlink(font_name));
    EXPECT_FALSE(fs::exists(fs::path("nowhere.fnt")));
    EXPECT_EQ(headless::console(), copied_line(palette_name) + "Unable to open " + font_name +
                                       " for read.\nThe default font is " +
                                       (data / font_name).string() + ".\n");
}

TEST_F(InstalledDefaults, WithoutADefaultFontTheRunEndsNamingWhereItWouldBe) {
    fs::remove(data / font_name);
    run(2);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(headless::mode_changes().empty());
    EXPECT_FALSE(fs::exists(font_name));
    EXPECT_EQ(headless::console(), copied_line(palette_name) + "Unable to open " + font_name +
                                       " for read.\nThe default font would be " +
                                       (data / font_name).string() +
                                       ", which is missing or not a whole font.\n");
}

TEST_F(InstalledDefaults, ADefaultFontCutShortIsNotCopied) {
    default_font.resize(datafile::font_bytes - 1);
    write_file((data / font_name).string(), default_font);
    run(2);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(fs::exists(font_name));
}

TEST_F(InstalledDefaults, ACopyThatCannotBeWrittenEndsTheRunWithItsReason) {
    fs::rename("../" + palette_name, palette_name);
    {
        // Every write past 1000 bytes fails as on a full disk: the font's 2048 cannot go.
        test_support::file_size_limit small(1000);
        run(2);
    }
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(fs::exists(font_name));
    EXPECT_EQ(headless::console(),
              "Unable to open " + font_name + " for read.\nThe default font is " +
                  (data / font_name).string() + "; it could not be copied here: File too large.\n");
    // The safe write leaves no temporary behind.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// Without a data folder (the tests, the page) a missing font ends the run as it always did.
TEST_F(InstalledDefaults, WithoutADataFolderNothingIsCopied) {
    use_installed_defaults("");
    run(2);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(headless::console(), "Unable to open " + font_name + " for read.\n");
    EXPECT_FALSE(fs::exists(font_name));
    EXPECT_FALSE(fs::exists(palette_name));
}
