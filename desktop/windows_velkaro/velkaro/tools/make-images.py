#!/usr/bin/env python3
"""Draws the program's pictures as PNG files: make-images.py <output folder>.

Writes <out>/Themes/images/ (the About form's logo and close button) and <out>/Image/ (the device list's
and the system menu's icons, and in scrollbar/ the skinned scroll bar's pictures named by their resource ids). Everything is drawn here from simple shapes; no picture comes from elsewhere.
"""
import math
import os
import struct
import sys
import zlib


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def blend(self, x, y, rgba, cover):
        if not (0 <= x < self.w and 0 <= y < self.h) or cover <= 0:
            return
        r, g, b, a = rgba
        a = a * min(cover, 1.0) / 255.0
        R, G, B, A = self.px[y][x]
        A0 = A / 255.0
        out_a = a + A0 * (1 - a)
        if out_a <= 0:
            return
        mix = lambda c, C: int(round((c * a + C * A0 * (1 - a)) / out_a))
        self.px[y][x] = (mix(r, R), mix(g, G), mix(b, B), int(round(out_a * 255)))

    def shape(self, inside, rgba):
        # 4x4 supersampling for smooth edges.
        for y in range(self.h):
            for x in range(self.w):
                n = sum(inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4) for i in range(4) for j in range(4))
                if n:
                    self.blend(x, y, rgba, n / 16.0)

    def circle(self, cx, cy, r, rgba):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, rgba)

    def rrect(self, x0, y0, x1, y1, rad, rgba):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            dx = max(x0 + rad - x, 0, x - (x1 - rad))
            dy = max(y0 + rad - y, 0, y - (y1 - rad))
            return dx * dx + dy * dy <= rad * rad
        self.shape(inside, rgba)

    def line(self, ax, ay, bx, by, width, rgba):
        def inside(x, y):
            vx, vy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
            px, py = ax + t * vx, ay + t * vy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
        self.shape(inside, rgba)

    def poly(self, pts, rgba):
        def inside(x, y):
            c = False
            for i in range(len(pts)):
                (x1, y1), (x2, y2) = pts[i], pts[i - 1]
                if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                    c = not c
            return c
        self.shape(inside, rgba)

    def save(self, path):
        raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)
        chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
        data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


BLUE, WHITE, GREY, ORANGE, GREEN = (31, 111, 209, 255), (255, 255, 255, 255), (150, 156, 166, 255), (243, 159, 59, 255), (46, 170, 90, 255)


def close_button(fill):
    c = Canvas(24, 24)
    if fill:
        c.circle(12, 12, 11, fill)
    c.line(7, 7, 17, 17, 2.2, WHITE)
    c.line(17, 7, 7, 17, 2.2, WHITE)
    return c


def logo():
    c = Canvas(64, 64)
    c.rrect(2, 2, 62, 62, 14, BLUE)
    c.rrect(14, 18, 50, 42, 3, WHITE)          # a screen
    c.rrect(17, 21, 47, 39, 2, BLUE)
    c.rrect(28, 44, 36, 48, 1, WHITE)          # its foot
    c.rrect(22, 48, 42, 51, 1.5, WHITE)
    for r in (6, 11):                          # waves of the wireless projection
        c.shape(lambda x, y, r=r: abs(math.hypot(x - 32, y - 30) - r) <= 1.2 and y < 30 and abs(x - 32) < r * 0.8, ORANGE)
    return c


def connect_button(fill):
    c = Canvas(32, 32)
    c.circle(16, 16, 15, fill)
    c.poly([(13, 9.5), (13, 22.5), (23, 16)], WHITE)
    return c


def fold_icon(unfolded):
    c = Canvas(12, 12)
    c.poly([(2, 3), (10, 3), (6, 9)] if unfolded else [(3, 2), (9, 6), (3, 10)], GREY)
    return c


def group_icon(connected):
    c = Canvas(16, 16)
    c.rrect(1, 2, 15, 12, 2, GREEN if connected else BLUE)
    c.rrect(3, 4, 13, 10, 1, WHITE)
    c.rrect(5, 13, 11, 15, 1, GREEN if connected else BLUE)
    return c


def min_button(fill):
    c = Canvas(24, 24)
    if fill:
        c.circle(12, 12, 11, fill)
    c.line(7, 12, 17, 12, 2.2, WHITE)
    return c


def menu_button(fill):
    c = Canvas(24, 24)
    if fill:
        c.circle(12, 12, 11, fill)
    for y in (8, 12, 16):
        c.line(7, y, 17, y, 2, WHITE)
    return c


def menu_icons():
    # The system menu's 16-pixel icons, drawn in the skin's blue.
    gear = Canvas(16, 16)
    for k in range(8):
        a = k * math.pi / 4
        gear.line(8, 8, 8 + 6.5 * math.cos(a), 8 + 6.5 * math.sin(a), 2.4, BLUE)
    gear.circle(8, 8, 4.6, BLUE)
    gear.circle(8, 8, 2, WHITE)
    server = Canvas(16, 16)
    for y in (2, 9):
        server.rrect(2, y, 14, y + 5, 1.5, BLUE)
        server.circle(11, y + 2.5, 1, WHITE)
    aero = Canvas(16, 16)
    aero.rrect(1, 3, 15, 13, 2, BLUE)
    aero.rrect(3, 5, 13, 11, 1, (190, 215, 245, 255))
    log = Canvas(16, 16)
    log.rrect(3, 1, 13, 15, 1.5, BLUE)
    for y in (5, 8, 11):
        log.line(5.5, y, 10.5, y, 1.4, WHITE)
    about = Canvas(16, 16)
    about.circle(8, 8, 7, BLUE)
    about.circle(8, 4.6, 1.2, WHITE)
    about.line(8, 7.2, 8, 12, 2, WHITE)
    leave = Canvas(16, 16)
    leave.shape(lambda x, y: abs(math.hypot(x - 8, y - 9) - 5.5) <= 1 and not (y < 9 and abs(x - 8) < 3), BLUE)
    leave.line(8, 1.5, 8, 8, 2, BLUE)
    return {"icon_Set-up.png": gear, "icon_yelt_set.png": server, "icon_Aero.png": aero,
            "icon_Log-Collection.png": log, "icon_on.png": about, "icon_drop-out.png": leave}


def radar(step):
    # One frame of the search animation: rings round a centre and a sweep turned by step eighths.
    c = Canvas(40, 40)
    for r in (6, 12, 18):
        c.shape(lambda x, y, r=r: abs(math.hypot(x - 20, y - 20) - r) <= 0.8, (31, 111, 209, 120))
    a = step * math.pi / 4
    c.line(20, 20, 20 + 18 * math.cos(a), 20 + 18 * math.sin(a), 2.4, BLUE)
    c.circle(20, 20, 3, ORANGE)
    return c


def audio_icon():
    c = Canvas(16, 16)
    c.poly([(2, 6), (5, 6), (9, 2), (9, 14), (5, 10), (2, 10)], BLUE)
    c.shape(lambda x, y: abs(math.hypot(x - 9, y - 8) - 4.5) <= 0.9 and x > 10.5, BLUE)
    return c


def arrow(up, hot):
    c = Canvas(15, 15)
    c.rrect(0, 0, 15, 15, 0, (232, 236, 242, 255) if hot else (244, 246, 249, 255))
    c.poly([(3.5, 9.5), (11.5, 9.5), (7.5, 5)] if up else [(3.5, 5.5), (11.5, 5.5), (7.5, 10)], BLUE if hot else GREY)
    return c


def plain(w, h, rgba):
    c = Canvas(w, h)
    c.rrect(0, 0, w, h, 0, rgba)
    return c


def scroll_bar(folder):
    """The skinned scroll bar's pictures, named by their resource ids, 15 pixels wide."""
    arrow(True, False).save(os.path.join(folder, "238.png"))
    arrow(True, True).save(os.path.join(folder, "218.png"))
    arrow(False, False).save(os.path.join(folder, "202.png"))
    arrow(False, True).save(os.path.join(folder, "219.png"))
    plain(15, 24, (244, 246, 249, 255)).save(os.path.join(folder, "210.png"))
    for ids, rgba in (((239, 207, 206), (190, 196, 205, 255)), ((220, 221, 222), (31, 111, 209, 255))):
        top, middle, bottom = ids
        cap = Canvas(15, 3)
        cap.rrect(3, 0, 12, 6, 3, rgba)
        cap.save(os.path.join(folder, "%d.png" % top))
        mid = Canvas(15, 4)
        mid.rrect(3, 0, 12, 4, 0, rgba)
        mid.save(os.path.join(folder, "%d.png" % middle))
        end = Canvas(15, 3)
        end.rrect(3, -3, 12, 3, 3, rgba)
        end.save(os.path.join(folder, "%d.png" % bottom))


def main():
    out = sys.argv[1]
    themes = os.path.join(out, "Themes", "images")
    image = os.path.join(out, "Image")
    close_button(None).save(os.path.join(themes, "close_normal.png"))
    close_button((232, 84, 84, 255)).save(os.path.join(themes, "close_hover.png"))
    close_button((190, 50, 50, 255)).save(os.path.join(themes, "close_pressed.png"))
    logo().save(os.path.join(themes, "about_logo.png"))
    min_button(None).save(os.path.join(themes, "min_normal.png"))
    min_button((47, 128, 228, 255)).save(os.path.join(themes, "min_hover.png"))
    menu_button(None).save(os.path.join(themes, "menu_normal.png"))
    menu_button((47, 128, 228, 255)).save(os.path.join(themes, "menu_hover.png"))
    close_button((190, 196, 206, 255)).save(os.path.join(themes, "clear_normal.png"))
    close_button((150, 156, 166, 255)).save(os.path.join(themes, "clear_hover.png"))
    connect_button(BLUE).save(os.path.join(themes, "go_normal.png"))
    connect_button((22, 89, 171, 255)).save(os.path.join(themes, "go_hover.png"))
    for step in range(8):
        radar(step).save(os.path.join(themes, "radar_%d.png" % step))
    audio_icon().save(os.path.join(image, "VurarOvivaIconSmall.png"))
    connect_button(BLUE).save(os.path.join(image, "btn_connection_default.png"))
    connect_button((22, 89, 171, 255)).save(os.path.join(image, "btn_connection_Click.png"))
    fold_icon(True).save(os.path.join(image, "icon_Unfold_Click-glide.png"))
    fold_icon(False).save(os.path.join(image, "icon_Collapse_Click-glide.png"))
    group_icon(True).save(os.path.join(image, "icon_Already-connected.png"))
    group_icon(False).save(os.path.join(image, "icon_New-Equipment.png"))
    for name, icon in menu_icons().items():
        icon.save(os.path.join(image, name))
    scroll_bar(os.path.join(image, "scrollbar"))


if __name__ == "__main__":
    main()
