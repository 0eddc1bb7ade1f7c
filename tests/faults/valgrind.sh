#!/usr/bin/env bash
# One run of the real launcher from start to end under valgrind's memcheck:
# started in a suite folder under a private Xvfb, ended by a click on the
# first tool's picture, whose fake tool then runs. No memory error and nothing
# definitely lost, except in third-party libraries (valgrind.supp).
# Usage: valgrind.sh PATH-TO-QUENVAR
set -uo pipefail
quenvar=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/../lib.sh"
start_fault_session

start_x
suite=$(make_suite suite)
# Copies of the launcher forked to start a program end without its other
# threads; their reports would be about those threads' memory, not leaks.
# Qt's regular expressions compile to machine code valgrind cannot follow.
start_launcher "$suite" env QT_ENABLE_REGEXP_JIT=0 valgrind --tool=memcheck --leak-check=full \
    --errors-for-leak-kinds=definite --show-leak-kinds=definite --error-exitcode=99 --num-callers=40 \
    --child-silent-after-fork=yes --suppressions="$here/valgrind.supp" --log-file="$work/memcheck.log"
wait_window 180
# The first tool's picture, in the client area below the menu bar.
read -r tool program < <(facts tool 0)
read -r x y < <(facts centre Unit2 "$tool")
read -r _ _ _ height < <(window_geometry "$main")
menu=$((height - main_client_height))
# The program's icon comes right after the first complete frame: the run
# then covers the whole start before the click.
wait_for 180 bash -c "xprop -id $main _NET_WM_ICON | grep -q 'Icon ('" || fail "no icon after the first frame"
xdotool mousemove --window "$main" $((x - 6)) $((menu + y - 8))
xdotool mousemove --window "$main" "$x" $((menu + y))
xdotool click 1
if ! wait_gone 180; then
    cat "$work/memcheck.log"
    fail "the launcher did not end after the click"
fi
echo "exit code: $ended_with"
sed -n '/HEAP SUMMARY/,$p' "$work/memcheck.log"
if [ "$ended_with" -ne 0 ]; then
    cat "$work/memcheck.log"
    fail "memcheck found errors (exit code $ended_with)"
fi
[ -s "$suite/started-$program" ] || fail "the click did not start $program"
grep -qE "definitely lost: 0 bytes|All heap blocks were freed" "$work/memcheck.log" || fail "memcheck checked no leaks"
echo "PASS"
