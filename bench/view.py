#!/usr/bin/python3
"""The package's way in for a user who may not write the suite folder, timed
against starting the launcher directly: prints one row of bench/run's table.

    view.py LAUNCHER VIEW-PROGRAM PROBE PAIRS [PROCESSORS]

A suite folder no one may write (a temporary folder, mode 0555) holds the
way in (VIEW-PROGRAM) and, as the launcher beside it, a script that starts
LAUNCHER with PROBE preloaded; so both starts run the same script, and the
difference is the route: making the store and mounting the user's view of
the folder. Run as root, both start as nobody (whom the mode binds, unlike
root), with a home of their own. Each start is timed from the clock read
just before the spawn to the clock the launcher reads at its first frame;
then its input is closed and it ends (the route then unmounts the view, not
timed). Every route's start mounts anew: the view lasts only as long as the
programs it started. Pairs alternate which start goes first, after two pairs
not counted, all on PROCESSORS (such as `3,4`) where given.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

launcher, view_program, probe, pairs = sys.argv[1:5]
pairs = int(pairs)
if len(sys.argv) > 5:
    os.sched_setaffinity(0, {int(c) for c in sys.argv[5].split(",")})
processors = ",".join(map(str, sorted(os.sched_getaffinity(0))))

# A folder other users may enter, whatever TMPDIR is.
top = tempfile.mkdtemp(prefix="quenvar-view-bench.", dir="/tmp")
try:
    os.chmod(top, 0o755)
    suite = os.path.join(top, "suite")
    home = os.path.join(top, "home")
    os.mkdir(suite)
    os.mkdir(home, 0o700)
    # ld.so splits LD_PRELOAD at spaces: the probe goes where the path has none.
    # The launcher is copied too: nobody may not enter the checkout (such as
    # one in /root).
    shutil.copy(probe, os.path.join(top, "probe.so"))
    shutil.copy(launcher, os.path.join(top, "launcher"))
    shutil.copy(view_program, os.path.join(suite, "quenvar-view"))
    with open(os.path.join(suite, "quenvar"), "w") as f:
        f.write(f"#!/bin/sh\nLD_PRELOAD={top}/probe.so exec {top}/launcher\n")
    os.chmod(os.path.join(suite, "quenvar"), 0o755)
    os.chmod(suite, 0o555)
    user = []
    if os.getuid() == 0:
        os.chown(home, 65534, 65534)
        user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    env = dict(os.environ, HOME=home, LANG="C.UTF-8", QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=home)
    env.pop("XDG_DATA_HOME", None)
    commands = {"route": user + [os.path.join(suite, "quenvar-view")], "direct": user + [os.path.join(suite, "quenvar")]}

    def start(mode):
        spawned = time.monotonic_ns()
        p = subprocess.Popen(commands[mode], cwd=suite, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        line = p.stdout.readline().decode()
        p.stdin.close()
        err = p.stderr.read().decode()
        p.wait()
        # Qt's offscreen platform has its own warnings; a line of ours says the view was not made.
        if not line.startswith("first-frame ") or p.returncode != 0 or "quenvar" in err:
            sys.exit(f"the {mode} start failed: {line!r}, exit {p.returncode}, {err!r}")
        return (int(line.split("monotonic_ns=")[1]) - spawned) / 1e6

    times = {"route": [], "direct": []}
    for i in range(pairs + 2):
        order = ("route", "direct") if i % 2 else ("direct", "route")
        for mode in order:
            t = start(mode)
            if i >= 2:
                times[mode].append(t)
    if os.path.ismount(os.path.join(home, ".local/share/quenvar/view")):
        sys.exit("the route left its view mounted")
finally:
    subprocess.run(["chmod", "-R", "u+w", top])
    shutil.rmtree(top)

route, direct = statistics.median(times["route"]), statistics.median(times["direct"])
added = route - direct
print(f"| Start through the package's way in for a user who may not write the suite folder (a new per-user view "
      f"mounted each time) minus the launcher started directly, offscreen, exec to first frame, taskset -c "
      f"{processors} (medians of {pairs} each) | {added:+.1f} ms ({route:.1f} ms / {direct:.1f} ms) | <= +50 ms | "
      f"{'MET' if added <= 50 else 'NOT MET'} |")
