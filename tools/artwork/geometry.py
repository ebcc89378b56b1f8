"""Where everything sits on the face, in the 2066 x 1308 design grid.

The rects are the controls' rects of the panels (src/gui/panels/ and the main panel), copied
here as one table per section so the printed scales and labels line up with the controls
laid over them. When a panel's rect table changes, change the same row here and regenerate.

Rect = (x, y, w, h). Kinds of rotary control and how their picture sits in the rect:
  standard  125 px knob at the top of a 125 x 170 rect
  large      99 px knob at the top of a 99 x 150 rect
  small      51 px knob drawn at 0.75 x 51 - 25.5 to the right of the rect's left edge
  selector  147 px rotary selector filling its rect
"""

FACE_W, FACE_H = 2066, 1308

# Frames per strip, as the interface cuts them (src/gui/SliderLAF.cpp, ButtonLAF.cpp); every
# other picture is one frame.
STRIP_FRAMES = {
    "arp_step_cell": 2, "btn_ab": 2, "btn_abcopy": 4, "btn_tof1": 2, "btn_tof2": 2, "btn_round": 2,
    "btn_lfo2mono": 2, "btn_arpon": 2, "btn_unison": 2, "btn_arpsync": 2, "btn_menu": 2, "btn_panic": 2,
    "btn_platelamp": 2, "btn_routelamp": 2, "btn_keyhold": 2, "amount_knob_1": 101, "amount_knob_2": 101,
    "knob_standard": 161, "knob_large_a": 141, "knob_large_b": 141, "knob_small": 81,
    "knob_small_width": 81, "lever2_fm": 2, "lever3_mode": 3, "lever2_play": 2, "lever3_glide": 3,
    "selector4": 4, "selector5_vco12": 5, "selector5_vco3": 5, "fader": 121, "arp_step": 3,
    "arp_laststep_segment": 2, "secsw_vco_1": 2, "secsw_vco_2": 2, "secsw_vco_3": 2,
    "secsw_eg_1": 2, "secsw_eg_2": 2, "secsw_eg_3": 2,
}

# Cap radius, tick radii (inner, outer) and the caption's distance below the centre.
KNOB_KINDS = {
    "standard": {"size": 125, "cap": 37.0, "ticks": (46.0, 54.0), "caption_dy": 50.0},
    "large": {"size": 99, "cap": 31.0, "ticks": (40.0, 47.0), "caption_dy": 44.0, "ring": 35.5},
    "small": {"size": 51, "cap": 16.5, "ticks": (20.0, 25.0), "caption_dy": 28.0},
    "selector": {"size": 147, "cap": 40.0, "ticks": (47.0, 55.0), "caption_dy": 57.0},
}


# Marks at the two ends of a bipolar knob's scale, by the knob's caption.
SCALE_ENDS = {"TUNE": ("-", "+"), "PAN": ("L", "R"), "MASTER TUNE": ("-", "+"), "VOLUME": ("-", "+")}


def knob_centre(kind, rect):
    x, y, w, h = rect
    if kind == "small":
        return (x + 0.75 * 51 - 25.5 + 25.5, y + 25.5)
    s = KNOB_KINDS[kind]["size"] / 2.0
    return (x + s, y + s)


def centre_of(rect):
    x, y, w, h = rect
    return (x + w / 2.0, y + h / 2.0)


# Section frames: name, caption, frame rects (a frame may be the union of rects) and the
# caption's place. Panels: oscillators, filters, envelopes at y 104; noise, LFO at y 583.
FRAMES = [
    {"caption": "VCO", "rects": [(82, 104, 618, 455)], "caption_at": (98, 128)},
    {"caption": "VCF", "rects": [(725, 104, 618, 455)], "caption_at": (741, 128)},
    {"caption": "EG", "rects": [(1366, 104, 618, 455)], "caption_at": (1384, 128)},
    {"caption": "NOISE", "rects": [(82, 583, 618, 455)], "caption_at": (98, 608)},
    {"caption": "LFO", "rects": [(725, 583, 618, 455)], "caption_at": (741, 608)},
    {"caption": "ARP", "rects": [(84, 1063, 776, 233)], "caption_at": (100, 1082)},
    {"caption": "OUTPUT", "rects": [(880, 1063, 590, 233)], "caption_at": None},
    # The right column and the bottom row under it; the parts overlap so that their rounded
    # corners disappear inside the joined frame.
    {"caption": None, "rects": [(1366, 583, 618, 465), (1480, 1000, 504, 296)], "caption_at": None},
]

# Header row of a section: its caption, the section switch and the display window.
HEADER_RULE_Y = {"VCO": 184, "VCF": 184, "EG": 180, "NOISE": 663, "LFO": 663}

SECTION_SWITCHES = [
    # (rect, kind, segments); kind vco = 84 x 57 segments, eg = 72 x 66 segments
    ((211, 115, 252, 57), "vco", 3),
    ((853, 111, 144, 66), "eg", 2),
    ((1480, 111, 216, 66), "eg", 3),
    ((853, 590, 144, 66), "eg", 2),
]

# Display rects; the face draws a dark window a little larger behind each.
DISPLAYS = {
    "vco_scope": (499, 118, 187, 49),
    "vcf1_response": (1145, 118, 187, 49),
    "vcf2_response": (1145, 112, 187, 49),
    "eg": (1785, 120, 187, 49),
    "noise": (499, 598, 187, 49),
    "lfo_scope": (1145, 598, 187, 49),
}
DISPLAY_MARGIN = 5

# ---- Oscillators -------------------------------------------------------------------------

# Range selector areas (value -> rect) and what each position means: footage, the same
# footage at the same place on every oscillator.
VCO12_RANGE = [(0, (275, 300, 40, 45), "32'"), (1, (285, 250, 40, 45), "16'"), (2, (320, 223, 37, 35), "8'"),
               (3, (365, 210, 45, 35), "4'"), (4, (420, 225, 35, 35), "2'")]
VCO3_RANGE = [(0, (285, 350, 40, 45), "64'"), (1, (275, 300, 40, 45), "32'"), (2, (285, 250, 40, 45), "16'"),
              (3, (320, 223, 37, 35), "8'"), (4, (365, 210, 45, 35), "4'")]
RANGE_KNOB = (316, 243, 147, 147)

# Wave selector areas: the knob value and the wave it selects.
VCO_WAVES = [(0.33, (519, 192, 40, 30), "SQR"), (0.66, (637, 192, 40, 30), "TRI"),
             (0.0, (519, 310, 40, 30), "SAW"), (1.0, (637, 310, 40, 30), "SINE")]

VCO_COMMON_KNOBS = [
    ("standard", (116, 201, 125, 170), "GAIN"),
    ("standard", (118, 383, 125, 170), "TUNE"),
    ("standard", (538, 201, 125, 170), "WAVE"),
]
VCO_WIDTH_KNOB = ("small", (465, 230, 76, 100), "WIDTH")
VCO1_FM_KNOB = ("small", (611, 454, 76, 100), "FM AMT")
VCO1_FM_LEVER = ((501, 454, 110, 90), ["LIN", "X-MOD"], "FM")
VCO_ROUTE_BUTTONS = [(294, 455, 88, 48), (388, 455, 88, 48)]
VCO_ROUTE_CAPTION = ("TO FILTER", (385, 434))

# Round switches with their labels, to the left of the switch.
VCO2_SWITCHES = [((605, 377, 54, 54), "TRIG"), ((605, 433, 54, 54), "SYNC"), ((605, 489, 54, 54), "KEY OFF")]
VCO3_SWITCHES = [((605, 441, 54, 54), "TRIG")]

# ---- Filters -----------------------------------------------------------------------------

VCF_TYPES = [(3, (1110, 320, 50, 40), "NOTCH"), (2, (1075, 225, 50, 40), "HP"),
             (1, (945, 225, 50, 40), "BP"), (0, (915, 320, 50, 40), "LP")]
VCF_TYPE_KNOB = (963, 243, 147, 147)
VCF_KNOBS = [
    ("standard", (763, 201, 125, 170), "CUTOFF"),
    ("standard", (763, 383, 125, 170), "RESONANCE"),
    ("standard", (1183, 201, 125, 170), "PAN"),
    ("small", (1249, 454, 76, 100), "KBD"),
    ("small", (1164, 454, 76, 100), "EG2"),
]
VCF1_LINK_LEVER = ((979, 454, 110, 90), ["OFF", "TRK", "SER"], "TO VCF 2")

# ---- Envelopes ---------------------------------------------------------------------------

EG_FADERS = [(1396, "ATTACK"), (1537, "DECAY"), (1678, "SUSTAIN"), (1819, "RELEASE")]
EG_FADER_TOP, EG_FADER_W, EG_FADER_H = 175, 141, 398
EG_CLIP_BOTTOM = 559            # the panel's bottom edge clips the faders

# ---- Noise -------------------------------------------------------------------------------

NOISE_TYPES = [(3, (460, 850, 60, 40), "FRAY"), (2, (420, 745, 70, 40), "ETHER"),
               (1, (300, 747, 50, 37), "PINK"), (0, (265, 850, 50, 40), "WHITE")]
NOISE_TYPE_KNOB = (316, 768, 147, 147)
NOISE_KNOBS = [
    ("standard", (116, 681, 125, 170), "LP CUTOFF"),
    ("standard", (116, 863, 125, 170), "HP CUTOFF"),
    ("standard", (538, 681, 125, 170), "PAN"),
    ("standard", (536, 863, 125, 170), "LEVEL"),
]
# The small resonance knobs (drawn 51 x 80) carry their caption on their right.
NOISE_RES_KNOBS = [("small", (261, 680, 76, 80), "RES"), ("small", (261, 944, 76, 80), "RES")]

# ---- LFOs --------------------------------------------------------------------------------

LFO_WAVES = [(3, (1110, 850, 50, 40), "S&H"), (2, (1075, 750, 50, 40), "SQR"),
             (1, (945, 750, 50, 40), "SINE"), (0, (915, 850, 50, 40), "TRI")]
LFO_WAVE_KNOB = (961, 768, 147, 147)
LFO_KNOBS = [
    ("standard", (765, 681, 125, 170), "RATE"),
    ("standard", (1181, 681, 125, 170), "DELAY"),
    ("standard", (1181, 863, 125, 170), "DEPTH"),
]
# Labels to the right of the round switches.
LFO_SWITCHES = [((764, 905, 54, 54), "TRIG"), ((764, 961, 54, 54), "SYNC")]

# ---- Arpeggiator -------------------------------------------------------------------------

ARP_ON = (215, 1075, 57, 57)
ARP_KEY_HOLD = (434, 1132, 40, 100)
ARP_SYNC = (254, 1185, 54, 54)
ARP_RATE = ("large", (321, 1090, 99, 150), "RATE")
ARP_LAST_STEP = (474, 1098, 360, 34)
ARP_STEPS_X = [474, 546, 618, 690, 762]
ARP_STEP_Y, ARP_STEP_W, ARP_STEP_H = 1132, 72, 66
ARP_DISPLAY = (474, 1198, 360, 34)
ARP_MODES = [(0, (113, 1158, 35, 32), "UP"), (1, (147, 1158, 65, 32), "U/D"), (2, (210, 1158, 35, 32), "DN")]
ARP_MODE_LEVER = (122, 1187, 110, 90)
ARP_PANEL_BOTTOM = 1259         # the panel clips the mode lever here

# ---- Global controls ---------------------------------------------------------------------

GLOBAL_KNOBS = [
    ("large", (915, 1090, 99, 150), "VOLUME"),
    ("large", (1341, 1161, 99, 150), "AMOUNT"),
    ("large", (1534, 1161, 99, 150), "MASTER TUNE"),
    ("large", (1685, 1161, 99, 150), "BEND RANGE"),
    ("large", (1869, 1161, 99, 150), "TIME"),
]
GLOBAL_LEVERS = [
    ((1675, 1041, 110, 90), 2, ["MONO", "POLY"], "VOICES"),
    ((1858, 1041, 110, 90), 3, ["OFF", "LEG", "ON"], "GLIDE"),
    ((1858, 920, 110, 90), 3, ["RATE", "TIME"], "CURVE"),   # two states on the three-way strip
]
PLATE_LAMP = (1349, 1122, 112, 28)
UNISON = (1532, 1042, 102, 50)
MATRIX_TOGGLE = (1865, 590, 115, 110)
MATRIX_CLOSED = (1365, 585, 502, 590)
MATRIX_HEADER_H = 183
# Below the matrix's header: where its two lists drop down. It takes the header's left and
# right edges, splits where the Sources and Targets columns meet and ends above the labels of
# the glide curve lever, which reach into the matrix's closed rect.
MATRIX_WELL = (1365, 776, 502, 138)
MATRIX_SOURCES_SHARE = 0.4

# ---- Top bar -----------------------------------------------------------------------------

PANIC = (75, 13, 45, 45)
MENU = (1951, 11, 45, 48)       # the editor's menu button, in design units
AB_TOGGLE = (599, 28, 78, 52)
SIDE_COPY = (1392, 27, 72, 52)
PRESET_NAME = (741, 28, 590, 50)
PRESET_PREV = (682, 28, 62, 50)
PRESET_NEXT = (1328, 28, 62, 50)

# ---- Overlays ----------------------------------------------------------------------------

VCO_OVERLAY = (0, 0, 709, 569)
VCF_OVERLAY = (0, 0, 1356, 572)
VCF_OVERLAY_CLEAR_X = 709       # the VCF overlay must not hide the VCO overlay
