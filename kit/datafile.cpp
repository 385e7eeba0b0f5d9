/*******************************************************************************************
 *
 *   datafile - the four data files and reading them (see datafile.h)
 *
 ********************************************************************************************/
#include "kit/datafile.h"

#include "kit/host_files.h"

#include <cerrno>
#include <cstdio>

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
// unless `follow_links`); no_host_file with the reason in `error` otherwise.
host_file open_regular(const char* file, int& error, bool follow_links = true) {
    file_facts facts;
    const host_file f = host_open_reading(file, follow_links, facts, error);
    if (f == no_host_file) return no_host_file;
    if (facts.kind != file_kind::regular) {
        error = not_a_regular_file;
        host_drop(f);
        return no_host_file;
    }
    error = 0;
    return f;
}

// Everything `f` holds into `out`, then closes it; false when a read fails or there is more
// than `limit` bytes.
bool read_all_and_close(host_file f, std::uint64_t limit, std::string& out) {
    out.clear();
    char chunk[8192];
    bool ok = true;
    for (;;) {
        int error = 0;
        const long long n = host_read(f, chunk, sizeof chunk, error);
        if (n < 0 || out.size() + static_cast<std::size_t>(n) > limit) {
            ok = false;
            break;
        }
        if (n == 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    host_drop(f);
    return ok;
}

} // namespace

std::FILE* open_data_file(const char* name) {
    const host_file f = open_regular(name, open_error);
    if (f == no_host_file) return nullptr;
    return host_reading_stream(f, open_error);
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
    const host_file f = open_regular(name, error, follow_links);
    out.clear();
    return f != no_host_file && read_all_and_close(f, limit, out);
}
