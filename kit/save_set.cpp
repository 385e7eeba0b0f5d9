/*******************************************************************************************
 *
 *   save_set - several files saved as one (see save_set.h)
 *
 ********************************************************************************************/
#include "kit/save_set.h"

#include "kit/datafile.h"
#include "kit/host_files.h"
#include "kit/safe_write.h"

#include <cerrno>
#include <set>
#include <vector>

namespace {

std::string folder_of(const std::string& file) {
    return folder_of_path(file);
}

std::string name_of(const std::string& file) {
    return name_of_path(file);
}

// The size and digest of a regular file of at most `limit` bytes; false when it cannot be
// read whole or is longer.
bool file_digest(const std::string& file, std::uint64_t limit, std::uint64_t& size,
                 std::uint64_t& digest) {
    std::string bytes;
    if (!read_data_bytes(file.c_str(), limit, false, bytes)) return false;
    size = bytes.size();
    digest = data_digest(bytes.data(), bytes.size());
    return true;
}

} // namespace

//------------------------------------------------------------------------------------
// A set of files saved as one
//------------------------------------------------------------------------------------
namespace {

constexpr char record_header[] = "tile editor save set 1\n";
constexpr std::uint64_t record_limit = 1 << 20;
constexpr std::uint64_t member_limit = std::uint64_t{1} << 30;
constexpr std::uint64_t most_members = 64;

// A member as the record names it: its temporary and its target by their names in the
// record's folder, and what its new file holds.
struct record_entry {
    std::string temporary, target;
    std::uint64_t size = 0, digest = 0;
};

void put_field(std::string& out, const std::string& text) {
    out += std::to_string(text.size()) + ":" + text + "\n";
}

bool take_field(const std::string& in, std::size_t& at, std::string& text) {
    const std::size_t colon = in.find(':', at);
    if (colon == std::string::npos || colon == at || colon - at > 9) return false;
    std::size_t length = 0;
    for (std::size_t i = at; i < colon; ++i) {
        if (in[i] < '0' || in[i] > '9') return false;
        length = length * 10 + static_cast<std::size_t>(in[i] - '0');
    }
    if (colon + 1 + length + 1 > in.size() || in[colon + 1 + length] != '\n') return false;
    text = in.substr(colon + 1, length);
    at = colon + 1 + length + 1;
    return true;
}

bool take_number(const std::string& in, std::size_t& at, std::uint64_t& value) {
    std::string text;
    if (!take_field(in, at, text) || text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// The record: a header, the count, each member's fields, and the digest of all before it,
// so that a record damaged in any way is known as such.
std::string record_text(const std::vector<record_entry>& entries) {
    std::string out = record_header;
    put_field(out, std::to_string(entries.size()));
    for (const record_entry& e : entries) {
        put_field(out, e.temporary);
        put_field(out, e.target);
        put_field(out, std::to_string(e.size));
        put_field(out, std::to_string(e.digest));
    }
    put_field(out, std::to_string(data_digest(out.data(), out.size())));
    return out;
}

bool parse_record(const std::string& in, std::vector<record_entry>& entries) {
    const std::size_t header = sizeof record_header - 1;
    if (in.compare(0, header, record_header) != 0) return false;
    std::size_t at = header;
    std::uint64_t count = 0;
    if (!take_number(in, at, count) || count == 0 || count > most_members) return false;
    entries.assign(count, {});
    for (record_entry& e : entries)
        if (!take_field(in, at, e.temporary) || !take_field(in, at, e.target) ||
            !take_number(in, at, e.size) || !take_number(in, at, e.digest))
            return false;
    const std::size_t body = at;
    std::uint64_t digest = 0;
    return take_number(in, at, digest) && at == in.size() && digest == data_digest(in.data(), body);
}

// The record, never through a link: a link planted under its name is no record of ours.
bool read_record(const char* record, std::string& text, bool& present) {
    const bool read = read_data_bytes(record, record_limit, false, text);
    file_facts st;
    int error = 0;
    present = read || host_file_facts(record, false, st, error) || error != ENOENT;
    return read;
}

// A plain name in a folder: no folder part, not the folder itself or its parent.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// `name` in the record's folder.
std::string in_folder(const std::string& folder, const std::string& name) {
    return folder == "." ? name : folder + "/" + name;
}

// Where a member's files are now: its target with links followed (a data file that is a
// link is written through, and its temporary lies beside the link's target), and its
// temporary beside that.
struct member_files {
    std::string target, temporary;
};
bool locate(const std::string& folder, const record_entry& e, member_files& where) {
    int error = 0;
    if (!resolve_link_target(in_folder(folder, e.target).c_str(), where.target, error))
        return false;
    if (!is_safe_temporary_of(e.temporary.c_str(), name_of(where.target).c_str())) return false;
    where.temporary = in_folder(folder_of(where.target), e.temporary);
    return true;
}

// Whether `file` is a regular file (never a link) that holds exactly the member's bytes.
bool holds(const std::string& file, const record_entry& e, bool follow_links) {
    std::string bytes;
    return read_data_bytes(file.c_str(), e.size, follow_links, bytes) && bytes.size() == e.size &&
           data_digest(bytes.data(), bytes.size()) == e.digest;
}

// Everything a record names must be the program's own: its members by plain names that the
// rule allows at their sizes, each once, with temporaries of the safe write's own naming.
bool adds_up(const std::vector<record_entry>& entries, set_member_rule allowed) {
    std::set<std::string> seen;
    for (const record_entry& e : entries) {
        if (!plain_name(e.target) || !plain_name(e.temporary) || !allowed ||
            !allowed(e.target, e.size) || !seen.insert(e.target).second ||
            !is_safe_temporary_name(e.temporary.c_str()))
            return false;
    }
    return !entries.empty();
}

bool sync_folders(const std::set<std::string>& folders, int& error) {
    bool ok = true;
    for (const std::string& folder : folders) ok = sync_folder(folder, error) && ok;
    return ok;
}

bool remove_record(const char* record, int& error) {
    int reason = 0;
    if (!host_remove(record, reason) && reason != ENOENT) {
        error = reason;
        return false;
    }
    return sync_folder(folder_of(record), error);
}

} // namespace

void safe_set_begin() {
    safe_stage_begin();
}

bool safe_set_open() {
    return safe_staging();
}

void safe_set_abandon() {
    for (safe_file& f : safe_stage_end().members) safe_abandon(f);
}

bool safe_set_commit(const char* record, int* error, std::string* failed) {
    return safe_set_commit_staged(record, safe_stage_end(), error, failed);
}

bool safe_set_commit_staged(const char* record, safe_stage set, int* error, std::string* failed) {
    int reason = set.error;
    std::string which = set.failed;
    std::vector<record_entry> entries;
    std::set<std::string> folders;
    bool ok = reason == 0;
    if (ok && (!record || !*record)) {
        reason = ENOENT;
        ok = false;
    }
    const std::string record_folder = ok ? folder_of(record) : std::string();
    // 1. Every member is staged; its name in its folder must last as well as its bytes. The
    // record names each by its name in the record's own folder, so a member elsewhere
    // cannot be one of the set.
    for (const safe_file& f : set.members) {
        if (!ok) break;
        record_entry e{name_of(f.temporary), name_of(f.name), 0, 0};
        if (folder_of(f.name) != record_folder) {
            reason = EXDEV;
            which = f.target;
            ok = false;
            break;
        }
        if (!file_digest(f.temporary, member_limit, e.size, e.digest)) {
            reason = EIO;
            which = f.target;
            ok = false;
            break;
        }
        entries.push_back(e);
        folders.insert(folder_of(f.target));
    }
    if (ok && !sync_folders(folders, reason)) ok = false;
    std::vector<safe_file> members = std::move(set.members);
    if (!ok) {
        for (safe_file& f : members) safe_abandon(f);
        if (reason == 0) reason = EIO;
        if (error) *error = reason;
        if (failed) *failed = which;
        return false;
    }
    // 2. The record, whole or not at all, in place of whatever stands under its name.
    const std::string text = record_text(entries);
    if (!write_file_safely(record, text.data(), text.size(), &reason, link_rule::replace)) {
        for (safe_file& f : members) safe_abandon(f);
        if (error) *error = reason;
        if (failed) *failed = record;
        return false;
    }
    // 3. From here on the set is as good as in place: a failure leaves the record, and
    // recovery finishes what is left.
    for (const safe_file& f : members) {
        if (!host_rename(f.temporary.c_str(), f.target.c_str(), reason)) {
            if (error) *error = reason;
            if (failed) *failed = f.target;
            return false;
        }
    }
    if (!sync_folders(folders, reason) || !remove_record(record, reason)) {
        if (error) *error = reason;
        if (failed) *failed = record;
        return false;
    }
    if (error) *error = 0;
    return true;
}

set_recovery safe_set_recover(const char* record, set_member_rule allowed) {
    std::string text;
    bool present = false;
    const bool readable = read_record(record, text, present);
    if (!present) return set_recovery::none;
    // The record is outside input like everything else in the folder: unless every member
    // is the program's own, staged whole or already in place, it is dropped and nothing
    // else is touched. Stray temporaries are left to the sweep, which removes only regular
    // files of its own naming in the folder itself.
    const std::string folder = folder_of(record);
    std::vector<record_entry> entries;
    std::vector<member_files> where;
    bool complete = readable && parse_record(text, entries) && adds_up(entries, allowed);
    std::vector<bool> staged;
    for (const record_entry& e : entries) {
        if (!complete) break;
        member_files w;
        if (!locate(folder, e, w)) {
            complete = false;
            break;
        }
        staged.push_back(holds(w.temporary, e, false));
        if (!staged.back() && !holds(w.target, e, true)) complete = false;
        where.push_back(w);
    }
    int error = 0;
    bool ok = true;
    std::set<std::string> folders;
    if (complete) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            folders.insert(folder_of(where[i].target));
            if (!staged[i]) continue;
            // Checked once more just before: only a regular file of ours takes the name.
            file_facts st;
            if (!host_file_facts(where[i].temporary.c_str(), false, st, error) ||
                st.kind != file_kind::regular) {
                ok = false;
                continue;
            }
            ok = host_rename(where[i].temporary.c_str(), where[i].target.c_str(), error) && ok;
        }
        ok = sync_folders(folders, error) && ok;
    }
    if (!ok || !remove_record(record, error)) return set_recovery::failed;
    return complete ? set_recovery::rolled_forward : set_recovery::rolled_back;
}

//------------------------------------------------------------------------------------
// One writer in a folder
//------------------------------------------------------------------------------------
namespace {
host_file held_folder = no_host_file; // the held folder, open for its lock
} // namespace

bool hold_folder(const char* folder) {
    release_folder();
    host_file lock = no_host_file;
    switch (host_hold_folder(folder && *folder ? folder : ".", lock)) {
    case folder_hold::held: held_folder = lock; return true;
    case folder_hold::taken: return false;
    case folder_hold::unavailable: return true; // no lock can be had on it, by anyone
    }
    return true;
}

void release_folder() {
    if (held_folder == no_host_file) return;
    host_drop(held_folder); // the lock goes with the file
    held_folder = no_host_file;
}
