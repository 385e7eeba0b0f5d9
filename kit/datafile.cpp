/*******************************************************************************************
 *
 *   datafile - the four data files and reading them (see datafile.h)
 *
 ********************************************************************************************/
#include "kit/datafile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool data_file_name(char (&name)[80], const char* base, const char* extension) {
    int n = std::snprintf(name, sizeof name, "%s%s%s", path, base, extension);
    return n >= 0 && static_cast<std::size_t>(n) < sizeof name;
}

std::string datafile::file_name(const format& f) {
    return std::string(f.base) + f.extension;
}

//------------------------------------------------------------------------------------
// Reading
//------------------------------------------------------------------------------------
namespace {
int open_error = 0;

// Opens `file` for reading without waiting, a regular file only (and not through a link
// unless `follow_links`); -1 with the reason in `error` otherwise. The descriptor is back
// in blocking mode.
int open_regular(const char* file, int& error, struct stat& st, bool follow_links = true) {
    const int fd = ::open(file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                    (follow_links ? 0 : O_NOFOLLOW));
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

bool read_data_bytes(const char* name, std::uint64_t limit, bool follow_links, std::string& out) {
    int error = 0;
    struct stat st;
    const int fd = open_regular(name, error, st, follow_links);
    out.clear();
    return fd >= 0 && read_all_and_close(fd, limit, out);
}
