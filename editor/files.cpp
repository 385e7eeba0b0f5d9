/*******************************************************************************************
 *
 *   files - the tile set and map files, and the base names of all four data files
 *
 ********************************************************************************************/
#include "editor/files.h"

#include "editor/document.h"
#include "kit/font.h"
#include "platform/platform.h"

#include <cstdio>

char palette_file[8] = "mode13h";
char font_file[7] = "fnt8-8";
char tile_file[9] = "til16-16";
char map_file[7] = "map8-8";

namespace {
constexpr int tile_count = 256;
constexpr std::size_t tile_bytes = 256;
constexpr std::size_t map_bytes = 64;
} // namespace

std::uint8_t load(const char* filename) {
    char name[80];
    if (!data_file_name(name, filename, ".til")) return 0;
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return 0;
    // A short file fills the tiles in order as far as it reaches.
    for (int n = 0; n < tile_count; ++n) {
        std::size_t got = std::fread(tile[n], 1, tile_bytes, file);
        (void)got;
    }
    std::fclose(file);

    if (data_file_name(name, map_file, ".dat")) {
        if (std::FILE* m = std::fopen(name, "rb")) {
            std::size_t got = std::fread(map, 1, map_bytes, m);
            (void)got;
            std::fclose(m);
        }
    }
    return 1;
}

std::uint8_t save(const char* filename) {
    char name[80];
    dos::replacement out;
    if (!data_file_name(name, filename, ".til") || !dos::begin_replacement(out, name)) return 0;
    for (int n = 0; n < tile_count; ++n) dos::write_replacement(out, tile[n], tile_bytes);
    // The old tile set stays until the new one is complete on the disk; a tile set that
    // could not be written leaves the map file alone too.
    if (!dos::commit_replacement(out)) return 0;

    if (!data_file_name(name, map_file, ".dat") || !dos::begin_replacement(out, name)) return 0;
    dos::write_replacement(out, map, map_bytes);
    return dos::commit_replacement(out) ? 1 : 0;
}
