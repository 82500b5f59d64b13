#!/usr/bin/env bash
# The LV2 plug-in's parameters as jalv offers them: jalv reads the bundle's description with lilv,
# shows its generic controls (jalv.gtk3, on an X server of its own) and sets a parameter from its
# command line (-c SYMBOL=VALUE) as those controls do, with a patch message to the plug-in. For each burp type the value the description lists for it is set
# in a fresh jalv on a dummy JACK server, one key is played from jack_midiseq and the recording of
# the plug-in's first note must be that type's burp and no other (schluerforgel-burp-match compares
# it with what a fresh instrument plays in each type). Then every knob at the upper and at the lower
# end of its range, as jalv's sliders reach them: the first note must sound as the instrument
# plays it with its window's knobs at those ends.
#
#     jalv-host-view.sh BUNDLE URI BURP_MATCH PARAMETER_TABLE
set -euo pipefail
source "$(dirname "$0")/e2e-common.sh"
e2e_begin 300 "$@"

[ "$#" -eq 4 ] || e2e_fail "usage: jalv-host-view.sh BUNDLE URI BURP_MATCH PARAMETER_TABLE"
bundle="$(cd "$1" && pwd)"
uri="$2"
burp_match="$3"
parameter_table="$4"

[ -f "$bundle/dsp.ttl" ] || e2e_fail "no LV2 bundle at $bundle"
e2e_require Xvfb jackd jack_wait jack_lsp jack_connect jack_rec jack_midiseq jalv.gtk3 sordi sox

LV2_PATH="$(dirname "$bundle")"
export LV2_PATH

table="$e2e_scratch/parameters.tsv"
"$parameter_table" >"$table" || e2e_fail "the parameter table could not be printed"
field() { awk -F'\t' -v id="$1" -v f="$2" '$1 == "parameter" && $2 == id { print $f }' "$table"; }
choice_ids=$(awk -F'\t' '$1 == "choice" { print $2 }' "$table" | uniq)
knob_ids=$(awk -F'\t' '$1 == "parameter" { print $2 }' "$table" | grep -vxF "$choice_ids")

# --- the entries the description lists, as an RDF reader finds them ------------------------------
e2e_step "the description's listed entries"
triples="$e2e_scratch/dsp.nt"
sordi "file://$bundle/dsp.ttl" >"$triples" 2>"$e2e_scratch/sordi.log" || e2e_fail "sordi cannot read dsp.ttl"
# "NAME VALUE" for every entry listed for the property ID, in the order of their values.
listed_entries() {
    awk -v p="<$uri:$1>" '
        $1 == p && $2 == "<http://lv2plug.in/ns/lv2core#scalePoint>" { point[$3] = 1 }
        $2 == "<http://www.w3.org/2000/01/rdf-schema#label>" { b = $1; sub(/^[^ ]+ [^ ]+ "/, ""); sub(/" \.$/, ""); label[b] = $0 }
        $2 == "<http://www.w3.org/1999/02/22-rdf-syntax-ns#value>" { v = $3; gsub(/"|\^\^.*/, "", v); value[$1] = v }
        END { for (b in point) print label[b] "\t" value[b] }' "$triples" | sort -t$'\t' -k2,2g
}
for id in $choice_ids; do
    listed="$(listed_entries "$id" | tr '\t\n' '= ' | sed 's/ $//')"
    expected="$(awk -F'\t' -v id="$id" '$1 == "choice" && $2 == id { printf "%s%s=%s", s, $4, $3; s = " " }' "$table")"
    [ "$listed" = "$expected" ] || e2e_fail "the description lists $(field "$id" 3) as '$listed', the plug-in reads '$expected'"
    e2e_note "$(field "$id" 3): $listed"
done

# --- one note from a fresh jalv with the given controls ------------------------------------------
# jalv's window goes to an X server of its own.
e2e_start xvfb "$e2e_scratch/xvfb.log" \
    bash -c 'exec Xvfb -displayfd 3 -r -nolisten tcp -screen 0 1280x1024x24 3>"$1"' _ "$e2e_scratch/display"
e2e_wait_until 20 "the X server" test -s "$e2e_scratch/display"
export DISPLAY=":$(head -n 1 "$e2e_scratch/display")"
e2e_start_jack
readonly key=57 velocity=64 hold=0.4
# jack_midiseq plays KEY with velocity 64 for HOLD seconds, half a second into every second from
# its start on; the recording begins before it is connected, so the first note it holds is the
# plug-in's first.
hold_samples=$(awk -v h="$hold" 'BEGIN { print int (h * 48000) }')

# Runs jalv's GTK host with its generic controls and -c SYMBOL=VALUE for each CONTROL, plays the key
# once and records it into FILE. (The console host takes -c too, but sends a property to the
# plug-in only when it has a window: it would play the defaults.)
#     first_note FILE CONTROL...
first_note() {
    local file="$1" name="burp-$RANDOM" control log
    shift
    local options=()
    for control in "$@"; do options+=(-c "schluerforgel_$control"); done
    log="$e2e_scratch/$name.log"
    e2e_start jalv "$log" jalv.gtk3 --generic-ui --jack-name="$name" "${options[@]}" "$uri"
    e2e_wait_until 20 "jalv's ports" e2e_has_port "$name:audio_out_2"
    e2e_start_recording "$file" 2.5 "$name:audio_out_1" "$name:audio_out_2"
    e2e_start sequencer "$e2e_scratch/sequencer.log" jack_midiseq "$name-seq" 48000 24000 "$key" "$hold_samples"
    e2e_wait_until 10 "the sequencer's port" e2e_has_port "$name-seq:out"
    jack_connect "$name-seq:out" "$name:in"
    e2e_wait_for_exit "$(e2e_pid recorder)" 20 "the recorder"
    e2e_stop_pid "$(e2e_pid sequencer)"
    e2e_stop_pid "$(e2e_pid jalv)"
}

# Which of the candidates the recording plays: true when it is EXPECTED, clearly; fails when it is
# another; false when EXPECTED matches best but not clearly (a gap in the recording, as a dropped
# cycle of a busy server leaves), to be recorded again.
#     judge FILE EXPECTED CANDIDATE...
judge() {
    local file="$1" expected="$2" report status=0
    shift 2
    report="$("$burp_match" "$file" "$key" "$velocity" "$hold" "$expected" "$@" 2>&1)" || status=$?
    sed 's/^/   /' <<<"$report"
    case "$status" in
        0) return 0 ;;
        3) return 1 ;;
        *) e2e_fail "the plug-in did not play $expected" ;;
    esac
}

# True when a recording holds no sound: its loudest sample below -60 dB.
is_silent() { sox "$1" -n stat 2>&1 | awk '/^Maximum amplitude/ { m = $3 } END { exit ! (m < 0.001) }'; }

# Plays the first note with the controls and judges it, recording it again (up to three times in
# all) while the recording is silent or not clear.
#     play_and_judge NAME EXPECTED "CANDIDATE..." CONTROL...
play_and_judge() {
    local name="$1" expected="$2" attempt
    local -a candidates
    read -r -a candidates <<<"$3"
    shift 3
    for attempt in 1 2 3; do
        first_note "$e2e_scratch/$name-$attempt.wav" "$@"
        if is_silent "$e2e_scratch/$name-$attempt.wav"; then
            e2e_note "nothing heard (attempt $attempt of 3): the note came too late for the recording? recorded again"
            continue
        fi
        judge "$e2e_scratch/$name-$attempt.wav" "$expected" "${candidates[@]}" && return 0
        e2e_note "not clear (attempt $attempt of 3): a gap in the recording? recorded again"
    done
    e2e_fail "the plug-in did not clearly play $expected in three recordings"
}

# --- every burp type by its listed value ---------------------------------------------------------
type_candidates=()
while IFS=$'\t' read -r name value; do type_candidates+=("$name:type=$name"); done < <(listed_entries type)
while IFS=$'\t' read -r name value; do
    e2e_step "jalv: $(field type 3) set to $value, the value listed for $name"
    play_and_judge "type-$value" "$name" "${type_candidates[*]}" "type=$value"
done < <(listed_entries type)

# --- every knob at both ends of its range --------------------------------------------------------
ends=()
for end in lower upper; do
    column=4
    [ "$end" = upper ] && column=6
    controls=() settings=""
    for id in $knob_ids; do
        controls+=("$id=$(field "$id" "$column")")
        settings+="${settings:+,}$id=$(field "$id" "$column")"
    done
    ends+=("$end:$settings")
    declare "controls_$end=${controls[*]}"
done
for end in upper lower; do
    e2e_step "jalv: every knob at the $end end of its range"
    controls_var="controls_$end"
    # shellcheck disable=SC2086 # one control per word
    play_and_judge "knobs-$end" "$end" "${ends[*]} default" ${!controls_var}
done

e2e_stop_pid "$(e2e_pid jackd)"
echo "PASSED"
