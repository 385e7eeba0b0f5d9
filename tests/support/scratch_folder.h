// Shared by the tests that touch files: a fresh folder the test works in.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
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
        dir_ = make_fresh(base);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~scratch_folder() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        // Tests take permissions away; give them back so that everything can go.
        for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec)) owner_only(it->path());
        owner_only(dir_);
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
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    // A folder of a name nobody has, made by this call (as mkdtemp makes it: 0700).
    static std::filesystem::path make_fresh(const std::filesystem::path& base) {
        static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device seed;
        std::mt19937 pick(seed());
        for (int attempt = 0; attempt < 1000; ++attempt) {
            std::string name = "tile-editor-test-";
            for (int i = 0; i < 6; ++i) name += letters[pick() % (sizeof letters - 1)];
            std::error_code ec;
            if (std::filesystem::create_directory(base / name, ec)) {
                owner_only(base / name);
                return base / name;
            }
            if (ec && ec != std::errc::file_exists) break;
        }
        std::abort();
    }
    static void owner_only(const std::filesystem::path& folder) {
        std::error_code ec;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }

    std::filesystem::path dir_, old_;
};

} // namespace test_support
