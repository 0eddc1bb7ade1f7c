"""Check every JPEG: exact size, baseline JFIF, no comments or other
metadata segments; check the icons."""
import os
import subprocess
import sys
from PIL import Image

SIZES = {
    "gear.jpg": (263, 193), "belt.jpg": (225, 159),
    "rolling-bearing.jpg": (300, 173), "spring.jpg": (200, 160),
    "plain-bearing.jpg": (252, 171), "bolts.jpg": (278, 195),
    "title.jpg": (209, 161), "shaft.jpg": (1280, 1024),
    "worm-gear.jpg": (1280, 1024), "about.jpg": (650, 266),
    "splash.jpg": (640, 480),
}


def markers(data):
    """List of JPEG marker bytes up to the start of scan."""
    out, i = [], 2
    assert data[:2] == b"\xff\xd8", "no SOI"
    while i < len(data):
        assert data[i] == 0xFF, "bad marker at %d" % i
        mk = data[i + 1]
        out.append(mk)
        if mk == 0xDA:
            break
        ln = data[i + 2] << 8 | data[i + 3]
        i += 2 + ln
    return out


def main(d):
    bad = 0
    for name, size in SIZES.items():
        fn = os.path.join(d, name)
        errs = []
        with Image.open(fn) as im:
            if im.size != size:
                errs.append("size %s, want %s" % (im.size, size))
            if im.format != "JPEG":
                errs.append("not JPEG")
        data = open(fn, "rb").read()
        mk = markers(data)
        app = [m for m in mk if 0xE0 <= m <= 0xEF]
        if app != [0xE0]:
            errs.append("APP segments %s" % [hex(m) for m in app])
        if 0xFE in mk:
            errs.append("COM segment present")
        if 0xC0 not in mk or any(m in mk for m in (0xC1, 0xC2, 0xC3)):
            errs.append("not baseline")
        v = subprocess.run(["djpeg", "-verbose", "-outfile", os.devnull, fn],
                           capture_output=True, text=True, check=True).stderr
        if "JFIF APP0 marker" not in v or "Start Of Frame 0xc0" not in v:
            errs.append("djpeg: no JFIF APP0 / baseline SOF")
        c = subprocess.run(["rdjpgcom", "-verbose", fn], capture_output=True,
                           text=True, check=True).stdout
        extra = [ln for ln in c.splitlines() if ln.strip() and not
                 ln.startswith(("JPEG image is ", "JPEG process: "))]
        if extra or "JPEG process: Baseline" not in c:
            errs.append("rdjpgcom: comment or not baseline: %r" % extra[:2])
        print("%-22s %s" % (name, "; ".join(errs) if errs else "ok"))
        bad += bool(errs)
    for n in (16, 32, 48, 64, 128, 256):
        name = "quenvar-%d.png" % n
        with Image.open(os.path.join(d, name)) as im:
            ok = im.size == (n, n) and im.format == "PNG"
            if n == 32:
                ok = ok and im.mode == "P" and len(im.getcolors(256)) <= 16
            print("%-22s %s" % (name, "ok" if ok else "BAD"))
            bad += not ok
    svg = open(os.path.join(d, "quenvar.svg"), encoding="utf-8").read()
    ok = svg.lstrip().startswith("<?xml") and "href" not in svg
    import xml.dom.minidom
    xml.dom.minidom.parseString(svg.encode("utf-8"))
    print("%-22s %s" % ("quenvar.svg", "ok" if ok else "BAD"))
    bad += not ok
    if bad:
        sys.exit("verification failed for %d file(s)" % bad)


if __name__ == "__main__":
    main(sys.argv[1])
