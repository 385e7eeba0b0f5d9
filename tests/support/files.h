// Shared by the tests that set up files and read them back: a whole file as bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace test_support {

// The whole file; empty when it cannot be read, which the test's comparison then shows.
inline std::vector<std::uint8_t> read_file(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `bytes` as the whole file. A test that cannot set up its files cannot say
// anything, so a failure stops the process with the file's name.
inline void write_file(const std::filesystem::path& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        std::abort();
    }
}

} // namespace test_support
