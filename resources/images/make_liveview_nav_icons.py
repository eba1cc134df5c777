#!/usr/bin/env python3
"""Draws the live view's own navigation and full-screen pictures as PNG files next to this
script (@2x and @3x): the settings gear and the Wi-Fi power button of its navigation bar, in
normal, pressed and disabled looks, and the full-screen button laid over the picture.

The bar buttons sit on the light "root_navbar_bg", so they are drawn in the bar items' blue
(RGB 29/73/123); the full-screen button sits on the picture and stays white on a dark patch.

Same rasteriser and shapes as make_live_icons.py. Run it again after changing a shape; the
PNGs are committed.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402
import make_live_icons  # noqa: E402,F401  (adds its shapes to the rasteriser)

HERE = make_icons.HERE
WHITE = (255, 255, 255, 255)
PRESSED = (255, 255, 255, 150)
NAVY = make_live_icons.NAVY
NAVY_PRESSED = (29, 73, 123, 140)
NAVY_DISABLED = (29, 73, 123, 60)
SHADE = (0, 0, 0, 110)


def gear(colour):
    """A gear: eight teeth around a ring, 22 points square."""
    c, teeth = 11.0, []
    for i in range(8):
        a = math.radians(i * 45)
        teeth.append(("stroke", 3.4, [(c + 6.5 * math.cos(a), c + 6.5 * math.sin(a)),
                                      (c + 9.6 * math.cos(a), c + 9.6 * math.sin(a))]))
    return ((22, 22), [(colour, teeth + [("arc", 3.2, c, c, 6.0, 0, 360)])])


def power(colour):
    """The power sign: an open ring and a bar through its gap, 22 points square."""
    return ((22, 22), [(colour, [("arc", 2.4, 11, 12, 7.5, -50, 230),
                                 ("stroke", 2.4, [(11, 2.5), (11, 11)])])])


def full_screen(arrow):
    """Four corner brackets on a round dark patch, 39 points square."""
    corners = [
        [(10, 17), (10, 10), (17, 10)], [(22, 10), (29, 10), (29, 17)],
        [(29, 22), (29, 29), (22, 29)], [(17, 29), (10, 29), (10, 22)],
    ]
    return ((39, 39), [(SHADE, [("disc", 19.5, 19.5, 19)]),
                       (arrow, [("stroke", 2.6, pts) for pts in corners])])


ICONS = {
    "camera_setting_normal": gear(NAVY),
    "camera_setting_highlight": gear(NAVY_PRESSED),
    "camera_setting_disable": gear(NAVY_DISABLED),
    "camera_wifi_power_nor": power(NAVY),
    "camera_wifi_power_pre": power(NAVY_PRESSED),
    "camera_wifi_power_disable": power(NAVY_DISABLED),
    "full_screen_nor": full_screen(WHITE),
    "full_screen_pre": full_screen(PRESSED),
}


def main():
    make_icons.draw_icon_set(ICONS, HERE, sys.argv[1:], processes=2)


if __name__ == "__main__":
    main()
