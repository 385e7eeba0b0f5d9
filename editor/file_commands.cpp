/*******************************************************************************************
 *
 *   file_commands - the l and s keys and start-up around the data files (see the header)
 *
 ********************************************************************************************/
#include "editor/file_commands.h"

#include "editor/document.h"
#include "editor/files.h"
#include "kit/datafile.h"
#include "kit/host_files.h"
#include "kit/palette.h"
#include "kit/safe_write.h"
#include "kit/save_set.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// The files the s key replaces, in the order it writes them.
enum member { tile_set_member, map_member, palette_member, member_count };
constexpr const datafile::format* members[member_count] = {
    &datafile::tile_set_format, &datafile::map_format, &datafile::palette_format};

// How long a first s waits for the second that confirms it.
constexpr std::uint32_t confirm_window_ms = 4000;

// What this run knows a file on disk to hold: bytes it loaded or saved. Of a file longer
// than its format it knows the start, which is all that is ever loaded of it, and that
// there is more: the size and digest are of the start and one byte past it.
struct known_contents {
    bool known = false;
    bool whole = false; // the file holds its part of the document, at the format's size
    std::uint64_t size = 0;
    std::uint64_t digest = 0;
};
known_contents known[member_count];

bool confirm_pending = false;
std::uint32_t confirm_since = 0;

bool name_of(const datafile::format& f, char (&name)[80]) {
    return data_file_name(name, f.base, f.extension);
}

std::uint32_t now_ms() {
    dos::timeb t{};
    dos::ftime(&t);
    return milliseconds_of(t);
}

// The document's bytes as the member's file holds them.
bytes in_memory(member m) {
    switch (m) {
    case tile_set_member: {
        bytes all;
        all.reserve(datafile::tile_set_bytes);
        for (std::size_t n = 0; n < datafile::tile_count; ++n)
            all.insert(all.end(), tile[n], tile[n] + datafile::tile_bytes);
        return all;
    }
    case map_member: return bytes(map, map + datafile::map_bytes);
    default: return bytes(palette, palette + datafile::palette_bytes);
    }
}

// The start of a regular file: all of it up to `limit` bytes, and one more when it is
// longer.
bool read_start(const char* name, std::size_t limit, bytes& out) {
    std::FILE* file = open_data_file(name);
    if (!file) return false;
    out.assign(limit + 1, 0);
    const std::size_t got = std::fread(out.data(), 1, out.size(), file);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    out.resize(got);
    return ok;
}

// The member's file is known when the bytes a load takes from it (as many as the format
// holds) are exactly the bytes at the start of the document in memory: what was just read
// from it, or just written to it. It holds the document whole when it is also exactly the
// format's size: a shorter file lacks the rest, a longer one holds more than the document.
void learn(member m) {
    known[m] = {};
    char name[80];
    bytes on_disk;
    const std::size_t limit = members[m]->bytes;
    if (!name_of(*members[m], name) || !read_start(name, limit, on_disk)) return;
    const bytes memory = in_memory(m);
    const std::size_t loaded = std::min(on_disk.size(), limit);
    if (!std::equal(on_disk.begin(), on_disk.begin() + static_cast<std::ptrdiff_t>(loaded),
                    memory.begin()))
        return;
    known[m] = {true, on_disk.size() == limit, on_disk.size(),
                data_digest(on_disk.data(), on_disk.size())};
}

// Whether saving would replace a file whose contents this run does not know.
bool replaces_unknown_contents() {
    for (int m = 0; m < member_count; ++m) {
        char name[80];
        if (!name_of(*members[m], name)) continue;
        // Only a file holds contents to lose; a save never replaces a folder.
        file_facts st;
        int error = 0;
        if (!host_file_facts(name, true, st, error) ? error == ENOENT
                                                    : st.kind != file_kind::regular)
            continue;
        bytes on_disk;
        if (!known[m].known || !read_start(name, members[m]->bytes, on_disk) ||
            on_disk.size() != known[m].size ||
            data_digest(on_disk.data(), on_disk.size()) != known[m].digest)
            return true;
    }
    return false;
}

// A file the host keeps from being written (host_read_only says how each host tells).
bool read_only(const char* name) {
    return host_read_only(name);
}

void say_about(const char* name, const char* what) {
    const std::string text = std::string(name) + ": " + what;
    file_message(text.c_str());
}

void explain_refusal(const datafile::format& f) {
    char name[80];
    if (last_open_error() == not_a_regular_file && name_of(f, name))
        say_about(name, "not a regular file");
}

bool holding = false; // this editor holds its folder

// The three files the s key saves, at their formats' sizes: all that a save record of this
// editor may name.
bool saved_member(const std::string& name, std::uint64_t size) {
    for (const datafile::format* f : members)
        if (name == datafile::file_name(*f) && size == f->bytes) return true;
    return false;
}

// The folder of the data files, which path names.
std::string data_folder() {
    char name[80];
    return data_file_name(name, datafile::tile_set_format.base, datafile::tile_set_format.extension)
               ? folder_of_path(name)
               : std::string(".");
}

// A save cut short, completed or undone; the temporaries it left, gone.
void recover_interrupted_save() {
    char record[80];
    if (!data_file_name(record, save_record_file, "")) return;
    safe_set_recover(record, saved_member);
    for (const datafile::format* f : members) {
        char name[80];
        if (name_of(*f, name)) remove_safe_temporaries(name);
    }
    remove_safe_temporaries(record);
}

// Holds the folder, when this editor does not yet; a folder just taken over from an editor
// that has gone may hold what its save left.
bool hold_data_folder() {
    if (holding) return true;
    holding = hold_folder(data_folder().c_str());
    if (holding) recover_interrupted_save();
    return holding;
}

} // namespace

void file_message(const char* text) {
    dos::printf("%s\n", text);
}

void forget_known_files() {
    for (known_contents& k : known) k = {};
    confirm_pending = false;
    confirm_since = 0;
    release_folder();
    holding = false;
}

void finish_interrupted_save() {
    if (holding)
        recover_interrupted_save();
    else
        hold_data_folder();
}

bool file_holds_document(const datafile::format& f) {
    for (int m = 0; m < member_count; ++m)
        if (members[m] == &f) return known[m].whole;
    return false;
}

bool folder_held() {
    return holding;
}

void explain_font_failure() {
    explain_refusal(datafile::font_format);
}

void after_palette_read(std::uint8_t result) {
    if (!result) {
        explain_refusal(datafile::palette_format);
        known[palette_member] = {};
        return;
    }
    learn(palette_member);
}

void load_command() {
    finish_interrupted_save();
    const std::uint8_t loaded = load(tile_file);
    // The map is opened last, and only after the tile set opened.
    explain_refusal(loaded ? datafile::map_format : datafile::tile_set_format);
    if (loaded) {
        learn(tile_set_member);
        learn(map_member);
    }
    after_palette_read(read_palette(palette_file));
}

int save_command() {
    if (!hold_data_folder()) {
        confirm_pending = false;
        return folder_in_use;
    }
    for (const datafile::format* f : members) {
        char name[80];
        if (name_of(*f, name) && read_only(name)) {
            confirm_pending = false;
            say_about(name, "read-only");
            return EROFS;
        }
    }
    if (replaces_unknown_contents()) {
        const std::uint32_t now = now_ms();
        // Unsigned difference: immune to the wrap of the millisecond count; a clock set back
        // gives a huge difference, which asks again.
        if (!confirm_pending || now - confirm_since >= confirm_window_ms) {
            confirm_pending = true;
            confirm_since = now;
            file_message("s again: replace");
            return save_asked;
        }
    }
    confirm_pending = false;

    char record[80];
    if (!data_file_name(record, save_record_file, "")) return ENAMETOOLONG;
    safe_set_begin();
    save(tile_file);
    write_palette(palette_file);
    int error = 0;
    if (!safe_set_commit(record, &error, nullptr)) return error != 0 ? error : EIO;
    for (int m = 0; m < member_count; ++m) learn(static_cast<member>(m));
    // The folder holds the new set; "saved" waits until the host's storage does too (a
    // browser keeps the folder in memory until then).
    if (!dos::keep_files(&error)) return error != 0 ? error : dos::storage_not_kept;
    return 0;
}
