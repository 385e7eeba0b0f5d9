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

# The Windows .zip: the cross build (the windows preset, its libraries made by
# scripts/windows-deps.sh) and the step that packs it, scripts/windows-zip.sh BUILD, which
# writes out/tile-editor-<version>-windows.zip.
if [ -x scripts/windows-zip.sh ]; then
    version=$(sed -n 's/^TILE_EDITOR_VERSION:INTERNAL=//p' build-package/CMakeCache.txt)
    scripts/windows-deps.sh
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$(jobs)"
    scripts/windows-zip.sh build-windows
    mv "out/tile-editor-$version-windows.zip" "$dist/"
else
    echo "release: no scripts/windows-zip.sh yet: the Windows .zip is not made" >&2
fi
ls -l "$dist"
