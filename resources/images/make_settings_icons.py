#!/usr/bin/env python3
"""Draws the camera settings' pictures as PNG files next to this script (@2x and @3x).

Uses the shapes of make_live_icons.py: button backgrounds, the passphrase eye (closed and open),
the refresh mark, and the driver-assistance card's road picture, one per language (the card
names its picture through the string table). Run it again after changing a shape; the PNGs
are committed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402
import make_live_icons  # noqa: E402,F401  (adds the extra shape kinds)

HERE = make_icons.HERE
WHITE = make_icons.WHITE
NAVY = (29, 73, 123, 255)
NAVY_DARK = (20, 52, 90, 255)
PANEL = (255, 255, 255, 255)
PANEL_PRESSED = (225, 225, 225, 255)
LINE = (200, 200, 200, 255)
GREY = (150, 150, 150, 255)
SKY = (196, 226, 247, 255)
ROAD = (92, 98, 108, 255)
GRASS = (132, 190, 120, 255)
MARK = (255, 255, 255, 255)
WARN = (249, 210, 65, 255)
CAR = (230, 20, 80, 255)


def button(fill, w=359, h=44):
    return ((w, h), [(LINE, [("rrect", 0, 0, w, h, 6)]), (fill, [("rrect", 1, 1, w - 2, h - 2, 5)])])


def eye(open_):
    outline = [("arc", 1.8, 11, 19, 12, 222, 318)]
    if open_:
        outline += [("arc", 1.8, 11, 3, 12, 42, 138), ("disc", 11, 11, 3)]
    else:
        outline += [("stroke", 1.6, [(5, 13.5), (3.5, 16)]), ("stroke", 1.6, [(11, 15), (11, 18)]),
                    ("stroke", 1.6, [(17, 13.5), (18.5, 16)])]
    return ((22, 22), [(GREY, outline)])


def refresh():
    return ((20, 20), [(NAVY, [("arc", 2, 10, 10, 7, 300, 230), ("poly", [(14, 2.5), (17.5, 8), (11, 8)])])])


def road(accent):
    """A road seen from the driver's seat: lanes, a car ahead and the warning marks."""
    w, h = 200, 100
    return ((w, h), [
        (SKY, [("rect", 0, 0, w, h)]),
        (GRASS, [("rect", 0, 45, w, h - 45)]),
        (ROAD, [("poly", [(88, 45), (112, 45), (200, 100), (0, 100)])]),
        (MARK, [("poly", [(97, 45), (99, 45), (64, 100), (52, 100)]),
                ("poly", [(101, 45), (103, 45), (148, 100), (136, 100)])]),
        (accent, [("poly", [(99, 47), (101, 47), (104, 60), (96, 60)])]),
        (CAR, [("rrect", 86, 58, 28, 16, 4)]),
        (NAVY_DARK, [("rect", 89, 74, 5, 4), ("rect", 106, 74, 5, 4)]),
        (WARN, [("arc", 3, 100, 66, 24, 200, 340)]),
    ])


ICONS = {
    # The picker sheet's confirm button, normal and pressed.
    "setting_finish_bg": button(PANEL),
    "setting_finish_oc": button(PANEL_PRESSED),
    # The Wi-Fi screen's submit button, normal and pressed.
    "btn_bg_nor": ((335, 50), [(NAVY, [("rrect", 0, 0, 335, 50, 6)])]),
    "btn_bg_pre": ((335, 50), [(NAVY_DARK, [("rrect", 0, 0, 335, 50, 6)])]),
    # The passphrase field's eye: hidden and shown.
    "icon_biyan": eye(False),
    "icon_zhengyan": eye(True),
    "icon_refresh": refresh(),
    # The driver-assistance card's picture, per language.
    "adas_tips_en": road(WARN),
    "adas_tips_zh": road(WARN),
    "adas_tips_ko": road(WARN),
}


def main():
    make_icons.draw_icon_set(ICONS, HERE, sys.argv[1:], processes=4)


if __name__ == "__main__":
    main()
