#!/usr/bin/env python3
"""Draws the full-screen launch pictures into OUTDIR/images (@2x, 750 x 1334 pixels).

    make_launch_pictures.py OUTDIR

The launch image "Launch" and the first-run guide's four pages in its three languages
("userguide1".."4" Chinese, "userguide_ko1".."4" Korean, "userguide_en1".."4" English). The
pictures are large, so the build draws them into its own tree instead of committing them.
Flat shapes filled span by span, row by row, without smoothing: quick enough for every build.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402

W, H = 750, 1334
WHITE = (255, 255, 255)
ACCENT = (230, 20, 80)
NAVY = (29, 73, 123)
# The stripe under each language's pages, so that the three sets can be told apart.
LANGUAGE_STRIPES = {"": (222, 41, 16), "_ko": (0, 71, 160), "_en": (1, 33, 105)}
# Each page's background, top and bottom of its gradient.
PAGE_COLOURS = [((37, 99, 170), (16, 42, 82)), ((230, 20, 80), (120, 10, 42)),
                ((40, 150, 120), (14, 70, 58)), ((245, 150, 40), (150, 70, 10))]


def rect(x, y, w, h):
    return lambda row: [(x, x + w)] if y <= row < y + h else []


def disc(cx, cy, r):
    def spans(row):
        dy = row + 0.5 - cy
        if abs(dy) > r:
            return []
        dx = math.sqrt(r * r - dy * dy)
        return [(cx - dx, cx + dx)]
    return spans


def ring(cx, cy, r, width):
    outer, inner = disc(cx, cy, r + width / 2), disc(cx, cy, r - width / 2)

    def spans(row):
        o, i = outer(row), inner(row)
        if not o:
            return []
        if not i:
            return o
        return [(o[0][0], i[0][0]), (i[0][1], o[0][1])]
    return spans


def rrect(x, y, w, h, r):
    def spans(row):
        yc = row + 0.5
        if not y <= yc < y + h:
            return []
        dy = max(y + r - yc, yc - (y + h - r), 0)
        dx = r - math.sqrt(max(r * r - dy * dy, 0))
        return [(x + dx, x + w - dx)]
    return spans


def gradient_row(top, bottom, row):
    t = row / (H - 1)
    colour = tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
    return bytearray(bytes(colour + (255,)) * W)


def paint(buf, spans, colour):
    pixel = bytes(colour + (255,))
    for a, b in spans:
        x0, x1 = max(0, int(round(a))), min(W, int(round(b)))
        if x1 > x0:
            buf[x0 * 4:x1 * 4] = pixel * (x1 - x0)


def draw(path, background, layers):
    rows = []
    for row in range(H):
        buf = gradient_row(background[0], background[1], row)
        for colour, shapes in layers:
            for shape in shapes:
                paint(buf, shape(row), colour)
        rows.append(bytes(buf))
    make_icons.write_png(path, W, H, rows)


def camera(cx, cy, s, body, lens):
    """The dash camera: a rounded body with a lens and a mount on top."""
    return [(body, [rrect(cx - 1.6 * s, cy - s, 3.2 * s, 2 * s, 0.35 * s), rect(cx - 0.25 * s, cy - 1.6 * s, 0.5 * s, 0.7 * s),
                    rrect(cx - 0.9 * s, cy - 1.8 * s, 1.8 * s, 0.35 * s, 0.15 * s)]),
            (lens, [disc(cx, cy, 0.7 * s)]), (body, [disc(cx, cy, 0.42 * s)]), (lens, [disc(cx, cy, 0.18 * s)])]


def phone(cx, cy, s, body, screen):
    return [(body, [rrect(cx - 0.9 * s, cy - 1.7 * s, 1.8 * s, 3.4 * s, 0.25 * s)]),
            (screen, [rect(cx - 0.75 * s, cy - 1.4 * s, 1.5 * s, 2.7 * s)])]


def wifi(cx, cy, s, colour):
    # Upper halves of rings: the bottom half is painted over by the page's shapes below them.
    return [(colour, [disc(cx, cy, 0.18 * s)] + [ring(cx, cy, r * s, 0.16 * s) for r in (0.5, 0.85, 1.2)])]


def page_layers(page, stripe):
    layers = []
    # Card in the middle, the page's picture on it (the screen's page control shows the page number).
    layers.append((WHITE, [rrect(75, 260, 600, 640, 40)]))
    if page == 0:    # the camera on the windscreen
        layers += camera(375, 560, 110, NAVY, WHITE)
    elif page == 1:  # the camera's Wi-Fi
        layers += wifi(375, 640, 180, ACCENT)
        layers.append((WHITE, [rect(75, 640 + 0.1 * 180, 600, 900 - 640 - 0.1 * 180)]))
        layers += camera(375, 760, 60, NAVY, WHITE)
    elif page == 2:  # the live picture on the phone
        layers += phone(375, 580, 150, NAVY, (40, 150, 120))
        layers += camera(375, 560, 45, WHITE, NAVY)
    else:            # the album and the square
        for i, colour in enumerate([(37, 99, 170), ACCENT, (40, 150, 120), (245, 150, 40)]):
            x, y = 175 + (i % 2) * 210, 380 + (i // 2) * 210
            layers.append((colour, [rrect(x, y, 190, 190, 24)]))
    layers.append((stripe, [rect(0, H - 24, W, 24)]))
    return layers


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_launch_pictures.py OUTDIR")
    out = os.path.join(sys.argv[1], "images")
    os.makedirs(out, exist_ok=True)
    draw(os.path.join(out, "Launch@2x.png"), ((250, 250, 250), (236, 240, 246)),
         [(NAVY, [disc(375, 560, 150)])] + camera(375, 560, 70, WHITE, NAVY) +
         [(ACCENT, [rrect(255, 800, 240, 14, 7)])])
    for suffix, stripe in LANGUAGE_STRIPES.items():
        for page in range(4):
            draw(os.path.join(out, "userguide%s%d@2x.png" % (suffix, page + 1)), PAGE_COLOURS[page],
                 page_layers(page, stripe))


if __name__ == "__main__":
    main()
