#!/usr/bin/env bash
# Installs into a temporary DESTDIR under a user-like prefix and checks that exactly the
# expected files arrive, that the programs are executable, that the installed sound files load,
# and that the installed renderer renders the example melody from there.
set -euo pipefail
build="$1"
source="$2"
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT
prefix=/opt/schluerforgel-test

DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" > "$work/install.log"

root="$work/root$prefix"
(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) > "$work/actual.txt"
LC_ALL=C sort "$here/expected-layout.txt" > "$work/expected.txt"
if ! diff -u "$work/expected.txt" "$work/actual.txt"; then
    echo "FAIL: the installed files differ from the expected layout"
    exit 1
fi

for program in bin/schluerforgel bin/schluerforgel-render; do
    [ -x "$root/$program" ] || { echo "FAIL: $program is not executable"; exit 1; }
done

# The icon is a real 256 px PNG.
identify -format '%m %wx%h' "$root/share/icons/hicolor/256x256/apps/schluerforgel.png" > "$work/icon.txt"
grep -qx 'PNG 256x256' "$work/icon.txt" || { echo "FAIL: icon is $(cat "$work/icon.txt")"; exit 1; }

# Nothing was installed outside DESTDIR's prefix.
[ "$(ls -A "$work/root")" = opt ] && [ "$(ls -A "$work/root/opt")" = schluerforgel-test ] \
    || { echo "FAIL: files outside the prefix"; exit 1; }

# Every installed sound file loads through the instrument's own state reader (the renderer's
# --state) and sets every parameter as choosing the sound by its name does.
sounds=0
for file in "$root"/share/schluerforgel/sounds/*.state; do
    name="$(basename "$file" .state)"
    "$root/bin/schluerforgel-render" --state "$file" --list-params > "$work/from-file.txt" \
        || { echo "FAIL: the installed $name.state does not load"; exit 1; }
    "$root/bin/schluerforgel-render" --sound "$name" --list-params > "$work/from-name.txt" \
        || { echo "FAIL: the installed renderer does not know the sound $name"; exit 1; }
    diff -u "$work/from-name.txt" "$work/from-file.txt" \
        || { echo "FAIL: $name.state sets other values than the sound $name"; exit 1; }
    sounds=$((sounds + 1))
done
[ "$sounds" -eq "$(( $("$root/bin/schluerforgel-render" --list-sounds | wc -l) - 1 ))" ] \
    || { echo "FAIL: $sounds sound files for the renderer's sounds besides Standard"; exit 1; }

"$root/bin/schluerforgel-render" --tail 1 "$source/examples/melody.mid" "$work/melody.wav" > "$work/render.log"
[ -s "$work/melody.wav" ] || { echo "FAIL: the installed renderer wrote nothing"; exit 1; }
duration="$(soxi -D "$work/melody.wav" 2>/dev/null || echo 0)"
awk -v d="$duration" 'BEGIN { exit !(d > 5) }' || { echo "FAIL: rendered only $duration s"; exit 1; }
echo "installed layout, $sounds sound files and renderer OK ($(cat "$work/render.log"))"
