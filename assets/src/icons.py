"""Write the icons from their renderings: IN/iconN.png becomes OUT/quenvar-N.png
for every size N given, in full colour, except the program's own 32x32 icon,
which has a palette of at most 16 colours (one of them fully transparent)."""
import os
import sys
from PIL import Image

src, out = sys.argv[1:3]
sizes = [int(n) for n in sys.argv[3:]]


def full_colour(size):
    im = Image.open(os.path.join(src, "icon%d.png" % size)).convert("RGBA")
    im.save(os.path.join(out, "quenvar-%d.png" % size), format="PNG", optimize=True)


def sixteen_colours(size):
    target = os.path.join(out, "quenvar-%d.png" % size)
    im = Image.open(os.path.join(src, "icon%d.png" % size)).convert("RGBA")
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
    q.save(target, format="PNG", optimize=False, transparency=15, bits=4)
    chk = Image.open(target)
    assert chk.mode == "P" and chk.size == (size, size)
    assert len(set(chk.getdata())) <= 16


for size in sizes:
    (sixteen_colours if size == 32 else full_colour)(size)
