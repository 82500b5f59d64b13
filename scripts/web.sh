#!/usr/bin/env bash
# Builds the page that plays the instrument in a browser and serves it on this machine.
#   scripts/web.sh                      installs what the page needs and is missing (emscripten,
#                                       Highway's headers, Node), builds into build-web/ and serves
#                                       it on a free port (Ctrl+C stops the server)
#   scripts/web.sh --port PORT          the same on that port
#   scripts/web.sh --build-only OUTDIR  only builds the page into OUTDIR
#   ... --wasm FILE                     takes this engine module, built before by web/build-wasm.sh,
#                                       instead of building one
# The page is static: any file server works, and so does opening it offline from a local server.
# web/serve.mjs compresses what it sends and answers a browser's second visit with 304s.
set -euo pipefail
caller="$PWD"
cd "$(dirname "$0")/.."

# A path the caller gave, from where the caller stands.
fromCaller() {
    case "$1" in
        /*) echo "$1" ;;
        *) echo "$caller/$1" ;;
    esac
}

out=build-web
port=0
serve=true
wasm=

while [ $# -gt 0 ]; do
    case "$1" in
        --build-only)
            [ $# -ge 2 ] || { echo "usage: $0 --build-only OUTDIR" >&2; exit 2; }
            out="$(fromCaller "$2")"
            serve=false
            shift 2
            ;;
        --wasm)
            [ $# -ge 2 ] || { echo "usage: $0 ... --wasm FILE" >&2; exit 2; }
            wasm="$(fromCaller "$2")"
            shift 2
            ;;
        --port)
            [ $# -ge 2 ] || { echo "usage: $0 --port PORT" >&2; exit 2; }
            port="$2"
            shift 2
            ;;
        *)
            echo "usage: $0 [--port PORT] [--wasm FILE] | --build-only OUTDIR [--wasm FILE]" >&2
            exit 2
            ;;
    esac
done

if "$serve"; then
    scripts/setup.sh --web-only
fi

mkdir -p "$out"
if [ -n "$wasm" ]; then
    cp "$wasm" "$out/schluerforgel.wasm"
else
    web/build-wasm.sh "$out"
fi

# The page itself: markup, style, modules, the engine's imports and the maker's badge.
cp web/index.html web/style.css web/*.js "$out/"
if compgen -G "web/engine/*.js" >/dev/null; then
    mkdir -p "$out/engine"
    cp web/engine/*.js "$out/engine/"
fi
cp resources/tavikbadge.svg "$out/"

if ! "$serve"; then
    exit 0
fi

echo "The page is in $out/. Open the address below in a browser; Ctrl+C stops the server."
exec node web/serve.mjs "$out" "$port"
