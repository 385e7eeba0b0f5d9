// Another editor at work in the current folder, for tests of two editors in one folder.
#pragma once

#include "kit/save_set.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// Another editor at work in the folder: a process that holds it until it is let go.
class other_editor {
  public:
    other_editor() {
        if (::pipe(go_) != 0 || ::pipe(ready_) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go_[1]); // so that the test's close is the end of the pipe
            char c = hold_folder(".") ? 1 : 0;
            if (::write(ready_[1], &c, 1) != 1) ::_exit(1);
            (void)!::read(go_[0], &c, 1); // until the test lets go
            ::_exit(0);
        }
        ::close(go_[0]);
        char c = 0;
        if (pid_ < 0 || ::read(ready_[0], &c, 1) != 1 || c != 1) std::abort();
    }
    void leave() {
        if (pid_ <= 0) return;
        ::close(go_[1]);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~other_editor() { leave(); }
    other_editor(const other_editor&) = delete;
    other_editor& operator=(const other_editor&) = delete;

  private:
    int go_[2]{}, ready_[2]{};
    pid_t pid_ = -1;
};

} // namespace test_support
