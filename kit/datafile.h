/*******************************************************************************************
 *
 *   datafile - the four data files: names, extensions, sizes, and reading them
 *
 *   Every program of the project (the editor, the kit, tilekit, the data build, the page)
 *   and every test takes the facts about the data files from here:
 *
 *     palette   <path>mode13h.pal    768 bytes   256 entries of red, green, blue (0-63)
 *     font      <path>fnt8-8.fnt    2048 bytes   256 glyphs of 8 rows, bit 0 leftmost
 *     tile set  <path>til16-16.til 65536 bytes   256 tiles of 16 x 16, tile 0 first
 *     map       <path>map8-8.dat      64 bytes   8 x 8 tile numbers, row by row
 *
 *   Every file the project writes goes through the safe write (kit/safe_write.h), and the
 *   files saved together through the save set (kit/save_set.h). These three units use the
 *   standard library and the POSIX file calls, and nothing of the platform layer, so that
 *   every program and test can link them.
 *
 ********************************************************************************************/
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

//------------------------------------------------------------------------------------
// Names of the data files: <path><base name><extension> in a buffer of 80 characters
//------------------------------------------------------------------------------------
// The prefix of every name: empty, the current folder. There are no settings, so these
// arrays never change; they are arrays sized by their text, as the names are shown and
// passed around as plain character strings.
inline constexpr char path[] = "";
inline constexpr char palette_file[] = "mode13h"; // mode13h.pal
inline constexpr char font_file[] = "fnt8-8";     // fnt8-8.fnt
inline constexpr char tile_file[] = "til16-16";   // til16-16.til
inline constexpr char map_file[] = "map8-8";      // map8-8.dat
// The record of a set of files being saved as one (see safe_set_commit), beside them; the
// point keeps it out of ordinary listings.
inline constexpr char save_record_file[] = ".tile-editor-save";
// The editor's copy of unsaved work (the tile set, the map and the palette one after the
// other), beside the data files until they are saved or loaded; the point keeps it out of
// ordinary listings.
inline constexpr char recovery_file[] = ".tile-editor-unsaved";

// Forms "<path><base><extension>" in `name`. false when it does not fit: the name is then
// cut short and must not be opened.
bool data_file_name(char (&name)[80], const char* base, const char* extension);

namespace datafile {

//------------------------------------------------------------------------------------
// Sizes, and the shapes they come from
//------------------------------------------------------------------------------------
constexpr std::size_t tile_side = 16;                           // a tile is 16 x 16 pixels
constexpr std::size_t tile_bytes = tile_side * tile_side;       // 256, pixel (x, y) at y * 16 + x
constexpr std::size_t tile_count = 256;                         // tiles in the set
constexpr std::size_t tile_set_bytes = tile_count * tile_bytes; // 65536
constexpr std::size_t map_side = 8;                             // the map is 8 x 8 cells
constexpr std::size_t map_bytes = map_side * map_side;          // 64, cell (i, j) at j * 8 + i
constexpr std::size_t palette_entries = 256;
constexpr std::size_t palette_bytes = palette_entries * 3; // 768: red, green, blue per entry
constexpr std::uint8_t dac_max = 63;                       // components are 6-bit DAC values
constexpr std::size_t glyph_count = 256;
constexpr std::size_t glyph_rows = 8;                         // one byte a row, 8 pixels wide
constexpr std::size_t glyph_bytes = glyph_rows;               // 8
constexpr std::size_t font_bytes = glyph_count * glyph_bytes; // 2048

//------------------------------------------------------------------------------------
// The table of the four files
//------------------------------------------------------------------------------------
struct format {
    const char* what;      // "palette", "font", "tile set", "map": for messages
    const char* base;      // the editor's base name
    const char* extension; // with its point: ".pal"
    std::size_t bytes;     // the size of a whole file
};

inline constexpr format palette_format{"palette", palette_file, ".pal", palette_bytes};
inline constexpr format font_format{"font", font_file, ".fnt", font_bytes};
inline constexpr format tile_set_format{"tile set", tile_file, ".til", tile_set_bytes};
inline constexpr format map_format{"map", map_file, ".dat", map_bytes};

// In the order the editor's save writes them, the font last (the editor never writes it).
inline constexpr format formats[] = {tile_set_format, map_format, palette_format, font_format};

// "<base><extension>": the name in the current folder ("mode13h.pal").
std::string file_name(const format& f);

} // namespace datafile

//------------------------------------------------------------------------------------
// Reading
//------------------------------------------------------------------------------------
// The reason given when something other than a regular file (a FIFO, a device, a folder)
// stands under a data file's name.
inline constexpr int not_a_regular_file = -1;
// The reason kept for a data file that has not been opened at all (yet).
inline constexpr int file_not_tried = -2;

// Opens a data file for reading in binary mode so that opening never waits: a FIFO with no
// writer, or a device, would hold an ordinary open (and the program) for ever. Only a
// regular file is opened; otherwise nullptr, and last_open_error tells why.
std::FILE* open_data_file(const char* name);
// The reason the last open_data_file failed: an errno value, or not_a_regular_file; 0 when
// it succeeded.
int last_open_error();

// The digest the save set's record keeps of each file (64-bit FNV-1a), also for telling
// whether a file on disk holds bytes that are known.
std::uint64_t data_digest(const void* data, std::size_t size);

// Everything a regular file holds, when that is at most `limit` bytes, into `out`; it is
// opened as open_data_file opens, so that it never waits. With `follow_links` false a
// symbolic link under the name is refused. false when it cannot be read whole.
bool read_data_bytes(const char* name, std::uint64_t limit, bool follow_links, std::string& out);
