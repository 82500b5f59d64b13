#!/usr/bin/env bash
# Renders the note list natively (framework-free instrument) into a folder of this run's own, then
# plays it with the WebAssembly module under Node and compares.
#   wasm-equivalence.sh NODE RENDER_RAW MODULE NOTES BOUND
set -euo pipefail
node=$1 render=$2 module=$3 notes=$4 bound=$5
scratch=$(mktemp -d "${TMPDIR:-/tmp}/schluerforgel-wasm-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

"$render" "$notes" "$scratch/native.raw"
"$node" "$(dirname "$0")/wasm-equivalence.mjs" "$module" "$notes" "$scratch/native.raw" "$bound"
