#!/usr/bin/env bash
# A fuzzing campaign over every door from outside: saved states (state), MIDI sessions (midi), the
# XML of states and sounds (xml), tuning files (tuning) and MIDI files (midifile). The fuzzers run
# in build-fuzz, optimised and with only the light UndefinedBehaviorSanitizer (whose runtime also
# serves the coverage hooks) so that they try many inputs; their inputs grow up
# to the limits of each door. The corpus grows in build-fuzz/fuzz-corpus between runs. Then every
# finding, and every input the corpus holds, is replayed in the AddressSanitizer + UndefinedBehavior-
# Sanitizer tree build-asan, which catches what the fast build cannot see. An input that breaks the
# instrument is left in build-fuzz/fuzz-findings: copy it into tests/hardening/fuzz-regressions/
# <state|midi>/ (or make it a case of the door's test) with a telling name.
#   scripts/fuzz.sh [seconds per fuzzer, default 600] [fuzzer ...]
set -euo pipefail
cd "$(dirname "$0")/.." || exit 1
seconds=${1:-600}
shift || true
source scripts/sanitizer-config.sh
chosen=("$@")
if [ "${#chosen[@]}" -eq 0 ]; then
    chosen=("${fuzzers[@]}")
fi
targets=()
for fuzzer in "${chosen[@]}"; do
    targets+=("${fuzzer}_fuzzer")
done

fast_configure=("${sanitizer_configure[@]}")
fast_configure+=(-DCMAKE_BUILD_TYPE=Release -DSCHLUERFORGEL_BUILD_TESTS=OFF -DSCHLUERFORGEL_FUZZ=ON
    -DSCHLUERFORGEL_SANITIZE=undefined)
flock "$sanitizer_lock" cmake -S . -B build-fuzz "${fast_configure[@]}"
flock "$sanitizer_lock" cmake --build build-fuzz --target "${targets[@]}" schluerforgel-fuzz-seeds
flock "$sanitizer_lock" cmake -S . -B build-asan "${sanitizer_configure[@]}" \
    -DSCHLUERFORGEL_SANITIZE=address,undefined -DSCHLUERFORGEL_FUZZ=ON
flock "$sanitizer_lock" cmake --build build-asan --target "${targets[@]}"

build-fuzz/fuzz/schluerforgel-fuzz-seeds build-fuzz/fuzz-seeds
mkdir -p build-fuzz/fuzz-findings
status=0
for fuzzer in "${chosen[@]}"; do
    echo "== $fuzzer fuzzer, $seconds s =="
    if ! FUZZ_TREE=build-fuzz run_fuzzer "$fuzzer" "$seconds" "build-fuzz/fuzz-corpus/$fuzzer" \
        "$(seeds_of "$fuzzer" build-fuzz/fuzz-seeds)" "build-fuzz/fuzz-findings/$fuzzer-"; then
        echo "the $fuzzer fuzzer found a problem: see build-fuzz/fuzz-findings" >&2
        status=1
    fi
done

# The corpus and the findings once more under the sanitizers.
export ASAN_OPTIONS="detect_leaks=1"
for fuzzer in "${chosen[@]}"; do
    echo "== $fuzzer corpus under the sanitizers =="
    inputs=(build-fuzz/fuzz-corpus/"$fuzzer"/* build-fuzz/fuzz-findings/"$fuzzer"-*)
    existing=()
    for input in "${inputs[@]}"; do
        [ -f "$input" ] && existing+=("$input")
    done
    if [ "${#existing[@]}" -gt 0 ] &&
        ! printf '%s\n' "${existing[@]}" | xargs -d '\n' -n 500 "build-asan/fuzz/${fuzzer}_fuzzer" -runs=1 \
            -rss_limit_mb=4096 -timeout=60 > "build-fuzz/fuzz-findings/$fuzzer-replay.log" 2>&1; then
        echo "an input of the $fuzzer fuzzer fails under the sanitizers: see build-fuzz/fuzz-findings/$fuzzer-replay.log" >&2
        status=1
    fi
done
exit "$status"
