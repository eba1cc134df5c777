#!/usr/bin/env python3
"""Draws the settings tab's guide pictures as @2x PNG files next to this script.

The paged guides' pages (connection, driver assistance, installation), the install-guide list's
header, the overlay cards, the frequent questions' tiles, the social account guides' pages,
and the buttons of those screens: flat shapes of the dash camera,
the phone, the windscreen and Wi-Fi, in the app's colours, filled span by span with the shapes
of make_launch_pictures.py. The pictures carry no text (the screens put the localized texts
under them), so every language shares them. Run it again after changing a shape; the PNGs are
committed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons  # noqa: E402
from make_launch_pictures import camera, disc, phone, rect, ring, rrect, wifi  # noqa: E402

HERE = make_icons.HERE
WHITE = (255, 255, 255)
NAVY = (29, 73, 123)
ACCENT = (230, 20, 80)
SKY = (90, 170, 219)
GREEN = (40, 150, 120)
ORANGE = (245, 150, 40)
GREY = (233, 233, 233)
DARK = (60, 66, 76)


def draw(name, size, background, layers, scale=2):
    """size in points; shapes in pixels of the @2x picture. background: (top, bottom) or None."""
    w, h = size[0] * scale, size[1] * scale
    rows = []
    for row in range(h):
        if background is None:
            buf = bytearray(4 * w)
        else:
            t = row / max(1, h - 1)
            colour = tuple(int(round(a + (b - a) * t)) for a, b in zip(*background))
            buf = bytearray(bytes(colour + (255,)) * w)
        for colour, shapes in layers:
            pixel = bytes(colour + (255,))
            for shape in shapes:
                for a, b in shape(row):
                    x0, x1 = max(0, int(round(a))), min(w, int(round(b)))
                    if x1 > x0:
                        buf[x0 * 4:x1 * 4] = pixel * (x1 - x0)
        rows.append(bytes(buf))
    make_icons.write_png(os.path.join(HERE, name + "@2x.png"), w, h, rows)


def windscreen(w, h):
    """A windscreen's frame at the top of the picture, the mirror under it."""
    return [(DARK, [rrect(0.08 * w, 0.06 * h, 0.84 * w, 0.12 * h, 18)]),
            (DARK, [rect(0.47 * w, 0.18 * h, 0.06 * w, 0.1 * h)]),
            (DARK, [rrect(0.3 * w, 0.27 * h, 0.4 * w, 0.1 * h, 14)])]


def arrow_right(x, y, s, colour):
    return [(colour, [rect(x, y - 0.12 * s, 0.7 * s, 0.24 * s)] +
             [(lambda row, x=x, y=y, s=s: [(x + 0.6 * s, x + 0.6 * s + max(0.0, 0.5 * s - abs(row + 0.5 - y)))]
               if abs(row + 0.5 - y) < 0.5 * s else [])])]


def cross(x, y, s, colour):
    """An X: two thick diagonals."""
    def spans(row):
        d = row + 0.5 - y
        if abs(d) > s:
            return []
        t = 0.18 * s
        return [(x + d - t, x + d + t), (x - d - t, x - d + t)]
    return [(colour, [spans])]


def tick(x, y, s, colour):
    def spans(row):
        d = row + 0.5 - y
        out = []
        if -0.2 * s <= d <= 0.5 * s:
            out.append((x - 0.5 * s + d, x - 0.2 * s + d))
        if -0.8 * s <= d <= 0.5 * s:
            out.append((x + 0.3 * s - d - 0.3 * s, x + 0.6 * s - d - 0.3 * s))
        return out
    return [(colour, [spans])]


# --- Guide pages: 260 x 220 points standing on the grey area. ---
PAGE = (260, 220)
PW, PH = PAGE[0] * 2, PAGE[1] * 2


def page(name, layers):
    draw(name, PAGE, None, layers)


def pages():
    # Connection: press the camera's key; open the phone's Wi-Fi; choose the camera's network.
    page("guide_image_1", camera(PW / 2, PH / 2 + 20, 90, NAVY, WHITE) + [(ACCENT, [disc(PW / 2 + 150, PH / 2 - 100, 26)])])
    page("user_guide_image_1", wifi(PW / 2, PH / 2 + 60, 150, SKY) + phone(PW / 2, PH / 2 + 130, 50, NAVY, WHITE))
    page("guide_image_3", phone(PW / 2, PH / 2, 120, NAVY, WHITE) +
         [(SKY, [rect(PW / 2 - 80, PH / 2 - 110 + i * 60, 160, 34) for i in range(3)])] +
         [(ACCENT, [rect(PW / 2 - 80, PH / 2 - 50, 160, 34)])])
    page("guide_cheji_", camera(PW / 2, PH / 2, 100, NAVY, WHITE))
    page("guide_iphone_1", phone(PW / 2, PH / 2, 120, NAVY, GREEN))
    # Driver assistance: the right place, a wrong one, it at work, what disturbs it.
    page("guide_adas_1", windscreen(PW, PH) + camera(PW / 2, PH * 0.5, 50, NAVY, WHITE) + tick(PW * 0.8, PH * 0.75, 60, GREEN))
    page("guide_adas_2", windscreen(PW, PH) + camera(PW * 0.2, PH * 0.7, 50, NAVY, WHITE) + cross(PW * 0.8, PH * 0.75, 50, ACCENT))
    page("guide_adas_3", [(DARK, [lambda row: [(PW / 2 - 30 - row * 0.4, PW / 2 + 30 + row * 0.4)] if row > PH * 0.3 else []]),
                          (WHITE, [rect(PW / 2 - 6, PH * 0.35 + i * 60, 12, 34) for i in range(4)]),
                          (ORANGE, [rrect(PW / 2 - 60, PH * 0.4, 120, 70, 16)]),
                          (GREEN, [rect(40, PH - 40, PW - 80, 16)])])
    page("guide_adas_4", [(SKY, [disc(PW * 0.3, PH * 0.35, 60)]), (DARK, [rect(0, PH * 0.7, PW, PH * 0.3)]),
                          (WHITE, [disc(PW * 0.7, PH * 0.35, 40), disc(PW * 0.78, PH * 0.3, 46), disc(PW * 0.86, PH * 0.36, 36)]),
                          (SKY, [rect(PW * 0.2 + i * 70, PH * 0.5 + (i % 2) * 20, 6, 40) for i in range(6)])])
    # Installation: clean the glass, stick the mount, route the cable, power on.
    page("guide_install_1", windscreen(PW, PH) + [(SKY, [rrect(PW * 0.35, PH * 0.5, PW * 0.3, PH * 0.3, 20)]),
                                                   (WHITE, [rect(PW * 0.4, PH * 0.55 + i * 30, PW * 0.2, 10) for i in range(3)])])
    page("guide_install_2", windscreen(PW, PH) + camera(PW / 2, PH * 0.55, 60, NAVY, WHITE) + arrow_right(PW * 0.15, PH * 0.55, 70, ACCENT))
    page("guide_install_3", windscreen(PW, PH) + camera(PW / 2, PH * 0.45, 40, NAVY, WHITE) +
         [(DARK, [rect(PW / 2 + 60, PH * 0.45, 10, PH * 0.1), rect(PW / 2 + 60, PH * 0.55 - 10, PW * 0.35, 10),
                  rect(PW * 0.92, PH * 0.55, 10, PH * 0.4)])])
    page("guide_install_4", camera(PW / 2, PH / 2, 90, NAVY, WHITE) + [(GREEN, [ring(PW / 2 + 160, PH / 2 - 90, 30, 10)]),
                                                                       (GREEN, [rect(PW / 2 + 155, PH / 2 - 135, 10, 45)])])


def backgrounds_and_buttons():
    draw("guide_bj_", (375, 667), ((250, 250, 250), (233, 233, 233)), [])
    draw("guide_icon_btn_bg_nor", (200, 44), None, [(SKY, [rrect(0, 0, 400, 88, 44)])])
    draw("guide_icon_btn_bg_pre", (200, 44), None, [(NAVY, [rrect(0, 0, 400, 88, 44)])])
    for name, colour in (("guide_ic_back_nor_", NAVY), ("guide_ic_back_pre_", SKY)):
        draw(name, (30, 30), None, [(colour, [lambda row: [(22 + abs(row + 0.5 - 30) * 0.8, 30 + abs(row + 0.5 - 30) * 0.8)]
                                              if 10 <= row < 50 else []])])
    draw("install_header_pic", (375, 160), ((37, 99, 170), (16, 42, 82)),
         windscreen(750, 320) + camera(375, 190, 60, WHITE, NAVY) + [(ACCENT, [rect(0, 300, 750, 20)])])
    for name, colour in (("ic_x_nor", (150, 150, 150)), ("ic_x_pre", DARK)):
        draw(name, (25, 25), None, cross(25, 25, 12, colour))
    draw("btn_nor", (250, 35), None, [(SKY, [rrect(0, 0, 500, 70, 35)])])
    draw("btn_pre", (250, 35), None, [(NAVY, [rrect(0, 0, 500, 70, 35)])])
    draw("camera_guiding_image", (200, 150), None, camera(200, 150, 70, WHITE, NAVY) + wifi(330, 90, 60, SKY))
    draw("camera_guiding_help_normal", (22, 22), None, [(WHITE, [ring(22, 22, 17, 5)]), (WHITE, [disc(22, 32, 3), rect(19, 12, 6, 14)])])


def cards():
    """The overlays' cards: 315 x 400 points, white with the picture in the upper part."""
    size = (315, 400)
    cw, ch = size[0] * 2, size[1] * 2
    bodies = [camera(cw / 2, ch * 0.45, 90, NAVY, WHITE),
              windscreen(cw, ch) + camera(cw / 2, ch * 0.5, 60, NAVY, WHITE),
              wifi(cw / 2, ch * 0.5, 150, SKY) + phone(cw / 2, ch * 0.62, 50, NAVY, WHITE),
              [(NAVY, [disc(cw / 2, cw / 2 + 20, 90)])] + arrow_right(cw / 2 - 35, cw / 2 + 20, 90, WHITE)]
    for i, body in enumerate(bodies):
        draw("install_guiding_%d" % (i + 1) if i < 3 else "install_guiding4_pic", size, ((250, 250, 250), (250, 250, 250)), body)
    adas = [windscreen(cw, ch) + camera(cw / 2, ch * 0.5, 60, NAVY, WHITE) + tick(cw * 0.8, ch * 0.7, 70, GREEN),
            [(DARK, [lambda row: [(cw / 2 - 40 - row * 0.35, cw / 2 + 40 + row * 0.35)] if row > ch * 0.3 else []]),
             (ORANGE, [rrect(cw / 2 - 80, ch * 0.45, 160, 90, 20)])],
            [(SKY, [disc(cw * 0.3, ch * 0.35, 70)]), (DARK, [rect(0, ch * 0.7, cw, ch * 0.3)])]]
    for i, body in enumerate(adas):
        draw("adas_guiding_%d" % (i + 1), size, ((250, 250, 250), (250, 250, 250)), body)


def icon(name, layers, size=40):
    draw(name, (size, size), None, layers)


def faq_and_social():
    """The frequent questions' tiles and logo, the about screen's logo and the social guides."""
    c = 40  # the centre of a 40-point icon, in pixels
    icon("icon_carcamera", camera(c, c + 6, 18, NAVY, WHITE))
    icon("icon_gujianshengji", [(NAVY, [ring(c, c, 30, 6)]), (NAVY, [rect(c - 4, c - 10, 8, 28)])] +
         [(NAVY, [lambda row: [(c - (row - (c - 24)) * 0.9, c + (row - (c - 24)) * 0.9)] if c - 24 <= row < c - 6 else []])])
    icon("icon_link", [(NAVY, [ring(c - 12, c, 14, 6), ring(c + 12, c, 14, 6)])])
    icon("icon_recording_2", [(NAVY, [ring(c, c, 30, 6)]), (ACCENT, [disc(c, c, 14)])])
    icon("icon_sd", [(NAVY, [rrect(c - 22, c - 30, 44, 60, 6)]), (WHITE, [rect(c - 14 + i * 8, c - 26, 4, 12) for i in range(4)])])
    icon("icon_gongdian.", [(NAVY, [rrect(c - 18, c - 12, 36, 30, 6), rect(c - 12, c - 28, 6, 16), rect(c + 6, c - 28, 6, 16),
                                    rect(c - 3, c + 18, 6, 18)])])
    icon("icon_gongju-1", [(NAVY, [lambda row: [(row - 8, row + 4)] if 14 <= row < 66 else []]),
                           (NAVY, [ring(c + 20, c - 20, 10, 6)])])
    icon("icon_other", [(NAVY, [disc(c - 22, c, 6), disc(c, c, 6), disc(c + 22, c, 6)])])
    draw("icon_vizazu", (120, 40), None, [(WHITE, [rrect(0, 8, 240, 64, 32)])] + camera(60, 40, 12, NAVY, WHITE) +
         [(NAVY, [rect(100 + i * 34, 28, 22, 24) for i in range(4)])])
    # Fits a 44-point list row with room above and below.
    draw("kestro-logo", (30, 30), None, [(NAVY, [disc(30, 30, 29)])] + camera(30, 33, 12, WHITE, NAVY))
    draw("next-step_nor", (275, 44), None, [(ACCENT, [rrect(0, 0, 550, 88, 44)])])
    draw("next-step_pre", (275, 44), None, [((150, 10, 50), [rrect(0, 0, 550, 88, 44)])])
    draw("wechat_guiding_close", (30, 30), None, cross(30, 30, 14, (120, 120, 120)))
    size = (275, 300)
    w, h = size[0] * 2, size[1] * 2
    screens = {
        "wechat_guiding1": [(GREEN, [rect(w / 2 - 120, h * 0.25 + i * 70, 240, 40) for i in range(3)])],
        "wechat_guiding2": [(WHITE, [rrect(w / 2 - 120, h * 0.22, 240, 40, 20)]), (GREEN, [rect(w / 2 - 110, h * 0.35, 220, 60)])],
        "wechat_guiding3": [(GREEN, [rrect(w / 2 - 90, h * 0.5, 180, 50, 25)])],
        "facebook_guiding1": [(WHITE, [rrect(w / 2 - 120, h * 0.22, 240, 40, 20)]), ((59, 89, 152), [rect(w / 2 - 110, h * 0.35, 220, 60)])],
        "facebook_guiding2": [((59, 89, 152), [rrect(w / 2 - 90, h * 0.5, 180, 50, 25)])],
    }
    for name, content in screens.items():
        draw(name, size, None, phone(w / 2, h / 2, 170, NAVY, (235, 240, 245)) + content)


if __name__ == "__main__":
    pages()
    backgrounds_and_buttons()
    cards()
    faq_and_social()
