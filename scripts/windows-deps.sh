#!/bin/sh
# shellcheck disable=SC2086 # $sources is a list of names, meant to split
# The libraries the Windows build links, built for x86_64-w64-mingw32 from Debian's own
# source packages into a prefix of static libraries (cmake/mingw-w64.cmake looks there):
# SDL2 (video, events and timers), SDL2_image (BMP, the one format tilekit asks it for),
# libpng, giflib, pugixml, GoogleTest from /usr/src/googletest, and nlohmann/json's headers
# from the host's package. Debian's libz-mingw-w64-dev gives zlib.
#
# Usage: scripts/windows-deps.sh [PREFIX]   (default .cache/windows-prefix)
# A prefix whose stamp matches this script and the source versions is used as it is.
# The sources come through a sources list of its own under .cache/windows-deps, so the
# machine's apt setup is left as it was.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/packages.sh
need_packages "$WINDOWS_BUILD_PACKAGES"

cache="$root/.cache/windows-deps"
prefix="${1:-$root/.cache/windows-prefix}"
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
build_jobs="${JOBS:-$(jobs)}"
toolchain="$root/cmake/mingw-w64.cmake"
sources="libsdl2 libsdl2-image libpng1.6 giflib pugixml"

#------------------------------------------------------------------------------------------
# A private apt: Debian 12's source index, signed by the archive keys the system trusts.
#------------------------------------------------------------------------------------------
mkdir -p "$cache/apt/lists/partial" "$cache/apt/archives/partial" "$cache/apt/parts" \
    "$cache/sources"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
    "http://deb.debian.org/debian bookworm main" >"$cache/apt/sources.list"
private_apt() {
    apt-get -q -o Dir::Etc::SourceList="$cache/apt/sources.list" \
        -o Dir::Etc::SourceParts="$cache/apt/parts" \
        -o Dir::State::Lists="$cache/apt/lists" -o Dir::Cache="$cache/apt" \
        -o APT::Sandbox::User=root "$@"
}
# The index is read again only when it is a day old or missing.
if [ -z "$(find "$cache/apt/lists" -name '*Sources*' -mtime -1 2>/dev/null)" ]; then
    private_apt update >/dev/null
fi

# What each source package's .dsc is, according to the signed index: its URI, size, hash.
private_apt source --print-uris $sources 2>/dev/null | grep "\.dsc' " >"$cache/dsc.list"
[ "$(wc -l <"$cache/dsc.list")" -eq 5 ] || {
    echo "windows-deps: the source index does not name all of: $sources" >&2
    exit 1
}
stamp=$( (cat "$0" "$toolchain" "$cache/dsc.list"; ls -l /usr/src/googletest) |
    sha256sum | cut -c1-16)
if [ "$(cat "$prefix/.stamp" 2>/dev/null)" = "$stamp" ]; then
    echo "windows-deps: $prefix is up to date"
    exit 0
fi

#------------------------------------------------------------------------------------------
# The sources: downloaded, each .dsc checked against the signed index, then unpacked
# (dpkg-source checks every file against the .dsc and applies Debian's patches).
#------------------------------------------------------------------------------------------
cd "$cache/sources"
private_apt source --download-only $sources >/dev/null 2>&1
while read -r uri name size hash; do
    file=$(basename "$name")
    [ "$(stat -c %s "$file")" = "$size" ] || { echo "windows-deps: $file: wrong size" >&2; exit 1; }
    case "$hash" in
    SHA256:*) want=${hash#SHA256:}; got=$(sha256sum "$file" | cut -d' ' -f1) ;;
    *) echo "windows-deps: $file: no SHA256 in the index ($uri)" >&2; exit 1 ;;
    esac
    [ "$want" = "$got" ] || { echo "windows-deps: $file: hash differs from the index" >&2; exit 1; }
done <"$cache/dsc.list"
rm -rf unpacked && mkdir unpacked
for dsc in *.dsc; do
    # Its note that the maintainer's signature cannot be checked (Debian's keyring of
    # maintainers is not installed) goes to the log: the hash above ties the .dsc to the
    # archive's signed index instead.
    dpkg-source -q -x "$dsc" "unpacked/${dsc%%_*}" >"unpacked/${dsc%%_*}.log" 2>&1 ||
        { cat "unpacked/${dsc%%_*}.log" >&2; exit 1; }
done
src="$cache/sources/unpacked"
work="$cache/build"
rm -rf "$work" && mkdir -p "$work"
rm -rf "${prefix:?}"/* "$prefix/.stamp"

cross_cmake() { # source folder, build folder, options...
    from=$1 to=$2
    shift 2
    cmake -S "$from" -B "$to" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DTILE_EDITOR_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -Wno-dev "$@" >"$to.log" 2>&1 ||
        { cat "$to.log" >&2; exit 1; }
    cmake --build "$to" -j "$build_jobs" >>"$to.log" 2>&1 || { tail -40 "$to.log" >&2; exit 1; }
    cmake --install "$to" >>"$to.log" 2>&1 || { tail -40 "$to.log" >&2; exit 1; }
}

#------------------------------------------------------------------------------------------
# The builds. SDL2 keeps only what a window and its events need; the rest is switched off
# so the build stays short and the programs small.
#------------------------------------------------------------------------------------------
started=$(date +%s)
cross_cmake "$src/libsdl2" "$work/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL2_DISABLE_UNINSTALL=ON -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF \
    -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF \
    -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_RENDER_D3D=OFF \
    -DSDL_DIRECTX=OFF -DSDL_XINPUT=OFF -DSDL_WASAPI=OFF -DSDL_CCACHE=OFF &
sdl=$!
cross_cmake "/usr/src/googletest" "$work/googletest" -Dgtest_force_shared_crt=OFF &
gtest=$!
cross_cmake "$src/libpng1.6" "$work/libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF -DZLIB_USE_STATIC_LIBS=ON
cross_cmake "$src/pugixml" "$work/pugixml" -DPUGIXML_BUILD_TESTS=OFF

# giflib comes with a Makefile for Unix only: its library is the handful of sources below.
mkdir -p "$work/giflib" "$prefix/include" "$prefix/lib"
for c in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    x86_64-w64-mingw32-gcc-posix -O2 -c "$src/giflib/$c.c" -o "$work/giflib/$c.o"
done
x86_64-w64-mingw32-ar rcs "$prefix/lib/libgif.a" "$work/giflib"/*.o
cp "$src/giflib/gif_lib.h" "$prefix/include/"

# nlohmann/json is headers only, the same on every host: the host package's copy.
cp -r /usr/include/nlohmann "$prefix/include/"
mkdir -p "$prefix/share/cmake"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

wait "$sdl"
cross_cmake "$src/libsdl2-image" "$work/sdl2-image" -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=OFF \
    -DSDL2IMAGE_BMP=ON -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_LBM=OFF \
    -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNG=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
    -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
    -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
    -DSDL2IMAGE_WEBP=OFF
# Its package names the static library only by a name of its own: the usual name too.
cat >>"$prefix/lib/cmake/SDL2_image/SDL2_imageConfig.cmake" <<'END'

# Added by scripts/windows-deps.sh: the static library under the name SDL2_image usually has.
if(TARGET SDL2_image::SDL2_image-static AND NOT TARGET SDL2_image::SDL2_image)
  add_library(SDL2_image::SDL2_image INTERFACE IMPORTED)
  set_target_properties(SDL2_image::SDL2_image PROPERTIES
                        INTERFACE_LINK_LIBRARIES SDL2_image::SDL2_image-static)
endif()
END
wait "$gtest"

echo "$stamp" >"$prefix/.stamp"
echo "windows-deps: built into $prefix in $(($(date +%s) - started)) s"
