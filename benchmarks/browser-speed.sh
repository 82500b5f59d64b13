#!/usr/bin/env bash
# The page's figures in one run: 1, 8 and 32 held voices in the page's audio worklet in Chromium
# (headless, OfflineAudioContext) as a real-time factor, with SIMD (simd128) and without (scalar),
# and what a browser transfers to play the page, compressed with gzip -9.
#   benchmarks/browser-speed.sh [BUILD_DIR]
# Takes the modules the build made (BUILD_DIR/web-engine/), or builds them when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
site="$scratch/site"

simd="$build/web-engine/simd128/schluerforgel.wasm"
scalar="$build/web-engine/scalar/schluerforgel.wasm"

if [ -f "$simd" ]; then
    "$root/scripts/web.sh" --build-only "$site" --wasm "$simd"
else
    "$root/scripts/web.sh" --build-only "$site"
fi

if [ -f "$scalar" ]; then
    cp "$scalar" "$site/schluerforgel-scalar.wasm"
else
    "$root/web/build-wasm.sh" "$scratch/scalar" --scalar >/dev/null
    cp "$scratch/scalar/schluerforgel.wasm" "$site/schluerforgel-scalar.wasm"
fi

gzipped() {
    gzip -9 -c "$1" | wc -c
}

echo "What the page transfers (gzip -9):"
echo ""
echo "| file | bytes | gzip -9 |"
echo "|---|---:|---:|"
total=0
total_raw=0
while IFS= read -r file; do
    raw=$(stat -c %s "$site/$file")
    packed=$(gzipped "$site/$file")
    total=$((total + packed))
    total_raw=$((total_raw + raw))
    echo "| $file | $raw | $packed |"
done < <(cd "$site" && find . -type f ! -name 'schluerforgel-scalar.wasm' | sed 's|^\./||' | sort)
echo "| the whole page | $total_raw | $total |"
echo ""

nice -n 10 node "$root/tests/web/measure.mjs" "$site" "scalar=schluerforgel-scalar.wasm"
