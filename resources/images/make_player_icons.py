#!/usr/bin/env python3
"""Draws the video player's pictures as PNG files next to this script (@2x and @3x).

The player's play and pause buttons, share and full-screen buttons, the bar's exit button and
the slider's knob, the white bin of a detail screen's navigation bar, the picture shown over a
video that cannot be played ("video_background.jpg", @2x only, a JPEG made from the drawn PNG
with ffmpeg), and the spare media tool bar's download, play and stop buttons. Same shapes and
rasteriser as make_live_icons.py. Run it again after changing a shape; the pictures are committed.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402
import make_live_icons  # noqa: E402,F401  (adds its shapes to the rasteriser)

HERE = make_icons.HERE
WHITE = make_icons.WHITE
PRESSED = (255, 255, 255, 150)
BLUE = (29, 73, 123, 255)
BLUE_PRESSED = (29, 73, 123, 140)
DARK = (40, 40, 40, 255)
FILM = (95, 95, 95, 255)


def play_button(colour):
    # A ring round a triangle pointing right.
    return [(colour, [("arc", 2.5, 30, 30, 27, 0, 360), ("poly", [(24, 18), (24, 42), (43, 30)])])]


def pause_button(colour):
    # A ring round two bars.
    return [(colour, [("arc", 2.5, 30, 30, 27, 0, 360), ("rrect", 21, 19, 6, 22, 1.5), ("rrect", 33, 19, 6, 22, 1.5)])]


def share_button(colour):
    # An open box with an arrow rising out of it.
    return [(colour, [("stroke", 2, [(10, 12), (7, 12), (7, 27), (23, 27), (23, 12), (20, 12)]),
                      ("stroke", 2, [(15, 19), (15, 3)]), ("stroke", 2, [(10, 8), (15, 3), (20, 8)])])]


def corners(size, inset, arm, width, inward):
    # Four corner brackets; inward ones point at the middle (leaving full screen).
    a, b = inset, size - inset
    if not inward:
        return [("stroke", width, [(a, a + arm), (a, a), (a + arm, a)]),
                ("stroke", width, [(b - arm, a), (b, a), (b, a + arm)]),
                ("stroke", width, [(a, b - arm), (a, b), (a + arm, b)]),
                ("stroke", width, [(b - arm, b), (b, b), (b, b - arm)])]
    m1, m2 = a + arm, b - arm
    return [("stroke", width, [(a, m1), (m1, m1), (m1, a)]),
            ("stroke", width, [(m2, a), (m2, m1), (b, m1)]),
            ("stroke", width, [(a, m2), (m1, m2), (m1, b)]),
            ("stroke", width, [(b, m2), (m2, m2), (m2, b)])]


def full_screen(colour):
    return [(colour, corners(30, 5, 7, 2, False))]


def exit_full_screen(colour):
    return [(colour, corners(22, 3, 6, 2, True))]


def knob():
    # A white dot with a soft dark edge, so it shows on the white track.
    return [((0, 0, 0, 60), [("disc", 7, 7.5, 6.5)]), (WHITE, [("disc", 7, 7, 5.5)])]


def white_bin():
    return [(WHITE, [("rect", 4, 5, 14, 2), ("rect", 8.5, 3, 5, 2), ("rrect", 5.5, 8, 11, 12, 1.5)]),
            ((28, 28, 28, 255), [("stroke", 1.2, [(9, 10.5), (9, 17.5)]), ("stroke", 1.2, [(13, 10.5), (13, 17.5)])])]


def video_background():
    # A dark frame with a struck-through film camera in the middle.
    w, h = 320, 180
    cx, cy = w / 2, h / 2
    return [(DARK, [("rect", 0, 0, w, h)]),
            (FILM, [("rrect", cx - 30, cy - 18, 44, 36, 6),
                    ("poly", [(cx + 18, cy - 6), (cx + 32, cy - 15), (cx + 32, cy + 15), (cx + 18, cy + 6)])]),
            ((150, 150, 150, 255), [("stroke", 4, [(cx - 38, cy + 28), (cx + 38, cy - 28)])])]


def download_button(colour):
    # An arrow down into a tray.
    return [(colour, [("stroke", 3, [(24.5, 12), (24.5, 29)]), ("stroke", 3, [(17, 22), (24.5, 29.5), (32, 22)]),
                      ("stroke", 3, [(13, 30), (13, 36), (36, 36), (36, 30)])])]


def media_play(colour):
    return [(colour, [("poly", [(18, 13), (18, 36), (37, 24.5)])])]


def media_stop(colour):
    return [(colour, [("rrect", 16, 14, 6, 21, 1.5), ("rrect", 27, 14, 6, 21, 1.5)])]


ICONS = {
    "icon_play": ((60, 60), play_button(WHITE)),
    "icon_play_pre": ((60, 60), play_button(PRESSED)),
    "icon_stop": ((60, 60), pause_button(WHITE)),
    "icon_stop_pre": ((60, 60), pause_button(PRESSED)),
    "icon_share_nor": ((30, 30), share_button(WHITE)),
    "icon_share_pre": ((30, 30), share_button(PRESSED)),
    "icon_full_screen_nor": ((30, 30), full_screen(WHITE)),
    "icon_full_screen_pre": ((30, 30), full_screen(PRESSED)),
    "ic_fullscreen_exit_nor_": ((22, 22), exit_full_screen(WHITE)),
    "ic_fullscreen_exit_pre_": ((22, 22), exit_full_screen(PRESSED)),
    "ic_point_": ((14, 14), knob()),
    "icon_delete_nor": ((22, 22), white_bin()),
    "camera_video_download_normal": ((49, 49), download_button(BLUE)),
    "camera_video_download_select": ((49, 49), download_button(BLUE_PRESSED)),
    "car_camera_media_play": ((49, 49), media_play(BLUE)),
    "car_camera_media_stop": ((49, 49), media_stop(BLUE)),
}


def draw_video_background():
    w, h, rows = make_icons.render((320, 180), video_background(), 2)
    png = os.path.join(HERE, "video_background@2x.tmp.png")
    make_icons.write_png(png, w, h, rows)
    try:
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", png, "-q:v", "3",
                        os.path.join(HERE, "video_background@2x.jpg")], check=True)
    finally:
        os.remove(png)
    print("video_background@2x.jpg")


def main():
    names = sys.argv[1:]
    icons = [n for n in names if n != "video_background"]
    if icons or not names:
        make_icons.draw_icon_set(ICONS, HERE, icons or None, processes=2)
    if not names or "video_background" in names:
        draw_video_background()


if __name__ == "__main__":
    main()
