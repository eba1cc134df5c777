#!/usr/bin/env python3
"""Draws the share sheet's pictures as PNG files next to this script (@2x and @3x).

One button picture per share target (share_bar_*, all 60 x 60 points, so the sheet's grid has
one size), the icons of the share activities in the activity sheet, and "videoShare", the
preview sent with link shares. Each is a rounded tile in the service's colour with a flat white
sign. Same shapes and rasteriser as make_live_icons.py. Run it again after changing a shape;
the PNGs are committed.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402
import make_live_icons  # noqa: E402,F401  (adds its shapes to the rasteriser)

HERE = make_icons.HERE
WHITE = make_icons.WHITE
ACCENT = make_icons.ACCENT
DARK = make_live_icons.DARK

GREEN = (26, 173, 25, 255)
LIME = (80, 190, 60, 255)
AMBER = (245, 166, 35, 255)
RED = (226, 39, 48, 255)
SKY = (18, 150, 219, 255)
GOLD = (250, 190, 20, 255)
NAVY = (59, 89, 152, 255)
CYAN = (29, 161, 242, 255)
GREY = (160, 160, 160, 255)
INK = (40, 40, 40, 255)


def tile(colour, size=60):
    return (colour, [("rrect", 0, 0, size, size, size * 0.22)])


def star(cx, cy, outer, inner, points=5, turn=-90):
    pts = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = math.radians(turn + i * 180 / points)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return ("poly", pts)


def chat():
    # Two speech bubbles, the second over the first's corner.
    return [tile(GREEN), (WHITE, [("disc", 25, 27, 13), ("poly", [(16, 36), (13, 44), (23, 38)])]),
            (GREEN, [("disc", 37, 34, 12)]),
            (WHITE, [("disc", 37, 34, 10), ("poly", [(43, 41), (46, 47), (38, 43)])])]


def moments():
    # An aperture: a ring with a lens in it.
    return [tile(LIME), (WHITE, [("arc", 4, 30, 30, 15, 0, 360), ("disc", 30, 30, 6)])]


def favourites():
    return [tile(AMBER), (WHITE, [star(30, 31, 17, 7.5)])]


def weibo():
    # An eye: a ring round a pupil, and a small arc above.
    return [tile(RED), (WHITE, [("arc", 4, 28, 34, 12, 0, 360), ("disc", 28, 34, 4.5),
                                ("arc", 3, 40, 20, 7, 270, 360)])]


def qq():
    # A round head over a body, with two eyes cut out.
    return [tile(SKY), (WHITE, [("disc", 30, 24, 10), ("rrect", 19, 28, 22, 18, 9),
                                ("poly", [(19, 40), (13, 46), (22, 44)]), ("poly", [(41, 40), (47, 46), (38, 44)])]),
            (SKY, [("disc", 26.5, 22, 2), ("disc", 33.5, 22, 2)])]


def qzone():
    return [tile(GOLD), (WHITE, [star(30, 31, 18, 8)])]


def facebook():
    # A lower-case f.
    return [tile(NAVY), (WHITE, [("stroke", 5, [(33, 48), (33, 22)]), ("arc", 5, 40, 22, 7, 180, 270),
                                 ("stroke", 5, [(26, 31), (40, 31)])])]


def twitter():
    # A small bird: body, wing, beak.
    return [tile(CYAN), (WHITE, [("disc", 28, 33, 11), ("disc", 38, 24, 6),
                                 ("poly", [(42, 22), (49, 20), (43, 27)]), ("poly", [(18, 30), (10, 22), (20, 26)])])]


def more():
    return [tile(GREY), (WHITE, [("disc", 18, 30, 4), ("disc", 30, 30, 4), ("disc", 42, 30, 4)])]


def video_share():
    # A clip: the accent tile with a play sign.
    return [(INK, [("rrect", 0, 0, 80, 80, 12)]), (ACCENT, [("disc", 40, 40, 24)]),
            (WHITE, [("poly", [(33, 27), (33, 53), (54, 40)])])]


ICONS = {
    "share_bar_wechat": ((60, 60), chat()),
    "share_bar_moments": ((60, 60), moments()),
    "share_bar_collection": ((60, 60), favourites()),
    "share_bar_weibo": ((60, 60), weibo()),
    "share_bar_qq": ((60, 60), qq()),
    "share_bar_qzone": ((60, 60), qzone()),
    "share_bar_facebook": ((60, 60), facebook()),
    "share_bar_twitter": ((60, 60), twitter()),
    "share_bar_more": ((60, 60), more()),
    # The share activities' icons in the system activity sheet.
    "QZone_icon": ((60, 60), qzone()),
    "QQ_icon": ((60, 60), qq()),
    "weibo_icon": ((60, 60), weibo()),
    "videoShare": ((80, 80), video_share()),
}


def main():
    make_icons.draw_icon_set(ICONS, HERE, sys.argv[1:], processes=3)


if __name__ == "__main__":
    main()
