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
source scripts/sanitizer-config.sh
# Lighter checks than the test runs, so that the fuzzers try more inputs in their time.
export ASAN_OPTIONS="detect_leaks=1"

flock "$sanitizer_lock" cmake -S . -B build-asan "${sanitizer_configure[@]}" \
    -DSCHLUERFORGEL_SANITIZE=address,undefined -DSCHLUERFORGEL_FUZZ=ON
flock "$sanitizer_lock" cmake --build build-asan --target state_fuzzer midi_fuzzer schluerforgel-fuzz-seeds

build-asan/fuzz/schluerforgel-fuzz-seeds build-asan/fuzz-seeds
mkdir -p build-asan/fuzz-findings
status=0
for fuzzer in state midi; do
    echo "== $fuzzer fuzzer, $seconds s =="
    if ! run_fuzzer "$fuzzer" "$seconds" "build-asan/fuzz-corpus/$fuzzer" "build-asan/fuzz-seeds/$fuzzer" \
        "build-asan/fuzz-findings/$fuzzer-"; then
        echo "the $fuzzer fuzzer found a problem: see build-asan/fuzz-findings" >&2
        status=1
    fi
done
exit "$status"
