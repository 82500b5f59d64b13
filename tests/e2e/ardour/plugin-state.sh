# Sourced by the Ardour tests: the instrument's own state in a saved Ardour snapshot.

# Writes the lines of the saved-state tool for the plug-in's state in DIR/SNAPSHOT.ardour into FILE.
#     ardour_plugin_state lv2|vst3 SAVED_STATE DIR SNAPSHOT FILE
ardour_plugin_state() {
    local format="$1" saved_state="$2" dir="$3" snapshot="$3/$4.ardour" out="$5" block="$5.block" processor state_dir
    [ -f "$snapshot" ] || e2e_fail "no snapshot $snapshot"
    if [ "$format" = lv2 ]; then
        # Ardour keeps an LV2 plug-in's state in plugins/PROCESSOR-ID/STATE-DIR/state.ttl,
        processor="$(sed -n 's/.*<Processor id="\([0-9]*\)" name="Schluerforgel".* type="lv2".*/\1/p' "$snapshot")"
        state_dir="$(sed -n 's/.*<lv2 .*state-dir="\([^"]*\)".*/\1/p' "$snapshot")"
        { [ -n "$processor" ] && [ -n "$state_dir" ]; } || e2e_fail "$4.ardour names no state of the LV2 plug-in"
        sed -n 's/.*StateString> "\([^"]*\)".*/\1/p' "$dir/plugins/$processor/$state_dir/state.ttl" >"$block"
    else
        # and a VST3 plug-in's state as base64 in the snapshot itself.
        sed -n 's:.*<chunk>\([^<]*\)</chunk>.*:\1:p' "$snapshot" | base64 -d >"$block" ||
            e2e_fail "$4.ardour holds no readable state of the VST3 plug-in"
    fi
    "$saved_state" --block "$block" >"$out" || e2e_fail "no state of the instrument in $4.ardour: $(cat "$out")"
}
