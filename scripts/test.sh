#!/usr/bin/env bash
# Builds everything and runs all tests. GUI tests need a display: they get a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure -j 2
