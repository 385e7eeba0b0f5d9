// One pass of the frame cycle under the headless backend, against a bare copy of the
// 64000-byte frame, the work every present does whatever else happens.
//
// The editor runs whole, as the desktop runs it, but nothing waits: the clock moves 14 ms
// per present and no frame is recorded. The present hook counts the passes for the
// benchmark and sends Esc when it has enough.
#include "bench/common/ratio_table.h"
#include "editor/editor.h"
#include "kit/datafile.h"
#include "platform/headless/headless.h"
#include "tests/support/scratch_folder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using bench::copy_64000;

// The editor's data files, in the tests' scratch folder for the whole run, removed at exit.
void enter_data_folder() {
    static const test_support::scratch_folder data_folder;
    static const bool copied = [] {
        std::filesystem::copy_file(BENCH_FONT_FILE,
                                   data_folder / datafile::file_name(datafile::font_format));
        std::filesystem::copy_file(BENCH_PALETTE_FILE,
                                   data_folder / datafile::file_name(datafile::palette_format));
        return true;
    }();
    (void)copied;
}

// What the program does between two presents: `cycling` leaves palette cycling on (a step
// every 18th pass or so), `pointer` moves the pointer every pass.
void headless_pass(benchmark::State& state, bool cycling, bool pointer) {
    enter_data_folder();
    headless::reset();
    headless::keep_frames(0);
    headless::set_present_limit(0);
    headless::set_auto_advance(14);
    bool finished = false;
    headless::on_present([&](std::size_t frame) {
        if (finished) {
            if (headless::keys_waiting() == 0) headless::key(27); // Esc asked: answer it
            return;
        }
        if (frame == 1 && !cycling) headless::key('p');
        if (pointer) headless::move_mouse(static_cast<int>(frame % 300), 60);
        if (frame < 4) return; // start-up and the p key are not the pass being measured
        if (!state.KeepRunning()) {
            finished = true;
            headless::key(27);
        }
    });
    if (run_editor() != 0 || !finished) state.SkipWithError("the editor did not run");
    headless::on_present(nullptr);
}

void pass_cycling_off(benchmark::State& state) {
    headless_pass(state, false, false);
}
void pass_cycling_on(benchmark::State& state) {
    headless_pass(state, true, false);
}
void pass_pointer_moving(benchmark::State& state) {
    headless_pass(state, false, true);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("copy_64000", copy_64000);
    benchmark::RegisterBenchmark("pass_cycling_off", pass_cycling_off);
    benchmark::RegisterBenchmark("pass_cycling_on", pass_cycling_on);
    benchmark::RegisterBenchmark("pass_pointer_moving", pass_pointer_moving);
    return bench::run_and_print(
        argc, argv,
        {{"copy_64000", "copy_64000", 0, "bare copy of 64000 bytes (baseline)"},
         {"pass_cycling_off", "copy_64000", 8, "headless pass, idle, cycling off"},
         {"pass_cycling_on", "copy_64000", 8, "headless pass, idle, cycling on"},
         {"pass_pointer_moving", "copy_64000", 8, "headless pass, pointer moving"}});
}
