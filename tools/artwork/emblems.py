"""The logo of the version window and the modulation matrix's header."""

import math

import palette as P
import pixelfont
import controls
from canvas import Canvas

SS = 2


def logo():
    size = 512
    c = Canvas(size, size, SS)
    c.gradient_fill([(16, 16, 480, 480)], P.rgb("#33363C"), P.rgb("#1C1E22"), radius=64)
    c.paint(lambda p: p.rrect((16, 16, 480, 480), 64, outline=P.FRAME_EDGE, width=4))
    c.paint(lambda p: p.rrect((40, 40, 432, 432), 44, fill=P.WINDOW, outline=P.rgb("#000000"), width=2))
    # A faint display grid behind the letter.
    def grid(p):
        for k in range(1, 8):
            v = 40 + 432 * k / 8.0
            p.line([(v, 48), (v, 464)], 2, P.GRID, round_caps=False)
            p.line([(48, v), (464, v)], 2, P.GRID, round_caps=False)
    c.paint(grid)
    px = 32
    kw = pixelfont.text_width("K", px)
    kx, ky = 256 - kw / 2.0, 92
    c.paint(lambda p: p.text(kx, ky, "K", px, P.AMBER), blur=10, opacity=0.45)
    c.paint(lambda p: p.text(kx, ky, "K", px, P.AMBER))
    # A sine sweeping through, in the second accent.
    pts = [(72 + 368 * i / 90.0, 376 - 26 * math.sin(2 * math.pi * i / 45.0)) for i in range(91)]
    c.paint(lambda p: p.line(pts, 10, P.TEAL), blur=6, opacity=0.35)
    c.paint(lambda p: p.line(pts, 5, P.TEAL))
    c.paint(lambda p: p.text(256, 418, "KOLVO", 4, P.CAPTION, spacing=8, align="centre"))
    return c.result()


def matrix_header():
    w, h = 502, 183
    c = Canvas(w, h, SS)
    c.gradient_fill([(0, 0, w, h)], P.rgb("#393C42"), P.rgb("#2C2F34"), radius=10)
    c.paint(lambda p: p.rrect((0, 0, w, h), 10, outline=P.FRAME_EDGE, width=2))
    # Plates behind the Sources and Targets headers, which draw their own text.
    c.paint(lambda p: controls.key_body(p, (6, 15, 192, 41), 7))
    c.paint(lambda p: controls.key_body(p, (206, 15, 290, 41), 7))
    # Wells for the two rows of tags.
    def wells(p):
        p.rrect((16, 60, 470, 66), 7, fill=P.rgb("#17191C"), outline=P.rgb("#45494F"), width=1)
        p.rrect((16, 131, 470, 42), 7, fill=P.rgb("#17191C"), outline=P.rgb("#45494F"), width=1)
    c.paint(wells)
    c.paint(lambda p: (p.text(480, 110, "TARGETS", 2, P.rgb("#55534E"), spacing=2, align="right"),
                       p.text(480, 157, "SOURCES", 2, P.rgb("#55534E"), spacing=2, align="right")))
    return c.result()
