// e2e_expect - the headless half of the end-to-end tests.
//
//   e2e_expect data DIR                  writes the known data files into DIR
//   e2e_expect run SCRIPT DIR FRAME.png  plays SCRIPT to the editor under the headless
//                                        backend in DIR and writes the last presented
//                                        frame; the files the script saves stay in DIR
//
// The desktop program gets the same data files and the same script as X events; its window
// must then show FRAME.png and its folder must hold the same files.
#include "editor/editor.h"
#include "platform/headless/headless.h"
#include "tests/e2e/e2e_data.h"
#include "tests/e2e/e2e_script.h"
#include "tests/support/editor_run.h"
#include "tests/support/files.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

int write_data(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A file that cannot be written stops the program with its name.
    test_support::write_file(dir / "fnt8-8.fnt", e2e::known_font());
    test_support::write_file(dir / "mode13h.pal", e2e::known_palette());
    test_support::write_file(dir / "til16-16.til", e2e::known_tiles());
    test_support::write_file(dir / "map8-8.dat", e2e::known_map());
    return 0;
}

// Frames of the 70 Hz display that cover `ms` milliseconds.
std::size_t frames_for(int ms) {
    return static_cast<std::size_t>((ms * 70 + 999) / 1000);
}

// Plays the script one present at a time; the clock moves as the desktop's display does.
class player {
  public:
    explicit player(const e2e::script& s) : script_(s) {}

    void on_frame(std::size_t frame) {
        headless::advance_clock(static_cast<std::uint32_t>(ms_at(frame) - ms_at(frame - 1)));
        if (frame < resume_) return;
        if (pressed_) {
            headless::set_buttons(0);
            pressed_ = false;
            resume_ = frame + frames_for(e2e::after_press_ms);
            return;
        }
        if (next_ == script_.steps.size()) {
            if (!settled_) {
                settled_ = true;
                resume_ = frame + frames_for(e2e::settle_ms);
            } else if (!ended_) {
                ended_ = true;
                headless::key(27);
            } else if (headless::keys_waiting() == 0) {
                headless::key(27); // the first Esc asked: unsaved changes
            }
            return;
        }
        const e2e::step& s = script_.steps[next_++];
        resume_ = frame + 1;
        switch (s.kind) {
        case e2e::step::key:
            for (int code : e2e::dos_codes(s.name)) headless::key(code);
            break;
        case e2e::step::move: headless::move_mouse(s.x, s.y); break;
        case e2e::step::press:
            headless::move_mouse(s.x, s.y);
            headless::set_buttons(s.button == 1 ? 1 : 2);
            pressed_ = true;
            resume_ = frame + frames_for(s.ms);
            break;
        case e2e::step::wait: resume_ = frame + frames_for(s.ms); break;
        }
    }

    bool ended() const { return ended_; }

  private:
    static std::int64_t ms_at(std::size_t frame) {
        return static_cast<std::int64_t>(frame) * 1000 / 70;
    }

    const e2e::script& script_;
    std::size_t next_ = 0;
    std::size_t resume_ = 1;
    bool pressed_ = false;
    bool settled_ = false;
    bool ended_ = false;
};

int run_script(const std::string& script_file, const std::filesystem::path& dir,
               const std::string& frame_file) {
    e2e::script s;
    std::string error;
    if (!e2e::read_script(script_file, s, error)) {
        std::fprintf(stderr, "e2e_expect: %s\n", error.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::path frame_path = std::filesystem::absolute(frame_file, ec);
    std::filesystem::current_path(dir, ec);
    if (ec) {
        std::fprintf(stderr, "e2e_expect: cannot enter %s\n", dir.c_str());
        return 1;
    }
    headless::reset();
    headless::keep_frames(1);
    player p(s);
    test_support::editor_run run;
    run.every_pass([&p](std::size_t frame) { p.on_frame(frame); });
    int status = run.run_to_end();
    if (status != 0 || !p.ended() || headless::present_limit_reached()) {
        std::fprintf(stderr,
                     "e2e_expect: the headless run did not end with the script (status %d)\n",
                     status);
        return 1;
    }
    if (!headless::write_png(headless::last_frame(), frame_path.string())) {
        std::fprintf(stderr, "e2e_expect: cannot write %s\n", frame_path.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "data") return write_data(args[1]);
    if (args.size() == 4 && args[0] == "run") return run_script(args[1], args[2], args[3]);
    std::fprintf(stderr, "usage: e2e_expect data DIR\n"
                         "       e2e_expect run SCRIPT DIR FRAME.png\n");
    return 2;
}
