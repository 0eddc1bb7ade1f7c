#!/usr/bin/env bash
# The launcher on a desktop with a task bar (IceWM under Xvfb): the Add and
# About windows and the message boxes go with the main window, on the task bar
# and when it is minimised.
# Usage: icewm.sh PATH-TO-QUENVAR
set -uo pipefail

here=$(dirname "$(realpath "$0")")
. "$here/../lib.sh"
launcher_on_desktop "$1"
command -v setxkbmap >/dev/null || missing setxkbmap

allowed() { has_atom "$1" _NET_WM_ALLOWED_ACTIONS "_NET_WM_ACTION_$2"; }
not_allowed() { ! allowed "$@"; }
# Restores the minimised main window as a user does: a click on its button,
# the task bar's only one.
restore_from_task_bar() {
    local pane button x y w h
    pane=$(task_pane) || return 1
    for button in $(xwininfo -tree -id "$pane" | awk '$1 ~ /^0x/ { print $1 }'); do
        mapped "$button" || continue
        read -r x y w h < <(window_geometry "$button")
        xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
        return 0
    done
    echo "no task-bar button"
    return 1
}
box_of_main() { main_box=$(quenvar_window_besides "$main"); }

suite=$(make_suite suite)
if check "main window appears" launch "$suite" LANG=zh_CN.UTF-8 LC_ALL= LC_MESSAGES=; then
    check "the task bar lists the main window" wait_for 5 task_buttons_are 1
    activate "$main"

    # A message box of the main window's own (Help Topics without the help
    # file) blocks it: minimised with it and restored from the task bar, the
    # box has the focus again, and Return answers it.
    xdotool key ctrl+h
    check "Help Topics without its file shows the shell's message" wait_for 5 box_of_main
    check "with the focus" wait_for 5 active_is "$main_box"
    xdotool windowminimize "$main"
    check "minimising the main window unmaps its message box" wait_for 5 unmapped "$main_box"
    check "restoring it from the task bar" restore_from_task_bar
    check "brings the box back" wait_for 5 mapped "$main_box"
    check "with the focus" wait_for 5 active_is "$main_box"
    xdotool key Return
    check "and Return answers it" wait_for 5 gone "$main_box"
    # Answered by a click otherwise, so that the rest can go on.
    gone "$main_box" || { activate "$main_box"; xdotool key Return; wait_for 5 gone "$main_box"; }
    check "the main window has the focus again" wait_for 5 active_is "$main"

    xdotool key alt+y
    wait_for 3 menu_open
    xdotool key z
    check "File, then Add shows the Add window" wait_for 5 window_exists "$add_caption"
    add=$(launcher_window "$add_caption")
    # The Chinese title reaches the window manager whole in a Chinese locale:
    # the legacy WM_NAME too, as compound text, where a locale that is not
    # installed leaves the C locale and UTF-8 bytes taken for Latin-1.
    if need_locale zh_CN.UTF-8; then
        check "the Add window's _NET_WM_NAME is its caption" \
            test "$(title_property "$add" _NET_WM_NAME)" = "UTF8_STRING $add_caption"
        check "and its WM_NAME, as compound text" test "$(title_property "$add" WM_NAME)" = "COMPOUND_TEXT $add_caption"
    fi
    xdotool key ctrl+a
    check "Ctrl+A shows About" wait_for 5 window_exists "$about_caption"
    about=$(launcher_window "$about_caption")
    wait_for 5 mapped "$about"

    # A name the shell cannot find, from the Add window: its message box,
    # named as the field reads. Alt chords type nothing into the field; AltGr
    # (the right Alt key of a layout with a third level) types its letter.
    activate "$add"
    xdotool type --delay 5 nothere
    xdotool key alt+y alt+z alt+b
    setxkbmap -layout us -variant altgr-intl
    xdotool key ISO_Level3_Shift+e
    setxkbmap -layout us
    xdotool type --delay 5 .exe
    xdotool key Tab space
    check "OK on a missing program shows the shell's message, for the name without the Alt chords" \
        wait_for 5 window_exists nothereé.exe
    box=$(launcher_window nothereé.exe)
    wait_for 5 mapped "$box"

    for w in add about box; do
        check "the $w window is transient for its owner" \
            transient_for "${!w}" "$([ $w = box ] && echo "$add" || echo "$main")"
        check "the $w window stays off the task bar" has_atom "${!w}" _NET_WM_STATE _NET_WM_STATE_SKIP_TASKBAR
    done
    check "the task bar lists only the main window" task_buttons_are 1
    # Title-bar buttons as designed: the main window minimises only; Add and
    # About minimise and maximise.
    check "main window: minimise" allowed "$main" MINIMIZE
    check "main window: no maximise" not_allowed "$main" MAXIMIZE_HORZ
    for w in add about; do
        check "$w window: minimise and maximise" bash -c "$(declare -f has_atom allowed); allowed ${!w} MINIMIZE && allowed ${!w} MAXIMIZE_HORZ"
    done
    import -window root "$work/desktop.png" 2>/dev/null && [ -n "${QUENVAR_SCREENSHOTS:-}" ] && cp "$work/desktop.png" "$QUENVAR_SCREENSHOTS/icewm-belonging.png"

    xdotool windowminimize "$main"
    check "minimising the main window unmaps the Add window" wait_for 5 unmapped "$add"
    check "... the About window" wait_for 5 unmapped "$about"
    check "... and the message box" wait_for 5 unmapped "$box"
    check "the task bar still shows one button" task_buttons_are 1
    check "restoring it from the task bar" restore_from_task_bar
    check "brings the Add window back" wait_for 5 mapped "$add"
    check "... the About window" wait_for 5 mapped "$about"
    check "... and the message box" wait_for 5 mapped "$box"
    # The box blocks the Add window and, through it, the main window.
    check "which has the focus" wait_for 5 active_is "$box"
    xdotool key Return
    check "the message box goes at Return" wait_for 5 gone "$box"
    gone "$box" || { activate "$box"; xdotool key Return; wait_for 5 gone "$box"; }

    # A window minimised by itself stays so when the main window comes back.
    xdotool windowminimize "$add"
    check "the Add window minimises by itself" wait_for 5 wm_state_is "$add" Iconic
    check "with no task-bar button of its own" task_buttons_are 1
    xdotool windowminimize "$main"
    check "minimising the main window then unmaps About" wait_for 5 unmapped "$about"
    activate "$main"
    check "restoring it brings About back" wait_for 5 mapped "$about"
    # The window manager restores the main window's transients in one pass:
    # with About back, the Add window has been dealt with too.
    check "and leaves the Add window minimised" wm_state_is "$add" Iconic
    /usr/bin/python3 "$here/wm-close.py" "$main"
    check "closing the main window ends the launcher" wait_for 10 launcher_ended
fi

summary
