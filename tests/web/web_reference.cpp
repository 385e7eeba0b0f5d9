// web_reference: plays the page test's script under the headless backend and writes the
// frames the page must show, for a pixel-for-pixel comparison with its canvas.
//
//   web_reference SCRIPT FONT PALETTE OUT
//
// Each run of the script is a fresh process (a fork), as each load of the page is a fresh
// program; all runs share the folder OUT/files, which starts with FONT and PALETTE. At each
// snapshot NAME it writes OUT/NAME.png (indexed, for eyes) and OUT/NAME-K.rgb for K = 0-3:
// 320 x 200 RGB bytes with the cycling colors 248-255 turned K steps on. The page runs on a
// real clock, so before its p key stops the cycling it may have taken more steps than the
// headless run; the other 248 colors and every pixel index must match exactly.
#include "editor/editor.h"
#include "platform/headless/headless.h"
#include "tests/support/editor_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Passes the headless run lets go by, as the page test waits for its input to settle.
constexpr std::size_t idle_passes = 8;
constexpr std::size_t hold_passes = 8;         // a click keeps its button down this long
constexpr std::size_t after_click_passes = 24; // the click gate opens 250 ms after a click
constexpr std::uint32_t ms_per_pass = 14;      // the clock of a 70 Hz display

struct step {
    std::string verb;
    std::vector<std::string> args;
    int line = 0;
};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "web_reference: %s\n", why.c_str());
    std::exit(2);
}

std::vector<std::vector<step>> read_script(const std::string& name) {
    std::ifstream in(name);
    if (!in) fail("cannot read " + name);
    std::vector<std::vector<step>> runs;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream words(text);
        step s;
        s.line = line;
        if (!(words >> s.verb)) continue;
        for (std::string w; words >> w;) s.args.push_back(w);
        if (s.verb == "run") {
            runs.emplace_back();
            continue;
        }
        if (runs.empty()) fail(name + ":" + std::to_string(line) + ": a step before the first run");
        runs.back().push_back(s);
    }
    return runs;
}

int number(const step& s, std::size_t i) {
    if (i >= s.args.size()) fail("line " + std::to_string(s.line) + ": missing argument");
    return static_cast<int>(std::stol(s.args[i], nullptr, 0));
}

void write_rgb(const headless::frame& f, int turns, const fs::path& name) {
    std::array<std::uint8_t, 768> dac = f.dac;
    // One step of cycling moves each color of a group of four one place down, the first
    // going to the end.
    for (int t = 0; t < turns; ++t) {
        for (int a = 248; a < 256; a += 4) {
            std::array<std::uint8_t, 3> first{dac[a * 3], dac[a * 3 + 1], dac[a * 3 + 2]};
            for (int i = a * 3; i < (a + 3) * 3; ++i) dac[i] = dac[i + 3];
            for (int c = 0; c < 3; ++c) dac[(a + 3) * 3 + c] = first[c];
        }
    }
    std::vector<std::uint8_t> rgb(dos::video_size * 3);
    for (std::size_t i = 0; i < dos::video_size; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = dos::dac_to_8bit(dac[f.video[i] * 3 + c]);
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    if (!out) fail("cannot write " + name.string());
}

// One run of the editor, its input timed in passes as the page test times it.
int play(const std::vector<step>& steps, const fs::path& out) {
    headless::reset();
    headless::set_auto_advance(ms_per_pass);
    test_support::editor_run run;
    std::size_t frame = 1;
    for (const step& s : steps) {
        if (s.verb == "press") {
            std::vector<int> codes;
            for (std::size_t i = 1; i < s.args.size(); ++i) codes.push_back(number(s, i));
            if (codes.empty()) fail("line " + std::to_string(s.line) + ": press without codes");
            run.at(frame, [codes] {
                for (int c : codes) headless::key(c);
            });
            frame += idle_passes;
        } else if (s.verb == "click" || s.verb == "move") {
            int x = number(s, 0), y = number(s, 1);
            if (s.verb == "click") {
                std::string b = s.args.size() > 2 ? s.args[2] : "left";
                int bit = b == "left" ? 1 : b == "right" ? 2 : b == "middle" ? 4 : 0;
                if (bit == 0) fail("line " + std::to_string(s.line) + ": unknown button " + b);
                run.click(frame, x, y, bit, hold_passes);
                frame += hold_passes + after_click_passes;
            } else {
                run.move(frame, x, y);
                frame += idle_passes;
            }
        } else if (s.verb == "snapshot") {
            if (s.args.empty()) fail("line " + std::to_string(s.line) + ": snapshot without name");
            std::string name = s.args[0];
            run.at(frame, [name, out] {
                headless::frame f = headless::current_video();
                if (!headless::write_png(f, (out / (name + ".png")).string()))
                    fail("cannot write " + name + ".png");
                for (int k = 0; k < 4; ++k)
                    write_rgb(f, k, out / (name + "-" + std::to_string(k) + ".rgb"));
            });
            frame += 1;
        } else {
            fail("line " + std::to_string(s.line) + ": unknown step " + s.verb);
        }
    }
    int status = run.run(frame);
    std::fputs(headless::console().c_str(), stdout);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: web_reference SCRIPT FONT PALETTE OUT\n");
        return 2;
    }
    auto runs = read_script(argv[1]);
    fs::path out = fs::absolute(argv[4]);
    fs::path files = out / "files";
    fs::remove_all(out);
    fs::create_directories(files);
    fs::copy_file(argv[2], files / "fnt8-8.fnt");
    fs::copy_file(argv[3], files / "mode13h.pal");
    fs::current_path(files);

    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::fflush(stdout);
        pid_t child = fork();
        if (child < 0) fail("cannot fork");
        if (child == 0) {
            int result = play(runs[r], out);
            std::fflush(nullptr);
            std::_Exit(result);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("run " + std::to_string(r + 1) + " did not end normally");
    }
    std::printf("web_reference: %zu runs, frames in %s\n", runs.size(), out.c_str());
    return 0;
}
