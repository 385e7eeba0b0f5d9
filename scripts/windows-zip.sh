#!/bin/sh
# The Windows package: FOLDER/tile-editor-VERSION-windows.zip (FOLDER: out/ unless given),
# one folder inside holding the two programs, the default font and palette, the README and
# the licence. The programs come from the windows preset's build-windows, which is built
# first when they are not there (scripts/windows-deps.sh, the native default data, the
# cross build).
#   scripts/windows-zip.sh [FOLDER]
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/packages.sh
dist="${1:-out}"
build="build-windows" # the windows preset's folder
build_jobs="${JOBS:-$(jobs)}"

if [ ! -f "$build/editor/tile-editor.exe" ] || [ ! -f "$build/tools/tilekit.exe" ]; then
    scripts/windows-deps.sh
    cmake --preset webnative >/dev/null
    cmake --build --preset webnative -j "$build_jobs" >/dev/null
    cmake --preset windows >/dev/null
    cmake --build --preset windows -j "$build_jobs" --target tile-editor tilekit >/dev/null
fi
version=$(sed -n 's/^TILE_EDITOR_VERSION:INTERNAL=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "windows-zip: no TILE_EDITOR_VERSION in $build" >&2; exit 1; }
data=$(dirname "$(sed -n 's/^TILE_EDITOR_FONT_FILE:INTERNAL=//p' "$build/CMakeCache.txt")")
name="tile-editor-$version"
mkdir -p "$dist"
zip="$(cd "$dist" && pwd)/$name-windows.zip"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
for exe in editor/tile-editor.exe tools/tilekit.exe; do
    x86_64-w64-mingw32-strip -o "$stage/$name/$(basename "$exe")" "$build/$exe"
done
while IFS= read -r f; do cp "$data/$f" "$stage/$name/"; done <"$data/defaults.txt"
cp README.md "$stage/$name/"
if [ -f LICENSE ]; then cp LICENSE "$stage/$name/"; fi

rm -f "$zip"
(cd "$stage" && python3 -m zipfile -c "$zip" "$name")
echo "windows-zip: ${zip#"$root"/}, $(stat -c %s "$zip") bytes"
