// The table of data files against the files as the editor's users know them: an
// independent statement of the names and sizes, so that a change to the table shows.
#include "kit/datafile.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(DataFiles, NamesAndSizesAreTheEditorsOwn) {
    struct case_ {
        const datafile::format& format;
        const char* name;
        std::size_t bytes;
        std::size_t base_array; // the base name's array, its terminating zero included
    };
    const case_ cases[] = {
        {datafile::palette_format, "mode13h.pal", 768, 8},
        {datafile::font_format, "fnt8-8.fnt", 2048, 7},
        {datafile::tile_set_format, "til16-16.til", 65536, 9},
        {datafile::map_format, "map8-8.dat", 64, 7},
    };
    for (const case_& c : cases) {
        EXPECT_EQ(datafile::file_name(c.format), c.name);
        EXPECT_EQ(c.format.bytes, c.bytes) << c.name;
        EXPECT_EQ(std::strlen(c.format.base) + 1, c.base_array) << c.name;
    }
    EXPECT_EQ(sizeof palette_file, 8u);
    EXPECT_EQ(sizeof font_file, 7u);
    EXPECT_EQ(sizeof tile_file, 9u);
    EXPECT_EQ(sizeof map_file, 7u);
    EXPECT_STREQ(path, "");
}

TEST(DataFiles, SizesFollowFromTheShapes) {
    EXPECT_EQ(datafile::tile_bytes, 16u * 16u);
    EXPECT_EQ(datafile::tile_set_bytes, 256u * 256u);
    EXPECT_EQ(datafile::map_bytes, 8u * 8u);
    EXPECT_EQ(datafile::palette_bytes, 256u * 3u);
    EXPECT_EQ(datafile::font_bytes, 256u * 8u);
    EXPECT_EQ(datafile::dac_max, 63);
}

TEST(DataFiles, TheTableHoldsEachFileOnce) {
    std::string seen;
    for (const auto& f : datafile::formats) {
        EXPECT_EQ(seen.find(f.extension), std::string::npos) << f.extension;
        seen += f.extension;
    }
    EXPECT_EQ(std::size(datafile::formats), 4u);
}

// The naming rule: prefix, base name, extension, in 80 characters at most.
TEST(DataFiles, ANameIsFormedInEightyCharacters) {
    char name[80];
    ASSERT_TRUE(data_file_name(name, tile_file, datafile::tile_set_format.extension));
    EXPECT_STREQ(name, "til16-16.til");
    const std::string longest(75, 'a'), too_long(76, 'a');
    EXPECT_TRUE(data_file_name(name, longest.c_str(), ".pal"));
    EXPECT_EQ(std::strlen(name), 79u);
    EXPECT_FALSE(data_file_name(name, too_long.c_str(), ".pal"));
}

// CMake (the data build, the page's generated script) reads the names out of the header.
TEST(DataFiles, CMakeReadsTheSameNamesFromTheHeader) {
    EXPECT_EQ(CMAKE_TILE_SET_NAME, datafile::file_name(datafile::tile_set_format));
    EXPECT_EQ(CMAKE_MAP_NAME, datafile::file_name(datafile::map_format));
    EXPECT_EQ(CMAKE_PALETTE_NAME, datafile::file_name(datafile::palette_format));
    EXPECT_EQ(CMAKE_FONT_NAME, datafile::file_name(datafile::font_format));
    EXPECT_STREQ(CMAKE_KINDS, "TILE_SET,MAP,PALETTE,FONT") << "the order of the table";
}

std::string source_text(const std::string& file) {
    return test_support::read_text(std::string(SOURCE_DIR) + "/" + file);
}

// The README's table of files: "| `name` | N bytes | ...", one row per file.
TEST(DataFiles, TheReadmeTableAgreesWithTheHeader) {
    std::map<std::string, std::size_t> rows;
    std::istringstream readme(source_text("README.md"));
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        const std::size_t close = line.find("` | ");
        const std::size_t bytes = line.find(" bytes |");
        if (close == std::string::npos || bytes == std::string::npos) continue;
        rows[line.substr(3, close - 3)] = std::stoul(line.substr(close + 4, bytes - close - 4));
    }
    std::map<std::string, std::size_t> expected;
    for (const auto& f : datafile::formats) expected[datafile::file_name(f)] = f.bytes;
    EXPECT_EQ(rows, expected);
}

// The page takes its names from the generated script; its own sources name no data file.
TEST(DataFiles, ThePageSourcesNameNoDataFileOfTheirOwn) {
    std::vector<std::string> files = {"platform/web/index.html", "platform/web/web_backend.cpp",
                                      "editor/web_main.cpp"};
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/platform/web/web_host"))
        files.push_back("platform/web/web_host/" + entry.path().filename().string());
    ASSERT_GT(files.size(), 3u) << "no script in platform/web/web_host";
    for (const std::string& file : files) {
        const std::string text = source_text(file);
        ASSERT_FALSE(text.empty()) << file;
        for (const auto& f : datafile::formats)
            EXPECT_EQ(text.find(datafile::file_name(f)), std::string::npos)
                << file << " names " << datafile::file_name(f);
    }
}

} // namespace
