#!/usr/bin/env python3
"""Draws the app's images into a resource folder (the main bundle).

    python3 scripts/artwork/artwork.py --out DIR

Every image is drawn here with Cairo from vector shapes in one palette.
A still image is written as "name.png" at its size in points (one pixel a
point) and "name@2x.png" at twice; an animation as one "name.gif" at twice
its frame; a single file under its own name at its size in pixels. Exits non-zero with one line naming the reason on failure.
"""

import argparse
import io
import math
import os
import sys

try:
    import cairo
except ImportError:
    sys.exit("artwork: the Python Cairo binding is missing (Debian package python3-cairo)")
try:
    from PIL import Image
except ImportError:
    sys.exit("artwork: the Python imaging library is missing (Debian package python3-pil)")


def rgb(r, g, b, a=1.0):
    return (r / 255.0, g / 255.0, b / 255.0, a)


# The palette every image draws from.
ACCENT = rgb(44, 161, 241)
BAR_BLUE = rgb(22, 84, 152)
DEEP_BLUE = rgb(18, 52, 96)
WHITE = rgb(255, 255, 255)
GREY_LIGHT = rgb(224, 228, 232)
GREY = rgb(150, 156, 164)
GREY_DARK = rgb(92, 98, 106)


def rounded_rect(cr, x, y, w, h, r):
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    cr.close_path()


def fill(cr, colour):
    cr.set_source_rgba(*colour)
    cr.fill()


# Still images: (width, height) in points and the drawing, in points.

def draw_msg_wnd_white_bg(cr, w, h):
    """The message box's panel: a white rim round a deep blue body whose top,
    the title band, lightens to the accent colour. The top 73 points (band
    and rounded corners) and 30 points on the other sides are never
    stretched; the band fades without an edge, so a title of two lines or
    a message that starts high never straddles a line."""
    radius = 9
    rim = 2.5
    band = 73
    rounded_rect(cr, 0, 0, w, h, radius)
    fill(cr, WHITE)
    cr.save()
    rounded_rect(cr, rim, rim, w - 2 * rim, h - 2 * rim, radius - rim)
    cr.clip()
    cr.rectangle(0, 0, w, h)
    fill(cr, DEEP_BLUE)
    grad = cairo.LinearGradient(0, rim, 0, band)
    grad.add_color_stop_rgba(0, *rgb(78, 184, 248))
    grad.add_color_stop_rgba(0.45, *ACCENT)
    grad.add_color_stop_rgba(1, *DEEP_BLUE)
    cr.rectangle(0, 0, w, band)
    cr.set_source(grad)
    cr.fill()
    # A faint darker foot under the buttons.
    foot = cairo.LinearGradient(0, h - 30, 0, h)
    foot.add_color_stop_rgba(0, *DEEP_BLUE)
    foot.add_color_stop_rgba(1, *rgb(12, 38, 72))
    cr.rectangle(0, h - 30, w, 30)
    cr.set_source(foot)
    cr.fill()
    cr.restore()


def vertical_gradient(cr, w, h, top, bottom):
    grad = cairo.LinearGradient(0, 0, 0, h)
    grad.add_color_stop_rgba(0, *top)
    grad.add_color_stop_rgba(1, *bottom)
    cr.rectangle(0, 0, w, h)
    cr.set_source(grad)
    cr.fill()


def draw_navi_bk(cr, w, h):
    """The navigation bar: the bar blue lightening towards the top, a light
    line along the top edge and a dark one along the foot. Stretched with
    caps 2 (left) and 30 (top), so the foot lines are never stretched."""
    vertical_gradient(cr, w, h, rgb(52, 124, 196), BAR_BLUE)
    cr.rectangle(0, 0, w, 1)
    fill(cr, rgb(110, 170, 230))
    cr.rectangle(0, h - 1, w, 1)
    fill(cr, DEEP_BLUE)


def back_button(cr, w, h, body, edge):
    """A back button: the arrow end in the left 32 points, a rounded right
    end within the last 11 (the right cap of a stretch at left cap 32)."""
    inset, tip, r = 2.5, 14, 5
    cr.move_to(inset, h / 2)
    cr.line_to(tip, inset)
    cr.line_to(w - inset - r, inset)
    cr.arc(w - inset - r, inset + r, r, -math.pi / 2, 0)
    cr.line_to(w - inset, h - inset - r)
    cr.arc(w - inset - r, h - inset - r, r, 0, math.pi / 2)
    cr.line_to(tip, h - inset)
    cr.close_path()
    grad = cairo.LinearGradient(0, 0, 0, h)
    grad.add_color_stop_rgba(0, *mix(body, WHITE, 0.18))
    grad.add_color_stop_rgba(1, *body)
    cr.set_source(grad)
    cr.fill_preserve()
    cr.set_line_width(1.2)
    cr.set_source_rgba(*edge)
    cr.stroke()


def draw_navi_back_normal(cr, w, h):
    back_button(cr, w, h, rgb(34, 104, 178), rgb(120, 178, 236))


def draw_navi_back_pressdown(cr, w, h):
    back_button(cr, w, h, DEEP_BLUE, rgb(86, 140, 200))


def draw_msg_wnd_bg_2(cr, w, h):
    """The toast's panel: a dark, slightly see-through rounded box with a
    faint light rim; white text reads on it."""
    rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, 10)
    cr.set_source_rgba(*rgb(20, 24, 30, 0.82))
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgba(*rgb(255, 255, 255, 0.25))
    cr.stroke()


def draw_app_bg(cr, w, h):
    """The app's background behind a modal screen: a quiet light grey-blue
    fading downwards."""
    vertical_gradient(cr, w, h, rgb(236, 241, 247), GREY_LIGHT)


STILLS = [
    # name, size in points, drawing
    ("msg_wnd_white_bg", (160, 140), draw_msg_wnd_white_bg),
    ("navi_bk", (8, 44), draw_navi_bk),
    ("navi_back_normal", (44, 36), draw_navi_back_normal),
    ("navi_back_pressdown", (44, 36), draw_navi_back_pressdown),
    ("msg_wnd_bg_2", (248, 105), draw_msg_wnd_bg_2),
]

# App shell: the launch pictures and the tab badge.
def draw_default(cr, w, h):
    """The built-in launch picture: the bar blue deepening downwards, a play
    mark in a ring a little above the middle, a light band near the foot."""
    vertical_gradient(cr, w, h, BAR_BLUE, DEEP_BLUE)
    cx, cy, r = w / 2, h * 0.42, 46
    cr.set_line_width(5)
    cr.set_source_rgba(*WHITE)
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    cr.stroke()
    cr.move_to(cx - 14, cy - 22)
    cr.line_to(cx + 24, cy)
    cr.line_to(cx - 14, cy + 22)
    cr.close_path()
    cr.set_source_rgba(*ACCENT)
    cr.fill()
    cr.rectangle(w * 0.3, h - 60, w * 0.4, 3)
    cr.set_source_rgba(*rgb(255, 255, 255, 0.35))
    cr.fill()


def draw_tab_item_badge(cr, w, h):
    """The tab badge: a red disc with a white rim; its number is the button's title."""
    cr.arc(w / 2, h / 2, w / 2 - 1, 0, 2 * math.pi)
    cr.set_source_rgba(*rgb(224, 40, 36))
    cr.fill_preserve()
    cr.set_line_width(2)
    cr.set_source_rgba(*WHITE)
    cr.stroke()


STILLS += [
    ("Default", (320, 480), draw_default),
    ("Default-568h", (320, 568), draw_default),
    ("tab_item_badge", (22, 22), draw_tab_item_badge),
]

# Single files: the file name, its size in pixels (drawn at one pixel a point), drawing.
FILES = [
    ("app_bg_640_960.png", (640, 960), draw_app_bg),
]


# Animations: the frame in points, the frame count, the delay of a frame in
# seconds and the drawing of frame i.

def mix(a, b, t):
    return tuple(a[k] + (b[k] - a[k]) * t for k in range(4))


def turning_dots(cr, size, i, count, colour, dim, ring=0.36, dot=0.085):
    """Twelve opaque dots on a ring (a GIF keeps no partial cover): the bright
    one moves a step each frame, the three behind it fade to the dim colour."""
    c = size / 2.0
    for k in range(count):
        angle = 2 * math.pi * k / count - math.pi / 2
        behind = (i - k) % count
        cr.arc(c + ring * size * math.cos(angle), c + ring * size * math.sin(angle), dot * size, 0, 2 * math.pi)
        fill(cr, mix(colour, dim, min(behind, 4) / 4.0))


def draw_loading_gray(cr, size, i, count):
    turning_dots(cr, size, i, count, GREY_DARK, GREY_LIGHT)


def draw_loading_white(cr, size, i, count):
    turning_dots(cr, size, i, count, WHITE, GREY)


def draw_loading_logo(cr, size, i, count):
    """The app's mark, a play triangle in an accent disc, inside the turning dots."""
    c = size / 2.0
    cr.arc(c, c, size * 0.22, 0, 2 * math.pi)
    fill(cr, ACCENT)
    t = size * 0.1
    cr.move_to(c - t * 0.8, c - t)
    cr.line_to(c + t * 1.1, c)
    cr.line_to(c - t * 0.8, c + t)
    cr.close_path()
    fill(cr, WHITE)
    turning_dots(cr, size, i, count, ACCENT, GREY_LIGHT, ring=0.4, dot=0.06)


ANIMATIONS = [
    # name, frame in points, frames, delay of a frame (s), drawing
    ("loading_ani_gray", 27, 12, 0.08, draw_loading_gray),
    ("loading_ani_white", 42, 12, 0.08, draw_loading_white),
    ("loading_ani_logo", 36, 12, 0.1, draw_loading_logo),
]


def render(width_pt, height_pt, scale, draw, *args):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(round(width_pt * scale)), int(round(height_pt * scale)))
    cr = cairo.Context(surface)
    cr.scale(scale, scale)
    draw(cr, *args)
    surface.flush()
    return surface


def write_png(surface, path):
    surface.write_to_png(path)


def surface_to_rgba(surface):
    buf = io.BytesIO()
    surface.write_to_png(buf)
    buf.seek(0)
    return Image.open(buf).convert("RGBA")


def gif_frame(rgba):
    """One GIF frame: pixels under half cover are transparent (index 255),
    the rest keep their colour."""
    alpha = rgba.getchannel("A")
    opaque = rgba.convert("RGB").quantize(colors=255, method=Image.Quantize.MEDIANCUT)
    mask = alpha.point(lambda a: 255 if a < 128 else 0)
    opaque.paste(255, mask=mask)
    return opaque


def write_gif(frames, delay, path):
    pal = [gif_frame(f) for f in frames]
    pal[0].save(path, save_all=True, append_images=pal[1:], duration=int(round(delay * 1000)), loop=0,
                transparency=255, disposal=2, optimize=False)


def main():
    parser = argparse.ArgumentParser(description="Draws the app's images.")
    parser.add_argument("--out", required=True, help="the resource folder to write")
    args = parser.parse_args()
    try:
        os.makedirs(args.out, exist_ok=True)
        for name, (w, h), draw in STILLS:
            for scale, suffix in ((1, ""), (2, "@2x")):
                write_png(render(w, h, scale, draw, w, h), os.path.join(args.out, name + suffix + ".png"))
        for name, (w, h), draw in FILES:
            write_png(render(w, h, 1, draw, w, h), os.path.join(args.out, name))
        for name, size, count, delay, draw in ANIMATIONS:
            frames = [surface_to_rgba(render(size, size, 2, draw, size, i, count)) for i in range(count)]
            write_gif(frames, delay, os.path.join(args.out, name + ".gif"))
    except OSError as e:
        sys.exit("artwork: cannot write %s: %s" % (e.filename or args.out, e.strerror))
    return 0


if __name__ == "__main__":
    sys.exit(main())
