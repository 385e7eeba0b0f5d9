/*******************************************************************************************
 *
 *   host_files - the file and folder services on POSIX hosts (see host_files.h)
 *
 ********************************************************************************************/
#include "kit/host_files.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests the type field of st_mode, which holds one type at a time, so the order of the tests does
// not matter. A link can show up here only from lstat: stat follows it, and an open with
// O_NOFOLLOW fails on it.
file_kind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return file_kind::regular;
    if (S_ISDIR(mode)) return file_kind::folder;
    if (S_ISLNK(mode)) return file_kind::link;
    if (S_ISFIFO(mode)) return file_kind::named_pipe;
    if (S_ISCHR(mode)) return file_kind::character_device;
    if (S_ISBLK(mode)) return file_kind::block_device;
    if (S_ISSOCK(mode)) return file_kind::socket;
    return file_kind::other;
}

// Serves both the lookup by name and the open descriptor, so the two report alike. The mask drops
// the type bits and keeps the set-user, set-group and sticky bits with the permissions: 0100644
// becomes 0644.
void take_facts(const struct stat& st, file_facts& facts) {
    facts.kind = kind_of(st.st_mode);
    facts.size = static_cast<std::uint64_t>(st.st_size);
    facts.device = static_cast<std::uint64_t>(st.st_dev);
    facts.index = static_cast<std::uint64_t>(st.st_ino);
    facts.mode = st.st_mode & 07777;
    facts.owner = st.st_uid;
    facts.group = st.st_gid;
}

int descriptor(host_file f) {
    return static_cast<int>(f);
}

} // namespace

// The facts are cleared first, so a failed lookup leaves kind none. `error` is written only on
// failure.
bool host_file_facts(const char* path, bool follow_links, file_facts& facts, int& error) {
    facts = file_facts{};
    struct stat st;
    if ((follow_links ? ::stat(path, &st) : ::lstat(path, &st)) != 0) {
        error = errno;
        return false;
    }
    take_facts(st, facts);
    return true;
}

host_file host_open_reading(const char* path, bool follow_links, file_facts& facts, int& error) {
    facts = file_facts{};
    // O_NONBLOCK lets a pipe without a writer open at once, and O_NOCTTY keeps a terminal from
    // becoming the controlling one. O_NOFOLLOW refuses a link only as the last part of the path
    // (ELOOP); links among the folders before it are still followed.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                    (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        error = errno;
        return no_host_file;
    }
    struct stat st;
    // Asks the descriptor, not the path: the facts then belong to the file that was opened, even
    // if the name has gone to another file since.
    if (::fstat(fd, &st) != 0) {
        // Saved before the close, which may change errno.
        error = errno;
        ::close(fd);
        return no_host_file;
    }
    take_facts(st, facts);
    // Not waiting was only for the open; reads of a regular file wait for nothing anyway.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    error = 0;
    return fd;
}

// One call may give fewer bytes than asked for before the end is reached, so a caller that wants
// them all repeats until it gets 0. A read interrupted by a signal is started again here.
long long host_read(host_file f, void* data, std::size_t size, int& error) {
    for (;;) {
        const ssize_t n = ::read(descriptor(f), data, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error = errno;
        return -1;
    }
}

// Either way the caller is done with `f`: on success fclose on the stream closes it, on failure it
// is closed here.
std::FILE* host_reading_stream(host_file f, int& error) {
    std::FILE* stream = ::fdopen(descriptor(f), "rb");
    if (!stream) {
        error = errno;
        ::close(descriptor(f));
    }
    return stream;
}

host_file host_create_new(const char* path, int& error) {
    // A new file gets 0644 less the umask from the kernel; O_EXCL never opens over
    // something that is already there, a link included.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (fd < 0) {
        error = errno;
        return no_host_file;
    }
    return fd;
}

bool host_keep_permissions(host_file f, const file_facts& old, int& error) {
    const int fd = descriptor(f);
    // The owner too, where this process may give it (root may, others may keep the group):
    // a file saved by someone else must not change hands. Before the mode, since a change
    // of owner clears the set-user and set-group bits.
    if ((old.owner != ::geteuid() || old.group != ::getegid()) &&
        ::fchown(fd, old.owner, old.group) != 0) {
        // An owner of -1 means leave the owner alone, so a process that may not give the file away
        // can still pass on the group. Failing here too is accepted; only fchmod decides the
        // result.
        const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.group);
        (void)ignored;
    }
    if (::fchmod(fd, old.mode & 07777) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// A write may take only part of the bytes, so the loop goes on from where it stopped: of 100 bytes
// with 60 taken, the next call gets the last 40. After a failure the file may hold a first part of
// the data.
bool host_write_all(host_file f, const void* data, std::size_t size, int& error) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(descriptor(f), bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        // No progress and no errno to report: taken as a full disk, which also keeps the loop from
        // running forever.
        if (n == 0) {
            error = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool host_sync(host_file f, int& error) {
    if (::fsync(descriptor(f)) == 0) return true;
    error = errno;
    return false;
}

// Not tried again after EINTR: Linux has released the descriptor by then, and its number may
// already belong to another file.
bool host_close(host_file f, int& error) {
    if (::close(descriptor(f)) == 0) return true;
    error = errno;
    return false;
}

void host_drop(host_file f) {
    ::close(descriptor(f));
}

// Both names must lie on one file system, or this fails with EXDEV. A process with the old target
// open goes on reading the old file.
bool host_rename(const char* from, const char* to, int& error) {
    if (::rename(from, to) == 0) return true;
    error = errno;
    return false;
}

bool host_remove(const char* path, int& error) {
    if (::unlink(path) == 0) return true;
    error = errno;
    return false;
}

// An empty name fails with ENOENT, so the current folder has to be given as ".".
bool host_sync_folder(const std::string& folder, int& error) {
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

bool host_folder_names(const char* folder, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = ::opendir(folder);
    if (!dir) return false;
    while (const dirent* e = ::readdir(dir)) {
        // Copied at once, as the next readdir may reuse the entry's storage.
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

bool host_read_link(const char* path, std::string& target, int& error) {
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path, link, sizeof link - 1);
    if (n < 0) {
        error = errno;
        return false;
    }
    // readlink writes no terminating NUL, so the length has to come from `n`.
    target.assign(link, static_cast<std::size_t>(n));
    return true;
}

// The current folder belongs to the whole process: every relative path used afterwards, in any
// thread, starts from the new one.
bool host_change_folder(const char* folder, int& error) {
    if (::chdir(folder) == 0) return true;
    error = errno;
    return false;
}

bool host_read_only(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Access checks let root write regardless of the bits, so the bits themselves are read: 0444
    // counts as read-only, 0644 does not.
    if (::geteuid() == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // AT_EACCESS checks with the effective ids, the ones a real open would use. Other errors, such
    // as the file vanishing in between, do not count as read-only.
    return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0 &&
           (errno == EACCES || errno == EROFS);
}

folder_hold host_hold_folder(const char* folder, host_file& lock) {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return folder_hold::unavailable; // no lock can be had on it, by anyone
    // LOCK_NB makes a folder held elsewhere an answer instead of a wait. The lock belongs to this
    // one open, so a second call for the same folder is told taken even within the same process.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Worked out before the close, which may change errno.
        const bool taken = errno == EWOULDBLOCK || errno == EAGAIN;
        ::close(fd);
        return taken ? folder_hold::taken : folder_hold::unavailable;
    }
    lock = fd; // the lock goes with the descriptor
    return folder_hold::held;
}

std::uint64_t host_random_seed() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The nanoseconds stay below 2^32, so they fill the low half and the process id the high half
    // without a carry: process 5 at 700 ns gives 5 x 2^32 + 700.
    return static_cast<std::uint64_t>(now.tv_nsec) + (static_cast<std::uint64_t>(::getpid()) << 32);
}

bool host_disk_full(int error) {
    return error == ENOSPC || error == EDQUOT;
}

bool host_is_separator(char c) {
    return c == '/';
}

// Only a leading slash counts; "~/a" is relative here, since it is the shell that expands the
// tilde.
bool host_is_whole_path(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// Paths are plain bytes on POSIX, so nothing is converted, and a name that is not valid UTF-8
// comes through unchanged.
std::string host_path_text(const std::filesystem::path& path) {
    return path.string();
}

std::filesystem::path host_path(const std::string& text) {
    return std::filesystem::path(text);
}

std::vector<std::string> host_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string host_program_file() {
    // Linux keeps a link to the running program.
    std::error_code e;
    // The overload with an error code does not throw; where the link cannot be read, the result is
    // "".
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", e);
    return !e && self.is_absolute() ? host_path_text(self) : "";
}
