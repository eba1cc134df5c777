#!/usr/bin/env python3
"""Draws the app's small icons as PNG files next to this script (@2x and @3x).

Each icon is a list of shapes in points (capsule strokes and discs) filled with one colour,
rasterised with 4 x 4 supersampling. Run it again after changing a shape; the PNGs are
committed so the build needs nothing but them.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def covered(shape, x, y):
    kind = shape[0]
    if kind == "stroke":  # ("stroke", width, [(x, y), ...])
        _, width, points = shape
        return any(segment_distance(x, y, *points[i], *points[i + 1]) <= width / 2 for i in range(len(points) - 1))
    if kind == "disc":  # ("disc", cx, cy, r)
        _, cx, cy, r = shape
        return math.hypot(x - cx, y - cy) <= r
    raise ValueError(kind)


def render(size, layers, scale):
    """layers: [(rgba, [shapes])], later layers over earlier ones."""
    w, h = int(round(size[0] * scale)), int(round(size[1] * scale))
    n = 4
    rows = []
    for py in range(h):
        row = bytearray()
        for px in range(w):
            r = g = b = a = 0.0
            for colour, shapes in layers:
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        x = (px + (sx + 0.5) / n) / scale
                        y = (py + (sy + 0.5) / n) / scale
                        if any(covered(s, x, y) for s in shapes):
                            hits += 1
                cover = hits / (n * n) * colour[3] / 255.0
                if cover == 0:
                    continue
                # Straight-alpha "over".
                out_a = cover + a * (1 - cover)
                r = (colour[0] * cover + r * a * (1 - cover)) / out_a
                g = (colour[1] * cover + g * a * (1 - cover)) / out_a
                b = (colour[2] * cover + b * a * (1 - cover)) / out_a
                a = out_a
            row += bytes((int(round(r)), int(round(g)), int(round(b)), int(round(a * 255))))
        rows.append(bytes(row))
    return w, h, rows


def write_png(path, w, h, rows):
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


WHITE = (255, 255, 255, 255)
ACCENT = (230, 20, 80, 255)

ICONS = {
    # The back arrow of navigation bars: a white chevron on the left of a clear box.
    "back_button": ((24, 30), [(WHITE, [("stroke", 2.6, [(15, 7.5), (7.5, 15), (15, 22.5)])])]),
    # The tip card's icon: an exclamation mark in a disc of the app's accent colour.
    "icon_tishi": ((30, 30), [(ACCENT, [("disc", 15, 15, 14)]),
                              (WHITE, [("stroke", 3.2, [(15, 8), (15, 17.5)]), ("disc", 15, 22.5, 1.9)])]),
}


# The set being drawn by draw_icon_set; worker processes are forked and find it here.
_SET = ({}, "")


def _draw_one(job):
    name, scale = job
    icons, out_dir = _SET
    size, layers = icons[name]
    w, h, rows = render(size, layers, scale)
    write_png(os.path.join(out_dir, "%s@%dx.png" % (name, scale)), w, h, rows)
    return name, scale


def draw_icon_set(icons, out_dir, names=None, processes=1):
    """Draws the named icons of a set (all when none are named) at @2x and @3x into out_dir,
    on up to `processes` worker processes, and prints each one drawn."""
    global _SET
    _SET = (icons, out_dir)
    jobs = [(n, s) for n in (names or list(icons)) for s in (2, 3)]
    processes = max(1, min(processes, os.cpu_count() or 1))
    if processes == 1:
        done = map(_draw_one, jobs)
    else:
        from multiprocessing import get_context
        pool = get_context("fork").Pool(processes)
        done = pool.imap_unordered(_draw_one, jobs)
    for name, scale in done:
        print("%s@%dx" % (name, scale))
    if processes > 1:
        pool.close()
        pool.join()


def main():
    draw_icon_set(ICONS, HERE)


if __name__ == "__main__":
    main()
