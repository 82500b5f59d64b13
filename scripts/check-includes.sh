#!/usr/bin/env bash
# Checks the arrows between the units: every #include of the project's own sources may only reach
# the units the table below allows, and the framework-free units never include the framework. The
# framework-free units are also CMake targets of their own, compiled without the framework's
# include paths, so the compiler enforces the second rule as well.
#
#   scripts/check-includes.sh          checks every source, names each forbidden include, fails on one
#   scripts/check-includes.sh --units  lists the units' folders (for the other checks)
set -euo pipefail
cd "$(dirname "$0")/.."

# unit (a folder; the longest that holds a file is its unit) and the units it may include. "juce"
# stands for the framework's modules. A unit may always include its own headers.
table='
common
tuning          common
engine          tuning common
instrument      engine tuning common
synth           instrument engine tuning common
web             synth instrument engine tuning common
processor       instrument engine tuning common juce
editor          processor instrument engine tuning common juce
plugin          processor editor juce
standalone      processor juce
tools/render    processor instrument engine tuning common juce
tools/lv2       instrument common
tools/screenshot processor editor instrument engine tuning common juce
tools/icon      editor juce
fuzz            tools/render processor instrument engine tuning common juce
benchmarks      tools/render processor editor instrument synth engine tuning common juce
tests           *
'

units=$(printf '%s\n' "$table" | awk 'NF { print $1 }')
if [ "${1:-}" = --units ]; then
    printf '%s\n' "$units"
    exit 0
fi
if [ "$#" -gt 0 ]; then
    echo "usage: $0 [--units]" >&2
    exit 2
fi

folders=()
for unit in $units; do
    [ -d "$unit" ] && folders+=("$unit")
done

# One pass over every source: grep names each include with its file, awk finds both ends' units
# (the longest unit folder a path lies in) and looks the arrow up in the table.
result=0
find "${folders[@]}" \
    \( -type d \( -name 'build' -o -name 'build-*' -o -name 'node_modules' \) -prune \) -o \
    \( -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' -o -name '*.mm' \) -print0 \) |
    LC_ALL=C sort -z | xargs -0 grep -HE '^[[:space:]]*#[[:space:]]*include' |
    awk -v table="$table" -v script="$0" '
        function unit_of(path,    best, u) {
            best = ""
            for (u in allowed)
                if (index(path, u "/") == 1 && length(u) > length(best))
                    best = u
            return best
        }
        BEGIN {
            n = split(table, rows, "\n")
            for (r = 1; r <= n; ++r) {
                if (split(rows[r], f, " ") == 0) continue
                allowed[f[1]] = " "
                for (i = 2; i in f; ++i) allowed[f[1]] = allowed[f[1]] f[i] " "
            }
        }
        {
            file = $0; sub(/:.*/, "", file)
            line = $0; sub(/^[^:]*:/, "", line)
            from = unit_of(file)
            if (allowed[from] == " * ") next
            target = ""
            if (line ~ /#[[:space:]]*include[[:space:]]*<juce_/) target = "juce"
            else if (match(line, /"[^"]*\/[^"]*"/)) target = unit_of(substr(line, RSTART + 1, RLENGTH - 2))
            if (target == "" || target == from) next
            if (index(allowed[from], " " target " ") == 0) {
                printf "check-includes: %s: %s may not include %s: %s\n", file, from, target, line
                ++failures
            }
        }
        END {
            if (failures > 0) {
                printf "check-includes: %d includes cross an arrow the units do not have (the table is in %s)\n", failures, script
                exit 1
            }
        }' || result=$?

if [ "$result" -ne 0 ]; then
    exit 1
fi
echo "check-includes: every source keeps to the units' arrows"
