#!/usr/bin/env bash
# The launcher takes no command-line arguments, the toolkit's own options
# among them: started with each under Xvfb, its window shows what it shows
# without, under its own caption, at its own place and size, on this display.
# Usage: arguments.sh PATH-TO-QUENVAR
set -uo pipefail

quenvar=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
. "$here/../lib.sh"
for tool in Xvfb xdotool xprop xwininfo; do
    command -v "$tool" >/dev/null || missing "$tool"
done
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || missing python3-xlib
trap end_desktop EXIT
start_xvfb "$work" || exit 1
suite=$(make_suite suite)

start_with() { # arguments...
    (cd "$suite" && exec "$quenvar" "$@" >"$work/launcher.log" 2>&1) &
    launcher_pid=$!
    main=
    wait_for 10 main_window_up || { echo "no window named Quenvar; log:"; cat "$work/launcher.log"; return 1; }
}
pixels() { /usr/bin/python3 "$here/window-pixels.py" "$main" 2>/dev/null; }
# The window drawn and unchanged since the last look.
settled() {
    local now
    now=$(pixels) || return 1
    [ "$now" != blank ] && [ "$now" = "${last:-}" ] && return 0
    last=$now
    return 1
}
shows() { [ "$(pixels)" = "$1" ]; }
placed_as() { [ "$(window_geometry "$main")" = "$1" ] || { echo "window at $(window_geometry "$main"), not $1"; return 1; }; }
close_launcher() {
    /usr/bin/python3 "$here/wm-close.py" "$main"
    wait_launcher_exit && exit_code_is 0
}

# The pointer away from the window: nothing it would point at changes a look.
xdotool mousemove 0 0
check "started without arguments, the window appears" start_with || exit 1
last=
check "and is drawn" wait_for 10 settled
plain=$last
geometry=$(window_geometry "$main")
check "it closes" close_launcher

# Each option as the toolkit reads it: mirrored layout, a caption, a style,
# a place and size, another platform or display, a title bar of another name.
options=(
    "-reverse"
    "-qwindowtitle Foo"
    "-style windows"
    "-qwindowgeometry 200x100+5+5"
    "-geometry 200x100+5+5"
    "-platform offscreen"
    "-display :1999"
    "-name other"
)
for option in "${options[@]}"; do
    # shellcheck disable=SC2086 # an option and its value, as a user types them
    if check "$option: the window appears, named Quenvar" start_with $option; then
        check "$option: it shows what it shows without" wait_for 10 shows "$plain"
        check "$option: at the same place and size" placed_as "$geometry"
        check "$option: of class quenvar" bash -c "xprop -id '$main' WM_CLASS | grep -q '\"quenvar\", \"Quenvar\"'"
        check "$option: it closes with 0" close_launcher
    fi
    stop_launcher
done

summary
