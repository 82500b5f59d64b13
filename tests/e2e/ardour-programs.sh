#!/usr/bin/env bash
# The instrument's sounds in Ardour, headless: ardour7-lua chooses them from Ardour's own preset
# list, as a musician does in the plug-in window (the VST3 plug-in's programs, the LV2 plug-in's
# presets), turns and automates knobs, saves the session and quits; another ardour7-lua opens it
# again. Ardour remembers the preset chosen last and, opening a session, gives the plug-in its
# saved state and may then choose that preset once more: what the musician did after choosing it
# must survive that. The test reads the plug-in's own state in every snapshot and, where the
# format lets it, what Ardour shows:
#
#   1. "Bierhalle" chosen and the cellar turned down to 10 %: after reopening, the cellar is still
#      down, everything else is Bierhalle, and Ardour still names Bierhalle as the preset;
#   2. "Rülpstrompete" chosen and saved; reopened, "Knurrhahn" chosen: Knurrhahn entirely;
#   3. the pressure automated (Play) and Bierhalle chosen: the pressure follows its automation,
#      everything else is Bierhalle, before and after reopening;
#   4. the session of 1 reopened twice, each time by a process of its own saving a new snapshot:
#      the same state every time;
#   5. "Cola-Zischer" chosen, Typ moved to Hickser and back to Blubberer, Keller to 70 % and back
#      to 15 %: the musician's last setting plays, is saved and shown, before and after reopening.
#
#     ardour-programs.sh lv2|vst3 BUNDLE PLUGIN SAVED_STATE
#
# With SCHLUERFORGEL_STRESS_REPEATS=N (run by hand), 4. reopens the session N times, each time
# from the snapshot saved the time before, and counts the reopenings that lost nothing.
#
# PLUGIN is what Ardour finds the plug-in by: the LV2 URI, the VST3 name. Ardour sees only this
# bundle; its configuration, plug-in cache and presets stay in the scratch folder. All scenarios
# run; a failed check is reported and the test fails at the end.
set -euo pipefail
source "$(dirname "$0")/e2e-common.sh"
source "$(dirname "$0")/ardour/ardour-common.sh"
# Each further reopening of the stress mode takes a few seconds more.
reopenings="${SCHLUERFORGEL_STRESS_REPEATS:-1}"
e2e_begin $((240 + 20 * reopenings)) "$@"

[ "$#" -eq 4 ] || e2e_fail "usage: ardour-programs.sh lv2|vst3 BUNDLE PLUGIN SAVED_STATE"
format="$1"
# Absolute: the VST3 scanner caches the path it is given, and Ardour looks the plug-in up by it.
bundle="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
plugin="$3"
saved_state="$4"
scripts="$(cd "$(dirname "$0")/ardour" && pwd)"

ardour_prepare "$format" "$bundle"

# --- the sounds ---------------------------------------------------------------------------------
# The parameters in the order of the plug-in's state, and the values the factory sounds give them
# (instrument/FactorySounds.cpp). Rülpstrompete and Knurrhahn differ in every one of them.
readonly ids=(type mode pressure length roughness fizz vowel opening throat release cellar gain)
declare -A sound_values=(
    [Bierhalle]="0 0 0.85 3.5 0.5 0.15 0.25 0.6 0.8 0.6 0.55 -2"
    [Rülpstrompete]="0 1 1 0.45 0.2 0 0.75 0.5 -0.3 0.05 0.1 -3"
    [Knurrhahn]="1 0 0.75 2 0.9 0.05 0.25 0.3 0.4 0.25 0.25 0"
    [Cola-Zischer]="2 0 0.55 1.5 0.2 0.95 0.6 0.4 -0.3 0.3 0.15 0"
)
# Their places in the program list: 0 is "Standard", the sounds follow in the order of the table.
declare -A sound_program=([Bierhalle]=1 [Knurrhahn]=3 [Rülpstrompete]=4 [Cola-Zischer]=7)

readonly cellar=0.1
# The pressure ("Druck") rises from 30 % at the start to 100 % at 7 s; the playhead stays at the
# start, where the automation says 30 %.
readonly pressure_from=0.3 pressure_to=1 pressure_end=7
# Ardour runs its engine with buffers of this many samples (see common.lua).
readonly buffer=4096

# --- helpers --------------------------------------------------------------------------------------
scenario=""
failures=()
check_failed() {
    echo "FAILED: $scenario: $*" >&2
    failures+=("$scenario: $*")
}

near() { awk -v a="$1" -v b="$2" -v t="${3:-0.0001}" 'BEGIN { d = a - b; if (d < 0) d = -d; exit ! (a != "" && d <= t) }'; }

# Runs program-steps.lua with NAME=VALUE arguments for the session in DIR; its output goes to LOG.
#     run_steps LOG DIR ARGUMENT...
run_steps() {
    local log="$1" dir="$2"
    shift 2
    e2e_start ardour "$log" ardour7-lua "$scripts/program-steps.lua" session="$dir" format="$format" \
        buffer="$buffer" "$@"
    e2e_wait_for_exit "$(e2e_pid ardour)" 120 "ardour7-lua program-steps.lua"
    [ "$e2e_exit_code" -eq 0 ] || e2e_fail "ardour7-lua program-steps.lua ended with exit code $e2e_exit_code"
    grep -qx saved "$log" || e2e_fail "ardour7-lua saved no session (see $(basename "$log"))"
}

# What the last "control LABEL ..." line of LOG says of a parameter: its value; its automation state.
control_value() { awk -v l="$2" '$1 == "control" && $2 == l { v = $6 } END { print v }' "$1"; }
control_state() { awk -v l="$2" '$1 == "control" && $2 == l { v = $7 } END { print v }' "$1"; }
# The preset Ardour names for the plug-in: the label after "WHAT yes", nothing for "WHAT no".
named_preset() { awk -v w="$2" '$1 == w && $2 == "yes" { v = substr ($0, length ($1 $2) + 3) } END { print v }' "$1"; }

# The value Ardour shows the VST3 plug-in's parameter as: normalised to 0..1 over RANGE.
normalised() { awk -v v="$1" -v l="$2" -v h="$3" 'BEGIN { print (v - l) / (h - l) }'; }

# The plug-in's own state in a snapshot, as the lines of the saved-state tool, into FILE.
#     plugin_state DIR SNAPSHOT FILE
plugin_state() { ardour_plugin_state "$format" "$saved_state" "$@"; }

# The preset a snapshot remembers for the plug-in (Ardour chooses it again when it opens the
# session).
snapshot_preset() { sed -n 's/.*last-preset-label="\([^"]*\)".*/\1/p' "$1/$2.ardour" | head -n 1; }

# Checks the plug-in's state in FILE: the values of SOUND, but for ID=VALUE exceptions; exactly the
# twelve parameters; and where the state names its program and whether it was changed since, that
# it names SOUND's program and CHANGED (0 or 1).
#     check_state FILE WHAT SOUND CHANGED [ID=VALUE...]
check_state() {
    local file="$1" what="$2" sound="$3" changed="$4" i id expected actual wrong="" count
    shift 4
    local -a values
    read -r -a values <<<"${sound_values[$sound]}"
    local -A exceptions=()
    for i in "$@"; do exceptions[${i%%=*}]="${i#*=}"; done
    for i in "${!ids[@]}"; do
        id="${ids[$i]}"
        expected="${exceptions[$id]:-${values[$i]}}"
        actual="$(awk -v id="$id" '$1 == id { print $2 }' "$file")"
        near "$actual" "$expected" || wrong+=" $id ${actual:-missing} (not $expected);"
    done
    count="$(grep -cvE '^(version|program|changed) ' "$file" || true)"
    [ "$count" -eq 12 ] || wrong+=" $count lines of parameters instead of twelve;"
    if grep -q '^program ' "$file"; then
        actual="$(awk '$1 == "program" { print $2 }' "$file")"
        [ "$actual" = "${sound_program[$sound]}" ] || wrong+=" program $actual (not ${sound_program[$sound]}, $sound);"
    fi
    if grep -q '^changed ' "$file"; then
        actual="$(awk '$1 == "changed" { print $2 }' "$file")"
        [ "$actual" = "$changed" ] || wrong+=" changed $actual (not $changed);"
    fi
    if [ -n "$wrong" ]; then
        check_failed "$what: the plug-in's state is not $sound${*:+ with $*}:$wrong"
        return
    fi
    e2e_note "$what: the plug-in's state is $sound${*:+ with $*}$(grep -E '^(program|changed) ' "$file" | tr '\n' ' ' | sed 's/^./ (&/; s/ $/)/')"
}

# Checks that Ardour names SOUND as the plug-in's preset: in what the Lua script printed after its
# steps (LOG, line WHAT) and in the saved snapshot.
#     check_preset LOG WHAT DIR SNAPSHOT SOUND
check_preset() {
    local log="$1" what="$2" dir="$3" snapshot="$4" sound="$5" shown saved
    shown="$(named_preset "$log" "$what")"
    saved="$(snapshot_preset "$dir" "$snapshot")"
    if [ "$shown" != "$sound" ] || [ "$saved" != "$sound" ]; then
        check_failed "Ardour names '$shown' as the plug-in's preset, its snapshot $snapshot '$saved', not $sound"
        return
    fi
    e2e_note "Ardour names $sound as the plug-in's preset, in $snapshot.ardour too"
}

# Checks that Ardour shows the parameter LABEL at VALUE: a VST3 control as the fraction of the
# range LOWER..UPPER. Ardour's LV2 controls show only what Ardour itself set (it keeps the plug-in's
# patch messages to itself, see the README): they are checked, in the instrument's own units, only
# where the last word was Ardour's own, which ARDOURS_OWN says.
#     check_shown LOG LABEL VALUE LOWER UPPER [ARDOURS_OWN]
check_shown() {
    local shown expected="$3"
    if [ "$format" = lv2 ]; then
        [ "${6:-}" = ardours-own ] || return 0
    else
        expected="$(normalised "$3" "$4" "$5")"
    fi
    shown="$(control_value "$1" "$2")"
    near "$shown" "$expected" || check_failed "Ardour shows $2 as $shown, not $3 ($expected as the control holds it)"
}

# Prints what the Lua script says of the plug-in: the preset and the controls.
show_log() { grep -E '^(opened-preset|preset|control) ' "$1" | sed 's/^/   /'; }

# --- the plug-in, as Ardour finds it ------------------------------------------------------------
[ "$format" != vst3 ] || ardour_scan_vst3 "$bundle"

# --- 1. a sound chosen, a knob turned -------------------------------------------------------------
scenario="chosen and changed"
e2e_step "1. $scenario: Bierhalle chosen from Ardour's preset list, Keller turned to $cellar, saved"
one="$e2e_scratch/one"
run_steps "$e2e_scratch/one-made.log" "$one" plugin="$plugin" name=programs save=programs \
    do=preset:Bierhalle do=set:Keller:"$cellar"
show_log "$e2e_scratch/one-made.log"
plugin_state "$one" programs "$e2e_scratch/one-made.txt"
check_state "$e2e_scratch/one-made.txt" "saved" Bierhalle 1 cellar="$cellar"
check_preset "$e2e_scratch/one-made.log" preset "$one" programs Bierhalle
check_shown "$e2e_scratch/one-made.log" Keller "$cellar" 0 1 ardours-own

e2e_step "1. $scenario: reopened (Ardour chooses Bierhalle again) and saved as another snapshot"
run_steps "$e2e_scratch/one-reopened.log" "$one" name=programs save=reopened
show_log "$e2e_scratch/one-reopened.log"
plugin_state "$one" reopened "$e2e_scratch/one-reopened.txt"
check_state "$e2e_scratch/one-reopened.txt" "reopened" Bierhalle 1 cellar="$cellar"
check_preset "$e2e_scratch/one-reopened.log" preset "$one" reopened Bierhalle
check_shown "$e2e_scratch/one-reopened.log" Keller "$cellar" 0 1
check_shown "$e2e_scratch/one-reopened.log" Typ 0 0 3

# --- 2. one sound, then another -----------------------------------------------------------------
scenario="one sound, then another"
e2e_step "2. $scenario: Rülpstrompete chosen and saved"
two="$e2e_scratch/two"
run_steps "$e2e_scratch/two-made.log" "$two" plugin="$plugin" name=programs save=programs do=preset:Rülpstrompete
plugin_state "$two" programs "$e2e_scratch/two-made.txt"
check_state "$e2e_scratch/two-made.txt" "saved" Rülpstrompete 0

e2e_step "2. $scenario: reopened, Knurrhahn chosen, saved as another snapshot"
run_steps "$e2e_scratch/two-second.log" "$two" name=programs save=second do=preset:Knurrhahn
show_log "$e2e_scratch/two-second.log"
plugin_state "$two" second "$e2e_scratch/two-second.txt"
check_state "$e2e_scratch/two-second.txt" "after the second sound" Knurrhahn 0
check_preset "$e2e_scratch/two-second.log" preset "$two" second Knurrhahn
check_shown "$e2e_scratch/two-second.log" Typ 1 0 3
check_shown "$e2e_scratch/two-second.log" Keller 0.25 0 1

# --- 3. an automated knob -------------------------------------------------------------------------
scenario="automated knob"
e2e_step "3. $scenario: Druck automated from $pressure_from to $pressure_to (Play), then Bierhalle chosen, saved"
three="$e2e_scratch/three"
run_steps "$e2e_scratch/three-made.log" "$three" plugin="$plugin" name=programs save=programs \
    do=ramp:Druck:"$pressure_from:$pressure_to:$pressure_end" do=preset:Bierhalle
show_log "$e2e_scratch/three-made.log"
[ "$(control_state "$e2e_scratch/three-made.log" Druck)" = 4 ] || check_failed "the automation of Druck is not in Play"
plugin_state "$three" programs "$e2e_scratch/three-made.txt"
check_state "$e2e_scratch/three-made.txt" "saved" Bierhalle 1 pressure="$pressure_from"
check_shown "$e2e_scratch/three-made.log" Druck "$pressure_from" 0 1

e2e_step "3. $scenario: reopened and saved as another snapshot"
run_steps "$e2e_scratch/three-reopened.log" "$three" name=programs save=reopened
show_log "$e2e_scratch/three-reopened.log"
[ "$(control_state "$e2e_scratch/three-reopened.log" Druck)" = 4 ] || check_failed "the automation of Druck is no longer in Play"
plugin_state "$three" reopened "$e2e_scratch/three-reopened.txt"
check_state "$e2e_scratch/three-reopened.txt" "reopened" Bierhalle 1 pressure="$pressure_from"
check_preset "$e2e_scratch/three-reopened.log" preset "$three" reopened Bierhalle
check_shown "$e2e_scratch/three-reopened.log" Druck "$pressure_from" 0 1

# --- 4. reopened again and again ------------------------------------------------------------------
scenario="reopened twice"
previous=reopened
lost=0
for reopening in $(seq 1 "$reopenings"); do
    again=again
    [ "$reopenings" -eq 1 ] || again="again-$reopening"
    e2e_step "4. $scenario: the session of 1 opened once more from its snapshot $previous, saved as $again"
    run_steps "$e2e_scratch/one-$again.log" "$one" name="$previous" save="$again"
    plugin_state "$one" "$again" "$e2e_scratch/one-$again.txt"
    # Every line, the program and whether it was changed included, exactly as saved before.
    if ! cmp -s "$e2e_scratch/one-reopened.txt" "$e2e_scratch/one-$again.txt" ||
        ! cmp -s "$e2e_scratch/one-made.txt" "$e2e_scratch/one-$again.txt"; then
        lost=$((lost + 1))
        check_failed "the plug-in's state drifts from snapshot to snapshot:$(paste -d ' ' "$e2e_scratch/one-made.txt" \
            "$e2e_scratch/one-reopened.txt" "$e2e_scratch/one-$again.txt" |
            awk '!($2 == $4 && $4 == $6) { printf " %s %s -> %s -> %s;", $1, $2, $4, $6 }')"
    else
        e2e_note "saved, reopened and reopened again: the same state, line for line"
    fi
    check_preset "$e2e_scratch/one-$again.log" preset "$one" "$again" Bierhalle
    previous="$again"
done
[ "$reopenings" -eq 1 ] || e2e_note "$reopenings reopenings of the session, $lost of them lost something"

# --- 5. a control moved away and back ----------------------------------------------------------
scenario="moved away and back"
e2e_step "5. $scenario: Cola-Zischer chosen, Typ to Hickser and back, Keller to 0.7 and back, saved"
five="$e2e_scratch/five"
run_steps "$e2e_scratch/five-made.log" "$five" plugin="$plugin" name=programs save=programs \
    do=preset:Cola-Zischer do=set:Typ:3 do=set:Typ:2 do=set:Keller:0.7 do=set:Keller:0.15
show_log "$e2e_scratch/five-made.log"
plugin_state "$five" programs "$e2e_scratch/five-made.txt"
check_state "$e2e_scratch/five-made.txt" "saved" Cola-Zischer 0
check_shown "$e2e_scratch/five-made.log" Typ 2 0 3 ardours-own
check_shown "$e2e_scratch/five-made.log" Keller 0.15 0 1 ardours-own

e2e_step "5. $scenario: reopened and saved as another snapshot"
run_steps "$e2e_scratch/five-reopened.log" "$five" name=programs save=reopened
show_log "$e2e_scratch/five-reopened.log"
plugin_state "$five" reopened "$e2e_scratch/five-reopened.txt"
check_state "$e2e_scratch/five-reopened.txt" "reopened" Cola-Zischer 0
check_shown "$e2e_scratch/five-reopened.log" Typ 2 0 3
check_shown "$e2e_scratch/five-reopened.log" Keller 0.15 0 1

if [ "${#failures[@]}" -gt 0 ]; then
    printf 'FAILED: %s\n' "${failures[@]}" >&2
    e2e_fail "${#failures[@]} checks failed"
fi
echo "PASSED"
