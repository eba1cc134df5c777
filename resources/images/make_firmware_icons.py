#!/usr/bin/env python3
"""Draws the firmware update's pictures as PNG files next to this script (@2x and @3x).

The upload screen's status pictures in the middle of its ring (an arrow going up while the
image is sent, a tick once it is there), the back button's background while the camera
installs, the help button's question mark (normal and pressed), and the new-firmware card's
header picture: a dash camera under a badge with an arrow. Same shapes and rasteriser as
make_live_icons.py. Run it again after changing a shape; the PNGs are committed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402
import make_live_icons  # noqa: E402  (adds its shapes to the rasteriser)

HERE = make_icons.HERE
WHITE = make_icons.WHITE
NAVY = (29, 73, 123, 255)
SKY = (90, 170, 218, 255)
GLOW = (255, 255, 255, 45)
BODY = (40, 48, 60, 255)
RIM = (220, 225, 230, 255)
GOLD = (249, 210, 65, 255)
MUTED = (88, 108, 138, 255)
MUTED_EDGE = (130, 148, 175, 255)


def uploading():
    # An arrow going up out of a tray.
    return [(WHITE, [("stroke", 6, [(35, 50), (35, 16)]), ("stroke", 6, [(21, 30), (35, 16), (49, 30)]),
                     ("stroke", 5, [(14, 46), (14, 58), (56, 58), (56, 46)])])]


def finished():
    # A tick.
    return [(WHITE, [("stroke", 7, [(15, 37), (29, 51), (56, 22)])])]


def waiting_button():
    # The back button while it cannot be used: a muted slab with a lighter edge.
    return [(MUTED_EDGE, [("rrect", 0, 0, 335, 50, 6)]), (MUTED, [("rrect", 1.5, 1.5, 332, 47, 5)])]


def card_header():
    w, h = 300, 150
    cx, cy = 150, 84
    return [
        (SKY, [("rect", 0, 0, w, h)]),
        (GLOW, [("disc", 36, 24, 58), ("disc", 276, 136, 64)]),
        # The camera: its mount, its body and its lens.
        (BODY, [("rrect", cx - 12, cy - 44, 24, 18, 3), ("rrect", cx - 50, cy - 30, 100, 62, 12)]),
        (RIM, [("disc", cx, cy + 1, 22)]),
        (NAVY, [("disc", cx, cy + 1, 16)]),
        ((255, 255, 255, 170), [("disc", cx - 5, cy - 4, 4)]),
        ((230, 20, 80, 255), [("disc", cx + 38, cy - 20, 3.5)]),
        # The badge of a new release: a gold disc with an arrow going up.
        (WHITE, [("disc", cx + 54, cy - 36, 21)]),
        (GOLD, [("disc", cx + 54, cy - 36, 18)]),
        (WHITE, [("stroke", 4, [(cx + 54, cy - 26), (cx + 54, cy - 46)]),
                 ("stroke", 4, [(cx + 46, cy - 38), (cx + 54, cy - 46), (cx + 62, cy - 38)])]),
    ]


ICONS = {
    "img_showloading": ((70, 70), uploading()),
    "img_loadingfinish": ((70, 70), finished()),
    "icon_bg_waiting": ((335, 50), waiting_button()),
    "ic_ydwt_nor": ((20, 20), make_live_icons.question_mark(WHITE)),
    "ic_ydwt_pre": ((20, 20), make_live_icons.question_mark((255, 255, 255, 150))),
    "picjiao": ((300, 150), card_header()),
}


def main():
    make_icons.draw_icon_set(ICONS, HERE, sys.argv[1:], processes=3)


if __name__ == "__main__":
    main()
