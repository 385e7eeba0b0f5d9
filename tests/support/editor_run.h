/*******************************************************************************************
 *
 *   editor_run - the whole editor under the headless backend, for a script of passes
 *
 *   The one way a test runs the real frame cycle: actions are due right after the frame
 *   of a numbered pass is presented (1 is the first), so they take effect in the next
 *   pass; keys, pointer moves and clicks are actions like any other. run(n) queues Esc
 *   after pass n, behind whatever else is due then, and returns the editor's exit status.
 *   The run happens in the current folder (a scratch_folder, in tests).
 *
 ********************************************************************************************/
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

namespace test_support {

class editor_run {
  public:
    using action = std::function<void(std::size_t pass)>;

    // `what` right after the frame of pass `pass`; actions due together run in the order given.
    void at(std::size_t pass, action what);
    void at(std::size_t pass, std::function<void()> what);
    // `what` after every pass, before the actions due then.
    void every_pass(action what);

    void key(std::size_t pass, int code);            // one getch code
    void type(std::size_t pass, std::string_view s); // each character's code
    void extended_key(std::size_t pass, int scan);   // 0, then the scan code
    void move(std::size_t pass, int x, int y);       // the pointer, in screen pixels
    // Presses `buttons` (bit 0 left, bit 1 right) at (x, y) after pass `pass` and lets them
    // go `hold` passes later.
    void click(std::size_t pass, int x, int y, int buttons = 1, std::size_t hold = 1);

    // Runs the editor to its end, with Esc queued after pass `passes` (and once more after
    // the next pass, which comes only when the first one asked before quitting).
    int run(std::size_t passes);
    // Forgets every action, for a second run with a script of its own.
    void clear() {
        due_.clear();
        every_.clear();
    }

    // Runs the editor until the script itself ends it (the backend's present limit still
    // ends a run that never does).
    int run_to_end();

  private:
    std::map<std::size_t, std::vector<action>> due_;
    std::vector<action> every_;
};

} // namespace test_support
