#!/bin/bash
# Runs the benchmark program once in one mode: it must exit 0 and have printed
# its first-frame line.
set -u
bench=$1
mode=$2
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
