#!/usr/bin/env python3
"""Draws the macOS-branch program's button pictures as PNG files: make-images.py <output folder>.

Writes <out>/Resources/<prefix>_default.png, _Click.png and _Glide.png for every button look the
program's windows name by prefix, and the search field's connect button. Everything is drawn from simple
shapes with the Windows program's canvas; no picture comes from elsewhere.
"""
import importlib.util
import os
import sys

_here = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "windows_images", os.path.join(_here, "..", "..", "..", "windows_velkaro", "velkaro", "tools", "make-images.py"))
_windows = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_windows)
Canvas = _windows.Canvas

WHITE = (255, 255, 255, 255)
BLUE = (0, 150, 255, 255)
GREY = (199, 199, 199, 255)
RED = (249, 101, 101, 255)

# Each look: size, and per state (fill, outline); titles are drawn by the program over the picture.
LOOKS = {
    "btn_Auth_positive": ((120, 36), {"default": (WHITE, BLUE), "Glide": ((232, 244, 255, 255), BLUE), "Click": (BLUE, BLUE)}),
    "btn_Auth_Secondary": ((120, 36), {"default": (WHITE, GREY), "Glide": ((244, 244, 244, 255), (160, 160, 160, 255)),
                                       "Click": ((160, 160, 160, 255), (160, 160, 160, 255))}),
    "btn_Auth_negative": ((120, 36), {"default": (WHITE, RED), "Glide": ((255, 238, 238, 255), RED), "Click": (RED, RED)}),
    "btn_positive": ((140, 40), {"default": (WHITE, BLUE), "Glide": ((232, 244, 255, 255), BLUE), "Click": (BLUE, BLUE)}),
    "btn_Secondary": ((140, 40), {"default": (WHITE, GREY), "Glide": ((244, 244, 244, 255), (160, 160, 160, 255)),
                                  "Click": ((160, 160, 160, 255), (160, 160, 160, 255))}),
    "btn_research": ((160, 40), {"default": (WHITE, GREY), "Glide": ((244, 244, 244, 255), (160, 160, 160, 255)),
                                 "Click": ((160, 160, 160, 255), (160, 160, 160, 255))}),
    "btn_share": ((200, 36), {"default": (BLUE, BLUE), "Glide": ((40, 170, 255, 255), (40, 170, 255, 255)),
                              "Click": ((0, 120, 210, 255), (0, 120, 210, 255))}),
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


def main():
    out = os.path.join(sys.argv[1], "Resources")
    for prefix, (size, states) in LOOKS.items():
        for state, (fill, outline) in states.items():
            button(size, fill, outline).save(os.path.join(out, "%s_%s.png" % (prefix, state)))
    connect_icon(BLUE).save(os.path.join(out, "icon_connection_default.png"))
    connect_icon((0, 120, 210, 255)).save(os.path.join(out, "icon_connection_Click.png"))


if __name__ == "__main__":
    main()
