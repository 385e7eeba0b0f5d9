// Read-only files on Windows: the read-only attribute (see read_only.h).
#include "tests/support/read_only.h"

#include <windows.h>

namespace test_support {

namespace {

// SetFileAttributesW replaces the whole set, so the present attributes are read first and only the
// read-only bit changes; a hidden file stays hidden. When they cannot be read, as for a missing
// file, nothing is set and the result is false.
bool set_read_only(const std::filesystem::path& name, bool on) {
    const DWORD a = GetFileAttributesW(name.c_str());
    return a != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesW(name.c_str(), on ? (a | FILE_ATTRIBUTE_READONLY)
                                               : (a & ~DWORD{FILE_ATTRIBUTE_READONLY}));
}

} // namespace

bool make_read_only(const std::filesystem::path& name) {
    return set_read_only(name, true);
}

bool make_writable(const std::filesystem::path& name) {
    return set_read_only(name, false);
}

} // namespace test_support
