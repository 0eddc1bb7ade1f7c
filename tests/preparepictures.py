#!/usr/bin/env python3
"""The build's preparation of the pictures: it fails, naming the picture and
the cause, for every picture a window could not draw, and writes the pixels
the main window's definition draws for a good one.

    preparepictures.py TOOL FIXTURE_FOLDER
"""
import json
import os
import subprocess
import sys
import tempfile

tool, fixtures = sys.argv[1], sys.argv[2]


def definition(picture, stretch=True):
    return {"Components": [{"Kind": "TImage", "Name": "Image1", "Width": 40, "Height": 30, "Stretch": stretch,
                            "Picture": {"File": picture, "Width": 64, "Height": 48}}]}


# (row, definition text, expected exit status, words the message must hold)
ROWS = [
    ("good picture, stretched", json.dumps(definition("fixture-good.jpg")), 0, []),
    ("good picture, its own size", json.dumps(definition("fixture-good.jpg", stretch=False)), 0, []),
    ("damaged data", json.dumps(definition("fixture-truncated.jpg")), 1, ["fixture-truncated.jpg", "损坏"]),
    ("not JFIF", json.dumps(definition("fixture-nojfif.jpg")), 1, ["fixture-nojfif.jpg", "JFIF"]),
    ("progressive", json.dumps(definition("fixture-progressive.jpg")), 1, ["fixture-progressive.jpg", "基线"]),
    ("not a JPEG file", json.dumps(definition("fixture-notjpeg.jpg")), 1, ["fixture-notjpeg.jpg"]),
    ("picture missing", json.dumps(definition("fixture-absent.jpg")), 1, ["fixture-absent.jpg"]),
    ("definition broken", '{"Components": [', 1, ["Unit.json"]),
]

failures = []
for row, text, status, words in ROWS:
    with tempfile.TemporaryDirectory() as work:
        unit = os.path.join(work, "Unit.json")
        with open(unit, "w") as f:
            f.write(text)
        source, pixels = os.path.join(work, "out.cpp"), os.path.join(work, "out.bin")
        p = subprocess.run([tool, source, pixels, fixtures, unit], capture_output=True, text=True)
        if p.returncode != status:
            failures.append(f"{row}: exit {p.returncode}, expected {status}: {p.stderr.strip()}")
            continue
        missing = [w for w in words if w not in p.stderr]
        if missing:
            failures.append(f"{row}: the message lacks {missing}: {p.stderr.strip()}")
        if status == 0:
            size = 40 * 30 * 4 if "stretched" in row else 64 * 48 * 4
            if os.path.getsize(pixels) != size:
                failures.append(f"{row}: {os.path.getsize(pixels)} bytes of pixels, expected {size}")
            if '":/assets/fixture-good.jpg"' not in open(source).read():
                failures.append(f"{row}: the table does not name the picture")
# The main window's definition comes first and only its pictures are
# prepared; every later definition's pictures are decoded and checked all
# the same. (row, later definition, expected exit status, words the message must hold)
LATER = [
    ("another window's good picture", json.dumps(definition("fixture-good.jpg", stretch=False)), 0, []),
    ("another window's damaged picture", json.dumps(definition("fixture-truncated.jpg")), 1,
     ["fixture-truncated.jpg", "损坏"]),
    ("another window's progressive picture", json.dumps(definition("fixture-progressive.jpg")), 1,
     ["fixture-progressive.jpg", "基线"]),
]
for row, text, status, words in LATER:
    with tempfile.TemporaryDirectory() as work:
        main, later = os.path.join(work, "Main.json"), os.path.join(work, "Later.json")
        with open(main, "w") as f:
            f.write(json.dumps(definition("fixture-good.jpg")))
        with open(later, "w") as f:
            f.write(text)
        source, pixels = os.path.join(work, "out.cpp"), os.path.join(work, "out.bin")
        p = subprocess.run([tool, source, pixels, fixtures, main, later], capture_output=True, text=True)
        if p.returncode != status:
            failures.append(f"{row}: exit {p.returncode}, expected {status}: {p.stderr.strip()}")
            continue
        missing = [w for w in words if w not in p.stderr]
        if missing:
            failures.append(f"{row}: the message lacks {missing}: {p.stderr.strip()}")
        if status == 0:
            table = open(source).read()
            if os.path.getsize(pixels) != 40 * 30 * 4 or table.count(":/assets/") != 1:
                failures.append(f"{row}: pixels prepared for another window than the main one: {table}")

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
