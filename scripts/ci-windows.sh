#!/bin/sh
# CI: the Windows programs, cross-built with mingw-w64 (the windows preset), their tests
# under Wine in a virtual X server, the .exe against the Linux program in a window
# (tests/e2e/windows_window.py: the same first frame, a save, Esc Esc, a kill, a folder
# without a font with the output in a pipe and with no console, in a message box), and the
# .zip. Needs the Linux program in build/ (./test.sh builds it; made here when missing).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/packages.sh
need_packages "$BUILD_PACKAGES" "$WINDOWS_BUILD_PACKAGES" "$WINDOWS_TEST_PACKAGES" xdotool
build_jobs="${JOBS:-$(jobs)}"
took() { echo "ci-windows: $1 after $(($(date +%s) - started)) s"; }
started=$(date +%s)

scripts/windows-deps.sh
took "the libraries"
# The default font and palette come from a native build: the webnative preset's.
cmake --preset webnative >/dev/null
cmake --build --preset webnative -j "$build_jobs" >/dev/null
if [ ! -x build/editor/tile-editor ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default -j "$build_jobs" --target tile-editor >/dev/null
fi
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$build_jobs"
took "the build"

# Wine: a prefix of its own, made once and kept with the build; no Mono or Gecko is asked
# for, and Wine's own messages stay out of the tests' output.
export WINEPREFIX="$root/.cache/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
    took "the Wine prefix"
fi

work=$(mktemp -d)
xvfb=""
cleanup() {
    wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"
# One Wine server for the whole suite, its services started by a first program: each test
# program then starts in a fraction of a second, well within the time CTest gives the
# listing of its tests.
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true
# About one run in four, one of the ~670 programs started ends at once with no output
# (0.01 s, before the program's main prints its first line), and the same test passes when
# started again; a test that fails on its own fails its second run too.
ctest --preset windows -j "$build_jobs" --repeat until-pass:2
took "the suite under Wine"
wineserver -k 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true

# The window, against the Linux program's (its own virtual X server).
data=build-webnative/data
python3 tests/e2e/windows_window.py build-windows/editor/tile-editor.exe build/editor/tile-editor \
    --font "$data/$(sed -n 1p "$data/defaults.txt")" \
    --palette "$data/$(sed -n 2p "$data/defaults.txt")" --artifacts build-windows/e2e-failures
took "the window under Wine"

scripts/windows-zip.sh
took "the zip"
