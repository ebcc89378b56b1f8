"""The face's colours (sRGB), one name per use."""


def rgb(hex_code, alpha=255):
    h = hex_code.lstrip("#")
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), alpha)


def mix(a, b, t):
    """Linear blend of two RGBA tuples, t = 0 gives a."""
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))


def shade(c, factor):
    """Darker (factor < 1) or lighter (> 1) version of a colour, alpha kept."""
    return tuple(max(0, min(255, int(round(v * factor)))) for v in c[:3]) + (c[3],)


PANEL_TOP = rgb("#26292E")
PANEL_BOTTOM = rgb("#1E2024")
FRAME_FILL_TOP = rgb("#393C42")   # frames: a soft top light over #34373D on average
FRAME_FILL_LOW = rgb("#303338")
FRAME_EDGE = rgb("#4A4E56")
CAPTION = rgb("#E8E2D4")
LABEL = rgb("#A9A59B")
LABEL_DIM = rgb("#7C7970")
AMBER = rgb("#FFB23E")
TEAL = rgb("#3EC6B8")
WINDOW = rgb("#0D0F10")
WINDOW_LINE = rgb("#000000")
GRID = rgb("#1F2A2A")
WARNING = rgb("#FF6B5A")
SLOT = rgb("#121416")
CAP_DARK = rgb("#2B2E33")
CAP_LIGHT = rgb("#3A3E44")
DIGIT_UNLIT = rgb("#6C6A64")
DIGIT_LIT = rgb("#1E2024")
SEGMENT_UNLIT = rgb("#2B2E33")
