#!/bin/sh
# The Windows package: out/tile-editor-VERSION-windows.zip, one folder holding the two
# programs, the default font and palette, the README and the licence (when the tree has one).
# Usage: scripts/windows-zip.sh [BUILD]   (a build of the windows preset; default build-windows)
set -eu
cd "$(dirname "$0")/.."
build="${1:-build-windows}"
version=$(sed -n 's/^TILE_EDITOR_VERSION:INTERNAL=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "windows-zip: no TILE_EDITOR_VERSION in $build" >&2; exit 1; }
data=$(sed -n 's/^TILE_EDITOR_FONT_FILE:INTERNAL=//p' "$build/CMakeCache.txt" | xargs dirname)
name="tile-editor-$version"
root=$(pwd)
zip="out/$name-windows.zip"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
for exe in editor/tile-editor.exe tools/tilekit.exe; do
    [ -f "$build/$exe" ] || { echo "windows-zip: $build/$exe is missing" >&2; exit 1; }
    x86_64-w64-mingw32-strip -o "$stage/$name/$(basename "$exe")" "$build/$exe"
done
while IFS= read -r f; do cp "$data/$f" "$stage/$name/"; done <"$data/defaults.txt"
cp README.md "$stage/$name/"
if [ -f LICENSE ]; then cp LICENSE "$stage/$name/"; fi

mkdir -p out
rm -f "$zip"
(cd "$stage" && python3 -m zipfile -c "$root/$zip" "$name")
echo "windows-zip: $zip, $(stat -c %s "$zip") bytes"
