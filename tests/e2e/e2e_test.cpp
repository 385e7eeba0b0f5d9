// End-to-end tests: the desktop program in a real X server, driven by real X input events.
//
// Each test starts Xvfb on a free display, starts tile-editor in a folder of known data
// files, plays a script to it with xdotool, dumps its window with xwd and compares the
// picture, brought back to 320 x 200, pixel for pixel with the frame the headless backend
// presents for the same script (e2e_expect). The files the script saves must match too.
//
//   e2e_tests --editor=PATH --expect=PATH --scripts=DIR [--artifacts=DIR] [gtest flags]
//
// Exits with 77 (skipped) when Xvfb, xdotool or xwd is missing. On a failure the pictures
// and the program's output are left in the artifacts folder.
#include "platform/headless/headless.h"
#include "tests/e2e/e2e_data.h"
#include "tests/e2e/e2e_script.h"
#include "tests/e2e/window_picture.h"
#include "tests/support/files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/screen_compare.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

//------------------------------------------------------------------------------------
// Settings from the command line
//------------------------------------------------------------------------------------
struct settings {
    std::string editor, expect, scripts, artifacts;
    std::string xvfb, xdotool, xwd;
};
settings given;

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

//------------------------------------------------------------------------------------
// Processes
//------------------------------------------------------------------------------------
std::vector<std::string> environment_with(const std::map<std::string, std::string>& set,
                                          const std::vector<std::string>& unset) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool drop = set.count(name) != 0;
        for (const auto& u : unset) drop = drop || u == name;
        if (!drop) env.push_back(entry);
    }
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    return env;
}

struct launch {
    std::vector<std::string> argv;
    std::vector<std::string> env; // empty: this process's environment
    std::string cwd;              // empty: this process's folder
    std::string output;           // file for standard output and error; empty: /dev/null
    int extra_fd = -1;            // handed to the child as descriptor 3
};

pid_t start(const launch& l) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = l.output.empty() ? "/dev/null" : l.output;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (l.extra_fd >= 0) posix_spawn_file_actions_adddup2(&actions, l.extra_fd, 3);
    if (!l.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, l.cwd.c_str());
    std::vector<char*> argv, envp;
    for (const auto& a : l.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : l.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                         l.env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The exit status, or nothing when the process is still running after `timeout`.
std::optional<int> finish(pid_t pid, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!finish(pid, 2000ms)) {
        kill(pid, SIGKILL);
        finish(pid, 2000ms);
    }
}

// Runs a program to its end; its standard output and error land in `output`.
int run(std::vector<std::string> argv, const std::vector<std::string>& env = {},
        std::string* output = nullptr) {
    char name[] = "/tmp/tile-editor-e2e-out-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return -1;
    close(fd);
    pid_t pid = start({std::move(argv), env, {}, name, -1});
    int status = -1;
    if (pid > 0) {
        auto r = finish(pid, 20000ms);
        if (!r) stop(pid);
        status = r.value_or(-1);
    }
    if (output) *output = test_support::read_text(name);
    std::remove(name);
    return status;
}

// Equal byte strings, or where and how often they differ.
::testing::AssertionResult same_bytes(const std::vector<std::uint8_t>& got,
                                      const std::vector<std::uint8_t>& want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << got.size() << " bytes where " << want.size() << " were expected";
    std::size_t first = got.size(), count = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            if (count++ == 0) first = i;
        }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << count << " bytes differ, the first at " << first << ": " << int(got[first])
           << " where " << int(want[first]) << " was expected";
}

//------------------------------------------------------------------------------------
// An X server of our own
//------------------------------------------------------------------------------------
class x_server {
  public:
    ~x_server() { stop(pid_); }

    bool open(int width, int height, bool shared_memory, std::string& error) {
        int fds[2];
        if (pipe(fds) != 0) return error = "no pipe", false;
        // -displayfd: the server takes the first free display and tells us which.
        std::vector<std::string> command{
            given.xvfb,  "-displayfd", "3",
            "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
            "-nolisten", "tcp",        "-noreset"};
        // As a server on another machine is: no memory shared with its clients.
        if (!shared_memory) command.insert(command.end(), {"-extension", "MIT-SHM"});
        pid_ = start({command, {}, {}, {}, fds[1]});
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until && number.find('\n') == std::string::npos) {
            if (::poll(&p, 1, 100) > 0) {
                char buffer[32];
                ssize_t n = read(fds[0], buffer, sizeof buffer);
                if (n <= 0) break;
                number.append(buffer, static_cast<std::size_t>(n));
            }
        }
        close(fds[0]);
        if (pid_ <= 0 || number.find('\n') == std::string::npos) {
            error = "Xvfb did not start";
            return false;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    std::vector<std::string> client_environment() const {
        return environment_with({{"DISPLAY", display_}, {"SDL_VIDEODRIVER", "x11"}},
                                {"WAYLAND_DISPLAY"});
    }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

//------------------------------------------------------------------------------------
// One case: a script, a screen, and what the saved files must hold
//------------------------------------------------------------------------------------
struct saved_files {
    std::vector<std::uint8_t> tiles, map, palette;
};

saved_files read_saved(const fs::path& dir) {
    return {test_support::read_file(dir / "til16-16.til"),
            test_support::read_file(dir / "map8-8.dat"),
            test_support::read_file(dir / "mode13h.pal")};
}

struct screen_setup {
    int width = 1024, height = 768;          // the X screen
    int window_width = 0, window_height = 0; // resize the window to this first (0: leave it)
    int scale = 3;                           // the scale the picture must be shown at
    bool shared_memory = true;               // the server can share the picture's memory
};

// The placement the window must use: the largest whole scale that fits, centred.
e2e::placement placement_for(int width, int height) {
    int scale = std::max(1, std::min(width / 320, height / 200));
    return {(width - 320 * scale) / 2, (height - 200 * scale) / 2, scale};
}

class EndToEnd : public ::testing::Test {
  protected:
    std::optional<test_support::scratch_folder> folder{std::in_place};
    fs::path dir = folder->path();

    void TearDown() override {
        if (editor_ > 0) stop(editor_);
        std::error_code ec;
        if (HasFailure() && !given.artifacts.empty()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            fs::path keep = fs::path(given.artifacts) / info->name();
            fs::remove_all(keep, ec);
            fs::create_directories(keep.parent_path(), ec);
            fs::copy(dir, keep, fs::copy_options::recursive, ec);
            std::printf("the pictures and files of this test are in %s\n", keep.c_str());
        }
        folder.reset();
    }

    // Plays `script_name` to both sides and compares what they end with.
    void play(const std::string& script_name, const screen_setup& setup,
              const std::function<void(const saved_files&)>& check_saved) {
        const fs::path script_file = fs::path(given.scripts) / script_name;
        e2e::script script;
        std::string error;
        ASSERT_TRUE(e2e::read_script(script_file, script, error)) << error;

        // The headless half.
        const fs::path headless_dir = dir / "headless", desktop_dir = dir / "desktop";
        const fs::path expected_png = dir / "expected.png";
        ASSERT_EQ(run({given.expect, "data", headless_dir}), 0);
        ASSERT_EQ(run({given.expect, "data", desktop_dir}), 0);
        std::string out;
        ASSERT_EQ(run({given.expect, "run", script_file, headless_dir, expected_png}, {}, &out), 0)
            << out;
        headless::frame expected;
        ASSERT_TRUE(headless::read_png(expected_png, expected));

        // The desktop half.
        x_server x;
        ASSERT_TRUE(x.open(setup.width, setup.height, setup.shared_memory, error)) << error;
        env_ = x.client_environment();
        editor_ = start({{given.editor}, env_, desktop_dir, dir / "editor.log", -1});
        ASSERT_GT(editor_, 0) << "cannot start " << given.editor;
        std::string window;
        ASSERT_TRUE(find_window(window)) << "no window appeared; the program said:\n" << log();
        if (setup.window_width > 0) {
            // All of it on the screen, or the dump holds only the part that is.
            ASSERT_EQ(xdo({"windowmove", window, "0", "0"}), 0);
            ASSERT_EQ(xdo({"windowsize", window, std::to_string(setup.window_width),
                           std::to_string(setup.window_height)}),
                      0);
        }
        int width = 0, height = 0;
        ASSERT_TRUE(window_size(window, width, height, setup));
        const e2e::placement place = placement_for(width, height);
        ASSERT_EQ(place.scale, setup.scale);
        // Keys go where the pointer is when nobody manages the focus: put it on the window.
        xdo({"mousemove", "--window", window, "1", "1"});
        xdo({"windowfocus", window});

        send(script, window, place);
        std::this_thread::sleep_for(std::chrono::milliseconds(e2e::settle_ms));
        if (finish(editor_, 0ms)) {
            editor_ = -1;
            FAIL() << "the program ended during the script:\n" << log();
        }
        const fs::path dump = dir / "window.xwd";
        ASSERT_TRUE(capture_still(window, dump)) << "the window never held still";

        e2e::rgb_image image;
        ASSERT_TRUE(e2e::read_xwd(dump, image, error)) << error;
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        e2e::placement found;
        ASSERT_TRUE(e2e::find_picture(image, found, error)) << error;
        EXPECT_EQ(found, place) << "picture at (" << found.x << ", " << found.y << ") scale "
                                << found.scale << ", expected (" << place.x << ", " << place.y
                                << ") scale " << place.scale;
        e2e::picture seen = e2e::read_picture(image, found);
        EXPECT_EQ(seen.ragged_blocks, 0) << "scaled pixels that are not one color";
        compare(expected, seen);

        // Esc ends the program as it ends the headless run.
        xdo({"key", "Escape"});
        auto status = finish(editor_, 5000ms);
        ASSERT_TRUE(status.has_value()) << "Esc did not end the program";
        editor_ = -1;
        EXPECT_EQ(*status, 0) << log();

        saved_files desktop = read_saved(desktop_dir), headless_files = read_saved(headless_dir);
        EXPECT_TRUE(same_bytes(desktop.tiles, headless_files.tiles)) << "til16-16.til";
        EXPECT_TRUE(same_bytes(desktop.map, headless_files.map)) << "map8-8.dat";
        EXPECT_TRUE(same_bytes(desktop.palette, headless_files.palette)) << "mode13h.pal";
        ASSERT_EQ(desktop.tiles.size(), 65536u);
        ASSERT_EQ(desktop.map.size(), 64u);
        ASSERT_EQ(desktop.palette.size(), 768u);
        check_saved(desktop);
    }

  protected: // the window session below drives the program itself
    pid_t editor_ = -1;
    std::vector<std::string> env_;

    std::string log() const { return test_support::read_text(dir / "editor.log"); }

    int xdo(std::vector<std::string> args, std::string* output = nullptr) {
        std::vector<std::string> command{given.xdotool};
        command.insert(command.end(), args.begin(), args.end());
        return run(std::move(command), env_, output);
    }

    bool find_window(std::string& window) {
        auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            std::string out;
            if (xdo({"search", "--onlyvisible", "--name", "^Tile Editor$"}, &out) == 0) {
                std::istringstream ids(out);
                if (ids >> window) return true;
            }
            if (finish(editor_, 0ms)) { // it has ended
                editor_ = -1;
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    bool window_size(const std::string& window, int& width, int& height,
                     const screen_setup& setup) {
        // A resize reaches the program as an event: wait until the server reports it done.
        auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until) {
            std::string out;
            xdo({"getwindowgeometry", "--shell", window}, &out);
            std::istringstream lines(out);
            std::string line;
            while (std::getline(lines, line)) {
                if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
                if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
            }
            if (width > 0 && (setup.window_width == 0 ||
                              (width == setup.window_width && height == setup.window_height))) {
                std::this_thread::sleep_for(200ms); // the program repaints at its next pass
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The script as X events. Pointer positions land on a different drawable pixel of the
    // scaled pixel each time, so every part of a scaled pixel has to map to it.
    void send(const e2e::script& script, const std::string& window, const e2e::placement& at) {
        int aim = 0;
        auto drawable = [&](int x, int y) {
            int dx = aim % at.scale, dy = (aim / at.scale) % at.scale;
            ++aim;
            return std::vector<std::string>{std::to_string(at.x + x * at.scale + dx),
                                            std::to_string(at.y + y * at.scale + dy)};
        };
        const std::string key_delay = "30"; // ms: each key gets its own passes
        for (std::size_t i = 0; i < script.steps.size(); ++i) {
            const e2e::step& s = script.steps[i];
            switch (s.kind) {
            case e2e::step::key: {
                std::vector<std::string> keys = {"key", "--delay", key_delay};
                for (; i < script.steps.size() && script.steps[i].kind == e2e::step::key; ++i)
                    keys.push_back(script.steps[i].name);
                --i;
                xdo(keys);
                std::this_thread::sleep_for(50ms);
                break;
            }
            case e2e::step::move: {
                auto p = drawable(s.x, s.y);
                xdo({"mousemove", "--window", window, p[0], p[1]});
                std::this_thread::sleep_for(30ms);
                break;
            }
            case e2e::step::press: {
                auto p = drawable(s.x, s.y);
                const std::string button = std::to_string(s.button);
                char hold[16];
                std::snprintf(hold, sizeof hold, "%.3f", s.ms / 1000.0);
                // One xdotool run, so the hold is timed by its own sleep, not by two starts.
                xdo({"mousemove", "--window", window, p[0], p[1], "mousedown", button, "sleep",
                     hold, "mouseup", button});
                std::this_thread::sleep_for(std::chrono::milliseconds(e2e::after_press_ms));
                break;
            }
            case e2e::step::wait:
                std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
                break;
            }
        }
    }

    // Dumps the window until two dumps in a row agree.
    bool capture_still(const std::string& window, const fs::path& dump) {
        const fs::path previous = dir / "window-before.xwd";
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (run({given.xwd, "-id", window, "-silent", "-out", dump}, env_) != 0) return false;
            if (attempt > 0 && test_support::read_file(dump) == test_support::read_file(previous))
                return true;
            std::error_code ec;
            fs::copy_file(dump, previous, fs::copy_options::overwrite_existing, ec);
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    // The window against the headless frame, through the shared comparator: on a failure
    // the pictures land in this test's folder, which the artifacts keep.
    void compare(const headless::frame& expected, const e2e::picture& seen) {
        test_support::set_artifacts_folder((dir / "pictures").string());
        EXPECT_EQ(test_support::color_differences(expected, seen.rgb.data()), "")
            << "the window differs from the headless frame";
    }
};

//------------------------------------------------------------------------------------
// The cases
//------------------------------------------------------------------------------------
using tile = std::vector<std::uint8_t>; // 256 pixels, row by row

tile saved_tile(const saved_files& f, int n) {
    auto from = f.tiles.begin() + static_cast<std::ptrdiff_t>(n) * 256;
    return {from, from + 256};
}

tile loaded_tile(int n) {
    static const std::vector<std::uint8_t> all = e2e::known_tiles();
    auto from = all.begin() + static_cast<std::ptrdiff_t>(n) * 256;
    return {from, from + 256};
}

// The tile whose pixel (x, y) is pixel source(x, y) of `t`.
tile remapped(const tile& t, int (*source_x)(int, int), int (*source_y)(int, int)) {
    tile out(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) out[y * 16 + x] = t[source_y(x, y) * 16 + source_x(x, y)];
    return out;
}
tile mirrored_left_right(const tile& t) {
    return remapped(
        t, [](int x, int) { return 15 - x; }, [](int, int y) { return y; });
}
tile mirrored_top_bottom(const tile& t) {
    return remapped(
        t, [](int x, int) { return x; }, [](int, int y) { return 15 - y; });
}
// A quarter turn either way; half a turn or none is neither.
bool quarter_turn_of(const tile& turned, const tile& t) {
    return turned == remapped(
                         t, [](int, int y) { return y; }, [](int x, int) { return 15 - x; }) ||
           turned == remapped(
                         t, [](int, int y) { return 15 - y; }, [](int x, int) { return x; });
}

TEST_F(EndToEnd, KeyboardAtScale3) {
    play("keyboard.txt", {}, [](const saved_files& f) {
        tile t0 = loaded_tile(0);
        t0[2 * 16 + 3] = 7;     // space at the cursor in color 7
        t0[2 * 16 + 4] = 10;    // after + + +
        t0[15 * 16 + 15] = 115; // first 9, then the color g picked from (15, 14)
        ASSERT_EQ(t0[14 * 16 + 15], 115);
        EXPECT_TRUE(same_bytes(saved_tile(f, 0), t0));
        EXPECT_TRUE(same_bytes(saved_tile(f, 1), mirrored_left_right(loaded_tile(1)))) << "h";
        EXPECT_TRUE(same_bytes(saved_tile(f, 2), mirrored_top_bottom(loaded_tile(2)))) << "v";
        EXPECT_TRUE(quarter_turn_of(saved_tile(f, 7), loaded_tile(7))) << "r";
        EXPECT_TRUE(same_bytes(saved_tile(f, 5), tile(256, 115))) << "f with the picked color";
        for (int n : {3, 4, 6, 8, 255})
            EXPECT_TRUE(same_bytes(saved_tile(f, n), loaded_tile(n))) << n;
        EXPECT_TRUE(same_bytes(f.map, e2e::known_map()));
        EXPECT_TRUE(same_bytes(f.palette, e2e::known_palette()));
    });
}

TEST_F(EndToEnd, MouseAtScale3) {
    play("mouse.txt", {}, [](const saved_files& f) {
        tile t0 = loaded_tile(0);
        ASSERT_EQ(t0[7 * 16 + 7], 186); // the color the right button picks
        t0[1 * 16 + 2] = 33;            // painted after picking swatch 33
        t0[15 * 16 + 15] = 186;
        t0[0] = 224; // first 7, then the color of the swatch at the panel's corner
        EXPECT_TRUE(same_bytes(saved_tile(f, 0), t0));
        EXPECT_TRUE(same_bytes(saved_tile(f, 1), tile(256, 0))) << "cleared";
        EXPECT_TRUE(same_bytes(saved_tile(f, 2), mirrored_left_right(loaded_tile(2))))
            << "flip h once";
        EXPECT_TRUE(quarter_turn_of(saved_tile(f, 3), loaded_tile(3))) << "rotate once";
        EXPECT_TRUE(same_bytes(saved_tile(f, 4), saved_tile(f, 2))) << "tile 2 dropped on slot 4";
        for (int n : {5, 6, 7, 255}) EXPECT_TRUE(same_bytes(saved_tile(f, n), loaded_tile(n))) << n;
        std::vector<std::uint8_t> palette = e2e::known_palette();
        palette[224 * 3] = 47;     // red bar at row 150
        palette[224 * 3 + 1] = 63; // green at row 134
        palette[224 * 3 + 2] = 0;  // blue at row 197
        EXPECT_TRUE(same_bytes(f.palette, palette));
        std::vector<std::uint8_t> map = e2e::known_map();
        map[10] = 0;      // tile 0 carried from the strip to cell (2, 1)
        map[0] = map[55]; // cell (7, 6)'s tile carried to cell (0, 0)
        EXPECT_TRUE(same_bytes(f.map, map));
    });
}

// What edges.txt leaves in the files.
void check_edges(const saved_files& f) {
    EXPECT_TRUE(same_bytes(saved_tile(f, 6), loaded_tile(0))) << "tile 0 dropped on slot 6";
    tile t1 = loaded_tile(1);
    t1[0] = 255; // the color of the last swatch
    EXPECT_TRUE(same_bytes(saved_tile(f, 1), t1));
    for (int n : {0, 2, 5, 7, 38}) EXPECT_TRUE(same_bytes(saved_tile(f, n), loaded_tile(n))) << n;
    std::vector<std::uint8_t> palette = e2e::known_palette();
    palette[7 * 3] = 63;    // red bar, top row
    palette[7 * 3 + 2] = 0; // blue bar, bottom row
    EXPECT_TRUE(same_bytes(f.palette, palette));
    std::vector<std::uint8_t> map = e2e::known_map();
    map[63] = map[0];
    EXPECT_TRUE(same_bytes(f.map, map));
}

// A day's work in the real window, started as `tile-editor FOLDER` from another folder:
// f, then Ctrl+Z brings the tile back and Ctrl+Y fills it again, as the saves show; the
// title carries " *" exactly while changes are unsaved; Esc with unsaved changes asks, and a
// second Esc quits with status 0.
TEST_F(EndToEnd, UndoTitleMarkAndQuitGuardInTheWindow) {
    const fs::path work = dir / "work";
    ASSERT_EQ(run({given.expect, "data", work}), 0);
    const std::vector<std::uint8_t> known_tiles = read_saved(work).tiles;
    x_server x;
    std::string error;
    ASSERT_TRUE(x.open(1024, 768, true, error)) << error;
    env_ = x.client_environment();
    editor_ = start({{given.editor, work.string()}, env_, dir.string(), dir / "editor.log", -1});
    ASSERT_GT(editor_, 0);
    std::string window;
    ASSERT_TRUE(find_window(window)) << "no window appeared; the program said:\n" << log();
    xdo({"mousemove", "--window", window, "1", "1"});
    xdo({"windowfocus", window});

    auto title_becomes = [&](const std::string& want) {
        std::string name;
        for (auto until = std::chrono::steady_clock::now() + 3s;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
            name.clear();
            xdo({"getwindowname", window}, &name);
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
            if (name == want) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the title is \"" << name << "\", not \"" << want << "\"";
    };
    auto key = [&](const char* k) {
        xdo({"key", k});
        std::this_thread::sleep_for(150ms);
    };
    // Saved files settle before the next look: the save syncs them.
    auto saved_tiles = [&] {
        std::this_thread::sleep_for(400ms);
        return read_saved(work).tiles;
    };

    key("l");
    EXPECT_TRUE(title_becomes("Tile Editor"));
    key("f"); // tile 0 in color 7
    EXPECT_TRUE(title_becomes("Tile Editor *"));
    key("ctrl+z");
    EXPECT_TRUE(title_becomes("Tile Editor")) << "undone back to what was loaded";
    key("s");
    EXPECT_TRUE(same_bytes(saved_tiles(), known_tiles)) << "Ctrl+Z brought the tile back";
    key("ctrl+y");
    EXPECT_TRUE(title_becomes("Tile Editor *"));
    key("s");
    EXPECT_TRUE(title_becomes("Tile Editor"));
    std::vector<std::uint8_t> filled = known_tiles;
    std::fill(filled.begin(), filled.begin() + 256, std::uint8_t{7});
    EXPECT_TRUE(same_bytes(saved_tiles(), filled)) << "Ctrl+Y filled it again";

    key("z"); // a noise fill: a change not saved (a turn of a one-color tile is none)
    EXPECT_TRUE(title_becomes("Tile Editor *"));
    key("period");
    key("f");
    xdo({"key", "Escape"});
    EXPECT_FALSE(finish(editor_, 1000ms).has_value()) << "one Esc quit with changes unsaved";
    xdo({"key", "Escape"});
    auto status = finish(editor_, 5000ms);
    ASSERT_TRUE(status.has_value()) << "the second Esc did not end the program";
    editor_ = -1;
    EXPECT_EQ(*status, 0) << log();
    EXPECT_TRUE(same_bytes(read_saved(work).tiles, filled)) << "quitting saved nothing";
    EXPECT_FALSE(fs::exists(dir / "til16-16.til")) << "the files are in FOLDER only";
}

TEST_F(EndToEnd, MouseEdgesLetterboxed) {
    // 1000 x 700 holds the picture at scale 3 with bars of 20 and 50 pixels.
    play("edges.txt", {1024, 768, 1000, 700, 3}, check_edges);
}

TEST_F(EndToEnd, MouseEdgesAtScale4) {
    play("edges.txt", {1400, 1000, 0, 0, 4}, check_edges);
}

TEST_F(EndToEnd, MouseEdgesAtScale4WhereTheServerSharesNoMemory) {
    // The pixels go to the server inside the requests, as to a server on another machine.
    play("edges.txt", {1400, 1000, 0, 0, 4, false}, check_edges);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* flag) -> std::string* {
            std::string prefix = std::string(flag) + "=";
            if (a.rfind(prefix, 0) != 0) return nullptr;
            static std::string v;
            v = a.substr(prefix.size());
            return &v;
        };
        if (auto* v = value("--editor"))
            given.editor = *v;
        else if (auto* v2 = value("--expect"))
            given.expect = *v2;
        else if (auto* v3 = value("--scripts"))
            given.scripts = *v3;
        else if (auto* v4 = value("--artifacts"))
            given.artifacts = *v4;
        else {
            std::fprintf(stderr, "e2e_tests: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (given.editor.empty() || given.expect.empty() || given.scripts.empty()) {
        std::fprintf(stderr, "usage: e2e_tests --editor=PATH --expect=PATH --scripts=DIR "
                             "[--artifacts=DIR]\n");
        return 2;
    }
    // The program starts in a folder of its own: every path must hold from there.
    for (std::string* p : {&given.editor, &given.expect, &given.scripts, &given.artifacts})
        if (!p->empty()) *p = fs::absolute(*p).string();
    given.xvfb = find_program("Xvfb");
    given.xdotool = find_program("xdotool");
    given.xwd = find_program("xwd");
    if (given.xvfb.empty() || given.xdotool.empty() || given.xwd.empty()) {
        std::printf("skipped: the end-to-end tests need Xvfb, xdotool and xwd "
                    "(apt-get install xvfb xdotool x11-apps)\n");
        return 77;
    }
    return RUN_ALL_TESTS();
}
