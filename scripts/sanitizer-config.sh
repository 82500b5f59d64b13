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

# The fuzzers, and the largest input each may grow to: up to the limits of the door it feeds (a
# state's and a sound's XML, a tuning file, a MIDI file), so that the inputs at the limits are
# reached, not only small ones.
fuzzers=(state midi xml tuning midifile)
declare -A fuzzer_max_len=([state]=1048576 [midi]=65536 [xml]=1048576 [tuning]=1048576 [midifile]=4194304)

# The seeds of each fuzzer, in the folder schluerforgel-fuzz-seeds wrote (state, midi), and the
# project's own tunings and MIDI files.
seeds_of() {
    local fuzzer="$1" written="$2"
    case "$fuzzer" in
        state | midi) echo "$written/$fuzzer" ;;
        xml) echo "$written/state" ;;
        tuning) echo "resources/tunings" ;;
        midifile) echo "examples" ;;
    esac
}

# Runs one fuzzer of a tree (build-asan unless FUZZ_TREE says otherwise) for a bounded time on its
# corpus and seeds, with its dictionary where there is one; what breaks it is written with the
# given prefix.
#     run_fuzzer state|midi|xml|tuning|midifile SECONDS CORPUS SEEDS ARTIFACT_PREFIX [more libFuzzer options]
run_fuzzer() {
    local fuzzer="$1" seconds="$2" corpus="$3" seeds="$4" artifacts="$5" dictionary=()
    shift 5
    mkdir -p "$corpus"
    if [ -f "fuzz/$fuzzer.dict" ]; then
        dictionary=("-dict=fuzz/$fuzzer.dict")
    fi
    "${FUZZ_TREE:-build-asan}/fuzz/${fuzzer}_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -max_len="${fuzzer_max_len[$fuzzer]}" -print_final_stats=1 -artifact_prefix="$artifacts" \
        "${dictionary[@]}" "$@" "$corpus" "$seeds"
}
