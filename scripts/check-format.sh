#!/usr/bin/env bash
# Checks that the project's own C++ sources keep the house style of .clang-format, without changing
# them: names every file that clang-format would change, shows where, and fails if there is one.
#
#   scripts/check-format.sh            all of the project's own C++ sources
#   scripts/check-format.sh FILE...    only these files
#
# To put a file into shape: clang-format -i FILE. CLANG_FORMAT names another clang-format binary;
# the style is kept with the version Debian 12 installs (scripts/setup.sh), and other versions may
# place a few things differently.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
    echo "check-format: needs $clang_format (Debian package clang-format; scripts/setup.sh installs it)" >&2
    exit 2
fi

files=()
if [ "$#" -gt 0 ]; then
    files=("$@")
else
    cd "$root"
    # Every unit's folder; build folders and anything generated stay out, wherever they are.
    folders=()
    for folder in $(scripts/check-includes.sh --units); do
        [ -d "$folder" ] && folders+=("$folder")
    done
    while IFS= read -r -d '' file; do
        files+=("$file")
    done < <(find "${folders[@]}" \
        \( -type d \( -name 'build' -o -name 'build-*' -o -name 'JuceLibraryCode' -o -name 'node_modules' \) -prune \) -o \
        \( -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) -print0 \) |
        LC_ALL=C sort -z)
fi

if [ "${#files[@]}" -eq 0 ]; then
    echo "check-format: no sources found" >&2
    exit 2
fi

style="file:$root/.clang-format"
status=0
report=$("$clang_format" --style="$style" --dry-run -Werror "${files[@]}" 2>&1) || status=$?

if [ "$status" -ne 0 ]; then
    mapfile -t unformatted < <(printf '%s\n' "$report" | sed -nE 's/^(.+):[0-9]+:[0-9]+: (error|warning): .*/\1/p' | LC_ALL=C sort -u)
    if [ "${#unformatted[@]}" -eq 0 ]; then
        printf '%s\n' "$report" >&2
        echo "check-format: $clang_format failed ($("$clang_format" --version))" >&2
        exit 2
    fi
    # clang-format shows each place as FILE:LINE:COLUMN with the line below it; the first three
    # places of a file are enough to see what is wrong.
    printf '%s\n' "$report" | awk '
        /^.+:[0-9]+:[0-9]+: (error|warning): / { file = $0; sub (/:[0-9]+:[0-9]+: .*/, "", file); show = ++seen[file] <= 3 }
        show { print }'
    echo
    echo "check-format: ${#unformatted[@]} of ${#files[@]} files are not in the house style ($("$clang_format" --version)):"
    printf '    %s\n' "${unformatted[@]}"
    echo "Fix them with: clang-format -i ${unformatted[*]}"
    exit 1
fi

echo "check-format: ${#files[@]} files in the house style"
