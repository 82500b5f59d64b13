#!/usr/bin/env bash
# Every parameter as Ardour offers it in its generic plug-in window and on an automation lane,
# headless: ardour7-lua makes a session with the instrument and reads what Ardour shows of each
# parameter (its range, default and listed entries); then it chooses each burp type and play mode
# by the entry Ardour lists for it, and sets every knob to the upper end of its control, the lower
# end and the default, as the window's slider or a lane would. After each step it saves a
# snapshot; the plug-in's own state in it must hold what was chosen: the type of the entry's name,
# and each knob at the value the instrument's window shows at that end.
#
#     ardour-host-view.sh lv2|vst3 BUNDLE PLUGIN SAVED_STATE PARAMETER_TABLE
#
# PLUGIN is what Ardour finds the plug-in by: the LV2 URI, the VST3 name. Prints the table of what
# Ardour shows. All checks run; a failed one is reported and the test fails at the end.
set -euo pipefail
source "$(dirname "$0")/e2e-common.sh"
source "$(dirname "$0")/ardour/ardour-common.sh"
e2e_begin 120 "$@"

[ "$#" -eq 5 ] || e2e_fail "usage: ardour-host-view.sh lv2|vst3 BUNDLE PLUGIN SAVED_STATE PARAMETER_TABLE"
format="$1"
# Absolute: the VST3 scanner caches the path it is given, and Ardour looks the plug-in up by it.
bundle="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
plugin="$3"
saved_state="$4"
parameter_table="$5"
scripts="$(cd "$(dirname "$0")/ardour" && pwd)"

ardour_prepare "$format" "$bundle"
readonly buffer=4096

failures=()
check_failed() {
    echo "FAILED: $*" >&2
    failures+=("$*")
}
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit ! (a != "" && b != "" && d <= t) }'; }

# --- the instrument's own table ----------------------------------------------------------------
table="$e2e_scratch/parameters.tsv"
"$parameter_table" >"$table" || e2e_fail "the parameter table could not be printed"
# Fields of a parameter's row, by its ID: 3 name, 4 minimum, 5 default, 6 maximum, 7 default
# normalised, 8-10 the window's texts at minimum, default and maximum.
field() { awk -F'\t' -v id="$1" -v f="$2" '$1 == "parameter" && $2 == id { print $f }' "$table"; }
ids=$(awk -F'\t' '$1 == "parameter" { print $2 }' "$table")
choice_ids=$(awk -F'\t' '$1 == "choice" { print $2 }' "$table" | uniq)
knob_ids=$(for id in $ids; do grep -qxF "$id" <<<"$choice_ids" || echo "$id"; done)
choices_of() { awk -F'\t' -v id="$1" '$1 == "choice" && $2 == id { print $3 "\t" $4 }' "$table"; }
# The value a host's menu sends for a choice: the value the LV2 description lists for it (its
# index), the VST3 plug-in's normalised value (the index over the last index).
choice_value() {
    local count
    count="$(choices_of "$1" | wc -l)"
    if [ "$format" = lv2 ]; then echo "$2"; else awk -v i="$2" -v n="$count" 'BEGIN { printf "%.9g", i / (n - 1) }'; fi
}

# --- the steps -----------------------------------------------------------------------------------
# Every choice by its listed entry, away from the default first (Ardour sends a value only when it
# differs from what its control holds), then every knob to the upper end, the lower end and back
# to the default.
steps=()
for id in $choice_ids; do
    label="$(field "$id" 3)"
    while IFS=$'\t' read -r index name; do
        steps+=("step=$id-$index:$label=$(choice_value "$id" "$index")")
    done < <(choices_of "$id" | sort -rn)
done
for end in upper lower normal; do
    settings=""
    for id in $knob_ids; do settings+="${settings:+,}$(field "$id" 3)=$end"; done
    steps+=("step=knobs-$end:$settings")
done

[ "$format" != vst3 ] || ardour_scan_vst3 "$bundle"

e2e_step "ardour7-lua: what Ardour shows of each parameter, and each set as its window or a lane sets it"
session="$e2e_scratch/session"
log="$e2e_scratch/host-view.log"
e2e_start ardour "$log" ardour7-lua "$scripts/host-view.lua" session="$session" name=view format="$format" \
    plugin="$plugin" buffer="$buffer" "${steps[@]}"
e2e_wait_for_exit "$(e2e_pid ardour)" 90 "ardour7-lua host-view.lua"
[ "$e2e_exit_code" -eq 0 ] || e2e_fail "ardour7-lua host-view.lua ended with exit code $e2e_exit_code"

line() { awk -F'\t' -v k="$1" -v a="$2" -v b="$3" '$1 == k && $2 == a && (b == "" || $3 == b)' "$log"; }
describe() { line describe "$1" "" | cut -f"$2"; }
shows() { line shows "$1" "$2"; }

# The plug-in's own value of ID in the snapshot of a step.
declare -A state_files=()
plugin_value() {
    local snapshot="$1" id="$2" file="$e2e_scratch/state-$1.txt"
    if [ -z "${state_files[$snapshot]:-}" ]; then
        ardour_plugin_state "$format" "$saved_state" "$session" "$snapshot" "$file"
        state_files[$snapshot]="$file"
    fi
    awk -v id="$id" '$1 == id { print $2 }' "$file"
}

# --- what Ardour shows of each parameter -------------------------------------------------------
e2e_step "Ardour's view of the $format plug-in's parameters"
for id in $ids; do
    label="$(field "$id" 3)"
    [ -n "$(describe "$label" 2)" ] || { check_failed "Ardour shows no control $label"; continue; }
    lower="$(describe "$label" 4)" upper="$(describe "$label" 5)" normal="$(describe "$label" 6)"
    if [ "$format" = lv2 ]; then
        want_lower="$(field "$id" 4)" want_upper="$(field "$id" 6)" want_normal="$(field "$id" 5)"
    else
        want_lower=0 want_upper=1 want_normal="$(field "$id" 7)"
    fi
    near "$lower" "$want_lower" 0.0001 && near "$upper" "$want_upper" 0.0001 ||
        check_failed "$label ranges from $lower to $upper in Ardour, not from $want_lower to $want_upper"
    near "$normal" "$want_normal" 0.0001 || check_failed "$label's default is $normal in Ardour, not $want_normal"

    e2e_note "$label: $(describe "$label" 3), $lower to $upper, default $normal; toggled $(describe "$label" 7), logarithmic $(describe "$label" 8), enumeration $(describe "$label" 9), integer steps $(describe "$label" 10)"
done

# --- each choice by its menu's value ------------------------------------------------------------
e2e_step "every choice set to the value a host's menu sends for it"
for id in $choice_ids; do
    label="$(field "$id" 3)"
    while IFS=$'\t' read -r index name; do
        value="$(shows "$id-$index" "$label" | cut -f4)"
        got="$(plugin_value "$id-$index" "$id")"
        near "$got" "$index" 0.0001 || check_failed "$label: the entry $name ($value) gave the plug-in $id $got, not $index"
        e2e_note "$label: the entry $name sets Ardour's control to $value, the plug-in plays $id $got"
    done < <(choices_of "$id")
done

# --- each knob at both ends and its default ---------------------------------------------------------
e2e_step "every knob at the ends of Ardour's control and at its default"
for id in $knob_ids; do
    label="$(field "$id" 3)"
    for end in upper lower normal; do
        case "$end" in upper) column=6 text_column=10 ;; lower) column=4 text_column=8 ;; normal) column=5 text_column=9 ;; esac
        want="$(field "$id" "$column")" want_text="$(field "$id" "$text_column")"
        value="$(shows "knobs-$end" "$label" | cut -f4)"
        got="$(plugin_value "knobs-$end" "$id")"
        # Within a thousandth of the parameter's span: the window's own steps are no finer.
        span="$(awk -v a="$(field "$id" 4)" -v b="$(field "$id" 6)" 'BEGIN { print (b - a) / 1000 }')"
        near "$got" "$want" "$span" || check_failed "$label at Ardour's $end: the plug-in holds $got, the window's $end is $want"
        e2e_note "$label at Ardour's $end ($value): the plug-in holds $got, the window's $want_text ($want)"
    done
done

if [ "${#failures[@]}" -gt 0 ]; then
    echo "${#failures[@]} checks failed:" >&2
    printf '  %s\n' "${failures[@]}" >&2
    exit 1
fi
echo "PASSED"
