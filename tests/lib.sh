# Shared by the tests written in shell: counted checks, bounded waits, the
# names of the course's tools, and a private X server.

passed=0
failed=0
xvfb=

tools="mirelo.exe pomira.exe tesvin.exe fenlar.exe norvak.exe ovintu.exe bresko.exe kadrel.exe"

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

# A 1280x1024 Xvfb on a free display, its files in the folder given; the
# environment is set for Qt programs started under it.
start_xvfb() { # folder
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.05; done
    export DISPLAY=:$(head -n1 "$1/display")
    unset QT_QPA_PLATFORM QT_SCALE_FACTOR
    export LC_ALL=C.UTF-8
    export XDG_RUNTIME_DIR="$1/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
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
