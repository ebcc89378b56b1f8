"""Button, lever, fader and switch strips.

Off and on differ in luminance, not only in hue: an unlit lamp is near black, a lit one is
amber with a soft glow; a pressed key is 15 % darker. Slots of levers and faders are printed
on the face, so these strips hold only the moving cap.
"""

import palette as P
from canvas import Canvas, strip

SS = 4
PRESSED = 0.85


def key_body(p, r, radius, pressed=False, base=None, lit=False):
    """A raised key: shadow, body lit from the top, a light top edge; a lit key is warmed by
    its lamp, so it reads brighter even in greyscale."""
    x, y, w, h = r
    f = PRESSED if pressed else 1.0
    top = P.shade(base or P.rgb("#3C4046"), f)
    bottom = P.shade(P.rgb("#2A2D32"), f)
    if lit:
        top = P.mix(top, P.AMBER, 0.15)
        bottom = P.mix(bottom, P.AMBER, 0.10)
    p.rrect((x, y + 1.5, w, h), radius, fill=(0, 0, 0, 120))
    p.rrect(r, radius, fill=bottom)
    p.rrect((x + 1, y + 1, w - 2, h * 0.55), radius * 0.8, fill=top)
    p.rrect(r, radius, outline=P.rgb("#17191C"), width=1.2)
    p.line([(x + radius, y + 1.6), (x + w - radius, y + 1.6)], 1.0, P.shade(P.rgb("#6A6F78"), f))


def _lamp(c, cx, cy, rx, ry, on, round_lamp=True):
    """A lamp: near-black when off, amber with a 6 px glow when on."""
    if on:
        glow = (lambda p: p.ellipse(cx, cy, rx + 3, ry + 3, fill=P.AMBER)) if round_lamp else \
               (lambda p: p.rrect((cx - rx - 3, cy - ry - 3, 2 * rx + 6, 2 * ry + 6), min(rx, ry) + 2, fill=P.AMBER))
        c.paint(glow, blur=3.0, opacity=0.4)
    def body(p):
        fill = P.AMBER if on else P.rgb("#141618")
        if round_lamp:
            p.ellipse(cx, cy, rx, ry, fill=fill, outline=P.rgb("#0A0B0C"), width=0.8)
            if on:
                p.ellipse(cx - rx * 0.25, cy - ry * 0.3, rx * 0.45, ry * 0.4, fill=P.rgb("#FFE0A8"))
            else:
                p.ellipse(cx - rx * 0.25, cy - ry * 0.3, rx * 0.4, ry * 0.35, fill=P.rgb("#2A2D31"))
        else:
            p.rrect((cx - rx, cy - ry, 2 * rx, 2 * ry), min(rx, ry), fill=fill, outline=P.rgb("#0A0B0C"), width=0.8)
            if on:
                p.rrect((cx - rx + 1, cy - ry + 0.8, 2 * rx - 2, ry * 0.8), min(rx, ry) * 0.6, fill=P.rgb("#FFD58E"))
    c.paint(body)


def _render(w, h, fn):
    c = Canvas(w, h, SS)
    fn(c)
    return c.result()


def key_with_lamp(w, h, label, on, px=2, pressed=False):
    """A key with its caption on the left and a lamp on the right (routing, mono, unison)."""
    def fn(c):
        r = (3, 4, w - 6, h - 9)
        c.paint(lambda p: key_body(p, r, 5, pressed, lit=on))
        lamp_x = w - 3 - 10
        _lamp(c, lamp_x, 4 + (h - 9) / 2.0, 5.5, 5.5, on)
        text_mid = (7 + lamp_x - 8) / 2.0
        colour = P.CAPTION if on else P.LABEL
        c.paint(lambda p: p.text(text_mid, 4 + (h - 9) / 2.0 - 3.5 * px, label, px, colour, align="centre"))
    return _render(w, h, fn)


def round_switch(size, on, mark=None, colour=None):
    """A small round push switch with a ring lamp in its middle."""
    def fn(c):
        cx = cy = size / 2.0
        r = size * 0.38
        c.paint(lambda p: p.ellipse(cx, cy + 1.5, r + 1, fill=(0, 0, 0, 130)), blur=1.5)
        c.paint(lambda p: (p.ellipse(cx, cy, r, fill=P.rgb("#2A2D32")),
                           p.ellipse(cx, cy - r * 0.12, r * 0.9, fill=P.rgb("#363A40")),
                           p.ellipse(cx, cy, r, outline=P.rgb("#16181B"), width=1.2),
                           p.arc(cx, cy, r - 1.2, -60, 60, 1.0, P.rgb("#70757E"))))
        if mark is None:
            _lamp(c, cx, cy, r * 0.42, r * 0.42, on)
        else:
            lit = colour or P.AMBER
            if on:
                c.paint(lambda p: p.ellipse(cx, cy, r * 0.72, fill=lit), blur=3.0, opacity=0.4)
                c.paint(lambda p: p.ellipse(cx, cy, r * 0.72, fill=lit))
            else:
                c.paint(lambda p: p.ellipse(cx, cy, r * 0.72, fill=P.rgb("#1B1D20")))
            ink = P.DIGIT_LIT if on else lit
            c.paint(lambda p: p.text(cx, cy - 7, mark, 2, ink, align="centre"))
    return _render(size, size, fn)


def ab_toggle(on):
    """The comparison key: the side in use is lit."""
    w, h = 78, 52
    def fn(c):
        c.paint(lambda p: key_body(p, (3, 4, w - 6, h - 9), 6))
        a_col = P.rgb("#5E5C57") if on else P.AMBER
        b_col = P.AMBER if on else P.rgb("#5E5C57")
        cy = 4 + (h - 9) / 2.0 - 10
        lit_x = 58 if on else 20
        c.paint(lambda p: p.text(lit_x, cy, "B" if on else "A", 3, P.AMBER, align="centre"), blur=2.5, opacity=0.45)
        c.paint(lambda p: (p.text(20, cy, "A", 3, a_col, align="centre"),
                           p.text(39, cy + 2, "/", 2, P.rgb("#5E5C57"), align="centre"),
                           p.text(58, cy, "B", 3, b_col, align="centre")))
    return _render(w, h, fn)


def side_copy(text, pressed):
    w, h = 72, 52
    def fn(c):
        c.paint(lambda p: key_body(p, (3, 4, w - 6, h - 9), 6, pressed))
        col = P.AMBER if pressed else P.LABEL
        if pressed:
            c.paint(lambda p: p.text(w / 2.0, 10, text, 2, P.AMBER, align="centre"), blur=2.5, opacity=0.45)
        c.paint(lambda p: p.text(w / 2.0, 10, text, 2, col, align="centre"))
        c.paint(lambda p: p.text(w / 2.0, 28, "COPY", 2, P.rgb("#8A867D") if not pressed else P.rgb("#D8B070"),
                                 align="centre"))
    return _render(w, h, fn)


def menu_button(on):
    w, h = 45, 48
    def fn(c):
        c.paint(lambda p: key_body(p, (3, 5, w - 6, h - 10), 5, on))
        col = P.AMBER if on else P.LABEL
        for i in range(3):
            y = 15 + i * 8
            c.paint(lambda p, y=y: p.line([(13, y), (w - 13, y)], 2.4, col))
    return _render(w, h, fn)


def panic_button(on):
    return round_switch(45, on, mark="!", colour=P.WARNING)


def plate_lamp(on):
    w, h = 112, 28
    def fn(c):
        c.paint(lambda p: p.rrect((2, 3, w - 4, h - 6), 6, fill=P.rgb("#0E1012"), outline=P.rgb("#4A4E56"), width=1))
        if on:
            c.paint(lambda p: p.rrect((6, 6, w - 12, h - 12), 4, fill=P.AMBER), blur=3.0, opacity=0.45)
            c.paint(lambda p: p.rrect((6, 6, w - 12, h - 12), 4, fill=P.AMBER))
        col = P.DIGIT_LIT if on else P.rgb("#55534E")
        c.paint(lambda p: p.text(w / 2.0, h / 2.0 - 7, "PLATE", 2, col, spacing=2, align="centre"))
    return _render(w, h, fn)


def route_lamp(on):
    w, h = 19, 55
    def fn(c):
        c.paint(lambda p: p.rrect((3, 4, w - 6, h - 8), 5, fill=P.rgb("#0E1012"), outline=P.rgb("#4A4E56"), width=1))
        _lamp(c, w / 2.0, h / 2.0, 4.0, 16.0, on, round_lamp=False)
    return _render(w, h, fn)


def key_hold(on):
    """A small vertical toggle: down is off, up (with its tip lit) is on."""
    w, h = 40, 100
    def fn(c):
        cx = w / 2.0
        c.paint(lambda p: p.rrect((6, 8, w - 12, h - 16), 9, fill=P.rgb("#17191C"), outline=P.rgb("#4A4E56"), width=1))
        c.paint(lambda p: p.rrect((cx - 3.5, 18, 7, h - 36), 3.5, fill=P.SLOT))
        cap_y = 30 if on else h - 30
        c.paint(lambda p: p.rrect((cx - 11, cap_y - 13 + 2, 22, 26), 6, fill=(0, 0, 0, 140)), blur=1.5)
        c.paint(lambda p: (p.rrect((cx - 11, cap_y - 13, 22, 26), 6, fill=P.rgb("#3A3E44")),
                           p.rrect((cx - 10, cap_y - 12, 20, 11), 5, fill=P.rgb("#474B52")),
                           p.rrect((cx - 11, cap_y - 13, 22, 26), 6, outline=P.rgb("#15171A"), width=1)))
        _lamp(c, cx, cap_y, 5.5, 5.5, on)
    return _render(w, h, fn)


def lever_positions(count):
    """Cap centres (x in a 110 x 90 frame) of a two- or three-position lever."""
    return {2: (27.0, 83.0), 3: (22.0, 55.0, 88.0)}[count]


LEVER_SLOT_Y = 46.0


def lever_frame(count, position):
    w, h = 110, 90
    x = lever_positions(count)[position]
    def fn(c):
        cy = LEVER_SLOT_Y
        c.paint(lambda p: p.rrect((x - 13, cy - 17 + 3, 26, 36), 6, fill=(0, 0, 0, 150)), blur=2.0)
        c.paint(lambda p: (p.rrect((x - 13, cy - 17, 26, 34), 6, fill=P.rgb("#30343A")),
                           p.rrect((x - 12, cy - 16, 24, 15), 5, fill=P.rgb("#42464D")),
                           p.rrect((x - 13, cy - 17, 26, 34), 6, outline=P.rgb("#15171A"), width=1.2),
                           p.line([(x - 8, cy - 15.3), (x + 8, cy - 15.3)], 1.0, P.rgb("#80858E")),
                           p.line([(x, cy - 8), (x, cy + 8)], 2.4, P.AMBER)))
    return _render(w, h, fn)


def lever_strip(count, frames):
    """frames pictures; for a two-state parameter on a three-frame strip the middle frame is
    still drawn so the strip has its size."""
    out = []
    for i in range(frames):
        pos = i if count == frames else (0 if i == 0 else count - 1)
        out.append(lever_frame(count, pos))
    return strip(out)


FADER_SLOT = (38.0, 338.0)      # top and bottom of the slot in a 141 x 398 frame
FADER_CAP_H = 36.0


def fader_strip(frames=121):
    w, h = 141, 398
    cx = w / 2.0
    top = FADER_SLOT[0] + FADER_CAP_H / 2.0
    bottom = FADER_SLOT[1] - FADER_CAP_H / 2.0
    cap = Canvas(w, 60, SS)
    cy = 30.0
    cap.paint(lambda p: p.rrect((cx - 30, cy - 18 + 4, 60, 38), 6, fill=(0, 0, 0, 160)), blur=2.5)
    cap.paint(lambda p: (p.rrect((cx - 30, cy - 18, 60, 36), 6, fill=P.rgb("#2E3237")),
                         p.rrect((cx - 29, cy - 17, 58, 15), 5, fill=P.rgb("#3F434A")),
                         p.rrect((cx - 30, cy - 18, 60, 36), 6, outline=P.rgb("#131517"), width=1.2),
                         p.line([(cx - 24, cy - 16.3), (cx + 24, cy - 16.3)], 1.0, P.rgb("#858A93")),
                         p.line([(cx - 25, cy), (cx + 25, cy)], 2.6, P.AMBER)))
    out = []
    for i in range(frames):
        y = bottom + (top - bottom) * i / (frames - 1.0)
        c = Canvas(w, h, SS)
        c.paste_layer(cap.image, 0, y - cy)
        out.append(c.result())
    return strip(out)


def segment(w, h, digit, on, body, px=3):
    """A section-switch segment: dim digit on dark, or dark digit on amber."""
    def fn(c):
        x, y, bw, bh = body
        if on:
            c.paint(lambda p: p.rrect(body, 6, fill=P.AMBER), blur=3.0, opacity=0.4)
            c.paint(lambda p: (p.rrect(body, 6, fill=P.AMBER),
                               p.rrect((x + 1, y + 1, bw - 2, bh * 0.4), 5, fill=P.rgb("#FFC566"))))
        else:
            c.paint(lambda p: (p.rrect((x, y + 1.5, bw, bh), 6, fill=(0, 0, 0, 110)),
                               p.rrect(body, 6, fill=P.SEGMENT_UNLIT),
                               p.rrect(body, 6, outline=P.rgb("#44484F"), width=1)))
        col = P.DIGIT_LIT if on else P.DIGIT_UNLIT
        c.paint(lambda p: p.text(x + bw / 2.0, y + bh / 2.0 - 3.5 * px, digit, px, col, align="centre"))
    return _render(w, h, fn)


def segment_strip(w, h, digit, body):
    return strip([segment(w, h, digit, False, body), segment(w, h, digit, True, body)])


def step_level(level):
    """An arpeggiator step's level: two stacked bars, none, one or both lit."""
    w, h = 72, 66
    def fn(c):
        c.paint(lambda p: p.rrect((4, 3, w - 8, h - 6), 6, fill=P.rgb("#17191C"), outline=P.rgb("#44484F"), width=1))
        for k, (y0, lit) in enumerate(((36, level >= 1), (12, level >= 2))):
            r = (12, y0, w - 24, 18)
            if lit:
                c.paint(lambda p, r=r: p.rrect(r, 4, fill=P.AMBER), blur=2.5, opacity=0.35)
                c.paint(lambda p, r=r: p.rrect(r, 4, fill=P.AMBER))
            else:
                c.paint(lambda p, r=r: p.rrect(r, 4, fill=P.rgb("#2A2D31")))
    return _render(w, h, fn)


def last_step_segment(on):
    w, h = 72, 34
    def fn(c):
        c.paint(lambda p: p.rrect((4, 4, w - 8, h - 8), 5, fill=P.rgb("#17191C"), outline=P.rgb("#44484F"), width=1))
        r = (14, 12, w - 28, 10)
        if on:
            c.paint(lambda p: p.rrect(r, 5, fill=P.AMBER), blur=2.5, opacity=0.45)
            c.paint(lambda p: p.rrect(r, 5, fill=P.AMBER))
        else:
            c.paint(lambda p: p.rrect(r, 5, fill=P.rgb("#2A2D31")))
    return _render(w, h, fn)


def step_cell(on):
    """The step display's cell: a round LED that lights on the step being played."""
    w, h = 72, 34
    def fn(c):
        _lamp(c, w / 2.0, h / 2.0, 7.5, 7.5, on)
    return _render(w, h, fn)
