#include "tools/tilekit/editor_files.h"

#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tilekit {

namespace {

std::string reason(int code) {
    return std::strerror(code);
}

void check_size(const bytes& data, std::size_t expected, const std::string& name,
                const char* what) {
    if (data.size() != expected)
        throw error(name + ": " + std::to_string(data.size()) + " bytes, but " + what +
                    " is exactly " + std::to_string(expected) + " bytes");
}

} // namespace

bytes read_file(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        throw error(file.string() + ": is a folder, not a file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw error(file.string() + ": cannot open for reading: " + reason(errno));
    bytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw error(file.string() + ": read failed");
    return data;
}

std::uint8_t expand_6bit(std::uint8_t v) {
    return dos::dac_to_8bit(v);
}

std::uint8_t nearest_6bit(std::uint8_t level) {
    std::uint8_t best = 0;
    int best_distance = 256;
    for (std::uint8_t v = 0; v <= dac_max; ++v) {
        const int distance = std::abs(int(expand_6bit(v)) - int(level));
        if (distance < best_distance) { // strict: on a tie the darker level stays
            best = v;
            best_distance = distance;
        }
    }
    return best;
}

tile_set to_tile_set(const bytes& data, const std::string& name) {
    check_size(data, tile_set_bytes, name, "a tile set file");
    return data;
}

map_cells to_map(const bytes& data, const std::string& name) {
    check_size(data, map_bytes, name, "a map file");
    map_cells cells;
    std::copy(data.begin(), data.end(), cells.begin());
    return cells;
}

palette to_palette(const bytes& data, const std::string& name) {
    check_size(data, palette_bytes, name, "a palette file");
    static const char* const component[] = {"red", "green", "blue"};
    palette pal;
    for (std::size_t i = 0; i < palette_bytes; ++i) {
        // The DAC would drop the top bits of a larger value, so such a file cannot be
        // shown, exported or brought back as it is.
        if (data[i] > dac_max)
            throw error(name + ": entry " + std::to_string(i / 3) + " " + component[i % 3] +
                        " is " + std::to_string(data[i]) +
                        ", above 63, the largest 6-bit DAC value");
        pal[i] = data[i];
    }
    return pal;
}

font to_font(const bytes& data, const std::string& name) {
    check_size(data, font_bytes, name, "a font file");
    font f;
    std::copy(data.begin(), data.end(), f.begin());
    return f;
}

tile_set read_tile_set(const std::filesystem::path& file) {
    return to_tile_set(read_file(file), file.string());
}
map_cells read_map(const std::filesystem::path& file) {
    return to_map(read_file(file), file.string());
}
palette read_palette(const std::filesystem::path& file) {
    return to_palette(read_file(file), file.string());
}
font read_font(const std::filesystem::path& file) {
    return to_font(read_file(file), file.string());
}

//------------------------------------------------------------------------------------
// output_files
//------------------------------------------------------------------------------------
output_files::~output_files() {
    discard_temporaries();
}

void output_files::add(const std::filesystem::path& file, bytes data) {
    files_.push_back({file, std::move(data), {}});
}

void output_files::add(const std::filesystem::path& file, const std::string& text) {
    add(file, bytes(text.begin(), text.end()));
}

void output_files::discard_temporaries() noexcept {
    for (auto& f : files_) safe_abandon(f.staged);
}

void output_files::commit() {
    for (std::size_t i = 0; i < files_.size(); ++i)
        for (std::size_t k = i + 1; k < files_.size(); ++k)
            if (files_[i].target == files_[k].target)
                throw error(files_[i].target.string() + ": named for two outputs at once");
    // A folder in the way would make a late rename fail after the earlier ones were done.
    for (const auto& f : files_) {
        std::error_code ec;
        if (std::filesystem::is_directory(f.target, ec))
            throw error(f.target.string() + ": is a folder; it cannot be replaced by a file");
    }

    for (auto& f : files_) {
        if (!safe_open(f.staged, f.target.c_str())) {
            const int code = safe_error(f.staged);
            discard_temporaries();
            std::filesystem::path folder = f.target.parent_path();
            if (folder.empty()) folder = ".";
            throw error(f.target.string() + ": cannot create a file in " + folder.string() + ": " +
                        reason(code));
        }
        if (!safe_write(f.staged, f.data.data(), f.data.size()) || !safe_finish(f.staged)) {
            const int code = safe_error(f.staged);
            discard_temporaries();
            throw error(f.target.string() + ": write failed: " + reason(code));
        }
    }
    for (auto& f : files_) {
        if (!safe_commit(f.staged)) {
            const int code = safe_error(f.staged);
            discard_temporaries();
            throw error(f.target.string() + ": cannot replace: " + reason(code));
        }
    }
    files_.clear();
}

} // namespace tilekit
