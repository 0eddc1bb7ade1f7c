# Shared by the end-to-end tests and the benchmark of Windows programs: a
# private X session with IceWM, the user's Wine in a prefix of its own, a
# made-up desktop, a listener for launch feedback on the root window, and the
# launcher started and clicked as a user would. Needs $quenvar, $here and
# $winprog (the Windows test program).

work=$(mktemp -d)
wm=
listener=
atspi=
cleanup() {
    [ -n "$listener" ] && kill "$listener" 2>/dev/null
    [ -n "$atspi" ] && kill "$atspi" 2>/dev/null
    # Every Wine process of this test's own prefix, and only those.
    [ -d "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb, IceWM, the user's Wine, a made-up desktop and the listener; with
# "with-accessibility", the accessibility bus on the session bus.
start_session() {
    start_xvfb "$work"
    if [ "${1:-}" = with-accessibility ]; then
        # Before the made-up desktop: the bus reads the system's settings schemas.
        /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
        atspi=$!
    fi
    export HOME="$work/home"
    mkdir -p "$HOME"
    # The user's Wine: a prefix of this test's own, quiet, and without the offer
    # to download Mono and Gecko that a new prefix would otherwise make.
    export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # A made-up desktop with the system's MIME database and no applications.
    export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/sysdata"
    export XDG_CONFIG_DIRS="$work/sysconfig" GIO_USE_VFS=local
    unset XDG_CURRENT_DESKTOP DESKTOP_STARTUP_ID
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_DATA_DIRS" "$XDG_CONFIG_DIRS"
    ln -s /usr/share/mime "$XDG_DATA_DIRS/mime"

    icewm >"$work/icewm.log" 2>&1 &
    wm=$!
    wait_for 10 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || echo "IceWM did not start"

    /usr/bin/python3 "$here/sn-listen.py" >"$work/sn.log" 2>"$work/sn.err" &
    listener=$!
    wait_for 10 grep -q '^ready' "$work/sn.log" || { echo "the listener did not start"; cat "$work/sn.err"; exit 1; }
}

# The tool the tests click, the first in tab order, and its program.
read -r gear_tool gear_program < <(facts tool 0)

own_id="quenvar-own-start_TIME0"
main_window=
start_launcher() { # folder [environment assignments...]
    local dir=$1
    shift
    main_window=
    launch "$dir" DESKTOP_STARTUP_ID="$own_id" "$@" && main_window=$main
}


click_time=
click_server_time=
click_gear() {
    local wx wy h x y tool
    activate "$main_window" || echo "the main window did not get the focus"
    read -r wx wy _ h < <(window_geometry "$main_window")
    read -r tool _ < <(facts tool 0)
    read -r x y < <(facts centre Unit2 "$tool")
    xdotool mousemove $((wx + x)) $((wy + h - main_client_height + y))
    click_server_time=$(/usr/bin/python3 "$here/sn-listen.py" now)
    click_time=$(date +%s.%N)
    xdotool click 1
}

# The listener's lines of one kind ("new", "remove", "map") after the click.
events() { # kind
    awk -F'\t' -v t="$click_time" -v k="$1" '$1 >= t && $3 == k' "$work/sn.log"
}
field() { # line, key
    tr '\t' '\n' <<<"$1" | sed -n "s/^$2=//p"
}
new_for() { # file name: the first "new:" for it since the click
    events new | while IFS= read -r line; do
        [ "$(field "$line" NAME)" = "$1" ] && { echo "$line"; break; }
    done
}
removed() { events remove | grep -qF "ID=$1"; }

has_test_window() { [ -n "$(xdotool search --onlyvisible --name '^Quenvar test program$' 2>/dev/null)" ]; }
close_test_windows() {
    local w
    for w in $(xdotool search --name '^Quenvar test program$' 2>/dev/null); do
        /usr/bin/python3 "$here/wm-close.py" "$w"
    done
    wait_for 10 bash -c '[ -z "$(xdotool search --onlyvisible --name "^Quenvar test program\$" 2>/dev/null)" ]'
}

make_suite() { # name: a course folder with the Windows test program as the gear tool
    local dir="$work/$1"
    mkdir -p "$dir"
    cp "$winprog" "$dir/$gear_program"
    chmod 755 "$dir/$gear_program"
    echo "$dir"
}
