/*******************************************************************************************
 *
 *   datafile - the four data files and the one safe write (see datafile.h)
 *
 ********************************************************************************************/
#include "kit/datafile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool data_file_name(char (&name)[80], const char* base, const char* extension) {
    int n = std::snprintf(name, sizeof name, "%s%s%s", path, base, extension);
    return n >= 0 && static_cast<std::size_t>(n) < sizeof name;
}

std::string datafile::file_name(const format& f) {
    return std::string(f.base) + f.extension;
}

namespace {

constexpr char temporary_mark[] = ".tmp-";
constexpr std::size_t random_letters = 6;
constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t letter_count = sizeof letters - 1;
constexpr int max_link_hops = 40; // as the kernel's own limit before ELOOP
#ifdef NAME_MAX
constexpr std::size_t name_max = NAME_MAX;
#else
constexpr std::size_t name_max = 255;
#endif

std::string folder_of(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

std::string name_of(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The file that `path` finally names: symbolic links are followed (also dangling ones, so
// that saving through a link to a file not made yet creates that file and keeps the link).
bool resolve_target(const char* path, std::string& target, int& error) {
    target = path;
    for (int hop = 0;; ++hop) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) return true; // a new file
            error = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) return true;
        if (hop == max_link_hops) {
            error = ELOOP;
            return false;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), link, sizeof link - 1);
        if (n < 0) {
            error = errno;
            return false;
        }
        link[n] = '\0';
        // A relative link is relative to the folder the link is in.
        target = link[0] == '/' || target.find('/') == std::string::npos
                     ? std::string(link)
                     : folder_of(target) + "/" + link;
    }
}

// Enough to keep two programs (or two saves) from choosing the same name at the same
// moment; O_EXCL guarantees that a name already there is never opened.
std::uint64_t next_random() {
    static std::uint64_t state = 0;
    static unsigned counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    state += 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(now.tv_nsec) +
             (static_cast<std::uint64_t>(::getpid()) << 32) + ++counter;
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
    const std::string prefix = target.find('/') == std::string::npos ? "" : folder + "/";
    return prefix + "." + name + temporary_mark + suffix;
}

// The set being gathered between safe_set_begin and its commit or abandonment.
struct pending_set {
    bool open = false;
    std::vector<safe_file> members; // staged: synced and closed, not yet in place
    int error = 0;                  // the first failure of a member
    std::string failed;             // the target of that member
};
pending_set set;

// Drops the temporary file after a failure and keeps the first reason; a failure of any
// member fails the set being gathered.
bool fail(safe_file& f, int error) {
    if (f.error == 0) f.error = error != 0 ? error : EIO;
    safe_abandon(f);
    if (set.open && set.error == 0) {
        set.error = f.error;
        set.failed = f.target;
    }
    return false;
}

bool sync_folder(const std::string& folder, int& error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    // Some file systems cannot sync a folder at all; they have nothing to lose either.
    if (!ok && (errno == EINVAL || errno == ENOTSUP)) ok = true;
    if (!ok) error = errno;
    ::close(fd);
    return ok;
}

} // namespace

bool safe_open(safe_file& f, const char* path) {
    f = safe_file{};
    if (!path || !*path) return fail(f, ENOENT);
    int error = 0;
    if (!resolve_target(path, f.target, error)) return fail(f, error);

    struct stat old;
    const bool exists = ::stat(f.target.c_str(), &old) == 0;

    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name(f.target);
        // A new file gets 0644 less the umask from the kernel; O_EXCL never opens over
        // something that is already there.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(f, errno);
        }
        f.fd = fd;
        f.temporary = std::move(name);
        if (exists && S_ISREG(old.st_mode)) {
            // The owner too, where this process may give it (root may, others may keep the
            // group): a file saved by someone else must not change hands. Before the mode,
            // since a change of owner clears the set-user and set-group bits.
            if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
                ::fchown(fd, old.st_uid, old.st_gid) != 0) {
                const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
                (void)ignored;
            }
            // A replacement keeps the permissions of the file it replaces.
            if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(f, errno);
        }
        return true;
    }
    return fail(f, EEXIST);
}

bool safe_write(safe_file& f, const void* data, std::size_t size) {
    if (f.error != 0) return false;
    if (f.fd < 0) return fail(f, EBADF);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(f.fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(f, errno);
        }
        if (n == 0) return fail(f, ENOSPC);
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool safe_finish(safe_file& f) {
    if (f.error != 0) return false;
    if (f.fd < 0) return f.temporary.empty() ? fail(f, EBADF) : true; // already staged
    // A folder where the file should be would only fail the rename; finding it here keeps a
    // set of files from being half committed. (Opening still succeeds, as creating the
    // temporary did, so the only failure reported at the open is one of creating a file.)
    struct stat target;
    if (::stat(f.target.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return fail(f, EISDIR);
    if (::fsync(f.fd) != 0) return fail(f, errno);
    const int fd = f.fd;
    f.fd = -1;
    // A failing close can be the first news of a failed write (NFS, quotas).
    if (::close(fd) != 0) return fail(f, errno);
    return true;
}

bool safe_commit(safe_file& f) {
    if (!safe_finish(f)) return false;
    if (set.open) {
        // Put in place with the rest of the set; the caller's record no longer owns it.
        set.members.push_back(f);
        f.temporary.clear();
        return true;
    }
    if (std::rename(f.temporary.c_str(), f.target.c_str()) != 0) return fail(f, errno);
    f.temporary.clear();
    int error = 0;
    if (!sync_folder(folder_of(f.target), error)) {
        f.error = error;
        return false;
    }
    return true;
}

namespace {

enum class placed { not_yet, swapped, created, for_good };

// renameat2 with its flags where the C library has it; where it has not (the browser's
// file system), the call reports ENOSYS and the caller falls back to the plain rename.
#if defined(RENAME_EXCHANGE)
constexpr unsigned exchange = RENAME_EXCHANGE, no_replace = RENAME_NOREPLACE;
int rename_flagged(const char* from, const char* to, unsigned flags) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}
#else
constexpr unsigned exchange = 2, no_replace = 1;
int rename_flagged(const char*, const char*, unsigned) {
    errno = ENOSYS;
    return -1;
}
#endif

bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

// An existing target is exchanged with the staged file (the old file then has the
// temporary's name); a new one is renamed into place only while its name is still free.
// Without exchange in the file system, the plain rename of safe_commit.
bool put_in_place(safe_file& f, placed& done) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (rename_flagged(f.temporary.c_str(), f.target.c_str(), exchange) == 0) {
            done = placed::swapped;
            return true;
        }
        if (unsupported(errno)) break;
        if (errno != ENOENT) return fail(f, errno);
        if (rename_flagged(f.temporary.c_str(), f.target.c_str(), no_replace) == 0) {
            done = placed::created;
            f.temporary.clear();
            return true;
        }
        if (unsupported(errno)) break;
        if (errno != EEXIST) return fail(f, errno);
    }
    if (!safe_commit(f)) return false;
    done = placed::for_good;
    return true;
}

} // namespace

bool safe_commit_all(safe_file* files, std::size_t count, std::size_t* failed) {
    std::vector<placed> done(count, placed::not_yet);
    for (std::size_t i = 0; i < count; ++i) {
        if (safe_finish(files[i]) && put_in_place(files[i], done[i])) continue;
        for (std::size_t k = i; k-- > 0;) {
            if (done[k] == placed::swapped)
                rename_flagged(files[k].temporary.c_str(), files[k].target.c_str(), exchange);
            if (done[k] == placed::created) ::unlink(files[k].target.c_str());
        }
        for (std::size_t k = 0; k < count; ++k) safe_abandon(files[k]);
        if (failed) *failed = i;
        return false;
    }
    bool synced = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (done[i] == placed::swapped) safe_abandon(files[i]); // the old file
        int error = 0;
        if (done[i] != placed::for_good && !sync_folder(folder_of(files[i].target), error)) {
            if (files[i].error == 0) files[i].error = error;
            if (synced && failed) *failed = i;
            synced = false;
        }
    }
    return synced;
}

void safe_abandon(safe_file& f) {
    if (f.fd >= 0) {
        ::close(f.fd);
        f.fd = -1;
    }
    if (!f.temporary.empty()) {
        ::unlink(f.temporary.c_str());
        f.temporary.clear();
    }
}

int safe_error(const safe_file& f) {
    return f.error;
}

bool write_file_safely(const char* path, const void* data, std::size_t size, int* error) {
    safe_file f;
    const bool ok = safe_open(f, path) && safe_write(f, data, size) && safe_commit(f);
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
// Reading
//------------------------------------------------------------------------------------
namespace {
int open_error = 0;

// Opens `file` for reading without waiting, a regular file only; -1 with the reason in
// `error` otherwise. The descriptor is back in blocking mode.
int open_regular(const char* file, int& error, struct stat& st) {
    const int fd = ::open(file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISREG(st.st_mode) ? errno : not_a_regular_file;
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    error = 0;
    return fd;
}

// Everything `fd` holds into `out`, then closes it; false when a read fails or there is more
// than `limit` bytes.
bool read_all_and_close(int fd, std::uint64_t limit, std::string& out) {
    out.clear();
    char chunk[8192];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || out.size() + static_cast<std::size_t>(n) > limit) {
            ok = false;
            break;
        }
        if (n == 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

// The size and digest of a regular file of at most `limit` bytes; false when it cannot be
// read whole or is longer.
bool file_digest(const std::string& file, std::uint64_t limit, std::uint64_t& size,
                 std::uint64_t& digest) {
    int error = 0;
    struct stat st;
    const int fd = open_regular(file.c_str(), error, st);
    std::string bytes;
    if (fd < 0 || !read_all_and_close(fd, limit, bytes)) return false;
    size = bytes.size();
    digest = data_digest(bytes.data(), bytes.size());
    return true;
}
} // namespace

std::FILE* open_data_file(const char* name) {
    struct stat st;
    const int fd = open_regular(name, open_error, st);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        open_error = errno;
        ::close(fd);
    }
    return file;
}

int last_open_error() {
    return open_error;
}

std::uint64_t data_digest(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h;
}

//------------------------------------------------------------------------------------
// Leftovers
//------------------------------------------------------------------------------------
int remove_safe_temporaries(const char* path) {
    std::string target;
    int error = 0;
    if (!path || !*path || !resolve_target(path, target, error)) return 0;
    const std::string folder = folder_of(target);
    // The temporaries made for this name: "." + the name (shortened as temporary_name does)
    // + ".tmp-" + the random letters.
    const std::string made = temporary_name(target);
    const std::string stem = name_of(made).substr(0, name_of(made).size() - random_letters);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() != stem.size() + random_letters ||
            name.compare(0, stem.size(), stem) != 0 || !is_safe_temporary_name(name.c_str()))
            continue;
        const std::string file = target.find('/') == std::string::npos ? name : folder + "/" + name;
        struct stat st;
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(file.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    if (removed > 0) sync_folder(folder, error);
    return removed;
}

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
    int error = 0;
    struct stat st;
    const int fd = open_regular(record, error, st);
    present = fd >= 0 || error != ENOENT;
    return fd >= 0 && read_all_and_close(fd, record_limit, text);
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
    safe_set_abandon();
    set.open = true;
}

bool safe_set_open() {
    return set.open;
}

void safe_set_abandon() {
    for (safe_file& f : set.members) safe_abandon(f);
    set = pending_set{};
}

bool safe_set_commit(const char* record, int* error, std::string* failed) {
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
    set = pending_set{};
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
