/*
 * Keeps a script of actions by pass number and plays it against the running editor. The input
 * helpers wrap a headless backend call in an action, and run_to_end hangs a callback on the
 * backend's presents that plays the script while run_editor has control. The script outlasts the
 * run, so a second run replays it unless it is cleared first.
 */
#include "tests/support/editor_run.h"

#include "editor/editor.h"
#include "platform/headless/headless.h"

#include <string>
#include <utility>

namespace test_support {

void editor_run::at(std::size_t pass, action what) {
    due_[pass].push_back(std::move(what));
}

void editor_run::at(std::size_t pass, std::function<void()> what) {
    at(pass, [what = std::move(what)](std::size_t) { what(); });
}

void editor_run::every_pass(action what) {
    every_.push_back(std::move(what));
}

void editor_run::key(std::size_t pass, int code) {
    at(pass, [code] { headless::key(code); });
}

void editor_run::type(std::size_t pass, std::string_view s) {
    // The text is copied, as the view's characters may be gone when the pass comes.
    at(pass, [text = std::string(s)] { headless::type(text); });
}

void editor_run::extended_key(std::size_t pass, int scan) {
    at(pass, [scan] { headless::extended_key(scan); });
}

void editor_run::move(std::size_t pass, int x, int y) {
    at(pass, [x, y] { headless::move_mouse(x, y); });
}

void editor_run::click(std::size_t pass, int x, int y, int buttons, std::size_t hold) {
    at(pass, [x, y, buttons] {
        headless::move_mouse(x, y);
        headless::set_buttons(buttons);
    });
    // Pressed after pass 5 with a hold of 2, the buttons go up after pass 7.
    at(pass + hold, [] { headless::set_buttons(0); });
}

int editor_run::run(std::size_t passes) {
    key(passes, 27);
    // With changes unsaved that Esc only asks; a second one answers. (When it quit, there
    // is no frame after it.)
    at(passes + 1, [] {
        if (headless::keys_waiting() == 0) headless::key(27);
    });
    return run_to_end();
}

int editor_run::run_to_end() {
    headless::on_present([this](std::size_t pass) {
        for (auto& what : every_) what(pass);
        auto it = due_.find(pass);
        if (it == due_.end()) return;
        // A copy: an action may add to the script while it runs.
        const std::vector<action> now = it->second;
        for (const auto& what : now) what(pass);
    });
    const int status = run_editor();
    // The callback points at this object, so it must not outlive the run.
    headless::on_present(nullptr);
    return status;
}

} // namespace test_support
