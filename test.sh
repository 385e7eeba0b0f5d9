#!/bin/sh
# Builds everything and runs every test.
set -eu
cd "$(dirname "$0")"
. scripts/packages.sh
need_packages "$BUILD_PACKAGES" "$TEST_PACKAGES"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(jobs)"
ctest --test-dir build --output-on-failure -j "$(jobs)"
