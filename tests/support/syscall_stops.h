// Shared by the tests that stop or kill a writer at each of its system calls: the body runs
// in a child process traced with ptrace, so every moment between two system calls can be
// reached, one after the other.
#pragma once

#include <csignal>
#include <cstdlib>
#include <functional>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// Runs `body` in a child process and stops it at the entry of its `stop_at`th system call
// (1 for the first; the body's own calls and the final exit all count). There `at_stop` runs
// in this process while the child is held, then the child is killed. Returns the number of
// system calls the child entered: less than `stop_at` when it finished first (then
// `at_stop` did not run). A `stop_at` of 0 never stops: the count of a whole run.
inline long run_until_syscall(const std::function<void()>& body, long stop_at,
                              const std::function<void(pid_t)>& at_stop = {}) {
    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0); // the SIGSTOP: from here on every call is seen
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    long entered = 0;
    bool in_call = false;
    for (;;) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
        if (waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
        in_call = !in_call;
        if (!in_call) continue;
        if (++entered == stop_at) {
            if (at_stop) at_stop(pid);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    return entered;
}

} // namespace test_support
