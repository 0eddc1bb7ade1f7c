#!/usr/bin/env bash
# The X server going away under the running launcher: the launcher must end
# by itself, not by a signal, and say why on standard error.
# Usage: xgone.sh PATH-TO-QUENVAR
set -uo pipefail
quenvar=$(realpath "$1")
. "$(dirname "$(realpath "$0")")/../lib.sh"
start_fault_session

start_x
start_launcher "$(make_suite suite)"
wait_window 30
kill "$xvfb"
wait "$xvfb" 2>/dev/null
xvfb=
wait_gone 30 || fail "the launcher still runs 30 s after the X server went away"
echo "exit code: $ended_with"
echo "standard error:"
cat "$work/stderr"
[ "$ended_with" -lt 128 ] || fail "the launcher was ended by signal $((ended_with - 128))"
[ -s "$work/stderr" ] || fail "nothing on standard error"
grep -qi "X11 connection broke\|X server\|display" "$work/stderr" || fail "standard error does not say the display went away"
if ls "$work/suite" | grep -q '^started-'; then fail "a tool was started"; fi
echo "PASS"
