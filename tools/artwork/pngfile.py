"""Writes and reads the interface's PNG files.

Every file is 8-bit RGBA with no row filter, deflated at zlib level 3: a stream of plain rows
and the long, non-overlapping matches of zlib's fast levels inflate several times faster than
the filtered, level-9 files Pillow makes (the editor decodes every picture when it opens),
for files about a tenth larger.

A strip whose frames are mostly empty (a fader's cap travelling down a tall slot) is stored
packed: each frame is cut to a box of one size that holds all its non-transparent pixels,
the boxes are stacked, and a private chunk "boXS" tells where each box sits in its frame.
The interface (src/gui/Images.cpp) puts the frames back together when it decodes the file.
The chunk holds big-endian 16-bit numbers: frame width, frame height, frame count, box width,
box height, then each frame's box x and y.
"""

import struct
import zlib

from PIL import Image

SIGNATURE = b"\x89PNG\r\n\x1a\n"
LEVEL = 3
BOXES = b"boXS"
# Packed when the boxes hold at most this share of the strip's pixels.
PACK_BELOW = 0.75


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def _boxes(frames):
    """(box width, box height, [(x, y) per frame]): one box size that holds every frame's
    non-transparent pixels, placed at each frame's own."""
    w, h = frames[0].size
    found = [f.getchannel("A").getbbox() for f in frames]
    bw = max([b[2] - b[0] for b in found if b] or [1])
    bh = max([b[3] - b[1] for b in found if b] or [1])
    places = [(min(b[0], w - bw), min(b[1], h - bh)) if b else (0, 0) for b in found]
    return bw, bh, places


def _frames_of(image, count):
    h = image.height // count
    return [image.crop((0, i * h, image.width, (i + 1) * h)) for i in range(count)]


def write(path, image, frames=1):
    """Writes image (a strip of `frames` equal frames stacked from the top), packed when that
    saves at least a quarter of its pixels."""
    image = image.convert("RGBA")
    extra = b""
    if image.height % frames == 0:
        cut = _frames_of(image, frames)
        bw, bh, places = _boxes(cut)
        if bw * bh <= PACK_BELOW * image.width * (image.height // frames):
            packed = Image.new("RGBA", (bw, bh * frames), (0, 0, 0, 0))
            for i, (f, (x, y)) in enumerate(zip(cut, places)):
                packed.paste(f.crop((x, y, x + bw, y + bh)), (0, i * bh))
            extra = _chunk(BOXES, struct.pack(">5H", image.width, image.height // frames, frames, bw, bh)
                           + b"".join(struct.pack(">2H", x, y) for x, y in places))
            image = packed
    w, h = image.size
    data = image.tobytes()
    stride = 4 * w
    rows = b"".join(b"\0" + data[y * stride:(y + 1) * stride] for y in range(h))
    with open(path, "wb") as f:
        f.write(SIGNATURE + _chunk(b"IHDR", struct.pack(">2I5B", w, h, 8, 6, 0, 0, 0)) + extra
                + _chunk(b"IDAT", zlib.compress(rows, LEVEL)) + _chunk(b"IEND", b""))


def read(path):
    """The picture as the interface sees it: a packed strip comes back whole."""
    with open(path, "rb") as f:
        raw = f.read()
    image = Image.open(path).convert("RGBA")
    pos = len(SIGNATURE)
    while pos + 8 <= len(raw):
        length, kind = struct.unpack(">I4s", raw[pos:pos + 8])
        if kind == BOXES:
            body = raw[pos + 8:pos + 8 + length]
            fw, fh, count, bw, bh = struct.unpack(">5H", body[:10])
            whole = Image.new("RGBA", (fw, fh * count), (0, 0, 0, 0))
            for i in range(count):
                x, y = struct.unpack(">2H", body[10 + 4 * i:14 + 4 * i])
                whole.paste(image.crop((0, i * bh, bw, (i + 1) * bh)), (x, i * fh + y))
            return whole
        if kind == b"IDAT":
            break
        pos += 12 + length
    return image
