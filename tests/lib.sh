# Shared by the tests written in shell: counted checks, bounded waits, the
# windows' facts (from their definitions and the tests' table of tools), and
# a private X server.

passed=0
failed=0
xvfb=

tests_dir=$(dirname "$(realpath "${BASH_SOURCE[0]}")")

facts() { # what, see facts.py
    /usr/bin/python3 "$tests_dir/facts.py" "$@"
}

tools=$(facts programs)
read -r main_client_width main_client_height < <(facts client Unit2)

check() { # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "PASS: $what"
    else
        failed=$((failed + 1))
        echo "FAIL: $what"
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

# Waits up to 10 s for a child of this shell to end; its exit code, or
# "timeout" (and the child killed), goes to $ended_with.
ended_with=
wait_child_exit() { # pid
    if ! wait_for 10 bash -c "! kill -0 $1 2>/dev/null"; then
        kill "$1" 2>/dev/null
        ended_with=timeout
        return 1
    fi
    wait "$1"
    ended_with=$?
}

# A shown window of class quenvar that is a dialog or a normal window other
# than the one given (the main window): a message box, another form.
quenvar_window_besides() { # window
    local w
    for w in $(xdotool search --onlyvisible --class quenvar 2>/dev/null); do
        [ "$w" = "$1" ] && continue
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -qE 'TYPE_(DIALOG|NORMAL)' || continue
        echo "$w"
        return 0
    done
    return 1
}

summary() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
