/*******************************************************************************************
 *
 *   recovery - the copy of unsaved work beside the data files (see the header)
 *
 *   The pass that finds the document changed notes the time; only the pass in which the
 *   quiet time (or the longest wait) has run out compares and writes, once, about 66 KB.
 *
 ********************************************************************************************/
#include "editor/recovery.h"

#include "editor/document.h"
#include "editor/file_commands.h"
#include "editor/history.h"
#include "editor/message_row.h"
#include "editor/session.h"
#include "editor/views.h"
#include "kit/datafile.h"
#include "kit/host_files.h"
#include "kit/palette.h"
#include "kit/safe_write.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::uint64_t changes_seen = 0;
bool pending = false;           // changes the copy does not hold yet
std::uint64_t first_change = 0; // steady_ms of the first of them
std::uint64_t last_change = 0;  // and of the last
std::uint64_t matches_seen = 0; // saves_and_loads() when last looked at

bool copy_name(char (&name)[80]) {
    return data_file_name(name, recovery_file, "");
}

// The document as one row: the tiles, the map, the palette.
void document_row(std::uint8_t* row) {
    for (std::size_t n = 0; n < datafile::tile_count; ++n)
        std::memcpy(row + n * datafile::tile_bytes, tile[n], datafile::tile_bytes);
    std::memcpy(row + datafile::tile_set_bytes, map, datafile::map_bytes);
    std::memcpy(row + datafile::tile_set_bytes + datafile::map_bytes, palette,
                datafile::palette_bytes);
}

// The copy in the folder, when it is a regular file (not a link) of exactly the copy's size.
bool read_copy(std::string& bytes) {
    char name[80];
    return copy_name(name) && read_data_bytes(name, recovery_bytes, false, bytes) &&
           bytes.size() == recovery_bytes;
}

void write_copy() {
    char name[80];
    if (!copy_name(name)) return;
    std::vector<std::uint8_t> row(recovery_bytes);
    document_row(row.data());
    int error = 0;
    // A link planted under the copy's name is replaced, never written through.
    if (write_file_safely(name, row.data(), row.size(), &error, link_rule::replace))
        dos::keep_unsaved_copy();
}

// Only the copy itself goes: a link under its name is removed, not what it points to.
void remove_copy() {
    char name[80];
    file_facts st;
    int error = 0;
    if (!copy_name(name) || !host_file_facts(name, false, st, error)) return;
    if ((st.kind == file_kind::regular || st.kind == file_kind::link) && host_remove(name, error))
        dos::keep_unsaved_copy();
}

// The copy as the document stands now: written while anything is unsaved, else removed.
void bring_up_to_date() {
    pending = false;
    if (!folder_held()) return;
    if (unsaved())
        write_copy();
    else
        remove_copy();
}

} // namespace

void start_recovery_values() {
    changes_seen = 0;
    pending = false;
    first_change = last_change = 0;
    matches_seen = 0;
}

void offer_recovery() {
    changes_seen = document_changes();
    std::string bytes;
    if (!folder_held() || !read_copy(bytes)) return;
    show_message(recovery_offer);
    file_message(recovery_offer);
}

void update_recovery() {
    if (document_changes() != changes_seen) {
        changes_seen = document_changes();
        last_change = dos::steady_ms();
        if (!pending) first_change = last_change;
        pending = true;
    }
    // A save or a load just made the files hold the document.
    if (saves_and_loads() != matches_seen) {
        matches_seen = saves_and_loads();
        if (!unsaved()) {
            pending = false;
            if (folder_held()) remove_copy();
            return;
        }
        // A load that left part of the document unsaved: the copy follows it.
        if (!pending) first_change = last_change = dos::steady_ms();
        pending = true;
    }
    if (!pending) return;
    const std::uint64_t now = dos::steady_ms();
    const std::uint64_t due = std::min(last_change + copy_quiet_ms, first_change + copy_longest_ms);
    if (now >= due) return bring_up_to_date();
    // A frame cycle with nothing else to do sleeps: it is to wake when the copy is due.
    // (The deadline is in the wall clock's count.)
    dos::timeb t{};
    dos::ftime(&t);
    dos::wake_at(static_cast<std::uint32_t>(t.time) * 1000u + t.millitm +
                 static_cast<std::uint32_t>(due - now));
}

void finish_recovery() {
    if (pending) bring_up_to_date();
}

bool recover_unsaved(editing_state& s) {
    std::string bytes;
    if (!folder_held() || !read_copy(bytes)) return false;
    // Inside the keyboard section: all that the copy replaces joins the key's step.
    watch_whole_document();
    const auto* row = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t n = 0; n < datafile::tile_count; ++n)
        std::memcpy(tile[n], row + n * datafile::tile_bytes, datafile::tile_bytes);
    std::memcpy(map, row + datafile::tile_set_bytes, datafile::map_bytes);
    std::memcpy(palette, row + datafile::tile_set_bytes + datafile::map_bytes,
                datafile::palette_bytes);
    update_tile_grid(s.current_tile);
    set_palette();
    show_palette_information(s.current_color);
    return true;
}
