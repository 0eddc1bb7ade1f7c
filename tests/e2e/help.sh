#!/usr/bin/env bash
# Help > Help Topics with a real help file and a real viewer: a CHM compiled
# here with chmcmd, opened through the desktop's default application for its
# type, which a made-up desktop sets to kchmviewer, on IceWM under Xvfb.
# Usage: help.sh PATH-TO-QUENVAR
set -uo pipefail

quenvar=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
. "$here/../lib.sh"

trap 'rm -rf "$work"' EXIT
viewer_entry=/usr/share/applications/kchmviewer.desktop
[ -f "$viewer_entry" ] || missing "$viewer_entry"
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || missing python3-xlib
start_desktop Xvfb icewm xdotool xprop xwininfo chmcmd kchmviewer iconv

# The viewer is started by the desktop, not by this script: it is found by
# its window and ended by its pid at exit.
# One that never showed the window looked for is found by the file it was
# given, which lies in $work.
viewer_pid=
viewers_of_suite() {
    local dir pid
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        [ "$(cat "$dir/comm" 2>/dev/null)" = kchmviewer ] || continue
        tr '\0' '\n' <"$dir/cmdline" 2>/dev/null | grep -qxF "$suite/$help_file" && echo "$pid"
    done
}
stop_viewer() {
    local pid
    [ -n "${suite:-}" ] || return 0
    for pid in $viewer_pid $(viewers_of_suite); do
        kill "$pid" 2>/dev/null
        wait_for 10 bash -c "! kill -0 $pid 2>/dev/null" || kill -9 "$pid" 2>/dev/null
    done
    viewer_pid=
}
trap 'stop_viewer; end_desktop' EXIT

# The help file: a project of one page, in the code page of its language
# (Chinese, GBK) as the course's own help file is, so that the title the
# viewer shows is the one written here only if it reads the file's language.
title="Quenvar 帮助测试"
project=$work/project
mkdir -p "$project"
iconv -f UTF-8 -t GBK >"$project/help.hhp" <<EOF
[OPTIONS]
Compatibility=1.1 or later
Compiled file=zomeral.chm
Default topic=index.html
Display compile progress=No
Language=0x804 Chinese (PRC)
Title=$title

[FILES]
index.html
EOF
iconv -f UTF-8 -t GBK >"$project/index.html" <<EOF
<html><head><meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>$title</title></head>
<body><h1>$title</h1><p>帮助主题</p></body></html>
EOF
(cd "$project" && chmcmd help.hhp) >"$work/chmcmd.log" 2>&1
compiled() { [ "$(head -c 4 "$project/zomeral.chm" 2>/dev/null)" = ITSF ]; }
check "chmcmd compiles the help project into a CHM file" compiled
compiled || { cat "$work/chmcmd.log"; summary; exit; }

suite=$(make_suite suite)
mkdir -p "$(dirname "$suite/$help_file")"
cp "$project/zomeral.chm" "$suite/$help_file"

# A desktop of its own whose default application for help files is the
# system's kchmviewer; its settings, and anything it writes, stay in $work.
desktop=$work/desktop
mkdir -p "$desktop/config" "$desktop/data/applications" "$desktop/sysdata" "$work/home"
ln -s /usr/share/mime "$desktop/sysdata/mime"
cp "$viewer_entry" "$desktop/data/applications/"
printf '[Default Applications]\napplication/vnd.ms-htmlhelp=%s\n' "$(basename "$viewer_entry")" \
    >"$desktop/config/mimeapps.list"
session=(HOME="$work/home" XDG_CONFIG_HOME="$desktop/config" XDG_DATA_HOME="$desktop/data"
         XDG_DATA_DIRS="$desktop/sysdata" XDG_CONFIG_DIRS="$desktop/config" GIO_USE_VFS=local
         DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus")

# A shown window whose name holds the help file's title and whose process is
# kchmviewer showing the suite's help file; its pid goes to $viewer_pid.
viewer_window=
viewer_up() {
    local w pid
    for w in $(xdotool search --onlyvisible --name "$title" 2>/dev/null); do
        pid=$(xdotool getwindowpid "$w" 2>/dev/null) || continue
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = kchmviewer ] || continue
        tr '\0' '\n' <"/proc/$pid/cmdline" | grep -qxF "$suite/$help_file" || continue
        viewer_window=$w
        viewer_pid=$pid
        return 0
    done
    return 1
}
viewer_running() { [ -n "$viewer_pid" ] && kill -0 "$viewer_pid" 2>/dev/null; }

if ! launch "$suite" "${session[@]}"; then
    check "the main window appears" false
    summary
    exit
fi
check "the main window appears" mapped "$main"
check "and has the focus" wait_for 5 active_is "$main"
check "F10, Right, Enter, Enter chooses Help > Help Topics" menu f10 1 0
if wait_for 30 viewer_up; then
    check "kchmviewer shows the help file under its title" true
else
    check "kchmviewer shows the help file under its title" false
    echo "shown windows:"
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do xprop -id "$w" _NET_WM_NAME WM_NAME; done
    cat "$suite/launcher.log"
fi
check "the launcher stays" kill -0 "$launcher_pid"
check "its main window is still shown" mapped "$main"

check "the main window can be made active again" activate "$main"
/usr/bin/python3 "$here/wm-close.py" "$main"
check "closing the main window ends the launcher" wait_launcher_exit
check "with exit code 0" exit_code_is 0
launcher_pid=
check "the help stays open after the launcher ends" viewer_running
check "and still shows its window" mapped "$viewer_window"

summary
