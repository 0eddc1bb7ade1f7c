#!/bin/bash
# Runs the launcher once under the frame probe: it must print its first-frame
# line, hold the frame until its input ends, then end with 0. Mode "memory"
# runs bench/outside.py for one pair instead (the launcher standing in for
# the bare window): both runs must have been read from outside while their
# frame was up.
set -u
probe=$1
launcher=$2
mode=$3
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# ld.so splits LD_PRELOAD at spaces and colons, with no escape, and a checkout
# may lie under a folder whose name holds them: the probe is preloaded from a
# copy in the temporary folder.
case $folder in
*[[:space:]:]*)
    echo "the temporary folder $folder holds a space or a colon, which LD_PRELOAD cannot carry: set TMPDIR to a folder without" >&2
    exit 1 ;;
esac
cp "$probe" "$folder/frameprobe.so"
probe=$folder/frameprobe.so
if [ "$mode" = memory ]; then
    /usr/bin/python3 "$(dirname "$0")/outside.py" "$probe" "$launcher" "$launcher" 1 "$folder/out" || exit 1
    cat "$folder/out"
    exec /usr/bin/python3 - "$folder/out" <<'PY'
import json, sys
runs = [json.loads(line) for line in open(sys.argv[1])]
assert sorted(r["mode"] for r in runs) == ["bare", "launcher"], runs
for r in runs:
    # Both are the kernel's high-water mark, read a moment apart. The mark
    # is updated lazily: memory the program gave back between the two
    # readings (a sanitizer's allocator does) may leave the outside reading
    # a few pages lower, never more than a quarter of a MiB.
    assert r["inside_kib"] > 0 and r["outside_kib"] >= r["inside_kib"] - 256, r
    assert r["frame_ms"] > 0 and r["exit_ms"] > 0, r
    assert sum(r["kinds"].values()) > 0.5 * r["outside_kib"], r
PY
fi
# The frame is held while the input stays open: the line comes first, and
# the launcher is still running when it has been read.
coproc launcher_run { cd "$folder" && LD_PRELOAD=$probe exec "$launcher"; }
pid=$launcher_run_PID
read -r line <&"${launcher_run[0]}"
printf '%s\n' "$line"
if ! grep -Eq '^first-frame rss_kib=[0-9]+ monotonic_ns=[0-9]+$' <<<"$line"; then
    echo "the launcher printed no first-frame line" >&2
    exit 1
fi
kill -0 "$pid" 2>/dev/null || { echo "the launcher did not hold its first frame" >&2; exit 1; }
exec {launcher_run[1]}>&-
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
    echo "the launcher ended with $status after its frame" >&2
    exit 1
fi
