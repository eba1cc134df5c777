#!/usr/bin/env python3
"""Draws the camera video detail's pictures as PNG files next to this script (@2x and @3x).

The download button and its downloading look (the progress ring goes round it), the delete
and share buttons of the navigation bar, and the label under the frames of the long share
picture. Same shapes and rasteriser as make_album_icons.py. Run it again after changing a
shape; the PNGs are committed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402
import make_live_icons  # noqa: E402,F401  (adds its shapes to the rasteriser)

HERE = make_icons.HERE
WHITE = make_icons.WHITE

BLUE = (29, 73, 123, 255)
DARK = (48, 48, 48, 255)
DIM = (255, 255, 255, 130)


def download_button():
    # A blue disc with a white arrow down onto a tray.
    return [(WHITE, [("disc", 30, 30, 30)]), (BLUE, [("disc", 30, 30, 27)]),
            (WHITE, [("stroke", 4, [(30, 15), (30, 36)]), ("poly", [(20, 29), (40, 29), (30, 40)]),
                     ("stroke", 3.5, [(19, 45), (41, 45)])])]


def downloading_button():
    # A dark disc with a white square: tapping it stops the download.
    return [(DARK, [("disc", 30, 30, 26)]), (WHITE, [("rrect", 23, 23, 14, 14, 2)])]


def bin_button(colour):
    # A waste bin: lid, handle and a body with two ribs.
    return [(colour, [("rect", 4, 6, 16, 2.4), ("rect", 9, 3, 6, 3), ("rrect_ring", 2, 6, 9, 12, 12, 2),
                      ("stroke", 1.6, [(10.5, 12), (10.5, 18)]), ("stroke", 1.6, [(13.5, 12), (13.5, 18)])])]


def share_button():
    # A box open at the top with an arrow leaving it.
    return [(WHITE, [("stroke", 2, [(8, 10), (4, 10), (4, 21), (20, 21), (20, 10), (16, 10)]),
                     ("stroke", 2, [(12, 3), (12, 15)]), ("poly", [(7.5, 7), (12, 2), (16.5, 7)])])]


def share_label():
    # The band under the long picture: a camera sign and the lines of the app's name.
    return [(BLUE, [("rrect", 0, 0, 320, 50, 6)]),
            (WHITE, [("rrect", 16, 14, 30, 22, 4), ("poly", [(44, 21), (54, 15), (54, 35), (44, 29)])]),
            (BLUE, [("disc", 31, 25, 6)]),
            (WHITE, [("disc", 31, 25, 3.5), ("stroke", 6, [(72, 19), (190, 19)])]),
            (DIM, [("stroke", 4, [(72, 32), (150, 32)]), ("stroke", 4, [(160, 32), (230, 32)])])]


ICONS = {
    "file_download": ((60, 60), download_button()),
    "icon_downloading": ((60, 60), downloading_button()),
    "camera_video_delete_normal": ((24, 24), bin_button(WHITE)),
    "camera_video_delete_select": ((24, 24), bin_button(DIM)),
    "icon_topshare_nor": ((24, 24), share_button()),
    "share_video_label": ((320, 50), share_label()),
}


def main():
    make_icons.draw_icon_set(ICONS, HERE, sys.argv[1:], processes=2)


if __name__ == "__main__":
    main()
