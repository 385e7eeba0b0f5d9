/*******************************************************************************************
 *
 *   session - the unsaved mark, what a save or a load did, the quit guard
 *
 *   The saved state is kept whole (66 KB): comparing with it, rather than counting steps,
 *   lets a change painted back by hand, or undone, count as no change. It is compared only
 *   when the history saw the document change or a file was read or written.
 *
 ********************************************************************************************/
#include "editor/session.h"

#include "editor/document.h"
#include "editor/file_commands.h"
#include "editor/files.h"
#include "editor/history.h"
#include "editor/message_row.h"
#include "kit/datafile.h"
#include "kit/host_files.h"
#include "kit/palette.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

std::uint8_t saved_tiles[datafile::tile_set_bytes];
std::uint8_t saved_map[datafile::map_bytes];
std::uint8_t saved_palette[datafile::palette_bytes];

// Whether the files held the saved state whole when it was taken. After l a file shorter
// than its format holds only part of the document (the rest of it is what was in memory
// before), and a longer one more than a save leaves: s would change either. The state at
// the start counts as saved.
bool tiles_on_disk = true, map_on_disk = true, palette_on_disk = true;

bool is_unsaved = false;
bool title_marked = false;
std::uint64_t changes_seen = 0;
bool compare_due = false;
std::uint64_t save_or_load_count = 0; // saves that went through, and loads

bool asking = false; // the quit question is on the row
std::uint64_t asked_until = 0;
bool quitting = false;

void keep_tiles() {
    for (std::size_t n = 0; n < datafile::tile_count; ++n)
        std::memcpy(saved_tiles + n * datafile::tile_bytes, tile[n], datafile::tile_bytes);
}
void keep_map() {
    std::memcpy(saved_map, map, sizeof saved_map);
}
void keep_palette() {
    std::memcpy(saved_palette, palette, sizeof saved_palette);
}

// Cycling turns colors 248-251 and 252-255 one place each per step, both groups alike.
constexpr int cycled_first = 248, cycled_groups = 2;

bool same_palette_but_for_cycling() {
    if (std::memcmp(palette, saved_palette, cycled_first * 3) != 0) return false;
    for (int turn = 0; turn < 4; ++turn) {
        bool same = true;
        for (int g = 0; g < cycled_groups && same; ++g)
            for (int i = 0; i < 4 && same; ++i) {
                const int now = cycled_first + 4 * g + i;
                const int then = cycled_first + 4 * g + (i + turn) % 4;
                same = std::memcmp(palette + now * 3, saved_palette + then * 3, 3) == 0;
            }
        if (same) return true;
    }
    return false;
}

bool differs_from_saved() {
    if (!tiles_on_disk || !map_on_disk || !palette_on_disk) return true;
    for (std::size_t n = 0; n < datafile::tile_count; ++n)
        if (std::memcmp(saved_tiles + n * datafile::tile_bytes, tile[n], datafile::tile_bytes) != 0)
            return true;
    return std::memcmp(saved_map, map, sizeof saved_map) != 0 || !same_palette_but_for_cycling();
}

void show_title() {
    if (is_unsaved == title_marked) return;
    title_marked = is_unsaved;
    const std::string title = std::string(window_title) + (is_unsaved ? " *" : "");
    dos::set_window_title(title.c_str());
}

// The message for a file that failed to load: "no map file" when it is missing, else its
// extension and the reason (".pal: denied"), which always fit the row.
std::string load_failure(const char* what, const datafile::format& f, int error) {
    if (error == ENOENT) return std::string("no ") + what + " file";
    return std::string(f.extension) + ": " + reason_text(error);
}

} // namespace

std::string reason_text(int error) {
    if (host_disk_full(error)) return "disk full";
    switch (error) {
    case EACCES:
    case EPERM: return "denied";
    case EROFS: return "read-only";
    case EFBIG: return "too large";
    case EIO: return "I/O error";
    case ENOENT: return "not found";
    case ENOTDIR: return "no folder";
    case EISDIR: return "a folder";
    case ENAMETOOLONG: return "long name";
    case EMFILE:
    case ENFILE: return "too many";
    case not_a_regular_file: return "not a file";
    case dos::storage_taken_over: return "other tab";
    case dos::storage_not_kept: return "not stored";
    case folder_in_use: return folder_in_use_text;
    case 0: return "failed";
    default: return "error " + std::to_string(error);
    }
}

void start_session_values() {
    tiles_on_disk = map_on_disk = palette_on_disk = true;
    is_unsaved = false;
    title_marked = false;
    changes_seen = 0;
    compare_due = false;
    save_or_load_count = 0;
    asking = false;
    asked_until = 0;
    quitting = false;
}

void start_session() {
    keep_tiles();
    keep_map();
    keep_palette();
    changes_seen = document_changes();
    is_unsaved = false;
    title_marked = true; // so that the title is set once, without the mark
    show_title();
    if (!folder_held()) show_message(folder_in_use_text);
}

void saved(int result) {
    asking = false;
    if (result == save_asked) return show_message("s again: replace");
    if (result == folder_in_use) return show_message(folder_in_use_text);
    // The three files are saved as one set: all of them or none.
    if (result == 0) {
        keep_tiles();
        keep_map();
        keep_palette();
        tiles_on_disk = file_holds_document(datafile::tile_set_format);
        map_on_disk = file_holds_document(datafile::map_format);
        palette_on_disk = file_holds_document(datafile::palette_format);
        compare_due = true;
        ++save_or_load_count;
    }
    show_message(result == 0 ? "saved" : "save: " + reason_text(result));
}

bool loaded() {
    if (tile_file_error == 0) {
        keep_tiles();
        tiles_on_disk = file_holds_document(datafile::tile_set_format);
    }
    if (map_file_error == 0) {
        keep_map();
        map_on_disk = file_holds_document(datafile::map_format);
    }
    if (palette_file_error == 0) {
        keep_palette();
        palette_on_disk = file_holds_document(datafile::palette_format);
    }
    compare_due = true;
    ++save_or_load_count;
    std::string text = "loaded";
    if (tile_file_error != 0)
        text = load_failure("tile", datafile::tile_set_format, tile_file_error);
    else if (map_file_error != 0)
        text = load_failure("map", datafile::map_format, map_file_error);
    else if (palette_file_error != 0)
        text = load_failure("palette", datafile::palette_format, palette_file_error);
    show_message(text);
    asking = false;
    return tile_file_error == 0 || palette_file_error == 0;
}

bool esc_may_quit() {
    update_session(); // what the commands of this pass changed counts
    quitting = !is_unsaved || (asking && dos::steady_ms() < asked_until);
    if (quitting) return true;
    asking = true;
    asked_until = dos::steady_ms() + message_ms;
    show_message(quit_question);
    return false;
}

void other_key() {
    quitting = false;
    if (!asking) return;
    asking = false;
    if (message_text() == quit_question) hide_message();
}

bool quit_confirmed() {
    return quitting;
}

void update_session() {
    if (asking && dos::steady_ms() >= asked_until) asking = false;
    update_message();
    if (compare_due || document_changes() != changes_seen) {
        changes_seen = document_changes();
        compare_due = false;
        is_unsaved = differs_from_saved();
    }
    show_title();
}

bool unsaved() {
    return is_unsaved;
}

std::uint64_t saves_and_loads() {
    return save_or_load_count;
}
