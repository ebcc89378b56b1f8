#!/usr/bin/python3
"""Pictures to look at while working on the artwork (not used by the build).

    /usr/bin/python3 tools/artwork/preview.py [resources dir] [output dir]

Writes into the output dir (default /tmp/art): the face at 2066 x 1308 and at 1033 x 654,
the face with every control's strip laid over it at its rect (the editor as it will look,
also in greyscale, to check that lit and unlit differ in luminance), and one contact sheet
per strip (all frames side by side; every 10th frame of the long strips).
"""

import math
import os
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from PIL import Image, ImageDraw, ImageOps  # noqa: E402

import geometry as G  # noqa: E402
import pngfile  # noqa: E402


class Res:
    def __init__(self, folder):
        self.folder = folder
        self.cache = {}

    def image(self, name):
        if name not in self.cache:
            self.cache[name] = pngfile.read(os.path.join(self.folder, name + ".png"))
        return self.cache[name]

    def frame(self, name, i, frames=None):
        img = self.image(name)
        n = frames or G.STRIP_FRAMES[name]
        h = img.height // n
        return img.crop((0, i * h, img.width, (i + 1) * h))


def put(face, img, x, y, w=None, h=None):
    w = w or img.width
    h = h or img.height
    if (w, h) != img.size:
        img = img.resize((int(round(w)), int(round(h))), Image.LANCZOS)
    face.alpha_composite(img, dest=(int(round(x)), int(round(y))))


def prop_frame(name, p):
    return int(round((G.STRIP_FRAMES[name] - 1) * p))


def compose(res, vco=1, vcf=1, lit=True):
    """The face with the default variants and every control drawn at its rect."""
    face = res.image("face_background").copy()
    if vco in (2, 3):
        face.alpha_composite(res.image("overlay_vco%d" % vco))
    if vcf == 2:
        face.alpha_composite(res.image("overlay_vcf2"))
    on = 1 if lit else 0

    def knob(kind, rect, p, name=None):
        x, y, w, h = rect
        if kind == "standard":
            put(face, res.frame(name or "knob_standard", prop_frame(name or "knob_standard", p)), x, y)
        elif kind == "large":
            put(face, res.frame(name or "knob_large_b", prop_frame(name or "knob_large_b", p)), x, y)
        elif kind == "small":
            put(face, res.frame(name or "knob_small", prop_frame(name or "knob_small", p)), x + 12.75, y)

    for i, (kind, rect, cap) in enumerate(G.VCO_COMMON_KNOBS):
        knob(kind, rect, (0.8, 0.5, 0.2)[i])
    put(face, res.frame("selector5_vco3" if vco == 3 else "selector5_vco12", 2), *G.RANGE_KNOB[:2])
    if vco != 3:
        knob(*G.VCO_WIDTH_KNOB[:2], 0.5, name="knob_small_width")
    if vco == 1:
        knob(*G.VCO1_FM_KNOB[:2], 0.3)
        put(face, res.frame("lever2_fm", 1), *G.VCO1_FM_LEVER[0][:2])
    for k, r in enumerate(G.VCO_ROUTE_BUTTONS):
        put(face, res.frame("btn_tof%d" % (k + 1), on if k == 0 else 0), *r)
    for rect, label in {1: [], 2: G.VCO2_SWITCHES, 3: G.VCO3_SWITCHES}[vco]:
        put(face, res.frame("btn_round", on if label == "SYNC" else 0), *rect)
    # Filter
    for i, (kind, rect, cap) in enumerate(G.VCF_KNOBS):
        knob(kind, rect, (0.62, 0.3, 0.5, 0.5, 0.7)[i], name=None if kind != "small" else "knob_small")
    put(face, res.frame("selector4", 0), *G.VCF_TYPE_KNOB[:2])
    if vcf == 1:
        put(face, res.frame("lever3_mode", 1), *G.VCF1_LINK_LEVER[0][:2])
    # Envelope
    for k, (left, cap) in enumerate(G.EG_FADERS):
        f = res.frame("fader", prop_frame("fader", (0.1, 0.45, 0.7, 0.3)[k]))
        f = f.crop((0, 0, f.width, G.EG_CLIP_BOTTOM - G.EG_FADER_TOP))
        put(face, f, left, G.EG_FADER_TOP)
    # Noise
    for i, (kind, rect, cap) in enumerate(G.NOISE_KNOBS):
        knob(kind, rect, (1.0, 0.0, 0.5, 0.9)[i])
    for kind, rect, cap in G.NOISE_RES_KNOBS:
        knob(kind, rect, 0.25)
    put(face, res.frame("selector4", 1), *G.NOISE_TYPE_KNOB[:2])
    # LFO (LFO 2, to show the mono switch)
    for i, (kind, rect, cap) in enumerate(G.LFO_KNOBS):
        knob(kind, rect, (0.4, 0.0, 0.6)[i])
    put(face, res.frame("selector4", 2), *G.LFO_WAVE_KNOB[:2])
    for rect, label in G.LFO_SWITCHES:
        put(face, res.frame("btn_round", on if label == "TRIG" else 0), *rect)
    put(face, res.frame("btn_lfo2mono", on), 988, 965, 96, 48)
    # Arpeggiator
    put(face, res.frame("btn_arpon", on), *G.ARP_ON)
    put(face, res.frame("btn_keyhold", 0), *G.ARP_KEY_HOLD)
    put(face, res.frame("btn_arpsync", on), *G.ARP_SYNC)
    knob("large", G.ARP_RATE[1], 0.35, name="knob_large_a")
    x, y, w, h = G.ARP_LAST_STEP
    for k in range(5):
        put(face, res.frame("arp_laststep_segment", 1 if k == 3 and lit else 0), x + k * 72, y, 72, 34)
        put(face, res.frame("arp_step", (2, 1, 0, 2, 1)[k]), G.ARP_STEPS_X[k], G.ARP_STEP_Y, 72, 66)
        put(face, res.frame("arp_step_cell", 1 if k == 1 and lit else 0, 2), G.ARP_DISPLAY[0] + k * 72,
            G.ARP_DISPLAY[1], 72, 34)
    m = res.frame("lever3_mode", 0)
    put(face, m.crop((0, 0, m.width, G.ARP_PANEL_BOTTOM - G.ARP_MODE_LEVER[1])), *G.ARP_MODE_LEVER[:2])
    # Global controls
    knob("large", G.GLOBAL_KNOBS[0][1], 0.5, name="knob_large_a")
    for kind, rect, cap in G.GLOBAL_KNOBS[1:]:
        knob(kind, rect, 0.5 if cap != "AMOUNT" else 0.3)
    put(face, res.frame("lever2_play", 1), *G.GLOBAL_LEVERS[0][0][:2])
    put(face, res.frame("lever3_glide", 1), *G.GLOBAL_LEVERS[1][0][:2])
    put(face, res.frame("lever3_glide", 0), *G.GLOBAL_LEVERS[2][0][:2])
    put(face, res.frame("btn_unison", on), *G.UNISON)
    put(face, res.frame("btn_platelamp", on), *G.PLATE_LAMP)
    put(face, res.image("matrix_header"), G.MATRIX_CLOSED[0], G.MATRIX_CLOSED[1])
    # Section switches and route lamps
    for (rect, kind, n), value in zip(G.SECTION_SWITCHES, (vco, vcf, 1, 2)):
        x, y, w, h = rect
        seg_w = w / float(n)
        for k in range(n):
            name = "secsw_%s_%d" % ("vco" if kind == "vco" else "eg", k + 1)
            put(face, res.frame(name, 1 if k + 1 == value else 0), x + k * seg_w, y, seg_w, h)
    for k, x in enumerate((283, 367, 451)):
        put(face, res.frame("btn_routelamp", on if k == 0 else 0), x, 116, 19, 55)
    # Top bar
    put(face, res.frame("btn_panic", 0), *G.PANIC)
    put(face, res.frame("btn_menu", 0), *G.MENU)
    put(face, res.frame("btn_ab", 0), *G.AB_TOGGLE)
    put(face, res.frame("btn_abcopy", 0, 4), *G.SIDE_COPY)
    # What the interface itself draws: preset name, header texts, display traces.
    d = ImageDraw.Draw(face)
    for name, r in G.DISPLAYS.items():
        if (name == "vcf2_response") != (vcf == 2) and name.startswith("vcf"):
            continue
        x, y, w, h = r
        pts = [(x + i, y + h / 2 - h * 0.35 * math.sin(2 * math.pi * i / w * 2)) for i in range(w)]
        d.line(pts, fill=(255, 255, 255, 230), width=2)
    return face


def contact_sheet(res, name, out_dir):
    n = G.STRIP_FRAMES[name]
    step = 10 if n > 20 else 1
    frames = list(range(0, n, step))
    if frames[-1] != n - 1:
        frames.append(n - 1)
    img = res.image(name)
    fh = img.height // n
    pad = 6
    sheet = Image.new("RGBA", (len(frames) * (img.width + pad) + pad, fh + 2 * pad), (30, 32, 36, 255))
    for k, i in enumerate(frames):
        sheet.alpha_composite(res.frame(name, i), dest=(pad + k * (img.width + pad), pad))
    sheet.save(os.path.join(out_dir, "sheet_" + name + ".png"))


def font_sheet(res_dir, out_dir):
    """The font at the heights the interface uses, light on the panel colour."""
    from PIL import ImageFont
    sample = "Kolvo 0.9.9.1  Copy from VCO2  Target (3)  -12.00 dB  440 Hz  \u2713 \u2714 \u2718 \u2605 \u2606"
    sheet = Image.new("RGB", (1300, 330), (30, 32, 36))
    d = ImageDraw.Draw(sheet)
    y = 8
    for size in (12, 14, 17, 20, 23.5, 32.7):
        font = ImageFont.truetype(os.path.join(res_dir, "kolvo_pixel.ttf"), int(round(size)))
        d.text((8, y), "%4.1f  %s" % (size, sample), font=font, fill=(232, 226, 212))
        y += int(size * 1.4) + 6
    sheet.save(os.path.join(out_dir, "font_sheet.png"))


def main(argv):
    res_dir = argv[1] if len(argv) > 1 else os.path.join(HERE, "..", "..", "src", "resources")
    out_dir = argv[2] if len(argv) > 2 else "/tmp/art"
    os.makedirs(out_dir, exist_ok=True)
    res = Res(res_dir)
    bg = res.image("face_background")
    bg.save(os.path.join(out_dir, "face_full.png"))
    bg.resize((1033, 654), Image.LANCZOS).save(os.path.join(out_dir, "face_1033.png"))
    for tag, kw in (("ui", {}), ("ui_off", {"lit": False}), ("ui_vco2", {"vco": 2}),
                    ("ui_vco3", {"vco": 3, "vcf": 2})):
        ui = compose(res, **kw)
        ui.save(os.path.join(out_dir, tag + "_full.png"))
        small = ui.resize((1033, 654), Image.LANCZOS)
        small.save(os.path.join(out_dir, tag + "_1033.png"))
        if tag == "ui":
            ImageOps.grayscale(small).save(os.path.join(out_dir, "ui_grey_1033.png"))
    for name in G.STRIP_FRAMES:
        contact_sheet(res, name, out_dir)
    font_sheet(res_dir, out_dir)


if __name__ == "__main__":
    main(sys.argv)
