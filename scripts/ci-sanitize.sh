#!/bin/sh
# CI: the whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer, then
# the long soak (a million passes of random input) in the same build. Any sanitizer report
# fails the run: UBSan halts on its first finding, ASan and LeakSanitizer always do.
# Usage: scripts/ci-sanitize.sh [soak passes]   (default 1000000; JOBS=n limits the build)
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages "$BUILD_PACKAGES" "$CLANG_PACKAGES"

passes="${1:-1000000}"
build="build-asan" # the asan preset's folder

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The asan preset of CMakePresets.json. It builds with clang: gcc 12 with
# -fsanitize=address warns falsely (-Wstringop-overflow) in the companion's code, which
# -Werror turns into a failed build.
cmake --preset asan >/dev/null
cmake --build --preset asan -j "${JOBS:-$(jobs)}"
ctest --preset asan -j "${JOBS:-$(jobs)}"

echo "Soak: $passes passes under the sanitizers"
start=$(date +%s)
SOAK_PASSES="$passes" "$build/tests/robustness/soak_tests"
echo "Soak: $passes passes took $(( $(date +%s) - start )) s"
