// Shared helpers of the companion's tests: sample data, running programs.
#pragma once

#include "tests/support/scratch_folder.h"
#include "tools/tilekit/editor_files.h"
#include "tools/tilekit/png_image.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tilekit_test {

namespace fs = std::filesystem;
using tilekit::bytes;

// The shared scratch folder: names() lists its entries, hidden temporaries included.
using test_support::scratch_folder;

void write_bytes(const fs::path& file, const bytes& data);
void write_text(const fs::path& file, const std::string& text);
bytes read_bytes(const fs::path& file);
std::string read_text(const fs::path& file);

template <typename Container> bytes as_bytes(const Container& c) {
    return bytes(c.begin(), c.end());
}

// 256 entries whose display colors all differ, so a color names exactly one entry.
tilekit::palette distinct_palette();
// Every tile different, every palette index used.
tilekit::tile_set patterned_tiles();
// Cells using low, high and repeated tile numbers.
tilekit::map_cells sample_map();

struct run_result {
    int status = -1;    // the exit status, or -1 when the program did not exit normally
    std::string output; // standard output and standard error together
};
// Runs a shell command line.
run_result run(const std::string& command);
// `command` with its address space capped at `mib` MiB, so that a program that takes more
// fails instead of passing, and stopped after `seconds` should it hang. Under the
// sanitizers, whose shadow memory alone is larger than any cap, only the hang guard
// applies.
std::string bounded(const std::string& command, unsigned mib = 64, unsigned seconds = 60);
std::string shell_quoted(const fs::path& p);
// True when `program` is found on PATH.
bool on_path(const std::string& program);

} // namespace tilekit_test
