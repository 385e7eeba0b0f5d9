// What the fuzz targets share: a folder of their own to put files in, a reader that takes
// values from the front of the input (so seed files are easy to write by hand), and the
// way a target reports a wrong result: a message and a trap, which libFuzzer counts as a
// crash and keeps the input for.
#pragma once

#include "tests/support/scratch_folder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz {

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz target: %s\n", what.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// A fresh folder in RAM where there is one (files are written on every run), made the
// current folder for the rest of the process and removed when it exits. The data files
// are looked for there.
inline void work_in_scratch_folder() {
    static const test_support::scratch_folder folder(std::filesystem::exists("/dev/shm")
                                                         ? std::filesystem::path("/dev/shm")
                                                         : std::filesystem::temp_directory_path());
}

inline void write_file(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) fail(std::string("cannot write ") + name);
    if (size && std::fwrite(data, 1, size, f) != size) fail(std::string("cannot write ") + name);
    std::fclose(f);
}

// Little-endian values from the front of the input; zeros once it runs out.
class reader {
  public:
    reader(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}
    bool empty() const { return n_ == 0; }
    std::size_t left() const { return n_; }
    const std::uint8_t* here() const { return p_; }
    void skip(std::size_t n) {
        n = n < n_ ? n : n_;
        p_ += n;
        n_ -= n;
    }
    std::uint8_t u8() {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    std::uint32_t u32() { return u16() | (static_cast<std::uint32_t>(u16()) << 16); }

  private:
    const std::uint8_t* p_;
    std::size_t n_;
};

} // namespace fuzz
