// The s key and a read-only data file, made read-only the host's own way (permission bits,
// or Windows's read-only attribute): the set is kept whole and the file named.
#include "scenario.h"
#include "tests/support/document_bytes.h"
#include "tests/support/files.h"
#include "tests/support/read_only.h"

using scenario::EditorScenario;

namespace {

using test_support::bytes, test_support::make_read_only, test_support::make_writable,
    test_support::mode_of, test_support::new_document, test_support::sequence;

const bytes old_tiles = sequence(65536, 3, 1);
const bytes old_map = sequence(64, 5, 9);
const bytes old_palette = sequence(768, 7, 2);

const std::set<std::string> data_files = {"fnt8-8.fnt", "mode13h.pal", "til16-16.til",
                                          "map8-8.dat"};

TEST_F(EditorScenario, ARead_onlyDataFileIsKeptAndNothingIsWritten) {
    for (const char* name : {"til16-16.til", "map8-8.dat", "mode13h.pal"}) {
        act([](std::size_t) {
            fixture::write_file("til16-16.til", old_tiles);
            fixture::write_file("map8-8.dat", old_map);
            fixture::write_file("mode13h.pal", old_palette);
        });
        press("l"); // known: only the permission stands in the way
        act([name](std::size_t) {
            ASSERT_TRUE(make_read_only(name)) << name;
            new_document();
            headless::clear_console();
        });
        press("ss");
        act([name](std::size_t) {
            const std::string said = std::string(name) + ": read-only\n";
            EXPECT_EQ(headless::console(), said + said);
            EXPECT_EQ(fixture::read_file("til16-16.til"), old_tiles) << name;
            EXPECT_EQ(fixture::read_file("map8-8.dat"), old_map) << name;
            EXPECT_EQ(fixture::read_file("mode13h.pal"), old_palette) << name;
            EXPECT_EQ(mode_of(name), 0444u) << name;
            EXPECT_EQ(scenario::folder(), data_files) << name;
            EXPECT_TRUE(make_writable(name)) << name;
        });
    }
    play();
}

} // namespace
