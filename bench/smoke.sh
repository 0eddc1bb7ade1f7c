#!/bin/bash
# Runs the benchmark program once in one mode: it must exit 0 and have printed
# its first-frame line. Mode "cache" starts it twice with a cache of its own:
# the second start must draw every picture from what the first one kept.
# Mode "memory" runs bench/outside.py for one pair instead:
# both programs must have been read from outside, at or after their own reading.
set -u
bench=$1
mode=$2
if [ "$mode" = cache ]; then
    export XDG_CACHE_HOME
    XDG_CACHE_HOME=$(mktemp -d)
    trap 'rm -rf "$XDG_CACHE_HOME"' EXIT
    # The first frame held until its nine pictures are kept (ten seconds at
    # most): the cache is written once the loop turns, by a thread that runs
    # only when nothing else wants the processor.
    kept() { [ "$(find "$XDG_CACHE_HOME" -type f ! -name '*.tmp.*' | wc -l)" -ge 9 ]; }
    first=$(for ((i = 0; i < 100; i++)); do kept && break; sleep 0.1; done |
        QUENVAR_BENCH_HOLD=1 "$bench" first-frame) || exit 1
    second=$("$bench" first-frame) || exit 1
    printf '%s\n%s\n' "$first" "$second"
    find "$XDG_CACHE_HOME" -type f
    if ! grep -q ' decodes=9 ' <<<"$first" || ! grep -q ' decodes=0 ' <<<"$second"; then
        echo "the second start did not draw its pictures from the first one's cache" >&2
        exit 1
    fi
    exit 0
fi
if [ "$mode" = memory ]; then
    out=$(mktemp)
    trap 'rm -f "$out"' EXIT
    /usr/bin/python3 "$(dirname "$0")/outside.py" "$bench" 1 "$out" || exit 1
    cat "$out"
    exec /usr/bin/python3 - "$out" <<'PY'
import json, sys
runs = [json.loads(line) for line in open(sys.argv[1])]
assert sorted(r["mode"] for r in runs) == ["bare", "first-frame"], runs
for r in runs:
    # The peak only grows: read later from outside it cannot be lower.
    assert r["outside_kib"] >= r["inside_kib"] > 0, r
    assert r["frame_ms"] > 0 and r["exit_ms"] > 0, r
    assert sum(r["kinds"].values()) > 0.5 * r["outside_kib"], r
PY
fi
out=$("$bench" "$mode")
status=$?
printf '%s\n' "$out"
if [ "$status" -ne 0 ]; then
    echo "quenvar_bench $mode exited with $status" >&2
    exit 1
fi
if ! grep -Eq "^first-frame mode=$mode ms=[0-9.]+ rss_kib=[0-9]+" <<<"$out"; then
    echo "quenvar_bench $mode printed no first-frame line" >&2
    exit 1
fi
