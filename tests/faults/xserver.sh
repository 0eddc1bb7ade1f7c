#!/usr/bin/env bash
# Helpers for the fault tests that run the real launcher under a private
# Xvfb: start_x, start_launcher FOLDER [COMMAND PREFIX...], wait_window,
# wait_gone PID SECONDS.
. "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
work=$(mktemp -d)
launcher=

cleanup() {
    [ -n "$launcher" ] && kill -9 "$launcher" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

start_x() {
    start_xvfb "$work" || fail "no X server"
}

start_launcher() { # folder [command prefix...]
    local dir=$1
    shift
    (cd "$dir" && exec "$@" "$quenvar" >"$work/stdout" 2>"$work/stderr") &
    launcher=$!
}

# Whether the private server still runs and answers, for a failure's message.
x_state() {
    local alive=no answers=no
    kill -0 "$xvfb" 2>/dev/null && alive=yes
    xdpyinfo >/dev/null 2>&1 && answers=yes
    echo "X server $DISPLAY (pid $xvfb): running $alive, answering $answers; its log: $(cat "$work/xvfb.log")"
}

main_window=
wait_window() { # seconds
    local deadline=$((SECONDS + $1))
    until main_window=$(xdotool search --onlyvisible --name '^Quenvar$' 2>/dev/null | head -n1) && [ -n "$main_window" ]; do
        kill -0 "$launcher" 2>/dev/null || fail "the launcher ended before its window showed: $(cat "$work/stderr")
$(x_state)"
        [ "$SECONDS" -lt "$deadline" ] || fail "no main window after $1 s"
        sleep 0.2
    done
}

# Waits for the launcher to end; its exit code is then in $launcher_rc.
launcher_rc=
wait_gone() { # seconds
    local deadline=$((SECONDS + $1))
    while kill -0 "$launcher" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
    wait "$launcher"
    launcher_rc=$?
    launcher=
}
