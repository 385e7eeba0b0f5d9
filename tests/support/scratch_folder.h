// Shared by the tests that touch files: a fresh folder the test works in.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace test_support {

// A fresh folder (under the system's temporary folder, or under `base`) that the test
// works in: it is the current folder while the object lives, and it is removed with all it
// holds at the end.
class scratch_folder {
  public:
    explicit scratch_folder(
        const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        std::string pattern = (base / "tile-editor-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~scratch_folder() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        // Tests take permissions away; give them back so that everything can go.
        for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec)) chmod(it->path().c_str(), 0700);
        chmod(dir_.c_str(), 0700);
        std::filesystem::remove_all(dir_, ec);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

    // Every entry of the folder (recursively), as paths relative to it.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
            names.insert(std::filesystem::relative(e.path(), dir_).string());
        return names;
    }

    // The names in the folder itself, hidden ones included, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path dir_, old_;
};

} // namespace test_support
