#!/usr/bin/env bash
# Checks the house style of the sources, builds everything and runs all tests. GUI tests need a
# display: they get a virtual one. Then the tests of the code once more under the sanitizers
# (address + undefined behaviour, with a few seconds of each fuzzer; threads), each in a build
# folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --packages-only
scripts/check-format.sh
scripts/setup.sh
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j 2
scripts/sanitizers.sh
