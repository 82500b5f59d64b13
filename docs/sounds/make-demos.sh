#!/usr/bin/env bash
# Renders the listening examples of the README with the offline renderer: the first bars of the
# example melody with every sound the renderer lists, as small Ogg Vorbis files, and a
# spectrogram of the opening played with the standard sound, every key's name written at its
# pitch. Needs sox (with Ogg Vorbis) and ImageMagick.
#
#     docs/sounds/make-demos.sh [RENDERER]      (default: build/tools/render/schluerforgel-render)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
render="${1:-$root/build/tools/render/schluerforgel-render}"
melody="$root/examples/melody.mid"

work="$(mktemp -d)"
trap 'rm -rf -- "$work"' EXIT

# The file name of a sound: small letters, umlauts and ß spelled out, as web addresses like them.
file_name() {
    printf '%s' "$1" | sed 's/ä/ae/g; s/ö/oe/g; s/ü/ue/g; s/Ä/ae/g; s/Ö/oe/g; s/Ü/ue/g; s/ß/ss/g' | tr '[:upper:]' '[:lower:]'
}

# --- one recording per sound ---------------------------------------------------------------------
# The first eight and a half seconds (climb, two triads, the run down and the leap to the top over
# the bass going down to C1), faded out over the last second; 22.05 kHz stereo at Vorbis quality -1
# keeps each at some 30 kB.
rm -f "$here"/*.ogg
"$render" --list-sounds > "$work/sounds.txt"
while IFS= read -r sound; do
    name="$(file_name "$sound")"
    "$render" --sound "$sound" "$melody" "$work/$name.wav" > /dev/null
    sox -R "$work/$name.wav" -C -1 -r 22050 "$here/$name.ogg" trim 0 8.5 fade t 0 8.5 1
    echo "$sound: docs/sounds/$name.ogg, $(du -k "$here/$name.ogg" | cut -f1) kB"
done < "$work/sounds.txt"

# --- the spectrogram -----------------------------------------------------------------------------
# The first four and a half seconds with the standard sound, from 0 to 2400 Hz: 900 pixels for the
# time, two pixels for each of the 257 frequency rows.
seconds=4.5
nyquist=2400
width=900
rows=257
scale=2
"$render" --sound Standard "$melody" "$work/standard.wav" > /dev/null
sox "$work/standard.wav" -n remix - trim 0 "$seconds" rate $((2 * nyquist)) \
    spectrogram -r -x "$width" -y "$rows" -z 70 -o "$work/raw.png"

# Every note that starts in the picture, as in examples/melody.mid: start in seconds, then key.
notes=(0 72  0.5 76  0.75 79  1 84  1 48  1.5 79  2 65  2 69  2 72  2 41  3 67  3 71  3 74  3 43
       4 76  4 45  4.25 74)

left=70
top=40
bottom=40
right=40
height=$((rows * scale))

# A tick and the key's name where the burp should sit: at its start, on the key's frequency.
draw="$(printf '%s %s\n' "${notes[@]}" | awk -v w="$width" -v s="$seconds" -v n="$nyquist" \
    -v r="$rows" -v k="$scale" -v l="$left" -v t="$top" '
    BEGIN { split("C C# D D# E F F# G G# A A# B", names, " ") }
    {
        hz = 440 * 2 ^ (($2 - 69) / 12)
        x = l + $1 / s * w
        y = t + (1 - hz / n) * (r - 1) * k
        name = names[$2 % 12 + 1] int($2 / 12 - 1)
        printf "line %d,%d %d,%d ", x - 9, y, x - 2, y
        printf "text %d,%d \047%s\047 ", x + 3, y - 4, name
    }')"

# Frequency lines every 200 Hz and time marks every half second, written in the margins.
axes=""
for ((hz = 0; hz <= nyquist; hz += 200)); do
    y=$(awk -v hz="$hz" -v n="$nyquist" -v r="$rows" -v k="$scale" -v t="$top" \
        'BEGIN { printf "%d", t + (1 - hz / n) * (r - 1) * k }')
    axes+="line $((left - 6)),$y $((left - 1)),$y text 8,$((y + 4)) '$hz Hz' "
done
for ((tenth = 0; tenth <= 45; tenth += 5)); do
    x=$((left + tenth * width / 45))
    axes+="line $x,$((top + height + 1)) $x,$((top + height + 6)) "
    axes+="text $((x - 10)),$((top + height + 22)) '$((tenth / 10)).$((tenth % 10)) s' "
done

convert "$work/raw.png" -filter point -resize "${width}x${height}!" \
    -background '#061430' -gravity northwest -splice "${left}x${top}" \
    -gravity southeast -splice "${right}x${bottom}" +gravity \
    -font DejaVu-Sans -pointsize 12 \
    -stroke '#cfe3ff' -fill none -draw "$axes" \
    -stroke none -fill '#cfe3ff' -draw "$(printf '%s' "$axes" | sed 's/line [0-9,]* [0-9,]* //g')" \
    -stroke white -fill none -draw "$(printf '%s' "$draw" | sed "s/text [0-9,]* '[^']*' //g")" \
    -stroke none -fill white -draw "$(printf '%s' "$draw" | sed 's/line [0-9,]* [0-9,]* //g')" \
    -pointsize 14 -fill '#8fd0ff' \
    -annotate +"$left"+26 "The opening of examples/melody.mid, sound \"Standard\": every burp on its key" \
    -dither None -colors 32 "PNG8:$here/melody-keys.png"
echo "docs/sounds/melody-keys.png: $(identify -format '%wx%h' "$here/melody-keys.png"), $(du -k "$here/melody-keys.png" | cut -f1) kB"
echo "all together: $(du -ck "$here"/*.ogg "$here"/melody-keys.png | tail -1 | cut -f1) kB"
