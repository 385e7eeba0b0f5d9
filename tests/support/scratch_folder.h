// Shared by the tests that touch files: a fresh folder the test works in.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace test_support {

// A fresh folder under /tmp that the test works in (it is the current folder while the
// object lives); removed with all it holds.
class scratch_folder {
  public:
    scratch_folder() {
        char pattern[] = "/tmp/tile-editor-test-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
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

    // Every entry of the folder (recursively), as paths relative to it.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
            names.insert(std::filesystem::relative(e.path(), dir_).string());
        return names;
    }

  private:
    std::filesystem::path dir_, old_;
};

} // namespace test_support
