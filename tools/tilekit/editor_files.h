/*******************************************************************************************
 *
 *   editor_files - the editor's four raw data files, read strictly, and safe output
 *
 *   The editor itself is forgiving: a short palette or tile file replaces only what it
 *   holds. The companion is not, because it converts whole files and a silent half-read
 *   would turn into a wrong image or map. Each reader takes the file exactly as the editor
 *   writes it and says what is wrong otherwise.
 *
 *   Every file the companion writes goes through the project's safe write: each output is
 *   staged in a temporary file beside its target (with the target's permissions, through
 *   symbolic links) and put in place only when all of a command's outputs are staged, all
 *   of them or none, so a failed run leaves no partial or half-updated output behind.
 *
 ********************************************************************************************/
#pragma once

#include "kit/datafile.h"
#include "kit/safe_write.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tilekit {

using bytes = std::vector<std::uint8_t>;

// The sizes of the editor's files, as kit/datafile.h fixes them.
using datafile::dac_max;         // components are 6-bit DAC values
using datafile::font_bytes;      // 2048
using datafile::glyph_bytes;     // 8 rows, bit 0 the leftmost pixel
using datafile::glyph_count;     // 256
using datafile::map_bytes;       // 64, cell (i, j) at j * 8 + i
using datafile::map_side;        // the map is 8 x 8 cells
using datafile::palette_bytes;   // 768, red, green, blue per entry
using datafile::palette_entries; // 256
using datafile::tile_bytes;      // 256, row y at y * 16
using datafile::tile_count;      // tiles in a tile set
using datafile::tile_set_bytes;  // 65536, tile 0 first
using datafile::tile_side;       // a tile is 16 x 16 pixels

using tile_set = std::vector<std::uint8_t>; // always tile_set_bytes long
using map_cells = std::array<std::uint8_t, map_bytes>;
using palette = std::array<std::uint8_t, palette_bytes>;
using font = std::array<std::uint8_t, font_bytes>;

// Every refusal of the companion: the message says which file and why, ready for the user.
class error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A kind of input and the most of it the companion reads. The editor's own files have one
// size; every outside format has a ceiling far above any real file of it, so that a
// hostile or mistaken input (a device, a huge file) is refused before it is read. Each
// kind is one object in the whole program (inline), so a kind is known by its address.
struct input_kind {
    const char* what;    // "a tile set file": completes "NAME: N bytes, but ..."
    std::size_t largest; // bytes
    bool exact;          // the file must be exactly `largest` bytes
};
inline constexpr input_kind tile_set_input{"a tile set file", tile_set_bytes, true};
inline constexpr input_kind map_input{"a map file", map_bytes, true};
inline constexpr input_kind palette_input{"a palette file", palette_bytes, true};
inline constexpr input_kind font_input{"a font file", font_bytes, true};

// "is exactly 64 bytes", "is at most 1 MiB": the limit as help and messages state it.
std::string limit_text(const input_kind& kind);

// The whole file, which must be a regular file no larger than the kind allows. It is
// opened so that opening cannot wait (a FIFO without a writer, a device), and refused
// with the file's name and the reason when it is not a regular file, is too large, or
// cannot be opened or read. Every file read is remembered (see same_file_read).
bytes read_file(const std::filesystem::path& file, const input_kind& kind);

// The file's extension in lower case, with its dot (".png"): what names a file's format.
std::string extension_of(const std::filesystem::path& file);

// The name under which this run read the file that `file` names (by device and inode, so
// any spelling or link to it counts), or nothing when it read no such file.
std::optional<std::string> same_file_read(const std::filesystem::path& file);
// Forgets the files read so far (for a process that runs several commands).
void forget_files_read();

// The display's 8-bit level of a 6-bit DAC component (the VGA DAC's expansion).
std::uint8_t expand_6bit(std::uint8_t v);
// The 6-bit component whose display level is nearest to `level`; ties go to the darker.
std::uint8_t nearest_6bit(std::uint8_t level);

// Checks the bytes of an editor file; `name` only labels the message.
tile_set to_tile_set(const bytes& data, const std::string& name);
map_cells to_map(const bytes& data, const std::string& name);
palette to_palette(const bytes& data, const std::string& name); // also every component 0-63
font to_font(const bytes& data, const std::string& name);

tile_set read_tile_set(const std::filesystem::path& file);
map_cells read_map(const std::filesystem::path& file);
palette read_palette(const std::filesystem::path& file);
font read_font(const std::filesystem::path& file);

// The record of a set of outputs being put in place, beside them.
inline constexpr char tilekit_record_file[] = ".tilekit-save";

// The name that makes an output go to standard output instead of a file.
inline const std::filesystem::path standard_output = "-";

// The outputs of one command, written together or not at all. Standard output, when it is
// one of them, is written after every file is in place.
class output_files {
  public:
    output_files() = default;
    output_files(const output_files&) = delete;
    output_files& operator=(const output_files&) = delete;
    ~output_files();

    void add(const std::filesystem::path& file, bytes data);
    void add(const std::filesystem::path& file, const std::string& text);
    // The input that the command reads as its base and changes (the tile set a --range
    // goes into): an output may replace it, under any spelling or link.
    void may_replace(const std::filesystem::path& base);
    // Stages every file beside its target and only then puts them all in place, the outputs
    // of each folder as one save set (its record, tilekit_record_file, beside them): after
    // a kill at any moment a folder holds their old files or their new ones, and the next
    // run with outputs there finishes or drops the set. If any cannot be staged, the
    // temporaries are removed and no target is touched. Sets in several folders are put in
    // place one folder after another. Refuses, before
    // anything is written, an output that is an input of the run (see same_file_read), two
    // outputs that are one file, and a folder in the way.
    void commit();

  private:
    // Finishes or drops, in each folder an output goes to, a set an earlier run left.
    void finish_sets_cut_short();
    struct pending {
        std::filesystem::path target;
        bytes data;
        safe_file staged;
    };
    std::vector<pending> files_;
    std::vector<std::filesystem::path> bases_;
    void discard_temporaries() noexcept;
};

} // namespace tilekit
