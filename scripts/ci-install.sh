#!/bin/sh
# CI: the install and the packages. Installs the default build (./test.sh's, in build/) into
# a scratch prefix, moves that prefix elsewhere (an install finds its data from where its
# programs are) and runs the installed programs from there: --version, --help, a session
# without a display on an empty folder, which must take the installed font and palette, a
# window in a virtual X server, which must show the icon, and a run whose install lacks the
# font. Then the validators: desktop-file-validate, appstreamcli (offline), man without
# warnings; the icons' sizes; and the .deb and .tar.gz that CPack makes, by their contents.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages "$BUILD_PACKAGES" "$PACKAGE_PACKAGES"

cmake --preset default >/dev/null
cmake --build --preset default -j "$(jobs)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "ci-install: $*" >&2
    failures=$((failures + 1))
}

cmake --install build --prefix "$scratch/staged" >/dev/null
mv "$scratch/staged" "$scratch/prefix"
prefix="$scratch/prefix"
id=$(sed -n 's|^  <id>\(.*\)</id>$|\1|p' "$prefix"/share/metainfo/*.metainfo.xml)
[ -n "$id" ] || fail "no id in the metainfo"

# Every file the install must hold.
for f in bin/tile-editor bin/tilekit share/tile-editor/fnt8-8.fnt share/tile-editor/mode13h.pal \
    share/man/man1/tile-editor.1 share/man/man1/tilekit.1 share/doc/tile-editor/LICENSE \
    "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
    "share/icons/hicolor/scalable/apps/$id.svg"; do
    [ -f "$prefix/$f" ] || fail "the install lacks $f"
done
for side in 16 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${side}x$side/apps/$id.png"
    file "$png" | grep -q "PNG image data, $side x $side, 8-bit/color RGBA" ||
        fail "$png is not a $side x $side RGBA PNG"
done
python3 -c 'import sys, xml.dom.minidom as m; m.parse(sys.argv[1])' \
    "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the SVG icon is not XML"
cmp -s "$prefix/share/tile-editor/fnt8-8.fnt" build/data/fnt8-8.fnt || fail "another font"
cmp -s "$prefix/share/tile-editor/mode13h.pal" build/data/mode13h.pal || fail "another palette"

# The installed programs, from the moved prefix.
"$prefix/bin/tile-editor" --version | grep -q '^tile-editor [0-9]' || fail "tile-editor --version"
"$prefix/bin/tile-editor" --help | grep -q '^Keys:$' || fail "tile-editor --help"
"$prefix/bin/tilekit" --version | grep -q '^tilekit [0-9]' || fail "tilekit --version"
"$prefix/bin/tilekit" --help | grep -q '^Commands:$' || fail "tilekit --help"

# A session without a display on an empty folder: it must start (no font failure) and have
# copied the installed defaults there; it runs until it is stopped.
mkdir "$scratch/empty"
status=0
SDL_VIDEODRIVER=dummy timeout 3 "$prefix/bin/tile-editor" "$scratch/empty" \
    >"$scratch/session.out" 2>&1 || status=$?
[ "$status" -eq 124 ] || { fail "the session ended by itself ($status):"; cat "$scratch/session.out" >&2; }
for f in fnt8-8.fnt mode13h.pal; do
    cmp -s "$scratch/empty/$f" "$prefix/share/tile-editor/$f" || fail "$f was not copied in"
    grep -qx "$f: copied the default from $prefix/share/tile-editor" "$scratch/session.out" ||
        fail "the session did not say it copied $f"
done

# In a window (a virtual X server): the window shows the editor's icon at 32 x 32, and Esc
# ends the run with status 0.
start_xvfb "$scratch"
mkdir "$scratch/windowed"
"$prefix/bin/tile-editor" "$scratch/windowed" >"$scratch/window.out" 2>&1 &
editor=$!
window=$(timeout 10 xdotool search --sync --name '^Tile Editor$' | head -n 1)
if [ -z "$window" ]; then
    fail "no window:"
    cat "$scratch/window.out" >&2
else
    xprop -id "$window" _NET_WM_ICON | head -n 1 | grep -q 'Icon (32 x 32):' ||
        fail "the window shows no 32 x 32 icon"
fi
sleep 0.5
xdotool key Escape
status=0
wait "$editor" || status=$?
[ "$status" -eq 0 ] || fail "the windowed run ended with $status"
kill "$xvfb"
unset DISPLAY

# An install without its font: the run ends before any window, naming where the font would
# be (the palette it still copies).
rm "$prefix/share/tile-editor/fnt8-8.fnt"
mkdir "$scratch/empty2"
status=0
SDL_VIDEODRIVER=dummy timeout 3 "$prefix/bin/tile-editor" "$scratch/empty2" \
    >"$scratch/nofont.out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "without a font the run ended with $status"
data="$prefix/share/tile-editor"
printf '%s\nUnable to open fnt8-8.fnt for read.\n%s\n' \
    "mode13h.pal: copied the default from $data" \
    "The default font would be $data/fnt8-8.fnt, which is missing or not a whole font." |
    cmp -s - "$scratch/nofont.out" ||
    { fail "without a font the run said:"; cat "$scratch/nofont.out" >&2; }

# The validators: each must be clean, not a warning.
desktop-file-validate "$prefix/share/applications/$id.desktop" >"$scratch/desktop.txt" 2>&1 ||
    true
[ ! -s "$scratch/desktop.txt" ] || { fail "desktop-file-validate:"; cat "$scratch/desktop.txt" >&2; }
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" \
    >"$scratch/appstream.txt" 2>&1 || true
grep -qx '.*Validation was successful\.' "$scratch/appstream.txt" ||
    { fail "appstreamcli validate:"; cat "$scratch/appstream.txt" >&2; }
for page in tile-editor tilekit; do
    warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $page.1: $warnings"
done
# Every key of --help has its entry in the manual page, and every command of tilekit.
MANWIDTH=80 man -l "$prefix/share/man/man1/tile-editor.1" >"$scratch/editor.man" 2>/dev/null
"$prefix/bin/tile-editor" --help | sed -n '/^Keys:$/,/^$/p' | sed '1d;$d' |
    cut -c3-25 | sed 's/ *$//' | while IFS= read -r key; do
    grep -qF -- "$key" "$scratch/editor.man" || echo "$key"
done >"$scratch/missing.txt"
[ ! -s "$scratch/missing.txt" ] || { fail "keys not in the manual:"; cat "$scratch/missing.txt" >&2; }
MANWIDTH=80 man -l "$prefix/share/man/man1/tilekit.1" >"$scratch/tilekit.man" 2>/dev/null
"$prefix/bin/tilekit" --help | sed -n 's/^  \([a-z][a-z]*\)  *\([a-z][a-z]*\)  .*/\1 \2/p' |
    while read -r noun verb; do
        grep -q "^   tilekit $noun $verb$" "$scratch/tilekit.man" || echo "tilekit $noun $verb"
    done >"$scratch/missing.txt"
[ ! -s "$scratch/missing.txt" ] || { fail "commands not in tilekit.1:"; cat "$scratch/missing.txt" >&2; }

# The packages, from the same build.
(cd build && cpack -B "$scratch/dist" >/dev/null)
version=$("$prefix/bin/tile-editor" --version | sed 's/^tile-editor //')
deb="$scratch/dist/tile-editor-$version.deb"
tgz="$scratch/dist/tile-editor-$version.tar.gz"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|/$||' >"$scratch/deb.txt"
for f in bin/tile-editor bin/tilekit share/tile-editor/fnt8-8.fnt share/tile-editor/mode13h.pal \
    share/man/man1/tile-editor.1 share/man/man1/tilekit.1 share/doc/tile-editor/LICENSE \
    "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
    "share/icons/hicolor/scalable/apps/$id.svg" "share/icons/hicolor/256x256/apps/$id.png"; do
    grep -qx "\./usr/$f" "$scratch/deb.txt" || fail "the .deb lacks /usr/$f"
done
grep -v -e '^\./usr$' -e '^\./usr/' -e '^\.$' "$scratch/deb.txt" >"$scratch/outside.txt" || true
[ ! -s "$scratch/outside.txt" ] || { fail "the .deb puts files outside /usr:"; cat "$scratch/outside.txt" >&2; }
dpkg-deb -f "$deb" Package Version Depends >"$scratch/control.txt"
grep -qx "Package: tile-editor" "$scratch/control.txt" || fail "the .deb's package name"
grep -qx "Version: $version" "$scratch/control.txt" || fail "the .deb's version"
grep -q '^Depends: .*libsdl2-2\.0-0' "$scratch/control.txt" || fail "the .deb does not need SDL2"
tar -tzf "$tgz" | grep -qx "tile-editor-$version/bin/tile-editor" || fail "the .tar.gz lacks bin/tile-editor"
echo "ci-install: .deb $(wc -c <"$deb") bytes, .tar.gz $(wc -c <"$tgz") bytes"

[ "$failures" -eq 0 ] || { echo "ci-install: $failures failures" >&2; exit 1; }
echo "ci-install: the install and the packages are as they should be"
