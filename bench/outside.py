#!/usr/bin/python3
"""The launcher and the bare window, timed and measured from outside.

    outside.py PROBE LAUNCHER BARE PAIRS OUTPUT [PROCESSORS]

Runs LAUNCHER and BARE in turn, PAIRS times each after two pairs not counted,
every other pair with the bare window first (a program started right after
another finds the processors in another state), both on PROCESSORS (such as
`3,4`; this script moves itself there, so that no other program runs between
the spawn and the exec) and both with PROBE preloaded: at its first complete
frame a program prints a line with the monotonic clock and the peak it read
itself with getrusage, and waits on its standard input. Meanwhile this script
reads the process's VmHWM from /proc/PID/status and sums the resident pages of
/proc/PID/smaps by kind; then it closes the input and times the exit apart.
Each program runs in a new empty folder of its own. One JSON object a line:

  frame_ms    the clock read just before the program was spawned to the
              clock the program read at its first frame
  exit_ms     the input closed to the process reaped
  inside_kib, outside_kib, threads, kinds
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time

KINDS = ("thread stacks", "allocator arenas", "main heap", "other anonymous", "fonts", "libraries",
         "executable and other files", "main stack")


def kind(maps, i):
    m = maps[i]
    path = m["path"]
    if path == "[heap]":
        return "main heap"
    if path == "[stack]":
        return "main stack"
    if path.startswith("["):
        return None
    if path:
        if re.search(r"\.(ttf|ttc|otf|pcf(\.gz)?)$", path) or "fontconfig" in path:
            return "fonts"
        if re.search(r"\.so(\.\d+)*$", path):
            return "libraries"
        return "executable and other files"
    # glibc puts a thread's guard page below its stack, and reserves the rest
    # of a malloc arena's 64 MiB above the part in use.
    before = maps[i - 1] if i > 0 else None
    after = maps[i + 1] if i + 1 < len(maps) else None
    if m["perms"].startswith("rw"):
        if before and before["perms"] == "---p" and not before["path"] and before["end"] == m["start"] \
                and before["end"] - before["start"] <= 65536:
            return "thread stacks"
        if after and after["perms"] == "---p" and not after["path"] and after["start"] == m["end"]:
            return "allocator arenas"
    return "other anonymous"


def run(command, env, folder):
    spawned = time.monotonic_ns()
    p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                         cwd=folder)
    line = p.stdout.readline().decode()
    try:
        status = open(f"/proc/{p.pid}/status").read()
        maps = []
        for text in open(f"/proc/{p.pid}/smaps"):
            m = re.match(r"([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)", text)
            if m:
                maps.append(dict(start=int(m[1], 16), end=int(m[2], 16), perms=m[3], path=m[4].strip(), rss=0))
            elif text.startswith("Rss:"):
                maps[-1]["rss"] = int(text.split()[1])
    finally:
        released = time.monotonic_ns()
        p.stdin.close()
        p.wait()
        reaped = time.monotonic_ns()
    fields = dict(re.findall(r"(\w+)=(\S+)", line))
    if p.returncode != 0 or "monotonic_ns" not in fields:
        sys.exit(f"{' '.join(command)} failed: {line!r}, exit {p.returncode}")
    kinds = dict.fromkeys(KINDS, 0)
    for i in range(len(maps)):
        k = kind(maps, i)
        if k:
            kinds[k] += maps[i]["rss"]
    return dict(frame_ms=(int(fields["monotonic_ns"]) - spawned) / 1e6, exit_ms=(reaped - released) / 1e6,
                inside_kib=int(fields["rss_kib"]), outside_kib=int(re.search(r"VmHWM:\s+(\d+)", status)[1]),
                threads=int(re.search(r"Threads:\s+(\d+)", status)[1]), kinds=kinds)


def main():
    probe, launcher, bare, pairs, output = sys.argv[1:6]
    if len(sys.argv) > 6:
        os.sched_setaffinity(0, {int(c) for c in sys.argv[6].split(",")})
    env = dict(os.environ, LD_PRELOAD=os.path.abspath(probe))
    programs = {"launcher": os.path.abspath(launcher), "bare": os.path.abspath(bare)}
    with open(output, "a") as out, tempfile.TemporaryDirectory() as work:
        for pair in range(-2, int(pairs)):
            modes = ("launcher", "bare") if pair % 2 == 0 else ("bare", "launcher")
            for mode in modes:
                folder = tempfile.mkdtemp(dir=work)
                result = run([programs[mode]], env, folder)
                if pair >= 0:
                    out.write(json.dumps(dict(mode=mode, **result)) + "\n")


if __name__ == "__main__":
    main()
