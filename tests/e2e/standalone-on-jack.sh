#!/usr/bin/env bash
# The standalone application as a user meets it, on a dummy JACK server: it starts with its
# settings file set to JACK, plays every key that is clicked on the on-screen keyboard or pressed
# on the computer keyboard at that key's pitch, closes with its window's close button, keeps the
# sound in its settings file and brings it back at the next start.
#
#     standalone-on-jack.sh STANDALONE RECORDING_CHECK SAVED_STATE
#
# Runs on an X server of its own (Xvfb): nothing else can click or type into its window, and a key
# held down does not repeat.
set -euo pipefail
source "$(dirname "$0")/e2e-common.sh"
e2e_begin 400 "$@"

[ "$#" -eq 3 ] || e2e_fail "usage: standalone-on-jack.sh STANDALONE RECORDING_CHECK SAVED_STATE"
app="$1"
recording_check="$2"
saved_state="$3"

[ -x "$app" ] || e2e_fail "no standalone application at $app"
e2e_require Xvfb jackd jack_wait jack_lsp jack_rec xdotool import convert sox

# A display of its own, with the keyboard's auto-repeat off: a held key's repeats reach the
# application as a release and a press, and one taken for a real release and press plays the note
# a second time. The server names its free display number once it accepts connections.
e2e_start xvfb "$e2e_scratch/xvfb.log" \
    bash -c 'exec Xvfb -displayfd 3 -r -nolisten tcp -screen 0 1280x1024x24 3>"$1"' _ "$e2e_scratch/display"
e2e_wait_until 20 "the X server" test -s "$e2e_scratch/display"
export DISPLAY=":$(head -n 1 "$e2e_scratch/display")"

# The settings folder of the application lives in a home of its own.
home="$e2e_scratch/home"
settings="$home/.config/Schluerforgel.settings"
mkdir -p "$home/.config"

# --- geometry -------------------------------------------------------------------------------
# The window is the framework's standalone window: a 4-pixel border and a 26-pixel title bar
# (with the Options button on the left and the close button on the right) around the editor.
# The editor draws a 980 x 680 design canvas scaled uniformly to its size.
readonly border=4 title_bar=26

win=""
win_x=0 win_y=0 win_w=0 win_h=0 scale=1

find_window() {
    local pid="$1" found
    found="$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)" ||
        e2e_fail "the application showed no window"
    [ -n "$found" ] || e2e_fail "the application showed no window"
    win="$found"
    eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$')"
    win_x="$X" win_y="$Y" win_w="$WIDTH" win_h="$HEIGHT"
    scale="$(awk -v w="$win_w" -v b="$border" 'BEGIN { printf "%.6f", (w - 2 * b) / 980 }')"
    # The editor keeps the canvas's aspect ratio: a window of another shape is not ours.
    awk -v h="$win_h" -v b="$border" -v t="$title_bar" -v s="$scale" \
        'BEGIN { d = (h - 2 * b - t) - 680 * s; exit (d < -2 || d > 2) }' ||
        e2e_fail "window $win is ${win_w}x${win_h}, which is not the editor in the standalone window"
    e2e_note "window $win at $win_x,$win_y, ${win_w}x${win_h}, editor scale $scale"
}

# Screen position of a point of the design canvas.
canvas_to_screen() {
    awk -v x="$1" -v y="$2" -v wx="$win_x" -v wy="$win_y" -v b="$border" -v t="$title_bar" -v s="$scale" \
        'BEGIN { printf "%d %d", wx + b + x * s + 0.5, wy + b + t + y * s + 0.5 }'
}

# The on-screen keyboard spans (16, 480, 948, 186) of the canvas: the 43 white keys of notes 24 to
# 96 side by side. A point low on a white key is below the black keys.
white_key_position() {
    local note="$1" index=0 n
    for ((n = 24; n < note; n++)); do
        case $((n % 12)) in 0 | 2 | 4 | 5 | 7 | 9 | 11) index=$((index + 1)) ;; esac
    done
    canvas_to_screen "$(awk -v i="$index" 'BEGIN { printf "%.3f", 16 + (i + 0.5) * 948 / 43 }')" 650
}

# The type buttons "Bierbass", "Knurrer", "Blubberer", "Hickser" at (578 + 96 i, 42, 96, 28).
type_button_position() { canvas_to_screen $((578 + 96 * $1 + 48)) 56; }
type_button_corner() { canvas_to_screen $((578 + 96 * $1 + 8)) 48; } # inside, away from the text

close_button_position() { echo "$((win_x + win_w - border - 15)) $((win_y + border + title_bar / 2))"; }

# --- looking at the screen ------------------------------------------------------------------
screenshot=""
take_screenshot() {
    screenshot="$e2e_scratch/$1.png"
    timeout 20 import -window root "$screenshot" || e2e_fail "could not take a screenshot"
}

# "R G B" of a screen pixel ("X Y") in the last screenshot.
pixel() {
    local x y
    read -r x y <<<"$1"
    convert "$screenshot" -format "%[fx:int(255*p{$x,$y}.r+0.5)] %[fx:int(255*p{$x,$y}.g+0.5)] %[fx:int(255*p{$x,$y}.b+0.5)]" info:
}

# The selected type button is lit in the accent blue; the others are dark.
type_button_lit() {
    local rgb
    rgb="$(pixel "$(type_button_corner "$1")")"
    awk -v c="$rgb" 'BEGIN { split (c, v, " "); exit ! (v[3] > 200 && v[2] > 130) }'
}

expect_selected_type() {
    local selected="$1" i names=(Bierbass Knurrer Blubberer Hickser)
    for i in 0 1 2 3; do
        if [ "$i" -eq "$selected" ]; then
            type_button_lit "$i" || e2e_fail "${names[$i]} is not shown selected ($(pixel "$(type_button_corner "$i")"))"
        else
            ! type_button_lit "$i" || e2e_fail "${names[$i]} is shown selected as well"
        fi
    done
    e2e_note "the window shows ${names[$selected]} selected"
}

# --- playing ------------------------------------------------------------------------------
readonly hold=0.8 gap=0.9

click_key() {
    local x y
    read -r x y <<<"$(white_key_position "$1")"
    timeout 10 xdotool mousemove --sync "$x" "$y" mousedown 1
    sleep "$hold"
    timeout 10 xdotool mouseup 1
    sleep "$gap"
}

press_key() {
    timeout 10 xdotool keydown "$1"
    sleep "$hold"
    timeout 10 xdotool keyup "$1"
    sleep "$gap"
}

# Clicks at a screen position "X Y".
click_at() {
    local x y
    read -r x y <<<"$1"
    timeout 10 xdotool mousemove --sync "$x" "$y" click 1
}

start_app() {
    e2e_start app "$e2e_scratch/app-$1.log" env HOME="$home" "$app"
    e2e_wait_until 20 "the application's JACK ports" e2e_has_port "Schluerforgel:out_2"
    find_window "$(e2e_pid app)"
    sleep 1 # the first paint
}

close_app() {
    local pid
    pid="$(e2e_pid app)"
    click_at "$(close_button_position)"
    e2e_wait_for_exit "$pid" 20 "the application after its close button was clicked"
    [ "$e2e_exit_code" -eq 0 ] || e2e_fail "the application ended with exit code $e2e_exit_code"
    e2e_note "the application closed normally"
}

check_saved() {
    local expected_type="$1" report
    [ -f "$settings" ] || e2e_fail "no settings file at $settings"
    report="$("$saved_state" "$settings")" || e2e_fail "the settings file holds no saved sound: $report"
    grep -qx "audioSetup JACK" <<<"$report" || e2e_fail "the settings file does not keep JACK: $report"
    awk -v t="$expected_type" '$1 == "type" && $2 == t { found = 1 } END { exit ! found }' <<<"$report" ||
        e2e_fail "the saved sound is not of type $expected_type: $report"
    [ "$(grep -cvE '^(audioSetup|version|program|changed) ' <<<"$report")" -eq 12 ] ||
        e2e_fail "the saved sound does not hold the twelve parameters: $report"
    grep -qx "version 2" <<<"$report" || e2e_fail "the saved sound does not say its format's version: $report"
    e2e_note "the settings file keeps JACK and the sound with type $expected_type"
}

check_recording() { e2e_check_recording "$recording_check" "$@"; }

# True when a recording holds no sound: its loudest sample below -60 dB.
is_silent() {
    sox "$1" -n stat 2>&1 | awk '/^Maximum amplitude/ { m = $3 } END { exit ! (m < 0.001) }'
}

# Plays one note (the command, a click_key or press_key) into a recording of its own and checks
# that it is the burp of NOTE. A busy machine can hold the application's message thread up so long
# that a click or a key press goes unheard: a recording without any sound is played again, up to
# three times; a burp at another pitch fails at once.
#     play_and_check NAME NOTE COMMAND...
play_and_check() {
    local name="$1" note="$2" attempt file
    shift 2
    for attempt in 1 2 3; do
        file="$e2e_scratch/$name-$attempt.wav"
        e2e_start_recording "$file" "$(awk -v h="$hold" -v g="$gap" 'BEGIN { print int (h + g + 3) }')" \
            Schluerforgel:out_1 Schluerforgel:out_2
        sleep 0.3
        "$@"
        e2e_wait_for_exit "$(e2e_pid recorder)" 30 "the recorder"
        if is_silent "$file"; then
            e2e_note "$name: nothing heard (attempt $attempt of 3), played again"
            continue
        fi
        check_recording "$file" "$note"
        return 0
    done
    e2e_fail "$name: nothing heard in three attempts"
}

# --- the run --------------------------------------------------------------------------------
e2e_step "JACK server"
e2e_start_jack

e2e_step "first start, with a settings file that selects JACK"
cat >"$settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioDeviceRate="48000.0"/>
  </VALUE>
</PROPERTIES>
EOF
start_app first
e2e_wait_until 10 "the application's output to reach the sound card" \
    e2e_connected "Schluerforgel:out_1" "system:playback_1"
take_screenshot first-start
expect_selected_type 0

e2e_step "playing four keys with the mouse and four with the computer keyboard"
clicked=(36 57 69 84)
pressed_keys=(a e k semicolon)
pressed_notes=(48 51 60 64)
for note in "${clicked[@]}"; do play_and_check "clicked-$note" "$note" click_key "$note"; done
# The last click left the keyboard with the focus, so the computer keys play now.
for i in "${!pressed_keys[@]}"; do
    play_and_check "pressed-${pressed_keys[$i]}" "${pressed_notes[$i]}" press_key "${pressed_keys[$i]}"
done

e2e_step "choosing Hickser and closing the window"
click_at "$(type_button_position 3)"
sleep 0.5
take_screenshot hickser-chosen
expect_selected_type 3
close_app
check_saved 3

e2e_step "second start: the sound comes back"
start_app second
take_screenshot second-start
expect_selected_type 3
play_and_check second-clicked-60 60 click_key 60
play_and_check second-pressed-h 57 press_key h
close_app
check_saved 3

e2e_step "stopping the JACK server"
e2e_stop_pid "$(e2e_pid jackd)"
echo "PASSED"
