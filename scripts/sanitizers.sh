#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers:
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer (clang): the whole test suite, and the
#               fuzzers, which then get a few seconds each on their seed corpus
#   build-tsan  ThreadSanitizer (clang): the test in which the message thread and the audio thread
#               work at the same time
# Builds wait for the shared build lock, so that no two builds run at once.
#   scripts/sanitizers.sh [fuzz seconds per fuzzer, default 5]
set -euo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$(pwd)
fuzz_seconds=${1:-5}
lock=/tmp/schluerforgel-build.lock
started=$SECONDS

# Optimised a little, with line numbers for the reports; benchmarks are left out.
configure=(-G Ninja
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
    -DSCHLUERFORGEL_BUILD_BENCHMARKS=OFF)

supp="$root/tests/hardening/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"

display=(xvfb-run -a -s "-screen 0 1280x1024x24")

echo "== AddressSanitizer and UndefinedBehaviorSanitizer =="
flock "$lock" cmake -S . -B build-asan "${configure[@]}" \
    -DSCHLUERFORGEL_SANITIZE=address,undefined -DSCHLUERFORGEL_FUZZ=ON
flock "$lock" cmake --build build-asan --target \
    engine_tests processor_tests editor_tests barcounter_tests renderer_tests \
    hardening_tests hardening_thread_tests state_fuzzer midi_fuzzer schluerforgel-fuzz-seeds
# Left out: tests of the installable programs and packages, which this tree does not build, and
# test programs missing from the list above (ctest names them ..._NOT_BUILT).
"${display[@]}" ctest --test-dir build-asan --output-on-failure -j 2 --timeout 900 \
    -E '^package\.|^hardening\.standalone_settings\.|^e2e\.|_NOT_BUILT$'

echo "== Fuzzers, ${fuzz_seconds} s each =="
scratch=$(mktemp -d)
cleanup() {
    if [ -n "$scratch" ] && [ -d "$scratch" ]; then
        rm -rf -- "$scratch"
    fi
}
trap cleanup EXIT
build-asan/fuzz/schluerforgel-fuzz-seeds "$scratch/seeds"
for fuzzer in state midi; do
    mkdir -p "$scratch/corpus-$fuzzer"
    dictionary=()
    if [ -f "fuzz/$fuzzer.dict" ]; then
        dictionary=("-dict=fuzz/$fuzzer.dict")
    fi
    "build-asan/fuzz/${fuzzer}_fuzzer" -max_total_time="$fuzz_seconds" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$scratch/" "${dictionary[@]}" \
        "$scratch/corpus-$fuzzer" "$scratch/seeds/$fuzzer"
done

echo "== ThreadSanitizer =="
flock "$lock" cmake -S . -B build-tsan "${configure[@]}" -DSCHLUERFORGEL_SANITIZE=thread
flock "$lock" cmake --build build-tsan --target hardening_thread_tests
ctest --test-dir build-tsan --output-on-failure --timeout 900 -R '^Concurrency\.'

echo "Sanitizers: all clean after $((SECONDS - started)) s"
