#!/usr/bin/env bash
# The standalone application meets a damaged settings file: it must start with the default
# parameters, keep running, and on a normal exit (its window closed) write a valid state again.
#
#   standalone-settings.sh <scenario> <application> <settings-probe> <close-window>
#
# Scenarios: missing, truncated, not-xml, state-not-base64, state-junk-bytes, state-other-plugin,
# deep-nesting and self-referring-entity (files the framework's reader cannot take safely, which
# are set aside as Schluerforgel.settings.unreadable), and valid-state, which shows that a good
# state does survive the same round.
set -euo pipefail

if [ "$#" -ne 4 ]; then
    echo "usage: $0 <scenario> <application> <settings-probe> <close-window>" >&2
    exit 2
fi
scenario=$1
app=$2
probe=$3
closer=$4

# A display of our own, so that this window never takes the focus from other tests' windows. It
# keeps its atoms between clients (-noreset), as a display with a window manager does.
if [ -z "${SCHLUERFORGEL_OWN_DISPLAY:-}" ]; then
    export SCHLUERFORGEL_OWN_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi
"$closer" prepare

work=$(mktemp -d)
app_pid=""
cleanup() {
    if [ -n "$app_pid" ]; then
        kill -9 "$app_pid" 2>/dev/null || true
    fi
    if [ -n "$work" ] && [ -d "$work" ]; then
        rm -rf -- "$work"
    fi
}
trap cleanup EXIT

export HOME="$work/home"
mkdir -p "$HOME/.config"
settings="$HOME/.config/Schluerforgel.settings"
expected=()
set_aside=0

case "$scenario" in
    missing)
        ;;
    truncated)
        "$probe" write "$settings" pressure=0.9 gain=-6
        size=$(stat -c %s "$settings")
        truncate -s $((size / 2)) "$settings"
        ;;
    not-xml)
        printf '\x00\x01\xffNot a settings file\n\x89PNG\r\n' > "$settings"
        ;;
    state-not-base64)
        printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
            '<PROPERTIES><VALUE name="filterState" val="%%%% this is not a state %%%%"/></PROPERTIES>' > "$settings"
        ;;
    state-junk-bytes)
        "$probe" write-raw "$settings" "VC2!garbage behind a familiar header, then nothing of use"
        ;;
    state-other-plugin)
        "$probe" write-raw "$settings" "<?xml version=\"1.0\"?><OTHERSYNTH><PARAM id=\"gain\" value=\"-20\"/></OTHERSYNTH>"
        ;;
    deep-nesting)
        { printf '<?xml version="1.0" encoding="UTF-8"?><PROPERTIES>'
          head -c 300000 /dev/zero | tr '\0' 'x' | sed 's/x/<a>/g'; } > "$settings"
        set_aside=1
        ;;
    self-referring-entity)
        printf '%s' '<!DOCTYPE PROPERTIES [<!ENTITY e "&e;">]><PROPERTIES><VALUE name="x" val="&e;"/></PROPERTIES>' > "$settings"
        set_aside=1
        ;;
    valid-state)
        "$probe" write "$settings" pressure=0.9 gain=-6 type=2
        expected=(pressure=0.9 gain=-6 type=2)
        ;;
    *)
        echo "unknown scenario: $scenario" >&2
        exit 2
        ;;
esac

"$app" > "$work/app.log" 2>&1 &
app_pid=$!

# It has to come up and stay up.
sleep 3.5
if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "the application ended within 3.5 s; its output:" >&2
    cat "$work/app.log" >&2
    exit 1
fi

windows=$(timeout 20 xdotool search --sync --all --pid "$app_pid" --name '^Schluerforgel$' || true)
window=${windows%%$'\n'*}
if [ -z "$window" ]; then
    echo "no main window found" >&2
    exit 1
fi

# Close the window as a user would; the application saves its state and ends by itself. A busy
# machine can keep it from seeing the close at once: it is asked again every 20 s, for a minute.
"$closer" "$window"
status=0
for tick in $(seq 1 600); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        break
    fi
    if [ $((tick % 200)) -eq 0 ]; then
        "$closer" "$window" || true
    fi
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    echo "the application did not end within a minute after its window was closed" >&2
    exit 1
fi
wait "$app_pid" || status=$?
app_pid=""
if [ "$status" -ne 0 ]; then
    echo "the application ended with status $status; its output:" >&2
    cat "$work/app.log" >&2
    exit 1
fi

"$probe" check "$settings" "${expected[@]}"
if [ "$set_aside" = 1 ] && [ ! -f "$settings.unreadable" ]; then
    echo "the unreadable settings file was not set aside" >&2
    exit 1
fi
echo "$scenario: started, kept running, saved a valid state"
