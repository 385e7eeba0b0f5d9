#!/bin/sh
# Builds the tile editor and runs it in a window on a working folder that holds its data
# files (default: ./work): ./run.sh [FOLDER] [options]. The default font and palette are
# copied there only where a file is missing; a file you already have is never overwritten.
# Every argument goes on to the editor (tile-editor --help tells them).
set -eu
cd "$(dirname "$0")"
. scripts/packages.sh
need_packages "$BUILD_PACKAGES"

# The default preset of CMakePresets.json: RelWithDebInfo in build/.
cmake --preset default >/dev/null
cmake --build --preset default --target tile-editor default_data -j "$(jobs)"
editor="$(pwd)/build/editor/tile-editor"

# The folder is the one argument that is not an option; without one, ./work. With
# options only (--help, --version) there is no folder to prepare.
work=""
folders=0
for a in "$@"; do
    case "$a" in
    -*) ;;
    *) work="$a" folders=$((folders + 1)) ;;
    esac
done
if [ "$folders" -eq 0 ]; then
    case "${1-}" in
    -*) exec "$editor" "$@" ;;
    esac
    work=work
    set -- "$@" "$work"
fi
if [ "$folders" -le 1 ]; then
    mkdir -p "$work"
    while IFS= read -r f; do
        [ -e "$work/$f" ] || cp "build/data/$f" "$work/$f"
    done <build/data/defaults.txt
fi
exec "$editor" "$@"
