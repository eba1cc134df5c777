#!/usr/bin/env python3
"""Draws the live view's pictures as PNG files next to this script (@2x and @3x).

The same flat shapes, colours and rasteriser as make_icons.py, with a few more kinds of
shape: filled and outlined rounded rectangles, arcs with round caps, rings around a segment
and filled polygons. Run it again after changing a shape; the PNGs are committed.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402

HERE = make_icons.HERE
WHITE = make_icons.WHITE
ACCENT = make_icons.ACCENT
DARK = (151, 13, 53, 255)       # the darker red of the failed connection states
NAVY = (29, 73, 123, 255)       # the title colour of the app's blue text buttons
GREY = (200, 200, 200, 255)
FAINT = (255, 255, 255, 90)

_base_covered = make_icons.covered


def rrect_distance(x, y, rx, ry, w, h, r):
    """Signed distance from a rounded rectangle (negative inside)."""
    qx = abs(x - (rx + w / 2)) - (w / 2 - r)
    qy = abs(y - (ry + h / 2)) - (h / 2 - r)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def in_arc(angle, a0, a1):
    span = (a1 - a0) % 360.0 or 360.0
    return (angle - a0) % 360.0 <= span


def covered(shape, x, y):
    kind = shape[0]
    if kind == "rect":  # ("rect", x, y, w, h)
        _, rx, ry, w, h = shape
        return rx <= x <= rx + w and ry <= y <= ry + h
    if kind == "rrect":  # ("rrect", x, y, w, h, radius)
        return rrect_distance(x, y, *shape[1:]) <= 0
    if kind == "rrect_ring":  # ("rrect_ring", width, x, y, w, h, radius): the outline centred on the edge
        return abs(rrect_distance(x, y, *shape[2:])) <= shape[1] / 2
    if kind == "arc":  # ("arc", width, cx, cy, r, a0, a1): degrees clockwise from the right (y points down)
        _, width, cx, cy, r, a0, a1 = shape
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) <= width / 2 and in_arc(math.degrees(math.atan2(y - cy, x - cx)), a0, a1):
            return True
        for a in (a0, a1):  # round caps
            ex, ey = cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a))
            if math.hypot(x - ex, y - ey) <= width / 2:
                return True
        return False
    if kind == "capsule_ring":  # ("capsule_ring", width, ax, ay, bx, by, r): a chain link
        _, width, ax, ay, bx, by, r = shape
        return abs(make_icons.segment_distance(x, y, ax, ay, bx, by) - r) <= width / 2
    if kind == "poly":  # ("poly", [(x, y), ...]): filled, even-odd
        points = shape[1]
        inside = False
        for i in range(len(points)):
            (x0, y0), (x1, y1) = points[i - 1], points[i]
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                inside = not inside
        return inside
    return _base_covered(shape, x, y)


make_icons.covered = covered


def wifi_fan(cx, cy, radii, width, dot, lit=None, faint=FAINT, colour=WHITE):
    """The Wi-Fi sign: a dot and arcs above it; `lit` arcs (all by default) in colour, the rest faint."""
    lit = len(radii) if lit is None else lit
    bright = [("disc", cx, cy, dot)] + [("arc", width, cx, cy, r, 225, 315) for r in radii[:lit]]
    dim = [("arc", width, cx, cy, r, 225, 315) for r in radii[lit:]]
    return [(faint, dim), (colour, bright)] if dim else [(colour, bright)]


def camera_glyph(x, y, w, h, body, lens_hole):
    """A small photo camera: body with a bump on top and a lens."""
    cx, cy = x + w / 2, y + h / 2 + 2
    return [(body, [("rrect", x, y + 5, w, h - 5, 4), ("rrect", cx - w * 0.2, y, w * 0.4, 8, 2)]),
            (lens_hole, [("disc", cx, cy, h * 0.3)]),
            (body, [("disc", cx, cy, h * 0.16)])]


def with_alpha(colour, alpha):
    return colour[:3] + (alpha,)


def loading_frame(n):
    # Frame 1 is the full sign (also the picture of the not-on-the-camera's-Wi-Fi state);
    # then the sign builds up from the dot, one arc every four frames.
    lit = 3 if n == 1 or n >= 13 else (n - 1) // 4
    return ((110, 90), wifi_fan(55, 78, [24, 44, 64], 9, 7, lit=lit))


def question_mark(colour):
    return [(colour, [("arc", 1.8, 10, 10, 9, 0, 360),
                      ("arc", 1.9, 10, 7.6, 3.3, 180, 60),
                      ("stroke", 1.9, [(11.65, 10.46), (10, 12.2)]),
                      ("disc", 10, 15.2, 1.25)])]


def recording_button(fill, glyph_hole):
    return [(fill, [("disc", 44, 44, 44)]), (WHITE, [("arc", 2.5, 44, 44, 37, 0, 360)])] + \
        camera_glyph(26, 28, 36, 32, WHITE, glyph_hole)


def wifilink(fill, retry):
    layers = [(fill, [("disc", 75, 75, 75)])]
    if retry:
        # A circular arrow around a small sign.
        layers.append((WHITE, [("arc", 8, 75, 75, 46, 300, 240),
                               ("poly", [(88.5, 29.7), (105.6, 28.0), (95.6, 45.4)])]))
        layers += wifi_fan(75, 88, [13, 24], 6, 4.5)
    else:
        layers += wifi_fan(75, 102, [20, 37, 54], 9, 7)
    return ((150, 150), layers)


def go_button(fill):
    return ((240, 44), [(fill, [("rrect", 0, 0, 240, 44, 22)]),
                        (WHITE, [("stroke", 2.6, [(211, 15), (218, 22), (211, 29)])])])


ICONS = {
    # Header of the connection panel (normal and failed states).
    "root_navbar_bg_red": ((375, 64), [(ACCENT, [("rect", 0, 0, 375, 64)]),
                                       ((200, 16, 68, 255), [("rect", 0, 63.5, 375, 0.5)])]),
    "root_navbar_bg_red2": ((375, 64), [(DARK, [("rect", 0, 0, 375, 64)]),
                                        ((120, 10, 42, 255), [("rect", 0, 63.5, 375, 0.5)])]),
    # The failed states' pictures: the sign with a cross, and a broken chain.
    "icon_link_wrong": ((110, 90), wifi_fan(48, 80, [22, 40, 58], 9, 7) +
                        [(WHITE, [("disc", 88, 62, 16)]),
                         (DARK, [("stroke", 3.5, [(82, 56), (94, 68)]), ("stroke", 3.5, [(94, 56), (82, 68)])])]),
    "icon_linkbreak": ((100, 100), [(WHITE, [("capsule_ring", 6, 18, 82, 36, 64, 11),
                                             ("capsule_ring", 6, 64, 36, 82, 18, 11),
                                             ("stroke", 4, [(47, 41), (43, 31)]), ("stroke", 4, [(53, 59), (57, 69)]),
                                             ("stroke", 4, [(41, 47), (31, 45)]), ("stroke", 4, [(59, 53), (69, 55)])])]),
    # The phone's Wi-Fi settings with the camera's network chosen (no words: one picture serves every language).
    "wifi_setting_photo": ((220, 120), [
        (GREY, [("rrect", 0, 0, 220, 120, 10)]),
        (WHITE, [("rrect", 1, 1, 218, 118, 9)]),
    ] + wifi_fan(18, 32, [6.5, 12], 2.6, 2.4, colour=(0, 122, 255, 255)) + [
        ((120, 120, 120, 255), [("rrect", 34, 21, 60, 8, 4)]),
        ((76, 217, 100, 255), [("rrect", 170, 15, 36, 20, 10)]),
        (WHITE, [("disc", 196, 25, 8.5)]),
        ((225, 225, 225, 255), [("rect", 12, 45, 196, 1), ("rect", 12, 80, 196, 1)]),
        ((0, 122, 255, 255), [("stroke", 2.6, [(12, 62), (16, 67), (24, 57)])]),
        (ACCENT, [("rrect", 34, 58, 90, 8, 4)]),
        ((170, 170, 170, 255), [("rrect", 34, 94, 70, 8, 4)]),
    ] + wifi_fan(196, 70, [5.5, 10], 2.2, 2, colour=ACCENT) + wifi_fan(196, 106, [5.5, 10], 2.2, 2, colour=(170, 170, 170, 255))),
    # The panel's main button: go (normal, pressed) and the background of the Wi-Fi name.
    "icon_btn_go_nor": go_button(ACCENT),
    "icon_btn_go_pre": go_button(DARK),
    "icon_ssid_bg": ((240, 44), [(GREY, [("rrect", 0, 0, 240, 44, 22)]), (WHITE, [("rrect", 1, 1, 238, 42, 21)])]),
    # The stream view: its picture before the first frame and the snapshot tip bar's button.
    "car_camera_deault_preview": ((120, 80), [
        ((70, 70, 70, 255), [("rrect_ring", 4, 10, 20, 100, 50, 10), ("rrect", 48, 8, 24, 10, 3),
                             ("arc", 4, 60, 45, 15, 0, 360), ("disc", 60, 45, 6)]),
        (ACCENT, [("disc", 96, 30, 3)])]),
    "camera_show_detail_button_bg": ((82, 32), [(ACCENT, [("rrect", 0, 0, 82, 32, 16)])]),
    # The full-screen capture button: ready, and pressed or saving.
    "camera_snapshot_nor": ((70, 70), [(WHITE, [("arc", 4, 35, 35, 32, 0, 360)]),
                                       (with_alpha(WHITE, 230), [("disc", 35, 35, 26)])] +
                           camera_glyph(23, 24, 24, 20, ACCENT, WHITE)),
    "camera_record_pre": ((70, 70), [(WHITE, [("arc", 4, 35, 35, 32, 0, 360)]), (ACCENT, [("disc", 35, 35, 26)])]),
    # The control panel's snapshot button: normal, pressed, disabled.
    "icon_btn_recording_nor": ((88, 88), recording_button(ACCENT, ACCENT)),
    "icon_btn_recording_pre": ((88, 88), recording_button(DARK, DARK)),
    "icon_btn_recording_disable": ((88, 88), recording_button(GREY, GREY)),
    # The GPS banner's location pin (the hole shows the banner's grey).
    "gps": ((16, 16), [(WHITE, [("disc", 8, 6.5, 5.5), ("poly", [(3.2, 9.2), (12.8, 9.2), (8, 15.5)])]),
                       ((178, 178, 178, 255), [("disc", 8, 6.5, 2.2)])]),
    # The not-connected overlay: the big Wi-Fi button (plain and retry) and the tutorial button's mark.
    "icon_wifilink_nor": wifilink(ACCENT, False),
    "icon_wifilink_pre": wifilink(DARK, False),
    "icon_wifilink_try_nor": wifilink(ACCENT, True),
    "icon_wifilink_try_pre": wifilink(DARK, True),
    "guide_ic_wenhao_nor_": ((20, 20), question_mark(NAVY)),
    "guide_ic_wenhao_pre_": ((20, 20), question_mark(with_alpha(NAVY, 153))),
}
for _n in range(1, 17):
    ICONS["wifi_loading%d" % _n] = loading_frame(_n)


def main():
    make_icons.draw_icon_set(ICONS, HERE, sys.argv[1:], processes=4)


if __name__ == "__main__":
    main()
