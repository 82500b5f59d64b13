# shellcheck shell=bash disable=SC2034 # e2e_exit_code is read by the scripts that source this file
# Shared by the end-to-end scripts (sourced, not run): a scratch folder, background processes
# that are always stopped again by their own PID, a private JACK server, and small helpers for
# waiting with a deadline.
#
# A script starts with
#     source "$(dirname "$0")/e2e-common.sh"
#     e2e_begin SECONDS "$@"
# which re-runs it under `timeout`, so that no run can last longer than SECONDS.

e2e_scratch=""
e2e_exit_code=0 # of the last process e2e_wait_for_exit saw end
e2e_pids=()
e2e_names=()

e2e_step() { echo "== $*"; }
e2e_note() { echo "   $*"; }
e2e_fail() { echo "FAILED: $*" >&2; exit 1; }

# Fails unless every tool is installed; names the Debian package that brings it.
e2e_require() {
    local tool package
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            case "$tool" in
                jackd | jack_*) package=jackd2 ;;
                lv2ls | lv2info) package=lilv-utils ;;
                lv2_validate) package=lv2-dev ;;
                sord_validate) package=sordi ;;
                import | convert) package=imagemagick ;;
                Xvfb) package=xvfb ;;
                ardour7-*) package=ardour ;;
                soxi) package=sox ;;
                base64 | join) package=coreutils ;;
                *) package="$tool" ;;
            esac
            e2e_fail "needs $tool (Debian package $package)"
        fi
    done
}

# Starts a command in the background with its output in LOG; remembers it under NAME.
#     e2e_start NAME LOG COMMAND...
e2e_start() {
    local name="$1" log="$2"
    shift 2
    "$@" >"$log" 2>&1 </dev/null &
    e2e_pids+=("$!")
    e2e_names+=("$name")
}

# The PID of a process started under NAME (the latest one).
e2e_pid() {
    local i
    for ((i = ${#e2e_pids[@]} - 1; i >= 0; i--)); do
        if [ "${e2e_names[$i]}" = "$1" ]; then
            echo "${e2e_pids[$i]}"
            return 0
        fi
    done
    return 1
}

e2e_forget() {
    local i
    for i in "${!e2e_pids[@]}"; do
        if [ "${e2e_pids[$i]}" = "$1" ]; then
            unset 'e2e_pids[i]' 'e2e_names[i]'
        fi
    done
    e2e_pids=("${e2e_pids[@]}")
    e2e_names=("${e2e_names[@]}")
}

e2e_alive() { kill -0 "$1" 2>/dev/null; }

# Stops one process by its PID: asks with SIGTERM, insists with SIGKILL after SECONDS (default 5).
e2e_stop_pid() {
    local pid="$1" patience="${2:-5}" deadline
    if e2e_alive "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        deadline=$((SECONDS + patience))
        while e2e_alive "$pid" && [ "$SECONDS" -lt "$deadline" ]; do
            sleep 0.1
        done
        if e2e_alive "$pid"; then
            echo "   process $pid did not stop on SIGTERM; killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    wait "$pid" 2>/dev/null || true
    e2e_forget "$pid"
}

# Waits until the process ends by itself, at most SECONDS; sets e2e_exit_code. Fails on time-out.
e2e_wait_for_exit() {
    local pid="$1" seconds="$2" what="$3" deadline
    deadline=$((SECONDS + seconds))
    while e2e_alive "$pid" && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.1
    done
    e2e_alive "$pid" && e2e_fail "$what did not end within $seconds s"
    e2e_exit_code=0
    wait "$pid" || e2e_exit_code=$?
    e2e_forget "$pid"
}

# Runs COMMAND every tenth of a second until it succeeds, at most SECONDS. Fails on time-out.
#     e2e_wait_until SECONDS DESCRIPTION COMMAND...
e2e_wait_until() {
    local seconds="$1" what="$2" deadline
    shift 2
    deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "gave up waiting for $what after $seconds s"
        sleep 0.1
    done
}

e2e_cleanup() {
    local status=$? i log
    trap - EXIT INT TERM
    set +e
    for ((i = ${#e2e_pids[@]} - 1; i >= 0; i--)); do
        e2e_stop_pid "${e2e_pids[$i]}"
    done
    if [ "$status" -ne 0 ] && [ -n "$e2e_scratch" ]; then
        for log in "$e2e_scratch"/*.log; do
            [ -s "$log" ] || continue
            echo "---- last lines of $(basename "$log")"
            tail -n 25 "$log"
        done
    fi
    if [ -n "$e2e_scratch" ] && [ -d "$e2e_scratch" ]; then
        case "$e2e_scratch" in
            */schluerforgel-e2e.*)
                if [ -n "${SCHLUERFORGEL_E2E_KEEP:-}" ]; then
                    echo "   kept $e2e_scratch"
                else
                    rm -rf -- "$e2e_scratch"
                fi
                ;;
        esac
    fi
    exit "$status"
}

# Bounds the script's run time, makes its scratch folder and arranges for the clean-up.
e2e_begin() {
    local limit="$1"
    shift
    if [ -z "${SCHLUERFORGEL_E2E_LIMITED:-}" ]; then
        export SCHLUERFORGEL_E2E_LIMITED="$limit"
        exec timeout --kill-after=15 "$limit" bash "$0" "$@"
    fi
    e2e_scratch="$(mktemp -d "${TMPDIR:-/tmp}/schluerforgel-e2e.XXXXXX")"
    trap e2e_cleanup EXIT
    trap 'echo "stopped by a signal" >&2; exit 143' INT TERM
    e2e_note "working in $e2e_scratch; giving up after $limit s"
}

# A dummy JACK server (no sound card) under a name of its own, so parallel runs never meet.
# Clients started from here on find it through JACK_DEFAULT_SERVER and never start another one.
e2e_start_jack() {
    export JACK_DEFAULT_SERVER="schluerforgel-e2e-$$"
    export JACK_NO_START_SERVER=1
    export JACK_NO_AUDIO_RESERVATION=1
    e2e_start jackd "$e2e_scratch/jackd.log" jackd --no-realtime -d dummy -r 48000 -p 1024
    timeout 20 jack_wait --wait --timeout 15 >/dev/null 2>&1 || e2e_fail "the JACK server did not start"
    e2e_note "JACK server $JACK_DEFAULT_SERVER runs at 48000 Hz"
}

e2e_has_port() { jack_lsp 2>/dev/null | grep -qxF "$1"; }

# True when the two ports are connected.
e2e_connected() { jack_lsp -c "$1" 2>/dev/null | grep -qxF "   $2"; }

# Records PORTS into FILE for SECONDS with jack_rec (started as process "recorder"), and returns
# once the recorder listens to all of them.
#     e2e_start_recording FILE SECONDS PORT...
e2e_start_recording() {
    local file="$1" seconds="$2" port
    shift 2
    e2e_start recorder "$e2e_scratch/recorder.log" jack_rec -f "$file" -d "$seconds" "$@"
    for port in "$@"; do
        e2e_wait_until 10 "the recorder to listen to $port" e2e_recorder_listens "$port"
    done
}

e2e_recorder_listens() { jack_lsp -c "$1" 2>/dev/null | grep -q '^   jackrec:'; }

# Runs the recording check (the tool, then its arguments) and shows what it heard.
e2e_check_recording() {
    local tool="$1" report status=0
    shift
    report="$("$tool" "$@" 2>&1)" || status=$?
    sed 's/^/   /' <<<"$report"
    [ "$status" -eq 0 ] || e2e_fail "the recording does not sound as played"
}
