#!/usr/bin/env bash
# The real launcher under a real X server (Xvfb), driven by real input events
# (xdotool), in a temporary folder holding fake tool programs.
# Usage: e2e.sh PATH-TO-QUENVAR
set -uo pipefail

quenvar=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
. "$here/../lib.sh"

listener=
cleanup() {
    [ -n "$listener" ] && kill "$listener" 2>/dev/null
    end_desktop
}
trap cleanup EXIT

start_xvfb "$work" || exit 1

main_window=
start_launcher() { # folder [environment assignments...]
    main_window=
    launch "$@" && main_window=$main
}

# A menu bar is a line of text: more than nothing, less than this.
menu_bar_limit=56

# The window is the designed client area, scaled, plus a menu bar of its
# own, itself scaled; "centred" places it in the middle of the 1280x1024
# screen, otherwise at the top left.
designed_size() { # scale, "centred" or "top-left"
    local x y w h
    read -r x y w h < <(window_geometry "$main_window")
    local cw=$(($1 * main_client_width)) ch=$(($1 * main_client_height))
    if [ "$w" -ne "$cw" ] || [ "$h" -le "$ch" ] || [ "$h" -ge $((ch + $1 * menu_bar_limit)) ]; then
        echo "window $w x $h, designed client area $cw x $ch"
        return 1
    fi
    local want="0 0"
    [ "$2" = centred ] && want="$(((1280 - w) / 2)) $(((1024 - h) / 2))"
    [ "$x $y" = "$want" ] || { echo "window at $x,$y, not at ${want/ /,}"; return 1; }
}

tooltip_showing() {
    local w
    for w in $(xdotool search --onlyvisible --class quenvar 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && return 0
    done
    return 1
}

no_tooltip_for() { # seconds
    ! wait_for "$1" tooltip_showing
}

other_window() { # a visible window of the program other than the main one
    quenvar_window_besides "$main_window"
}


# Pointing at a tool and clicking it: centred window, tooltip only in the
# foreground, the tool started in the launcher's folder, exit code 0.
suite=$(make_suite launch)
if check "main window appears" start_launcher "$suite"; then
    check "main window centred at its designed size" designed_size 1 centred
    # They come with the desktop plugin, at the first request that needs it.
    check "before any click, none of GIO's libraries nor libstartup-notification is loaded" \
        bash -c '! grep -E "/lib(gio-2\.0|gobject-2\.0|mount|blkid|selinux|startup-notification-1)\.so" "/proc/$1/maps"' \
        _ "$launcher_pid"
    # Another client takes the focus: the program is not in the foreground.
    xdotool windowfocus "$(xwininfo -root | awk '/Window id/ {print $4}')"
    wait_for 5 bash -c "$(declare -f focus_is); ! focus_is $main_window"
    read -r first_tool first_program < <(facts tool 0)
    read -r gear_x gear_y < <(on_screen "$main_window" Unit2 "$first_tool")
    xdotool mousemove $gear_x $gear_y
    xdotool mousemove $((gear_x + 3)) $gear_y
    check "no tooltip while the program is not in the foreground" no_tooltip_for 2
    give_focus "$main_window"
    xdotool mousemove 100 100
    xdotool mousemove $gear_x $gear_y
    xdotool mousemove $((gear_x + 2)) $((gear_y + 1))
    check "pointing at the gear picture shows its tooltip" wait_for 3 tooltip_showing
    xdotool click 1
    check "the click ends the launcher" wait_launcher_exit
    check "with exit code 0" exit_code_is 0
    check "the first tool ran" wait_for 5 test -s "$suite/started-$first_program"
    check "in the launcher's folder" test "$(cat "$suite/started-$first_program")" = "$suite"
    check "no other tool ran" bash -c "[ \$(ls '$suite' | grep -c '^started-') -eq 1 ]"
fi

# The start's notice carries the X server time of the click that started
# the program, not of an earlier one: a first click, on the title picture,
# starts nothing; the second, on a tool, starts it.
server_time() { /usr/bin/python3 "$here/sn-listen.py" now; }
later_than() { [ "$(server_time)" -gt "$1" ]; }
# The ID of the first "new:" for the file, and the server time the listener saw it.
announced() { # file
    awk -F'\t' -v f="$1" '$3 == "new" { id = ""; name = ""
        for (i = 4; i <= NF; i++) { if ($i ~ /^ID=/) id = substr($i, 4); if ($i == "NAME=" f) name = f }
        if (name != "") { print id, $2; exit } }' "$work/sn.log"
}
has_notice() { [ -n "$(announced "$1")" ]; }
time_of_start() { # file, after: the start's time comes after the server time given
    local id seen t
    read -r id seen < <(announced "$1") || return 1
    t=${id##*_TIME}
    [[ $t =~ ^[0-9]+$ ]] && [ "$t" -gt "$2" ] && [ "$t" -le "$seen" ] ||
        { echo "notice ID $id, seen at $seen, the second click after $2"; return 1; }
}
/usr/bin/python3 "$here/sn-listen.py" >"$work/sn.log" 2>"$work/sn.err" &
listener=$!
suite=$(make_suite notice)
read -r notice_tool notice_program < <(facts tool 2)
if check "the listener for start notices is ready" wait_for 10 grep -q '^ready' "$work/sn.log" &&
    check "main window appears (notice)" start_launcher "$suite"; then
    give_focus "$main_window"
    read -r x y < <(on_screen "$main_window" Unit2 Image3)
    xdotool mousemove "$x" "$y" click 1
    # The server has dealt with that click by now: its time is before this.
    between=$(server_time)
    wait_for 5 later_than "$between"
    read -r x y < <(on_screen "$main_window" Unit2 "$notice_tool")
    xdotool mousemove "$x" "$y" click 1
    check "the second click starts the tool" wait_for 5 test -s "$suite/started-$notice_program"
    check "the start was announced" wait_for 5 has_notice "$notice_program"
    check "with the second click's time" time_of_start "$notice_program" "$between"
    check "and ends the launcher" wait_launcher_exit
    check "with exit code 0" exit_code_is 0
fi
kill "$listener" 2>/dev/null
listener=

# A tool that is absent: the shell's message, then the launcher ends all the same.
suite=$(make_suite absent)
read -r absent_tool absent_program < <(facts tool 1)
rm "$suite/$absent_program"
if check "main window appears (tool absent)" start_launcher "$suite"; then
    give_focus "$main_window"
    read -r x y < <(on_screen "$main_window" Unit2 "$absent_tool")
    xdotool mousemove "$x" "$y"
    xdotool mousemove $((x + 2)) "$y"
    xdotool click 1
    check "the shell shows its message" wait_for 5 other_window
    box=$(other_window)
    check "the message names the missing program" bash -c "xdotool getwindowname '$box' | grep -qF '$absent_program' || xprop -id '$box' WM_NAME | grep -qF '$absent_program'"
    check "the message has the focus" give_focus "$box"
    xdotool key Return
    check "the launcher ends after the message" wait_launcher_exit
    check "with exit code 0" exit_code_is 0
fi

# The menu in a Chinese locale: File, then Add shows the Add window; a typed
# path and OK start that program while the launcher stays; Ctrl+A typed in the
# path field shows About and leaves the field's text as it was; File, then
# Exit ends with 0.
# Qt marks a drop-down menu's window type only on its first showing, so
# menu_open looks for a window the window manager does not manage.
choose() { # menu-bar key, item key
    xdotool key "alt+$1"
    wait_for 3 menu_open || return 1
    xdotool key "$2"
}
suite=$(make_suite menu)
mkdir "$suite/extra"
for calc in calc calc2; do
    printf '#!/bin/sh\npwd > "%s/started-%s"\n' "$suite" "$calc" > "$suite/extra/$calc"
    chmod +x "$suite/extra/$calc"
done
click_on() { # window unit control
    local x y
    read -r x y < <(on_screen "$@")
    xdotool mousemove "$x" "$y" click 1
}
if check "main window appears (menu)" start_launcher "$suite" LANG=zh_CN.UTF-8 LC_ALL= LC_MESSAGES=; then
    give_focus "$main_window"
    choose y z
    check "File, then Add shows the Add window" wait_for 5 window_shown "$add_caption"
    add=$(launcher_window "$add_caption")
    check "the Add window has the focus" give_focus "$add"
    xdotool type --delay 5 "$suite/extra/calc"
    click_on "$add" Unit4 Button1
    check "OK starts the typed program" wait_for 5 test -s "$suite/started-calc"
    check "and the launcher stays" kill -0 "$launcher_pid"
    check "with the Add window still showing" window_shown "$add_caption"
    # Into the field, where a "2" typed at the end names the other program:
    # only a field with the focus takes it.
    click_on "$add" Unit4 Edit1
    xdotool key End
    xdotool type 2
    xdotool key ctrl+a
    check "Ctrl+A in the path field shows About" wait_for 5 window_shown "$about_caption"
    # The field's text is what OK starts: Ctrl+A neither replaced nor added to it.
    xdotool windowraise "$add"
    give_focus "$add"
    click_on "$add" Unit4 Button1
    check "and leaves the field's text as it was" wait_for 5 test -s "$suite/started-calc2"
    # Back to the main window as a user would: a click on its status line.
    click_on "$main_window" Unit2 StatusBar1
    check "the click gives the main window the focus" wait_for 5 focus_is "$main_window"
    choose y y || echo "the File menu did not open"
    check "File, then Exit ends the launcher" wait_launcher_exit
    check "with exit code 0" exit_code_is 0
fi

# Closing the window by the window manager's close request.
suite=$(make_suite close)
if check "main window appears (close)" start_launcher "$suite"; then
    /usr/bin/python3 "$here/wm-close.py" "$main_window"
    check "closing the window ends the launcher" wait_launcher_exit
    check "with exit code 0" exit_code_is 0
    check "no tool ran" bash -c "! ls '$suite' | grep -q '^started-'"
fi

# On a screen of twice the density the whole window is twice the size; too
# big for the screen, it is placed at 0,0.
suite=$(make_suite scaled)
if check "main window appears (scaled)" start_launcher "$suite" QT_SCALE_FACTOR=2; then
    check "twice the size, clamped at the top left" designed_size 2 top-left
    /usr/bin/python3 "$here/wm-close.py" "$main_window"
    check "the scaled launcher closes" wait_launcher_exit
    check "with exit code 0" exit_code_is 0
fi

summary
