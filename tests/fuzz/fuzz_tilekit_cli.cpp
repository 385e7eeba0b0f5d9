// tilekit's whole command line on fuzzed files. The folder holds the editor's four files
// and a tile sheet (sheet.png) made from them; the input adds two files, "in" and "b":
//   byte 0        bits 0-6 pick a command from the table below; with bit 7 set, the
//                 command's words are instead the lines of "in" (at most 16)
//   bytes 1-2     the length of "in" (little-endian, cut to what the input holds)
//   then          "in", then "b" (the rest of the input)
// Words with '/' have it replaced, so that every file a command names is in the folder. A
// run must end with status 0, 1 or 2; one that does not succeed leaves every file as it
// was, and no output or temporary file behind.
#include "fuzz_support.h"

#include "kit/datafile.h"
#include "tools/tilekit/editor_files.h"
#include "tools/tilekit/png_image.h"
#include "tools/tilekit/tile_sheet.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

int tilekit_main(int argc, char** argv); // tools/tilekit/main.cpp, renamed for the target

namespace {

const char* const commands[] = {
    "tiles import in -o out.til",
    "tiles import in -o out.til --palette-out out.pal",
    "map import in -o out.dat",
    "map import in -o out.dat --tiles-out out.til",
    "map import in -o out.dat --tiles-out out.til --palette-out out.pal",
    "palette import in -o out.pal --format gpl",
    "palette import in -o out.pal --format jasc",
    "palette import in -o out.pal --format hex",
    "palette import in -o out.pal --format act",
    "palette import in -o out.pal",
    "font import in -o out.fnt",
    "tiles export -t in -p b -o out.png",
    "map export -m in -p b -o out.tmx",
    "map export -m in -t b -o out.tmj --tileset out",
    "map render -m in -t b -o out.png -s 2",
    "font export -f in -o out.psf.gz",
    "palette export -p in -o out.gpl",
    "palette export -p in -o out.act --act-trailer",
};

std::vector<std::string> words_of(const std::string& text, char separator) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == separator) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// The files of the folder by name, with their bytes.
using folder_files = std::map<std::string, std::vector<std::uint8_t>>;

folder_files base; // the editor's files and the sheet, as every run starts with them

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return {};
    std::vector<std::uint8_t> data;
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    return data;
}

void put(folder_files& files, const std::string& name, const std::uint8_t* data, std::size_t size) {
    files[name].assign(data, data + size);
    fuzz::write_file(name.c_str(), data, size);
}

// Makes the folder hold exactly `files`.
void restore(const folder_files& files) {
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        const auto known = files.find(e.path().filename().string());
        if (known == files.end() || !e.is_regular_file() || bytes_of(e.path()) != known->second)
            std::filesystem::remove_all(e.path());
    }
    for (const auto& [name, data] : files)
        if (!std::filesystem::exists(name))
            fuzz::write_file(name.c_str(), data.data(), data.size());
}

std::FILE* quiet = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::work_in_scratch_folder();
    tilekit::palette pal;
    for (std::size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<std::uint8_t>(i * 7 % 64);
    tilekit::tile_set tiles(tilekit::tile_set_bytes);
    for (std::size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<std::uint8_t>(i / 3);
    std::uint8_t cells[tilekit::map_bytes];
    for (std::size_t i = 0; i < sizeof cells; ++i) cells[i] = static_cast<std::uint8_t>(i * 5);
    std::uint8_t glyphs[tilekit::font_bytes];
    for (std::size_t i = 0; i < sizeof glyphs; ++i) glyphs[i] = static_cast<std::uint8_t>(i * 29);
    const tilekit::bytes sheet = tilekit::encode_png(tilekit::tile_sheet_picture(tiles, pal));
    put(base, datafile::file_name(datafile::palette_format), pal.data(), pal.size());
    put(base, datafile::file_name(datafile::tile_set_format), tiles.data(), tiles.size());
    put(base, datafile::file_name(datafile::map_format), cells, sizeof cells);
    put(base, datafile::file_name(datafile::font_format), glyphs, sizeof glyphs);
    put(base, "sheet.png", sheet.data(), sheet.size());
    // The program's messages would fill the log; libFuzzer's and the sanitizers' own
    // reports go to the standard error file itself and are kept.
    quiet = std::fopen("/dev/null", "w");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::reader in(data, size);
    const std::uint8_t choice = in.u8();
    std::size_t length = in.u16();
    if (length > in.left()) length = in.left();
    const std::string first(reinterpret_cast<const char*>(in.here()), length);
    restore(base);
    folder_files before = base;
    put(before, "in", in.here(), length);
    in.skip(length);
    put(before, "b", in.here(), in.left());

    std::vector<std::string> words =
        choice & 0x80 ? words_of(first, '\n')
                      : words_of(commands[(choice & 0x7f) % std::size(commands)], ' ');
    if (words.size() > 16) words.resize(16);
    // Every file named stays in this folder: no word can name another one.
    for (std::string& w : words) std::replace(w.begin(), w.end(), '/', '_');
    std::vector<char*> argv = {const_cast<char*>("tilekit")};
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    tilekit::forget_files_read();
    std::FILE* const out = stdout;
    std::FILE* const err = stderr;
    stdout = stderr = quiet;
    const int status = tilekit_main(static_cast<int>(argv.size() - 1), argv.data());
    std::fflush(quiet);
    stdout = out;
    stderr = err;

    if (status < 0 || status > 2) fuzz::fail("tilekit exited with " + std::to_string(status));
    if (status != 0) {
        for (const auto& e : std::filesystem::directory_iterator(".")) {
            const std::string name = e.path().filename().string();
            const auto known = before.find(name);
            if (known == before.end()) fuzz::fail("a failed command left " + name);
            if (bytes_of(e.path()) != known->second) fuzz::fail("a failed command changed " + name);
        }
    }
    return 0;
}
