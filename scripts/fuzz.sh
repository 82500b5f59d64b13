#!/usr/bin/env bash
# Runs the two fuzzers (saved states; MIDI sessions) for a bounded time each, one after the other,
# in the AddressSanitizer + UndefinedBehaviorSanitizer tree build-asan (configured and built here
# if needed). The corpus grows in build-asan/fuzz-corpus between runs; an input that breaks the
# processor is written to build-asan/fuzz-findings. Copy it into tests/hardening/fuzz-regressions/
# <state|midi>/ with a telling name, so that the normal test build replays it.
#   scripts/fuzz.sh [seconds per fuzzer, default 600]
set -euo pipefail
cd "$(dirname "$0")/.." || exit 1
seconds=${1:-600}
lock=/tmp/schluerforgel-build.lock

flock "$lock" cmake -S . -B build-asan -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
    -DSCHLUERFORGEL_BUILD_BENCHMARKS=OFF \
    -DSCHLUERFORGEL_SANITIZE=address,undefined -DSCHLUERFORGEL_FUZZ=ON
flock "$lock" cmake --build build-asan --target state_fuzzer midi_fuzzer schluerforgel-fuzz-seeds

supp="$(pwd)/tests/hardening/sanitizers"
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"

build-asan/fuzz/schluerforgel-fuzz-seeds build-asan/fuzz-seeds
mkdir -p build-asan/fuzz-findings
status=0
for fuzzer in state midi; do
    mkdir -p "build-asan/fuzz-corpus/$fuzzer"
    dictionary=()
    if [ -f "fuzz/$fuzzer.dict" ]; then
        dictionary=("-dict=fuzz/$fuzzer.dict")
    fi
    echo "== $fuzzer fuzzer, $seconds s =="
    if ! "build-asan/fuzz/${fuzzer}_fuzzer" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="build-asan/fuzz-findings/$fuzzer-" "${dictionary[@]}" \
        "build-asan/fuzz-corpus/$fuzzer" "build-asan/fuzz-seeds/$fuzzer"; then
        echo "the $fuzzer fuzzer found a problem: see build-asan/fuzz-findings" >&2
        status=1
    fi
done
exit "$status"
