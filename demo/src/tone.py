#!/usr/bin/python3
"""Writes the demonstration suite's sound: a quarter-second 880 Hz tone,
8 kHz 16-bit mono, faded in and out so that it starts and ends without a
click. Usage: tone.py OUT.wav"""
import math
import struct
import sys
import wave

RATE = 8000
SECONDS = 0.25
FREQUENCY = 880
FADE = 0.02

frames = bytearray()
n = int(RATE * SECONDS)
for i in range(n):
    t = i / RATE
    envelope = min(1.0, t / FADE, (SECONDS - t) / FADE)
    frames += struct.pack("<h", round(12000 * envelope * math.sin(2 * math.pi * FREQUENCY * t)))
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(bytes(frames))
