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
# programs started under it; fails if it does not answer within 30 s.
start_xvfb() { # folder
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
    xvfb=$!
    unset QT_QPA_PLATFORM QT_SCALE_FACTOR
    export LC_ALL=C.UTF-8
    export XDG_RUNTIME_DIR="$1/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    if ! wait_for 30 x_answers "$1"; then
        echo "Xvfb did not answer within 30 s: $(cat "$1/xvfb.log")"
        return 1
    fi
}

# The server has written its display number and takes connections; a
# display number alone does not mean a program can connect yet.
x_answers() { # folder
    local n
    kill -0 "$xvfb" 2>/dev/null || return 1
    n=$(head -n1 "$1/display" 2>/dev/null)
    [[ $n =~ ^[0-9]+$ ]] || return 1
    export DISPLAY=:$n
    xdpyinfo >/dev/null 2>&1
}

# The top-left corner and the size of an X window: "x y width height".
window_geometry() { # window
    xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p; s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' '
}

summary() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
