#!/bin/sh
# Builds the tile editor's browser page and serves it on 127.0.0.1.
#
#   scripts/web.sh [PORT]       build, then serve on http://127.0.0.1:PORT/ (default 8000)
#   scripts/web.sh --build      build only: the page is in build-web/web, and the same page
#                               as one file beside it, tile-editor.html, to open from disk
#
# The default font and palette come from a native build (build-webnative), which the page
# carries inside its program; the page itself is built with Debian's Emscripten (build-web).
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh

serve=yes
port=8000
case "${1:-}" in
    --build) serve=no ;;
    "") ;;
    *) port="$1" ;;
esac

need_packages "$BUILD_PACKAGES" emscripten node-acorn python3

# The native half: the default data files (and, for the page's tests, the headless helper).
# Both halves are configured by their presets in CMakePresets.json (webnative, web).
cmake --preset webnative >/dev/null
cmake --build --preset webnative -j "$(jobs)"

# Debian's Emscripten runs its optimiser on the system's acorn, found only through NODE_PATH.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
# The prebuilt cache is used as it is; when it cannot be written (and so not locked), a
# folder of links to it in the build tree stands in.
if [ -z "${EM_CACHE:-}" ] && [ ! -w /usr/share/emscripten/cache ]; then
    EM_CACHE="$PWD/build-web/em-cache"
    mkdir -p "$EM_CACHE"
    for entry in /usr/share/emscripten/cache/*; do
        [ "$(basename "$entry")" = cache.lock ] || ln -sfn "$entry" "$EM_CACHE/"
    done
    export EM_CACHE
fi

cmake --preset web >/dev/null
cmake --build --preset web -j "$(jobs)"
echo "The page: $PWD/build-web/web"
[ "$serve" = yes ] || exit 0

exec python3 - "$port" "$PWD/build-web/web" <<'EOF'
import functools, http.server, sys

port, root = int(sys.argv[1]), sys.argv[2]

class Handler(http.server.SimpleHTTPRequestHandler):
    # Streaming compilation of the program needs the WebAssembly type.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript'}

    def end_headers(self):
        self.send_header('Cache-Control', 'no-store')  # a rebuild shows at the next reload
        super().end_headers()

server = http.server.ThreadingHTTPServer(('127.0.0.1', port),
                                         functools.partial(Handler, directory=root))
print(f'Tile editor: http://127.0.0.1:{port}/  (Ctrl+C stops the server)', flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
EOF
