// Shared by the tests that make writes fail the way a full disk does.
#pragma once

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace test_support {

// Caps the size of every file this process writes, so that a write past `limit` fails
// with EFBIG (SIGXFSZ is ignored meanwhile) just as a full disk fails the write; both are
// put back at the end of the scope. Every test case runs in its own process, so the cap
// touches nothing else.
class file_size_limit {
  public:
    explicit file_size_limit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = old_;
        capped.rlim_cur = limit;
        if (setrlimit(RLIMIT_FSIZE, &capped) != 0) std::abort();
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

  private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

} // namespace test_support
