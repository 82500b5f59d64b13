#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers:
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer (clang): the whole test suite, and the
#               fuzzers, which then get a few seconds each on their seed corpus
#   build-tsan  ThreadSanitizer (clang): the test in which the message thread and the audio thread
#               work at the same time
#   scripts/sanitizers.sh [fuzz seconds per fuzzer, default 5]
set -euo pipefail
cd "$(dirname "$0")/.." || exit 1
fuzz_seconds=${1:-5}
source scripts/sanitizer-config.sh
started=$SECONDS

display=(xvfb-run -a -s "-screen 0 1280x1024x24")

echo "== AddressSanitizer and UndefinedBehaviorSanitizer =="
flock "$sanitizer_lock" cmake -S . -B build-asan "${sanitizer_configure[@]}" \
    -DSCHLUERFORGEL_SANITIZE=address,undefined -DSCHLUERFORGEL_FUZZ=ON
flock "$sanitizer_lock" cmake --build build-asan --target \
    common_tests tuning_tests engine_tests instrument_tests synth_tests processor_tests editor_tests barcounter_tests \
    renderer_tests hardening_tests hardening_thread_tests state_fuzzer midi_fuzzer xml_fuzzer tuning_fuzzer \
    midifile_fuzzer schluerforgel-fuzz-seeds
# The unit and gui tiers: the tests of the installed programs, hosts and packages (e2e, package)
# need programs this tree does not build.
"${display[@]}" ctest --test-dir build-asan --output-on-failure -j 2 --timeout 900 -L '^(unit|gui)$'

echo "== Fuzzers, ${fuzz_seconds} s each =="
scratch=$(mktemp -d)
cleanup() {
    if [ -n "$scratch" ] && [ -d "$scratch" ]; then
        rm -rf -- "$scratch"
    fi
}
trap cleanup EXIT
build-asan/fuzz/schluerforgel-fuzz-seeds "$scratch/seeds"
for fuzzer in "${fuzzers[@]}"; do
    run_fuzzer "$fuzzer" "$fuzz_seconds" "$scratch/corpus-$fuzzer" "$(seeds_of "$fuzzer" "$scratch/seeds")" "$scratch/"
done

echo "== ThreadSanitizer =="
flock "$sanitizer_lock" cmake -S . -B build-tsan "${sanitizer_configure[@]}" -DSCHLUERFORGEL_SANITIZE=thread
flock "$sanitizer_lock" cmake --build build-tsan --target hardening_thread_tests
ctest --test-dir build-tsan --output-on-failure --timeout 900 -R '^Concurrency\.'

echo "Sanitizers: all clean after $((SECONDS - started)) s"
