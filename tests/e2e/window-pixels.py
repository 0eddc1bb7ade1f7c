#!/usr/bin/python3
"""Prints a digest of what an X window shows now: its size and the SHA-256
of its pixels, as the server hands them out; "blank" for a window of one
colour (mapped, not yet drawn).

    window-pixels.py WINDOW
"""
import hashlib
import sys

from Xlib import X, display

d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1], 0))
g = window.get_geometry()
image = window.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
data = bytes(image.data)
if data.count(data[:4]) == len(data) // 4:
    print("blank")
else:
    print("%dx%d %s" % (g.width, g.height, hashlib.sha256(data).hexdigest()))
