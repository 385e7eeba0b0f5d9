#!/bin/sh
# Builds the benchmarks in Release (build-bench) and runs them all, then prints one table:
# each figure with its baseline from the same run, the ratio and the target.
#
#   scripts/bench.sh           everything (about four minutes)
#   scripts/bench.sh quick     only the in-process benchmarks (about a minute)
#   scripts/bench.sh --before DIR [quick]
#                              the same, and every figure again from the programs of an
#                              older build kept in DIR (the layout of build-bench, with a
#                              built page in DIR/web), in the same run, marked "before"
#
# The desktop figures need Xvfb and xdotool (and gdb for the passes per second); without
# them those rows say "not measured". Full outputs are kept in build-bench/bench-logs/.
set -eu
cd "$(dirname "$0")/.."
before=""
if [ "${1:-}" = "--before" ]; then
    before=$(cd "$2" && pwd)
    shift 2
fi
. scripts/packages.sh
need_packages "$BUILD_PACKAGES"

j=$(jobs)
[ "$j" -gt 4 ] && j=4
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$j" --target frame_bench kit_bench present_bench startup_probe \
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

# The same from the older build, each row's figure marked.
collect_before() {
    name=$1
    shift
    echo "running $name (before) ..." >&2
    "$@" >"$logs/before-$name.txt" 2>&1 || echo "$name failed (see $logs/before-$name.txt)" >&2
    grep '^| ' "$logs/before-$name.txt" | sed 's/^| \([^|]*[^ ]\) |/| \1, before |/' >>"$rows" || true
}

# Every figure from the build in $1 (build-bench, or the older one).
figures() {
    programs=$1
    run=collect
    [ "$programs" = build-bench ] || run=collect_before
    $run frame "$programs/bench/frame/frame_bench"
    if [ "$programs" = build-bench ]; then collect kit build-bench/bench/kit/kit_bench; fi
    $run present-dummy env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy \
        "$programs/bench/present/present_bench"
    if [ "$mode" != "quick" ]; then
        $run desktop-1920x1080 bench/desktop/desktop_figures.sh "$programs" 1920x1080
        $run desktop-1280x1024 bench/desktop/desktop_figures.sh "$programs" 1280x1024 startup
        $run desktop-1024x768 bench/desktop/desktop_figures.sh "$programs" 1024x768 startup
    fi
}

mode=${1:-}
figures build-bench
if [ -n "$before" ]; then figures "$before"; fi

# The browser page's first frame, when the page is built and Chromium is there, as a ratio
# to its floor: the floor pages (built with the page in build-web/bench/web) and the page
# loaded in turn, and the older page with them when there is one.
if [ "$mode" != "quick" ] && [ -f build-web/web/index.html ] && command -v chromium >/dev/null 2>&1 &&
    [ -d tests/web/node_modules ]; then
    pages="after=build-web/web"
    [ -n "$before" ] && [ -f "$before/web/index.html" ] && pages="before=$before/web $pages"
    echo "running the page's first frame ..." >&2
    # shellcheck disable=SC2086 # the pages are meant to split
    node bench/web/first_frame.mjs 5 $pages >"$logs/web-first-frame.txt" 2>&1 ||
        echo "first frame failed (see $logs/web-first-frame.txt)" >&2
    grep '^| ' "$logs/web-first-frame.txt" >>"$rows" || true
fi

echo
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores"
echo
echo "| figure | value | baseline | ratio | target | verdict |"
echo "|---|---|---|---|---|---|"
cat "$rows"
