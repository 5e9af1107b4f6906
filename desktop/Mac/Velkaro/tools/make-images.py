#!/usr/bin/env python3
"""Draws the macOS-branch program's button pictures as PNG files: make-images.py <output folder>.

Writes <out>/Resources/<prefix>_default.png, _Click.png and _Glide.png for every button look the
program's windows name by prefix, the search field's connect button, the entry alert's information
pictures, the connect page's animation frames and its share and conference icons. Everything is drawn from simple
shapes with the Windows program's canvas; no picture comes from elsewhere.
"""
import importlib.util
import math
import os
import sys

# The Windows program's drawing script is loaded as a module: its compiled form would land in the source tree.
sys.dont_write_bytecode = True
_here = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "windows_images", os.path.join(_here, "..", "..", "..", "windows_velkaro", "velkaro", "tools", "make-images.py"))
_windows = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_windows)
Canvas = _windows.Canvas

WHITE = (255, 255, 255, 255)
# The program's palette (Common/CommonUIKIT/Palette.h): titles in BLUE or RED on white, and white titles on a
# BLUE, RED or PRESSED fill, all reach a contrast of 4.5:1.
BLUE = (0, 110, 200, 255)
GREY = (199, 199, 199, 255)
RED = (200, 40, 40, 255)
PRESSED = (110, 110, 110, 255)

# Each look: size, and per state (fill, outline); titles are drawn by the program over the picture.
LOOKS = {
    "btn_Auth_positive": ((120, 36), {"default": (WHITE, BLUE), "Glide": ((232, 244, 255, 255), BLUE), "Click": (BLUE, BLUE)}),
    "btn_Auth_Secondary": ((120, 36), {"default": (WHITE, GREY), "Glide": ((244, 244, 244, 255), (160, 160, 160, 255)),
                                       "Click": (PRESSED, PRESSED)}),
    "btn_Auth_negative": ((120, 36), {"default": (WHITE, RED), "Glide": ((255, 238, 238, 255), RED), "Click": (RED, RED)}),
    "btn_positive": ((140, 40), {"default": (WHITE, BLUE), "Glide": ((232, 244, 255, 255), BLUE), "Click": (BLUE, BLUE)}),
    "btn_Secondary": ((140, 40), {"default": (WHITE, GREY), "Glide": ((244, 244, 244, 255), (160, 160, 160, 255)),
                                  "Click": (PRESSED, PRESSED)}),
    "btn_research": ((160, 40), {"default": (WHITE, GREY), "Glide": ((244, 244, 244, 255), (160, 160, 160, 255)),
                                 "Click": (PRESSED, PRESSED)}),
    "btn_disconnect": ((140, 40), {"default": (WHITE, RED), "Glide": ((255, 238, 238, 255), RED), "Click": (RED, RED)}),
    "btn_share": ((200, 36), {"default": (BLUE, BLUE), "Glide": ((0, 95, 180, 255), (0, 95, 180, 255)),
                              "Click": ((0, 80, 160, 255), (0, 80, 160, 255))}),
}


def button(size, fill, outline):
    w, h = size
    c = Canvas(w, h)
    c.rrect(0.5, 0.5, w - 0.5, h - 0.5, h / 2 - 0.5, outline)
    c.rrect(1.5, 1.5, w - 1.5, h - 1.5, h / 2 - 1.5, fill)
    return c


def connect_icon(fill):
    # A round arrow button at the end of the search field.
    c = Canvas(24, 24)
    c.circle(12, 12, 11, fill)
    c.line(7, 12, 16, 12, 2.2, WHITE)
    c.poly([(13, 7.5), (18, 12), (13, 16.5)], WHITE)
    return c


def radar(frame):
    # One of the 32 frames of the search radar: rings and a sweep turned by frame / 32 of a turn.
    c = Canvas(84, 84)
    c.circle(42, 42, 41, (236, 246, 255, 255))
    for r in (12, 24, 36):
        c.shape(lambda x, y, r=r: abs(math.hypot(x - 42, y - 42) - r) <= 0.8, (0, 150, 255, 110))
    a = frame * 2 * math.pi / 32 - math.pi / 2
    for k in range(6):
        b = a - k * 0.09
        c.line(42, 42, 42 + 38 * math.cos(b), 42 + 38 * math.sin(b), 2.4, (0, 150, 255, 230 - k * 35))
    c.circle(42, 42, 4, BLUE)
    return c


def search_bar(outline):
    # The search field's bar at the bar's own size (a stretched picture would stretch the magnifier): a
    # rounded outline with a magnifier at the left that ends before the field's text, 20 points in.
    c = Canvas(360, 34)
    c.rrect(0.5, 0.5, 359.5, 33.5, 16.5, outline)
    c.rrect(1.5, 1.5, 358.5, 32.5, 15.5, WHITE)
    c.shape(lambda x, y: abs(math.hypot(x - 9.5, y - 15) - 4.0) <= 1.0, (153, 153, 153, 255))
    c.line(12.5, 18, 15.5, 21, 1.8, (153, 153, 153, 255))
    return c


def app_icon():
    # The program's own picture (windows and tray): a blue rounded square with a white screen on its stand.
    c = Canvas(64, 64)
    c.rrect(2, 2, 62, 62, 12, BLUE)
    c.rrect(12, 16, 52, 42, 3, WHITE)
    c.rrect(15, 19, 49, 39, 1.5, (0, 150, 255, 255))
    c.line(32, 42, 32, 48, 3, WHITE)
    c.line(24, 49, 40, 49, 3, WHITE)
    return c


ORANGE = (243, 159, 59, 255)
GREEN = (76, 190, 110, 255)


def tip_icon(fill, mark):
    # The entry alert's information picture: a round badge with an "i" or a "!".
    c = Canvas(16, 16)
    c.circle(8, 8, 7.5, fill)
    if mark == "i":
        c.circle(8, 4.5, 1.2, WHITE)
        c.line(8, 7, 8, 12, 2, WHITE)
    else:
        c.line(8, 3.5, 8, 9, 2, WHITE)
        c.circle(8, 12, 1.2, WHITE)
    return c


def loading_frame(i, frames=25):
    # A ring of twelve dots with a bright one walking round: frame i of the connecting animation.
    c = Canvas(40, 40)
    head = i * 12.0 / frames
    for k in range(12):
        a = 2 * math.pi * k / 12 - math.pi / 2
        d = (head - k) % 12
        alpha = int(255 * max(0.15, 1 - d / 8))
        c.circle(20 + 14 * math.cos(a), 20 + 14 * math.sin(a), 2.4, BLUE[:3] + (alpha,))
    return c


def shared_frame(i):
    # A screen with i waves (1 to 5) coming out of it: the sharing animation; 0 waves with a tick is "success".
    c = Canvas(40, 40)
    c.rrect(9, 15, 31, 30, 2, BLUE)
    c.rrect(10.5, 16.5, 29.5, 28.5, 1, WHITE)
    c.line(17, 33, 23, 33, 1.5, BLUE)
    for k in range(i):
        half = 2 + k * 2.5
        c.line(20 - half, 12 - k * 2, 20 + half, 12 - k * 2, 1.2, BLUE[:3] + (255 - k * 40,))
    if i == 0:
        c.line(15, 22.5, 18.5, 26, 1.6, GREEN)
        c.line(18.5, 26, 25, 19, 1.6, GREEN)
    return c


def share_icon(stop):
    c = Canvas(24, 24)
    c.rrect(2, 4, 22, 18, 2, WHITE)
    c.rrect(4, 6, 20, 16, 1, BLUE)
    if stop:
        c.rrect(9, 8, 15, 14, 1, RED)
    else:
        c.poly([(12, 7), (16, 11), (13.5, 11), (13.5, 15), (10.5, 15), (10.5, 11), (8, 11)], WHITE)
    return c


def meeting_icon():
    c = Canvas(16, 16)
    c.circle(5, 5, 3, ORANGE)
    c.circle(11, 5, 3, ORANGE)
    c.rrect(1, 9, 15, 15, 3, ORANGE)
    return c


def main():
    out = os.path.join(sys.argv[1], "Resources")
    for prefix, (size, states) in LOOKS.items():
        for state, (fill, outline) in states.items():
            button(size, fill, outline).save(os.path.join(out, "%s_%s.png" % (prefix, state)))
    connect_icon(BLUE).save(os.path.join(out, "icon_connection_default.png"))
    connect_icon((0, 120, 210, 255)).save(os.path.join(out, "icon_connection_Click.png"))
    # The search page.
    for frame in range(32):
        radar(frame).save(os.path.join(out, "radar_%d.png" % frame))
    ring = Canvas(84, 84)
    ring.circle(42, 42, 41, (220, 236, 250, 255))
    ring.circle(42, 42, 38, WHITE)
    ring.save(os.path.join(out, "round.png"))
    app_icon().save(os.path.join(out, "AppIcon.png"))
    search_bar(GREY).save(os.path.join(out, "search-bar_default.png"))
    search_bar(BLUE).save(os.path.join(out, "search-bar_Click-glide.png"))
    _windows.fold_icon(True).save(os.path.join(out, "icon_Unfold.png"))
    _windows.fold_icon(False).save(os.path.join(out, "icon_Collapse.png"))
    _windows.group_icon(True).save(os.path.join(out, "icon_Already-connected.png"))
    _windows.group_icon(False).save(os.path.join(out, "icon_New-Equipment.png"))
    Canvas(16, 16).save(os.path.join(out, "blankImage.png"))
    tip_icon(BLUE, "i").save(os.path.join(out, "About-Tips.png"))
    tip_icon(RED, "!").save(os.path.join(out, "Failure-Tips.png"))
    for i in range(25):
        loading_frame(i).save(os.path.join(out, "Loading_%d.png" % i))
    for i in range(1, 6):
        shared_frame(i).save(os.path.join(out, "icon_shared_%d.png" % i))
    shared_frame(0).save(os.path.join(out, "icon_success.png"))
    share_icon(False).save(os.path.join(out, "icon_Share-your-desktop.png"))
    share_icon(True).save(os.path.join(out, "icon_Stop-Sharing.png"))
    meeting_icon().save(os.path.join(out, "icon_meeting.png"))


if __name__ == "__main__":
    main()
