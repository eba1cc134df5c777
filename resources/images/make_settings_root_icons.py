#!/usr/bin/env python3
"""Draws the settings tab root's icons as PNG files next to this script (@2x and @3x).

The three large icons of its button row (camera settings, forum, frequently asked questions)
and the four small ones of its list (install guide, instructions, feedback, about), in the
app's blue (RGB 29/73/123) on the white cells. Same rasteriser and shapes as
make_live_icons.py. Run it again after changing a shape; the PNGs are committed.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402
import make_live_icons  # noqa: E402  (adds its shapes to the rasteriser)

HERE = make_icons.HERE
NAVY = make_live_icons.NAVY
WHITE = make_icons.WHITE


def gear(size, colour):
    """A gear of eight teeth around a ring, centred in a square of `size` points."""
    c = size / 2
    k = size / 22.0
    teeth = []
    for i in range(8):
        a = math.radians(i * 45 + 22.5)
        teeth.append(("stroke", 3.4 * k, [(c + 6.5 * k * math.cos(a), c + 6.5 * k * math.sin(a)),
                                          (c + 9.8 * k * math.cos(a), c + 9.8 * k * math.sin(a))]))
    return [(colour, teeth + [("arc", 3.2 * k, c, c, 6.0 * k, 0, 360)])]


def forum(colour):
    """Two speech bubbles, the front one with three dots; 40 points square."""
    back = [("rrect_ring", 2.6, 13, 5, 23, 17, 5), ("poly", [(29, 21), (33, 28), (24, 21)])]
    front = [("rrect", 4, 13, 24, 18, 5), ("poly", [(9, 30), (7, 37), (15, 30)])]
    return [(colour, back + front),
            (WHITE, [("disc", 10, 22, 1.8), ("disc", 16, 22, 1.8), ("disc", 22, 22, 1.8)])]


def faq(colour):
    """A question mark in a ring; 40 points square."""
    return [(colour, [("arc", 2.8, 20, 20, 17, 0, 360),
                      ("arc", 3.2, 20, 15.5, 6, 180, 60),
                      ("stroke", 3.2, [(23, 20.7), (20, 24)]),
                      ("disc", 20, 30, 2.2)])]


def tools(colour):
    """A wrench: a handle and an open ring at its end; 22 points square."""
    return [(colour, [("stroke", 3.2, [(5, 17), (12.5, 9.5)]),
                      ("arc", 2.6, 15, 7, 4.2, 80, 10)])]


def document(colour):
    """A page with three lines of text; 22 points square."""
    return [(colour, [("rrect_ring", 1.8, 4.5, 2.5, 13, 17, 2),
                      ("stroke", 1.6, [(8, 8), (14, 8)]),
                      ("stroke", 1.6, [(8, 11.5), (14, 11.5)]),
                      ("stroke", 1.6, [(8, 15), (12, 15)])])]


def pencil(colour):
    """A pencil across the square with its point at the lower left; 22 points square."""
    return [(colour, [("stroke", 4, [(8, 14), (16.5, 5.5)]),
                      ("poly", [(4, 18), (5.3, 13.2), (8.8, 16.7)]),
                      ("stroke", 1.4, [(4, 20), (18, 20)])])]


def info(colour):
    """The letter i in a ring; 22 points square."""
    return [(colour, [("arc", 1.8, 11, 11, 9, 0, 360),
                      ("disc", 11, 6.8, 1.3),
                      ("stroke", 2, [(11, 10), (11, 16)])])]


ICONS = {
    "icon_setting": ((40, 40), gear(40, NAVY)),
    "icon_forum": ((40, 40), forum(NAVY)),
    "icon_faq": ((40, 40), faq(NAVY)),
    "icon_gongju": ((22, 22), tools(NAVY)),
    "icon_description": ((22, 22), document(NAVY)),
    "icon_edit": ((22, 22), pencil(NAVY)),
    "icon_info": ((22, 22), info(NAVY)),
}


def main():
    make_icons.draw_icon_set(ICONS, HERE, sys.argv[1:], processes=2)


if __name__ == "__main__":
    main()
