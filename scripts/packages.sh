# shellcheck shell=sh disable=SC2034 # the lists are read by the scripts that source this file
# Installs the Debian packages a command needs, or says exactly how to.
# Usage: . scripts/packages.sh; need_packages "$BUILD_PACKAGES" pkg...
# Each argument is a package name or a list of names separated by spaces. Beside it,
# start_xvfb: the virtual X server the steps with a window start.
# shellcheck disable=SC2048,SC2086 # the lists are meant to split into names
need_packages() {
    missing=""
    for p in $*; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
            missing="$missing $p"
        fi
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        as_root=""
    elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        as_root="sudo"
    else
        echo "These Debian packages are missing:$missing" >&2
        echo "Install them with:" >&2
        echo "  sudo apt-get install -y --no-install-recommends$missing" >&2
        exit 1
    fi
    echo "Installing:$missing"
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >/dev/null ||
        { $as_root apt-get update -q >/dev/null && \
          $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >/dev/null; } || {
        echo "Could not install:$missing" >&2
        echo "Try: sudo apt-get update && sudo apt-get install -y$missing" >&2
        exit 1
    }
}

# Starts a virtual X server on a display it takes itself (-displayfd: it writes the number
# into FOLDER/display, so two runs at once never meet on one display), waits up to 10 s for
# it and exports DISPLAY. Leaves the server's process id in $xvfb for the caller to stop.
# Usage: start_xvfb FOLDER [SCREEN]   (SCREEN is WIDTHxHEIGHTxDEPTH, 1024x768x24 if not given)
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "${2:-1024x768x24}" -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
    xvfb=$!
    tries=0
    while [ ! -s "$1/display" ] && [ "$tries" -lt 200 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    if [ ! -s "$1/display" ]; then
        kill "$xvfb" 2>/dev/null || true
        echo "Xvfb did not start" >&2
        exit 1
    fi
    DISPLAY=":$(cat "$1/display")"
    export DISPLAY
}

# What building the editor and its tests takes.
BUILD_PACKAGES="cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev nlohmann-json3-dev libsdl2-image-dev libgif-dev"

jobs() {
    n=$(nproc 2>/dev/null || echo 2)
    [ "$n" -gt 8 ] && n=8
    echo "$n"
}

# What the tests need besides: a real X server for the window tests, and the outside
# programs the companion's files are checked against.
TEST_PACKAGES="xvfb xdotool x11-apps imagemagick tiled console-setup-linux python3-pil netpbm nasm"

# The second compiler: the CI's Debug build, the sanitizer suite and the fuzzers (the
# sanitizers' runtime and llvm-symbolizer, for their stack traces).
CLANG_PACKAGES="clang libclang-rt-14-dev llvm-14"

# What making and checking the packages takes (scripts/release.sh, scripts/ci-install.sh):
# dpkg-shlibdeps for the .deb's dependencies, the desktop entry's and the metainfo's
# validators, man to read the manual pages, and a virtual X server with xdotool and xprop
# to see the installed program's window.
PACKAGE_PACKAGES="dpkg-dev file desktop-file-utils appstream man-db xvfb xdotool x11-utils"

# What scripts/lint.sh checks with: the C++ formatter and checker, the shell script checker
# and the Python checker (the JavaScript linters come from npm, pinned in tools/lint/).
LINT_PACKAGES="clang-format clang-tidy shellcheck pyflakes3"

# What the Windows build takes: the cross compilers (the POSIX-threads flavour), Debian's
# zlib for them, and dpkg-source to unpack the other libraries' Debian sources
# (scripts/windows-deps.sh).
WINDOWS_BUILD_PACKAGES="cmake make g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev xz-utils nlohmann-json3-dev googletest"

# What runs the Windows build's tests and its window: Wine in a virtual X server.
WINDOWS_TEST_PACKAGES="wine wine64 xvfb x11-apps imagemagick python3-pil"
