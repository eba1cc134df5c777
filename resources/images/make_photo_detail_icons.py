#!/usr/bin/env python3
"""Draws the photo detail screen's pictures as PNG files next to this script (@2x and @3x).

The round download-and-save button under the photo (its share and delete items and the
button shown while a download runs are the video screens' own pictures). Same shapes and rasteriser as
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


def save_button():
    # A white disc with a blue arrow down onto a tray.
    return [(DISC, [("disc", 30, 30, 29)]),
            (BLUE, [("stroke", 3.4, [(30, 16), (30, 37)]), ("stroke", 3.4, [(22, 29), (30, 37), (38, 29)]),
                    ("stroke", 3.4, [(19, 43), (41, 43)])])]


ICONS = {
    "file_download_pic": ((60, 60), save_button()),
}


def main():
    make_icons.draw_icon_set(ICONS, HERE, sys.argv[1:], processes=2)


if __name__ == "__main__":
    main()
