/*******************************************************************************************
 *
 *   safe_write - the one way the project writes a file (see safe_write.h)
 *
 ********************************************************************************************/
#include "kit/safe_write.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string folder_of_path(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

std::string name_of_path(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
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
    struct stat old;
    const bool exists = ::lstat(f.target.c_str(), &old) == 0;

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
    if (staging) {
        // Put in place with the rest of the set; the caller's record no longer owns it.
        stage.members.push_back(f);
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
    DIR* dir = ::opendir(folder && *folder ? folder : ".");
    if (!dir) return 0;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
    ::closedir(dir);
    const std::string prefix = folder && *folder && std::strcmp(folder, ".") != 0
                                   ? std::string(folder) + "/"
                                   : std::string();
    int removed = 0;
    for (const std::string& name : names)
        if (name != "." && name != ".." && !is_safe_temporary_name(name.c_str()))
            removed += remove_safe_temporaries((prefix + name).c_str());
    return removed;
}

int remove_safe_temporaries(const char* path) {
    if (!path || !*path) return 0;
    const std::string given = path;
    const std::string folder = folder_of(given);
    const std::string target_name = name_of(given);
    if (target_name.empty()) return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (!is_safe_temporary_of(e->d_name, target_name.c_str())) continue;
        // Only a regular file of our own naming: lstat, so that a link is never taken for
        // the file it points to, and unlinkat, which removes a name and follows nothing.
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && ::unlinkat(::dirfd(dir), e->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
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
