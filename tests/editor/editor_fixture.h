// Runs the whole editor in-process under the headless backend, in a fresh folder.
#pragma once

#include "editor/editor.h"
#include "kit/datafile.h"
#include "platform/headless/headless.h"
#include "tests/support/editor_run.h"
#include "tests/support/files.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

using test_support::read_file;
using test_support::write_file;

// A font whose glyph k has row r = k ^ (r * 37): every printable glyph has set pixels,
// and glyph 32 (space) is blank, as the field blanking needs.
inline std::vector<std::uint8_t> test_font() {
    std::vector<std::uint8_t> f(datafile::font_bytes);
    for (int k = 0; k < 256; ++k)
        for (int r = 0; r < 8; ++r)
            f[k * 8 + r] = k == 32 ? 0 : static_cast<std::uint8_t>((k ^ (r * 37)) | 1);
    return f;
}

// A palette with every entry distinct: entry i = (i % 64, (i / 4) % 64, (255 - i) % 64).
inline std::vector<std::uint8_t> test_palette() {
    std::vector<std::uint8_t> p(datafile::palette_bytes);
    for (int i = 0; i < 256; ++i) {
        p[i * 3] = static_cast<std::uint8_t>(i % 64);
        p[i * 3 + 1] = static_cast<std::uint8_t>((i / 4) % 64);
        p[i * 3 + 2] = static_cast<std::uint8_t>((255 - i) % 64);
    }
    return p;
}

// One step of a script: what to do right after frame `frame` was presented.
using step = std::function<void(std::size_t frame)>;

class EditorTest : public ::testing::Test {
  protected:
    std::optional<test_support::scratch_folder> folder;
    test_support::editor_run script;
    std::function<void(std::size_t)> every_frame;
    int status = -1;

    void SetUp() override {
        headless::reset();
        folder.emplace();
        write_file(datafile::file_name(datafile::font_format), test_font());
        write_file(datafile::file_name(datafile::palette_format), test_palette());
        script.every_pass([this](std::size_t frame) {
            if (every_frame) every_frame(frame);
        });
    }

    void TearDown() override { folder.reset(); }

    // Queue an action right after frame n is presented (frame 1 is the first).
    void at(std::size_t n, step s) { script.at(n, std::move(s)); }

    // Runs the editor; Esc is sent after frame `last` unless the script ended the run.
    void run(std::size_t last) { status = script.run(last); }
};

} // namespace fixture
