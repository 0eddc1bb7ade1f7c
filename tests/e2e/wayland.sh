#!/usr/bin/env bash
# The launcher on a Wayland desktop with XWayland beside it (Weston, headless):
# with no platform chosen it takes X11, where its windows are placed, framed
# and announced as designed, and the programs it starts inherit no choice.
# Usage: wayland.sh PATH-TO-QUENVAR
set -uo pipefail

quenvar=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
. "$here/../lib.sh"

for program in weston Xwayland xdotool xprop xwininfo; do
    command -v "$program" >/dev/null || missing "$program"
done

weston_pid=
cleanup() {
    stop_launcher
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

unset QT_QPA_PLATFORM QT_SCALE_FACTOR DISPLAY
export LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime" XDG_SESSION_TYPE=wayland
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
socket=quenvar-$$
weston --backend=headless-backend.so --use-pixman --socket="$socket" --xwayland --log="$work/weston.log" \
    >/dev/null 2>&1 &
weston_pid=$!
xwayland_display() { sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" 2>/dev/null | head -n1; }
check "Weston comes up with XWayland" wait_for 30 bash -c "[ -S '$XDG_RUNTIME_DIR/$socket' ] && grep -q 'xserver listening' '$work/weston.log'" ||
    { cat "$work/weston.log"; summary; exit 1; }
export WAYLAND_DISPLAY=$socket DISPLAY=$(xwayland_display)

# Each fake tool writes down its environment.
suite="$work/suite"
mkdir -p "$suite"
for tool in $tools; do
    printf '#!/bin/sh\nenv > "started-%s"\n' "$tool" >"$suite/$tool"
    chmod +x "$suite/$tool"
done
read -r _ first_program < <(facts tool 0)

if check "the main window is an X11 window" launch "$suite"; then
    check "shown through XWayland" xprop -id "$main" WM_CLASS
    # The compositor gives a new window the focus; the first tool has the
    # launcher's.
    xdotool key Return
    check "Enter starts the first tool" wait_for 10 test -s "$suite/started-$first_program"
    check "the launcher ends" wait_launcher_exit
    check "with exit code 0" exit_code_is 0
    check "the tool inherits no platform choice" bash -c "! grep -q '^QT_QPA_PLATFORM=' '$suite/started-$first_program'"
    check "and the Wayland session as it was" grep -qx "WAYLAND_DISPLAY=$socket" "$suite/started-$first_program"
fi

# A platform the user chose is left alone: Wayland itself, no X11 window.
if ls /usr/lib/*/qt6/plugins/platforms/libqwayland* >/dev/null 2>&1; then
    (cd "$suite" && exec env QT_QPA_PLATFORM=wayland "$quenvar" >"$suite/launcher.log" 2>&1) &
    launcher_pid=$!
    check "with QT_QPA_PLATFORM=wayland the launcher runs" wait_for 10 bash -c "grep -q libqwayland /proc/$launcher_pid/maps 2>/dev/null"
    check "and shows no X11 window" bash -c "! xdotool search --class quenvar >/dev/null 2>&1"
    stop_launcher
fi

summary
