"""Flatten a PNG onto white and write it as a binary PPM (no metadata)."""
import sys
from PIL import Image

im = Image.open(sys.argv[1]).convert("RGBA")
bg = Image.new("RGBA", im.size, (255, 255, 255, 255))
Image.alpha_composite(bg, im).convert("RGB").save(sys.argv[2], format="PPM")
