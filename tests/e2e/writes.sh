#!/usr/bin/env bash
# The launcher writes nothing and keeps nothing between runs: a start, a hover
# over a tool, About and a close, traced with strace inside a session bus of
# its own (as on a desktop: without one, D-Bus's own autolaunch would write
# ~/.dbus), create, write to, rename or remove no file, and leave its home
# folder as empty as it found it.
# Usage: writes.sh PATH-TO-QUENVAR
set -uo pipefail

quenvar=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
. "$here/../lib.sh"

start_desktop Xvfb icewm xdotool xprop xwininfo strace dbus-run-session

suite=$(make_suite suite)
home=$work/home
mkdir -p "$home"
trace=$work/trace
# The launcher is strace's child (other tests may run the same binary): its
# own pid is the one its windows carry. A sanitizer build's leak check
# cannot run under a tracer; the other tests make it.
(cd "$suite" && exec env -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    dbus-run-session -- strace -f -qq -o "$trace" -e trace=%file "$quenvar" >"$work/launcher.log" 2>&1) &
session=$!
traced() {
    local tracer
    tracer=$(pgrep -P "$session" -x strace) && launcher_pid=$(pgrep -P "$tracer" -xf "$quenvar") && [ -n "$launcher_pid" ]
}
if check "the traced launcher starts" wait_for 20 traced && check "its main window appears" wait_for 20 main_window_up; then
    activate "$main"
    read -r first_tool _ < <(facts tool 0)
    read -r x y < <(on_screen "$main" Unit2 "$first_tool")
    # What the hover shows is checked in e2e.sh; here only what it touches.
    xdotool mousemove "$x" "$y" mousemove $((x + 2)) $((y + 1))
    xdotool key ctrl+a
    check "Ctrl+A shows About" wait_for 10 window_shown "$about_caption"
    about=$(launcher_window "$about_caption")
    /usr/bin/python3 "$here/wm-close.py" "$about"
    check "About closes" wait_for 10 gone "$about"
    /usr/bin/python3 "$here/wm-close.py" "$main"
    check "closing the main window ends the session" wait_child_exit "$session" 20
    check "... with exit code 0" exit_code_is 0
fi
launcher_pid=

# What changes a file: an open for writing or creating, and every call that
# makes, moves or removes a name, when it succeeded. The launcher opens only
# /dev/null for writing (for a descriptor 0-2 found closed), and none is.
changes=$(/usr/bin/python3 - "$trace" 2>&1 <<'PY'
import re, sys
CHANGING = {"creat", "mkdir", "mkdirat", "rmdir", "unlink", "unlinkat", "rename", "renameat", "renameat2",
            "link", "linkat", "symlink", "symlinkat", "truncate", "chmod", "fchmodat", "chown", "fchownat",
            "lchown", "utime", "utimes", "utimensat", "futimesat", "mknod", "mknodat"}
unfinished = {}
for line in open(sys.argv[1]):
    # A call another thread interrupted is written in two halves.
    pid, _, rest = line.rstrip("\n").partition(" ")
    rest = rest.lstrip()
    if rest.endswith("<unfinished ...>"):
        unfinished[pid] = rest[: -len("<unfinished ...>")].rstrip()
        continue
    resumed = re.match(r"<\.\.\. \w+ resumed>(.*)", rest)
    if resumed:
        rest = unfinished.pop(pid, "") + resumed[1]
    m = re.match(r"(\w+)\((.*)\)\s+=\s+(-?\d+)", rest)
    if not m or int(m[3]) < 0:
        continue
    call, args = m[1], m[2]
    if call in CHANGING or (call in ("open", "openat", "openat2")
                            and re.search(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC", args)):
        print(line.rstrip())
PY
) || changes="the trace could not be read: $changes"
check "the trace holds the launcher's calls" grep -q 'openat(' "$trace"
check "the launcher created, wrote or removed no file" bash -c '[ -z "$1" ] || { echo "$1"; false; }' _ "$changes"
check "its home folder is as empty as it was" bash -c '[ -z "$(find "$1" -mindepth 1)" ] || { find "$1"; false; }' _ "$home"
summary
