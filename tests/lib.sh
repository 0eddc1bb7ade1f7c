# Shared by the tests written in shell: counted checks, bounded waits, the
# windows' facts (tests/facts.json, what the windows must show), and
# a private X server.

passed=0
failed=0
xvfb=

tests_dir=$(dirname "$(realpath "${BASH_SOURCE[0]}")")

# A tool the script needs is not there: the script is skipped (exit 77), or
# fails under CI.
missing() { # what
    echo "missing $1"
    [ "${CI:-}" = true ] && exit 1
    exit 77
}

# A script, or a part of one, that needs root (for a private mount namespace)
# is skipped for any other user, under CI too, saying why: CI runs as root.
needs_root() { # what needs it
    [ "$(id -u)" = 0 ] && return 0
    echo "SKIP: $1 needs root, for a private mount namespace"
    exit 77
}

# A sanitizer build names its leak suppressions by their path in the
# checkout, which another user may not read (one in /root): they are copied
# into the folder given, which that user may enter, and LSAN_OPTIONS names
# the copy.
suppressions_into() { # folder
    [[ ${LSAN_OPTIONS:-} =~ suppressions=\"([^\"]*)\" ]] || return 0
    install -m 0644 "${BASH_REMATCH[1]}" "$1/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS/"${BASH_REMATCH[0]}"/suppressions=\"$1/lsan.supp\"}
}

facts() { # what, see facts.py
    /usr/bin/python3 "$tests_dir/facts.py" "$@"
}

tools=$(facts programs)
# The captions the windows are found by.
main_caption=$(facts caption Unit2)
about_caption=$(facts caption Unit3)
add_caption=$(facts caption Unit4)
# The help file and the sound, as paths in a suite folder.
help_file=$(facts help)
sound_file=$(facts sound)
read -r main_client_width main_client_height < <(facts client Unit2)

# Whether the C library has the locale: in one it does not have, a program
# runs in the C locale, whose character set is ASCII.
locale_installed() { # name, such as zh_CN.UTF-8
    [ "$(LC_ALL=$1 locale charmap 2>/dev/null)" = UTF-8 ]
}

# A locale the script runs the launcher in, as a user's: missing, it fails
# under CI (the README's test command generates it), and elsewhere the cases
# run on in the C locale.
need_locale() { # name
    locale_installed "$1" && return 0
    if [ "${CI:-}" = true ]; then
        check "the locale $1 is installed" false
    else
        echo "NOTE: no locale $1 here; the cases in it run in the C locale"
    fi
    return 1
}

check() { # description, then a command that must succeed; its status is the command's
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "PASS: $what"
    else
        failed=$((failed + 1))
        echo "FAIL: $what"
        return 1
    fi
}

wait_for() { # seconds, then a command to retry until it succeeds
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# A 1280x1024 Xvfb on a free display, its files in the folder given. Returns
# only once the server answers a client, with the environment set for Qt
# programs started under it; a display number alone does not mean a program
# can connect yet. A server that ends at once (another took its display at
# the same moment) is started again; one that does not answer within 30 s
# is a failure. The server never resets: by default it does so each time its
# last client leaves, and a client that connects just then (a slow program
# while a script polls with xdotool) is dropped before it has the display.
start_xvfb() { # folder
    unset QT_QPA_PLATFORM QT_SCALE_FACTOR
    export LC_ALL=C.UTF-8
    export XDG_RUNTIME_DIR="$1/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    local attempt
    for attempt in 1 2 3; do
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$1/display" >"$1/xvfb.log" 2>&1 &
        xvfb=$!
        x_answers "$1" 30
        case $? in
        0) return 0 ;;
        1) wait "$xvfb" 2>/dev/null ;;
        *) break ;;
        esac
    done
    echo "Xvfb did not answer: $(cat "$1/xvfb.log")"
    return 1
}

# 0 once the server has written its display number and answers, 1 if it
# ended, 2 if it did not answer in time.
x_answers() { # folder seconds
    local deadline=$((SECONDS + $2)) n
    while kill -0 "$xvfb" 2>/dev/null; do
        n=$(head -n1 "$1/display" 2>/dev/null)
        if [[ $n =~ ^[0-9]+$ ]] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1; then
            export DISPLAY=:$n
            return 0
        fi
        [ "$SECONDS" -lt "$deadline" ] || return 2
        sleep 0.05
    done
    return 1
}

# The top-left corner and the size of an X window: "x y width height".
window_geometry() { # window
    xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p; s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' '
}

# Waits up to the seconds given (10 unless given) for a child of this shell to
# end; its exit code, or "timeout" (and the child killed), goes to $ended_with.
ended_with=
wait_child_exit() { # pid [seconds]
    if ! wait_for "${2:-10}" bash -c "! kill -0 $1 2>/dev/null"; then
        kill "$1" 2>/dev/null
        ended_with=timeout
        return 1
    fi
    wait "$1"
    ended_with=$?
}

# Where a control of a window is on the screen: "x y". The client area lies
# below the window's menu bar, if it has one.
on_screen() { # window unit control
    local x y w h cx cy client_height
    read -r x y w h < <(window_geometry "$1")
    read -r _ client_height < <(facts client "$2")
    read -r cx cy < <(facts centre "$2" "$3")
    echo $((x + cx)) $((y + h - client_height + cy))
}

# A shown window of class quenvar that is a dialog or a normal window other
# than the one given (the main window): a message box, another form.
quenvar_window_besides() { # window
    local w
    for w in $(xdotool search --onlyvisible --class quenvar 2>/dev/null); do
        [ "$w" = "$1" ] && continue
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -qE 'TYPE_(DIALOG|NORMAL)' || continue
        ours "$w" || continue
        echo "$w"
        return 0
    done
    return 1
}

summary() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# ---- A desktop with a task bar, and the launcher's windows on it ----------
# (self-contained: used by icewm.sh, keyboard.sh and atspi.sh)

icewm=
# IceWM with its default settings (none of the tester's) on the X server of
# start_xvfb; returns once its task bar is up.
start_icewm() { # folder
    mkdir -p "$1/icewm"
    HOME="$1" ICEWM_PRIVCFG="$1/icewm" icewm >"$1/icewm.log" 2>&1 &
    icewm=$!
    wait_for 10 task_pane >/dev/null
}

# For a script that needs the programs named: a private X server with IceWM
# in $work, all ended and removed at exit. A missing program skips the script
# (exit 77), or fails it under CI.
start_desktop() { # programs...
    local program
    for program in "$@"; do
        command -v "$program" >/dev/null || missing "$program"
    done
    trap end_desktop EXIT
    start_xvfb "$work"
    check "IceWM's task bar comes up" start_icewm "$work"
}

# The start of a script whose argument is the launcher, $quenvar, driven on
# that desktop; its files go in $work.
launcher_on_desktop() { # path-to-quenvar
    quenvar=$(realpath "$1")
    work=$(mktemp -d)
    start_desktop Xvfb icewm xdotool xprop xwininfo
}

end_desktop() {
    stop_launcher
    [ -n "$icewm" ] && kill "$icewm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}

task_pane() {
    xwininfo -root -tree | awk '/"TaskPane"/ { print $1; found = 1 } END { exit !found }'
}

# The buttons IceWM's task bar shows: each is a mapped child of its pane.
task_buttons() {
    local pane child count=0
    pane=$(task_pane) || return 1
    for child in $(xwininfo -tree -id "$pane" | awk '$1 ~ /^0x/ { print $1 }'); do
        xwininfo -id "$child" | grep -q 'Map State: IsViewable' && count=$((count + 1))
    done
    echo "$count"
}

task_buttons_are() { # number
    local n
    n=$(task_buttons)
    [ "$n" = "$1" ] || { echo "task bar shows $n buttons"; return 1; }
}

# Fake tool programs in a folder: each writes the folder it was started in
# into a marker there, started-<program>.
fake_tools() { # folder
    local tool
    for tool in $tools; do
        printf '#!/bin/sh\npwd > "started-%s"\n' "$tool" >"$1/$tool"
        chmod +x "$1/$tool"
    done
}

# A folder like a course installation, with fake tools.
make_suite() { # name under $work
    local dir="$work/$1"
    mkdir -p "$dir"
    fake_tools "$dir"
    echo "$dir"
}

# The window belongs to the launcher now running ($launcher_pid, when one
# is): the server may not yet have destroyed the windows of one that has just
# ended, and the next one's windows get the same ids.
ours() { # window
    [ -z "${launcher_pid:-}" ] || xprop -id "$1" _NET_WM_PID 2>/dev/null | grep -qx "_NET_WM_PID(CARDINAL) = $launcher_pid"
}

# A window of the launcher by its exact caption, mapped or not (captions that
# are not Latin-1 are only in _NET_WM_NAME). Prints its id.
launcher_window() { # caption
    local w
    for w in $(xdotool search --class quenvar 2>/dev/null); do
        if [ "$(xprop -id "$w" _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME(UTF8_STRING) = \"$1\"" ] && ours "$w"; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

window_exists() { launcher_window "$1" >/dev/null; }
# Each takes a window id; an empty one fails at once (xwininfo -id "" would
# wait for a click on the screen).
mapped() { [ -n "$1" ] && xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
unmapped() { [ -n "$1" ] && ! mapped "$1"; }
# Gone from the screen: unmapped or destroyed.
gone() { [ -n "$1" ] && ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# A title property of a window as a window manager reads it: its type and
# its text, decoded by xprop in this script's locale.
title_property() { # window, property
    xprop -id "$1" "$2" 2>/dev/null | sed -n 's/^[A-Z_]*(\([A-Z_0-9]*\)) = "\(.*\)"$/\1 \2/p'
}
window_shown() { # caption
    local w
    w=$(launcher_window "$1") && mapped "$w"
}
# The ICCCM state the window manager gave the window: Normal, Iconic or Withdrawn.
wm_state() { [ -n "$1" ] && xprop -id "$1" WM_STATE 2>/dev/null | awk '/window state:/ { print $3 }'; }
wm_state_is() { [ "$(wm_state "$1")" = "$2" ]; }
has_atom() { # window, property, atom
    [ -n "$1" ] && xprop -id "$1" "$2" 2>/dev/null | grep -qw "$3"
}
transient_for() { # window, owner
    local owner
    [ -n "$1" ] || return 1
    owner=$(xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | awk '/window id/ { print $NF }')
    [ -n "$owner" ] && [ $((owner)) -eq $(($2)) ] || { echo "WM_TRANSIENT_FOR of $1 is '${owner}', not $2"; return 1; }
}

# Starts $quenvar in the folder, with the environment given, and waits for its
# main window, whose id it leaves in $main.
launcher_pid=
main=
launch() { # folder [NAME=VALUE...]
    local dir=$1
    shift
    (cd "$dir" && exec env "$@" "$quenvar" >"$dir/launcher.log" 2>&1) &
    launcher_pid=$!
    main=
    wait_for 10 main_window_up || { echo "no main window; log:"; cat "$dir/launcher.log"; return 1; }
}
main_window_up() { main=$(launcher_window "$main_caption") && mapped "$main"; }
launcher_ended() { ! kill -0 "$launcher_pid" 2>/dev/null; }
wait_launcher_exit() { wait_child_exit "$launcher_pid"; }
exit_code_is() { [ "$ended_with" = "$1" ] || { echo "exit code $ended_with"; return 1; }; }
# Ends a launcher still running at the end of a case.
stop_launcher() {
    if [ -n "$launcher_pid" ] && kill -0 "$launcher_pid" 2>/dev/null; then
        kill "$launcher_pid"
        wait "$launcher_pid" 2>/dev/null
    fi
    launcher_pid=
}
keys() { xdotool key --delay 60 "$@"; }
# Opens menu-bar item N (0 File, 1 Help) from the keyboard and chooses its
# item M; the bar is chosen by F10 or by a tap of Alt.
menu() { # f10|alt N M
    local bar=$1 n=$2 m=$3
    keys "$([ "$bar" = f10 ] && echo F10 || echo Alt_L)"
    [ "$n" -eq 0 ] || keys $(printf 'Right %.0s' $(seq "$n"))
    keys Return
    wait_for 3 menu_open || { echo "menu $n did not open"; return 1; }
    [ "$m" -eq 0 ] || keys $(printf 'Down %.0s' $(seq "$m"))
    keys Return
    wait_for 3 menu_closed
}
# A drop-down menu of the launcher is showing: a window the window manager
# does not manage (tooltips aside).
menu_open() {
    local w
    for w in $(xdotool search --onlyvisible --class quenvar 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && continue
        xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}
menu_closed() { ! menu_open; }
# The window has the keyboard focus: keys pressed now go to it. (A window
# manager may mark a window active before it hands it the focus.)
focus_is() { [ -n "$1" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && focus_is "$1"; }
# Asks the window manager to activate a window; waits a bounded time for it
# and its focus (xdotool's own --sync can wait for ever).
activate() { [ -n "$1" ] && xdotool windowactivate "$1" 2>/dev/null; wait_for 5 active_is "$1"; }
# Without a window manager: gives a window the keyboard focus and waits a
# bounded time until it has it.
give_focus() { [ -n "$1" ] && xdotool windowfocus "$1" 2>/dev/null; wait_for 5 focus_is "$1"; }

# ---- The launcher under faults ----------------------------------------------
# (start.sh, xgone.sh, valgrind.sh: a private X server without a window
# manager, and the launcher behind a command such as valgrind, its standard
# output and error in $work)

fail() {
    echo "FAIL: $*"
    exit 1
}

# The work folder, removed at exit with the X server and a launcher still running.
start_fault_session() {
    work=$(mktemp -d)
    trap end_desktop EXIT
}

start_x() {
    start_xvfb "$work" || fail "no X server"
}

start_launcher() { # folder [command prefix...]
    local dir=$1
    shift
    (cd "$dir" && exec "$@" "$quenvar" >"$work/stdout" 2>"$work/stderr") &
    launcher_pid=$!
}

# Whether the private server still runs and answers, for a failure's message.
x_state() {
    local alive=no answers=no
    kill -0 "$xvfb" 2>/dev/null && alive=yes
    xdpyinfo >/dev/null 2>&1 && answers=yes
    echo "X server $DISPLAY (pid $xvfb): running $alive, answering $answers; its log: $(cat "$work/xvfb.log")"
}

# Waits for the main window (its id then in $main); fails at once when the
# launcher ends first.
wait_window() { # seconds
    local deadline=$((SECONDS + $1))
    until main_window_up; do
        launcher_ended && fail "the launcher ended before its window showed: $(cat "$work/stderr")
$(x_state)"
        [ "$SECONDS" -lt "$deadline" ] || fail "no main window after $1 s"
        sleep 0.2
    done
}

# Waits for the launcher to end; its exit code is then in $ended_with.
wait_gone() { # seconds
    wait_child_exit "$launcher_pid" "$1"
}
