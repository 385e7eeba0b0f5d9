#!/bin/sh
# CI: builds the libFuzzer targets with clang (AddressSanitizer and UBSan on the code under
# test too) and runs each for a bounded time from its seed corpus. Fails on any crash,
# sanitizer report, leak, timeout or wrong result; the input that did it is kept in
# build-fuzz/artifacts/.
# Usage: scripts/ci-fuzz.sh [seconds per target]   (default 60; JOBS=n limits the build)
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages "$BUILD_PACKAGES" "$CLANG_PACKAGES"

seconds="${1:-60}"
build="build-fuzz" # the fuzz preset's folder
root="$(pwd)"

# The fuzz preset of CMakePresets.json: the asan preset's build with the fuzz targets.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(jobs)}"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

artifacts="$root/$build/artifacts"
mkdir -p "$artifacts"
failed=""
for seeds in "$root"/tests/fuzz/corpus/*/; do
    target=$(basename "$seeds")
    binary="$root/$build/tests/fuzz/$target"
    if [ ! -x "$binary" ]; then
        echo "$target: not built" >&2
        failed="$failed $target"
        continue
    fi
    # New inputs go to a working corpus; the checked-in seeds stay as they are.
    work="$root/$build/corpus/$target"
    mkdir -p "$work"
    case "$target" in
    # a whole tile set file and more, among the other files of a run
    fuzz_load | fuzz_editor | fuzz_tilekit_cli) max_len=140000 ;;
    # elements and values nested thousands of levels deep, as hostile maps are
    fuzz_tilekit_tiled) max_len=262144 ;;
    *) max_len=4096 ;;
    esac
    log="$root/$build/$target.log"
    # The targets change folder; every path given to them is absolute.
    if "$binary" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 \
        -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
        "$work" "$seeds" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "$target: $runs runs in $seconds s, no crash"
    else
        echo "$target: FAILED, see $log" >&2
        grep -E "ERROR|SUMMARY|fuzz target:|Test unit written" "$log" >&2 || tail -20 "$log" >&2
        failed="$failed $target"
    fi
done

if [ -n "$failed" ]; then
    echo "Fuzzing failed:$failed" >&2
    exit 1
fi
