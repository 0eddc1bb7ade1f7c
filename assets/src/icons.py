"""Write the 48x48 full colour icon and the 32x32 icon with a palette of
at most 16 colours (one of them fully transparent)."""
import sys
from PIL import Image

src48, src32, out48, out32 = sys.argv[1:5]

im = Image.open(src48).convert("RGBA")
im.save(out48, format="PNG", optimize=True)

im = Image.open(src32).convert("RGBA")
alpha = im.getchannel("A")
mask = alpha.point(lambda a: 255 if a >= 96 else 0)
# blend the soft edge pixels towards the outline colour, not towards white
rgb = Image.alpha_composite(Image.new("RGBA", im.size, (27, 37, 48, 255)),
                            im).convert("RGB")
q = rgb.quantize(colors=15, method=Image.Quantize.MEDIANCUT,
                 dither=Image.Dither.NONE)
pal = q.getpalette()[:15 * 3]
pal += [0, 0, 0]                       # index 15: transparent
px = list(q.getdata())
m = list(mask.getdata())
q.putdata([p if a else 15 for p, a in zip(px, m)])
q.putpalette(pal + [0] * (768 - len(pal)))
q.info.clear()
q.save(out32, format="PNG", optimize=False, transparency=15, bits=4)
chk = Image.open(out32)
assert chk.mode == "P" and chk.size == (32, 32)
assert len(set(chk.getdata())) <= 16
