// The editor's writers on the safe write: save, write_palette and write_font replace the
// file a symbolic link points to, keep its permissions, and give new files 0644 less the
// umask.
#include "editor/document.h"
#include "editor/editor.h"
#include "editor/files.h"
#include "kit/datafile.h"
#include "kit/font.h"
#include "kit/palette.h"
#include "kit/safe_write.h"
#include "kit/save_set.h"
#include "platform/headless/headless.h"
#include "tests/support/files.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

using test_support::mode_of;
using test_support::read_file;
using test_support::write_file;

// One run of the suite. write returns what the editor's writer returned, and both tests take 1 as
// success; file and bytes are stated apart from the writer so that its output can be found and
// measured.
struct writer_case {
    const char* label;
    const char* file;  // the name the writer writes
    std::size_t bytes; // what a whole file holds
    std::function<std::uint8_t()> write;
};

class EditorSaves : public ::testing::TestWithParam<writer_case> {
  protected:
    test_support::scratch_folder folder;
    void SetUp() override {
        headless::reset();
        start_values();
        // The fills below need the memory this call provides. When it fails, the ASSERT ends SetUp
        // and the test body is skipped, but TearDown still runs.
        ASSERT_EQ(allocate_memory(), 1);
        // Something other than zeros in every file, so an old file cannot pass for new.
        for (std::size_t n = 0; n < datafile::tile_count; ++n)
            std::memset(tile[n], static_cast<int>(n), datafile::tile_bytes);
        for (std::size_t i = 0; i < datafile::map_bytes; ++i)
            map[i] = static_cast<std::uint8_t>(i + 1);
        // i % 64 keeps each value within 0 to 63, and 63 is the most a palette byte may hold
        // (datafile::dac_max).
        for (std::size_t i = 0; i < datafile::palette_bytes; ++i)
            palette[i] = static_cast<std::uint8_t>(i % 64);
        for (std::size_t k = 0; k < datafile::glyph_count; ++k) std::memset(font[k], 0x5A, 8);
    }
    void TearDown() override { free_memory(); }
};

TEST_P(EditorSaves, ThroughALinkTheLinkStaysAndItsTargetKeepsItsPermissions) {
    const writer_case& c = GetParam();
    fs::create_directory("real");
    const fs::path real = fs::path("real") / c.file;
    // Ten bytes are fewer than any of the writers puts out (the map, the smallest, has 64), so the
    // size check below shows that the target was replaced.
    write_file(real, bytes(10, 0xEE));
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    // A relative link is read from the folder that holds it. This one lies in the current folder,
    // so the same path serves the link and the test.
    fs::create_symlink(real, c.file);

    EXPECT_EQ(c.write(), 1);
    EXPECT_TRUE(fs::is_symlink(c.file));
    EXPECT_EQ(fs::read_symlink(c.file), real);
    EXPECT_EQ(read_file(real).size(), c.bytes);
    EXPECT_EQ(mode_of(real), 0600u);
    EXPECT_EQ(headless::console(), "");
}

TEST_P(EditorSaves, AnOldFileKeepsItsModeAndANewOneGets0644LessTheUmask) {
    const writer_case& c = GetParam();
    write_file(c.file, bytes(10, 0xEE));
    ASSERT_EQ(chmod(c.file, 0600), 0);
    EXPECT_EQ(c.write(), 1);
    EXPECT_EQ(read_file(c.file).size(), c.bytes);
    EXPECT_EQ(mode_of(c.file), 0600u);

    fs::remove(c.file);
    const mode_t old = umask(002); // 0664 if the file took 0666 less the umask
    const std::uint8_t result = c.write();
    // The umask belongs to the whole process, so it is put back before any check can report.
    umask(old);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(mode_of(c.file), 0644u);
    for (const auto& e : fs::directory_iterator("."))
        EXPECT_FALSE(is_safe_temporary_name(e.path().filename().c_str())) << e.path();
}

// save writes the tile set and the map in one call, so two rows call it alike and each watches a
// different one of its files.
const writer_case writer_cases[] = {
    {"save_tile_set", "til16-16.til", datafile::tile_set_bytes, [] { return save(tile_file); }},
    {"save_map", "map8-8.dat", datafile::map_bytes, [] { return save(tile_file); }},
    {"write_palette", "mode13h.pal", datafile::palette_bytes,
     [] { return write_palette(palette_file); }},
    {"write_font", "fnt8-8.fnt", datafile::font_bytes, [] { return write_font(font_file); }},
};

INSTANTIATE_TEST_SUITE_P(Writers, EditorSaves, ::testing::ValuesIn(writer_cases),
                         [](const ::testing::TestParamInfo<writer_case>& p) {
                             // The label becomes part of the test's name, which googletest limits
                             // to letters, digits and underscores and wants unique.
                             return std::string(p.param.label);
                         });

} // namespace
