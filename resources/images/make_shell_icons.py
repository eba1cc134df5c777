#!/usr/bin/env python3
"""Draws the app shell's pictures as PNG files next to this script (@2x and @3x).

The tab bar's icons (grey when not selected, the accent colour when selected; the camera
tab's in a disc), its badge, the navigation bar's background and the first-run guide's enter
button. Same shapes and rasteriser as make_live_icons.py. Run it again after changing a
shape; the PNGs are committed.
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
NAVY = make_live_icons.NAVY
OFF = (146, 146, 146, 255)  # the tab icons' colour when not selected


def explore(colour):
    # A compass: a ring and a needle.
    return [(colour, [("arc", 2, 12.5, 12.5, 10, 0, 360),
                      ("poly", [(17, 8), (14, 14), (8, 17), (11, 11)])])]


def photo(colour):
    # A picture frame with a mountain and a sun.
    return [(colour, [("rrect_ring", 2, 3, 5, 19, 15, 2.5),
                      ("poly", [(5, 18), (10, 11.5), (14, 16), (16.5, 13.5), (20, 18)]),
                      ("disc", 17, 9, 1.8)])]


def settings(colour):
    # A gear: a ring with eight teeth.
    teeth = []
    for i in range(8):
        a = math.radians(i * 45)
        teeth.append(("stroke", 3.2, [(12.5 + 7.5 * math.cos(a), 12.5 + 7.5 * math.sin(a)),
                                      (12.5 + 10 * math.cos(a), 12.5 + 10 * math.sin(a))]))
    return [(colour, [("arc", 3, 12.5, 12.5, 6.5, 0, 360)] + teeth)]


def shopping(colour):
    # A shopping bag with its handle.
    return [(colour, [("rrect_ring", 2, 4.5, 9, 16, 13, 2),
                      ("arc", 2, 12.5, 9, 4.5, 180, 360)])]


def recording(fill):
    # The camera tab: a disc with a small camera in it.
    return [(fill, [("disc", 25, 25, 24)])] + make_live_icons.camera_glyph(13, 15, 24, 20, WHITE, fill)


def enter_button(fill):
    return [(fill, [("rrect", 0, 0, 160, 44, 22)])]


ICONS = {
    "tab_explore_normal": ((25, 25), explore(OFF)),
    "tab_explore_select": ((25, 25), explore(ACCENT)),
    "tab_photo_normal": ((25, 25), photo(OFF)),
    "tab_photo_select": ((25, 25), photo(ACCENT)),
    "ic_settings_normal": ((25, 25), settings(OFF)),
    "ic_settings_select": ((25, 25), settings(ACCENT)),
    "tab_shopping_normal": ((25, 25), shopping(OFF)),
    "tab_shopping_select": ((25, 25), shopping(ACCENT)),
    # Camera tab: not linked, selected, and linked while another tab is shown.
    "icon_recording": ((50, 50), recording(OFF)),
    "icon_recording_select": ((50, 50), recording(ACCENT)),
    "icon_recording_deselect": ((50, 50), recording(NAVY)),
    "tab_badge_image": ((8, 8), [(ACCENT, [("disc", 4, 4, 4)])]),
    "root_navbar_bg": ((375, 64), [(WHITE, [("rect", 0, 0, 375, 64)]),
                                   ((220, 220, 220, 255), [("rect", 0, 63.5, 375, 0.5)])]),
    "enterbutton_norm": ((160, 44), enter_button(ACCENT)),
    "enterbutton_press": ((160, 44), enter_button(DARK)),
}


def main():
    make_icons.draw_icon_set(ICONS, HERE, sys.argv[1:], processes=3)


if __name__ == "__main__":
    main()
