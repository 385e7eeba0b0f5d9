#!/bin/sh
# CI: the whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer, then
# the long soak (a million passes of random input) in the same build. Any sanitizer report
# fails the run: UBSan halts on its first finding, ASan and LeakSanitizer always do.
# Usage: scripts/ci-sanitize.sh [soak passes]   (default 1000000; JOBS=n limits the build)
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages $BUILD_PACKAGES clang libclang-rt-14-dev llvm-14 # llvm-14: llvm-symbolizer, for the stack traces

passes="${1:-1000000}"
build=build-asan

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# clang: gcc 12 with -fsanitize=address warns falsely (-Wstringop-overflow) in the
# companion's code, which -Werror turns into a failed build.
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTILE_EDITOR_SANITIZE=ON -DTILE_EDITOR_SDL=OFF -DTILE_EDITOR_BENCH=OFF \
    -DTILE_EDITOR_TOOLS=ON -DTILE_EDITOR_FUZZ=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(jobs)}"
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-$(jobs)}"

echo "Soak: $passes passes under the sanitizers"
start=$(date +%s)
SOAK_PASSES="$passes" "$build/tests/robustness/soak_tests"
echo "Soak: $passes passes took $(( $(date +%s) - start )) s"
