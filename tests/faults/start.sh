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
#   start.sh PATH-TO-QUENVAR wayland-only
#       started with a Wayland display only, where Qt's Wayland plugin is
#       missing: exit code 1 and a Chinese line naming the package to install.
#   Both in the Chinese locales of either encoding, the line in the locale's.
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

# The launcher fails to start, in the locale given, with the environment
# given (env's arguments): exit code 1, no core file, nothing left in its
# folder, and standard error beginning with one line in Chinese, in the
# locale's encoding, that holds the text given; that line, decoded, goes to
# $work/line.
start_failure() { # locale text env-arguments...
    local locale=$1 text=$2 charmap rc
    shift 2
    rm -rf "$work/run" && mkdir "$work/run"
    (cd "$work/run" && ulimit -c unlimited && exec env "$@" LC_ALL="$locale" "$quenvar" >"$work/stdout" 2>"$work/stderr")
    rc=$?
    charmap=$(LC_ALL=$locale locale charmap)
    echo "$locale, $*: exit code $rc; standard error ($charmap):"
    iconv -f "$charmap" -t UTF-8 "$work/stderr" >"$work/stderr.utf8" || fail "$locale: standard error is not in $charmap"
    cat "$work/stderr.utf8"
    [ "$rc" -eq 1 ] || fail "$locale: exit code $rc, not 1"
    head -n1 "$work/stderr.utf8" >"$work/line"
    grep -qP '^\S+ 无法启动：' "$work/line" || fail "$locale: the first line is not the launcher's own"
    grep -qF "$text" "$work/line" || fail "$locale: the first line does not hold \"$text\""
    [ -z "$(ls -A "$work/run")" ] || fail "$locale: files left behind: $(ls -A "$work/run")"
}
# The Chinese locales a user has, by their two encodings, into $start_locales.
chinese_locales() {
    local locale
    start_locales=
    for locale in zh_CN.UTF-8 zh_CN.GB18030; do
        if [ "$(LC_ALL=$locale locale charmap 2>/dev/null)" = "${locale#*.}" ]; then
            start_locales="$start_locales $locale"
        elif [ "${CI:-}" = true ]; then
            fail "the locale $locale is not installed"
        else
            echo "NOTE: no locale $locale here; its case is left out"
        fi
    done
}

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
    chinese_locales
    for locale in $start_locales; do
        start_failure "$locale" "无法打开显示器 $display，" DISPLAY="$display" QT_QPA_PLATFORM=
        grep -q "没有可以打开的显示器" "$work/line" || fail "$locale: the line does not say no display could be opened"
        [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "$locale: standard error is not one line"
    done
    echo "PASS"
    ;;
wayland-only)
    # A Wayland display and no X one, on a machine without qt6-wayland: its
    # plugins hidden in a private mount namespace, the other platforms left.
    needs_root "hiding Qt's Wayland plugin"
    command -v unshare >/dev/null || missing unshare
    platforms=$(ls -d /usr/lib/*/qt6/plugins/platforms 2>/dev/null | head -n1)
    [ -n "$platforms" ] || missing "Qt's platform plugins"
    mkdir "$work/platforms"
    cp "$platforms"/*.so "$work/platforms/"
    rm -f "$work/platforms"/libqwayland*
    printf '#!/bin/sh\nexec unshare -m --propagation private sh -c %s "%s"\n' \
        "'mount -t tmpfs none $platforms && cp \"$work/platforms\"/*.so $platforms/ && exec \"\$0\"'" \
        "$quenvar" >"$work/without-wayland"
    chmod 755 "$work/without-wayland"
    quenvar=$work/without-wayland
    chinese_locales
    for session in "XDG_SESSION_TYPE=wayland" "XDG_SESSION_TYPE=" "QT_QPA_PLATFORM=wayland"; do
        for locale in $start_locales; do
            start_failure "$locale" "qt6-wayland" -u DISPLAY WAYLAND_DISPLAY=quenvar-nothing-$$ "$session"
            grep -q "Wayland 显示器 quenvar-nothing-$$ " "$work/line" || fail "$locale, $session: the line does not name the display"
        done
    done
    echo "PASS"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
