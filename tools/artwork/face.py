"""The face: background artwork and the variant overlays.

One drawing routine takes the variants to show (oscillator 1 to 3, filter 1 or 2). The
background is the face with the default variants; an overlay is the face with its variant,
cut to the overlay's rect and kept only where it differs from the background (plus a small
margin, so that a slightly different scale of overlay and background leaves no seam).
"""

import math

from PIL import Image, ImageChops, ImageFilter

import geometry as G
import palette as P
import controls
import knobs
from canvas import Canvas

SS = 2
KNOB_CAPTION = P.rgb("#D6D0C2")
RULE_DARK = P.rgb("#26292D")
RULE_LIGHT = P.rgb("#41454C")


# ---- small pieces ------------------------------------------------------------------------

def frame(c, rects, caption, caption_at):
    bx0 = min(r[0] for r in rects)
    by0 = min(r[1] for r in rects)
    box = (bx0, by0, max(r[0] + r[2] for r in rects) - bx0, max(r[1] + r[3] for r in rects) - by0 + 4)
    c.paint(lambda p: [p.rrect((x, y + 3, w, h), 8, fill=(0, 0, 0, 90)) for x, y, w, h in rects], box=box, blur=4)
    c.paint(lambda p: [p.rrect(r, 8, fill=P.FRAME_EDGE) for r in rects], box=box)
    c.gradient_fill(rects, P.FRAME_FILL_TOP, P.FRAME_FILL_LOW, radius=6, inset=2)
    # A soft top light along each top edge.
    x, y, w, h = rects[0]
    c.paint(lambda p: p.line([(x + 10, y + 3), (x + w - 10, y + 3)], 1.0, P.rgb("#5C616A", 200)))
    if caption and caption_at:
        c.paint(lambda p: p.text(caption_at[0], caption_at[1], caption, 4, P.CAPTION, spacing=2))


def header_rule(c, x0, x1, y):
    c.paint(lambda p: (p.line([(x0, y), (x1, y)], 2, RULE_DARK, round_caps=False),
                       p.line([(x0, y + 2), (x1, y + 2)], 1, RULE_LIGHT, round_caps=False)))


def display_window(c, rect, min_top=0):
    """A dark window a little larger than its display; min_top keeps it off the frame's edge."""
    m = G.DISPLAY_MARGIN
    x, y, w, h = rect
    top = max(y - m, min_top)
    outer = (x - m, top, w + 2 * m, y + h + m - top)
    def fn(p):
        p.rrect((outer[0] - 2, outer[1] - 2, outer[2] + 4, outer[3] + 4), 7, fill=P.rgb("#1A1C1F"))
        p.rrect(outer, 5, fill=P.WINDOW, outline=P.rgb("#4A4E56"), width=1)
        p.rrect((outer[0] + 1, outer[1] + 1, outer[2] - 2, outer[3] - 2), 4, outline=P.WINDOW_LINE, width=1)
        for k in range(1, 8):
            gx = x + w * k / 8.0
            p.line([(gx, y + 2), (gx, y + h - 2)], 1, P.GRID, round_caps=False)
        for k in range(1, 4):
            gy = y + h * k / 4.0
            p.line([(x + 2, gy), (x + w - 2, gy)], 1, P.GRID, round_caps=False)
        p.line([(x + 2, y + h / 2.0), (x + w - 2, y + h / 2.0)], 1, P.rgb("#2A3838"), round_caps=False)
    c.paint(fn, box=(outer[0] - 4, outer[1] - 4, outer[2] + 8, outer[3] + 8))


def switch_well(c, rect, extra_right=0):
    x, y, w, h = rect
    c.paint(lambda p: p.rrect((x - 4, y - 4, w + 8 + extra_right, h + 8), 8, fill=P.rgb("#1B1D20"),
                              outline=P.rgb("#2C2F34"), width=1))


def knob_scale(c, kind, rect, caption, ticks=None, emphasis=False):
    k = G.KNOB_KINDS[kind]
    cx, cy = G.knob_centre(kind, rect)
    r0, r1 = k["ticks"]
    cap = k["cap"]
    ticks = ticks or (7 if kind == "small" else 11)   # fewer marks where the scale is small
    def fn(p):
        for i in range(ticks):
            a = knobs.angle_for(i / (ticks - 1.0))
            major = i in (0, ticks - 1, (ticks - 1) // 2)
            p.radial_line(cx, cy, a, r0 - (2 if major else 0), r1, 2.4 if major else 1.6,
                          P.LABEL if major else P.rgb("#8E8B83"))
    c.paint(lambda p: p.ellipse(cx, cy + 3, cap + 2, fill=(0, 0, 0, 140)), blur=3)
    if "ring" in k:
        rr = k.get("ring", cap + 4.5)
        c.paint(lambda p: p.ellipse(cx, cy, rr, outline=P.rgb("#4C5057"), width=1.2))
    c.paint(fn)
    ends = G.SCALE_ENDS.get(caption) if kind in ("standard", "large") else None
    if ends:
        # Beside the end ticks, clear of the caption below.
        d = r1 * math.sqrt(0.5)
        c.paint(lambda p: (p.text(cx - d - 9, cy + d - 14, ends[0], 2, P.LABEL, align="centre"),
                           p.text(cx + d + 9, cy + d - 14, ends[1], 2, P.LABEL, align="centre")))
    if emphasis:
        # The knob a player looks for first gets an outer arc and the brightest caption.
        c.paint(lambda p: p.arc(cx, cy, r1 + 5, -135, 135, 1.6, P.rgb("#6A6F78")))
    if caption:
        col = P.CAPTION if emphasis else KNOB_CAPTION
        c.paint(lambda p: p.text(cx, cy + k["caption_dy"] + (3 if emphasis else 0), caption, 2, col,
                                 align="centre"))


def selector_angles(cx, cy, rects):
    """Angles (0 = up, clockwise) from a selector's centre to the middle of each label area."""
    out = []
    for r in rects:
        mx, my = G.centre_of(r)
        out.append(math.degrees(math.atan2(mx - cx, -(my - cy))))
    return out


def selector(c, knob_rect, positions, angles, caption):
    """A rotary selector's face: a tick at each position the pointer takes, the position names
    in their click areas, and a caption below."""
    k = G.KNOB_KINDS["selector"]
    cx, cy = G.knob_centre("selector", knob_rect)
    r0, r1 = k["ticks"]
    c.paint(lambda p: p.ellipse(cx, cy + 3, k["cap"] + 2, fill=(0, 0, 0, 140)), blur=3)
    c.paint(lambda p: [p.radial_line(cx, cy, a, r0, r1, 2.4, P.LABEL) for a in angles])
    for value, rect, label in positions:
        mx, my = G.centre_of(rect)
        c.paint(lambda p, mx=mx, my=my, label=label: p.text(mx, my - 7, label, 2, KNOB_CAPTION, align="centre"))
    if caption:
        c.paint(lambda p: p.text(cx, cy + k["caption_dy"], caption, 2, KNOB_CAPTION, align="centre"))


def lever(c, rect, count, labels, caption, labels_inside=True):
    x, y, w, h = rect
    xs = controls.lever_positions(count)
    sy = y + controls.LEVER_SLOT_Y
    def fn(p):
        x0, x1 = x + xs[0] - 9, x + xs[-1] + 9
        p.rrect((x0 - 2, sy - 8, x1 - x0 + 4, 16), 8, fill=P.rgb("#1A1C1F"))
        p.rrect((x0, sy - 6, x1 - x0, 12), 6, fill=P.SLOT)
        p.line([(x0 + 5, sy + 7), (x1 - 5, sy + 7)], 1, P.rgb("#4A4E56"), round_caps=False)
        for px in xs:
            p.ellipse(x + px, sy, 2.0, fill=P.rgb("#2E3136"))
    c.paint(fn)
    if labels_inside:
        places = xs if count == len(labels) else (xs[0], xs[-1])
        for k, (px, label) in enumerate(zip(places, labels)):
            # Three labels do not fit side by side: the middle one sits a row higher.
            ly = y - 10 if len(labels) == 3 and k == 1 else y + 6
            c.paint(lambda p, px=px, label=label, ly=ly: p.text(x + px, ly, label, 2, KNOB_CAPTION, align="centre"))
    if caption:
        c.paint(lambda p: p.text(x + w / 2.0, y + 70, caption, 2, P.LABEL, align="centre"))


def fader(c, left, caption):
    top = G.EG_FADER_TOP
    cx = left + G.EG_FADER_W / 2.0
    s0, s1 = controls.FADER_SLOT
    t0 = top + s0 + controls.FADER_CAP_H / 2.0
    t1 = top + s1 - controls.FADER_CAP_H / 2.0
    def fn(p):
        p.rrect((cx - 8, top + s0 - 2, 16, s1 - s0 + 4), 8, fill=P.rgb("#1A1C1F"))
        p.rrect((cx - 5, top + s0, 10, s1 - s0), 5, fill=P.SLOT)
        for i in range(11):
            ty = t1 + (t0 - t1) * i / 10.0
            major = i in (0, 5, 10)
            ln = 12 if major else 7
            col = P.LABEL if major else P.rgb("#8E8B83")
            p.line([(cx - 34 - ln, ty), (cx - 34, ty)], 2.0 if major else 1.4, col, round_caps=False)
            p.line([(cx + 34, ty), (cx + 34 + ln, ty)], 2.0 if major else 1.4, col, round_caps=False)
    c.paint(fn)
    c.paint(lambda p: p.text(cx, top + 12, caption, 2, KNOB_CAPTION, align="centre"))


def button_label(c, rect, text, side):
    x, y, w, h = rect
    if side == "left":
        c.paint(lambda p: p.text(x - 6, y + h / 2.0 - 7, text, 2, KNOB_CAPTION, align="right"))
    elif side == "right":
        c.paint(lambda p: p.text(x + w + 6, y + h / 2.0 - 7, text, 2, KNOB_CAPTION))
    elif side == "above":
        c.paint(lambda p: p.text(x + w / 2.0, y - 18, text, 2, KNOB_CAPTION, align="centre"))
    else:
        c.paint(lambda p: p.text(x + w / 2.0, y + h + 4, text, 2, KNOB_CAPTION, align="centre"))


def round_recess(c, rect):
    x, y, w, h = rect
    cx, cy = x + w / 2.0, y + h / 2.0
    c.paint(lambda p: p.ellipse(cx, cy, w * 0.45, fill=P.rgb("#222428"), outline=P.rgb("#45494F"), width=1))


# ---- shared selector angles (the strips use the same numbers) ----------------------------

def four_position_angles():
    """The four-position selector's pointer angles: the mean direction of its label areas on
    the filter, noise and LFO panels, which agree within a few degrees."""
    sets = []
    for knob, table in ((G.VCF_TYPE_KNOB, G.VCF_TYPES), (G.NOISE_TYPE_KNOB, G.NOISE_TYPES),
                        (G.LFO_WAVE_KNOB, G.LFO_WAVES)):
        cx, cy = G.knob_centre("selector", knob)
        ordered = sorted(table, key=lambda row: row[0])
        sets.append(selector_angles(cx, cy, [r for _, r, _ in ordered]))
    return [round(sum(s[i] for s in sets) / len(sets)) for i in range(4)]


def range_angles(table):
    cx, cy = G.knob_centre("selector", G.RANGE_KNOB)
    ordered = sorted(table, key=lambda row: row[0])
    return [round(a) for a in selector_angles(cx, cy, [r for _, r, _ in ordered])]


# ---- sections ----------------------------------------------------------------------------

def draw_top_bar(c):
    c.paint(lambda p: p.text(150, 24, "KOLVO", 6, P.CAPTION, spacing=6))
    c.paint(lambda p: p.text(152, 74, "16-VOICE SYNTHESIZER", 2, P.LABEL, spacing=2))
    x, y, w, h = G.PRESET_NAME
    c.paint(lambda p: (p.rrect((x - 2, y + 1, w + 4, h - 2), 8, fill=P.rgb("#1A1C1F")),
                       p.rrect((x, y + 3, w, h - 6), 6, fill=P.WINDOW, outline=P.rgb("#4A4E56"), width=1)))
    for r in (G.PRESET_PREV, G.PRESET_NEXT):
        c.paint(lambda p, r=r: controls.key_body(p, (r[0] + 6, r[1] + 4, r[2] - 12, r[3] - 8), 6))
    px_, py_, pw_, ph_ = G.PANIC
    c.paint(lambda p: p.text(px_ + pw_ / 2.0, py_ + ph_ + 6, "PANIC", 2, P.LABEL, align="centre"))
    mx, my, mw, mh = G.MENU
    c.paint(lambda p: p.text(mx + mw / 2.0 - 1, my + mh + 4, "MENU", 2, P.LABEL, align="centre"))


def draw_vco(c, variant):
    header_rule(c, 92, 690, G.HEADER_RULE_Y["VCO"])
    display_window(c, G.DISPLAYS["vco_scope"])
    for kind, rect, cap in G.VCO_COMMON_KNOBS:
        knob_scale(c, kind, rect, cap)
    table = G.VCO3_RANGE if variant == 3 else G.VCO12_RANGE
    selector(c, G.RANGE_KNOB, table, range_angles(table), "RANGE")
    for value, rect, wave in G.VCO_WAVES:
        mx, my = G.centre_of(rect)
        c.paint(lambda p, mx=mx, my=my, wave=wave: p.text(mx, my - 7, wave, 2, KNOB_CAPTION, align="centre"))
    if variant != 3:
        kind, rect, cap = G.VCO_WIDTH_KNOB
        knob_scale(c, kind, rect, cap)
    cap_text, (cx, cy) = G.VCO_ROUTE_CAPTION
    c.paint(lambda p: p.text(cx, cy, cap_text, 2, P.LABEL, align="centre"))
    if variant == 1:
        kind, rect, cap = G.VCO1_FM_KNOB
        knob_scale(c, kind, rect, cap)
        rect, labels, cap = G.VCO1_FM_LEVER
        lever(c, rect, 2, labels, cap)
    switches = {1: [], 2: G.VCO2_SWITCHES, 3: G.VCO3_SWITCHES}[variant]
    for rect, label in switches:
        round_recess(c, rect)
        button_label(c, rect, label, "left")


def draw_vcf(c, variant):
    header_rule(c, 735, 1333, G.HEADER_RULE_Y["VCF"])
    display_window(c, G.DISPLAYS["vcf1_response" if variant == 1 else "vcf2_response"], min_top=109)
    for kind, rect, cap in G.VCF_KNOBS:
        knob_scale(c, kind, rect, cap, emphasis=(cap == "CUTOFF"))
    selector(c, G.VCF_TYPE_KNOB, G.VCF_TYPES, four_position_angles(), "TYPE")
    if variant == 1:
        rect, labels, cap = G.VCF1_LINK_LEVER
        lever(c, rect, 3, labels, cap)


def draw_eg(c):
    header_rule(c, 1376, 1974, G.HEADER_RULE_Y["EG"])
    display_window(c, G.DISPLAYS["eg"])
    for left, cap in G.EG_FADERS:
        fader(c, left, cap)


def draw_noise(c):
    header_rule(c, 92, 690, G.HEADER_RULE_Y["NOISE"])
    display_window(c, G.DISPLAYS["noise"])
    for kind, rect, cap in G.NOISE_KNOBS:
        knob_scale(c, kind, rect, cap)
    for kind, rect, cap in G.NOISE_RES_KNOBS:
        knob_scale(c, kind, rect, None)
        cx, cy = G.knob_centre(kind, rect)
        c.paint(lambda p, cx=cx, cy=cy, cap=cap: p.text(cx + 32, cy - 7, cap, 2, KNOB_CAPTION))
    selector(c, G.NOISE_TYPE_KNOB, G.NOISE_TYPES, four_position_angles(), "COLOUR")


def draw_lfo(c):
    header_rule(c, 735, 1333, G.HEADER_RULE_Y["LFO"])
    display_window(c, G.DISPLAYS["lfo_scope"])
    for kind, rect, cap in G.LFO_KNOBS:
        knob_scale(c, kind, rect, cap)
    selector(c, G.LFO_WAVE_KNOB, G.LFO_WAVES, four_position_angles(), "WAVE")
    for rect, label in G.LFO_SWITCHES:
        round_recess(c, rect)
        button_label(c, rect, label, "right")


def draw_arp(c):
    round_recess(c, G.ARP_ON)
    button_label(c, G.ARP_ON, "ON", "right")
    round_recess(c, G.ARP_SYNC)
    button_label(c, G.ARP_SYNC, "SYNC", "above")
    button_label(c, G.ARP_KEY_HOLD, "HOLD", "below")
    kind, rect, cap = G.ARP_RATE
    knob_scale(c, kind, rect, cap)
    x, y, w, h = G.ARP_LAST_STEP
    dy = G.ARP_DISPLAY[1] + G.ARP_DISPLAY[3]
    c.paint(lambda p: p.rrect((x - 5, y - 5, w + 10, dy - y + 10), 8, fill=P.rgb("#1B1D20"),
                              outline=P.rgb("#2C2F34"), width=1))
    for k, sx in enumerate(G.ARP_STEPS_X):
        c.paint(lambda p, k=k, sx=sx: p.text(sx + G.ARP_STEP_W / 2.0, y - 22, str(k + 1), 2, KNOB_CAPTION,
                                              align="centre"))
    c.paint(lambda p: p.text(x - 8, y + h / 2.0 - 7, "LAST", 2, P.LABEL, align="right"))
    for value, rect, label in G.ARP_MODES:
        mx, my = G.centre_of(rect)
        c.paint(lambda p, mx=mx, my=my, label=label: p.text(mx, my - 7, label, 2, KNOB_CAPTION, align="centre"))
    lever(c, G.ARP_MODE_LEVER, 3, [], "MODE", labels_inside=False)


def draw_output(c):
    for kind, rect, cap in G.GLOBAL_KNOBS:
        knob_scale(c, kind, rect, cap)
    for rect, count, labels, cap in G.GLOBAL_LEVERS:
        lever(c, rect, count, labels, cap)
    x, y, w, h = G.PLATE_LAMP
    c.paint(lambda p: p.rrect((x - 3, y - 3, w + 6, h + 6), 9, fill=P.rgb("#1B1D20")))
    # The brand plate between the output knob and the plate section.
    c.paint(lambda p: p.text(1180, 1118, "KOLVO", 8, P.rgb("#4D5158"), spacing=8, align="centre"))
    c.paint(lambda p: p.text(1180, 1196, "VIRTUAL ANALOGUE", 2, P.rgb("#6A6760"), spacing=4, align="centre"))
    # Matrix toggle: a plate carrying the caption of the invisible button over it.
    mx, my, mw, mh = G.MATRIX_TOGGLE
    c.paint(lambda p: controls.key_body(p, (mx + 6, my + 6, mw - 12, mh - 12), 8))
    c.paint(lambda p: (p.text(mx + mw / 2.0, my + 26, "MOD", 2, P.CAPTION, spacing=2, align="centre"),
                       p.text(mx + mw / 2.0, my + 46, "MATRIX", 2, P.CAPTION, spacing=2, align="centre")))
    ax, ay = mx + mw / 2.0, my + 76
    c.paint(lambda p: (p.line([(ax - 14, ay - 5), (ax - 20, ay), (ax - 14, ay + 5)], 2.0, P.LABEL),
                       p.line([(ax - 6, ay), (ax + 6, ay)], 2.0, P.LABEL),
                       p.line([(ax + 14, ay - 5), (ax + 20, ay), (ax + 14, ay + 5)], 2.0, P.LABEL)))
    matrix_well(c)


def matrix_well(c):
    """The area the matrix's lists open over: one recess per list, under its header, each
    with a quiet note of what its header does and an arrow up to it."""
    wx, wy, ww, wh = G.MATRIX_WELL
    split = wx + round(ww * G.MATRIX_SOURCES_SHARE)
    columns = ((wx, split - wx, ("PICK A", "SOURCE")), (split, wx + ww - split, ("TICK ITS", "TARGETS")))
    c.paint(lambda p: p.rrect((wx, wy, ww, wh), 9, fill=P.rgb("#1B1D20"), outline=P.rgb("#2C2F34"), width=1))
    for x, w, words in columns:
        cx = x + w / 2.0
        def fn(p, x=x, w=w, cx=cx, words=words):
            p.rrect((x + 6, wy + 6, w - 12, wh - 12), 6, fill=P.rgb("#15171A"), outline=P.rgb("#2A2D32"), width=1)
            p.line([(cx - 9, wy + 32), (cx, wy + 22), (cx + 9, wy + 32)], 2.0, P.LABEL_DIM)
            p.line([(cx, wy + 23), (cx, wy + 46)], 2.0, P.LABEL_DIM)
            p.text(cx, wy + 60, words[0], 2, P.LABEL_DIM, spacing=2, align="centre")
            p.text(cx, wy + 84, words[1], 2, P.LABEL_DIM, spacing=2, align="centre")
        c.paint(fn)


def draw_face(vco=1, vcf=1):
    c = Canvas(G.FACE_W, G.FACE_H, SS)
    c.gradient_fill([(0, 0, G.FACE_W, G.FACE_H)], P.PANEL_TOP, P.PANEL_BOTTOM)
    draw_top_bar(c)
    for f in G.FRAMES:
        frame(c, f["rects"], f["caption"], f["caption_at"])
    for rect, kind, n in G.SECTION_SWITCHES:
        switch_well(c, rect, extra_right=8 if kind == "vco" else 0)
    draw_vco(c, vco)
    draw_vcf(c, vcf)
    draw_eg(c)
    draw_noise(c)
    draw_lfo(c)
    draw_arp(c)
    draw_output(c)
    return c.result()


def overlay(variant_face, background, rect, clear_left=0, margin=2):
    """The variant where it differs from the background, transparent elsewhere."""
    x, y, w, h = rect
    v = variant_face.crop((x, y, x + w, y + h))
    b = background.crop((x, y, x + w, y + h))
    diff = ImageChops.difference(v.convert("RGB"), b.convert("RGB")).convert("L")
    mask = diff.point(lambda d: 255 if d else 0)
    if margin:
        mask = mask.filter(ImageFilter.MaxFilter(2 * margin + 1))
    if clear_left:
        mask.paste(0, (0, 0, clear_left, h))
    out = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    out.paste(v, (0, 0), mask)
    return out
