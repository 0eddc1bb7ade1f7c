#!/usr/bin/env bash
# Real starts of the launcher that once went wrong.
#   start.sh PATH-TO-QUENVAR closed-descriptors [STARTS]
#       started with descriptors 0, 1 and 2 closed, under a private Xvfb,
#       STARTS times (30 unless given, every other one on two processors):
#       each start must show the main window and end with exit code 0 when
#       the window is closed.
#   start.sh PATH-TO-QUENVAR no-display
#       started with DISPLAY naming a display no server answers on: exit
#       code 1, a Chinese line naming the display, no abort and no core file.
set -uo pipefail
quenvar=$(realpath "$1")
mode=$2
starts=${3:-30}
here=$(dirname "$(realpath "$0")")
. "$here/../lib.sh"
start_fault_session

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || missing "$tool"
done
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || missing python3-xlib

case $mode in
closed-descriptors)
    start_x
    suite=$(make_suite suite)
    # Without XDG_RUNTIME_DIR (as from cron) the toolkit warns while it
    # starts; the fault showed in one start in five on two processors.
    unset XDG_RUNTIME_DIR
    two=$(/usr/bin/python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
    for ((i = 1; i <= starts; i++)); do
        pin=()
        ((i % 2)) && pin=(taskset -c "$two")
        (cd "$suite" && exec "${pin[@]}" "$quenvar" <&- >&- 2>&-) &
        launcher_pid=$!
        wait_window 15
        /usr/bin/python3 "$here/../e2e/wm-close.py" "$main"
        wait_gone 15 || fail "start $i: the launcher did not end after its window was closed"
        [ "$ended_with" -eq 0 ] || fail "start $i: exit code $ended_with"
    done
    echo "PASS: $starts starts with descriptors 0-2 closed, each showed its window and ended with 0"
    ;;
no-display)
    # A display number with neither a socket nor a lock file: no server.
    display=
    for ((n = 990; n > 900; n--)); do
        if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
            display=:$n
            break
        fi
    done
    [ -n "$display" ] || fail "no free display number"
    mkdir "$work/run"
    (cd "$work/run" && ulimit -c unlimited && DISPLAY=$display QT_QPA_PLATFORM= \
        exec "$quenvar" >"$work/stdout" 2>"$work/stderr")
    rc=$?
    echo "exit code: $rc"
    echo "standard error:"
    cat "$work/stderr"
    [ "$rc" -eq 1 ] || fail "exit code $rc, not 1"
    [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "standard error is not one line"
    grep -q "无法打开显示器 $display，" "$work/stderr" || fail "standard error does not name display $display"
    grep -q "没有可以打开的显示器" "$work/stderr" || fail "standard error does not say no display could be opened"
    [ -z "$(ls -A "$work/run")" ] || fail "files left behind: $(ls -A "$work/run")"
    echo "PASS"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
