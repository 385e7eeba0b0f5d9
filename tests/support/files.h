// Shared by the tests that set up files and read them back: a whole file as bytes or as
// text, and a file's permission bits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace test_support {

// The whole file; empty when it cannot be read, which the test's comparison then shows.
inline std::vector<std::uint8_t> read_file(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole file as text, byte for byte; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& name) {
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
        std::fprintf(stderr, "cannot write %s\n", name.string().c_str());
        std::abort();
    }
}

// Writes `text` as the whole file, stopping the process as write_file does.
inline void write_text(const std::filesystem::path& name, const std::string& text) {
    write_file(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The permission bits of the file `name` names (links followed), set-id and sticky bits
// included; mode_t(-1), which no file has, when there is no such file.
inline mode_t mode_of(const std::filesystem::path& name) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(name, ec);
    if (ec || !std::filesystem::exists(st)) return static_cast<mode_t>(-1);
    return static_cast<mode_t>(st.permissions()) & 07777;
}

} // namespace test_support
