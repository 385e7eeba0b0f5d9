// Helpers shared by the kit's unit tests: a frame buffer with guard zones on both sides,
// a scratch folder to work in, and small file utilities.
#pragma once

#include "kit/graphics.h"
#include "platform/headless/headless.h"
#include "tests/support/files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/screen_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace kit_test {

constexpr std::uint8_t guard_byte = 0xA5;

// Points `screen` at 64000 bytes lying between two 64 KB guard zones, so a write that
// wraps or runs past either end of the frame buffer shows up as a changed guard byte.
class guarded_screen {
  public:
    static constexpr std::size_t guard = 65536;

    guarded_screen() : storage_(guard + 64000 + guard, guard_byte), saved_(screen) {
        screen = storage_.data() + guard;
        fill(0);
    }
    ~guarded_screen() { screen = saved_; }
    guarded_screen(const guarded_screen&) = delete;
    guarded_screen& operator=(const guarded_screen&) = delete;

    void fill(std::uint8_t v) { std::fill(screen, screen + 64000, v); }
    std::uint8_t at(int x, int y) const { return screen[y * 320 + x]; }
    std::vector<std::uint8_t> copy() const { return {screen, screen + 64000}; }

    // Index of the first changed guard byte relative to the start of the frame buffer, or
    // 0 when both guards are intact (0 is never a guard position).
    long first_guard_damage() const {
        for (std::size_t i = 0; i < guard; ++i)
            if (storage_[i] != guard_byte) return static_cast<long>(i) - static_cast<long>(guard);
        for (std::size_t i = guard + 64000; i < storage_.size(); ++i)
            if (storage_[i] != guard_byte) return static_cast<long>(i - guard);
        return 0;
    }

  private:
    std::vector<std::uint8_t> storage_;
    std::uint8_t* saved_;
};

// Compares a whole frame buffer against the expected one (the shared screen comparator:
// it names the first differing pixels and writes the pictures).
inline ::testing::AssertionResult same_frame(const std::vector<std::uint8_t>& expected,
                                             const std::uint8_t* actual) {
    return test_support::same_screen({expected.data()}, {actual});
}

using test_support::scratch_folder;

using test_support::read_file;
using test_support::write_file;

inline bool file_exists(const std::string& name) {
    return std::filesystem::exists(name);
}

// n bytes counting up from `first`, wrapping at 256.
inline std::vector<std::uint8_t> counting_bytes(std::size_t n, unsigned first) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(first + i);
    return v;
}

} // namespace kit_test
