# Sourced by scripts/sanitizers.sh and scripts/fuzz.sh: how the sanitizer trees are configured,
# the sanitizers' options and suppressions, and how a fuzzer is run.

# Builds wait for the shared build lock, so that no two builds run at once.
sanitizer_lock=/tmp/schluerforgel-build.lock

# Optimised a little, with line numbers for the reports; benchmarks are left out.
sanitizer_configure=(-G Ninja
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
    -DSCHLUERFORGEL_BUILD_BENCHMARKS=OFF)

sanitizer_suppressions="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/hardening/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$sanitizer_suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$sanitizer_suppressions/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$sanitizer_suppressions/tsan.supp"

# Runs one fuzzer of the tree build-asan for a bounded time on its corpus and seeds, with its
# dictionary where there is one; what breaks it is written with the given prefix.
#     run_fuzzer state|midi SECONDS CORPUS SEEDS ARTIFACT_PREFIX
run_fuzzer() {
    local fuzzer="$1" seconds="$2" corpus="$3" seeds="$4" artifacts="$5" dictionary=()
    mkdir -p "$corpus"
    if [ -f "fuzz/$fuzzer.dict" ]; then
        dictionary=("-dict=fuzz/$fuzzer.dict")
    fi
    "build-asan/fuzz/${fuzzer}_fuzzer" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "${dictionary[@]}" "$corpus" "$seeds"
}
