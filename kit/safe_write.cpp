/*******************************************************************************************
 *
 *   safe_write - the one way the project writes a file (see safe_write.h)
 *
 ********************************************************************************************/
#include "kit/safe_write.h"

#include "kit/host_files.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Where the last separator of `file` is, npos when there is none.
std::size_t last_separator(const std::string& file) {
    for (std::size_t i = file.size(); i-- > 0;)
        if (host_is_separator(file[i])) return i;
    return std::string::npos;
}
} // namespace

std::string folder_of_path(const std::string& file) {
    const std::size_t slash = last_separator(file);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return file.substr(0, 1);
    // The root of a drive ("C:\\"), where the host has drives, keeps its separator: "C:"
    // alone is the drive's current folder.
    if (slash == 2 && file[1] == ':' && host_is_whole_path(file.substr(0, 3)) &&
        host_is_separator('\\'))
        return file.substr(0, 3);
    return file.substr(0, slash);
}

std::string name_of_path(const std::string& file) {
    const std::size_t slash = last_separator(file);
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

bool sync_folder(const std::string& folder, int& error) {
    return host_sync_folder(folder, error);
}

namespace {

constexpr char temporary_mark[] = ".tmp-";
constexpr std::size_t random_letters = 6;
constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t letter_count = sizeof letters - 1;
constexpr int max_link_hops = 40; // as the kernel's own limit before ELOOP
constexpr std::size_t name_max = host_name_max;

std::string folder_of(const std::string& file) {
    return folder_of_path(file);
}

std::string name_of(const std::string& file) {
    return name_of_path(file);
}

// The file that `path` finally names: symbolic links are followed (also dangling ones, so
// that saving through a link to a file not made yet creates that file and keeps the link).
bool resolve_target(const char* path, std::string& target, int& error) {
    target = path;
    for (int hop = 0;; ++hop) {
        file_facts st;
        int reason = 0;
        if (!host_file_facts(target.c_str(), false, st, reason)) {
            if (reason == ENOENT) return true; // a new file
            error = reason;
            return false;
        }
        if (st.kind != file_kind::link) return true;
        if (hop == max_link_hops) {
            error = ELOOP;
            return false;
        }
        std::string link;
        if (!host_read_link(target.c_str(), link, error)) return false;
        // A relative link is relative to the folder the link is in.
        target = link.empty() || host_is_separator(link[0]) || host_is_whole_path(link) ||
                         last_separator(target) == std::string::npos
                     ? link
                     : folder_of(target) + "/" + link;
    }
}

// Enough to keep two programs (or two saves) from choosing the same name at the same
// moment; O_EXCL guarantees that a name already there is never opened.
std::uint64_t next_random() {
    static std::uint64_t state = 0;
    static unsigned counter = 0;
    state += 0x9E3779B97F4A7C15ull + host_random_seed() + ++counter;
    std::uint64_t z = state; // splitmix64
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string temporary_name(const std::string& target) {
    std::string name = name_of(target);
    // The temporary must fit where the target fits: shorten the copied name if need be.
    const std::size_t room = name_max - 1 - (sizeof temporary_mark - 1) - random_letters;
    if (name.size() > room) name.resize(room);
    std::uint64_t bits = next_random();
    std::string suffix;
    for (std::size_t i = 0; i < random_letters; ++i, bits /= letter_count)
        suffix += letters[bits % letter_count];
    const std::string folder = folder_of(target);
    const std::string prefix = last_separator(target) == std::string::npos ? "" : folder + "/";
    return prefix + "." + name + temporary_mark + suffix;
}

// What is staged between safe_stage_begin and safe_stage_end.
bool staging = false;
safe_stage stage;

// Drops the temporary file after a failure and keeps the first reason; a failure of any
// member fails the set being gathered.
bool fail(safe_file& f, int error) {
    if (f.error == 0) f.error = error != 0 ? error : EIO;
    safe_abandon(f);
    if (staging && stage.error == 0) {
        stage.error = f.error;
        stage.failed = f.target;
    }
    return false;
}

} // namespace

bool safe_open(safe_file& f, const char* path, link_rule links) {
    f = safe_file{};
    if (!path || !*path) return fail(f, ENOENT);
    f.name = path;
    int error = 0;
    if (links == link_rule::replace)
        f.target = path;
    else if (!resolve_target(path, f.target, error))
        return fail(f, error);

    // A link that is to be replaced passes on nothing of what it points to.
    file_facts old;
    const bool exists = host_file_facts(f.target.c_str(), false, old, error);

    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name(f.target);
        const host_file fd = host_create_new(name.c_str(), error);
        if (fd == no_host_file) {
            if (error == EEXIST) continue;
            return fail(f, error);
        }
        f.fd = fd;
        f.temporary = std::move(name);
        // A replacement keeps the permissions of the file it replaces.
        if (exists && old.kind == file_kind::regular && !host_keep_permissions(fd, old, error))
            return fail(f, error);
        return true;
    }
    return fail(f, EEXIST);
}

bool safe_write(safe_file& f, const void* data, std::size_t size) {
    if (f.error != 0) return false;
    if (f.fd == no_host_file) return fail(f, EBADF);
    int error = 0;
    if (!host_write_all(f.fd, data, size, error)) return fail(f, error);
    return true;
}

bool safe_finish(safe_file& f) {
    if (f.error != 0) return false;
    if (f.fd == no_host_file) return f.temporary.empty() ? fail(f, EBADF) : true; // already staged
    // A folder where the file should be would only fail the rename; finding it here keeps a
    // set of files from being half committed. (Opening still succeeds, as creating the
    // temporary did, so the only failure reported at the open is one of creating a file.)
    file_facts target;
    int error = 0;
    if (host_file_facts(f.target.c_str(), true, target, error) && target.kind == file_kind::folder)
        return fail(f, EISDIR);
    if (!host_sync(f.fd, error)) return fail(f, error);
    const host_file fd = f.fd;
    f.fd = no_host_file;
    // A failing close can be the first news of a failed write (NFS, quotas).
    if (!host_close(fd, error)) return fail(f, error);
    return true;
}

bool safe_commit(safe_file& f) {
    if (!safe_finish(f)) return false;
    if (staging) {
        // Put in place with the rest of the set; the caller's record no longer owns it.
        stage.members.push_back(f);
        f.temporary.clear();
        return true;
    }
    int error = 0;
    if (!host_rename(f.temporary.c_str(), f.target.c_str(), error)) return fail(f, error);
    f.temporary.clear();
    if (!sync_folder(folder_of(f.target), error)) {
        f.error = error;
        return false;
    }
    return true;
}

void safe_abandon(safe_file& f) {
    if (f.fd != no_host_file) {
        host_drop(f.fd);
        f.fd = no_host_file;
    }
    if (!f.temporary.empty()) {
        int ignored = 0;
        host_remove(f.temporary.c_str(), ignored);
        f.temporary.clear();
    }
}

int safe_error(const safe_file& f) {
    return f.error;
}

bool write_file_safely(const char* path, const void* data, std::size_t size, int* error,
                       link_rule links) {
    safe_file f;
    const bool ok = safe_open(f, path, links) && safe_write(f, data, size) && safe_commit(f);
    if (!ok) safe_abandon(f);
    if (error) *error = safe_error(f);
    return ok;
}

bool is_safe_temporary_name(const char* name) {
    const std::size_t length = std::strlen(name);
    const std::size_t mark = sizeof temporary_mark - 1;
    // "." + at least one character of the target's name + ".tmp-" + the random letters
    if (length < 1 + 1 + mark + random_letters || name[0] != '.') return false;
    const char* tail = name + length - random_letters;
    if (std::strncmp(tail - mark, temporary_mark, mark) != 0) return false;
    for (std::size_t i = 0; i < random_letters; ++i)
        if (!std::strchr(letters, tail[i]) || tail[i] == '\0') return false;
    return std::strchr(name, '/') == nullptr;
}

//------------------------------------------------------------------------------------
// Leftovers
//------------------------------------------------------------------------------------
namespace {
// The start of every temporary made for `target_name`: "." + the name (shortened as
// temporary_name shortens it) + ".tmp-".
std::string temporary_stem(const std::string& target_name) {
    const std::string made = name_of(temporary_name(target_name));
    return made.substr(0, made.size() - random_letters);
}
} // namespace

bool is_safe_temporary_of(const char* name, const char* target_name) {
    if (!name || !target_name || !*target_name || std::strchr(target_name, '/')) return false;
    const std::string stem = temporary_stem(target_name);
    return std::strlen(name) == stem.size() + random_letters &&
           std::strncmp(name, stem.c_str(), stem.size()) == 0 && is_safe_temporary_name(name);
}

int remove_safe_temporaries_in(const char* folder) {
    std::vector<std::string> names;
    if (!host_folder_names(folder && *folder ? folder : ".", names)) return 0;
    const std::string prefix = folder && *folder && std::strcmp(folder, ".") != 0
                                   ? std::string(folder) + "/"
                                   : std::string();
    int removed = 0;
    for (const std::string& name : names)
        if (!is_safe_temporary_name(name.c_str()))
            removed += remove_safe_temporaries((prefix + name).c_str());
    return removed;
}

int remove_safe_temporaries(const char* path) {
    if (!path || !*path) return 0;
    const std::string given = path;
    const std::string folder = folder_of(given);
    const std::string target_name = name_of(given);
    if (target_name.empty()) return 0;
    std::vector<std::string> names;
    if (!host_folder_names(folder.c_str(), names)) return 0;
    const std::string prefix = last_separator(given) == std::string::npos ? "" : folder + "/";
    int removed = 0;
    for (const std::string& name : names) {
        if (!is_safe_temporary_of(name.c_str(), target_name.c_str())) continue;
        // Only a regular file of our own naming: a link is never taken for the file it
        // points to, and removing a name follows nothing.
        const std::string file = prefix + name;
        file_facts st;
        int error = 0;
        if (host_file_facts(file.c_str(), false, st, error) && st.kind == file_kind::regular &&
            host_remove(file.c_str(), error))
            ++removed;
    }
    int error = 0;
    if (removed > 0) sync_folder(folder, error);
    return removed;
}

bool resolve_link_target(const char* path, std::string& target, int& error) {
    return resolve_target(path, target, error);
}

//------------------------------------------------------------------------------------
// Staging
//------------------------------------------------------------------------------------
void safe_stage_begin() {
    for (safe_file& f : stage.members) safe_abandon(f);
    stage = safe_stage{};
    staging = true;
}

bool safe_staging() {
    return staging;
}

safe_stage safe_stage_end() {
    safe_stage taken = std::move(stage);
    stage = safe_stage{};
    staging = false;
    return taken;
}
