"""Supersampled drawing in design units.

A Canvas is an RGBA picture drawn `ss` times larger than it is written and reduced with a
box filter at the end, which gives smooth edges with nothing but Pillow. Every drawing call
paints onto its own transparent layer that is then laid over the canvas (Porter-Duff
"over"), so shapes with alpha blend the same way on opaque faces and on transparent strips.
"""

import math

from PIL import Image, ImageChops, ImageDraw, ImageFilter

import pixelfont


class Pen:
    """Drawing calls in design units on one layer; (ox, oy) is the layer's design origin."""

    def __init__(self, image, ox, oy, ss):
        self.image = image
        self.draw = ImageDraw.Draw(image)
        self.ox, self.oy, self.ss = ox, oy, ss

    def p(self, x, y):
        return ((x - self.ox) * self.ss, (y - self.oy) * self.ss)

    def box(self, x0, y0, x1, y1):
        a = self.p(x0, y0)
        b = self.p(x1, y1)
        return [a[0], a[1], b[0] - 1, b[1] - 1]

    def rect(self, r, fill):
        x, y, w, h = r
        self.draw.rectangle(self.box(x, y, x + w, y + h), fill=fill)

    def rrect(self, r, radius, fill=None, outline=None, width=0):
        x, y, w, h = r
        self.draw.rounded_rectangle(self.box(x, y, x + w, y + h), radius=radius * self.ss,
                                    fill=fill, outline=outline, width=int(round(width * self.ss)))

    def ellipse(self, cx, cy, rx, ry=None, fill=None, outline=None, width=0):
        ry = rx if ry is None else ry
        self.draw.ellipse(self.box(cx - rx, cy - ry, cx + rx, cy + ry), fill=fill, outline=outline,
                          width=int(round(width * self.ss)))

    def polygon(self, points, fill):
        self.draw.polygon([self.p(x, y) for x, y in points], fill=fill)

    def line(self, points, width, fill, round_caps=True):
        pts = [self.p(x, y) for x, y in points]
        w = max(1, int(round(width * self.ss)))
        self.draw.line(pts, fill=fill, width=w, joint="curve")
        if round_caps:
            r = w / 2.0
            for x, y in (pts[0], pts[-1]):
                self.draw.ellipse([x - r, y - r, x + r - 1, y + r - 1], fill=fill)

    def radial_line(self, cx, cy, angle_deg, r0, r1, width, fill, round_caps=True):
        """A line along the direction angle_deg (0 = up, clockwise) between radii r0 and r1."""
        a = math.radians(angle_deg)
        dx, dy = math.sin(a), -math.cos(a)
        self.line([(cx + dx * r0, cy + dy * r0), (cx + dx * r1, cy + dy * r1)], width, fill, round_caps)

    def arc(self, cx, cy, r, start_deg, end_deg, width, fill):
        """Arc from start to end (0 = up, clockwise), drawn as short segments."""
        n = max(2, int(abs(end_deg - start_deg) / 3) + 1)
        pts = []
        for i in range(n + 1):
            a = math.radians(start_deg + (end_deg - start_deg) * i / n)
            pts.append((cx + math.sin(a) * r, cy - math.cos(a) * r))
        self.line(pts, width, fill)

    def text(self, x, y, text, px, fill, spacing=0, align="left"):
        """Pixel-font text; (x, y) is the top of the capitals at the left, centre or right."""
        w = pixelfont.text_width(text, px, spacing)
        if align == "centre":
            x -= w / 2.0
        elif align == "right":
            x -= w
        # Even design positions keep the letters crisp once the face is halved to 1033 x 654.
        x, y = round(x / 2.0) * 2, round(y / 2.0) * 2
        sx, sy = self.p(x, y)
        pixelfont.draw_text(self.draw, int(round(sx)), int(round(sy)), text, int(round(px * self.ss)), fill,
                            int(round(spacing * self.ss)))
        return w


class BoundsPen:
    """Takes the same calls as Pen and only notes the design-unit box they would cover, so a
    layer can be made just large enough."""

    def __init__(self):
        self.x0 = self.y0 = float("inf")
        self.x1 = self.y1 = float("-inf")

    def _add(self, x0, y0, x1, y1, pad=0.0):
        self.x0 = min(self.x0, x0 - pad)
        self.y0 = min(self.y0, y0 - pad)
        self.x1 = max(self.x1, x1 + pad)
        self.y1 = max(self.y1, y1 + pad)

    def rect(self, r, fill):
        self._add(r[0], r[1], r[0] + r[2], r[1] + r[3])

    def rrect(self, r, radius, fill=None, outline=None, width=0):
        self._add(r[0], r[1], r[0] + r[2], r[1] + r[3], width)

    def ellipse(self, cx, cy, rx, ry=None, fill=None, outline=None, width=0):
        ry = rx if ry is None else ry
        self._add(cx - rx, cy - ry, cx + rx, cy + ry, width)

    def polygon(self, points, fill):
        for x, y in points:
            self._add(x, y, x, y)

    def line(self, points, width, fill, round_caps=True):
        for x, y in points:
            self._add(x, y, x, y, width)

    def radial_line(self, cx, cy, angle_deg, r0, r1, width, fill, round_caps=True):
        a = math.radians(angle_deg)
        dx, dy = math.sin(a), -math.cos(a)
        self.line([(cx + dx * r0, cy + dy * r0), (cx + dx * r1, cy + dy * r1)], width, fill)

    def arc(self, cx, cy, r, start_deg, end_deg, width, fill):
        self._add(cx - r, cy - r, cx + r, cy + r, width)

    def text(self, x, y, text, px, fill, spacing=0, align="left"):
        w = pixelfont.text_width(text, px, spacing)
        if align == "centre":
            x -= w / 2.0
        elif align == "right":
            x -= w
        self._add(x, y, x + w, y + (pixelfont.CAP_ROWS + pixelfont.DESCENT_ROWS) * px, 4)
        return w

    def box(self):
        if self.x1 < self.x0:
            return None
        return (self.x0 - 2, self.y0 - 2, self.x1 - self.x0 + 4, self.y1 - self.y0 + 4)


class Canvas:
    def __init__(self, width, height, ss=4, background=(0, 0, 0, 0)):
        self.width, self.height, self.ss = width, height, ss
        self.image = Image.new("RGBA", (width * ss, height * ss), background)

    def paint(self, fn, box=None, blur=0.0, opacity=1.0):
        """Runs fn(pen) on a fresh layer covering box (design units) and lays it over the canvas.

        blur (design units) softens the layer first (glows, shadows); opacity scales its alpha.
        """
        if box is None:
            bounds = BoundsPen()
            fn(bounds)
            box = bounds.box()
            if box is None:
                return
        margin = int(math.ceil(blur * 3)) if blur else 0
        x0 = max(0, int(math.floor(box[0])) - margin)
        y0 = max(0, int(math.floor(box[1])) - margin)
        x1 = min(self.width, int(math.ceil(box[0] + box[2])) + margin)
        y1 = min(self.height, int(math.ceil(box[1] + box[3])) + margin)
        if x1 <= x0 or y1 <= y0:
            return
        ss = self.ss
        layer = Image.new("RGBA", ((x1 - x0) * ss, (y1 - y0) * ss), (0, 0, 0, 0))
        fn(Pen(layer, x0, y0, ss))
        if blur:
            layer = layer.filter(ImageFilter.GaussianBlur(blur * ss))
        if opacity < 1.0:
            a = layer.getchannel("A").point(lambda v: int(v * opacity + 0.5))
            layer.putalpha(a)
        self.image.alpha_composite(layer, dest=(x0 * ss, y0 * ss))

    def paste_layer(self, layer, x, y):
        """Lays a ready supersampled layer over the canvas at design (x, y)."""
        self.image.alpha_composite(layer, dest=(int(round(x * self.ss)), int(round(y * self.ss))))

    def gradient_fill(self, rects, top, bottom, radius=0, inset=0):
        """Fills the union of rounded rects with a vertical gradient from top to bottom colour."""
        ss = self.ss
        x0 = min(r[0] for r in rects)
        y0 = min(r[1] for r in rects)
        x1 = max(r[0] + r[2] for r in rects)
        y1 = max(r[1] + r[3] for r in rects)
        size = ((x1 - x0) * ss, (y1 - y0) * ss)
        mask = Image.new("L", size, 0)
        md = ImageDraw.Draw(mask)
        for x, y, w, h in rects:
            md.rounded_rectangle([(x + inset - x0) * ss, (y + inset - y0) * ss, (x + w - inset - x0) * ss - 1,
                                  (y + h - inset - y0) * ss - 1], radius=radius * ss, fill=255)
        grad = vertical_gradient(size[0], size[1], top, bottom)
        grad.putalpha(ImageChops.multiply(grad.getchannel("A"), mask))
        self.image.alpha_composite(grad, dest=(x0 * ss, y0 * ss))

    def result(self):
        return self.image.reduce(self.ss)


def vertical_gradient(width, height, top, bottom, y0=0, y1=None):
    """An RGBA picture whose colour runs from top (at y0) to bottom (at y1), flat outside."""
    y1 = height if y1 is None else y1
    column = Image.new("RGBA", (1, height))
    span = max(1.0, float(y1 - y0))
    data = []
    for y in range(height):
        t = min(1.0, max(0.0, (y - y0) / span))
        data.append(tuple(int(round(top[i] + (bottom[i] - top[i]) * t)) for i in range(4)))
    column.putdata(data)
    return column.resize((width, height), Image.NEAREST)


def radial_gradient(size, inner, outer, cx=0.5, cy=0.5, radius=0.5):
    """A size x size RGBA picture running from inner at (cx, cy) to outer at radius (fractions)."""
    img = Image.new("RGBA", (size, size))
    data = []
    for y in range(size):
        for x in range(size):
            d = math.hypot((x + 0.5) / size - cx, (y + 0.5) / size - cy) / radius
            t = min(1.0, d)
            data.append(tuple(int(round(inner[i] + (outer[i] - inner[i]) * t)) for i in range(4)))
    img.putdata(data)
    return img


def circle_mask(size, inset=0):
    m = Image.new("L", (size, size), 0)
    ImageDraw.Draw(m).ellipse([inset, inset, size - 1 - inset, size - 1 - inset], fill=255)
    return m


def strip(frames):
    """Stacks equal frames vertically, frame 0 at the top."""
    w, h = frames[0].size
    out = Image.new("RGBA", (w, h * len(frames)), (0, 0, 0, 0))
    for i, f in enumerate(frames):
        out.paste(f, (0, i * h))
    return out
