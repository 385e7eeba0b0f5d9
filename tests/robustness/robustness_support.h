// What the robustness tests share: a scratch folder, snapshots of a folder's contents,
// the editor's globals put back to a fresh process's, the scripted editor run, and the
// faults a machine can have: unreadable files, a folder that takes no writes, a file size
// limit and a disk that is full.
#pragma once

#include "editor/document.h"
#include "editor/editor.h"
#include "editor/files.h"
#include "kit/datafile.h"
#include "kit/font.h"
#include "kit/graphics.h"
#include "kit/mouse.h"
#include "kit/palette.h"
#include "platform/headless/headless.h"
#include "tests/support/document_bytes.h"
#include "tests/support/editor_run.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "tests/support/permission_bits.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace robust {

using bytes = std::vector<std::uint8_t>;

// The four data files and the sizes their formats fix.
using datafile::font_bytes, datafile::palette_bytes, datafile::tile_set_bytes, datafile::map_bytes;
inline const std::string font_file_name = datafile::file_name(datafile::font_format);
inline const std::string palette_file_name = datafile::file_name(datafile::palette_format);
inline const std::string tile_file_name = datafile::file_name(datafile::tile_set_format);
inline const std::string map_file_name = datafile::file_name(datafile::map_format);
inline const char* const font_name = font_file_name.c_str();
inline const char* const palette_name = palette_file_name.c_str();
inline const char* const tile_name = tile_file_name.c_str();
inline const char* const map_name = map_file_name.c_str();

//------------------------------------------------------------------------------------
// Files
//------------------------------------------------------------------------------------
using test_support::read_file;
using test_support::write_file;

// `n` bytes that differ from one `seed` to the next and have no short period. `mask`
// keeps palette components within 6 bits.
inline bytes pattern(std::size_t n, unsigned seed, std::uint8_t mask = 0xFF) {
    bytes b(n);
    std::uint32_t s = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        b[i] = static_cast<std::uint8_t>((s >> 16) & mask);
    }
    return b;
}

// Every entry of a folder, recursively: regular files with their bytes, folders as
// folders, anything else (a FIFO) by its kind alone, never opened. Two snapshots are equal
// exactly when nothing was added, removed or changed.
struct entry {
    bool folder = false;
    bytes data;
    bool special = false;
    bool operator==(const entry&) const = default;
};
using snapshot = std::map<std::string, entry>;

inline snapshot take_snapshot(const std::filesystem::path& dir = ".") {
    snapshot s;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        std::string name = std::filesystem::relative(e.path(), dir).string();
        if (e.is_directory())
            s[name] = {true, {}};
        else if (!e.is_regular_file())
            s[name] = {false, {}, true};
        else
            s[name] = {false, read_file(e.path().string())};
    }
    return s;
}

// The names that differ between two snapshots, for failure messages.
inline std::string differences(const snapshot& expected, const snapshot& actual) {
    std::string out;
    for (const auto& [name, e] : expected) {
        auto it = actual.find(name);
        if (it == actual.end())
            out += " missing " + name + ";";
        else if (!(it->second == e))
            out += " changed " + name + " (" + std::to_string(it->second.data.size()) +
                   " bytes, expected " + std::to_string(e.data.size()) + ");";
    }
    for (const auto& [name, e] : actual)
        if (!expected.count(name)) out += " unexpected " + name + ";";
    return out;
}

using test_support::scratch_folder;

//------------------------------------------------------------------------------------
// The editor's globals as a fresh process has them
//------------------------------------------------------------------------------------
// Tests that call the units directly, without a run, start from this state too.
inline void fresh_process_state() {
    headless::reset();
    start_values();
}

// The document in memory as one block of bytes each, for comparison with the files.
using test_support::font_in_memory, test_support::map_in_memory, test_support::palette_in_memory,
    test_support::set_font_in_memory, test_support::set_tiles_in_memory,
    test_support::tiles_in_memory;

// A reader replaces the leading bytes that a file holds and keeps the rest.
inline bytes overlay(const bytes& before, const bytes& file, std::size_t readable) {
    bytes b = before;
    std::size_t n = std::min({readable, file.size(), b.size()});
    std::copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
    return b;
}

//------------------------------------------------------------------------------------
// A scripted run of the whole editor
//------------------------------------------------------------------------------------
// The shared headless run; actions run right after frame n is presented, Esc follows frame
// `last`. Only the last few frames are kept: these tests look at the end of a run.
class editor_script : public test_support::editor_run {
  public:
    int run(std::size_t last) {
        headless::keep_frames(4);
        return editor_run::run(last);
    }
};

// Every block the run allocated was released exactly once, and nothing else was.
inline ::testing::AssertionResult released_exactly_once() {
    std::size_t i = 0;
    for (const auto& a : headless::allocations()) {
        if (a.releases != 1)
            return ::testing::AssertionFailure() << "block " << i << " of " << a.bytes
                                                 << " bytes released " << a.releases << " times";
        ++i;
    }
    if (headless::bad_releases() != 0)
        return ::testing::AssertionFailure() << headless::bad_releases() << " bad releases";
    return ::testing::AssertionSuccess();
}

//------------------------------------------------------------------------------------
// Faults
//------------------------------------------------------------------------------------
using test_support::permission_bits_apply;

// Whether, right now, opening `name` for reading fails for want of permission.
inline bool unreadable_now(const std::string& name) {
    int fd = open(name.c_str(), O_RDONLY);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EACCES;
}

// Whether, right now, a file can be created in `folder`.
inline bool writable_now(const std::string& folder) {
    std::string probe = folder + "/.probe";
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

using test_support::file_size_limit;

// A small RAM disk on `folder`, seen only by this process: the mount lives in a private
// mount namespace, so it goes away with the process whatever happens to the test.
// mounted() is false where the process may not mount (no CAP_SYS_ADMIN).
class small_disk {
  public:
    small_disk(const std::string& folder, std::size_t bytes_) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        if (unshare(CLONE_NEWNS) != 0) return;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
        std::string options = "size=" + std::to_string(bytes_) + ",mode=0700";
        mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~small_disk() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
    bool mounted() const { return mounted_; }

  private:
    std::string folder_;
    bool mounted_ = false;
};

// Fills the file system of the current folder to the last byte with `name`.
inline void fill_disk(const std::string& name) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    static const std::uint8_t block[4096] = {};
    while (write(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block)) {}
    // The last page may have room for a few bytes more.
    while (write(fd, block, 1) == 1) {}
    close(fd);
}

} // namespace robust
