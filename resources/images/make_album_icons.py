#!/usr/bin/env python3
"""Draws the album grid's pictures as PNG files next to this script (@2x and @3x).

The selection mark of a grid cell, the placeholders shown until a thumbnail arrives, the photo
and long-picture marks of a cell's strip, the dark strip itself, the pictures of the album's
full-page placeholders and the speech bubbles of the download tip. Same shapes and rasteriser
as make_live_icons.py. Run it again after changing a shape; the PNGs are committed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402
import make_live_icons  # noqa: E402,F401  (adds its shapes to the rasteriser)

HERE = make_icons.HERE
WHITE = make_icons.WHITE
ACCENT = make_icons.ACCENT

BLUE = (29, 73, 123, 255)
PALE = (210, 210, 210, 255)
SLATE = (70, 74, 80, 255)
FILM = (120, 124, 130, 255)
SHADE = (0, 0, 0, 110)


def selected_mark():
    # A filled blue disc with a white tick, ringed white so it shows on any picture.
    return [(WHITE, [("disc", 11, 11, 11)]), (BLUE, [("disc", 11, 11, 9)]),
            (WHITE, [("stroke", 2.4, [(6, 11.5), (9.5, 15), (16, 7.5)])])]


def placeholder(w, h):
    # A grey frame with a film-camera sign in the middle.
    cx, cy = w / 2, h / 2
    return [(SLATE, [("rect", 0, 0, w, h)]),
            (FILM, [("rrect", cx - 16, cy - 11, 26, 22, 4), ("poly", [(cx + 12, cy - 4), (cx + 20, cy - 9), (cx + 20, cy + 9), (cx + 12, cy + 4)])])]


def photo_mark():
    # A small landscape picture: a frame, a sun and a hill.
    return [(WHITE, [("rrect_ring", 1.5, 1, 1, 16, 12, 2), ("disc", 6, 5, 1.8),
                     ("poly", [(2.5, 12), (8, 6.5), (11, 9.5), (13, 7.5), (16.5, 12)])])]


def long_mark():
    # A tall picture: a narrow frame with three lines.
    return [(WHITE, [("rrect_ring", 1.5, 4, 1, 10, 16, 2), ("stroke", 1.4, [(6.5, 6), (11.5, 6)]),
                     ("stroke", 1.4, [(6.5, 9.5), (11.5, 9.5)]), ("stroke", 1.4, [(6.5, 13), (11.5, 13)])])]


def strip():
    return [(SHADE, [("rect", 0, 0, 20, 20)])]


def no_file():
    # An empty card: a memory-card outline with a line through its middle.
    return [(PALE, [("rrect_ring", 4, 30, 12, 60, 76, 8), ("poly", [(30, 28), (46, 12), (50, 16), (34, 32)]),
                    ("stroke", 4, [(44, 56), (76, 56)])])]


def no_connect():
    # A broken link: two chain links apart and a slash.
    return [(PALE, [("capsule_ring", 4, 22, 60, 46, 36, 14), ("capsule_ring", 4, 74, 40, 98, 16, 14)]),
            (PALE, [("stroke", 4, [(48, 20), (72, 80)])])]


def bubble(w):
    # A dark rounded box with a pointer under its middle.
    return [((30, 30, 30, 220), [("rrect", 0, 0, w, 24, 5), ("poly", [(w / 2 - 6, 24), (w / 2 + 6, 24), (w / 2, 31)])])]


def edit_button(colour):
    # A pencil over a line.
    return [(colour, [("poly", [(6, 18), (17, 7), (20, 10), (9, 21), (5, 22)]), ("stroke", 1.6, [(4, 25), (22, 25)])])]


def bin_button(colour):
    # A waste bin: lid, handle and a body with two ribs.
    return [(colour, [("rect", 14, 15, 21, 3), ("rect", 21, 12, 7, 3), ("rrect", 16, 19, 17, 19, 2)]),
            ((243, 243, 243, 255), [("stroke", 1.5, [(21.5, 22), (21.5, 35)]), ("stroke", 1.5, [(27.5, 22), (27.5, 35)])])]


ICONS = {
    "camera_loop_video_edit_nor": ((26, 28), edit_button(BLUE)),
    "camera_loop_video_edit_pre": ((26, 28), edit_button((29, 73, 123, 140))),
    "camera_loop_delete_normal": ((49, 49), bin_button(BLUE)),
    "camera_loop_delete_select": ((49, 49), bin_button((29, 73, 123, 140))),
    "camera_loop_delete_dis": ((49, 49), bin_button((180, 180, 180, 255))),
    "camera_video_selected": ((22, 22), selected_mark()),
    "camera_highlight_video_placeholder": ((160, 90), placeholder(160, 90)),
    "camera_loop_video_placeholder": ((120, 120), placeholder(120, 120)),
    "pic": ((18, 14), photo_mark()),
    "longpic": ((18, 18), long_mark()),
    "camera_loop_video_thumb": ((20, 20), strip()),
    "car_camera_no_file": ((120, 100), no_file()),
    "car_camera_no_connect": ((120, 100), no_connect()),
    "qipao_long": ((120, 32), bubble(120)),
    "qipao_short": ((60, 32), bubble(60)),
}


def main():
    make_icons.draw_icon_set(ICONS, HERE, sys.argv[1:], processes=2)


if __name__ == "__main__":
    main()
