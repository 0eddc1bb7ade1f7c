#!/usr/bin/env bash
# The rows about files another user may execute but not read, run by a user
# without root's powers. As root they run as nobody, from a copy of the test
# binary and its desktop plugin in a folder of their own under /tmp: the
# checkout and root's TMPDIR may lie where nobody may not enter (/root is
# 0700), and nobody's TMPDIR is a folder in it that nobody owns. The
# suppressions a sanitizer build names are copied there too. Any other user
# runs them as itself.
# Usage: shell-as-nobody.sh TST_SHELL
set -euo pipefail
rows=(failures executeOnlyProgram)
[ "$(id -u)" = 0 ] || exec "$1" "${rows[@]}"
. "$(dirname "$(realpath "$0")")/lib.sh"

stage=$(mktemp -d -p /tmp tst_shell-as-nobody-XXXXXX)
trap 'rm -rf "$stage"' EXIT
chmod 0755 "$stage"
cp "$1" "$stage/tst_shell"
cp "$(dirname "$1")/quenvar-desktop.so" "$stage/"
mkdir -m 0700 "$stage/tmp"
chown 65534:65534 "$stage/tmp"
suppressions_into "$stage"
cd "$stage/tmp"
TMPDIR=$stage/tmp setpriv --reuid=65534 --regid=65534 --clear-groups "$stage/tst_shell" "${rows[@]}"
