#!/usr/bin/env bash
# The window's CPU while the instrument is played, painting everything anew on every frame (as
# before the window kept pictures) against the cached pictures, side by side in one run: the
# editor in a window on a virtual X server, a key held in every octave, the process's CPU time over
# SECONDS (default 10) at scale 1 and 2, with two octaves held at scale 1 and 2, and with nothing held.
#
#     benchmarks/window-cpu.sh [SECONDS]
#
# Uses build/benchmarks/schluerforgel-window-cpu; starts its own X server with xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-10}"
tool=build/benchmarks/schluerforgel-window-cpu
[ -x "$tool" ] || { echo "build $tool first (cmake --build build --target schluerforgel-window-cpu)" >&2; exit 2; }

measure() { xvfb-run -a -s "-screen 0 2400x1800x24" "$tool" --seconds "$seconds" "$@" | awk '$1 == "cpu" { print $2 }'; }

printf '%-28s %10s %10s %8s\n' "what" "direct %" "cached %" "ratio"
for case in "7:1" "7:2" "2:1" "2:2" "0:1"; do
    octaves="${case%%:*}" scale="${case##*:}"
    direct="$(measure --direct --scale "$scale" --octaves "$octaves")"
    cached="$(measure --scale "$scale" --octaves "$octaves")"
    ratio="$(awk -v d="$direct" -v c="$cached" 'BEGIN { if (c > 0) printf "%.1fx", d / c; else print "-" }')"
    printf '%-28s %10s %10s %8s\n' "$octaves octaves held, scale $scale" "$direct" "$cached" "$ratio"
done
