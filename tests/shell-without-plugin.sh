#!/usr/bin/env bash
# The shell of a launcher whose desktop plugin is missing, on a real X server
# (Xvfb), where every start would be announced through the plugin: the test
# binary copied alone into a temporary folder runs the rows that start
# programs, ELF and scripts, and Windows programs through Wine on PATH (on a
# desktop without an association for them), and those that need the desktop.
# Usage: shell-without-plugin.sh TST_SHELL
set -uo pipefail

here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
. "$here/lib.sh"

trap end_desktop EXIT

command -v Xvfb >/dev/null || missing Xvfb
mkdir "$work/alone"
cp "$1" "$work/alone/tst_shell"
start_xvfb "$work" || exit 1
QT_QPA_PLATFORM=xcb QUENVAR_TEST_WITHOUT_DESKTOP_PLUGIN=1 QUENVAR_FAKE_NO_WINDOWS_ASSOCIATION=1 \
    "$work/alone/tst_shell" startsPrograms windowsPrograms withoutDesktopPlugin
