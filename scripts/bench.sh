#!/bin/sh
# Builds the benchmarks in Release (build-bench) and runs them all, then prints one table:
# each figure with its baseline from the same run, the ratio and the target.
#
#   scripts/bench.sh           everything (about four minutes)
#   scripts/bench.sh quick     only the in-process benchmarks (about a minute)
#
# The desktop figures need Xvfb and xdotool (and gdb for the passes per second); without
# them those rows say "not measured". Full outputs are kept in build-bench/bench-logs/.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages "$BUILD_PACKAGES"

j=$(jobs)
[ "$j" -gt 4 ] && j=4
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTILE_EDITOR_TESTS=OFF \
      -DTILE_EDITOR_TOOLS=OFF >/dev/null
cmake --build build-bench -j "$j" --target frame_bench kit_bench present_bench startup_probe \
      tile-editor default_data

logs=build-bench/bench-logs
mkdir -p "$logs"
rows="$logs/rows.md"
: >"$rows"

# Runs a benchmark program, keeps its whole output and collects its table rows.
collect() {
    name=$1
    shift
    echo "running $name ..." >&2
    "$@" >"$logs/$name.txt" 2>&1 || echo "$name failed (see $logs/$name.txt)" >&2
    grep '^| ' "$logs/$name.txt" >>"$rows" || true
}

collect frame build-bench/bench/frame/frame_bench
collect kit build-bench/bench/kit/kit_bench
collect present-dummy env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy \
    build-bench/bench/present/present_bench
if [ "${1:-}" != "quick" ]; then
    collect desktop-1920x1080 bench/desktop/desktop_figures.sh build-bench 1920x1080
    collect desktop-1280x1024 bench/desktop/desktop_figures.sh build-bench 1280x1024 startup
    collect desktop-1024x768 bench/desktop/desktop_figures.sh build-bench 1024x768 startup
fi

echo
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores"
echo
echo "| figure | value | baseline | ratio | target | verdict |"
echo "|---|---|---|---|---|---|"
cat "$rows"
