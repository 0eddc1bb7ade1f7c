#!/usr/bin/env bash
# The course's real kind of tool: a Windows program started from the real
# launcher under Xvfb and IceWM by a real click, through the real Wine, with
# a listener on the root window for the launch feedback.
# Usage: wine.sh PATH-TO-QUENVAR PATH-TO-WINDOWS-TEST-PROGRAM
set -uo pipefail

quenvar=$(realpath "$1")
winprog=${2:-}
winprog32=${3:-}
here=$(dirname "$(realpath "$0")")
. "$here/../lib.sh"

missing=
for tool in Xvfb xdotool xprop icewm wine dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
done
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || missing="$missing python3-xlib"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing="$missing python3-pyatspi"
[ -n "$winprog" ] && [ -f "$winprog" ] || missing="$missing the-Windows-test-program(gcc-mingw-w64-x86-64)"
[ -n "$winprog32" ] && [ -f "$winprog32" ] || missing="$missing the-32-bit-Windows-test-program(gcc-mingw-w64-i686)"
[ -x /usr/lib/wine/wine ] || missing="$missing Wine's-32-bit-half(wine32:i386)"
command -v unshare >/dev/null || missing="$missing unshare"
if [ -n "$missing" ]; then
    echo "missing:$missing"
    [ "${CI:-}" = true ] && { echo "FAIL: needed under CI"; exit 1; }
    exit 77
fi

# A private session bus for the accessibility bus, through which the tests
# read the launcher's messages as a screen reader would.
if [ -z "${QUENVAR_WINE_E2E_BUS:-}" ]; then
    exec env QUENVAR_WINE_E2E_BUS=1 dbus-run-session -- bash "$0" "$@"
fi

. "$here/wine-lib.sh"
start_session with-accessibility

message_box() { quenvar_window_besides "$main_window"; }
has_message_box() { message_box >/dev/null; }
# The box's text as the accessibility bus reads it out.
message_text() {
    timeout 20 /usr/bin/python3 "$here/alert-text.py" Quenvar
}
dismiss_message() {
    local box
    box=$(message_box) || return 1
    # Return goes to the window with the focus: only the box's takes it.
    activate "$box" || { echo "the message box did not get the focus"; return 1; }
    xdotool key Return
}

# No trace of a start in the suite folder: no marker, no window, no process
# (Wine's among them) running there, where the shell starts every program.
nothing_started() { # suite
    local p
    [ ! -e "$1/started-$gear_program" ] && ! has_test_window || return 1
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/cwd" 2>/dev/null)" = "$1" ] && { echo "running in $1: $(tr '\0' ' ' <"$p/cmdline")"; return 1; }
    done
    return 0
}

# A "new:" line well formed for the start of FILE by BIN: an ID with the X
# server time of the click (not before the click, not after the listener saw
# the message), this screen and the desktop now shown.
announced_as() { # line, file, bin
    local id t x desktop
    id=$(field "$1" ID)
    t=$(sed -n 's/.*_TIME\([0-9]*\)$/\1/p' <<<"$id")
    x=$(cut -f2 <<<"$1")
    desktop=$(xprop -root _NET_CURRENT_DESKTOP | sed -n 's/.* = //p')
    [ -n "$id" ] && [ "$id" != "$own_id" ] && [ -n "$t" ] && [ "$t" -ge "$click_server_time" ] && [ "$t" -le "$x" ] &&
        [ "$(field "$1" NAME)" = "$2" ] && [ "$(field "$1" BIN)" = "$3" ] &&
        [ "$(field "$1" SCREEN)" = 0 ] && [ "$(field "$1" DESKTOP)" = "${desktop:-0}" ] ||
        { echo "announced: $1 (desktop ${desktop:-none})"; return 1; }
}


# A click on the gear ends the launcher with 0, and the Windows program it
# started comes up after it, in the suite folder.
gear_starts_program() { # suite, mode
    click_gear
    check "the click ends the launcher ($2)" wait_launcher_exit
    check "with exit code 0 ($2)" exit_code_is 0
    check "the Windows program opens its window ($2)" wait_for 90 has_test_window
    check "it runs in the suite folder ($2)" wait_for 10 test -s "$1/started-$gear_program"
    check "it recorded that folder ($2)" grep -qi "^folder=Z:$(sed 's|/|\\\\|g' <<<"$1")\$" \
        <(tr -d '\r' <"$1/started-$gear_program")
    check "it was told to show its window normally, SW_SHOWNORMAL ($2)" grep -qx "show=1" \
        <(tr -d '\r' <"$1/started-$gear_program")
}

# The gear through Wine: once on Wine's first start in a new prefix, once
# with the file's execute bit cleared and Wine already running.
for mode in first-start no-execute-bit; do
    suite=$(make_suite "wine-$mode")
    [ "$mode" = no-execute-bit ] && chmod 644 "$suite/$gear_program"
    check "main window appears ($mode)" start_launcher "$suite" || continue
    gear_starts_program "$suite" "$mode"
    line=$(new_for "$gear_program")
    check "\"new:\" for $gear_program started by wine ($mode)" announced_as "$line" "$gear_program" wine
    id=$(field "$line" ID)
    check "the program received that ID, not the launcher's own ($mode)" \
        grep -qxF "id=$id" <(tr -d '\r' <"$suite/started-$gear_program")
    check "\"remove:\" for it when its window maps ($mode)" wait_for 10 removed "$id"
    check "the program keeps running ($mode)" has_test_window
    check "the launcher's own start-up ID was its own window's ($mode)" \
        grep -qP "\tremove\tID=$own_id\$" "$work/sn.log"
    close_test_windows
done

# The course's kind of program: 32-bit, through Wine's 32-bit half. A
# start.exe beside it (the probe, which would note its own start) is not
# the Wine start that starts it.
suite=$(make_suite wine-32-bit)
cp "$winprog32" "$suite/$gear_program"
cp "$winprog" "$suite/start.exe"
if check "main window appears (32-bit)" start_launcher "$suite"; then
    gear_starts_program "$suite" 32-bit
    check "the start.exe in the suite folder did not run" test ! -e "$suite/started-start.exe"
    close_test_windows
fi

# Wine's 32-bit half hidden from the launcher in a private mount namespace,
# as on a machine without wine32:i386: the message, nothing started, and no
# Wine folder made without that half. Only root may make that namespace.
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: Wine's 32-bit half missing: hiding it needs root, for a private mount namespace"
else
    printf '#!/bin/sh\nexec unshare -m --propagation private sh -c %s "%s"\n' \
        "'mount --bind /dev/null /usr/lib/wine/wine && mount --bind /dev/null /usr/lib/wine/wineserver32 && mount -t tmpfs none /usr/lib/i386-linux-gnu/wine && exec \"\$0\"'" \
        "$quenvar" >"$work/without-wine32"
    chmod 755 "$work/without-wine32"
    suite=$(make_suite no-wine32)
    cp "$winprog32" "$suite/$gear_program"
    prefix=$work/prefix-without-wine32
    real_quenvar=$quenvar
    quenvar=$work/without-wine32
    if check "main window appears (no 32-bit half)" start_launcher "$suite" WINEPREFIX="$prefix" \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1; then
        click_gear
        check "the shell shows its message (no 32-bit half)" wait_for 5 has_message_box
        text=$(message_text)
        check "the message names the file, its kind and the missing half" \
            grep -q "“$gear_program”：这是 32 位 Windows 程序，运行它需要 Wine 的 32 位部分" <<<"$text"
        check "and gives the commands that install it" \
            bash -c "grep -qF 'dpkg --add-architecture i386' <<<\"\$0\" && grep -qF 'apt-get install wine32:i386' <<<\"\$0\"" "$text"
        check "and the repair of a Wine folder made without it" grep -qxF 'mv ~/.wine ~/.wine.broken' <<<"$text"
        check "the message is dismissed (no 32-bit half)" dismiss_message
        check "the launcher ends after the message (no 32-bit half)" wait_launcher_exit
        check "with exit code 0 (no 32-bit half)" exit_code_is 0
        check "nothing was started (no 32-bit half)" nothing_started "$suite"
        check "no process has that Wine folder" bash -c "! grep -lsF 'WINEPREFIX=$prefix' /proc/[0-9]*/environ"
        check "and no Wine folder was made" test ! -e "$prefix"
    fi
    quenvar=$real_quenvar
fi

# No Wine on PATH: the message, exit code 0 once it is dismissed, nothing started.
suite=$(make_suite no-wine)
mkdir "$work/bin-without-wine"
if check "main window appears (no Wine)" start_launcher "$suite" PATH="$work/bin-without-wine" \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1; then
    click_gear
    check "the shell shows its message (no Wine)" wait_for 5 has_message_box
    text=$(message_text)
    check "the message names the file and asks for Wine" \
        grep -q "“$gear_program”.*Windows 程序.*Wine（Debian 软件包“wine”）" <<<"$text"
    check "the message is dismissed (no Wine)" dismiss_message
    check "the launcher ends after the message (no Wine)" wait_launcher_exit
    check "with exit code 0 (no Wine)" exit_code_is 0
    check "nothing was announced (no Wine)" test -z "$(new_for "$gear_program")"
    # The launcher has been reaped: any start it made has happened.
    check "nothing was started (no Wine)" nothing_started "$suite"
fi

# The desktop's own application for Windows programs (a made-up front end)
# goes before Wine.
cat >"$work/front-end" <<EOF
#!/bin/sh
{ echo "args=\$*"; echo "id=\${DESKTOP_STARTUP_ID:-}"; echo "sid=\$(cut -d' ' -f6 /proc/\$\$/stat)"; } >"$work/front-end.part"
mv "$work/front-end.part" "$work/front-end.log"
EOF
chmod 755 "$work/front-end"
# The command is quoted: the work folder's path may hold a space.
printf '[Desktop Entry]\nType=Application\nName=Windows Front End\nExec="%s" %%f\nMimeType=application/x-ms-dos-executable;\n' \
    "$work/front-end" >"$XDG_DATA_HOME/applications/front-end.desktop"
printf '[Default Applications]\napplication/x-ms-dos-executable=front-end.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"
suite=$(make_suite associated)
# On another workspace than the first, which the announcement must name.
xdotool set_desktop 1
check "IceWM shows its second workspace" wait_for 5 bash -c 'xprop -root _NET_CURRENT_DESKTOP | grep -q " = 1$"'
if check "main window appears (front end)" start_launcher "$suite"; then
    click_gear
    check "the click ends the launcher (front end)" wait_launcher_exit
    check "with exit code 0 (front end)" exit_code_is 0
    check "the front end got the program" wait_for 10 grep -qxF "args=$suite/$gear_program" "$work/front-end.log"
    line=$(new_for "$gear_program")
    check "\"new:\" for $gear_program started by the front end" announced_as "$line" "$gear_program" front-end
    check "the front end received that ID" grep -qxF "id=$(field "$line" ID)" "$work/front-end.log"
    check "in a session of its own" bash -c "[ \"\$(sed -n 's/^sid=//p' '$work/front-end.log')\" != \"\$(cut -d' ' -f6 /proc/$$/stat)\" ]"
    check "Wine was not used" nothing_started "$suite"
fi
rm "$XDG_CONFIG_HOME/mimeapps.list"
xdotool set_desktop 0

# A start that fails (the script's interpreter is missing): "remove:" at once.
suite=$(make_suite failing)
printf '#!/nonexistent/interpreter\n' >"$suite/$gear_program"
if check "main window appears (failing start)" start_launcher "$suite" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1; then
    click_gear
    check "the shell shows its message (failing start)" wait_for 5 has_message_box
    line=$(new_for "$gear_program")
    check "\"new:\" for the failing start" announced_as "$line" "$gear_program" "$gear_program"
    check "\"remove:\" for it at once" removed "$(field "$line" ID)"
    check "the message gives the missing interpreter" grep -q '/nonexistent/interpreter' <<<"$(message_text)"
    check "the message is dismissed (failing start)" dismiss_message
    check "the launcher ends after the message (failing start)" wait_launcher_exit
    check "with exit code 0 (failing start)" exit_code_is 0
fi

summary
