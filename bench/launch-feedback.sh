#!/usr/bin/env bash
# Launch feedback of a Windows tool, as a user sees it: the time from a real
# click on the gear to the "new:" startup message on the root window, and to
# the mapping of the Windows program's window, under Xvfb and IceWM with the
# real Wine. Measured on Wine's first start (a new prefix each round) and with
# Wine already running (another Windows program still open).
# Usage: launch-feedback.sh PATH-TO-QUENVAR PATH-TO-WINDOWS-TEST-PROGRAM [FIRST-ROUNDS] [WARM-ROUNDS]
set -uo pipefail

quenvar=$(realpath "$1")
winprog=$(realpath "$2")
first_rounds=${3:-3}
warm_rounds=${4:-10}
here=$(realpath "$(dirname "$(realpath "$0")")/../tests/e2e")
. "$here/../lib.sh"
. "$here/wine-lib.sh"
start_session

# Milliseconds from the click to the first line of KIND (and NAME) after it.
since_click() { # kind, field=value
    local line
    line=$(events "$1" | grep -F -m1 "$2")
    [ -n "$line" ] || return 1
    awk -v a="$click_time" -v b="$(cut -f1 <<<"$line")" 'BEGIN { printf "%.0f\n", (b - a) * 1000 }'
}

program_mapped() { events map | grep -qF 'NAME=Quenvar test program'; }

# One click; prints "new-ms window-ms window-id".
measure() { # folder
    local new map
    start_launcher "$1" || return 1
    click_gear
    wait_launcher_exit || return 1
    wait_for 120 program_mapped || return 1
    new=$(since_click new "NAME=$gear_program") && map=$(since_click map "NAME=Quenvar test program") || return 1
    echo "$new $map $(field "$(events map | grep -F -m1 'NAME=Quenvar test program')" WINDOW)"
}

summarise() { # column of the results file: "median M ms (min A, max B)"
    cut -d' ' -f"$2" "$1" | sort -n | awk '
        { v[NR] = $1 }
        END { if (NR) printf "median %5d ms (min %d, max %d)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
stats() { # label, results file
    [ -s "$2" ] || { echo "$1: no measurement"; return 1; }
    printf '%-32s rounds %2d  click->"new:" %s  click->window %s\n' "$1" "$(wc -l <"$2")" \
        "$(summarise "$2" 1)" "$(summarise "$2" 2)"
}

results="$work/first"
for round in $(seq "$first_rounds"); do
    export WINEPREFIX="$work/prefix-$round"
    suite=$(make_suite "first-$round")
    measure "$suite" >>"$results" || echo "first start, round $round: no result"
    close_test_windows
    wineserver -k 2>/dev/null
done
stats "Wine's first start (new prefix)" "$results"

export WINEPREFIX="$work/prefix-warm"
suite=$(make_suite warm-0)
measure "$suite" >/dev/null || echo "could not start Wine for the warm rounds"
results="$work/warm"
for round in $(seq "$warm_rounds"); do
    suite=$(make_suite "warm-$round")
    if result=$(measure "$suite"); then
        echo "$result" >>"$results"
        # Only this round's program: the first stays open, and Wine running.
        /usr/bin/python3 "$here/wm-close.py" "$(cut -d' ' -f3 <<<"$result")"
    else
        echo "warm round $round: no result"
    fi
    sleep 0.5
done
stats "Wine already running" "$results"
wineserver -k 2>/dev/null
