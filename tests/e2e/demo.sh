#!/usr/bin/env bash
# The demonstration suite the build makes, used as the README's first command
# uses it: the launcher started in that folder, on IceWM under Xvfb. A click
# on each tool, a fresh launcher each time, ends the launcher with 0 and
# starts that tool's stand-in in the folder, its window titled with the
# tool's hint; the stand-in closes on Esc and by its close button.
# Usage: demo.sh PATH-TO-QUENVAR DEMO-SUITE-FOLDER
set -uo pipefail

quenvar=$(realpath "$1")
suite=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
. "$here/../lib.sh"

trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || missing python3-xlib
start_desktop Xvfb icewm xdotool xprop xwininfo

# The stand-ins are not children of this script (the launcher starts them in
# a session of their own): they are found as processes of this X server
# running a program of the suite folder, and those left are ended at exit.
standins() { # [program]: the pids running it, or any program of the folder
    local dir exe
    for dir in /proc/[0-9]*; do
        exe=$(readlink "$dir/exe" 2>/dev/null) || continue
        [ "$(dirname "$exe")" = "$suite" ] || continue
        [ -z "${1:-}" ] || [ "$exe" = "$suite/$1" ] || continue
        running "${dir#/proc/}" || continue
        tr '\0' '\n' <"$dir/environ" 2>/dev/null | grep -qxF "DISPLAY=$DISPLAY" && echo "${dir#/proc/}"
    done
}
# Not a zombie: what reaps the stand-ins here may be slow to, or never do so.
running() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
    [ -n "$state" ] && [ "$state" != Z ]
}
ended() { ! running "$1"; }
trap 'for pid in $(standins); do kill "$pid"; done; end_desktop' EXIT

# The launcher in the suite folder; its output goes to $work, not into the
# build's folder.
launch_in_suite() {
    (cd "$suite" && exec "$quenvar" >"$work/launcher.log" 2>&1) &
    launcher_pid=$!
    main=
    wait_for 10 main_window_up || { echo "no main window; log:"; cat "$work/launcher.log"; return 1; }
}

# The one stand-in running the program, and its shown window with exactly
# that title: their ids go to $standin_pid and $standin.
standin_pid=
standin=
standin_window() { # program title
    local pids w
    pids=$(standins "$1")
    [ -n "$pids" ] && [ "$(wc -w <<<"$pids")" -eq 1 ] || return 1
    for w in $(xdotool search --onlyvisible --pid "$pids" 2>/dev/null); do
        if [ "$(xprop -id "$w" _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME(UTF8_STRING) = \"$2\"" ]; then
            standin_pid=$pids
            standin=$w
            return 0
        fi
    done
    return 1
}

check "the suite's help file is a compiled help file" test "$(head -c 4 "$suite/$help_file")" = ITSF
check "its sound is a WAVE file" test "$(head -c 4 "$suite/$sound_file")$(tail -c +9 "$suite/$sound_file" | head -c 4)" = RIFFWAVE

count=$(wc -w <<<"$tools")
for ((i = 0; i < count; i++)); do
    read -r control program < <(facts tool "$i")
    hint=$(facts hint "$i")
    if ! launch_in_suite; then
        check "$program: the launcher shows its main window in the suite folder" false
        continue
    fi
    activate "$main"
    read -r x y < <(on_screen "$main" Unit2 "$control")
    xdotool mousemove "$x" "$y" click 1
    check "$program: a click on $control ends the launcher" wait_launcher_exit
    check "$program: with exit code 0" exit_code_is 0
    launcher_pid=
    if ! check "$program: its stand-in shows a window titled $hint" wait_for 10 standin_window "$program" "$hint"; then
        echo "stand-ins running: $(standins)"
        continue
    fi
    check "$program: which the window manager shows as a normal window" wait_for 5 wm_state_is "$standin" Normal
    check "$program: it runs in the suite folder" test "$(readlink "/proc/$standin_pid/cwd")" = "$suite"
    check "$program: and no other stand-in runs" test "$(standins)" = "$standin_pid"
    if [ "$i" -eq 0 ] && [ -n "${QUENVAR_SCREENSHOTS:-}" ]; then
        import -window root "$QUENVAR_SCREENSHOTS/demo-standin.png"
    fi
    if [ $((i % 2)) -eq 0 ]; then
        activate "$standin"
        keys Escape
        check "$program: Esc closes the stand-in" wait_for 10 ended "$standin_pid"
    else
        /usr/bin/python3 "$here/wm-close.py" "$standin"
        check "$program: its close button closes the stand-in" wait_for 10 ended "$standin_pid"
    fi
done

# Under a name the main window does not start, the stand-in says so and
# shows nothing.
read -r _ first_program < <(facts tool 0)
cp "$suite/$first_program" "$work/other.exe"
"$work/other.exe" >"$work/other.out" 2>&1
code=$?
check "under another name the stand-in ends with 2" test "$code" = 2
check "and says the main window starts no such program" \
    grep -qxF "other.exe: the main window starts no program of this name" "$work/other.out"

summary
