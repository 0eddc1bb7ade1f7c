#!/usr/bin/env bash
# Students' views of the suite folder, through the package's ways in as
# installed: the package built from this build folder is unpacked and, in a
# private mount namespace, its suite folder bound onto /opt/quenvar (owned by
# root, and once read-only) with a 32-bit Windows program that saves (as the
# first tool) and a settings file it rewrites. Two users of this namespace's
# own (a passwd of its own, homes on a tmpfs) start it from the desktop entry
# and the script, click the tool's picture under Xvfb with IceWM, and the tool
# runs under the real Wine. Each user's files must land in that user's store,
# the suite must stay as it was, and once the tool has ended no process or
# mount may remain; where the view cannot be made, the launcher starts in
# the suite folder with one line saying why.
# QUENVAR_VIEWS_SHOTS=FOLDER keeps screenshots of the tool's window there.
# Usage: views.sh BUILD-FOLDER SAVE-TEST-PROGRAM
set -uo pipefail

here=$(dirname "$(realpath "$0")")
. "$here/../lib.sh"

if [ "${1:-}" != --inside ]; then
    build=$(realpath "$1")
    program=${2:-}
    for tool in cpack dpkg-deb unshare setpriv fuse-overlayfs fusermount3 wine Xvfb icewm xdotool xprop; do
        command -v "$tool" >/dev/null || missing "$tool"
    done
    /usr/bin/python3 -c 'import Xlib' 2>/dev/null || missing python3-xlib
    [ -n "$program" ] && [ -f "$program" ] || missing "the 32-bit Windows test program (gcc-mingw-w64-i686)"
    [ -x /usr/lib/wine/wine ] || missing "Wine's 32-bit half (wine32:i386)"
    needs_root "the users' views (with users of the namespace's own)"
    locale_installed zh_CN.UTF-8 || missing "the locale zh_CN.UTF-8"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
        cat "$work/cpack.log"
        echo "FAIL: cpack builds the package"
        exit 1
    fi
    dpkg-deb -x "$work"/out/quenvar_*.deb "$work/root"
    unshare -m --propagation private bash "$0" --inside "$work" "$(realpath "$program")"
    exit
fi

work=$2
program=$3
suite=/opt/quenvar
root=$work/root
read -r first_tool first_program < <(facts tool 0)

# The package as installed, the Windows program as the first tool and the
# settings file it rewrites; the script on the PATH where everyone may run
# it (it names everything by absolute path).
mount -t tmpfs -o mode=0755 quenvar-test /opt
mkdir "$suite" /opt/bin /opt/homes
# A sanitizer build's options go to the users' starts too, its suppressions
# where they may read them.
suppressions_into /opt
sanitizer_env=()
for variable in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [ -n "${!variable:-}" ] && sanitizer_env+=("$variable=${!variable}")
done
cp "$program" "$root$suite/$first_program"
printf 'runs=0\n' >"$root$suite/settings.ini"
chmod 0755 "$root$suite" "$root$suite/$first_program"
chmod 0644 "$root$suite/settings.ini"
mount --bind "$root$suite" "$suite"
cp "$root/usr/bin/quenvar" /opt/bin/quenvar
mapfile -d '' entry_command < <(/usr/bin/python3 "$here/desktop-exec.py" "$root/usr/share/applications/org.quenvar.launcher.desktop")
script_command=(/opt/bin/quenvar)

# Two users, each with a home of their own that only they may enter. Their
# ids are this run's alone: another run of this test on the machine (another
# checkout's) has users of its own, and no process may run as either.
until base=$((200000 + RANDOM * 2)) && ! pgrep -u "$base,$((base + 1))" >/dev/null &&
    ! getent passwd "$base" "$((base + 1))" >/dev/null; do :; done
cp /etc/passwd "$work/passwd"
cp /etc/group "$work/group"
for n in 1 2; do
    id=$((base + n - 1))
    echo "student$n:x:$id:$id:Student $n:/opt/homes/student$n:/bin/sh" >>"$work/passwd"
    echo "student$n:x:$id:" >>"$work/group"
    mkdir -m 0700 "/opt/homes/student$n"
    chown "$id:$id" "/opt/homes/student$n"
done
mount --bind "$work/passwd" /etc/passwd
mount --bind "$work/group" /etc/group

start_xvfb "$work" || exit 1
start_icewm "$work" || { echo "IceWM did not start"; exit 1; }
trap 'stop_all; [ -n "$icewm" ] && kill "$icewm"; kill "$xvfb"' EXIT

# A user's session: a clean environment as a desktop gives it, the user's
# own runtime folder, Wine quiet and without the offer to download Mono and
# Gecko.
as_user() { # user [NAME=VALUE...] command...
    local user=$1 home=/opt/homes/$1
    shift
    install -d -m 0700 -o "$user" -g "$user" "$home/runtime"
    setpriv --reuid="$user" --regid="$user" --init-groups env -i HOME="$home" USER="$user" LOGNAME="$user" \
        PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$home/runtime" LANG=zh_CN.UTF-8 \
        WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "${sanitizer_env[@]}" "$@"
}
uid_of() { id -u "$1"; }
store_of() { echo "/opt/homes/$1/.local/share/quenvar"; }

# Every route started here, ended at exit whatever state it is in.
routes=()
stop_all() {
    local pid
    for pid in "${routes[@]}"; do kill "$pid" 2>/dev/null; done
    pkill -KILL -u "$base,$((base + 1))" 2>/dev/null
    grep -o "/opt/homes/[^ ]*/view" /proc/self/mountinfo | while read -r view; do umount "$view"; done
}

# A user's Wine folder made ahead of the first start, as the README tells
# administrators.
for user in student1 student2; do
    as_user "$user" wineboot -i >/dev/null 2>&1
    as_user "$user" wineserver -w
done

# What the suite folder holds, with sizes, modes, owners, change and
# modification times and contents: it must never change.
suite_state() {
    find "$suite" -printf '%p %s %m %U %G %T@ %C@\n' | sort
    find "$suite" -type f -exec md5sum {} + | sort
}
suite_before=$(suite_state)

route_pid=
start_route() { # user how (entry|script) [environment assignments...]
    local user=$1 how=$2 command
    shift 2
    case $how in
    entry) command=("${entry_command[@]}") ;;
    script) command=("${script_command[@]}") ;;
    esac
    # A descriptor of the caller's, such as a desktop may leave open, which
    # the view's daemon must not keep.
    (cd "/opt/homes/$user" && as_user "$user" "$@" "${command[@]}" >/dev/null 2>"$work/$user-$how.err" 9>"$work/held-by-caller") &
    route_pid=$!
    routes+=("$route_pid")
}

# The launcher windows up now, one per line: "window pid".
launcher_windows() {
    local w
    for w in $(xdotool search --onlyvisible --class quenvar 2>/dev/null); do
        [ "$(xprop -id "$w" _NET_WM_NAME 2>/dev/null)" = "_NET_WM_NAME(UTF8_STRING) = \"$main_caption\"" ] || continue
        echo "$w $(xprop -id "$w" _NET_WM_PID | awk '{ print $3 }')"
    done
}
windows_up() { [ "$(launcher_windows | wc -l)" -eq "$1" ]; }
tool_window() { xdotool search --onlyvisible --name '^Quenvar save test$' 2>/dev/null | head -n1; }
tool_up() { [ -n "$(tool_window)" ]; }

click_tool() { # window
    local x y
    read -r x y < <(on_screen "$1" Unit2 "$first_tool")
    xdotool mousemove "$x" "$y" mousemove $((x + 2)) $((y + 1)) click 1
}

screenshot() { # name
    [ -n "${QUENVAR_VIEWS_SHOTS:-}" ] || return 0
    mkdir -p "$QUENVAR_VIEWS_SHOTS"
    /usr/bin/python3 - "$QUENVAR_VIEWS_SHOTS/$1.png" <<'EOF'
import sys
from PIL import Image
from Xlib import X, display
root = display.Display().screen().root
g = root.get_geometry()
raw = root.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
Image.frombytes("RGB", (g.width, g.height), raw.data, "raw", "BGRX").save(sys.argv[1])
EOF
}

# No process of the user's and no view are left.
nothing_left() { # user
    local uid
    uid=$(uid_of "$1")
    wait_for 10 bash -c "! pgrep -u $uid >/dev/null" || { echo "left running: $(pgrep -a -u "$uid")"; return 1; }
    ! grep -q " fuse.fuse-overlayfs " /proc/self/mountinfo || { echo "left mounted: $(grep fuse-overlayfs /proc/self/mountinfo)"; return 1; }
}

suite_unchanged() { [ "$(suite_state)" = "$suite_before" ] || { diff <(echo "$suite_before") <(suite_state); return 1; }; }

# The user's three files in the store, the user's own, with the runs the
# tool read.
store_holds() { # user runs-read
    local files
    files=$(store_of "$1")/files
    for f in saved-here.txt saved-beside.txt settings.ini; do
        [ "$(stat -c %U "$files/$f" 2>/dev/null)" = "$1" ] || { echo "no $f of $1's in $files: $(ls -la "$files")"; return 1; }
    done
    [ "$(cat "$files/saved-here.txt")" = "read runs=$2" ] && [ "$(cat "$files/saved-beside.txt")" = "read runs=$2" ] &&
        [ "$(cat "$files/settings.ini")" = "runs=$(($2 + 1))" ] ||
        { echo "in $files: $(head "$files"/*)"; return 1; }
}

# A start that clicks the tool, sees it save, closes it and waits for the
# route to end.
start_tool() { # user how runs-read shot
    local user=$1 how=$2 runs=$3 shot=$4 w
    start_route "$user" "$how"
    wait_for 20 windows_up 1 || { echo "no main window: $(cat "$work/$user-$how.err")"; return 1; }
    read -r w _ < <(launcher_windows)
    screenshot "$shot-launcher"
    click_tool "$w"
    wait_for 60 tool_up || { echo "the tool did not show: $(cat "$work/$user-$how.err")"; return 1; }
    screenshot "$shot"
    /usr/bin/python3 "$here/../e2e/wm-close.py" "$(tool_window)"
    wait_child_exit "$route_pid" 60 || { echo "the route still runs"; return 1; }
    exit_code_is 0 || return 1
    [ ! -s "$work/$user-$how.err" ] || { echo "the route wrote: $(cat "$work/$user-$how.err")"; return 1; }
    store_holds "$user" "$runs"
}

for mode in rw ro; do
    rm -rf "$(store_of student1)" "$(store_of student2)"
    [ "$mode" = ro ] && mount -o remount,bind,ro "$suite"
    while IFS='|' read -r what user how runs; do
        check "$mode suite, $what: the tool saved into the user's store" start_tool "$user" "$how" "$runs" "$mode-$user-$how"
        check "$mode suite, $what: the suite is unchanged" suite_unchanged
        check "$mode suite, $what: no process or mount remains" nothing_left "$user"
    done <<EOF
student1's first start, from the desktop entry|student1|entry|0
student1's second start, from the script, reads back the rewritten settings|student1|script|1
student2's first start sees the suite's own settings|student2|entry|0
EOF
    check "$mode suite: student1's files are as student1's second start left them" \
        bash -c "[ \"\$(cat '$(store_of student1)/files/settings.ini')\" = runs=2 ]"
done
mount -o remount,bind,rw "$suite"

# Two starts by one user at once share one view: the route of the one whose
# tool still runs keeps it when the other ends, and unmounts it after.
two_at_once() {
    local first second w1 p1 w2 p2 daemons
    start_route student1 entry
    first=$route_pid
    start_route student1 script
    second=$route_pid
    wait_for 20 windows_up 2 || { echo "not two main windows: $(launcher_windows)"; return 1; }
    # Live daemons: an ended one may wait as a zombie until init reaps it.
    daemons=$(ps -u "$(uid_of student1)" -o pid=,stat=,comm= | awk '$2 !~ /^Z/ && $3 == "fuse-overlayfs" { print $1 }')
    [ "$(wc -w <<<"$daemons")" = 1 ] && [ "$(grep -c " fuse.fuse-overlayfs " /proc/self/mountinfo)" = 1 ] ||
        { echo "views served by [$daemons]: $(grep fuse-overlayfs /proc/self/mountinfo)"; return 1; }
    ! ls -l "/proc/$daemons/fd" | grep -F held-by-caller || { echo "the daemon holds the caller's descriptor"; return 1; }
    { read -r w1 p1; read -r w2 p2; } < <(launcher_windows)
    for p in "$p1" "$p2"; do
        [ "$(readlink "/proc/$p/cwd")" = "$(store_of student1)/view" ] || { echo "a launcher runs in $(readlink "/proc/$p/cwd")"; return 1; }
    done
    # The windows lie one on the other: the click starts the tool from the
    # one on top, and the other is then closed.
    click_tool "$w1"
    wait_for 60 tool_up || { echo "the tool did not show"; return 1; }
    wait_for 10 windows_up 1 || { echo "the launcher clicked did not end"; return 1; }
    read -r w2 _ < <(launcher_windows)
    /usr/bin/python3 "$here/../e2e/wm-close.py" "$w2"
    wait_for 10 bash -c "! kill -0 $first 2>/dev/null || ! kill -0 $second 2>/dev/null" ||
        { echo "neither route ended when the second window closed"; return 1; }
    grep -q " fuse.fuse-overlayfs " /proc/self/mountinfo || { echo "the view went while the tool ran"; return 1; }
    /usr/bin/python3 "$here/../e2e/wm-close.py" "$(tool_window)"
    wait_child_exit "$first" 60 && wait_child_exit "$second" 60 || { echo "a route still runs"; return 1; }
    store_holds student1 2
}
check "two starts at once share one view, kept while one's tool runs" two_at_once
check "and then no process or mount remains" nothing_left student1

# A logout that ends every process of the user's, the view's daemon too,
# leaves the view mounted without it: the next start mounts it anew.
killed_route() {
    local uid
    uid=$(uid_of student1)
    start_route student1 entry
    wait_for 20 windows_up 1 || { echo "no main window"; return 1; }
    pkill -KILL -u "$uid"
    wait_for 10 bash -c "! pgrep -u $uid >/dev/null" || { echo "still running: $(pgrep -a -u "$uid")"; return 1; }
    wait "$route_pid" 2>/dev/null
    ! stat "$(store_of student1)/view" >/dev/null 2>&1 || { echo "the view still answers"; return 1; }
    wait_for 10 windows_up 0
    start_tool student1 script 3 killed
}
check "after a logout that killed the view's daemon, the next start mounts it anew and saves" killed_route
check "and then no process or mount remains" nothing_left student1

# Where the view cannot be made: the launcher in the suite folder, one line
# on standard error in the locale's language and encoding saying why.
touch /opt/no-fuse
chmod 0600 /opt/no-fuse
mkdir -m 0755 /opt/homes/not-writable
as_user_hidden() { # "from=to..." -- user [NAME=VALUE...] command...
    local binds=()
    while [ "$1" != -- ]; do binds+=("$1"); shift; done
    shift
    unshare -m --propagation private bash -c '
        while [ "$1" != -- ]; do mount --bind "${1%%=*}" "${1#*=}" || exit 1; shift; done
        shift; exec "$@"' _ "${binds[@]}" -- setpriv --reuid="$1" --regid="$1" --init-groups env -i \
        HOME="/opt/homes/$1" USER="$1" LOGNAME="$1" PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY" \
        XDG_RUNTIME_DIR="/opt/homes/$1/runtime" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        "${sanitizer_env[@]}" "${@:2}"
}
fallback_start() { # locale expected-text click(yes|no) binds... -- user [NAME=VALUE...]
    local locale=$1 expected=$2 click=$3 line w p
    shift 3
    (cd /opt/homes/student2 && as_user_hidden "$@" LANG="$locale" "${entry_command[@]}" >/dev/null 2>"$work/fallback.err") &
    route_pid=$!
    routes+=("$route_pid")
    wait_for 20 windows_up 1 || { echo "no main window: $(cat "$work/fallback.err")"; return 1; }
    read -r w p < <(launcher_windows)
    [ "$(readlink "/proc/$p/cwd")" = "$suite" ] || { echo "the launcher runs in $(readlink "/proc/$p/cwd")"; return 1; }
    if [ "$click" = yes ]; then
        # The tool runs in the suite folder and cannot save there.
        click_tool "$w"
        wait_for 60 tool_up || { echo "the tool did not show"; return 1; }
        screenshot "fallback-$locale"
        /usr/bin/python3 "$here/../e2e/wm-close.py" "$(tool_window)"
        [ ! -e "$(store_of student2)/files/saved-here.txt" ] || { echo "the tool saved into the store"; return 1; }
    else
        /usr/bin/python3 "$here/../e2e/wm-close.py" "$w"
    fi
    wait_child_exit "$route_pid" 60 || { echo "the launcher did not end"; return 1; }
    [ "$(wc -l <"$work/fallback.err")" = 1 ] || { echo "standard error: $(cat "$work/fallback.err")"; return 1; }
    line=$(iconv -f "${locale#*.}" -t UTF-8 "$work/fallback.err") || { echo "not in ${locale#*.}: $(cat "$work/fallback.err")"; return 1; }
    grep -qF -- "$expected" <<<"$line" || { echo "the line: $line"; return 1; }
    echo "the line: $line"
}
rm -rf "$(store_of student2)"
while IFS='|' read -r what locale expected click binds environment; do
    read -r -a bind_list <<<"$binds"
    read -r -a environment_list <<<"$environment"
    check "without $what, the launcher starts in the suite folder and says why ($locale)" \
        fallback_start "$locale" "$expected" "$click" "${bind_list[@]}" -- student2 "${environment_list[@]}"
    check "and leaves no process or mount" nothing_left student2
    check "and the suite is unchanged" suite_unchanged
done <<EOF
fuse-overlayfs|zh_CN.UTF-8|quenvar：在套件文件夹 /opt/quenvar 中启动，课程的程序无法在其中保存文件：无法运行 fuse-overlayfs：|yes|/dev/null=/usr/bin/fuse-overlayfs
a usable /dev/fuse|zh_CN.UTF-8|fuse-overlayfs 无法挂载视图：|no|/opt/no-fuse=/dev/fuse
a usable /dev/fuse|zh_CN.GB18030|fuse-overlayfs 无法挂载视图：|no|/opt/no-fuse=/dev/fuse
a usable /dev/fuse|C.UTF-8|quenvar: starting in the suite folder /opt/quenvar, where the course's programs cannot save: fuse-overlayfs could not mount the view: |no|/opt/no-fuse=/dev/fuse
a folder the store can be made in|zh_CN.UTF-8|无法建立文件夹 /opt/homes/not-writable/quenvar/files：权限不够|no||XDG_DATA_HOME=/opt/homes/not-writable
EOF

summary
