#include "tools/tilekit/editor_files.h"

#include "kit/host_files.h"
#include "kit/save_set.h"

#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace tilekit {

namespace {

std::string reason(int code) {
    return std::strerror(code);
}

// Compares with != whatever kind.exact says, so it suits only kinds of one fixed size. A 63-byte
// map gives "NAME: 63 bytes, but a map file is exactly 64 bytes".
void check_size(const bytes& data, const input_kind& kind, const std::string& name) {
    if (data.size() != kind.largest)
        throw error(name + ": " + std::to_string(data.size()) + " bytes, but " + kind.what + " " +
                    limit_text(kind));
}

const char* kind_of_file(file_kind kind) {
    switch (kind) {
    case file_kind::named_pipe: return "a named pipe";
    case file_kind::character_device: return "a character device";
    case file_kind::block_device: return "a block device";
    case file_kind::socket: return "a socket";
    default: return "not a plain file";
    }
}

// The files this run has read, by device and inode, with the name each was read by.
std::map<std::pair<std::uint64_t, std::uint64_t>, std::string>& files_read() {
    static std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> files;
    return files;
}

// Where an output lands: the file its name leads to when there is one (through links),
// otherwise the name it will take in its folder.
struct output_entry {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string name; // empty for an existing file
};

std::optional<output_entry> entry_of(const std::filesystem::path& target) {
    file_facts st;
    int code = 0;
    if (host_file_facts(host_path_text(target).c_str(), true, st, code))
        return output_entry{st.device, st.index, {}};
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (host_file_facts(host_path_text(folder).c_str(), true, st, code))
        return output_entry{st.device, st.index, host_path_text(target.filename())};
    return std::nullopt;
}

bool same_entry(const std::optional<output_entry>& a, const std::optional<output_entry>& b) {
    // Two unknown entries do not count as the same; commit compares the plain paths as well for
    // that case.
    return a && b && a->device == b->device && a->inode == b->inode && a->name == b->name;
}

} // namespace

std::string limit_text(const input_kind& kind) {
    constexpr std::size_t mib = std::size_t(1) << 20;
    // Exactness is tested first, so the 65536-byte tile set reads "is exactly 65536 bytes"; an
    // upper limit of 8388608 becomes "is at most 8 MiB".
    if (kind.exact) return "is exactly " + std::to_string(kind.largest) + " bytes";
    if (kind.largest % mib == 0) return "is at most " + std::to_string(kind.largest / mib) + " MiB";
    return "is at most " + std::to_string(kind.largest) + " bytes";
}

std::string extension_of(const std::filesystem::path& file) {
    std::string ext = host_path_text(file.extension());
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bytes read_file(const std::filesystem::path& file, const input_kind& kind) {
    const std::string name = host_path_text(file);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
    file_facts st;
    int code = 0;
    const host_file fd = host_open_reading(host_path_text(file).c_str(), true, st, code);
    if (fd == no_host_file) {
        if (code == EISDIR) throw error(name + ": is a folder, not a file");
        throw error(name + ": cannot open for reading: " + reason(code));
    }
    struct closer {
        host_file fd;
        ~closer() { host_drop(fd); }
    } closing{fd};
    if (st.kind == file_kind::folder) throw error(name + ": is a folder, not a file");
    if (st.kind != file_kind::regular)
        throw error(name + ": not a regular file (" + kind_of_file(st.kind) + ")");
    const auto too_large = [&](std::uintmax_t size) {
        return error(name + ": " + std::to_string(size) + " bytes, but " + kind.what + " " +
                     limit_text(kind));
    };
    if (std::uintmax_t(st.size) > kind.largest) throw too_large(std::uintmax_t(st.size));
    files_read()[{st.device, st.index}] = name;

    // The size may change while the file is read; never take more than the limit and one.
    bytes data(std::size_t(st.size) + 1);
    std::size_t done = 0;
    while (true) {
        if (done == data.size()) {
            if (done > kind.largest) throw too_large(done);
            data.resize(std::min(data.size() * 2, kind.largest + 1));
        }
        const long long n = host_read(fd, data.data() + done, data.size() - done, code);
        if (n < 0) throw error(name + ": read failed: " + reason(code));
        if (n == 0) break;
        done += std::size_t(n);
    }
    if (done > kind.largest) throw too_large(done);
    data.resize(done);
    return data;
}

std::optional<std::string> same_file_read(const std::filesystem::path& file) {
    file_facts st;
    int code = 0;
    if (!host_file_facts(host_path_text(file).c_str(), true, st, code)) return std::nullopt;
    const auto found = files_read().find({st.device, st.index});
    if (found == files_read().end()) return std::nullopt;
    return found->second;
}

void forget_files_read() {
    // Without this, an input of an earlier command would still block an output of a later one in
    // the same process.
    files_read().clear();
}

std::uint8_t expand_6bit(std::uint8_t v) {
    return dos::dac_to_8bit(v);
}

// Tries every component through expand_6bit instead of inverting a formula, so the two functions
// agree whatever the expansion is.
std::uint8_t nearest_6bit(std::uint8_t level) {
    std::uint8_t best = 0;
    // Larger than any difference of two 8-bit levels (255), so component 0 is always taken first.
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
    // A tile_set is a plain vector whose type does not fix its length, so this check is what
    // establishes it.
    check_size(data, tile_set_input, name);
    return data;
}

map_cells to_map(const bytes& data, const std::string& name) {
    check_size(data, map_input, name);
    map_cells cells;
    // The copy has no bound of its own; the exact size check above is what keeps it inside the
    // array.
    std::copy(data.begin(), data.end(), cells.begin());
    return cells;
}

palette to_palette(const bytes& data, const std::string& name) {
    check_size(data, palette_input, name);
    static const char* const component[] = {"red", "green", "blue"};
    palette pal;
    // Byte 10 is reported as entry 3 green: 10 / 3 is 3 and 10 % 3 is 1.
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
    check_size(data, font_input, name);
    font f;
    std::copy(data.begin(), data.end(), f.begin());
    return f;
}

tile_set read_tile_set(const std::filesystem::path& file) {
    return to_tile_set(read_file(file, tile_set_input), host_path_text(file));
}
map_cells read_map(const std::filesystem::path& file) {
    return to_map(read_file(file, map_input), host_path_text(file));
}
palette read_palette(const std::filesystem::path& file) {
    return to_palette(read_file(file, palette_input), host_path_text(file));
}
font read_font(const std::filesystem::path& file) {
    return to_font(read_file(file, font_input), host_path_text(file));
}

//------------------------------------------------------------------------------------
// output_files
//------------------------------------------------------------------------------------
output_files::~output_files() {
    // Removes what is still staged when commit throws part way. Once commit has handed the staged
    // records over, the entries here are blank.
    discard_temporaries();
}

void output_files::add(const std::filesystem::path& file, bytes data) {
    files_.push_back({file, std::move(data), {}});
}

void output_files::may_replace(const std::filesystem::path& base) {
    bases_.push_back(base);
}

void output_files::add(const std::filesystem::path& file, const std::string& text) {
    add(file, bytes(text.begin(), text.end()));
}

void output_files::discard_temporaries() noexcept {
    // Covers entries that were never opened too, such as standard output.
    for (auto& f : files_) safe_abandon(f.staged);
}

namespace {

// The record of a set of outputs saved as one, in their folder.
std::string record_in(const std::string& folder) {
    return folder == "." ? std::string(tilekit_record_file) : folder + "/" + tilekit_record_file;
}

// What a record of ours may name: an output by its plain name, not one of the hidden files
// that programs keep for themselves, and no larger than tilekit writes.
constexpr std::uint64_t largest_output = std::uint64_t{64} << 20;
bool output_member(const std::string& name, std::uint64_t size) {
    return !name.empty() && name[0] != '.' && size <= largest_output;
}

} // namespace

void output_files::finish_sets_cut_short() {
    // Only where no editor (or other run) is at work: a set being saved there is theirs.
    // There a record left by a run killed while putting its outputs in place is finished
    // or dropped, and the temporaries of a run killed before it wrote its record go.
    std::map<std::string, std::vector<std::string>> folders;
    for (const auto& f : files_)
        if (f.target != standard_output)
            folders[folder_of_path(host_path_text(f.target))].push_back(host_path_text(f.target));
    for (const auto& [folder, targets] : folders) {
        if (!hold_folder(folder.c_str())) continue;
        const std::string record = record_in(folder);
        safe_set_recover(record.c_str(), output_member);
        // What a run killed before its record left: the temporaries of the folder's files.
        for (const std::string& target : targets) remove_safe_temporaries(target.c_str());
        remove_safe_temporaries_in(folder.c_str());
        remove_safe_temporaries(record.c_str());
        release_folder();
    }
}

void output_files::commit() {
    // By device and inode, not by name: "a.png", "./a.png", "dir/../a.png" and a link to it
    // all name one file.
    for (const auto& f : files_) {
        const auto input = same_file_read(f.target);
        if (!input) continue;
        // The base the command builds on goes through the save set like any output: it has
        // been read whole, and the old file stays until the new one is in place.
        if (std::any_of(bases_.begin(), bases_.end(), [&](const std::filesystem::path& base) {
                return same_entry(entry_of(base), entry_of(f.target));
            }))
            continue;
        const std::string which = *input == host_path_text(f.target)
                                      ? std::string("also")
                                      : "the same file as " + *input + ",";
        throw error(host_path_text(f.target) + ": is " + which +
                    " an input of this command; an output may not replace an input");
    }
    for (std::size_t i = 0; i < files_.size(); ++i)
        for (std::size_t k = i + 1; k < files_.size(); ++k)
            if (files_[i].target == files_[k].target ||
                same_entry(entry_of(files_[i].target), entry_of(files_[k].target)))
                throw error(host_path_text(files_[i].target) + ": named for two outputs at once" +
                            (files_[i].target == files_[k].target
                                 ? std::string()
                                 : " (also as " + host_path_text(files_[k].target) + ")"));
    // A folder in the way would make a late rename fail after the earlier ones were done.
    for (const auto& f : files_) {
        std::error_code ec;
        if (f.target != standard_output && std::filesystem::is_directory(f.target, ec))
            throw error(host_path_text(f.target) +
                        ": is a folder; it cannot be replaced by a file");
    }

    finish_sets_cut_short();
    for (auto& f : files_) {
        if (f.target == standard_output) continue; // written last, once the files are in place
        if (!safe_open(f.staged, host_path_text(f.target).c_str())) {
            const int code = safe_error(f.staged);
            discard_temporaries();
            std::filesystem::path folder = f.target.parent_path();
            if (folder.empty()) folder = ".";
            throw error(host_path_text(f.target) + ": cannot create a file in " +
                        host_path_text(folder) + ": " + reason(code));
        }
        if (!safe_write(f.staged, f.data.data(), f.data.size()) || !safe_finish(f.staged)) {
            const int code = safe_error(f.staged);
            discard_temporaries();
            throw error(host_path_text(f.target) + ": write failed: " + reason(code));
        }
    }
    // All or none, folder by folder: the outputs in one folder are one save set, with its
    // record beside them, so that a kill at any moment leaves their old files or their new
    // ones, and the next run there finishes or drops what a kill cut short.
    std::map<std::string, safe_stage> sets;
    for (auto& f : files_) {
        if (f.target == standard_output) continue; // written last, once the files are in place
        sets[folder_of_path(host_path_text(f.target))].members.push_back(f.staged);
        f.staged = safe_file{};
    }
    for (auto& [folder, set] : sets) {
        const std::string record = record_in(folder);
        std::string failed;
        int code = 0;
        const bool ok = safe_set_commit_staged(record.c_str(), std::move(set), &code, &failed);
        if (!ok)
            throw error((failed.empty() ? record : failed) + ": cannot replace: " + reason(code));
    }
    for (const auto& f : files_) {
        if (f.target != standard_output) continue;
        if (std::fwrite(f.data.data(), 1, f.data.size(), stdout) != f.data.size() ||
            std::fflush(stdout) != 0)
            throw error("standard output: write failed: " + reason(errno));
    }
    files_.clear();
}

} // namespace tilekit
