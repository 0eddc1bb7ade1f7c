#!/usr/bin/env bash
# The whole launcher by keyboard alone, in a Chinese and an English locale, on
# a desktop with a window manager (IceWM under Xvfb): every tool, every menu
# command, the Add window (typing, Browse, OK, Cancel) and About.
# Usage: keyboard.sh PATH-TO-QUENVAR
set -uo pipefail

here=$(dirname "$(realpath "$0")")
. "$here/../lib.sh"
launcher_on_desktop "$1"

# A desktop of its own for documents: the help file opens with a fake viewer
# that notes what it was given; nothing reaches the tester's session.
desktop=$work/desktop
mkdir -p "$desktop/config" "$desktop/data/applications" "$desktop/sysdata" "$desktop/bin"
ln -s /usr/share/mime "$desktop/sysdata/mime"
printf '#!/bin/sh\nprintf %%s "$1" > "%s/help-opened"\n' "$desktop" >"$desktop/bin/viewer"
chmod +x "$desktop/bin/viewer"
# The command is quoted: the work folder's path may hold a space.
printf '[Desktop Entry]\nType=Application\nName=Viewer\nExec="%s" %%f\n' "$desktop/bin/viewer" \
    >"$desktop/data/applications/viewer.desktop"
printf '[Default Applications]\napplication/vnd.ms-htmlhelp=viewer.desktop\n' >"$desktop/config/mimeapps.list"
session=(XDG_CONFIG_HOME="$desktop/config" XDG_DATA_HOME="$desktop/data" XDG_DATA_DIRS="$desktop/sysdata"
         XDG_CONFIG_DIRS="$desktop/config" GIO_USE_VFS=local DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus")

started() { # marker file, expected folder
    wait_for 5 test -s "$1" && [ "$(cat "$1")" = "$2" ]
}
exit_code=
ended_with_0() {
    wait_for 10 launcher_ended || return 1
    wait "$launcher_pid"
    exit_code=$?
    launcher_pid=
    [ "$exit_code" = 0 ] || { echo "exit code $exit_code"; return 1; }
}
dialog_up() { new_dialog >/dev/null; }
new_dialog() { # not one of the launcher's own windows
    local w
    for w in $(xdotool search --onlyvisible --class quenvar 2>/dev/null); do
        case "$w" in "$main" | "$add" | "$about") continue ;; esac
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG && { echo "$w"; return 0; }
    done
    return 1
}

for lang in zh_CN.UTF-8 en_US.UTF-8; do
    need_locale "$lang"
    # Every tool: the first in tab order has the focus; Tab moves on, Enter
    # or Space starts it.
    n=0
    for tool in $tools; do
        suite=$(make_suite "tools-$lang-$n")
        if launch "$suite" LANG="$lang" LC_ALL= LC_MESSAGES=; then
            wait_for 5 active_is "$main"
            [ "$n" -eq 0 ] || keys $(printf 'Tab %.0s' $(seq "$n"))
            keys "$([ $((n % 2)) -eq 0 ] && echo Return || echo space)"
            check "$lang: Tab $n times and $([ $((n % 2)) -eq 0 ] && echo Enter || echo Space) start $tool" \
                started "$suite/started-$tool" "$suite"
            check "$lang: and end the launcher with 0" ended_with_0
            check "$lang: no other tool ran" bash -c "[ \$(ls '$suite' | grep -c '^started-') -eq 1 ]"
        else
            check "$lang: main window for $tool" false
        fi
        stop_launcher
        n=$((n + 1))
    done

    suite=$(make_suite "menus-$lang")
    mkdir -p "$(dirname "$suite/$help_file")" "$suite/extra"
    printf 'ITSF\003\000\000\000' >"$suite/$help_file"
    for program in calc calc2; do
        printf '#!/bin/sh\npwd > "%s/started-%s"\n' "$suite" "$program" >"$suite/extra/$program"
        chmod +x "$suite/extra/$program"
    done
    rm -f "$desktop/help-opened"
    if ! check "$lang: main window appears (menus)" launch "$suite" LANG="$lang" LC_ALL= LC_MESSAGES= "${session[@]}"; then
        continue
    fi
    wait_for 5 active_is "$main"

    menu f10 1 0
    check "$lang: F10, Help, Help Topics opens the help file" \
        wait_for 5 bash -c "[ \"\$(cat '$desktop/help-opened' 2>/dev/null)\" = '$suite/$help_file' ]"
    check "$lang: and the launcher stays" kill -0 "$launcher_pid"

    menu alt 1 1
    check "$lang: Alt, Help, About shows About" wait_for 5 window_shown "$about_caption"
    about=$(launcher_window "$about_caption")
    wait_for 5 active_is "$about"
    keys alt+F4
    check "$lang: Alt+F4 closes About" wait_for 5 unmapped "$about"
    check "$lang: the main window is active again" wait_for 5 active_is "$main"

    menu f10 0 1
    check "$lang: F10, File, Add shows the Add window" wait_for 5 window_shown "$add_caption"
    add=$(launcher_window "$add_caption")
    check "$lang: with the focus" wait_for 5 active_is "$add"
    xdotool type --delay 20 extra/calc
    keys Tab space
    check "$lang: typed name, Tab, Space on OK starts it" started "$suite/started-calc" "$suite"

    keys Tab Tab space
    check "$lang: Tab, Tab, Space on Browse opens the file dialog" wait_for 5 dialog_up
    dialog=$(new_dialog)
    wait_for 5 active_is "$dialog"
    # The user clicks the main window (its title picture, which starts
    # nothing) while the dialog is open, then goes back to the dialog.
    read -r x y < <(on_screen "$main" Unit2 Image3)
    xdotool mousemove "$x" "$y" click 1
    # The window manager reads the click before the activation request sent
    # after it: the server hands both over in that order.
    activate "$dialog"
    xdotool type --delay 20 "$suite/extra/calc2"
    keys Return
    check "$lang: Enter in the dialog closes it" wait_for 5 gone "$dialog"
    check "$lang: and the Add window has the focus again" wait_for 5 active_is "$add"
    keys shift+Tab shift+Tab space
    check "$lang: Shift+Tab twice, Space on OK starts the chosen program" started "$suite/started-calc2" "$suite"
    keys Tab space
    check "$lang: Tab, Space on Cancel hides the Add window" wait_for 5 unmapped "$add"

    wait_for 5 active_is "$main"
    menu f10 0 0
    check "$lang: F10, File, Exit ends the launcher with 0" ended_with_0
    stop_launcher
done

summary
