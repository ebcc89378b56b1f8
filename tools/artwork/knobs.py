"""Rotary strips: knobs, selectors and the matrix amount knobs.

A knob strip holds only the cap and its pointer on a transparent ground: the scale around
it is printed on the face, so the strip stays small and the ticks never turn with the cap.
"""


from PIL import Image

import palette as P
from canvas import Canvas, radial_gradient, circle_mask, strip

SS = 4
SWEEP = 270.0


def angle_for(proportion):
    """Pointer angle (0 = up, clockwise) of a 270 degree knob at a proportion of its range."""
    return -SWEEP / 2 + SWEEP * proportion


def cap_layer(size, radius, skirt=0.0):
    """The static part of a knob, supersampled: shadowed skirt, shaded cap, bright top rim."""
    c = Canvas(size, size, SS)
    cx = cy = size / 2.0
    if skirt:
        c.paint(lambda p: p.ellipse(cx, cy, radius + skirt, fill=P.rgb("#16181B")))
        c.paint(lambda p: p.arc(cx, cy, radius + skirt - 0.8, -80, 80, 1.2, P.rgb("#4A4E56", 160)))
    # Body: a radial gradient lit from above, clipped to a circle.
    d = int(round(2 * radius * SS))
    body = radial_gradient(d // 4 + 1, P.CAP_LIGHT, P.CAP_DARK, cx=0.5, cy=0.22, radius=0.85)
    body = body.resize((d, d), Image.BICUBIC)
    body.putalpha(circle_mask(d))
    c.paste_layer(body, cx - radius, cy - radius)
    c.paint(lambda p: p.ellipse(cx, cy, radius, outline=P.rgb("#15171A"), width=max(1.0, radius * 0.04)))
    # A thin bright rim on the top half, brightest at the top.
    for span, alpha in ((70, 110), (45, 170), (20, 230)):
        c.paint(lambda p, s=span, a=alpha: p.arc(cx, cy, radius - max(0.8, radius * 0.04), -s, s,
                                                  max(0.8, radius * 0.035), P.rgb("#9CA1AA", a)))
    # A darker inner face keeps the pointer readable on the lit top.
    c.paint(lambda p: p.ellipse(cx, cy + radius * 0.02, radius * 0.78, fill=P.rgb("#24272B", 90)), blur=radius * 0.05)
    return c.image


def knob_frames(size, radius, frames, skirt=0.0, pointer=P.AMBER, angles=None):
    """A knob's frames: frame i points at proportion i / (frames - 1) of the sweep, or at
    angles[i] when given (the selectors)."""
    base = cap_layer(size, radius, skirt)
    cx = cy = size / 2.0
    width = max(2.6, radius * 0.11)
    out = []
    for i in range(frames):
        a = angles[i] if angles is not None else angle_for(i / (frames - 1.0))
        c = Canvas(size, size, SS)
        c.image = base.copy()
        c.paint(lambda p: p.radial_line(cx, cy, a, radius * 0.30, radius * 0.90, width * 2.2, pointer),
                blur=width * 0.9, opacity=0.35)
        c.paint(lambda p: p.radial_line(cx, cy, a, radius * 0.30, radius * 0.90, width, pointer))
        # A light dot at the tip, the way a painted line catches the top light.
        c.paint(lambda p: p.radial_line(cx, cy, a, radius * 0.84, radius * 0.86, width * 0.55, P.rgb("#FFE2B0")))
        out.append(c.result())
    return out


def amount_frames(bipolar, frames=101):
    """The matrix rows' amount knob (60 x 39): a small cap inside a teal value arc. Nothing
    on the face lies behind it, so it carries its own track."""
    w, h = 60, 39
    cx, cy, r = w / 2.0, h / 2.0 + 1, 12.0
    track_r = 16.0
    base = Canvas(w, h, SS)
    base.paint(lambda p: p.arc(cx, cy, track_r, -135, 135, 3.2, P.rgb("#101214")))
    cap = cap_layer(int(2 * r + 4), r)
    base.paste_layer(cap, cx - r - 2, cy - r - 2)
    out = []
    for i in range(frames):
        prop = i / (frames - 1.0)
        a = angle_for(prop)
        c = Canvas(w, h, SS)
        c.image = base.image.copy()
        start = 0.0 if bipolar else -135.0
        if abs(a - start) > 0.5:
            lo, hi = min(start, a), max(start, a)
            c.paint(lambda p: p.arc(cx, cy, track_r, lo, hi, 3.2, P.TEAL))
        if bipolar:
            c.paint(lambda p: p.radial_line(cx, cy, 0, track_r + 2.2, track_r + 4.4, 1.4, P.LABEL))
        c.paint(lambda p: p.radial_line(cx, cy, a, r * 0.25, r * 0.9, 2.2, P.rgb("#E8E2D4")))
        out.append(c.result())
    return out


def knob_strip(size, radius, frames, **kw):
    return strip(knob_frames(size, radius, frames, **kw))
