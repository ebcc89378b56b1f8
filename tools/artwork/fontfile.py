"""Builds kolvo_pixel.ttf from the glyph table: every lit pixel becomes a square in the
outline (runs of pixels are merged into rectangles), so the font draws the same letters as
the pictures at any size."""

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

import pixelfont

UNIT = 100                      # font units per pixel
ASCENT = (pixelfont.CAP_ROWS + 1) * UNIT   # one pixel of headroom above the capitals
DESCENT = pixelfont.DESCENT_ROWS * UNIT
UNITS_PER_EM = ASCENT + DESCENT

# Fixed, so that building the font twice gives the same bytes (2026-01-01 00:00 UTC,
# in seconds since 1904-01-01 as the head table counts them).
FIXED_TIMESTAMP = 3849984000

FAMILY = "Kolvo Pixel"


def glyph_name(c):
    if c == " ":
        return "space"
    return "uni%04X" % ord(c)


def _rectangles(rows):
    """Horizontal runs, merged downwards where the run below is identical."""
    runs = []
    for r, row in enumerate(rows):
        col = 0
        while col < len(row):
            if row[col] == "#":
                start = col
                while col < len(row) and row[col] == "#":
                    col += 1
                runs.append((r, start, col))
            else:
                col += 1
    rects = []
    open_rects = {}
    for r, x0, x1 in runs:
        key = (x0, x1)
        if key in open_rects and open_rects[key][3] == r:
            rect = open_rects[key]
            rect[3] = r + 1
        else:
            rect = [x0, r, x1, r + 1]
            rects.append(rect)
            open_rects[key] = rect
    return rects


def _draw_glyph(rows):
    pen = TTGlyphPen(None)
    for x0, r0, x1, r1 in _rectangles(rows):
        # Font y grows upwards; pixel row 0 is the top of a capital.
        top = (pixelfont.CAP_ROWS - r0) * UNIT
        bottom = (pixelfont.CAP_ROWS - r1) * UNIT
        left, right = x0 * UNIT, x1 * UNIT
        pen.moveTo((left, bottom))      # clockwise: the filled side of a TrueType contour
        pen.lineTo((left, top))
        pen.lineTo((right, top))
        pen.lineTo((right, bottom))
        pen.closePath()
    return pen.glyph()


def build(path):
    chars = sorted(pixelfont.GLYPHS.keys(), key=ord)
    order = [".notdef"] + [glyph_name(c) for c in chars]
    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(c): glyph_name(c) for c in chars})

    notdef_rows = ["#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"]
    glyphs = {".notdef": _draw_glyph(notdef_rows)}
    metrics = {".notdef": (6 * UNIT, 0)}
    for c in chars:
        rows = pixelfont.glyph(c)
        glyphs[glyph_name(c)] = _draw_glyph(rows)
        metrics[glyph_name(c)] = ((len(rows[0]) + 1) * UNIT, 0)
    fb.setupGlyf(glyphs)
    # Left side bearing = the glyph's own left edge.
    glyf = fb.font["glyf"]
    metrics = {name: (adv, getattr(glyf[name], "xMin", 0)) for name, (adv, _) in metrics.items()}
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupNameTable({
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": FAMILY + " Regular 1.0",
        "fullName": FAMILY + " Regular",
        "psName": "KolvoPixel-Regular",
        "version": "Version 1.000",
    })
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=DESCENT,
                sxHeight=5 * UNIT, sCapHeight=pixelfont.CAP_ROWS * UNIT,
                achVendID="KLVO", fsType=0)
    fb.setupPost(isFixedPitch=0)
    head = fb.font["head"]
    head.created = FIXED_TIMESTAMP
    head.modified = FIXED_TIMESTAMP
    head.fontRevision = 1.0
    fb.save(path)
