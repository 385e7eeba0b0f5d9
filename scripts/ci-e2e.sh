#!/bin/sh
# CI: the end-to-end tests. Installs the X tools they need when missing, builds the desktop
# program with the test programs, and runs the tests labelled e2e in a virtual X server.
# On a failure the pictures and files of the failing test are left in
# build-e2e/tests/e2e/failures/.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086 # the list is meant to split into names
need_packages $BUILD_PACKAGES xvfb xdotool x11-apps

j=$(jobs)
[ "$j" -gt 4 ] && j=4
cmake -S . -B build-e2e -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILE_EDITOR_BENCH=OFF \
      -DTILE_EDITOR_TOOLS=OFF >/dev/null
cmake --build build-e2e -j "$j" --target tile-editor e2e_tests e2e_expect
ctest --test-dir build-e2e -L e2e --output-on-failure
