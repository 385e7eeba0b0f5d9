#!/bin/sh
# Builds everything and runs every test.
set -eu
cd "$(dirname "$0")"
. scripts/packages.sh
need_packages "$BUILD_PACKAGES" "$TEST_PACKAGES"

# The default preset of CMakePresets.json: RelWithDebInfo in build/.
cmake --preset default >/dev/null
cmake --build --preset default -j "$(jobs)"
ctest --preset default -j "$(jobs)"
