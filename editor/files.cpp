/*******************************************************************************************
 *
 *   files - the tile set and map files
 *
 ********************************************************************************************/
#include "editor/files.h"

#include "editor/document.h"
#include "kit/datafile.h"
#include "kit/safe_write.h"

#include <cerrno>
#include <cstdio>

int tile_file_error = file_not_tried;
int map_file_error = file_not_tried;

namespace {
constexpr int tile_count = datafile::tile_count;
constexpr std::size_t tile_bytes = datafile::tile_bytes;
constexpr std::size_t map_bytes = datafile::map_bytes;
constexpr const char* tile_extension = datafile::tile_set_format.extension;
constexpr const char* map_extension = datafile::map_format.extension;
} // namespace

std::uint8_t load(const char* filename) {
    char name[80];
    tile_file_error = ENAMETOOLONG;
    map_file_error = file_not_tried;
    if (!data_file_name(name, filename, tile_extension)) return 0;
    std::FILE* file = open_data_file(name);
    tile_file_error = file ? 0 : last_open_error();
    if (!file) return 0;
    // A short file fills the tiles in order as far as it reaches.
    for (int n = 0; n < tile_count; ++n) {
        std::size_t got = std::fread(tile[n], 1, tile_bytes, file);
        (void)got;
    }
    std::fclose(file);

    map_file_error = ENAMETOOLONG;
    if (data_file_name(name, map_file, map_extension)) {
        std::FILE* m = open_data_file(name);
        map_file_error = m ? 0 : last_open_error();
        if (m) {
            std::size_t got = std::fread(map, 1, map_bytes, m);
            (void)got;
            std::fclose(m);
        }
    }
    return 1;
}

std::uint8_t save(const char* filename) {
    char name[80];
    safe_file out;
    if (!data_file_name(name, filename, tile_extension) || !safe_open(out, name)) return 0;
    for (int n = 0; n < tile_count; ++n) safe_write(out, tile[n], tile_bytes);
    // The old tile set stays until the new one is complete on the disk; a tile set that
    // could not be written leaves the map file alone too.
    if (!safe_commit(out)) return 0;

    if (!data_file_name(name, map_file, map_extension) || !safe_open(out, name)) return 0;
    safe_write(out, map, map_bytes);
    return safe_commit(out) ? 1 : 0;
}
