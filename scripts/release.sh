#!/bin/sh
# Makes the release packages, each named with the version, in dist/ (or the folder given):
#   tile-editor-<version>.deb      the Debian package (CPack; its dependencies from the
#                                  shared libraries the programs link)
#   tile-editor-<version>.tar.gz   the same install as an archive, to unpack anywhere
#   tile-editor-<version>-windows.zip   the Windows programs (the windows preset's cross
#                                  build, packed by scripts/windows-zip.sh)
# the first two from a Release build without tests in build-package (the "package" preset).
#   scripts/release.sh [FOLDER]
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages "$BUILD_PACKAGES" "$PACKAGE_PACKAGES"
dist=${1:-dist}
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)

cmake --preset package >/dev/null
cmake --build --preset package -j "$(jobs)"
(cd build-package && cpack -B "$dist" >/dev/null)
rm -rf "$dist/_CPack_Packages"

# The Windows .zip: the cross build (the windows preset, with its libraries made by
# scripts/windows-deps.sh and the default font and palette of the native webnative build),
# packed by scripts/windows-zip.sh into the same folder.
scripts/windows-deps.sh
cmake --preset webnative >/dev/null
cmake --build --preset webnative -j "$(jobs)" >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(jobs)" --target tile-editor tilekit
scripts/windows-zip.sh "$dist"
ls -l "$dist"
