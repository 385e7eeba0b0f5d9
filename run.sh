#!/bin/sh
# Builds the tile editor and runs it in a window, in a working folder that holds its data
# files (default: ./work). The default font and palette are copied there only where a
# file is missing; a file you already have is never overwritten.
set -eu
cd "$(dirname "$0")"
. scripts/packages.sh
need_packages "$BUILD_PACKAGES"

work="${1:-work}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tile-editor default_data -j "$(jobs)"

mkdir -p "$work"
for f in fnt8-8.fnt mode13h.pal; do
    [ -e "$work/$f" ] || cp "build/data/$f" "$work/$f"
done
root="$(pwd)"
cd "$work"
exec "$root/build/editor/tile-editor"
