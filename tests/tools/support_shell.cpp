// The companion's tests' shell: running command lines and what they need (POSIX shells).
#include "tests/support/sanitizers.h"
#include "tests/tools/support.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace tilekit_test {

run_result run(const std::string& command) {
    run_result result;
    // popen hands over standard output alone, so standard error is joined to it for the last
    // command of the line.
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

std::string bounded(const std::string& command, unsigned mib, unsigned seconds) {
    // ulimit counts in KiB: 64 MiB becomes 65536. The shell sets the cap on itself and the program
    // inherits it.
    const std::string cap =
        test_support::sanitized ? "" : "ulimit -v " + std::to_string(mib * 1024) + " && ";
    return cap + "timeout " + std::to_string(seconds) + " " + command;
}

std::string shell_quoted(const fs::path& p) {
    std::string text = "'";
    // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
    // opens them again.
    for (char c : p.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

bool on_path(const std::string& program) {
    return run("command -v " + program + " >/dev/null").status == 0;
}

} // namespace tilekit_test
