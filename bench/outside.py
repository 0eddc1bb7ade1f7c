#!/usr/bin/python3
"""The launcher and the bare window, timed and measured from outside.

    outside.py PROBE LAUNCHER BARE PAIRS OUTPUT [PROCESSORS]

Runs LAUNCHER and BARE in turn, PAIRS times each after two pairs not counted,
every other pair with the bare window first (a program started right after
another finds the processors in another state), both on PROCESSORS (such as
`3,4`; this script moves itself there, so that no other program runs between
the spawn and the exec) and both with PROBE preloaded (bench/frameprobe.cpp):
at its first complete frame a program prints its clock, the peak it read
itself with getrusage and the moments of its start's phases, and holds the
frame. Meanwhile this script reads the process's VmHWM from /proc/PID/status
and sums the resident pages of /proc/PID/smaps by kind; then it lets the
program go on, reads the same again one second later (settled: the icon and
whatever else was queued behind the frame done), closes the input and times
the exit apart. Each program runs in a new empty folder of its own. One JSON
object a line:

  frame_ms    the clock read just before the program was spawned to the
              clock the program read at its first frame
  phases_ms   the same for each moment of bench/frameprobe.cpp, and `icon`,
              the icon set after the frame (absent when it was not)
  exit_ms     the input closed to the process reaped
  inside_kib, outside_kib, threads, kinds                 at the frame
  settled_kib, settled_threads, settled_kinds             one second later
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


def read_memory(pid):
    status = open(f"/proc/{pid}/status").read()
    maps = []
    for text in open(f"/proc/{pid}/smaps"):
        m = re.match(r"([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)", text)
        if m:
            maps.append(dict(start=int(m[1], 16), end=int(m[2], 16), perms=m[3], path=m[4].strip(), rss=0))
        elif text.startswith("Rss:"):
            maps[-1]["rss"] = int(text.split()[1])
    kinds = dict.fromkeys(KINDS, 0)
    for i in range(len(maps)):
        k = kind(maps, i)
        if k:
            kinds[k] += maps[i]["rss"]
    return (int(re.search(r"VmHWM:\s+(\d+)", status)[1]), int(re.search(r"Threads:\s+(\d+)", status)[1]), kinds)


def run(command, env, folder):
    spawned = time.monotonic_ns()
    p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                         cwd=folder)
    line = p.stdout.readline().decode()
    phases = p.stdout.readline().decode()
    settled = None
    try:
        at_frame = read_memory(p.pid)
        p.stdin.write(b"g")
        p.stdin.flush()
        # A user's start one second on: the settled picture of memory.
        time.sleep(1)
        settled = read_memory(p.pid)
    finally:
        released = time.monotonic_ns()
        p.stdin.close()
        tail = p.stdout.read().decode()
        p.wait()
        reaped = time.monotonic_ns()
    fields = dict(re.findall(r"(\w+)=(\S+)", line + phases + tail))
    if p.returncode != 0 or "monotonic_ns" not in fields or "icon_ns" not in fields:
        sys.exit(f"{' '.join(command)} failed: {line!r} {phases!r} {tail!r}, exit {p.returncode}")
    moments = {k[:-3]: (int(v) - spawned) / 1e6 for k, v in fields.items() if k.endswith("_ns") and int(v)}
    moments.pop("monotonic")
    return dict(frame_ms=(int(fields["monotonic_ns"]) - spawned) / 1e6, phases_ms=moments,
                exit_ms=(reaped - released) / 1e6, inside_kib=int(fields["rss_kib"]),
                outside_kib=at_frame[0], threads=at_frame[1], kinds=at_frame[2],
                settled_kib=settled[0], settled_threads=settled[1], settled_kinds=settled[2])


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
