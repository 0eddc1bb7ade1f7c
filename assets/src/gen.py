#!/usr/bin/python3
"""Generate the SVG sources of the Quenvar drawings, the icon and the
mesh include files for the two POV-Ray scenes.

Usage: gen.py OUTDIR

All geometry is computed here: involute gear teeth, belt tangents,
helices, hexagons, mountain ridges.  Output is deterministic.
"""
import math
import os
import random
import sys

PI = math.pi
FONT = "DejaVu Sans"
SERIF = "DejaVu Serif"
CJK = "WenQuanYi Micro Hei"


def f(v):
    """Format a number compactly and deterministically."""
    s = "%.2f" % v
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def path(pts, close=True):
    d = "M" + " L".join("%s,%s" % (f(x), f(y)) for x, y in pts)
    return d + (" Z" if close else "")


def circ(cx, cy, r):
    """Circle as a path (two arcs), usable in compound even-odd paths."""
    return ("M%s,%s A%s,%s 0 1,0 %s,%s A%s,%s 0 1,0 %s,%s Z" %
            (f(cx - r), f(cy), f(r), f(r), f(cx + r), f(cy), f(r), f(r),
             f(cx - r), f(cy)))


def ell(cx, cy, rx, ry):
    return ("M%s,%s A%s,%s 0 1,0 %s,%s A%s,%s 0 1,0 %s,%s Z" %
            (f(cx - rx), f(cy), f(rx), f(ry), f(cx + rx), f(cy), f(rx), f(ry),
             f(cx - rx), f(cy)))


def stop_elements(stops):
    """The <stop> elements of a gradient; a colour given as (colour, opacity)
    is drawn with that opacity."""
    out = []
    for off, col in stops:
        if isinstance(col, tuple):
            out.append('<stop offset="%s" stop-color="%s" stop-opacity="%s"/>' %
                       (f(off), col[0], f(col[1])))
        else:
            out.append('<stop offset="%s" stop-color="%s"/>' % (f(off), col))
    return out


def lin_grad(gid, stops, x1=0, y1=0, x2=1, y2=1, units=None):
    u = ' gradientUnits="userSpaceOnUse"' if units else ""
    s = ['<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s"%s>' %
         (gid, f(x1), f(y1), f(x2), f(y2), u)]
    s += stop_elements(stops)
    s.append("</linearGradient>")
    return "".join(s)


def rad_grad(gid, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None, units=None):
    fx = cx if fx is None else fx
    fy = cy if fy is None else fy
    u = ' gradientUnits="userSpaceOnUse"' if units else ""
    s = ['<radialGradient id="%s" cx="%s" cy="%s" r="%s" fx="%s" fy="%s"%s>' %
         (gid, f(cx), f(cy), f(r), f(fx), f(fy), u)]
    s += stop_elements(stops)
    s.append("</radialGradient>")
    return "".join(s)


# Common palette -----------------------------------------------------------
STEEL = [(0, "#f7f9fb"), (0.45, "#c3cad2"), (1, "#78828d")]
STEEL_DK = [(0, "#aeb6bf"), (1, "#5a636d")]
BRONZE = [(0, "#fff1c8"), (0.45, "#d8a657"), (1, "#8a5a24")]
OUTLINE = "#2b3138"


def common_defs():
    return "".join([
        lin_grad("steel", STEEL),
        lin_grad("steelv", STEEL, 0, 0, 0, 1),
        lin_grad("steeldk", STEEL_DK),
        lin_grad("bronze", BRONZE),
        lin_grad("bronzev", BRONZE, 0, 0, 0, 1),
        lin_grad("holeg", [(0, "#59636d"), (0.45, "#a9b2bb"), (1, "#dfe4e9")]),
        lin_grad("holeg2", [(0, "#2e353c"), (0.6, "#6a747e"), (1, "#aab3bc")]),
        rad_grad("bg", [(0, "#fdfdfb"), (0.7, "#eef0f1"), (1, "#d9dee3")],
                 0.45, 0.42, 0.75),
        '<filter id="shadow" x="-20%" y="-20%" width="140%" height="140%">'
        '<feGaussianBlur stdDeviation="2.2"/></filter>',
    ])


def svg_doc(w, h, body, defs=""):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d">\n<defs>%s%s</defs>\n%s\n</svg>\n' %
            (w, h, w, h, common_defs(), defs, body))


def background(w, h):
    return ('<rect width="%d" height="%d" fill="url(#bg)"/>'
            '<rect x="0.5" y="0.5" width="%d" height="%d" fill="none" '
            'stroke="#8e9aa8" stroke-width="1"/>' % (w, h, w - 1, h - 1))


def shadow_of(d, dx=2.5, dy=3.5, opacity=0.35, rule="nonzero"):
    return ('<path d="%s" fill="#1c232b" fill-opacity="%s" fill-rule="%s" '
            'transform="translate(%s,%s)" filter="url(#shadow)"/>' %
            (d, f(opacity), rule, f(dx), f(dy)))


# ---------------------------------------------------------------------------
# Involute gears
# ---------------------------------------------------------------------------
def inv(a):
    return math.tan(a) - a


def gear_outline(z, m, cx, cy, rot, alpha=math.radians(20), steps=7):
    """Closed polygon of a spur gear with true involute flanks.
    rot = polar angle of the centre line of tooth 0."""
    r = m * z / 2.0
    rb = r * math.cos(alpha)
    ra = r + m
    rf = r - 1.25 * m
    half = PI / (2 * z) + inv(alpha)     # flank angle at the base circle

    def delta(rr):
        if rr <= rb:
            return half
        return half - inv(math.acos(rb / rr))

    r0 = max(rf, rb)
    radii = [r0 + (ra - r0) * (i / steps) ** 0.8 for i in range(steps + 1)]
    pts = []
    for k in range(z):
        th = rot + 2 * PI * k / z
        # root from the middle of the preceding gap to the left flank foot
        d_root = delta(rf)
        gap_mid = th - PI / z
        for i in range(3):
            a = gap_mid + (th - d_root - gap_mid) * i / 3.0
            pts.append((cx + rf * math.cos(a), cy + rf * math.sin(a)))
        # small fillet / radial segment to the base circle
        if rf < rb:
            pts.append((cx + rf * math.cos(th - d_root),
                        cy + rf * math.sin(th - d_root)))
        for rr in radii:
            a = th - delta(rr)
            pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
        dt = delta(ra)
        for i in range(1, 3):
            a = th - dt + 2 * dt * i / 3.0
            pts.append((cx + ra * math.cos(a), cy + ra * math.sin(a)))
        for rr in reversed(radii):
            a = th + delta(rr)
            pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
        if rf < rb:
            pts.append((cx + rf * math.cos(th + d_root),
                        cy + rf * math.sin(th + d_root)))
        gap_next = th + PI / z
        for i in range(1, 3):
            a = th + d_root + (gap_next - th - d_root) * i / 3.0
            pts.append((cx + rf * math.cos(a), cy + rf * math.sin(a)))
    return pts


def keyed_bore(cx, cy, rb, kw, kd, ang=-PI / 2):
    """Bore circle with a rectangular keyway towards angle ang."""
    # half angle where the keyway edges meet the circle
    hw = kw / 2.0
    a0 = math.asin(hw / rb)
    pts = []
    n = 40
    for i in range(n + 1):
        a = ang + a0 + (2 * PI - 2 * a0) * i / n
        pts.append((cx + rb * math.cos(a), cy + rb * math.sin(a)))
    ux, uy = math.cos(ang), math.sin(ang)
    vx, vy = -uy, ux
    top = rb + kd
    pts.append((cx + ux * top - vx * hw, cy + uy * top - vy * hw))
    pts.append((cx + ux * top + vx * hw, cy + uy * top + vy * hw))
    return pts


def draw_gear(z, m, cx, cy, rot, web=True, holes=6, bore=None, hub=None,
              thick=3.0):
    out = []
    pts = gear_outline(z, m, cx, cy, rot)
    d = path(pts)
    out.append(shadow_of(d, 3, 4))
    # side (thickness) of the gear, seen slightly from the top left
    for i in range(int(thick * 2), 0, -1):
        t = i * 0.5
        out.append('<path d="%s" fill="#5b646e" transform="translate(%s,%s)"/>'
                   % (d, f(t * 0.7), f(t)))
    out.append('<path d="%s" fill="url(#steel)" stroke="%s" stroke-width="0.9" '
               'stroke-linejoin="round"/>' % (d, OUTLINE))
    r = m * z / 2.0
    rf = r - 1.25 * m
    if bore is None:
        bore = 0.18 * r
    if hub is None:
        hub = bore * 1.9
    if web:
        rim = rf - 1.3 * m
        out.append('<path d="%s" fill="url(#steeldk)" stroke="%s" '
                   'stroke-width="0.7"/>' % (circ(cx, cy, rim), OUTLINE))
        # light edge on the lower right of the recess (light from top left)
        out.append('<path d="M%s,%s A%s,%s 0 0,1 %s,%s" fill="none" '
                   'stroke="#f4f7fa" stroke-width="1.2" stroke-opacity="0.8"/>' %
                   (f(cx + rim * math.cos(-0.2)), f(cy + rim * math.sin(-0.2)),
                    f(rim - 0.8), f(rim - 0.8),
                    f(cx + rim * math.cos(PI * 0.75)),
                    f(cy + rim * math.sin(PI * 0.75))))
        if holes:
            rh = (rim + hub) / 2.0
            hr = (rim - hub) * 0.3
            for k in range(holes):
                a = rot + PI / holes + 2 * PI * k / holes
                hx, hy = cx + rh * math.cos(a), cy + rh * math.sin(a)
                out.append('<circle cx="%s" cy="%s" r="%s" fill="url(#holeg)" '
                           'stroke="%s" stroke-width="0.8"/>' %
                           (f(hx), f(hy), f(hr), OUTLINE))
                out.append('<path d="M%s,%s A%s,%s 0 0,0 %s,%s" fill="none" '
                           'stroke="#e7ecf1" stroke-width="1.1"/>' %
                           (f(hx + hr * 0.7), f(hy - hr * 0.7), f(hr), f(hr),
                            f(hx - hr * 0.7), f(hy + hr * 0.7)))
    out.append('<circle cx="%s" cy="%s" r="%s" fill="url(#steel)" stroke="%s" '
               'stroke-width="0.8"/>' % (f(cx), f(cy), f(hub), OUTLINE))
    out.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#ffffff" '
               'stroke-opacity="0.6" stroke-width="0.8"/>' %
               (f(cx), f(cy), f(hub - 1.5)))
    bp = keyed_bore(cx, cy, bore, bore * 0.55, bore * 0.3, rot - PI / 2)
    out.append('<path d="%s" fill="#39414a" stroke="%s" stroke-width="0.8"/>' %
               (path(bp), OUTLINE))
    # lit lower-right inner wall of the bore
    out.append('<path d="M%s,%s A%s,%s 0 0,1 %s,%s" fill="none" '
               'stroke="#9aa4ae" stroke-width="1.6"/>' %
               (f(cx + bore * 0.92), f(cy + bore * 0.2), f(bore * 0.9),
                f(bore * 0.9), f(cx - bore * 0.2), f(cy + bore * 0.92)))
    return "".join(out)


def center_lines(cx, cy, r, ang=0.0):
    s = []
    for a in (ang, ang + PI / 2):
        dx, dy = math.cos(a) * r, math.sin(a) * r
        s.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#3a5a8c" '
                 'stroke-width="0.6" stroke-dasharray="7,2,1.5,2"/>' %
                 (f(cx - dx), f(cy - dy), f(cx + dx), f(cy + dy)))
    return "".join(s)


def pic_gear():
    W, H = 263, 193
    z1, z2 = 13, 22
    beta = math.radians(21)          # line of centres, gear 2 lower right
    # fit both tip circles (plus the drawn thickness) into the picture
    u = (z1 + z2) / 2.0
    ra1, ra2 = (z1 + 2) / 2.0, (z2 + 2) / 2.0
    x2, y2 = u * math.cos(beta), u * math.sin(beta)
    xmin, xmax = -ra1, x2 + ra2
    ymin, ymax = min(-ra1, y2 - ra2), max(ra1, y2 + ra2)
    m = min((W - 22) / (xmax - xmin), (H - 22) / (ymax - ymin))
    ox = (W - (xmax - xmin) * m) / 2 - xmin * m - 2
    oy = (H - (ymax - ymin) * m) / 2 - ymin * m - 2
    c1 = (ox, oy)
    c2 = (ox + x2 * m, oy + y2 * m)
    # gear 1: a tooth on the line of centres; gear 2: a gap there; both
    # turned by conjugate angles so the flanks touch on the line of action.
    phi = math.radians(6)
    ang12 = math.atan2(c2[1] - c1[1], c2[0] - c1[0])
    rot1 = ang12 + phi
    rot2 = ang12 + PI + PI / z2 - phi * z1 / z2
    body = [background(W, H)]
    r1, r2 = m * z1 / 2, m * z2 / 2
    body.append(draw_gear(z2, m, c2[0], c2[1], rot2, web=True, holes=6,
                          bore=10, hub=20, thick=4))
    body.append(draw_gear(z1, m, c1[0], c1[1], rot1, web=False, bore=8.5,
                          hub=16, thick=4))
    for (cx, cy), r in ((c1, r1), (c2, r2)):
        body.append('<circle cx="%s" cy="%s" r="%s" fill="none" '
                    'stroke="#2f5f9e" stroke-width="0.6" '
                    'stroke-dasharray="8,2,1.5,2" stroke-opacity="0.75"/>' %
                    (f(cx), f(cy), f(r)))
    return svg_doc(W, H, "".join(body))


# ---------------------------------------------------------------------------
# Belt drive
# ---------------------------------------------------------------------------
def draw_pulley(cx, cy, r, spokes, rot=0.0):
    out = []
    out.append(shadow_of(circ(cx, cy, r), 3, 4))
    out.append('<circle cx="%s" cy="%s" r="%s" fill="#606973"/>' %
               (f(cx + 2), f(cy + 2.8), f(r)))
    out.append('<circle cx="%s" cy="%s" r="%s" fill="url(#steel)" stroke="%s" '
               'stroke-width="0.9"/>' % (f(cx), f(cy), f(r), OUTLINE))
    # groove rings of the rim
    for rr, col in ((r - 3.0, "#69727c"), (r - 5.5, "#eef2f5"),
                    (r - 8.5, "#69727c")):
        out.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" '
                   'stroke-width="0.8"/>' % (f(cx), f(cy), f(rr), col))
    rim = r - 11
    hub = max(9.0, r * 0.3)
    # web recess
    out.append('<circle cx="%s" cy="%s" r="%s" fill="url(#steel)" '
               'stroke="%s" stroke-width="0.7"/>' % (f(cx), f(cy), f(rim),
                                                      OUTLINE))
    if spokes:
        # openings between spokes
        n = spokes
        sw = 0.22  # half angular width of spoke near the rim (fraction)
        for k in range(n):
            a0 = rot + 2 * PI * k / n
            a1 = a0 + 2 * PI / n
            r_in, r_out = hub + 3.5, rim - 3.5
            gi = (5.0 / r_in)
            go = (5.0 / r_out)
            pts = []
            N = 12
            for i in range(N + 1):
                a = a0 + go + (a1 - a0 - 2 * go) * i / N
                pts.append((cx + r_out * math.cos(a), cy + r_out * math.sin(a)))
            for i in range(N + 1):
                a = a1 - gi - (a1 - a0 - 2 * gi) * i / N
                pts.append((cx + r_in * math.cos(a), cy + r_in * math.sin(a)))
            out.append('<path d="%s" fill="url(#holeg2)" stroke="%s" '
                       'stroke-width="0.8" stroke-linejoin="round"/>' %
                       (path(pts), OUTLINE))
    else:
        rh = (rim + hub) / 2.0
        hr = (rim - hub) * 0.28
        for k in range(4):
            a = rot + PI / 4 + k * PI / 2
            out.append('<circle cx="%s" cy="%s" r="%s" fill="url(#holeg2)" '
                       'stroke="%s" stroke-width="0.8"/>' %
                       (f(cx + rh * math.cos(a)), f(cy + rh * math.sin(a)),
                        f(hr), OUTLINE))
    out.append('<circle cx="%s" cy="%s" r="%s" fill="url(#steel)" stroke="%s" '
               'stroke-width="0.8"/>' % (f(cx), f(cy), f(hub), OUTLINE))
    bore = hub * 0.5
    bp = keyed_bore(cx, cy, bore, bore * 0.6, bore * 0.32)
    out.append('<path d="%s" fill="#39414a" stroke="%s" stroke-width="0.7"/>' %
               (path(bp), OUTLINE))
    return "".join(out)


def belt_path(c1, r1, c2, r2):
    dx, dy = c2[0] - c1[0], c2[1] - c1[1]
    d = math.hypot(dx, dy)
    u = math.atan2(dy, dx)
    g = math.acos((r1 - r2) / d)
    up = u - g      # screen: y down, so "u - g" is the upper tangent
    dn = u + g
    P1u = (c1[0] + r1 * math.cos(up), c1[1] + r1 * math.sin(up))
    P2u = (c2[0] + r2 * math.cos(up), c2[1] + r2 * math.sin(up))
    P1d = (c1[0] + r1 * math.cos(dn), c1[1] + r1 * math.sin(dn))
    P2d = (c2[0] + r2 * math.cos(dn), c2[1] + r2 * math.sin(dn))
    return ("M%s,%s L%s,%s A%s,%s 0 0,1 %s,%s L%s,%s A%s,%s 0 1,1 %s,%s Z" %
            (f(P1u[0]), f(P1u[1]), f(P2u[0]), f(P2u[1]), f(r2), f(r2),
             f(P2d[0]), f(P2d[1]), f(P1d[0]), f(P1d[1]), f(r1), f(r1),
             f(P1u[0]), f(P1u[1])))


def pic_belt():
    W, H = 225, 159
    c1, R1 = (70.0, 82.0), 60.0
    c2, R2 = (180.0, 66.0), 33.0
    body = [background(W, H)]
    body.append(draw_pulley(c1[0], c1[1], R1, 5, 0.3))
    body.append(draw_pulley(c2[0], c2[1], R2, 0, 0))
    bp = belt_path(c1, R1 - 3.0, c2, R2 - 3.0)
    body.append('<path d="%s" fill="none" stroke="#000" stroke-opacity="0.3" '
                'stroke-width="10" transform="translate(2,3)" '
                'filter="url(#shadow)"/>' % bp)
    body.append('<path d="%s" fill="none" stroke="#16181b" stroke-width="10.5" '
                'stroke-linejoin="round"/>' % bp)
    body.append('<path d="%s" fill="none" stroke="#3a3e44" stroke-width="8.2" '
                'stroke-linejoin="round"/>' % bp)
    # highlight strip and the fabric line of the belt
    bp2 = belt_path(c1, R1 - 1.2, c2, R2 - 1.2)
    body.append('<path d="%s" fill="none" stroke="#7d848d" stroke-width="1.3" '
                'stroke-linejoin="round"/>' % bp2)
    bp3 = belt_path(c1, R1 - 5.0, c2, R2 - 5.0)
    body.append('<path d="%s" fill="none" stroke="#24272b" stroke-width="0.8" '
                'stroke-dasharray="3,2"/>' % bp3)
    return svg_doc(W, H, "".join(body))


# ---------------------------------------------------------------------------
# Rolling bearings
# ---------------------------------------------------------------------------
def ball(cx, cy, r, gid="ballg"):
    return ('<circle cx="%s" cy="%s" r="%s" fill="url(#%s)" stroke="%s" '
            'stroke-width="0.7"/>' % (f(cx), f(cy), f(r), gid, OUTLINE))


def bearing_face(cx, cy, R, n_balls=9):
    out = []
    R1 = R * 0.80       # outer ring inner edge
    R2 = R * 0.50       # inner ring outer edge
    R3 = R * 0.34       # bore
    rp = (R1 + R2) / 2
    rb = (R1 - R2) / 2 * 0.88
    out.append(shadow_of(circ(cx, cy, R), 3, 4))
    out.append('<circle cx="%s" cy="%s" r="%s" fill="#5c656f"/>' %
               (f(cx + 2), f(cy + 2.8), f(R)))
    out.append('<path d="%s %s" fill="url(#steel)" fill-rule="evenodd" '
               'stroke="%s" stroke-width="0.9"/>' %
               (circ(cx, cy, R), circ(cx, cy, R1), OUTLINE))
    out.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#ffffff" '
               'stroke-opacity="0.7" stroke-width="0.8"/>' %
               (f(cx), f(cy), f(R - 2.0)))
    out.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#7b8590" '
               'stroke-width="0.8"/>' % (f(cx), f(cy), f(R1 + 2.0)))
    # the gap between the rings
    out.append('<path d="%s %s" fill="#2f363e" fill-rule="evenodd"/>' %
               (circ(cx, cy, R1), circ(cx, cy, R2)))
    # cage ring (pressed brass)
    out.append('<path d="%s %s" fill="url(#bronze)" fill-rule="evenodd" '
               'stroke="#5e3d15" stroke-width="0.6"/>' %
               (circ(cx, cy, rp + rb * 0.45), circ(cx, cy, rp - rb * 0.45)))
    for k in range(n_balls):
        a = -PI / 2 + 2 * PI * k / n_balls
        bx, by = cx + rp * math.cos(a), cy + rp * math.sin(a)
        out.append('<circle cx="%s" cy="%s" r="%s" fill="url(#bronze)" '
                   'stroke="#5e3d15" stroke-width="0.6"/>' %
                   (f(bx), f(by), f(rb * 1.16)))
        out.append(ball(bx, by, rb))
        a2 = a + PI / n_balls
        out.append('<circle cx="%s" cy="%s" r="%s" fill="#8a6a3a" '
                   'stroke="#4a3010" stroke-width="0.5"/>' %
                   (f(cx + rp * math.cos(a2)), f(cy + rp * math.sin(a2)),
                    f(rb * 0.28)))
    out.append('<path d="%s %s" fill="url(#steel)" fill-rule="evenodd" '
               'stroke="%s" stroke-width="0.9"/>' %
               (circ(cx, cy, R2), circ(cx, cy, R3), OUTLINE))
    out.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#7b8590" '
               'stroke-width="0.8"/>' % (f(cx), f(cy), f(R2 - 2.0)))
    out.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#ffffff" '
               'stroke-opacity="0.7" stroke-width="0.8"/>' %
               (f(cx), f(cy), f(R3 + 2.0)))
    # bore: see-through hole with the shadowed inner wall at the top left
    out.append('<circle cx="%s" cy="%s" r="%s" fill="#e4e8eb"/>' %
               (f(cx), f(cy), f(R3)))
    out.append('<clipPath id="fb%d"><circle cx="%s" cy="%s" r="%s"/></clipPath>'
               '<g clip-path="url(#fb%d)"><path d="%s %s" fill="#59626c" '
               'fill-rule="evenodd"/></g>' %
               (int(cx), f(cx), f(cy), f(R3), int(cx), circ(cx, cy, R3 + 2),
                circ(cx + R3 * 0.18, cy + R3 * 0.22, R3), ))
    out.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" '
               'stroke-width="0.9"/>' % (f(cx), f(cy), f(R3), OUTLINE))
    return "".join(out)


def bearing_persp(cx, cy, R, k=0.42, h=None, n_balls=10, uid="p"):
    """Deep-groove ball bearing lying flat, seen from above and in front."""
    out = []
    h = R * 0.38 if h is None else h
    R1, R2, R3 = R * 0.79, R * 0.50, R * 0.35
    rp = (R1 + R2) / 2
    rb = (R1 - R2) / 2 * 0.98
    # soft shadow on the table
    out.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="#1c232b" '
               'fill-opacity="0.3" filter="url(#shadow)"/>' %
               (f(cx + 4), f(cy + h + 4), f(R * 1.02), f(R * k * 1.05)))
    side = ("M%s,%s A%s,%s 0 0,0 %s,%s L%s,%s A%s,%s 0 0,1 %s,%s Z" %
            (f(cx - R), f(cy), f(R), f(R * k), f(cx + R), f(cy), f(cx + R),
             f(cy + h), f(R), f(R * k), f(cx - R), f(cy + h)))
    out.append('<path d="%s" fill="url(#cyl)" stroke="%s" stroke-width="0.9"/>'
               % (side, OUTLINE))
    out.append('<path d="%s %s" fill="url(#steel)" fill-rule="evenodd" '
               'stroke="%s" stroke-width="0.9"/>' %
               (ell(cx, cy, R, R * k), ell(cx, cy, R1, R1 * k), OUTLINE))
    gap = ell(cx, cy, R1, R1 * k) + " " + ell(cx, cy, R2, R2 * k)
    out.append('<clipPath id="gap%s"><path d="%s" clip-rule="evenodd"/>'
               '</clipPath>' % (uid, gap))
    out.append('<path d="%s" fill="#272d34" fill-rule="evenodd"/>' % gap)
    out.append('<g clip-path="url(#gap%s)">' % uid)
    # cage, slightly below the face
    dz = h * 0.35
    out.append('<path d="%s %s" fill="url(#bronzev)" fill-rule="evenodd" '
               'stroke="#5e3d15" stroke-width="0.5"/>' %
               (ell(cx, cy + dz * 1.3, rp + rb * 0.5, (rp + rb * 0.5) * k),
                ell(cx, cy + dz * 1.3, rp - rb * 0.5, (rp - rb * 0.5) * k)))
    balls = []
    for i in range(n_balls):
        a = 2 * PI * i / n_balls + 0.15
        balls.append((math.sin(a), cx + rp * math.cos(a),
                      cy + dz + rp * k * math.sin(a)))
    for i in range(n_balls):       # cage rivets between the balls
        a = 2 * PI * (i + 0.5) / n_balls + 0.15
        out.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="url(#bronze)"'
                   ' stroke="#5e3d15" stroke-width="0.5"/>' %
                   (f(cx + rp * math.cos(a)), f(cy + dz * 0.6 + rp * k * math.sin(a)),
                    f(rb * 0.45), f(rb * 0.45 * max(k, 0.5))))
    for _, bx, by in sorted(balls):
        out.append(ball(bx, by, rb))
    out.append("</g>")
    # inner ring face and its bore
    out.append('<path d="%s %s" fill="url(#steel)" fill-rule="evenodd" '
               'stroke="%s" stroke-width="0.9"/>' %
               (ell(cx, cy, R2, R2 * k), ell(cx, cy, R3, R3 * k), OUTLINE))
    out.append('<clipPath id="bore%s"><path d="%s"/></clipPath>' %
               (uid, ell(cx, cy, R3, R3 * k)))
    out.append('<path d="%s" fill="url(#borewall)"/>' % ell(cx, cy, R3, R3 * k))
    out.append('<g clip-path="url(#bore%s)"><path d="%s" fill="#e9ecef"/></g>'
               % (uid, ell(cx, cy + h, R3, R3 * k)))
    out.append('<path d="%s" fill="none" stroke="%s" stroke-width="0.8"/>' %
               (ell(cx, cy, R3, R3 * k), OUTLINE))
    return "".join(out)


def pic_bearing():
    W, H = 300, 173
    defs = (rad_grad("ballg", [(0, "#ffffff"), (0.35, "#cfd6dd"),
                               (1, "#4c555f")], 0.5, 0.5, 0.55, 0.33, 0.3) +
            lin_grad("cyl", [(0, "#707a85"), (0.25, "#e9eef2"),
                             (0.6, "#a9b2bb"), (1, "#5b646e")], 0, 0, 1, 0) +
            lin_grad("borewall", [(0, "#3a424b"), (1, "#8a949e")], 0, 0, 0, 1))
    body = [background(W, H)]
    body.append(bearing_persp(232, 92, 60, k=0.55, h=20, n_balls=9, uid="a"))
    body.append(bearing_face(88, 86, 74))
    return svg_doc(W, H, "".join(body), defs)


# ---------------------------------------------------------------------------
# Helical compression springs
# ---------------------------------------------------------------------------
def spring(cx, y_top, y_bot, R, d, n_active, k=0.17, uid="s"):
    """Compression spring, axis vertical, closed and ground ends."""
    out = []
    H = y_bot - y_top
    n_end = 1.0                        # closed coil at each end
    n_tot = n_active + 2 * n_end
    pitch = (H - 2 * n_end * d) / n_active
    samples = int(n_tot * 64)

    def zpos(t):                       # t in turns
        if t < n_end:
            return t * d
        if t > n_tot - n_end:
            return H - (n_tot - t) * d
        return n_end * d + (t - n_end) * pitch

    pts = []
    for i in range(samples + 1):
        t = n_tot * i / samples
        a = 2 * PI * t
        x = cx + R * math.cos(a)
        y = y_bot - zpos(t) + d * 0.5 + R * k * math.sin(a)
        # keep the wire centre inside: ground ends cut half the wire
        pts.append((x, y, math.sin(a)))
    runs_front, runs_back = [], []
    cur, front = [pts[0]], pts[0][2] > 0
    for p in pts[1:]:
        fr = p[2] > 0
        cur.append(p)
        if fr != front:
            (runs_front if front else runs_back).append(cur)
            cur, front = [p], fr
    (runs_front if front else runs_back).append(cur)
    clip_top = y_top - R * k
    out.append('<clipPath id="clip%s"><rect x="%s" y="%s" width="%s" '
               'height="%s"/></clipPath>' %
               (uid, f(cx - R - d * 2), f(y_top - R * k - d), f(2 * R + 4 * d),
                f(H + 2 * R * k + d)))
    # shadow
    out.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="#1c232b" '
               'fill-opacity="0.3" filter="url(#shadow)"/>' %
               (f(cx + 5), f(y_bot + 2), f(R + d), f(R * k + d * 0.6)))
    out.append('<g clip-path="url(#clip%s)">' % uid)
    for run in runs_back:
        dd = path([(x, y) for x, y, _ in run], close=False)
        out.append('<path d="%s" fill="none" stroke="#4d565f" stroke-width="%s" '
                   'stroke-linecap="round"/>' % (dd, f(d)))
        out.append('<path d="%s" fill="none" stroke="#96a0aa" stroke-width="%s" '
                   'stroke-linecap="round"/>' % (dd, f(d - 1.8)))
        out.append('<path d="%s" fill="none" stroke="#7a848e" stroke-width="%s" '
                   'stroke-linecap="round" transform="translate(0,%s)"/>' %
                   (dd, f(d * 0.35), f(d * 0.18)))
    for run in runs_front:
        dd = path([(x, y) for x, y, _ in run], close=False)
        out.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s" '
                   'stroke-linecap="round"/>' % (dd, OUTLINE, f(d)))
        out.append('<path d="%s" fill="none" stroke="#8d97a1" stroke-width="%s" '
                   'stroke-linecap="round"/>' % (dd, f(d - 1.6)))
        out.append('<path d="%s" fill="none" stroke="#c6ced6" stroke-width="%s" '
                   'stroke-linecap="round" transform="translate(%s,%s)"/>' %
                   (dd, f(d * 0.45), f(-d * 0.1), f(-d * 0.12)))
        out.append('<path d="%s" fill="none" stroke="#ffffff" stroke-width="%s" '
                   'stroke-linecap="round" stroke-opacity="0.9" '
                   'transform="translate(%s,%s)"/>' %
                   (dd, f(d * 0.16), f(-d * 0.14), f(-d * 0.2)))
    out.append("</g>")
    # ground end faces: flat bright ellipse segments at top and bottom
    for yy in (y_top + d * 0.5, y_bot + d * 0.5):
        pass
    return "".join(out)


def pic_spring():
    W, H = 200, 160
    body = [background(W, H)]
    body.append(spring(62, 16, 136, 32, 8.5, 5.0, uid="a"))
    body.append(spring(152, 46, 138, 22, 6.0, 6.0, uid="b"))
    return svg_doc(W, H, "".join(body))


# ---------------------------------------------------------------------------
# Plain bearings: flanged bush, cylindrical bush with oil groove, washers
# ---------------------------------------------------------------------------
def cyl_upright(cx, y_top, y_bot, R, k):
    """Side surface of an upright cylinder between two ellipse centres."""
    return ("M%s,%s A%s,%s 0 0,0 %s,%s L%s,%s A%s,%s 0 0,1 %s,%s Z" %
            (f(cx - R), f(y_top), f(R), f(R * k), f(cx + R), f(y_top),
             f(cx + R), f(y_bot), f(R), f(R * k), f(cx - R), f(y_bot)))


def flanged_bush(cx, y_top, R_fl, R_body, R_bore, t_fl, L, k=0.4, uid="fb"):
    out = []
    yb = y_top + t_fl + L
    out.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="#1c232b" '
               'fill-opacity="0.3" filter="url(#shadow)"/>' %
               (f(cx + 5), f(yb + 3), f(R_body * 1.05), f(R_body * k * 1.1)))
    out.append('<path d="%s" fill="url(#bcyl)" stroke="%s" stroke-width="0.9"/>'
               % (cyl_upright(cx, y_top + t_fl, yb, R_body, k), "#4a2e0e"))
    # oil hole on the body
    out.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="#3b2610"/>' %
               (f(cx - R_body * 0.25), f(y_top + t_fl + L * 0.55 +
                                         R_body * k * 0.9),
                f(R_body * 0.09), f(R_body * 0.12)))
    out.append('<path d="%s" fill="url(#bcyl)" stroke="%s" stroke-width="0.9"/>'
               % (cyl_upright(cx, y_top, y_top + t_fl, R_fl, k), "#4a2e0e"))
    out.append('<path d="%s %s" fill="url(#bronze)" fill-rule="evenodd" '
               'stroke="%s" stroke-width="0.9"/>' %
               (ell(cx, y_top, R_fl, R_fl * k), ell(cx, y_top, R_bore,
                                                    R_bore * k), "#4a2e0e"))
    # chamfer ring at the bore
    out.append('<path d="%s" fill="none" stroke="#fff6dc" stroke-width="1"/>' %
               ell(cx, y_top, R_bore + 2.2, (R_bore + 2.2) * k))
    out.append('<clipPath id="c%s"><path d="%s"/></clipPath>' %
               (uid, ell(cx, y_top, R_bore, R_bore * k)))
    out.append('<path d="%s" fill="url(#bwall)"/>' %
               ell(cx, y_top, R_bore, R_bore * k))
    out.append('<g clip-path="url(#c%s)"><path d="%s" fill="#eceff1"/>'
               # axial oil groove on the inside wall
               '<rect x="%s" y="%s" width="%s" height="%s" fill="#5a3a14"/></g>'
               % (uid, ell(cx, yb, R_bore, R_bore * k),
                  f(cx - 1.5), f(y_top - R_bore * k), f(3), f(R_bore * k * 1.1)))
    return "".join(out)


def horiz_bush(x0, x1, cy, R, R_bore, k=0.38, uid="hb"):
    """Cylindrical bush lying with horizontal axis, end face to the left."""
    out = []
    rx = R * k
    out.append('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" '
               'fill="#1c232b" fill-opacity="0.3" filter="url(#shadow)"/>' %
               (f(x0 + 4), f(cy + R * 0.6), f(x1 - x0), f(R * 0.6), f(R * 0.3)))
    body = ("M%s,%s L%s,%s A%s,%s 0 0,1 %s,%s L%s,%s Z" %
            (f(x0), f(cy - R), f(x1), f(cy - R), f(rx), f(R), f(x1), f(cy + R),
             f(x0), f(cy + R)))
    out.append('<path d="%s" fill="url(#bcylh)" stroke="#4a2e0e" '
               'stroke-width="0.9"/>' % body)
    # helical oil groove on the outside (projected helix = sinusoid)
    out.append('<clipPath id="c%s"><path d="%s"/></clipPath>' % (uid, body))
    pts = []
    turns = 2.0
    N = 120
    for i in range(N + 1):
        t = i / N
        a = 2 * PI * turns * t
        x = x0 + rx * 0.9 + (x1 - x0 - rx * 1.4) * t
        y = cy - R * math.cos(a) * 0.98
        if math.sin(a) <= 0:     # front side only
            pts.append((x, y))
        else:
            if len(pts) > 1:
                out.append('<g clip-path="url(#c%s)"><path d="%s" fill="none" '
                           'stroke="#5a3810" stroke-width="2.4" '
                           'stroke-linecap="round"/><path d="%s" fill="none" '
                           'stroke="#fff0c8" stroke-width="0.8" '
                           'transform="translate(0.6,1.2)"/></g>' %
                           (uid, path(pts, False), path(pts, False)))
            pts = []
    if len(pts) > 1:
        out.append('<g clip-path="url(#c%s)"><path d="%s" fill="none" '
                   'stroke="#5a3810" stroke-width="2.4" stroke-linecap="round"/>'
                   '</g>' % (uid, path(pts, False)))
    out.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="#3b2610"/>' %
               (f((x0 + x1) / 2), f(cy - R * 0.05), f(2.6), f(2.6)))
    # end face
    out.append('<path d="%s %s" fill="url(#bronze)" fill-rule="evenodd" '
               'stroke="#4a2e0e" stroke-width="0.9"/>' %
               (ell(x0, cy, rx, R), ell(x0, cy, R_bore * k, R_bore)))
    out.append('<path d="%s" fill="url(#bwallh)"/>' %
               ell(x0, cy, R_bore * k, R_bore))
    out.append('<clipPath id="e%s"><path d="%s"/></clipPath>' %
               (uid, ell(x0, cy, R_bore * k, R_bore)))
    out.append('<g clip-path="url(#e%s)"><path d="%s" fill="#eceff1"/></g>' %
               (uid, ell(x1, cy, R_bore * k, R_bore)))
    return "".join(out)


def washer(cx, cy, R, Ri, t, k=0.4, grooves=4, uid="w"):
    out = []
    out.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="#1c232b" '
               'fill-opacity="0.3" filter="url(#shadow)"/>' %
               (f(cx + 4), f(cy + t + 3), f(R), f(R * k)))
    out.append('<path d="%s" fill="url(#bcyl)" stroke="#4a2e0e" '
               'stroke-width="0.8"/>' % cyl_upright(cx, cy, cy + t, R, k))
    face = ell(cx, cy, R, R * k) + " " + ell(cx, cy, Ri, Ri * k)
    out.append('<path d="%s" fill="url(#bronze)" fill-rule="evenodd" '
               'stroke="#4a2e0e" stroke-width="0.8"/>' % face)
    for g in range(grooves):
        a = PI / 4 + 2 * PI * g / grooves
        x_a, y_a = cx + Ri * math.cos(a), cy + Ri * k * math.sin(a)
        x_b, y_b = cx + R * math.cos(a), cy + R * k * math.sin(a)
        out.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#6a4518" '
                   'stroke-width="3.2" stroke-linecap="butt"/>'
                   '<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#fff0c8" '
                   'stroke-width="0.7"/>' %
                   (f(x_a), f(y_a), f(x_b), f(y_b), f(x_a + 0.3), f(y_a + 1.6),
                    f(x_b + 0.3), f(y_b + 1.6)))
    out.append('<path d="%s" fill="none" stroke="#4a2e0e" stroke-width="0.8"/>'
               % face)
    out.append('<clipPath id="c%s"><path d="%s"/></clipPath>' %
               (uid, ell(cx, cy, Ri, Ri * k)))
    out.append('<g clip-path="url(#c%s)"><path d="%s" fill="#8b5c22"/>'
               '<path d="%s" fill="#eceff1"/></g>' %
               (uid, ell(cx, cy, Ri, Ri * k), ell(cx, cy + t, Ri, Ri * k)))
    return "".join(out)


def bronze_defs():
    return (lin_grad("bcyl", [(0, "#7a4c1a"), (0.22, "#f6dca0"),
                              (0.55, "#c89444"), (1, "#6e4416")], 0, 0, 1, 0) +
            lin_grad("bcylh", [(0, "#f8e2aa"), (0.3, "#e2b466"),
                               (0.75, "#a8732e"), (1, "#6a4216")], 0, 0, 0, 1) +
            lin_grad("bwall", [(0, "#4a2e0e"), (1, "#b88a4a")], 0, 0, 0, 1) +
            lin_grad("bwallh", [(0, "#4a2e0e"), (1, "#b88a4a")], 0, 0, 1, 0))


def pic_plain():
    W, H = 252, 171
    body = [background(W, H)]
    body.append(horiz_bush(128, 232, 44, 27, 17))
    body.append(washer(196, 118, 44, 24, 5, uid="w1"))
    body.append(washer(174, 140, 30, 15, 4, uid="w2"))
    body.append(flanged_bush(64, 34, 52, 36, 24, 11, 86))
    return svg_doc(W, H, "".join(body), bronze_defs())


# ---------------------------------------------------------------------------
# Hexagon bolts and nuts
# ---------------------------------------------------------------------------
def hex_side(x0, cy, e, length, uid, face_dir=1):
    """Hexagon prism seen from the side (axis horizontal), across corners
    height e; three faces visible.  face_dir: +1 chamfer arcs on the left."""
    out = []
    y = [cy - e / 2, cy - e / 4, cy + e / 4, cy + e / 2]
    fills = ["url(#hexTop)", "url(#hexMid)", "url(#hexBot)"]
    x1 = x0 + length
    for i in range(3):
        out.append('<rect x="%s" y="%s" width="%s" height="%s" fill="%s" '
                   'stroke="%s" stroke-width="0.8"/>' %
                   (f(x0), f(y[i]), f(length), f(y[i + 1] - y[i]), fills[i],
                    OUTLINE))
    # chamfer arcs (the 30 degree chamfer cuts the corners of each face)
    c = length * 0.18
    for xe, sgn in ((x0, 1), (x1, -1)):
        for i in range(3):
            ya, yb = y[i], y[i + 1]
            out.append('<path d="M%s,%s Q%s,%s %s,%s" fill="none" stroke="%s" '
                       'stroke-width="0.8"/>' %
                       (f(xe), f(ya), f(xe + sgn * c * 2), f((ya + yb) / 2),
                        f(xe), f(yb), OUTLINE))
            out.append('<path d="M%s,%s Q%s,%s %s,%s Z" fill="#ffffff" '
                       'fill-opacity="0.35"/>' %
                       (f(xe), f(ya), f(xe + sgn * c * 2), f((ya + yb) / 2),
                        f(xe), f(yb)))
    return "".join(out)


def thread_cyl(x0, x1, cy, d, P, uid, end_chamfer=True):
    """Threaded cylinder (axis horizontal) from x0 to x1."""
    out = []
    r = d / 2
    h = P * 0.55
    n = int((x1 - x0) / P)
    top, bot = [], []
    for i in range(n + 1):
        x = x0 + i * P
        top.append((x, cy - r + h))
        top.append((x + P / 2, cy - r))
        bot.append((x + P / 2, cy + r - h))
        bot.append((x + P, cy + r))
    xe = x0 + n * P
    pts = [(x0, cy - r + h)] + [p for p in top if p[0] <= x1] + \
        [(min(xe + P / 2, x1), cy - r * 0.7), (x1, cy - r * 0.55),
         (x1, cy + r * 0.55), (min(xe + P / 2, x1), cy + r * 0.7)] + \
        list(reversed([p for p in bot if p[0] <= x1 - P / 2])) + \
        [(x0, cy + r - h)]
    d_ = path(pts)
    out.append('<path d="%s" fill="url(#shank)" stroke="%s" stroke-width="0.8" '
               'stroke-linejoin="round"/>' % (d_, OUTLINE))
    out.append('<clipPath id="t%s"><path d="%s"/></clipPath>' % (uid, d_))
    out.append('<g clip-path="url(#t%s)">' % uid)
    for i in range(n + 1):
        x = x0 + i * P
        # crest line (bright) from top crest to bottom crest, half pitch on
        out.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#ffffff" '
                   'stroke-opacity="0.75" stroke-width="%s"/>' %
                   (f(x + P / 2), f(cy - r), f(x + P), f(cy + r),
                    f(P * 0.22)))
        out.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="#2e353c" '
                   'stroke-opacity="0.8" stroke-width="%s"/>' %
                   (f(x), f(cy - r), f(x + P / 2), f(cy + r), f(P * 0.25)))
    out.append("</g>")
    return "".join(out)


def bolt(x0, cy, d, L, thread_len, uid):
    out = []
    e = d * 1.85
    kh = d * 0.7
    x_sh = x0 + kh
    x_end = x_sh + L
    out.append('<rect x="%s" y="%s" width="%s" height="%s" rx="4" '
               'fill="#1c232b" fill-opacity="0.33" filter="url(#shadow)"/>' %
               (f(x0 + 4), f(cy - d / 2 + 5), f(L + kh), f(d)))
    out.append('<rect x="%s" y="%s" width="%s" height="%s" rx="3" '
               'fill="#1c232b" fill-opacity="0.33" filter="url(#shadow)"/>' %
               (f(x0 + 4), f(cy - e / 2 + 5), f(kh), f(e)))
    x_th = x_end - thread_len
    if x_th > x_sh:
        out.append('<rect x="%s" y="%s" width="%s" height="%s" fill="url(#shank)"'
                   ' stroke="%s" stroke-width="0.8"/>' %
                   (f(x_sh - 1), f(cy - d / 2), f(x_th - x_sh + 1), f(d),
                    OUTLINE))
    out.append(thread_cyl(x_th, x_end, cy, d, d * 0.15 + 1.3, uid))
    out.append(hex_side(x0, cy, e, kh, uid))
    return "".join(out)


def hexagon(cx, cy, s, rot=0.0):
    R = s / math.sqrt(3)
    return [(cx + R * math.cos(rot + PI / 6 + k * PI / 3),
             cy + R * math.sin(rot + PI / 6 + k * PI / 3)) for k in range(6)]


def nut_face(cx, cy, s, d, rot=0.0, uid="n"):
    out = []
    hp = path(hexagon(cx, cy, s, rot))
    out.append(shadow_of(hp, 3, 4))
    out.append('<path d="%s" fill="#59626c" transform="translate(2.2,3)"/>' % hp)
    out.append('<path d="%s" fill="url(#steel)" stroke="%s" stroke-width="0.9" '
               'stroke-linejoin="round"/>' % (hp, OUTLINE))
    # chamfer circle touching the flats
    out.append('<path d="%s" fill="url(#nutface)" stroke="#6f7984" '
               'stroke-width="0.8"/>' % circ(cx, cy, s / 2 * 0.97))
    out.append('<circle cx="%s" cy="%s" r="%s" fill="#3a424b" stroke="%s" '
               'stroke-width="0.8"/>' % (f(cx), f(cy), f(d * 0.58), OUTLINE))
    out.append('<circle cx="%s" cy="%s" r="%s" fill="url(#borewall)"/>' %
               (f(cx), f(cy), f(d * 0.45)))
    for rr in (d * 0.5, d * 0.54):
        out.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#9aa4ae" '
                   'stroke-width="0.6" stroke-dasharray="2,1.5"/>' %
                   (f(cx), f(cy), f(rr)))
    return "".join(out)


def pic_bolts():
    W, H = 278, 195
    defs = (lin_grad("hexTop", [(0, "#fbfcfd"), (1, "#cdd4db")], 0, 0, 0, 1) +
            lin_grad("hexMid", [(0, "#bcc4cc"), (1, "#98a2ac")], 0, 0, 0, 1) +
            lin_grad("hexBot", [(0, "#7f8994"), (1, "#5b646e")], 0, 0, 0, 1) +
            lin_grad("shank", [(0, "#9aa3ad"), (0.25, "#f6f8fa"),
                               (0.6, "#a8b1ba"), (1, "#56606a")], 0, 0, 0, 1) +
            rad_grad("nutface", [(0, "#e8edf1"), (1, "#aeb7c0")], 0.35, 0.3,
                     0.8) +
            lin_grad("borewall", [(0, "#2f363e"), (1, "#8a949e")], 0, 0, 0, 1))
    body = [background(W, H)]
    body.append(bolt(16, 42, 24, 218, 120, "b1"))
    body.append(bolt(16, 104, 18, 150, 150 - 30, "b2"))
    # a nut screwed onto the second bolt
    body.append(hex_side(120, 104, 18 * 1.85, 15, "n2"))
    body.append(nut_face(224, 145, 56, 26, 0.0, "n1"))
    body.append(bolt(16, 163, 14, 120, 70, "b3"))
    return svg_doc(W, H, "".join(body), defs)


# ---------------------------------------------------------------------------
# Title, splash, about, icon
# ---------------------------------------------------------------------------
COURSE = "机械设计课程设计"
INSTITUTION = "青岚工程学院"
DEPARTMENT = "机械设计教研室"
FACULTY = "机械工程系"


def gear_ring_emblem(cx, cy, R, col="#ffffff", bg="#1c4f96"):
    pts = gear_outline(18, R * 2 / 20.0, cx, cy, -PI / 2)
    s = ['<path d="%s %s" fill="%s" fill-rule="evenodd"/>' %
         (path(pts), circ(cx, cy, R * 0.62), col)]
    s.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" '
             'stroke-width="%s"/>' % (f(cx), f(cy), f(R * 0.5), col,
                                      f(R * 0.06)))
    # stylised Q inside
    s.append('<text x="%s" y="%s" font-family="%s" font-weight="bold" '
             'font-size="%s" fill="%s" text-anchor="middle">Q</text>' %
             (f(cx), f(cy + R * 0.27), SERIF, f(R * 0.78), col))
    return "".join(s)


def pic_title():
    W, H = 209, 161
    defs = (lin_grad("tbg", [(0, "#0f3b7d"), (0.55, "#2f74c8"),
                             (1, "#7db7f0")], 0, 0, 0.3, 1) +
            lin_grad("tletter", [(0, "#ffffff"), (1, "#d6e6f8")], 0, 0, 0, 1))
    body = ['<rect width="%d" height="%d" fill="url(#tbg)"/>' % (W, H)]
    # faint gear watermark
    pts = gear_outline(16, 9.5, 168, 128, 0.1)
    body.append('<path d="%s %s" fill="#ffffff" fill-opacity="0.12" '
                'fill-rule="evenodd"/>' % (path(pts), circ(168, 128, 30)))
    pts = gear_outline(10, 7, 40, 40, 0.3)
    body.append('<path d="%s %s" fill="#ffffff" fill-opacity="0.08" '
                'fill-rule="evenodd"/>' % (path(pts), circ(40, 40, 12)))
    body.append('<text x="106" y="84" font-family="%s" font-weight="bold" '
                'font-size="40" fill="#0a2350" fill-opacity="0.55" '
                'text-anchor="middle">Quenvar</text>' % SERIF)
    body.append('<text x="104" y="82" font-family="%s" font-weight="bold" '
                'font-size="40" fill="url(#tletter)" text-anchor="middle" '
                'stroke="#0a2a60" stroke-width="0.6">Quenvar</text>' % SERIF)
    body.append('<rect x="30" y="96" width="148" height="1.4" fill="#ffffff" '
                'fill-opacity="0.7"/>')
    body.append('<text x="105" y="123" font-family="%s" font-size="18.5" '
                'fill="#0a2350" fill-opacity="0.5" text-anchor="middle">%s'
                '</text>' % (CJK, COURSE))
    body.append('<text x="104" y="122" font-family="%s" font-size="18.5" '
                'fill="#ffffff" text-anchor="middle">%s</text>' % (CJK, COURSE))
    body.append('<rect x="0.5" y="0.5" width="%d" height="%d" fill="none" '
                'stroke="#0a2350" stroke-opacity="0.6"/>' % (W - 1, H - 1))
    return svg_doc(W, H, "".join(body), defs)


def ridge(rng, w, y_base, amp, rough, n=129):
    """Midpoint displacement ridge line, n = 2^k + 1 samples."""
    ys = [0.0] * n
    ys[0] = rng.uniform(-amp, amp)
    ys[-1] = rng.uniform(-amp, amp)
    step = n - 1
    scale = amp
    while step > 1:
        half = step // 2
        for i in range(half, n, step):
            ys[i] = (ys[i - half] + ys[i + half]) / 2 + rng.uniform(-scale,
                                                                      scale)
        scale *= rough
        step = half
    return [(w * i / (n - 1), y_base - ys[i]) for i in range(n)]


def pic_about():
    W, H = 650, 266
    rng = random.Random(20240611)
    defs = (lin_grad("sky", [(0, "#1f5fae"), (0.45, "#7fb4e6"),
                             (0.75, "#f3dcb8"), (1, "#f8e9cf")], 0, 0, 0, 1) +
            rad_grad("sun", [(0, ("#fff8e0", 1)), (0.25, ("#fff1c8", 0.8)),
                             (1, ("#fff1c8", 0))], 0.5, 0.5, 0.5) +
            lin_grad("lake", [(0, "#5e8fbf"), (1, "#1f4677")], 0, 0, 0, 1) +
            lin_grad("fade", [(0, ("#ffffff", 0.35)), (1, ("#ffffff", 0))],
                     0, 0, 0, 1))
    horizon = 196
    body = ['<rect width="%d" height="%d" fill="url(#sky)"/>' % (W, H)]
    body.append('<circle cx="470" cy="150" r="90" fill="url(#sun)"/>')
    layers = [
        (140, 70, 0.56, "#a9bcd6"),
        (160, 58, 0.55, "#7d97bd"),
        (178, 42, 0.52, "#53719a"),
        (192, 22, 0.5, "#2c4767"),
    ]
    ridges = []
    for li, (yb, amp, rough, col) in enumerate(layers):
        pts = ridge(rng, W, yb, amp, rough)
        ridges.append((pts, col))
        d = path(pts + [(W, horizon), (0, horizon)])
        body.append('<path d="%s" fill="%s"/>' % (d, col))
        if li < 2:
            # snow on the peaks of the far ridges, ragged snow line
            top = min(y for _, y in pts)
            snow = [(x, top + (22 if li == 0 else 16) +
                     6 * math.sin(x * 0.11) + 3 * math.sin(x * 0.37))
                    for x in range(0, W + 5, 5)]
            body.append('<clipPath id="snow%d"><path d="%s"/></clipPath>'
                        '<path d="%s" fill="#ffffff" fill-opacity="%s" '
                        'clip-path="url(#snow%d)"/>' %
                        (li, d, path([(0, 0)] + snow + [(W + 5, 0)]),
                         "0.75" if li == 0 else "0.45", li))
    # lake with reflections of the ridges
    body.append('<rect x="0" y="%d" width="%d" height="%d" fill="url(#lake)"/>'
                % (horizon, W, H - horizon))
    for pts, col in ridges[1:]:
        refl = [(x, horizon + (horizon - y) * 0.6) for x, y in pts]
        body.append('<path d="%s" fill="%s" fill-opacity="0.35"/>' %
                    (path(refl + [(W, horizon), (0, horizon)]), col))
    for i in range(9):
        y = horizon + 6 + i * 7
        x = rng.uniform(20, 560)
        body.append('<rect x="%s" y="%s" width="%s" height="1" fill="#ffffff" '
                    'fill-opacity="0.35"/>' % (f(x), f(y), f(rng.uniform(40, 140)
                                                          )))
    text1 = "%s  %s" % (INSTITUTION, DEPARTMENT)
    body.append('<text x="326" y="47" font-family="%s" font-size="30" '
                'fill="#0b2a57" fill-opacity="0.6" text-anchor="middle">%s'
                '</text>' % (CJK, text1))
    body.append('<text x="324" y="45" font-family="%s" font-size="30" '
                'fill="#ffffff" text-anchor="middle">%s</text>' % (CJK, text1))
    text2 = "Quenvar  版本 1.0  (Version 1.0)"
    body.append('<text x="325" y="83" font-family="%s" font-size="17" '
                'fill="#0b2a57" fill-opacity="0.5" text-anchor="middle">%s'
                '</text>' % (CJK, text2))
    body.append('<text x="324" y="82" font-family="%s" font-size="17" '
                'fill="#fdfdf5" text-anchor="middle">%s</text>' % (CJK, text2))
    return svg_doc(W, H, "".join(body), defs)


def pic_splash():
    W, H = 640, 480
    defs = (lin_grad("sp", [(0, "#14498f"), (0.18, "#4f8fd6"),
                            (0.45, "#ffffff"), (0.6, "#f7f3ee"),
                            (0.8, "#8a5a36"), (1, "#3b2212")], 0, 0, 0, 1))
    body = ['<rect width="%d" height="%d" fill="url(#sp)"/>' % (W, H)]
    # large faint gears in the background
    for (gx, gy, z, m, rot) in ((600, 392, 24, 11, 0.05),
                                (600 - 11 * 19 * math.cos(0.55),
                                 392 - 11 * 19 * math.sin(0.55), 14, 11,
                                 0.55 + PI + PI / 14)):
        pts = gear_outline(z, m, gx, gy, rot)
        body.append('<path d="%s %s" fill="#3a2414" fill-opacity="0.10" '
                    'fill-rule="evenodd"/>' % (path(pts),
                                               circ(gx, gy, m * z * 0.2)))
    body.append(gear_ring_emblem(58, 52, 36))
    body.append('<text x="108" y="50" font-family="%s" font-size="28" '
                'fill="#ffffff">%s</text>' % (CJK, INSTITUTION))
    body.append('<text x="109" y="74" font-family="%s" font-size="13" '
                'fill="#dce9f8" letter-spacing="1.5">QINGLAN INSTITUTE OF '
                'ENGINEERING</text>' % FONT)
    body.append('<text x="324" y="245" font-family="%s" font-weight="bold" '
                'font-size="92" fill="#0b2a57" fill-opacity="0.45" '
                'filter="url(#shadow)" text-anchor="middle">Quenvar</text>'
                % SERIF)
    body.append('<text x="320" y="240" font-family="%s" font-weight="bold" '
                'font-size="92" fill="#123f7f" text-anchor="middle">Quenvar'
                '</text>' % SERIF)
    body.append('<text x="320" y="292" font-family="%s" font-size="34" '
                'fill="#6b3a17" text-anchor="middle" letter-spacing="4">%s'
                '</text>' % (CJK, COURSE))
    body.append('<text x="620" y="452" font-family="%s" font-size="22" '
                'fill="#f5e8d8" text-anchor="end">%s  %s</text>' %
                (CJK, FACULTY, DEPARTMENT))
    return svg_doc(W, H, "".join(body), defs)


def icon_svg():
    """Gear icon on a 48 unit canvas, no external references: a steel gear
    with a dark outline and a blue hub, readable on light and blue panels."""
    S = 48
    pts = gear_outline(10, 4.1, 24, 24, -PI / 2, steps=5)
    body = []
    defs = (lin_grad("ig", [(0, "#ffffff"), (0.5, "#c9d1da"), (1, "#7d8895")]) +
            lin_grad("ih", [(0, "#8cc2ff"), (0.5, "#2f78d6"), (1, "#123f86")]))
    body.append('<path d="%s" fill="#0b1a30" transform="translate(1.2,1.6)" '
                'fill-opacity="0.4"/>' % path(pts))
    body.append('<path d="%s %s" fill="url(#ig)" fill-rule="evenodd" '
                'stroke="#1b2530" stroke-width="1.6" stroke-linejoin="round"/>' %
                (path(pts), circ(24, 24, 4.0)))
    body.append('<path d="%s %s" fill="url(#ih)" fill-rule="evenodd" '
                'stroke="#1b2530" stroke-width="1.4"/>' %
                (circ(24, 24, 10.5), circ(24, 24, 4.0)))
    body.append('<path d="M17.2,20.5 A7.6,7.6 0 0,1 27.5,16.9" fill="none" '
                'stroke="#ffffff" stroke-opacity="0.75" stroke-width="1.6" '
                'stroke-linecap="round"/>')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d">\n<title>Quenvar</title>\n<defs>%s</defs>\n'
            '%s\n</svg>\n' % (S, S, S, S, defs, "".join(body)))


PICTURES = {
    "gear": pic_gear,
    "belt": pic_belt,
    "rolling-bearing": pic_bearing,
    "spring": pic_spring,
    "plain-bearing": pic_plain,
    "bolts": pic_bolts,
    "title": pic_title,
    "about": pic_about,
    "splash": pic_splash,
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, fn in PICTURES.items():
        with open(os.path.join(out, name + ".svg"), "w", encoding="utf-8") as fh:
            fh.write(fn())
    with open(os.path.join(out, "quenvar.svg"), "w", encoding="utf-8") as fh:
        fh.write(icon_svg())
    import povmesh
    povmesh.write_all(out)


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    main()
