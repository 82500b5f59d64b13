#!/usr/bin/env bash
# Checks the house style of the sources, builds everything and runs all tests. GUI tests need a
# display: they get a virtual one. Then the tests of the code once more under the sanitizers
# (address + undefined behaviour, with a few seconds of each fuzzer; threads), each in a build
# folder of its own.
#
#   scripts/test.sh          everything, as CI runs it
#   scripts/test.sh --unit   only the fast tier: style, build, and the tests labelled "unit"
#                            (sound engine, processor, bar counter, renderer, hardening)
set -euo pipefail
cd "$(dirname "$0")/.."

tier=all
case "${1:-}" in
    "") ;;
    --unit) tier=unit ;;
    *)
        echo "usage: $0 [--unit]" >&2
        exit 2
        ;;
esac

stages=()
stage_started=$SECONDS
stage_done() {
    stages+=("$(printf '%-34s %5d s' "$1" $((SECONDS - stage_started)))")
    stage_started=$SECONDS
}

scripts/setup.sh --packages-only
scripts/check-format.sh
scripts/check-includes.sh
stage_done "packages and house style"
scripts/setup.sh
stage_done "configure and build"

# Every test belongs to one tier (see tests/CMakeLists.txt).
unlabelled="$(ctest --test-dir build -N -LE '^(unit|gui|e2e|package|web)$' | grep '^ *Test *#' || true)"
if [ -n "$unlabelled" ]; then
    echo "Tests without a tier label:" >&2
    echo "$unlabelled" >&2
    exit 1
fi

if [ "$tier" = unit ]; then
    ctest --test-dir build --output-on-failure -j 2 -L '^unit$'
    stage_done "unit tests"
else
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j 2
    stage_done "all tests (unit, gui, e2e, package, web)"
    scripts/sanitizers.sh
    stage_done "sanitizers, fuzzers"
fi

echo "== Time per stage =="
printf '%s\n' "${stages[@]}"
