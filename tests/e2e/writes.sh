#!/usr/bin/env bash
# The launcher writes nothing, keeps nothing between runs and reads nothing of
# the user's but what the toolkit's fonts and the desktop's associations
# need. Every window and command, traced with strace inside a session bus of
# its own (as on a desktop: without one, D-Bus's own autolaunch would write
# ~/.dbus), in three runs: a hover, About and a close by the window manager;
# Add with Browse cancelled and then a file chosen and opened, Cancel, Help
# Topics and File > Exit; a click on a tool. Each creates, writes to, renames
# or removes no file, looks for no file under its home folder outside the
# fonts' and the associations' places, and leaves that folder as it was. The
# home folder holds what a user's may: the associations of a desktop (a
# viewer for text and help files) and another Qt program's file-dialog
# settings. What the programs it starts do is theirs, and left out.
# Usage: writes.sh PATH-TO-QUENVAR
set -uo pipefail

quenvar=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
. "$here/../lib.sh"

start_desktop Xvfb icewm xdotool xprop xwininfo strace dbus-run-session

# The viewer notes each file it is given, outside the home folder.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened"\n' "$work" >"$work/bin/viewer"
chmod +x "$work/bin/viewer"
make_home() { # folder
    mkdir -p "$1/.config" "$1/.local/share/applications"
    printf '[Desktop Entry]\nType=Application\nName=Viewer\nExec=%s %%f\n' "$work/bin/viewer" \
        >"$1/.local/share/applications/viewer.desktop"
    printf '[Default Applications]\napplication/vnd.ms-htmlhelp=viewer.desktop\ntext/plain=viewer.desktop\n' \
        >"$1/.config/mimeapps.list"
    printf '[FileDialog]\nhistory=file:///elsewhere\nlastVisited=file:///elsewhere\nqtVersion=6.4.2\nsidebarWidth=90\nviewMode=Detail\n' \
        >"$1/.config/QtProject.conf"
}
# Every name in a folder with its size, time and contents' sum.
inventory() { # folder
    (cd "$1" && find . -mindepth 1 -printf '%p %y %s %T@\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# Starts the launcher under strace in a suite folder, with a home folder of
# its own; its trace goes to $trace. The launcher is strace's child (other
# tests may run the same binary): its own pid is the one its windows carry.
# A sanitizer build's leak check cannot run under a tracer; the other tests
# make it.
session=
start_traced() { # name
    suite=$(make_suite "suite-$1")
    mkdir -p "$(dirname "$suite/$help_file")"
    printf 'ITSF\003\000\000\000' >"$suite/$help_file"
    echo notes >"$suite/notes.txt"
    home=$work/home-$1
    make_home "$home"
    inventory "$home" >"$work/home-$1.before"
    trace=$work/trace-$1
    (cd "$suite" && exec env -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CONFIG_DIRS \
        -u XDG_DATA_DIRS HOME="$home" GIO_USE_VFS=local \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        dbus-run-session -- strace -f -qq -o "$trace" -e trace=%file "$quenvar" >"$work/launcher-$1.log" 2>&1) &
    session=$!
    launcher_pid=
    check "$1: the traced launcher starts" wait_for 20 traced && check "$1: its main window appears" wait_for 20 main_window_up &&
        activate "$main"
}
traced() {
    local tracer
    tracer=$(pgrep -P "$session" -x strace) && launcher_pid=$(pgrep -P "$tracer" -xf "$quenvar") && [ -n "$launcher_pid" ]
}
session_ends_with_0() { # name
    check "$1: the launcher ends the session" wait_child_exit "$session" 20
    check "$1: ... with exit code 0" exit_code_is 0
    launcher_pid=
}
opened_last() { [ "$(tail -n1 "$work/opened" 2>/dev/null)" = "$1" ]; }
dialog_up() { new_dialog >/dev/null; }
new_dialog() { # a dialog besides the launcher's own windows
    local w
    for w in $(xdotool search --onlyvisible --class quenvar 2>/dev/null); do
        case "$w" in "$main" | "${add:-}") continue ;; esac
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG && ours "$w" && { echo "$w"; return 0; }
    done
    return 1
}
click() { # window unit control
    local x y
    read -r x y < <(on_screen "$1" "$2" "$3")
    xdotool mousemove "$x" "$y" click 1
}

read -r first_tool first_program < <(facts tool 0)

# A hover over a tool, About, and a close by the window manager.
if start_traced close; then
    read -r x y < <(on_screen "$main" Unit2 "$first_tool")
    # What the hover shows is checked in e2e.sh; here only what it touches.
    xdotool mousemove "$x" "$y" mousemove $((x + 2)) $((y + 1))
    xdotool key ctrl+a
    check "close: Ctrl+A shows About" wait_for 10 window_shown "$about_caption"
    about=$(launcher_window "$about_caption")
    /usr/bin/python3 "$here/wm-close.py" "$about"
    check "close: About closes" wait_for 10 gone "$about"
    /usr/bin/python3 "$here/wm-close.py" "$main"
    session_ends_with_0 close
fi

# Add with Browse, cancelled and then a file chosen, OK and Cancel; Help
# Topics; File > Exit.
if start_traced commands; then
    menu f10 0 1
    check "commands: File > Add shows the Add window" wait_for 5 window_shown "$add_caption"
    add=$(launcher_window "$add_caption")
    activate "$add"
    click "$add" Unit4 Button3
    check "commands: Browse opens the file dialog" wait_for 10 dialog_up
    dialog=$(new_dialog)
    activate "$dialog"
    keys Escape
    check "commands: Esc cancels it" wait_for 5 gone "$dialog"
    activate "$add"
    click "$add" Unit4 Button3
    check "commands: Browse opens it again" wait_for 10 dialog_up
    dialog=$(new_dialog)
    activate "$dialog"
    xdotool type --delay 20 "$suite/notes.txt"
    keys Return
    check "commands: a file chosen closes it" wait_for 5 gone "$dialog"
    activate "$add"
    click "$add" Unit4 Button1
    check "commands: OK opens the chosen file" wait_for 10 opened_last "$suite/notes.txt"
    click "$add" Unit4 Button2
    check "commands: Cancel hides the Add window" wait_for 5 unmapped "$add"
    add=
    activate "$main"
    menu f10 1 0
    check "commands: Help Topics opens the help file" wait_for 10 opened_last "$suite/$help_file"
    activate "$main"
    menu f10 0 0
    session_ends_with_0 commands
fi

# A click on a tool starts it and ends the launcher.
if start_traced tool; then
    click "$main" Unit2 "$first_tool"
    check "tool: the click starts the tool" wait_for 10 test -s "$suite/started-$first_program"
    session_ends_with_0 tool
fi

# What changes a file: an open for writing or creating, and every call that
# makes, moves or removes a name, when it succeeded. The launcher opens only
# /dev/null for writing (for a descriptor 0-2 found closed), and none is.
# What looks under the home folder: any call that names a path there, found
# or not, outside the places of the fonts and the associations. A process
# the launcher started is its own once it has executed its program.
examine() { # trace home
    /usr/bin/python3 - "$1" "$2" 2>&1 <<'PY'
import re, sys
trace, home = sys.argv[1], sys.argv[2].rstrip("/")
CHANGING = {"creat", "mkdir", "mkdirat", "rmdir", "unlink", "unlinkat", "rename", "renameat", "renameat2",
            "link", "linkat", "symlink", "symlinkat", "truncate", "chmod", "fchmodat", "chown", "fchownat",
            "lchown", "utime", "utimes", "utimensat", "futimesat", "mknod", "mknodat"}
# fontconfig's user files; the desktop's associations (XDG's applications,
# shared-mime-info's user database, mimeapps.list and the folder GIO watches
# it in); and what every Qt program on X11 looks for (the X connection's
# authority, the X resources and themes of the pointer, the icon themes, the
# compose table, Qt's logging rules), the platform's, named in
# docs/ARCHITECTURE.md.
ALLOWED = (".config/fontconfig", ".fonts.conf", ".fonts", ".fontconfig", ".cache/fontconfig", ".local/share/fonts",
           ".config/mimeapps.list", ".local/share/applications", ".local/share/mime",
           ".Xauthority", ".Xdefaults", ".icons", ".local/share/icons", ".XCompose", ".config/XCompose",
           ".config/QtProject/qtlogging.ini")
WATCHED = (".config",)
unfinished, started, launcher = {}, set(), None
for line in open(trace):
    # A call another thread interrupted is written in two halves.
    pid, _, rest = line.rstrip("\n").partition(" ")
    rest = rest.lstrip()
    if rest.endswith("<unfinished ...>"):
        unfinished[pid] = rest[: -len("<unfinished ...>")].rstrip()
        continue
    resumed = re.match(r"<\.\.\. \w+ resumed>(.*)", rest)
    if resumed:
        rest = unfinished.pop(pid, "") + resumed[1]
    m = re.match(r"(\w+)\((.*)\)\s+=\s+(-?\d+|\?)", rest)
    if not m or pid in started:
        continue
    call, args, result = m[1], m[2], m[3]
    if call == "execve":
        if launcher is None:
            launcher = pid
        elif result == "0":
            started.add(pid)
        continue
    paths = re.findall(r'"((?:[^"\\]|\\.)*)"', args)
    for path in paths:
        if path == home or not path.startswith(home + "/"):
            continue
        inside = path[len(home) + 1:]
        if inside in WATCHED or any(inside == a or inside.startswith((a + "/", a + ".", a + "-")) for a in ALLOWED):
            continue
        print("reads: " + line.rstrip())
        break
    if result == "?" or int(result) < 0:
        continue
    if call in CHANGING or (call in ("open", "openat", "openat2")
                            and re.search(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC", args)):
        print("writes: " + line.rstrip())
PY
}
for run in close commands tool; do
    [ -s "$work/trace-$run" ] || { check "$run: the trace holds the launcher's calls" false; continue; }
    findings=$(examine "$work/trace-$run" "$work/home-$run") || findings="the trace could not be read: $findings"
    check "$run: the trace holds the launcher's calls" grep -q 'openat(' "$work/trace-$run"
    check "$run: the launcher created, wrote or removed no file" \
        bash -c '! grep -v "^reads: " <<<"$1" | grep . ' _ "$findings"
    check "$run: it looked for nothing of its home folder but fonts and associations" \
        bash -c '! grep "^reads: " <<<"$1"' _ "$findings"
    check "$run: its home folder is as it was" diff "$work/home-$run.before" <(inventory "$work/home-$run")
done
summary
