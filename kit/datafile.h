/*******************************************************************************************
 *
 *   datafile - the four data files (names, extensions, sizes) and the one safe write
 *
 *   Every program of the project (the editor, the kit, tilekit, the data build, the page)
 *   and every test takes the facts about the data files from here:
 *
 *     palette   <path>mode13h.pal    768 bytes   256 entries of red, green, blue (0-63)
 *     font      <path>fnt8-8.fnt    2048 bytes   256 glyphs of 8 rows, bit 0 leftmost
 *     tile set  <path>til16-16.til 65536 bytes   256 tiles of 16 x 16, tile 0 first
 *     map       <path>map8-8.dat      64 bytes   8 x 8 tile numbers, row by row
 *
 *   Every file the project writes goes through the safe write below, so that a failure
 *   (a full disk, a missing permission, a crash) never leaves a half-written file where
 *   the old one was. The module needs nothing but the C library, so everything can link it.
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
// The safe write
//------------------------------------------------------------------------------------
// A file is written to a temporary file beside its target, given the target's permissions
// (a new file gets 0644 less the umask) and, where the process may, its owner and group,
// synced, and only then renamed over the target;
// the folder is synced after the rename. When the target is a symbolic link, the file it
// points to is replaced and the link stays. On any failure the temporary file is removed
// at once, the old file keeps every byte, and safe_error tells the system's reason (an
// errno value, for strerror).
//
// Several files are saved together by staging each (safe_open, safe_write, safe_finish)
// and committing them only when all are staged, one by one or all or none with
// safe_commit_all; safe_abandon drops one that is staged.
//
// Temporary names are ".<target name>.tmp-<6 letters or digits>" in the target's folder
// (the target name shortened when the whole would be too long for the file system), so
// that leftovers of a crash can be recognised: see is_safe_temporary_name.
struct safe_file {
    int fd = -1;           // the temporary file while it is open for writing
    std::string target;    // the file that will be replaced, symbolic links followed
    std::string temporary; // the temporary file, empty when there is none
    int error = 0;         // errno of the first failure, 0 while all went well
};

// Creates the temporary file beside the target of `path`. false (with the reason in
// safe_error) when it cannot be made.
bool safe_open(safe_file& f, const char* path);
// Appends to the temporary file. false after any failure, this one or an earlier one.
bool safe_write(safe_file& f, const void* data, std::size_t size);
// Syncs and closes the temporary file: the new file is staged, not yet in place. Fails
// (EISDIR) when a folder stands where the file should go.
bool safe_finish(safe_file& f);
// Puts the staged file in place of the target and syncs the folder (a file still open is
// finished first). false when the old file is still there, except for a failed sync of the
// folder after the rename: then the new file is in place but may not survive a crash.
bool safe_commit(safe_file& f);
// Puts several staged files in place as one: each is exchanged with its target, so that
// every old file lives on under its temporary name until the last new one is in place,
// and only then are the old files removed and the folders synced. If one cannot be put in
// place, those already in place are exchanged back (new files that had no old one are
// removed), every temporary is removed, and false is returned with the reason in that
// file's safe_error; `*failed` (when not null) is its index. Where the file system cannot
// exchange two names, a file is renamed into place as safe_commit does, and cannot be put
// back.
bool safe_commit_all(safe_file* files, std::size_t count, std::size_t* failed);
// Removes the temporary file, if there is one; the target is left as it is.
void safe_abandon(safe_file& f);
// errno of the first failure, 0 if none.
int safe_error(const safe_file& f);

// All the steps for one file. On failure, `*error` (when not null) is the reason; 0 on
// success.
bool write_file_safely(const char* path, const void* data, std::size_t size, int* error);

// Whether `name`, a file name without folder, has the form of the safe write's temporary
// files, so that leftovers can be found and removed.
bool is_safe_temporary_name(const char* name);

// Removes the leftovers of safe writes to `path` that a crash or a kill left behind: the
// temporary files beside the file it names (links followed) made for that very name, no
// others. The number removed.
int remove_safe_temporaries(const char* path);

//------------------------------------------------------------------------------------
// A set of files saved as one
//------------------------------------------------------------------------------------
// Between safe_set_begin and safe_set_commit (or safe_set_abandon), safe_commit puts
// nothing in place: it stages its file (written and synced under its temporary name) and
// enlists it in the set, and any failure of a safe write meanwhile fails the whole set.
// safe_set_commit then replaces every target or none:
//   1. every staged file and its folder are synced;
//   2. a record naming the set (each temporary, its target, its size and digest) is written
//      with the safe write, so it appears whole, synced, with its folder synced;
//   3. each temporary is renamed over its target, and every folder involved is synced;
//   4. the record is removed and its folder synced.
// A kill or a power cut before step 2 leaves the old files and stray temporaries; from
// step 2 on, the record lets safe_set_recover finish the set.
void safe_set_begin();
// false when any member failed (or a step above): then no target was replaced, except
// after a failure in step 3 or 4, which leaves the record so that recovery completes the
// set. `*error` (when not null) is the reason, `*failed` the target that failed, if known.
bool safe_set_commit(const char* record, int* error, std::string* failed);
// Drops every staged member; no target is replaced.
void safe_set_abandon();
// Whether a set is being gathered.
bool safe_set_open();

// What safe_set_recover found.
enum class set_recovery {
    none,           // no record: nothing was pending
    rolled_forward, // a complete set was put in place
    rolled_back,    // the set could not be completed; its temporaries were removed
    failed,         // the record is still there (a rename or removal failed)
};
// Finishes a set that `record` names: when every member is staged whole or already in
// place (checked by size and digest), the rest is put in place; otherwise the staged
// temporaries are removed and the old files stay. Either way the record goes.
set_recovery safe_set_recover(const char* record);

// The digest the set record keeps of each file (64-bit FNV-1a), also for telling whether a
// file on disk holds bytes that are known.
std::uint64_t data_digest(const void* data, std::size_t size);

//------------------------------------------------------------------------------------
// Reading
//------------------------------------------------------------------------------------
// The reason given when something other than a regular file (a FIFO, a device, a folder)
// stands under a data file's name.
inline constexpr int not_a_regular_file = -1;

// Opens a data file for reading in binary mode so that opening never waits: a FIFO with no
// writer, or a device, would hold an ordinary open (and the program) for ever. Only a
// regular file is opened; otherwise nullptr, and last_open_error tells why.
std::FILE* open_data_file(const char* name);
// The reason the last open_data_file failed: an errno value, or not_a_regular_file; 0 when
// it succeeded.
int last_open_error();
