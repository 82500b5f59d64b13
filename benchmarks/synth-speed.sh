#!/usr/bin/env bash
# In one run: the framework-free instrument and the plug-in's processor natively (Google
# Benchmark), then the WebAssembly engine under Node, with SIMD (simd128) and without (scalar),
# then the same module in the page's audio worklet in Chromium (benchmarks/browser-speed.sh).
#   benchmarks/synth-speed.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

"$build/benchmarks/synth_benchmark" --benchmark_filter='/voices:(1|8|32)/block:128/' \
    --benchmark_counters_tabular=true
node "$root/benchmarks/wasm-speed.mjs" "$build/web-engine/simd128/schluerforgel.wasm" \
    "$build/web-engine/scalar/schluerforgel.wasm"
"$root/benchmarks/browser-speed.sh" "$build"
