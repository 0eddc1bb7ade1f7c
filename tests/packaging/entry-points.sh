#!/usr/bin/env bash
# An installation's ways in, each started as a desktop or a shell starts it,
# under the X server of $DISPLAY: the desktop entry's command and the script
# on the PATH from the user's home folder, as a desktop that ignores Path=
# (IceWM) and a terminal do, and the launcher itself from another folder. In
# each, a click on the first tool must start it in the folder that start
# names, and end the launcher with 0.
# Usage: entry-points.sh SUITE-FOLDER DESKTOP-ENTRY SCRIPT
set -uo pipefail

suite=$1
entry=$2
script=$3
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
. "$here/../lib.sh"

cleanup() {
    stop_launcher
    rm -rf "$work"
}
trap cleanup EXIT

home=$work/home
mkdir -p "$home"
fake_tools "$suite"
other=$(make_suite other)
read -r first_tool first_program < <(facts tool 0)
mapfile -d '' desktop_command < <(/usr/bin/python3 "$here/desktop-exec.py" "$entry")
echo "the desktop entry runs:$(printf ' [%s]' "${desktop_command[@]}")"

# The shown windows of the launcher other than its main window, by name: a
# message box tells why no tool started.
other_windows() {
    local w
    for w in $(xdotool search --onlyvisible --class quenvar 2>/dev/null); do
        [ "$w" != "$main" ] && echo "a window \"$(xdotool getwindowname "$w")\""
    done
}

start_and_click() { # folder to start in, folder the tool must run in, command...
    local from=$1 want=$2 x y ran
    shift 2
    stop_launcher
    rm -f "$want"/started-* "$home"/started-*
    (cd "$from" && HOME=$home exec "$@" </dev/null >"$work/launcher.log" 2>&1) &
    launcher_pid=$!
    if ! wait_for 10 main_window_up; then
        echo "no main window; the launcher's output: $(cat "$work/launcher.log")"
        return 1
    fi
    [ "$(xdotool getwindowpid "$main")" = "$launcher_pid" ] || { echo "the window is another program's"; return 1; }
    read -r x y < <(on_screen "$main" Unit2 "$first_tool")
    xdotool mousemove "$x" "$y" mousemove $((x + 2)) $((y + 1)) click 1
    if ! wait_for 10 launcher_ended; then
        echo "the launcher still runs after the click; $(other_windows)"
        return 1
    fi
    wait "$launcher_pid"
    ended_with=$?
    launcher_pid=
    exit_code_is 0 || return 1
    if ! wait_for 5 test -s "$want/started-$first_program"; then
        echo "the first tool did not run in $want; markers in the home folder: $(ls "$home" | grep '^started-')"
        return 1
    fi
    ran=$(cat "$want/started-$first_program")
    [ "$ran" = "$want" ] || { echo "the first tool ran in $ran"; return 1; }
    [ "$(ls "$want" | grep -c '^started-')" -eq 1 ] || { echo "other tools ran too: $(ls "$want" | grep '^started-')"; return 1; }
}

while IFS='|' read -r what from want how; do
    case $how in
    entry) command=("${desktop_command[@]}") ;;
    script) command=("$script") ;;
    launcher) command=("$suite/quenvar") ;;
    esac
    check "$what: the first tool runs in $want, the launcher ends with 0" start_and_click "$from" "$want" "${command[@]}"
done <<EOF
the desktop entry's command, started in the home folder|$home|$suite|entry
the script on the PATH, started in the home folder|$home|$suite|script
the launcher itself, started in another folder|$other|$other|launcher
EOF

summary
