#!/bin/sh
# CI: the desktop program built with AddressSanitizer, UBSan and LeakSanitizer, run once in
# a virtual X server: it opens its window, takes Esc and must exit 0 with no report. The
# leaks the system's D-Bus library keeps are let go by the program's own suppression; any
# other leak fails the run.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages "$BUILD_PACKAGES" "$CLANG_PACKAGES" xvfb xdotool

build="build-asan-window" # the asan-window preset's folder
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The asan-window preset of CMakePresets.json: the program and its default data files only.
cmake --preset asan-window >/dev/null
cmake --build --preset asan-window -j "${JOBS:-$(jobs)}"

work=$(mktemp -d)
while IFS= read -r f; do cp "$build/data/$f" "$work/"; done <"$build/data/defaults.txt"
xvfb=""
cleanup() {
    kill "$xvfb" 2>/dev/null || true
    if [ -n "${watchdog:-}" ]; then kill "$watchdog" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"
root=$(pwd)
(cd "$work" && exec "$root/$build/editor/tile-editor") >"$work/out.txt" 2>"$work/err.txt" &
editor=$!
# A run that does not end within a minute fails.
(sleep 60 && kill "$editor" 2>/dev/null) &
watchdog=$!

# Esc to the window once it is there.
window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name '^Tile Editor' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the window did not open"; cat "$work/err.txt"; exit 1; }
sleep 0.5
# xdotool's own status is not the program's: the key's release goes to a window the press
# has just closed, and xdotool then ends with 1 (BadWindow). The program's status is read
# from wait alone.
xdotool windowfocus "$window" key Escape || true
status=0
wait "$editor" || status=$?
cat "$work/err.txt"
echo "The sanitized window build exited with $status"
[ "$status" -eq 0 ]
