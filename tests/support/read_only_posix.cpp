// Read-only files on POSIX systems: the permission bits (see read_only.h).
#include "tests/support/read_only.h"

#include <sys/stat.h>

namespace test_support {

bool make_read_only(const std::filesystem::path& name) {
    return chmod(name.c_str(), 0444) == 0;
}

bool make_writable(const std::filesystem::path& name) {
    return chmod(name.c_str(), 0644) == 0;
}

} // namespace test_support
