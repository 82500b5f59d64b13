#!/usr/bin/env bash
# Builds the Debian package with CPack and checks its name, fields, contents and lintian's verdict.
set -euo pipefail
build="$1"
version="$2"
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT

(cd "$build" && cpack -B "$work" > "$work/cpack.log")
deb="$work/schluerforgel_${version}_amd64.deb"
[ -f "$deb" ] || { echo "FAIL: no $deb"; cat "$work/cpack.log"; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
fail() { echo "FAIL: $*"; exit 1; }

[ "$(field Package)" = schluerforgel ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "architecture $(field Architecture)"
[ "$(field Section)" = sound ] || fail "section $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no maintainer"

# A short and a long description.
description="$(field Description)"
[ "$(printf '%s\n' "$description" | wc -l)" -ge 5 ] || fail "description too short"

# Runtime dependencies: the font the editor uses and the shared libraries the binaries link.
depends="$(field Depends)"
for package in fonts-lato libc6 libstdc++6 libfreetype6 libasound2 libpng16-16; do
    printf '%s\n' "$depends" | grep -q "\b$package\b" || fail "Depends lacks $package: $depends"
done

dpkg-deb --contents "$deb" | awk '{ print $NF }' | sed 's|^\./||' > "$work/contents.txt"
for path in usr/bin/schluerforgel usr/bin/schluerforgel-render \
            usr/lib/lv2/Schluerforgel.lv2/manifest.ttl usr/lib/lv2/Schluerforgel.lv2/libSchluerforgel.so \
            usr/lib/vst3/Schluerforgel.vst3/Contents/x86_64-linux/Schluerforgel.so \
            usr/share/applications/schluerforgel.desktop \
            usr/share/icons/hicolor/scalable/apps/schluerforgel.svg \
            usr/share/icons/hicolor/256x256/apps/schluerforgel.png \
            usr/share/man/man1/schluerforgel-render.1.gz usr/share/doc/schluerforgel/copyright; do
    grep -qx "$path" "$work/contents.txt" || fail "package lacks /$path"
done
! grep -v '^usr/' "$work/contents.txt" | grep -qv '^$' || fail "files outside /usr"

# The factory sounds, for the standalone's "Load a saved state...": as many as an install puts there.
sounds="$(grep -c '^usr/share/schluerforgel/sounds/.*\.state$' "$work/contents.txt" || true)"
expected_sounds="$(grep -c '^share/schluerforgel/sounds/.*\.state$' "$here/expected-layout.txt")"
[ "$sounds" -eq "$expected_sounds" ] || fail "the package holds $sounds sound files instead of $expected_sounds"

# The copyright file names the GPL-3.0.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/schluerforgel/copyright | grep -q '^License: GPL-3$' \
    || fail "copyright file does not name GPL-3"

# lintian: no errors (warnings are reported, not fatal).
lintian --no-tag-display-limit "$deb" > "$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
! grep -q '^E:' "$work/lintian.txt" || fail "lintian reports errors"
echo "package OK: $(du -k "$deb" | cut -f1) KiB, Depends: $depends"
