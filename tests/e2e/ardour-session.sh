#!/usr/bin/env bash
# The instrument in Ardour, headless: ardour7-lua (Ardour's Lua session tool, on its dummy backend)
# makes a 48 kHz session with a MIDI track that hosts the plug-in, a MIDI region with five notes
# across the keyboard, the type set to Hickser, the cellar turned down and the output level
# automated as a ramp; saves and closes it. A second ardour7-lua opens it again, and the test checks
# what came back: the notes, the automation, the plug-in's own saved state and the values Ardour
# shows for its parameters. A third opens it once more and exports it with Ardour's own export to
# a WAV file, in which every burp must sound at its key's pitch and the last one, on the same key
# as the first, as much louder as the ramp says.
#
#     ardour-session.sh lv2|vst3 BUNDLE PLUGIN RECORDING_CHECK SAVED_STATE
#
# PLUGIN is what Ardour finds the plug-in by: the LV2 URI, the VST3 name. Ardour sees only this
# bundle; its configuration, plug-in cache and scan log stay in the scratch folder.
set -euo pipefail
source "$(dirname "$0")/e2e-common.sh"
source "$(dirname "$0")/ardour/ardour-common.sh"
e2e_begin 240 "$@"

[ "$#" -eq 5 ] || e2e_fail "usage: ardour-session.sh lv2|vst3 BUNDLE PLUGIN RECORDING_CHECK SAVED_STATE"
format="$1"
bundle="$2"
plugin="$3"
recording_check="$4"
saved_state="$5"
scripts="$(cd "$(dirname "$0")/ardour" && pwd)"

ardour_prepare "$format" "$bundle"
e2e_require sox soxi join

# --- what the session holds -------------------------------------------------------------------
# Five notes of 0.8 s, 1.5 s apart, the same key first and last. The output level ("Lautstärke")
# rises from -12 dB at the start to 0 dB at 7 s; the cellar ("Keller") goes down to 10 %.
readonly keys=(57 43 67 79 57)
readonly first_start=0.25 spacing=1.5 hold=0.8
readonly ramp_from=-12 ramp_to=0 ramp_end=7
readonly cellar=0.1 hickser=3
readonly export_seconds=8
# Ardour runs its engine with buffers of this many samples (see common.lua).
readonly buffer=4096
readonly labels="Typ Spiel Druck Länge Rauheit Kohlensäure Vokal Aufreißen Kehle Ausklang Keller Lautstärke"

note_start() { awk -v i="$1" -v f="$first_start" -v s="$spacing" 'BEGIN { printf "%.4f", f + i * s }'; }

note_arguments=()
for i in "${!keys[@]}"; do
    note_arguments+=("note=${keys[$i]}:$(note_start "$i"):$hold")
done

mkdir -p "$XDG_CONFIG_HOME/ardour7/export"
# The export format: 32-bit float WAV at the session's rate, nothing added or analysed.
cp "$scripts/float-wav.format" "$scripts/float-wav.preset" "$XDG_CONFIG_HOME/ardour7/export/"
readonly export_preset=9f3c2a71-6d4e-4b8a-a5c0-1e7d2b9f6c34

session="$e2e_scratch/session"
name=burps

# Runs one Lua script in ardour7-lua with NAME=VALUE arguments; its output goes to LOG.
#     run_ardour LOG SCRIPT ARGUMENT...
run_ardour() {
    local log="$1" script="$2"
    shift 2
    e2e_start ardour "$log" ardour7-lua "$scripts/$script" "$@"
    e2e_wait_for_exit "$(e2e_pid ardour)" 120 "ardour7-lua $script"
    [ "$e2e_exit_code" -eq 0 ] || e2e_fail "ardour7-lua $script ended with exit code $e2e_exit_code"
}

# What the last "control LABEL ..." line of LOG says of a parameter: its value, its kind, its
# range ("LOWER UPPER") and the state of its automation (0 off, 4 play).
control_value() { awk -v l="$2" '$1 == "control" && $2 == l { v = $6 } END { print v }' "$1"; }
control_kind() { awk -v l="$2" '$1 == "control" && $2 == l { v = $3 } END { print v }' "$1"; }
control_range() { awk -v l="$2" '$1 == "control" && $2 == l { v = $4 " " $5 } END { print v }' "$1"; }
control_state() { awk -v l="$2" '$1 == "control" && $2 == l { v = $7 } END { print v }' "$1"; }

near() { awk -v a="$1" -v b="$2" -v t="${3:-0.000001}" 'BEGIN { d = a - b; if (d < 0) d = -d; exit ! (a != "" && d <= t) }'; }

# The value for Ardour's control of a parameter: the instrument's value for the LV2 plug-in, its
# normalised value for the VST3 plug-in.
control_for() {
    local value="$1" low="$2" high="$3"
    if [ "$format" = lv2 ]; then echo "$value"; else awk -v v="$value" -v l="$low" -v h="$high" 'BEGIN { print (v - l) / (h - l) }'; fi
}

# The plug-in's own state in a session snapshot, as "ID VALUE" lines, into FILE.
#     plugin_state SNAPSHOT FILE
plugin_state() { ardour_plugin_state "$format" "$saved_state" "$session" "$@"; }

state_value() { awk -v id="$2" '$1 == id { print $2 }' "$1"; }

check_plugin_state() {
    local file="$1" what="$2"
    near "$(state_value "$file" type)" "$hickser" || e2e_fail "$what: the plug-in's type is $(state_value "$file" type), not Hickser"
    near "$(state_value "$file" cellar)" "$cellar" || e2e_fail "$what: the plug-in's cellar is $(state_value "$file" cellar)"
    # The state's own lines (its version, program and whether that was changed) are no parameters.
    [ "$(grep -cvE '^(version|program|changed) ' "$file")" -eq 12 ] ||
        e2e_fail "$what: the plug-in's state does not hold the twelve parameters"
    e2e_note "$what: the plug-in's own state has type Hickser and cellar $cellar"
}

# --- the plug-in, as Ardour finds it ------------------------------------------------------------
[ "$format" != vst3 ] || ardour_scan_vst3 "$bundle"

# --- making the session ---------------------------------------------------------------------------
e2e_step "ardour7-lua: a session with the $format plug-in on a MIDI track, notes, parameters, automation"
made="$e2e_scratch/make-session.log"
run_ardour "$made" make-session.lua session="$session" name="$name" format="$format" plugin="$plugin" \
    buffer="$buffer" set="Typ:$hickser" set="Keller:$cellar" \
    ramp="Lautstärke:$ramp_from:$ramp_to:$ramp_end" "${note_arguments[@]}"
grep -qx saved "$made" || e2e_fail "the session was not saved"
grep '^control ' "$made" | sed 's/^/   /'

expected_kind=parameter
[ "$format" = lv2 ] && expected_kind=property
for label in $labels; do
    [ "$(control_kind "$made" "$label")" = "$expected_kind" ] ||
        e2e_fail "Ardour shows $label as '$(control_kind "$made" "$label")', not as a plug-in $expected_kind"
done
e2e_note "Ardour offers the twelve parameters by their names, each as a plug-in $expected_kind"

if [ "$format" = lv2 ]; then
    # The ranges come from the plug-in's description; the values are Ardour's own: what it set, and
    # 0 for every property it has not set itself, whatever the plug-in holds.
    [ "$(control_range "$made" Typ)" = "0 3" ] || e2e_fail "Ardour shows the range of Typ as $(control_range "$made" Typ)"
    [ "$(control_range "$made" Lautstärke)" = "-24 6" ] || e2e_fail "Ardour shows the range of Lautstärke as $(control_range "$made" Lautstärke)"
    for label in $labels; do
        case "$label" in Typ | Keller | Lautstärke) continue ;; esac
        near "$(control_value "$made" "$label")" 0 ||
            e2e_fail "Ardour now shows the LV2 property $label as $(control_value "$made" "$label"): update the README's Ardour section"
    done
    e2e_note "Ardour shows every LV2 property it has not set itself as 0"
else
    for label in $labels; do
        [ "$(control_range "$made" "$label")" = "0 1" ] || e2e_fail "Ardour shows the range of $label as $(control_range "$made" "$label")"
    done
    e2e_note "Ardour shows the VST3 parameters normalised to 0..1, with the plug-in's values"
fi
near "$(control_value "$made" Typ)" "$(control_for "$hickser" 0 3)" || e2e_fail "Typ reads $(control_value "$made" Typ) in Ardour"
near "$(control_value "$made" Keller)" "$(control_for "$cellar" 0 1)" || e2e_fail "Keller reads $(control_value "$made" Keller) in Ardour"
[ "$(control_state "$made" Lautstärke)" -eq 4 ] || e2e_fail "the automation of Lautstärke is not in Play"

plugin_state "$name" "$e2e_scratch/state-made.txt"
check_plugin_state "$e2e_scratch/state-made.txt" "saved session"
near "$(state_value "$e2e_scratch/state-made.txt" gain)" "$ramp_from" 0.01 ||
    e2e_fail "the plug-in's gain is $(state_value "$e2e_scratch/state-made.txt" gain), not the automation's $ramp_from dB at the playhead"

# --- closing and reopening -----------------------------------------------------------------------
e2e_step "ardour7-lua: the session reopened and saved as another snapshot"
reopened="$e2e_scratch/reopen-session.log"
run_ardour "$reopened" reopen-session.lua session="$session" name="$name" format="$format" buffer="$buffer" \
    snapshot=reopened
grep -qx saved "$reopened" || e2e_fail "the reopened session was not saved"
grep -E '^(control|point|note|range) ' "$reopened" | sed 's/^/   /'

# The notes, the session range and the automation came back as written.
heard_notes="$(awk '$1 == "note" { printf "%s%s:%.2f:%.2f", s, $2, $3, $4; s = " " }' "$reopened")"
written_notes="$(for a in "${note_arguments[@]}"; do echo "${a#note=}"; done | awk -F: '{ printf "%s%s:%.2f:%.2f", s, $1, $2, $3; s = " " }')"
[ "$heard_notes" = "$written_notes" ] || e2e_fail "the region holds the notes '$heard_notes' instead of '$written_notes'"
[ "$(grep '^range ' "$reopened")" = "$(grep '^range ' "$made")" ] || e2e_fail "the session range did not come back"
points="$(awk '$1 == "point" && $2 == "Lautstärke" { printf "%s%s=%.4f", s, $3, $4; s = " " }' "$reopened")"
expected_points="0=$(control_for "$ramp_from" -24 6 | awk '{ printf "%.4f", $1 }') $((ramp_end * 48000))=$(control_for "$ramp_to" -24 6 | awk '{ printf "%.4f", $1 }')"
[ "$points" = "$expected_points" ] || e2e_fail "the automation of Lautstärke came back as '$points', not '$expected_points'"
[ "$(control_state "$reopened" Lautstärke)" -eq 4 ] || e2e_fail "the automation of Lautstärke is no longer in Play"
e2e_note "the notes, the session range and the automation ramp ($points) came back"

# The plug-in got its state back: the snapshot saved after reopening holds what was saved before
# (the level aside, which follows the automation).
plugin_state reopened "$e2e_scratch/state-reopened.txt"
check_plugin_state "$e2e_scratch/state-reopened.txt" "reopened session"
changed="$(join <(grep -v '^gain ' "$e2e_scratch/state-made.txt" | sort) <(grep -v '^gain ' "$e2e_scratch/state-reopened.txt" | sort) |
    awk '{ d = $2 - $3; if (d < 0) d = -d; if (d > 0.000001) printf "%s %s -> %s; ", $1, $2, $3 }')"
[ -z "$changed" ] || e2e_fail "the plug-in came back with other values: $changed"
e2e_note "all parameters of the plug-in came back as they were saved"

if [ "$format" = lv2 ]; then
    # Ardour keeps no values of LV2 properties in the session; after reopening, its controls read 0
    # again, Typ and Keller too, although the plug-in plays Hickser with the cellar at 10 %.
    for label in $labels; do
        [ "$label" = Lautstärke ] && continue
        near "$(control_value "$reopened" "$label")" 0 ||
            e2e_fail "Ardour now shows the LV2 property $label as $(control_value "$reopened" "$label") after reopening: update the README's Ardour section"
    done
    e2e_note "after reopening, Ardour shows every LV2 property but the automated one as 0"
else
    for label in $labels; do
        [ "$label" = Lautstärke ] && continue
        near "$(control_value "$reopened" "$label")" "$(control_value "$made" "$label")" ||
            e2e_fail "Ardour shows $label as $(control_value "$reopened" "$label") after reopening, $(control_value "$made" "$label") before"
    done
    e2e_note "after reopening, Ardour shows the VST3 parameters as they were"
fi

# --- the export ---------------------------------------------------------------------------------
e2e_step "ardour7-lua: the session exported to WAV"
export_dir="$e2e_scratch/export"
mkdir -p "$export_dir"
exported="$e2e_scratch/export-session.log"
# Ardour 7.3's export run from Lua now and then corrupts its own heap and dies by a signal, with or
# without a plug-in in the session. One more export of the same saved session tells that apart
# from a crash of ours, which would come again.
for attempt in 1 2; do
    e2e_start ardour "$exported" ardour7-lua "$scripts/export-session.lua" session="$session" name="$name" \
        buffer="$buffer" preset="$export_preset" export="$export_dir" seconds="$export_seconds"
    e2e_wait_for_exit "$(e2e_pid ardour)" 120 "ardour7-lua export-session.lua"
    [ "$e2e_exit_code" -gt 128 ] && [ "$attempt" -eq 1 ] || break
    echo "ardour7-lua export-session.lua died by signal $((e2e_exit_code - 128)); exporting once more"
    rm -f "$export_dir"/*
done
[ "$e2e_exit_code" -eq 0 ] || e2e_fail "ardour7-lua export-session.lua ended with exit code $e2e_exit_code"
grep -qx exported "$exported" || e2e_fail "the export did not finish"
wav="$export_dir/burps.wav"
[ -s "$wav" ] || e2e_fail "the export wrote no $wav"
rate="$(soxi -V1 -r "$wav")"
[ "$rate" -eq 48000 ] || e2e_fail "the export runs at $rate Hz"
e2e_check_recording "$recording_check" "$wav" "${keys[@]}"

# The first and the last note play the same key; between them the ramp has raised the level.
rms() { sox "$wav" -n remix - trim "$1" "$2" stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'; }
last=$((${#keys[@]} - 1))
first_rms="$(rms "$(note_start 0)" "$hold")"
last_rms="$(rms "$(note_start "$last")" "$hold")"
rise="$(awk -v a="$first_rms" -v b="$last_rms" 'BEGIN { if (a > 0 && b > 0) printf "%.1f", 20 * log (b / a) / log (10) }')"
expected_rise="$(awk -v f="$ramp_from" -v t="$ramp_to" -v e="$ramp_end" -v a="$(note_start 0)" -v b="$(note_start "$last")" -v h="$hold" \
    'BEGIN { g = (t - f) / e; printf "%.1f", g * ((b + h / 2) - (a + h / 2)) }')"
e2e_note "level of the first key ${keys[0]}: RMS $first_rms; of the last: RMS $last_rms; $rise dB louder (the ramp: $expected_rise dB)"
near "$rise" "$expected_rise" 2 || e2e_fail "the last note is $rise dB louder than the first, not about $expected_rise dB as the automation says"

echo "PASSED"
