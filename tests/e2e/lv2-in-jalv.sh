#!/usr/bin/env bash
# The LV2 plug-in in a real LV2 host: lilv's tools find it by its URI, jalv runs it as a JACK
# client on a dummy JACK server, jack_midiseq plays a loop of three keys into it, and every burp
# in the recording of its output must sound at its key's pitch. jalv also lists the twelve
# parameters as the host's controls.
#
#     lv2-in-jalv.sh BUNDLE URI RECORDING_CHECK
set -euo pipefail
source "$(dirname "$0")/e2e-common.sh"
e2e_begin 150 "$@"

[ "$#" -eq 3 ] || e2e_fail "usage: lv2-in-jalv.sh BUNDLE URI RECORDING_CHECK"
bundle="$1"
uri="$2"
recording_check="$3"

[ -f "$bundle/manifest.ttl" ] || e2e_fail "no LV2 bundle at $bundle"
e2e_require jackd jack_wait jack_lsp jack_connect jack_rec jack_midiseq jalv lv2ls lv2info

# Hosts find the plug-in through LV2_PATH; nothing else is on it.
LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"
export LV2_PATH

readonly parameters="cellar fizz gain length mode opening pressure release roughness throat type vowel"

# --- what lilv sees -------------------------------------------------------------------------
e2e_step "lv2ls and lv2info"
lv2ls >"$e2e_scratch/lv2ls.log" 2>&1 || e2e_fail "lv2ls failed"
grep -qxF "$uri" "$e2e_scratch/lv2ls.log" || e2e_fail "lv2ls does not list $uri"
e2e_note "lv2ls lists $uri"

info="$e2e_scratch/lv2info.log"
lv2info "$uri" >"$info" 2>&1 || e2e_fail "lv2info failed"
grep -qE '^\s+Name:\s+Schluerforgel$' "$info" || e2e_fail "lv2info shows another name"
grep -qE '^\s+Class:\s+Instrument Plugin$|^\s+Class:\s+Plugin$' "$info" || e2e_fail "lv2info shows no plug-in class"
audio_outputs="$(grep -A2 -E '^\s+Port [0-9]+:$' "$info" | grep -c 'lv2core#AudioPort' || true)"
[ "$audio_outputs" -eq 2 ] || e2e_fail "lv2info shows $audio_outputs audio ports instead of the stereo output"
grep -q 'atom#AtomPort' "$info" || e2e_fail "lv2info shows no event input for MIDI"
# The maker's address is a mail address, not a file in the bundle.
grep -qE '^\s+Author Email:\s+mailto:[^@/ ]+@[^@/ ]+$' "$info" ||
    e2e_fail "lv2info shows the author's email as $(grep -E 'Author Email' "$info" || echo nothing)"
# The framework describes the parameters as patch parameters of the plug-in, not as control
# ports: lv2info lists only the framework's own control ports (latency out; free-wheeling and
# enabled in).
control_inputs="$(awk '/^\tPort [0-9]+:$/ { port = 1; control = 0 } port && /lv2core#ControlPort/ { control = 1 }
                     port && control && /lv2core#InputPort/ { n++; port = 0 } END { print n + 0 }' "$info")"
e2e_note "lv2info: 2 audio outputs, an event input, $control_inputs control input ports of the framework"

# --- the TTL against the LV2 vocabularies -----------------------------------------------------
if command -v lv2_validate >/dev/null 2>&1 && command -v sord_validate >/dev/null 2>&1; then
    e2e_step "lv2_validate"
    lv2_validate "$bundle"/*.ttl >"$e2e_scratch/lv2_validate.log" 2>&1 || true
    # One line per complaint: the message and the triple it is about.
    awk '/^error:|^warning:/ { if (c) print c; c = $0; next } /^Found / { next } c && NF { c = c " | " $1 }
         END { if (c) print c }' \
        "$e2e_scratch/lv2_validate.log" >"$e2e_scratch/lv2_validate-complaints.txt"
    # What every plug-in made with this version of the framework gets from its TTL writer.
    grep -vE 'doap#(maintainer|release)|ui#noUserResize|options#interface|lv2core#portProperty \| http://lv2plug.in/ns/lv2core#enumeration|schluerforgel:Program' \
        "$e2e_scratch/lv2_validate-complaints.txt" >"$e2e_scratch/lv2_validate-new.txt" || true
    sed 's/^/   known: /' "$e2e_scratch/lv2_validate-complaints.txt"
    if [ -s "$e2e_scratch/lv2_validate-new.txt" ]; then
        sed 's/^/   NEW: /' "$e2e_scratch/lv2_validate-new.txt"
        e2e_fail "lv2_validate finds problems beyond the framework's known ones"
    fi
else
    e2e_note "lv2_validate or sord_validate (Debian packages lv2-dev, sordi) missing: TTL not validated"
fi

# --- jalv -----------------------------------------------------------------------------------
e2e_step "jalv on a dummy JACK server"
e2e_start_jack

# jalv's console reads commands from its standard input and quits when it closes: it gets a pipe
# that this script holds open on descriptor 3.
commands="$e2e_scratch/jalv-commands"
mkfifo "$commands"
stdbuf -oL jalv -n burp-lv2 "$uri" <"$commands" >"$e2e_scratch/jalv.log" 2>&1 &
e2e_pids+=("$!")
e2e_names+=(jalv)
exec 3>"$commands"
e2e_wait_until 20 "jalv's ports" e2e_has_port "burp-lv2:audio_out_2"
e2e_has_port "burp-lv2:in" || e2e_fail "jalv shows no MIDI input port"

echo "controls" >&3
e2e_wait_until 10 "jalv's list of controls" grep -q "schluerforgel_vowel = " "$e2e_scratch/jalv.log"
listed="$(grep -oE 'schluerforgel_[a-z]+ = ' "$e2e_scratch/jalv.log" | sed 's/schluerforgel_//; s/ = //' | sort -u | xargs)"
[ "$listed" = "$parameters" ] || e2e_fail "jalv lists the controls '$listed' instead of '$parameters'"
e2e_note "jalv lists twelve controls: $listed"

# A loop of four seconds: A2, A3 and C5, each held for half a second, so that the release and the
# cellar's tail of one burp have died away well before the next begins.
e2e_step "jack_midiseq plays A2, A3, C5 in a loop"
loop_keys=(45 57 72)
recording="$e2e_scratch/jalv.wav"
e2e_start_recording "$recording" 10 burp-lv2:audio_out_1 burp-lv2:audio_out_2
e2e_start sequencer "$e2e_scratch/sequencer.log" \
    jack_midiseq burp-seq 192000 24000 45 24000 84000 57 24000 144000 72 24000
e2e_wait_until 10 "the sequencer's port" e2e_has_port "burp-seq:out"
jack_connect burp-seq:out burp-lv2:in
e2e_wait_for_exit "$(e2e_pid recorder)" 25 "the recorder"
e2e_check_recording "$recording_check" --loop "$recording" "${loop_keys[@]}"

e2e_stop_pid "$(e2e_pid sequencer)"

e2e_step "closing jalv"
exec 3>&-
e2e_wait_for_exit "$(e2e_pid jalv)" 15 "jalv after its input closed"
[ "$e2e_exit_code" -eq 0 ] || e2e_fail "jalv ended with exit code $e2e_exit_code"
e2e_stop_pid "$(e2e_pid jackd)"
echo "PASSED"
