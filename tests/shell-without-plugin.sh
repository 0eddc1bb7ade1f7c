#!/usr/bin/env bash
# The shell of a launcher whose desktop plugin is missing or damaged, on a
# real X server (Xvfb), where every start would be announced through the
# plugin: the test binary copied into a temporary folder, beside no plugin,
# a plugin cut short, or a FIFO or folder of its name, runs the rows that
# start programs, ELF and scripts, and Windows programs through Wine on PATH
# (on a desktop without an association for them), and those that need the
# desktop. Each case must end (a FIFO must not hold the first request) and
# start every program.
# Usage: shell-without-plugin.sh TST_SHELL PLUGIN
set -uo pipefail

here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
. "$here/lib.sh"

trap end_desktop EXIT

command -v Xvfb >/dev/null || missing Xvfb
start_xvfb "$work" || exit 1
status=0
# Where the plugin's last loadable segment ends: a file one byte shorter
# passes any check of its headers alone.
last_end=$(python3 -c '
import struct, sys
d = open(sys.argv[1], "rb").read()
phoff, = struct.unpack_from("<Q", d, 32)
size, count = struct.unpack_from("<HH", d, 54)
ends = []
for at in range(phoff, phoff + size * count, size):
    kind, _, offset = struct.unpack_from("<IIQ", d, at)
    if kind == 1:  # PT_LOAD
        ends.append(offset + struct.unpack_from("<Q", d, at + 32)[0])
print(max(ends))' "$2") || exit 1
for case in missing cut-1000 cut-20000 "cut-$((last_end - 1))" fifo folder; do
    rm -rf "$work/alone"
    mkdir "$work/alone"
    cp "$1" "$work/alone/tst_shell"
    plugin="$work/alone/quenvar-desktop.so"
    case $case in
    cut-*) head -c "${case#cut-}" "$2" >"$plugin" ;;
    fifo) mkfifo "$plugin" ;;
    folder) mkdir "$plugin" ;;
    esac
    echo "== the plugin: $case"
    QT_QPA_PLATFORM=xcb QUENVAR_TEST_WITHOUT_DESKTOP_PLUGIN=$case QUENVAR_FAKE_NO_WINDOWS_ASSOCIATION=1 \
        "$work/alone/tst_shell" startsPrograms windowsPrograms withoutDesktopPlugin || status=1
done
exit $status
