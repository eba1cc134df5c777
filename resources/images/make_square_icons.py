#!/usr/bin/env python3
"""Draws the square's pictures as PNG files next to this script (@2x and @3x).

The placeholder shown until a banner, category or cover picture arrives ("emergency-loading",
a grey card with a faint landscape sign), the no-network sign ("no_wifi_error", a grey Wi-Fi
fan with a cross), the first-start hint's arrow ("icon_arrow_downward") and the one-time guide
over the window ("square_shadow_guide"). Same shapes and
rasteriser as make_live_icons.py. Run it again after changing a shape; the PNGs are committed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402
import make_live_icons  # noqa: E402  (adds its shapes to the rasteriser)

HERE = make_icons.HERE
WHITE = make_icons.WHITE
CARD = (226, 228, 231, 255)
SIGN = (196, 200, 205, 255)
MUTED = (170, 172, 176, 255)
ALERT = (214, 64, 64, 255)


def loading_card():
    # A 16:9 card with mountains and a sun: the shape of a picture still on its way.
    return [(CARD, [("rect", 0, 0, 160, 90)]),
            (SIGN, [("poly", [(50, 62), (70, 38), (86, 56), (96, 46), (112, 62)]), ("disc", 104, 32, 6)])]


def no_wifi():
    return make_live_icons.wifi_fan(35, 44, [13, 24, 35], 6, 4.5, colour=MUTED) + [
        (ALERT, [("stroke", 4, [(52, 4), (64, 16)]), ("stroke", 4, [(64, 4), (52, 16)])])]


def shadow_guide():
    # The square's one-time guide over the whole window: the screen dimmed, a ring around the
    # segment switch and an arrow pointing up at it.
    return [((0, 0, 0, 150), [("rect", 0, 0, 375, 667)]),
            (WHITE, [("arc", 3, 232, 42, 40, 0, 360),
                     ("stroke", 4, [(232, 160), (232, 92)]), ("stroke", 4, [(218, 106), (232, 90), (246, 106)])])]


def arrow_down():
    return [(WHITE, [("stroke", 3, [(11, 2), (11, 18)]), ("stroke", 3, [(4, 12), (11, 19), (18, 12)])])]


ICONS = {
    "emergency-loading": ((160, 90), loading_card()),
    "no_wifi_error": ((70, 51), no_wifi()),
    "icon_arrow_downward": ((22, 22), arrow_down()),
    "square_shadow_guide": ((375, 667), shadow_guide()),
}


def main():
    make_icons.draw_icon_set(ICONS, HERE, sys.argv[1:], processes=3)


if __name__ == "__main__":
    main()
