#!/usr/bin/env bash
# The launcher through the desktop's accessibility stack: a session bus, the
# AT-SPI bus and registry, and a reader (python3-pyatspi) walking its tree and
# pressing a tool by its action, on Xvfb with IceWM.
# Usage: atspi.sh PATH-TO-QUENVAR
set -uo pipefail

here=$(dirname "$(realpath "$0")")
launcher=/usr/libexec/at-spi-bus-launcher
. "$here/../lib.sh"
command -v dbus-run-session >/dev/null || missing dbus-run-session
[ -x "$launcher" ] || missing "$launcher"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing python3-pyatspi

if [ -z "${QUENVAR_IN_SESSION:-}" ]; then
    exec env QUENVAR_IN_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi

quenvar=$(realpath "$1")
work=$(mktemp -d)

start_desktop Xvfb icewm xdotool xprop xwininfo
"$launcher" --launch-immediately >"$work/bus.log" 2>&1 &
bus=$!
trap 'kill $bus 2>/dev/null; end_desktop' EXIT

reader() { /usr/bin/python3 "$here/atspi.py" "$launcher_pid" "$1"; }

suite=$(make_suite suite)
if check "main window appears" launch "$suite" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LANG=zh_CN.UTF-8; then
    activate "$main"
    read -r first_tool _ < <(facts tool 0)
    read -r x y < <(on_screen "$main" Unit2 "$first_tool")
    xdotool mousemove "$x" "$y" mousemove $((x + 2)) $((y + 1))
    check "the tools are push buttons named and described; the title an image; the status line readable" reader tree
    xdotool key ctrl+a
    check "the About window is a frame with its picture named and described" reader about
    activate "$main"
    xdotool key F10 Return Down Return
    check "the Add window is a frame with its buttons and field" reader add
    activate "$main"
    read -r _ second_program < <(facts tool 1)
    check "Press on the second tool's picture" reader press
    check "ends the launcher" wait_for 10 launcher_ended
    check "having started its program, $second_program, in its folder" \
        wait_for 5 bash -c "[ \"\$(cat '$suite/started-$second_program' 2>/dev/null)\" = '$suite' ]"
    check "and nothing else" bash -c "[ \$(ls '$suite' | grep -c '^started-') -eq 1 ]"
fi

summary
