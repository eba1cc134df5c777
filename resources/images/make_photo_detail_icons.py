#!/usr/bin/env python3
"""Draws the photo detail screen's pictures as PNG files next to this script (@2x and @3x).

The share and delete items of its navigation bar (white, drawn in their own colours), the
round download-and-save button under the photo and the round button that stands in its place
while a download runs (the progress ring is drawn over it). Same shapes and rasteriser as
make_live_icons.py. Run it again after changing a shape; the PNGs are committed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402
import make_live_icons  # noqa: E402,F401  (adds its shapes to the rasteriser)

HERE = make_icons.HERE
WHITE = make_icons.WHITE

BLUE = (29, 73, 123, 255)
DISC = (255, 255, 255, 235)


def share_item():
    # A box open at the top with an arrow rising out of it.
    return [(WHITE, [("stroke", 2, [(8, 12), (5, 12), (5, 24), (19, 24), (19, 12), (16, 12)]),
                     ("stroke", 2, [(12, 16), (12, 3)]), ("stroke", 2, [(7.5, 7.5), (12, 3), (16.5, 7.5)])])]


def delete_item():
    # A waste bin: lid, handle and a body with two ribs.
    return [(WHITE, [("stroke", 2, [(4, 7), (20, 7)]), ("stroke", 2, [(9, 7), (9, 4), (15, 4), (15, 7)]),
                     ("stroke", 2, [(6.5, 7), (7.5, 23), (16.5, 23), (17.5, 7)]),
                     ("stroke", 1.6, [(10, 11), (10.4, 19)]), ("stroke", 1.6, [(14, 11), (13.6, 19)])])]


def save_button():
    # A white disc with a blue arrow down onto a tray.
    return [(DISC, [("disc", 30, 30, 29)]),
            (BLUE, [("stroke", 3.4, [(30, 16), (30, 37)]), ("stroke", 3.4, [(22, 29), (30, 37), (38, 29)]),
                    ("stroke", 3.4, [(19, 43), (41, 43)])])]


def downloading_button():
    # A dark disc with a white square: tap to stop.
    return [((0, 0, 0, 140), [("disc", 30, 30, 29)]), (WHITE, [("rrect", 23, 23, 14, 14, 2)])]


ICONS = {
    "icon_topshare_nor": ((24, 28), share_item()),
    "icon_delete_nor": ((24, 28), delete_item()),
    "file_download_pic": ((60, 60), save_button()),
    "icon_downloading": ((60, 60), downloading_button()),
}


def main():
    make_icons.draw_icon_set(ICONS, HERE, sys.argv[1:], processes=2)


if __name__ == "__main__":
    main()
