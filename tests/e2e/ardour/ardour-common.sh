# Sourced by the Ardour tests (after e2e-common.sh): Ardour in a home of its own that sees only the
# plug-in under test, and the instrument's own state in a saved Ardour snapshot.

readonly ardour_vst3_scanner=/usr/lib/ardour7/ardour-vst3-scanner

# Checks the bundle and the tools, then gives Ardour a home, configuration and caches in the
# scratch folder and plug-in paths on which nothing but this bundle lies. Untranslated and with a
# decimal point: Ardour names its undo steps in the user's language, and the one that makes it
# stretch the session range over a new region is matched by its name.
#     ardour_prepare lv2|vst3 BUNDLE
ardour_prepare() {
    local format="$1" bundle="$2" bundle_dir
    case "$format" in
        lv2) [ -f "$bundle/manifest.ttl" ] || e2e_fail "no LV2 bundle at $bundle" ;;
        vst3) [ -d "$bundle/Contents" ] || e2e_fail "no VST3 bundle at $bundle" ;;
        *) e2e_fail "unknown plug-in format $format" ;;
    esac
    e2e_require ardour7-lua base64
    [ "$format" != vst3 ] || [ -x "$ardour_vst3_scanner" ] ||
        e2e_fail "needs $ardour_vst3_scanner (Debian package ardour)"

    export HOME="$e2e_scratch/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"

    bundle_dir="$(cd "$(dirname "$bundle")" && pwd)"
    export LV2_PATH="$e2e_scratch/no-lv2" VST3_PATH="$e2e_scratch/no-vst3"
    if [ "$format" = lv2 ]; then LV2_PATH="$bundle_dir"; else VST3_PATH="$bundle_dir"; fi
    export LC_ALL=C
}

# Ardour knows a VST3 plug-in from its scan cache, which its scanner writes (the GUI runs it when it
# scans for plug-ins); the Lua tool only reads the cache. Give the bundle by its absolute path: the
# cache keeps the path, and Ardour looks the plug-in up by it.
#     ardour_scan_vst3 BUNDLE
ardour_scan_vst3() {
    local cache
    e2e_step "ardour-vst3-scanner"
    e2e_start scanner "$e2e_scratch/scanner.log" env LD_LIBRARY_PATH=/usr/lib/ardour7 "$ardour_vst3_scanner" "$1"
    e2e_wait_for_exit "$(e2e_pid scanner)" 60 "the VST3 scanner"
    [ "$e2e_exit_code" -eq 0 ] || e2e_fail "the VST3 scanner ended with exit code $e2e_exit_code"
    cache="$(grep -l 'name="Schluerforgel"' "$XDG_CACHE_HOME"/ardour7/vst/*.v3i 2>/dev/null | head -n 1 || true)"
    [ -n "$cache" ] || e2e_fail "the scanner wrote no cache entry for Schluerforgel"
    e2e_note "cached: $(grep -o '<VST3Info [^>]*category="[^"]*"' "$cache" | sed 's/<VST3Info //')"
}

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
