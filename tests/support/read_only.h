// Shared by the tests of read-only files: a file made read-only the host's own way, and
// writable again. read_only_posix.cpp and read_only_windows.cpp; CMake builds the one that
// fits.
#pragma once

#include <filesystem>

namespace test_support {

// Makes the file `name` read-only: permission bits 0444 on POSIX, the read-only attribute
// on Windows. False when the host refuses.
bool make_read_only(const std::filesystem::path& name);

// Makes it writable again: permission bits 0644, or the read-only attribute cleared.
bool make_writable(const std::filesystem::path& name);

} // namespace test_support
