#!/usr/bin/env python3
"""Draws the pictures of the album's table rows as PNG files next to this script (@2x and @3x).

The media-type icons of a row of loop videos (a film frame for a loop video, a small picture
for a photo), the selection mark and the emergency and parking badges of an emergency-video
row, and the round play button. Same shapes and rasteriser as make_album_icons.py. Run it
again after changing a shape; the PNGs are committed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402
import make_live_icons  # noqa: E402,F401  (adds its shapes to the rasteriser)

HERE = make_icons.HERE
WHITE = make_icons.WHITE
BLUE = (29, 73, 123, 255)
RED = (214, 48, 49, 255)
AMBER = (230, 150, 30, 255)


def film():
    # A video camera: a body and a lens wedge.
    return [(WHITE, [("rrect", 0.5, 1.5, 10, 8, 1.5), ("poly", [(10.5, 5.5), (14.5, 2.5), (14.5, 8.5)])])]


def picture():
    # A small landscape picture: frame, sun and hill.
    return [(WHITE, [("rrect_ring", 1.2, 1, 1, 13, 9, 1.5), ("disc", 4.5, 4, 1.3),
                     ("poly", [(2, 9.5), (6, 5.5), (8.5, 8), (10, 6.5), (13.5, 9.5)])])]


def selected():
    return [(WHITE, [("disc", 10, 10, 10)]), (BLUE, [("disc", 10, 10, 8.2)]),
            (WHITE, [("stroke", 2.2, [(5.5, 10.5), (8.7, 13.7), (14.5, 6.8)])])]


def badge(colour, letter_strokes):
    return [(colour, [("rrect", 0, 0, 20, 20, 4)]), (WHITE, letter_strokes)]


def play():
    return [((0, 0, 0, 110), [("disc", 24, 24, 24)]), (WHITE, [("rrect_ring", 2.5, 2.5, 2.5, 43, 43, 21.5)]),
            (WHITE, [("poly", [(19, 14), (35, 24), (19, 34)])])]


ICONS = {
    "car_camera_loop_video": ((15, 11), film()),
    "car_camera_image": ((15, 11), picture()),
    "car_camera_hightlight_video_selected": ((20, 20), selected()),
    # "E" and "P" drawn with strokes.
    "car_camera_emergency_video": ((20, 20), badge(RED, [("stroke", 2, [(13, 5), (7, 5), (7, 15), (13, 15)]),
                                                          ("stroke", 2, [(7, 10), (12, 10)])])),
    "car_camera_parking_video": ((20, 20), badge(AMBER, [("stroke", 2, [(7, 16), (7, 5), (11.5, 5), (13.5, 7.5),
                                                                         (11.5, 10), (7, 10)])])),
    "play_button": ((48, 48), play()),
}


def main():
    make_icons.draw_icon_set(ICONS, HERE, sys.argv[1:], processes=2)


if __name__ == "__main__":
    main()
