/*******************************************************************************************
 *
 *   save_set - several files saved as one (see save_set.h)
 *
 ********************************************************************************************/
#include "kit/save_set.h"

#include "kit/datafile.h"
#include "kit/safe_write.h"

#include <cerrno>
#include <cstdio>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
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
    if (!read_data_bytes(file.c_str(), limit, true, bytes)) return false;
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
    if (!take_number(in, at, count) || count > 64) return false;
    entries.assign(count, {});
    for (record_entry& e : entries)
        if (!take_field(in, at, e.temporary) || !take_field(in, at, e.target) ||
            !take_number(in, at, e.size) || !take_number(in, at, e.digest))
            return false;
    const std::size_t body = at;
    std::uint64_t digest = 0;
    return take_number(in, at, digest) && at == in.size() && digest == data_digest(in.data(), body);
}

bool read_record(const char* record, std::string& text, bool& present) {
    const bool read = read_data_bytes(record, record_limit, true, text);
    struct stat st;
    present = read || ::lstat(record, &st) == 0 || errno != ENOENT;
    return read;
}

bool sync_folders(const std::set<std::string>& folders, int& error) {
    bool ok = true;
    for (const std::string& folder : folders) ok = sync_folder(folder, error) && ok;
    return ok;
}

bool remove_record(const char* record, int& error) {
    if (::unlink(record) != 0 && errno != ENOENT) {
        error = errno;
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
    safe_stage set = safe_stage_end();
    int reason = set.error;
    std::string which = set.failed;
    std::vector<record_entry> entries;
    std::set<std::string> folders;
    bool ok = reason == 0;
    if (ok && (!record || !*record)) {
        reason = ENOENT;
        ok = false;
    }
    // 1. Every member is staged; its name in its folder must last as well as its bytes.
    for (const safe_file& f : set.members) {
        if (!ok) break;
        record_entry e{f.temporary, f.target, 0, 0};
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
    // 2. The record, whole or not at all.
    const std::string text = record_text(entries);
    if (!write_file_safely(record, text.data(), text.size(), &reason)) {
        for (safe_file& f : members) safe_abandon(f);
        if (error) *error = reason;
        if (failed) *failed = record;
        return false;
    }
    // 3. From here on the set is as good as in place: a failure leaves the record, and
    // recovery finishes what is left.
    for (const record_entry& e : entries) {
        if (std::rename(e.temporary.c_str(), e.target.c_str()) != 0) {
            if (error) *error = errno;
            if (failed) *failed = e.target;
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

set_recovery safe_set_recover(const char* record) {
    std::string text;
    bool present = false;
    const bool readable = read_record(record, text, present);
    if (!present) return set_recovery::none;
    std::vector<record_entry> entries;
    // A damaged record names nothing that can be trusted: its members are left to the
    // sweep of stray temporaries.
    if (!readable || !parse_record(text, entries)) entries.clear();
    bool complete = !entries.empty();

    // Complete: every member is either staged whole or already in place.
    std::vector<bool> staged(entries.size());
    std::set<std::string> folders;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const record_entry& e = entries[i];
        folders.insert(folder_of(e.target));
        std::uint64_t size = 0, digest = 0;
        staged[i] =
            file_digest(e.temporary, e.size, size, digest) && size == e.size && digest == e.digest;
        const bool placed = !staged[i] && file_digest(e.target, e.size, size, digest) &&
                            size == e.size && digest == e.digest;
        if (!staged[i] && !placed) complete = false;
    }
    int error = 0;
    bool ok = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const record_entry& e = entries[i];
        struct stat st;
        if (::lstat(e.temporary.c_str(), &st) != 0) continue; // in place already, or gone
        if (complete && staged[i]) {
            ok = std::rename(e.temporary.c_str(), e.target.c_str()) == 0 && ok;
        } else if (is_safe_temporary_name(name_of(e.temporary).c_str()) && S_ISREG(st.st_mode)) {
            ok = ::unlink(e.temporary.c_str()) == 0 && ok;
        }
    }
    ok = sync_folders(folders, error) && ok;
    if (!ok || !remove_record(record, error)) return set_recovery::failed;
    return complete ? set_recovery::rolled_forward : set_recovery::rolled_back;
}
