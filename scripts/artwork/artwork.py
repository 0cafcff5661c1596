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
    glossy_fill(cr, h, body, edge)


def glossy_fill(cr, h, body, edge):
    """Fills the current path with the body colour lightening towards the
    top and strokes it with the edge colour."""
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


# The channel screen's sort bar and filter bars: drawn at twice the points
# they show at (the control halves every image).

SORT_BAR_LINE = 2    # the outline, 1 point on screen
SORT_BAR_RADIUS = 12


def draw_sort_bar_cap(cr, w, h):
    """The sort bar's left end, rounded: white inside an accent outline; the
    open side meets the middle piece. The right end is its mirror image."""
    half, r = SORT_BAR_LINE / 2.0, SORT_BAR_RADIUS
    cr.move_to(w, half)
    cr.line_to(half + r, half)
    cr.arc_negative(half + r, half + r, r, -math.pi / 2, math.pi)
    cr.line_to(half, h - half - r)
    cr.arc_negative(half + r, h - half - r, r, math.pi, math.pi / 2)
    cr.line_to(w, h - half)
    cr.set_source_rgba(*WHITE)
    cr.fill_preserve()
    cr.set_line_width(SORT_BAR_LINE)
    cr.set_source_rgba(*ACCENT)
    cr.stroke()


def draw_order_middle_normal(cr, w, h):
    """The sort bar's middle, stretched along the bar: white between the outline's two lines."""
    cr.rectangle(0, 0, w, h)
    fill(cr, WHITE)
    cr.rectangle(0, 0, w, SORT_BAR_LINE)
    cr.rectangle(0, h - SORT_BAR_LINE, w, SORT_BAR_LINE)
    fill(cr, ACCENT)


def grey_chevron(cr, points, line_width):
    """A round-capped grey chevron through the three points."""
    (x0, y0), (x1, y1), (x2, y2) = points
    cr.move_to(x0, y0)
    cr.line_to(x1, y1)
    cr.line_to(x2, y2)
    cr.set_line_width(line_width)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.set_source_rgba(*GREY)
    cr.stroke()


def draw_bar_arrow(cr, w, h):
    """A filter bar's left more-arrow: a grey chevron pointing off the bar.
    The right arrow is its mirror image."""
    grey_chevron(cr, ((w * 0.72, h * 0.18), (w * 0.3, h * 0.5), (w * 0.72, h * 0.82)), 3)


def mirrored(draw):
    """The drawing mirrored left to right."""
    def draw_mirrored(cr, w, h):
        cr.translate(w, 0)
        cr.scale(-1, 1)
        draw(cr, w, h)
    return draw_mirrored


# Pull-to-refresh arrows.

def refresh_arrow(cr, w, h, colour, down):
    """A thin shaft with a broad head, centred in the arrow layer's box (the
    header's points down, the footer's up); the list turns it over when
    letting go would refresh."""
    cr.save()
    if not down:
        cr.translate(0, h)
        cr.scale(1, -1)
    cx, shaft, head_w, head_h = w / 2.0, 3.0, w * 0.82, h * 0.3
    top, tip = h * 0.06, h * 0.94
    cr.rectangle(cx - shaft / 2, top, shaft, tip - head_h - top + 1)
    fill(cr, colour)
    cr.move_to(cx - head_w / 2, tip - head_h)
    cr.line_to(cx + head_w / 2, tip - head_h)
    cr.line_to(cx, tip)
    cr.close_path()
    fill(cr, colour)
    cr.restore()


def draw_refresh_arrow_down(cr, w, h):
    refresh_arrow(cr, w, h, GREY_DARK, True)


def draw_refresh_gray_arrow(cr, w, h):
    refresh_arrow(cr, w, h, GREY, False)


STILLS = [
    # name, size in points, drawing
    ("msg_wnd_white_bg", (160, 140), draw_msg_wnd_white_bg),
    ("navi_bk", (8, 44), draw_navi_bk),
    ("navi_back_normal", (44, 36), draw_navi_back_normal),
    ("navi_back_pressdown", (44, 36), draw_navi_back_pressdown),
    ("msg_wnd_bg_2", (248, 105), draw_msg_wnd_bg_2),
    # The sort bar's end caps and middle, the filter bars' arrows.
    ("order_left_normal", (16, 58), draw_sort_bar_cap),
    ("order_middle_normal", (4, 58), draw_order_middle_normal),
    ("order_right_normal", (16, 58), mirrored(draw_sort_bar_cap)),
    ("channel_classify_bar_left_arrow", (14, 26), draw_bar_arrow),
    ("channel_classify_bar_right_arrow", (14, 26), mirrored(draw_bar_arrow)),
    # pull-to-refresh arrows
    ("refresh_arrow_down", (25, 45), draw_refresh_arrow_down),
    ("refreshGrayArrow2", (25, 45), draw_refresh_gray_arrow),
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

# Application shell: the base table's background tile.
def draw_base_table_bg(cr, w, h):
    """The base table's tile: a light grey with a fainter line along its
    foot, so that a tiled background shows fine horizontal stripes."""
    cr.rectangle(0, 0, w, h)
    fill(cr, rgb(236, 237, 240))
    cr.rectangle(0, h - 1, w, 1)
    cr.set_source_rgba(*rgb(226, 228, 232))
    cr.fill()


STILLS += [
    ("base_table_bg", (8, 8), draw_base_table_bg),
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



# Tab bar, tabs, check boxes, table arrow, go-to-top button, tag button,
# search icon, rating stars and the disk bar pieces.

TAB_DARK = rgb(24, 30, 38)
TAB_ICON = rgb(168, 176, 186)
STAR_GOLD = rgb(250, 186, 40)
DISK_BLUE = rgb(44, 140, 226)
DISK_YELLOW = rgb(246, 190, 48)
DISK_BLACK = rgb(46, 50, 58)


def draw_tab_bar_bk(cr, w, h):
    """The tab bar: a dark slate fading downwards with a light line along the top."""
    vertical_gradient(cr, w, h, rgb(52, 60, 72), TAB_DARK)
    cr.rectangle(0, 0, w, 1)
    fill(cr, rgb(96, 106, 120))


def tab_slot(cr, w, h, selected):
    """A tab's slot: clear when not chosen; chosen, a lit well with an accent
    line along the foot."""
    if not selected:
        return
    vertical_gradient(cr, w, h, rgb(70, 80, 96, 0.9), rgb(34, 40, 50, 0.9))
    cr.rectangle(0, h - 3, w, 3)
    fill(cr, ACCENT)


def icon_home(cr, cx, cy, colour):
    cr.move_to(cx - 12, cy - 1)
    cr.line_to(cx, cy - 12)
    cr.line_to(cx + 12, cy - 1)
    cr.close_path()
    fill(cr, colour)
    cr.rectangle(cx - 8, cy - 2, 16, 13)
    fill(cr, colour)
    cr.rectangle(cx - 3, cy + 4, 6, 7)
    fill(cr, TAB_DARK)


def icon_channel(cr, cx, cy, colour):
    """A screen on a stand with a play triangle."""
    rounded_rect(cr, cx - 13, cy - 10, 26, 18, 3)
    fill(cr, colour)
    cr.move_to(cx - 3, cy - 5)
    cr.line_to(cx + 5, cy - 1)
    cr.line_to(cx - 3, cy + 3)
    cr.close_path()
    fill(cr, TAB_DARK)
    cr.rectangle(cx - 7, cy + 10, 14, 2)
    fill(cr, colour)


def icon_local(cr, cx, cy, colour):
    """An arrow down into a tray."""
    cr.rectangle(cx - 3, cy - 12, 6, 10)
    fill(cr, colour)
    cr.move_to(cx - 9, cy - 3)
    cr.line_to(cx, cy + 6)
    cr.line_to(cx + 9, cy - 3)
    cr.close_path()
    fill(cr, colour)
    cr.move_to(cx - 13, cy + 3)
    cr.line_to(cx - 13, cy + 11)
    cr.line_to(cx + 13, cy + 11)
    cr.line_to(cx + 13, cy + 3)
    cr.set_line_width(3)
    cr.set_source_rgba(*colour)
    cr.stroke()


def icon_setting(cr, cx, cy, colour):
    """A gear of eight teeth round a hole."""
    for k in range(8):
        a = 2 * math.pi * k / 8
        cr.save()
        cr.translate(cx, cy)
        cr.rotate(a)
        cr.rectangle(-2.5, -13, 5, 6)
        cr.restore()
        fill(cr, colour)
    cr.arc(cx, cy, 9, 0, 2 * math.pi)
    fill(cr, colour)
    cr.arc(cx, cy, 4, 0, 2 * math.pi)
    fill(cr, TAB_DARK)


def tab(icon, selected):
    def draw(cr, w, h):
        tab_slot(cr, w, h, selected)
        icon(cr, w / 2, h / 2 - 1, ACCENT if selected else TAB_ICON)
    return draw


def check_mark(cr, w, h, colour, width):
    cr.move_to(w * 0.27, h * 0.52)
    cr.line_to(w * 0.44, h * 0.69)
    cr.line_to(w * 0.75, h * 0.33)
    cr.set_line_width(width)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.set_source_rgba(*colour)
    cr.stroke()


def check_square(checked, body, edge):
    """A rounded check box; its margins and strokes follow its size (44 points as the measure)."""
    def draw(cr, w, h):
        s = w / 44
        rounded_rect(cr, 4 * s, 4 * s, w - 8 * s, h - 8 * s, 7 * s)
        cr.set_source_rgba(*(ACCENT if checked else body))
        cr.fill_preserve()
        cr.set_line_width(3 * s)
        cr.set_source_rgba(*(mix(ACCENT, DEEP_BLUE, 0.3) if checked else edge))
        cr.stroke()
        if checked:
            check_mark(cr, w, h, WHITE, 5 * s)
    return draw


def draw_table_accessory_arrow(cr, w, h):
    """A grey chevron pointing right."""
    grey_chevron(cr, ((w * 0.3, h * 0.22), (w * 0.7, h * 0.5), (w * 0.3, h * 0.78)), 3.5)


def draw_page_category_go_top(cr, w, h):
    """A dark disc with a white arrow up and a bar above it."""
    cr.arc(w / 2, h / 2, w / 2 - 1, 0, 2 * math.pi)
    fill(cr, rgb(30, 36, 44, 0.9))
    cr.rectangle(w * 0.3, h * 0.24, w * 0.4, h * 0.06)
    fill(cr, WHITE)
    cr.move_to(w * 0.5, h * 0.36)
    cr.line_to(w * 0.72, h * 0.58)
    cr.line_to(w * 0.58, h * 0.58)
    cr.line_to(w * 0.58, h * 0.76)
    cr.line_to(w * 0.42, h * 0.76)
    cr.line_to(w * 0.42, h * 0.58)
    cr.line_to(w * 0.28, h * 0.58)
    cr.close_path()
    fill(cr, WHITE)


def draw_label_btn_bk(cr, w, h):
    """A tag: a rounded pill with a light rim; its ends lie in the 11-point
    side insets and its rim in the 10-point top and bottom ones."""
    rounded_rect(cr, 1, 1, w - 2, h - 2, 9)
    cr.set_source_rgba(*rgb(236, 242, 248))
    cr.fill_preserve()
    cr.set_line_width(1.5)
    cr.set_source_rgba(*rgb(150, 186, 220))
    cr.stroke()


def draw_search_icon(cr, w, h):
    """A grey magnifier."""
    cr.arc(w * 0.42, h * 0.42, w * 0.26, 0, 2 * math.pi)
    cr.set_line_width(w * 0.1)
    cr.set_source_rgba(*GREY_DARK)
    cr.stroke()
    cr.move_to(w * 0.62, h * 0.62)
    cr.line_to(w * 0.86, h * 0.86)
    cr.set_line_width(w * 0.13)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.stroke()


def star_path(cr, w, h):
    cx, cy, outer, inner = w / 2, h / 2 + h * 0.04, w * 0.46, w * 0.19
    for k in range(10):
        r = outer if k % 2 == 0 else inner
        a = -math.pi / 2 + math.pi * k / 5
        (cr.move_to if k == 0 else cr.line_to)(cx + r * math.cos(a), cy + r * math.sin(a))
    cr.close_path()


def star(part):
    """A star: gold to the part of its width given, grey beyond."""
    def draw(cr, w, h):
        star_path(cr, w, h)
        fill(cr, GREY_LIGHT)
        if part > 0:
            cr.save()
            cr.rectangle(0, 0, w * part, h)
            cr.clip()
            star_path(cr, w, h)
            fill(cr, STAR_GOLD)
            cr.restore()
        star_path(cr, w, h)
        cr.set_line_width(1)
        cr.set_source_rgba(*mix(STAR_GOLD, GREY, 0.5))
        cr.stroke()
    return draw


def disk_piece(colour, end):
    """A piece of the disk bar: the rounded left or right end within its
    cap, or a middle that stretches across."""
    def draw(cr, w, h):
        r = h / 2
        if end == "left":
            cr.arc(r, r, r, math.pi / 2, 3 * math.pi / 2)
            cr.line_to(w, 0)
            cr.line_to(w, h)
            cr.close_path()
        elif end == "right":
            cr.move_to(0, 0)
            cr.arc(w - r, r, r, -math.pi / 2, math.pi / 2)
            cr.line_to(0, h)
            cr.close_path()
        else:
            cr.rectangle(0, 0, w, h)
        grad = cairo.LinearGradient(0, 0, 0, h)
        grad.add_color_stop_rgba(0, *mix(colour, WHITE, 0.3))
        grad.add_color_stop_rgba(1, *colour)
        cr.set_source(grad)
        cr.fill()
    return draw


STILLS += [
    ("tab_bar_bk", (320, 49), draw_tab_bar_bk),
    ("tab_home_nor", (80, 49), tab(icon_home, False)),
    ("tab_home_selected", (80, 49), tab(icon_home, True)),
    ("tab_channel_normal", (80, 49), tab(icon_channel, False)),
    ("tab_channel_selected", (80, 49), tab(icon_channel, True)),
    ("tab_local_nor", (80, 49), tab(icon_local, False)),
    ("tab_local_selected", (80, 49), tab(icon_local, True)),
    ("tab_setting_nor", (80, 49), tab(icon_setting, False)),
    ("tab_setting_selected", (80, 49), tab(icon_setting, True)),
    ("check_normal", (44, 44), check_square(False, WHITE, GREY)),
    ("check_down", (44, 44), check_square(True, WHITE, GREY)),
    # The Wi-Fi page's box, drawn in its 24-point place.
    ("check_box_normal", (24, 24), check_square(False, rgb(245, 247, 250), GREY_DARK)),
    ("check_box_down", (24, 24), check_square(True, rgb(245, 247, 250), GREY_DARK)),
    ("table_accessory_arrow", (20, 30), draw_table_accessory_arrow),
    ("page_category_go_top", (44, 44), draw_page_category_go_top),
    ("label_btn_bk", (30, 24), draw_label_btn_bk),
    ("search_icon", (28, 28), draw_search_icon),
    ("movie_detail_my_score_star_whole", (30, 30), star(1.0)),
    ("movie_detail_my_score_star_half", (30, 30), star(0.5)),
    ("movie_detail_my_score_star_none", (30, 30), star(0.0)),
]
for _colour_name, _colour in (("blue", DISK_BLUE), ("yellow", DISK_YELLOW), ("black", DISK_BLACK)):
    for _end, _size in (("left", (14, 14)), ("mid", (4, 14)), ("right", (14, 14))):
        STILLS.append(("local_wnd_disk_info_%s_%s" % (_colour_name, _end), _size, disk_piece(_colour, _end)))


# Segment bars with a More popover, the channel title button's triangles,
# the bottom bar, the blur views' stand-ins and the player bundle's row.

def draw_app_bottom_more(selected):
    def draw(cr, w, h):
        vertical_gradient(cr, w, h, rgb(46, 132, 210) if selected else rgb(58, 66, 78),
                          rgb(22, 84, 152) if selected else rgb(36, 42, 52))
        # Three dots above the title band (the bar draws "更多" below the middle).
        cr.set_source_rgba(*(WHITE if selected else GREY_LIGHT))
        for i in (-1, 0, 1):
            cr.arc(w / 2 + i * 9, h * 0.3, 2.5, 0, 2 * math.pi)
            cr.fill()
        cr.rectangle(0, h - 1, w, 1)
        fill(cr, ACCENT if selected else GREY_DARK)
    return draw


def draw_app_bottom_background(cr, w, h):
    """A bottom bar, its top 13 points a soft shadow above the bar proper."""
    shade = cairo.LinearGradient(0, 0, 0, 13)
    shade.add_color_stop_rgba(0, 0, 0, 0, 0)
    shade.add_color_stop_rgba(1, 0, 0, 0, 0.25)
    cr.rectangle(0, 0, w, 13)
    cr.set_source(shade)
    cr.fill()
    cr.save()
    cr.rectangle(0, 13, w, h - 13)
    cr.clip()
    vertical_gradient(cr, w, h, rgb(48, 56, 68), rgb(28, 32, 40))
    cr.restore()
    cr.rectangle(0, 13, w, 1)
    fill(cr, rgb(88, 98, 112))


def triangle(up, colour):
    def draw(cr, w, h):
        if up:
            cr.move_to(0, h)
            cr.line_to(w / 2, 0)
            cr.line_to(w, h)
        else:
            cr.move_to(0, 0)
            cr.line_to(w / 2, h)
            cr.line_to(w, 0)
        cr.close_path()
        fill(cr, colour)
    return draw


def translucent_panel(top, bottom):
    def draw(cr, w, h):
        vertical_gradient(cr, w, h, top, bottom)
        cr.rectangle(0, 0, w, 1)
        fill(cr, rgb(255, 255, 255, 0.5))
    return draw


def draw_subtitle_item_btn_hover(cr, w, h):
    rounded_rect(cr, 2, 2, w - 4, h - 4, 6)
    fill(cr, rgb(44, 161, 241, 0.55))
    rounded_rect(cr, 2.5, 2.5, w - 5, h - 5, 5.5)
    cr.set_line_width(1)
    cr.set_source_rgba(*rgb(120, 200, 255, 0.9))
    cr.stroke()


STILLS += [
    ("app_bottom_more", (97, 48), draw_app_bottom_more(False)),
    ("app_bottom_more_clicked", (97, 48), draw_app_bottom_more(True)),
    ("app_bottom_background", (320, 62), draw_app_bottom_background),
    ("type_up_normal", (10, 6), triangle(True, GREY_LIGHT)),
    ("type_up_highlighted", (10, 6), triangle(True, ACCENT)),
    ("type_down_normal", (10, 6), triangle(False, GREY_LIGHT)),
    ("type_down_highlighted", (10, 6), triangle(False, ACCENT)),
    ("channel_type_background", (320, 200), translucent_panel(rgb(246, 248, 250, 0.94), rgb(226, 230, 236, 0.94))),
    ("detail_share_background", (320, 216), translucent_panel(rgb(40, 46, 56, 0.92), rgb(20, 24, 30, 0.96))),
]
# The overlay alert: its button row (one button across, or a left and a
# right half) and the title strip's background.

def alert_button(left_corner, right_corner, pressed):
    """A light key along the box's foot, a hairline on top and between
    halves; its open foot corners rounded as the box's."""
    def draw(cr, w, h):
        radius = 8
        cr.new_sub_path()
        cr.move_to(0, 0)
        cr.line_to(w, 0)
        if right_corner:
            cr.arc(w - radius, h - radius, radius, 0, math.pi / 2)
        else:
            cr.line_to(w, h)
        if left_corner:
            cr.arc(radius, h - radius, radius, math.pi / 2, math.pi)
        else:
            cr.line_to(0, h)
        cr.close_path()
        cr.save()
        cr.clip()
        if pressed:
            vertical_gradient(cr, w, h, rgb(150, 206, 246), rgb(96, 170, 226))
        else:
            vertical_gradient(cr, w, h, rgb(250, 251, 252), rgb(222, 226, 232))
        cr.rectangle(0, 0, w, 1)
        fill(cr, GREY)
        if not left_corner:
            cr.rectangle(0, 0, 1, h)
            fill(cr, rgb(196, 202, 210))
        cr.restore()
    return draw


def draw_header_background(cr, w, h):
    """The title strip: a soft light panel, 10-point rounded corners kept by the caps."""
    rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, 8)
    cr.save()
    cr.clip()
    vertical_gradient(cr, w, h, rgb(246, 248, 250), rgb(214, 220, 228))
    cr.restore()
    rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, 8)
    cr.set_line_width(1)
    cr.set_source_rgba(*GREY)
    cr.stroke()


for _suffix, _pressed in (("", False), ("_clicked", True)):
    STILLS += [
        ("msg_button_ok" + _suffix, (278, 44), alert_button(True, True, _pressed)),
        ("msg_button_cancel" + _suffix, (139, 44), alert_button(True, False, _pressed)),
        ("msg_button_ok_1" + _suffix, (139, 44), alert_button(False, True, _pressed)),
    ]
STILLS.append(("ETRAlertViewAssets.bundle/header-background", (40, 40), draw_header_background))

# The player component's bundle, one folder a device kind.
for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    STILLS.append((_bundle + "/subtitle_item_btn_hover", (200, 40), draw_subtitle_item_btn_hover))


# The alert queue's box and buttons (drawn at twice the points they show
# at), the pop panels' check box and the panel buttons.
GREEN = rgb(52, 168, 83)


def draw_msg_wnd_bg2(cr, w, h):
    """The queued alert's box: a dark rounded panel with a light rim and a
    faint line above the button row (the box shows it at half size, the
    buttons' tops 107 points down, so the line lies at 2 x 96)."""
    rounded_rect(cr, 2, 2, w - 4, h - 4, 24)
    grad = cairo.LinearGradient(0, 0, 0, h)
    grad.add_color_stop_rgba(0, *rgb(52, 60, 72, 0.96))
    grad.add_color_stop_rgba(1, *rgb(24, 28, 36, 0.96))
    cr.set_source(grad)
    cr.fill_preserve()
    cr.set_line_width(3)
    cr.set_source_rgba(*rgb(255, 255, 255, 0.3))
    cr.stroke()
    cr.rectangle(24, 192, w - 48, 2)
    fill(cr, rgb(255, 255, 255, 0.12))


def msg_wnd_button(body, pressed):
    def draw(cr, w, h):
        rounded_rect(cr, 3, 3, w - 6, h - 6, 14)
        top = mix(body, WHITE, 0.05 if pressed else 0.25)
        bottom = mix(body, rgb(0, 0, 0), 0.3 if pressed else 0.05)
        grad = cairo.LinearGradient(0, 0, 0, h)
        grad.add_color_stop_rgba(0, *top)
        grad.add_color_stop_rgba(1, *bottom)
        cr.set_source(grad)
        cr.fill_preserve()
        cr.set_line_width(2)
        cr.set_source_rgba(*mix(body, rgb(0, 0, 0), 0.4))
        cr.stroke()
    return draw


def pop_panel_check(checked):
    """The pop panels' check box: a rounded white square, ticked in the accent colour."""
    def draw(cr, w, h):
        rounded_rect(cr, 1.5, 1.5, w - 3, h - 3, 3)
        cr.set_source_rgba(*WHITE)
        cr.fill_preserve()
        cr.set_line_width(1.2)
        cr.set_source_rgba(*GREY)
        cr.stroke()
        if checked:
            check_mark(cr, w, h, ACCENT, 2.2)
    return draw


def weibo_sent_button(pressed):
    """The panel button: a light rounded key whose dark caption reads on it."""
    def draw(cr, w, h):
        rounded_rect(cr, 1, 1, w - 2, h - 2, 6)
        grad = cairo.LinearGradient(0, 0, 0, h)
        grad.add_color_stop_rgba(0, *(GREY_LIGHT if pressed else WHITE))
        grad.add_color_stop_rgba(1, *(GREY if pressed else GREY_LIGHT))
        cr.set_source(grad)
        cr.fill_preserve()
        cr.set_line_width(1)
        cr.set_source_rgba(*GREY)
        cr.stroke()
    return draw


STILLS += [
    ("msg_wnd_bg2", (600, 320), draw_msg_wnd_bg2),
    ("msg_wnd_green_nomarl", (240, 80), msg_wnd_button(GREEN, False)),
    ("msg_wnd_green_hover", (240, 80), msg_wnd_button(GREEN, True)),
    ("msg_wnd_gray_nomarl", (240, 80), msg_wnd_button(GREY_DARK, False)),
    ("msg_wnd_gray_hover", (240, 80), msg_wnd_button(GREY_DARK, True)),
    ("zv_popPanal_checked", (20, 20), pop_panel_check(True)),
    ("zv_popPanal_unchecked", (20, 20), pop_panel_check(False)),
    ("page_weibo_sent_btn_normal", (120, 40), weibo_sent_button(False)),
    ("page_weibo_sent_btn_down", (120, 40), weibo_sent_button(True)),
]


# Player panels: the grid item's popup button (normal and pressed), the
# pull zones' arrow, the trailer badge and the picture-size button's modes.

def popup_button(pressed):
    def draw(cr, w, h):
        rounded_rect(cr, 1, 1, w - 2, h - 2, 5)
        fill(cr, rgb(44, 161, 241, 0.85) if pressed else rgb(60, 66, 76, 0.9))
        rounded_rect(cr, 1.5, 1.5, w - 3, h - 3, 4.5)
        cr.set_line_width(1)
        cr.set_source_rgba(*(rgb(140, 210, 255) if pressed else rgb(110, 116, 126)))
        cr.stroke()
    return draw


def draw_player_refresh_arrow(cr, w, h):
    refresh_arrow(cr, w, h, GREY_LIGHT, True)


def draw_episode_trailer_badge(cr, w, h):
    """A small orange tab with a white play triangle: the item is a trailer."""
    rounded_rect(cr, 0, 0, w, h, 3)
    fill(cr, rgb(246, 140, 30))
    cr.move_to(w / 2 - 3, h / 2 - 3.5)
    cr.line_to(w / 2 + 4, h / 2)
    cr.line_to(w / 2 - 3, h / 2 + 3.5)
    cr.close_path()
    fill(cr, WHITE)


def size_mode_icon(mode, hover):
    """The picture-size button: a frame with the picture drawn narrow,
    stretched, at its own size or high."""
    def draw(cr, w, h):
        colour = ACCENT if hover else GREY_LIGHT
        cr.set_line_width(1.5)
        cr.set_source_rgba(*colour)
        cr.rectangle(4, 6, w - 8, h - 12)
        cr.stroke()
        inner = {"narrow": (w * 0.32, h * 0.3), "expand": (w - 12, h - 16), "original": (w * 0.45, h * 0.38),
                 "high": (w * 0.6, h - 16)}[mode]
        cr.rectangle((w - inner[0]) / 2, (h - inner[1]) / 2, inner[0], inner[1])
        fill(cr, colour)
    return draw


for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    STILLS.append((_bundle + "/btn_popup_normal", (62, 45), popup_button(False)))
    STILLS.append((_bundle + "/btn_popup_present", (62, 45), popup_button(True)))
    STILLS.append((_bundle + "/refresh_arrow", (16, 32), draw_player_refresh_arrow))
    STILLS.append((_bundle + "/episode_trailer_badge", (22, 12), draw_episode_trailer_badge))
    for _mode in ("narrow", "expand", "original", "high"):
        STILLS.append((_bundle + "/controlbar_%s_normal" % _mode, (40, 32), size_mode_icon(_mode, False)))
    for _mode in ("narrow", "expand", "original"):
        STILLS.append((_bundle + "/controlbar_%s_hover" % _mode, (40, 32), size_mode_icon(_mode, True)))


# Player panels 2: the level button's images by level (normal, highlighted,
# unavailable) and the side panels' pictures.

def level_button(text_bars, state):
    """The level button: a rounded tag with one to four rising bars, light
    when normal, in the accent colour when highlighted, dim when unavailable."""
    def draw(cr, w, h):
        colour = {"normal": GREY_LIGHT, "hover": ACCENT, "no": rgb(90, 94, 100)}[state]
        rounded_rect(cr, 1, 1, w - 2, h - 2, 4)
        cr.set_line_width(1.2)
        cr.set_source_rgba(*colour)
        cr.stroke()
        bar_w = (w - 16) / 7.0
        for i in range(text_bars):
            bh = (h - 10) * (i + 1) / 4.0
            cr.rectangle(8 + i * 2 * bar_w, h - 5 - bh, bar_w, bh)
        fill(cr, colour)
    return draw


def side_panel_bg(small):
    """The side panel's backdrop: a dark translucent board with a thin light
    edge at its left (the small one, for related movies, rounded)."""
    def draw(cr, w, h):
        if small:
            rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, 6)
        else:
            cr.rectangle(0, 0, w, h)
        grad = cairo.LinearGradient(0, 0, w, 0)
        grad.add_color_stop_rgba(0, *rgb(30, 34, 41, 0.94))
        grad.add_color_stop_rgba(1, *rgb(18, 20, 25, 0.94))
        cr.set_source(grad)
        cr.fill()
        cr.set_line_width(1)
        cr.set_source_rgba(*rgb(120, 128, 140, 0.6))
        if small:
            rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, 6)
        else:
            cr.move_to(0.5, 0)
            cr.line_to(0.5, h)
        cr.stroke()
    return draw


for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    for _bars, _level in enumerate(("low", "standard", "high", "super_high"), start=1):
        for _state in ("normal", "hover", "no"):
            STILLS.append((_bundle + "/movie_%s_%s" % (_level, _state), (48, 28), level_button(_bars, _state)))
    STILLS.append((_bundle + "/side_options_bg", (235, 228), side_panel_bg(False)))
    STILLS.append((_bundle + "/side_options_bg_1", (172, 189), side_panel_bg(True)))


def pad_tab(hover):
    """The pad panel's tab: a dark square key, lit in the accent colour when pressed or out."""
    def draw(cr, w, h):
        rounded_rect(cr, 1, 1, w - 2, h - 2, 6)
        fill(cr, rgb(44, 161, 241, 0.9) if hover else rgb(34, 38, 46, 0.92))
    return draw


def pad_glyph(kind, colour):
    """The pad panel's tab glyphs: a list, two frames, a heart, a download arrow with its task state."""
    def draw(cr, w, h):
        cx, cy = w / 2, h / 2
        cr.set_source_rgba(*colour)
        cr.set_line_width(2)
        if kind == "episode":
            for i in range(3):
                cr.rectangle(cx - 10, cy - 8 + i * 7, 20, 3)
            cr.fill()
        elif kind == "relative":
            cr.rectangle(cx - 11, cy - 7, 13, 10)
            cr.rectangle(cx - 2, cy - 2, 13, 10)
            cr.stroke()
        elif kind == "heart":
            cr.move_to(cx, cy + 9)
            cr.curve_to(cx - 14, cy - 1, cx - 7, cy - 12, cx, cy - 4)
            cr.curve_to(cx + 7, cy - 12, cx + 14, cy - 1, cx, cy + 9)
            cr.fill()
        else:
            cr.move_to(cx, cy - 10)
            cr.line_to(cx, cy + 3)
            cr.stroke()
            cr.move_to(cx - 6, cy - 2)
            cr.line_to(cx, cy + 5)
            cr.line_to(cx + 6, cy - 2)
            cr.stroke()
            cr.rectangle(cx - 10, cy + 8, 20, 2)
            cr.fill()
            mark = {"success": GREEN, "failed": rgb(230, 70, 60), "pause": rgb(246, 140, 30),
                    "downloading": ACCENT}.get(kind)
            if mark:
                cr.arc(cx + 9, cy - 8, 4, 0, 6.2832)
                cr.set_source_rgba(*mark)
                cr.fill()
    return draw


_PAD = "VistelPlayer.bundle/"
_DIM = rgb(90, 94, 100)
STILLS += [
    (_PAD + "side_options_tab_normal", (64, 64), pad_tab(False)),
    (_PAD + "side_options_tab_hover", (64, 64), pad_tab(True)),
    (_PAD + "side_options_episode", (64, 64), pad_glyph("episode", GREY_LIGHT)),
    (_PAD + "side_options_relative", (64, 64), pad_glyph("relative", GREY_LIGHT)),
    (_PAD + "side_options_bg_favarite1_normal", (64, 64), pad_glyph("heart", GREY_LIGHT)),
    (_PAD + "side_options_bg_favarite1_hover", (64, 64), pad_glyph("heart", ACCENT)),
    (_PAD + "side_options_bg_favarite1_disable", (64, 64), pad_glyph("heart", _DIM)),
    (_PAD + "side_options_bg_favarite2_normal", (64, 64), pad_glyph("heart", rgb(230, 70, 90))),
    (_PAD + "side_options_bg_favarite2_hover", (64, 64), pad_glyph("heart", rgb(250, 120, 140))),
    (_PAD + "side_options_download_normal", (64, 64), pad_glyph("download", GREY_LIGHT)),
    (_PAD + "side_options_dowload_hover", (64, 64), pad_glyph("download", ACCENT)),
    (_PAD + "side_options_dowload_disable", (64, 64), pad_glyph("download", _DIM)),
    (_PAD + "side_options_downloading_normal", (64, 64), pad_glyph("downloading", GREY_LIGHT)),
    (_PAD + "side_options_download_success_normal", (64, 64), pad_glyph("success", GREY_LIGHT)),
    (_PAD + "side_options_download_failed_normal", (64, 64), pad_glyph("failed", GREY_LIGHT)),
    (_PAD + "side_options_download_pause_normal", (64, 64), pad_glyph("pause", GREY_LIGHT)),
]



# Player panels 3: the seek bar's and the volume sliders' bands and thumbs.

def slider_band(colour):
    """A slider band: a rounded bar in one colour, its ends kept by the caps."""
    def draw(cr, w, h):
        rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, (h - 1) / 2.0)
        fill(cr, colour)
    return draw


def slider_thumb(hover):
    """A slider thumb: a light disc with a dark rim, lit in the accent colour when held."""
    def draw(cr, w, h):
        r = min(w, h) / 2.0 - 1
        cr.arc(w / 2.0, h / 2.0, r, 0, 6.2832)
        fill(cr, ACCENT if hover else rgb(236, 238, 242))
        cr.arc(w / 2.0, h / 2.0, r * 0.4, 0, 6.2832)
        fill(cr, rgb(255, 255, 255) if hover else rgb(150, 156, 166))
    return draw


for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    STILLS += [
        (_bundle + "/progress_bg", (20, 6), slider_band(rgb(70, 74, 82, 0.9))),
        (_bundle + "/progress_buffer_bg", (20, 6), slider_band(rgb(150, 156, 166, 0.9))),
        (_bundle + "/progress_track_bg", (20, 6), slider_band(ACCENT)),
        (_bundle + "/progress_btn_normal", (20, 20), slider_thumb(False)),
        (_bundle + "/progress_btn_hover", (20, 20), slider_thumb(True)),
        (_bundle + "/volumeH_bg", (14, 6), slider_band(rgb(70, 74, 82, 0.9))),
        (_bundle + "/volumeH_track_bg", (14, 6), slider_band(ACCENT)),
        (_bundle + "/volumeH_play_left", (13, 9), slider_band(ACCENT)),
        (_bundle + "/volumeH_play_right", (13, 9), slider_band(rgb(70, 74, 82, 0.9))),
        (_bundle + "/volumeH_btn_normal", (18, 18), slider_thumb(False)),
        (_bundle + "/volumeH_btn_hover", (18, 18), slider_thumb(True)),
    ]


# Player panels 3: the pan seek popup's dots and arrows, the alert background,
# the loading indicators' background and animation.

def popup_dot(colour):
    """A dot of the seek popup's row."""
    def draw(cr, w, h):
        cr.arc(w / 2.0, h / 2.0, min(w, h) / 2.0 - 0.5, 0, 6.2832)
        fill(cr, colour)
    return draw


def popup_arrow(left):
    """The seek popup's direction: two chevrons pointing the way of the seek."""
    def draw(cr, w, h):
        for k in (0, 1):
            x0 = w * (0.2 + 0.35 * k)
            tip, back = (x0, x0 + w * 0.3) if left else (x0 + w * 0.3, x0)
            cr.move_to(back, h * 0.12)
            cr.line_to(tip, h / 2.0)
            cr.line_to(back, h * 0.88)
            cr.set_line_width(h * 0.16)
            cr.set_source_rgba(*rgb(255, 255, 255))
            cr.stroke()
    return draw


def dark_panel(body, radius):
    """A rounded dark panel with a faint light rim."""
    def draw(cr, w, h):
        rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, radius)
        fill(cr, body)
        rounded_rect(cr, 1, 1, w - 2, h - 2, radius - 0.5)
        cr.set_line_width(1)
        cr.set_source_rgba(*rgb(255, 255, 255, 0.18))
        cr.stroke()
    return draw


for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    STILLS += [
        (_bundle + "/vistel_pan_popup_black", (8, 8), popup_dot(rgb(70, 74, 82))),
        (_bundle + "/vistel_pan_popup_white", (8, 8), popup_dot(rgb(255, 255, 255))),
        (_bundle + "/vistel_pan_popup_left", (24, 18), popup_arrow(True)),
        (_bundle + "/vistel_pan_popup_right", (24, 18), popup_arrow(False)),
        (_bundle + "/msg_wnd_bg", (284, 140), dark_panel(rgb(34, 38, 46, 0.94), 10)),
        (_bundle + "/buffer_bar_no_logo_back", (100, 100), dark_panel(rgb(16, 18, 22, 0.75), 10)),
    ]
    ANIMATIONS += [(_bundle + "/loading_ani_gray", 27, 12, 0.08, draw_loading_gray)]


# Navigation bar text buttons: a rounded box stretched with caps 16 (left)
# and 16 (top), so its corners keep their shape.
def navi_button(body, edge):
    def draw(cr, w, h):
        rounded_rect(cr, 1.5, 1.5, w - 3, h - 3, 5)
        glossy_fill(cr, h, body, edge)
    return draw


STILLS += [
    ("navi_btn_normal", (33, 31), navi_button(rgb(34, 104, 178), rgb(120, 178, 236))),
    ("navi_btn_pressdown", (33, 31), navi_button(DEEP_BLUE, rgb(86, 140, 200))),
]

# Player panels 4: the player bundles' copies of the alert queue's box and
# buttons, the ad pages' frame and buttons, the end-of-film page's store
# glyph, and the vertical tab strip's arrows, divider and highlight.

def draw_common_pop_dlg(cr, w, h):
    """The ad pages' frame: a dark rounded board with a light rim; the web
    view covers its middle, 10 points in."""
    rounded_rect(cr, 1, 1, w - 2, h - 2, 8)
    vertical_gradient(cr, w, h, rgb(52, 60, 72, 0.97), rgb(24, 28, 36, 0.97))
    rounded_rect(cr, 1.5, 1.5, w - 3, h - 3, 7.5)
    cr.set_line_width(1.5)
    cr.set_source_rgba(*rgb(255, 255, 255, 0.35))
    cr.stroke()


def ad_page_button(kind):
    """The ad pages' round buttons: a dark disc with a white cross (close)
    or a white chevron (back)."""
    def draw(cr, w, h):
        cx, cy, r = w / 2.0, h / 2.0, min(w, h) / 2.0 - 2
        cr.arc(cx, cy, r, 0, 2 * math.pi)
        fill(cr, rgb(20, 22, 28, 0.85))
        cr.arc(cx, cy, r, 0, 2 * math.pi)
        cr.set_line_width(1.2)
        cr.set_source_rgba(*rgb(255, 255, 255, 0.6))
        cr.stroke()
        cr.set_line_width(2.2)
        cr.set_source_rgba(*WHITE)
        d = r * 0.42
        if kind == "close":
            cr.move_to(cx - d, cy - d)
            cr.line_to(cx + d, cy + d)
            cr.move_to(cx + d, cy - d)
            cr.line_to(cx - d, cy + d)
        else:
            cr.move_to(cx + d * 0.5, cy - d)
            cr.line_to(cx - d * 0.6, cy)
            cr.line_to(cx + d * 0.5, cy + d)
        cr.stroke()
    return draw


def draw_eof_goto_appstore(cr, w, h):
    """The store button's glyph: a white bag with a downward arrow."""
    cr.set_source_rgba(*WHITE)
    cr.set_line_width(2)
    rounded_rect(cr, w * 0.2, h * 0.3, w * 0.6, h * 0.6, 3)
    cr.stroke()
    cr.arc(w / 2.0, h * 0.3, w * 0.14, math.pi, 2 * math.pi)
    cr.stroke()
    cr.move_to(w / 2.0, h * 0.42)
    cr.line_to(w / 2.0, h * 0.76)
    cr.stroke()
    cr.move_to(w / 2.0 - 5, h * 0.64)
    cr.line_to(w / 2.0, h * 0.78)
    cr.line_to(w / 2.0 + 5, h * 0.64)
    cr.stroke()


def draw_vertical_tab_division(cr, w, h):
    """The strip's divider: a thin light line fading out at both ends."""
    grad = cairo.LinearGradient(0, 0, w, 0)
    grad.add_color_stop_rgba(0, *rgb(200, 206, 214, 0))
    grad.add_color_stop_rgba(0.5, *rgb(200, 206, 214, 0.7))
    grad.add_color_stop_rgba(1, *rgb(200, 206, 214, 0))
    cr.rectangle(0, 0, w, h)
    cr.set_source(grad)
    cr.fill()


def draw_vertical_tab_highlight(cr, w, h):
    """The strip's highlight behind the selected segment: a rounded accent board."""
    rounded_rect(cr, 2, 2, w - 4, h - 4, 8)
    fill(cr, rgb(44, 161, 241, 0.55))
    rounded_rect(cr, 3, 3, w - 6, h - 6, 7)
    cr.set_line_width(2)
    cr.set_source_rgba(*rgb(140, 210, 255, 0.9))
    cr.stroke()


for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    STILLS += [
        (_bundle + "/msg_wnd_bg2", (600, 320), draw_msg_wnd_bg2),
        (_bundle + "/msg_wnd_green_nomarl", (240, 80), msg_wnd_button(GREEN, False)),
        (_bundle + "/msg_wnd_green_hover", (240, 80), msg_wnd_button(GREEN, True)),
        (_bundle + "/msg_wnd_gray_nomarl", (240, 80), msg_wnd_button(GREY_DARK, False)),
        (_bundle + "/msg_wnd_gray_hover", (240, 80), msg_wnd_button(GREY_DARK, True)),
        (_bundle + "/common_pop_dlg", (440, 300), draw_common_pop_dlg),
        (_bundle + "/ad_page_close", (30, 30), ad_page_button("close")),
        (_bundle + "/ad_page_back", (30, 30), ad_page_button("back")),
        (_bundle + "/eof_goto_appstore", (32, 32), draw_eof_goto_appstore),
        (_bundle + "/vertical_tab_arrow_up", (32, 16), triangle(True, GREY_LIGHT)),
        (_bundle + "/vertical_tab_arrow_down", (32, 16), triangle(False, GREY_LIGHT)),
        (_bundle + "/vertical_tab_division", (120, 2), draw_vertical_tab_division),
        (_bundle + "/vertical_tab_highlight", (120, 80), draw_vertical_tab_highlight),
    ]


# Player screen: the first-launch guide (a dark veil over the screen with
# the three gestures drawn and named, what each does, and the tap that
# starts the movie), the bars' play and pause buttons and the large pause
# picture over the video. The guide is also drawn over the small window
# (320 x 180), so its words stay large.
CJK_FACE = "WenQuanYi Micro Hei"


def centred_text(cr, text, cx, baseline, size, colour, bold=False):
    cr.select_font_face(CJK_FACE, cairo.FONT_SLANT_NORMAL,
                        cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(size)
    extents = cr.text_extents(text)
    cr.move_to(cx - extents.width / 2 - extents.x_bearing, baseline)
    cr.set_source_rgba(*colour)
    cr.show_text(text)


def guide_arrow(cr, x0, y0, x1, y1, head):
    """A line from (x0, y0) to (x1, y1) with an open head at the far end."""
    cr.move_to(x0, y0)
    cr.line_to(x1, y1)
    cr.stroke()
    angle = math.atan2(y1 - y0, x1 - x0)
    for side in (-1, 1):
        cr.move_to(x1, y1)
        cr.line_to(x1 - head * math.cos(angle + side * 0.6), y1 - head * math.sin(angle + side * 0.6))
        cr.stroke()


# The gestures of the guide: what the finger does and what that does.
PLAYER_GUIDE_GESTURES = (
    ("tap", "单击", "显示/隐藏控制栏"),
    ("sideways", "左右滑动", "快进/快退"),
    ("upright", "上下滑动", "调节音量"),
)


def draw_player_guide(cr, w, h):
    cr.rectangle(0, 0, w, h)
    fill(cr, rgb(0, 0, 0, 0.78))
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    centred_text(cr, "手势操作", w / 2, h * 0.14, 24, WHITE, True)
    column = w / len(PLAYER_GUIDE_GESTURES)
    cy = h * 0.36
    for i, (kind, gesture, effect) in enumerate(PLAYER_GUIDE_GESTURES):
        cx = column * (i + 0.5)
        # The fingertip, and what it does.
        cr.arc(cx, cy, 14, 0, 2 * math.pi)
        fill(cr, GREY_LIGHT)
        cr.set_source_rgba(*ACCENT)
        cr.set_line_width(3)
        if kind == "tap":
            for r in (24, 34):
                cr.arc(cx, cy, r, 0, 2 * math.pi)
                cr.stroke()
        elif kind == "sideways":
            guide_arrow(cr, cx - 20, cy, cx - 48, cy, 9)
            guide_arrow(cr, cx + 20, cy, cx + 48, cy, 9)
        else:
            guide_arrow(cr, cx, cy - 20, cx, cy - 44, 9)
            guide_arrow(cr, cx, cy + 20, cx, cy + 44, 9)
        centred_text(cr, gesture, cx, h * 0.62, 22, WHITE, True)
        centred_text(cr, effect, cx, h * 0.62 + 28, 18, GREY_LIGHT)
    # The way on: a tap anywhere puts the guide away and the movie starts.
    pill_w, pill_h = min(w * 0.6, 300), 40
    rounded_rect(cr, (w - pill_w) / 2, h * 0.8, pill_w, pill_h, pill_h / 2)
    fill(cr, ACCENT)
    centred_text(cr, "点击任意处开始播放", w / 2, h * 0.8 + 27, 20, WHITE, True)


def player_play_glyph(play, colour):
    def draw(cr, w, h):
        cx, cy = w / 2, h / 2
        if play:
            cr.move_to(cx - h / 5, cy - h / 4)
            cr.line_to(cx + h / 4, cy)
            cr.line_to(cx - h / 5, cy + h / 4)
            cr.close_path()
        else:
            cr.rectangle(cx - h / 5, cy - h / 4, h / 8, h / 2)
            cr.rectangle(cx + h / 5 - h / 8, cy - h / 4, h / 8, h / 2)
        fill(cr, colour)
    return draw


def draw_player_pause_big(cr, w, h):
    cr.arc(w / 2, h / 2, min(w, h) / 2 - 2, 0, 6.2832)
    fill(cr, rgb(0, 0, 0, 0.5))
    player_play_glyph(True, GREY_LIGHT)(cr, w, h)


for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    STILLS += [
        (_bundle + "/player_guide_1_iphone4", (480, 320), draw_player_guide),
        (_bundle + "/player_guide_1_iphone5", (568, 320), draw_player_guide),
        (_bundle + "/player_btn_play", (44, 44), player_play_glyph(True, GREY_LIGHT)),
        (_bundle + "/player_btn_pause", (44, 44), player_play_glyph(False, GREY_LIGHT)),
        (_bundle + "/player_pause_big", (80, 80), draw_player_pause_big),
    ]


# Player controls: the close and lock buttons, the volume buttons by level
# (a speaker with no, one or two waves), the side panels' arrows and the
# loading backgrounds (full screen, its 4-inch variant, the small window)
# with their bars.
def draw_player_close(cr, w, h):
    cr.set_source_rgba(*GREY_LIGHT)
    cr.set_line_width(3)
    for (x0, y0, x1, y1) in ((w * 0.3, h * 0.3, w * 0.7, h * 0.7), (w * 0.7, h * 0.3, w * 0.3, h * 0.7)):
        cr.move_to(x0, y0)
        cr.line_to(x1, y1)
        cr.stroke()


def player_lock_glyph(locked):
    def draw(cr, w, h):
        cr.arc(w / 2, h / 2, min(w, h) / 2 - 2, 0, 6.2832)
        fill(cr, rgb(0, 0, 0, 0.5))
        cr.set_source_rgba(*(ACCENT if locked else GREY_LIGHT))
        cr.set_line_width(2.5)
        lift = 0 if locked else 4
        cr.arc(w / 2, h * 0.42 - lift, w * 0.13, 3.1416, 6.2832)
        cr.stroke()
        cr.rectangle(w * 0.32, h * 0.45, w * 0.36, h * 0.27)
        cr.fill()
    return draw


def volume_glyph(waves, hover):
    def draw(cr, w, h):
        colour = ACCENT if hover else GREY_LIGHT
        cx, cy = w * 0.38, h / 2
        cr.move_to(cx - w * 0.18, cy - h * 0.1)
        cr.line_to(cx - w * 0.06, cy - h * 0.1)
        cr.line_to(cx + w * 0.08, cy - h * 0.24)
        cr.line_to(cx + w * 0.08, cy + h * 0.24)
        cr.line_to(cx - w * 0.06, cy + h * 0.1)
        cr.line_to(cx - w * 0.18, cy + h * 0.1)
        cr.close_path()
        fill(cr, colour)
        cr.set_source_rgba(*colour)
        cr.set_line_width(2)
        if waves == 0:
            for (x0, y0, x1, y1) in ((0.6, 0.38, 0.78, 0.62), (0.78, 0.38, 0.6, 0.62)):
                cr.move_to(w * x0, h * y0)
                cr.line_to(w * x1, h * y1)
                cr.stroke()
        for i in range(waves):
            cr.arc(cx + w * 0.08, cy, w * (0.16 + 0.12 * i), -0.8, 0.8)
            cr.stroke()
    return draw


def more_arrow(selected):
    def draw(cr, w, h):
        cr.move_to(w * 0.3, h * 0.6)
        cr.line_to(w * 0.5, h * 0.35)
        cr.line_to(w * 0.7, h * 0.6)
        if selected:
            cr.close_path()
            fill(cr, ACCENT)
        else:
            cr.set_source_rgba(*GREY_LIGHT)
            cr.set_line_width(2)
            cr.stroke()
    return draw


def loading_back(cr, w, h):
    cr.rectangle(0, 0, w, h)
    fill(cr, rgb(12, 14, 18))
    cr.arc(w / 2, h / 2 - 20, min(w, h) * 0.12, 0, 6.2832)
    fill(cr, rgb(44, 48, 56))
    player_play_glyph(True, rgb(90, 96, 106))(cr, w, h - 40)


def loading_bar(colour):
    def draw(cr, w, h):
        rounded_rect(cr, 0, 0, w, h, h / 2)
        fill(cr, rgb(0, 0, 0, 0.6))
        rounded_rect(cr, 4, h / 2 - 2, w * 0.4, 4, 2)
        fill(cr, colour)
    return draw


for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    STILLS += [
        (_bundle + "/player_btn_close", (44, 44), draw_player_close),
        (_bundle + "/player_btn_lock", (44, 44), player_lock_glyph(True)),
        (_bundle + "/player_btn_unlock", (44, 44), player_lock_glyph(False)),
        (_bundle + "/icon_function_more_normal", (16, 16), more_arrow(False)),
        (_bundle + "/icon_function_more_selected", (16, 16), more_arrow(True)),
        (_bundle + "/buffer_back", (480, 320), loading_back),
        (_bundle + "/buffer_back-568h", (568, 320), loading_back),
        (_bundle + "/buffer_bar_back", (200, 20), loading_bar(ACCENT)),
        (_bundle + "/buffer_bar_back_cloud", (200, 20), loading_bar(GREEN)),
        (_bundle + "/small_buffer_back", (320, 180), loading_back),
        (_bundle + "/small_buffer_bar_back", (140, 14), loading_bar(ACCENT)),
    ]
    for _level in range(3):
        for _state in ("normal", "hover"):
            STILLS.append((_bundle + "/volume_wnd_btn_%d_%s" % (_level, _state), (44, 44),
                           volume_glyph(_level, _state == "hover")))


# Player network: the no-network picture (a dark rounded plate with a
# crossed-out signal fan at its left, room for the white text at its right).
def draw_bg_net_error(cr, w, h):
    rounded_rect(cr, 1, 1, w - 2, h - 2, 8)
    fill(cr, rgb(0, 0, 0, 0.7))
    cx, cy = 32, h / 2 + 10
    cr.set_source_rgba(*GREY_LIGHT)
    cr.set_line_width(3)
    for r in (8, 16, 24):
        cr.arc(cx, cy, r, 3.93, 5.50)
        cr.stroke()
    cr.arc(cx, cy, 3, 0, 6.2832)
    cr.fill()
    cr.set_source_rgba(*rgb(230, 64, 51))
    cr.move_to(cx - 18, cy - 26)
    cr.line_to(cx + 18, cy + 4)
    cr.stroke()


for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    STILLS.append((_bundle + "/bg_net_error", (256, 69), draw_bg_net_error))


# Player screen (small window): the small bar's download button, an arrow
# into a tray: normal, pressed (accent) and disabled (dim).
def small_download_glyph(colour):
    def draw(cr, w, h):
        cr.set_source_rgba(*colour)
        cr.set_line_width(2)
        cr.move_to(w / 2, h * 0.2)
        cr.line_to(w / 2, h * 0.6)
        cr.stroke()
        cr.move_to(w * 0.32, h * 0.44)
        cr.line_to(w / 2, h * 0.62)
        cr.line_to(w * 0.68, h * 0.44)
        cr.stroke()
        cr.move_to(w * 0.25, h * 0.7)
        cr.line_to(w * 0.25, h * 0.8)
        cr.line_to(w * 0.75, h * 0.8)
        cr.line_to(w * 0.75, h * 0.7)
        cr.stroke()
    return draw


for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    STILLS += [
        (_bundle + "/small_download_normal", (30, 30), small_download_glyph(GREY_LIGHT)),
        (_bundle + "/small_download_pressed", (30, 30), small_download_glyph(ACCENT)),
        (_bundle + "/small_download_disable", (30, 30), small_download_glyph(rgb(120, 124, 130))),
    ]


# Local library: the audio page's buttons in the player's bundles (the back
# arrow of its top bar, play and pause, previous and next), and the
# background keep-alive loop's sound, one silent second that ffmpeg encodes.
def back_arrow(cr, w, h):
    cr.set_source_rgba(*GREY_LIGHT)
    cr.set_line_width(3)
    cr.move_to(w * 0.58, h * 0.28)
    cr.line_to(w * 0.38, h * 0.5)
    cr.line_to(w * 0.58, h * 0.72)
    cr.stroke()


def round_control(glyph, hover):
    def draw(cr, w, h):
        cr.arc(w / 2, h / 2, min(w, h) / 2 - 2, 0, 6.2832)
        fill(cr, rgb(0, 0, 0, 0.45) if not hover else rgb(44, 161, 241, 0.35))
        glyph(cr, w, h)
    return draw


def skip_glyph(forward, colour):
    def draw(cr, w, h):
        sign = 1 if forward else -1
        cx, cy = w / 2, h / 2
        for offset in (-h / 8, h / 8):
            cr.move_to(cx + offset - sign * h / 8, cy - h / 6)
            cr.line_to(cx + offset + sign * h / 8, cy)
            cr.line_to(cx + offset - sign * h / 8, cy + h / 6)
            cr.close_path()
        fill(cr, colour)
        bar = cx + sign * (h / 8 + h / 8)
        cr.rectangle(bar - (h / 32 if forward else h / 16 - h / 32), cy - h / 6, h / 16, h / 3)
        fill(cr, colour)
    return draw


for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    STILLS.append((_bundle + "/headbar_return_normal", (44, 44), back_arrow))
    for _state, _colour in (("normal", GREY_LIGHT), ("hover", WHITE)):
        _hover = _state == "hover"
        STILLS += [
            (_bundle + "/controlbar_play_" + _state, (44, 44), round_control(player_play_glyph(True, _colour), _hover)),
            (_bundle + "/controlbar_pause_" + _state, (44, 44), round_control(player_play_glyph(False, _colour), _hover)),
            (_bundle + "/switch_left_btn_" + _state, (44, 44), round_control(skip_glyph(False, _colour), _hover)),
            (_bundle + "/switch_right_btn_" + _state, (44, 44), round_control(skip_glyph(True, _colour), _hover)),
        ]

# Player screen (side panels): the small download button of a movie being or
# already downloaded (a tick over the tray), and of a failed download (a red
# cross over it; pressed, lighter).
def download_tray(cr, w, h):
    cr.move_to(w * 0.25, h * 0.7)
    cr.line_to(w * 0.25, h * 0.8)
    cr.line_to(w * 0.75, h * 0.8)
    cr.line_to(w * 0.75, h * 0.7)
    cr.stroke()


def download_failed_glyph(colour):
    def draw(cr, w, h):
        cr.set_source_rgba(*colour)
        cr.set_line_width(2)
        download_tray(cr, w, h)
        cr.move_to(w * 0.36, h * 0.22)
        cr.line_to(w * 0.64, h * 0.58)
        cr.move_to(w * 0.64, h * 0.22)
        cr.line_to(w * 0.36, h * 0.58)
        cr.stroke()
    return draw


def download_finished_glyph(cr, w, h):
    cr.set_source_rgba(*ACCENT)
    cr.set_line_width(2.5)
    cr.move_to(w * 0.3, h * 0.42)
    cr.line_to(w * 0.45, h * 0.58)
    cr.line_to(w * 0.72, h * 0.24)
    cr.stroke()
    download_tray(cr, w, h)


for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    STILLS += [
        (_bundle + "/small_download_finish", (30, 30), download_finished_glyph),
        (_bundle + "/headbar_download_failed", (30, 30), download_failed_glyph(rgb(230, 64, 51))),
        (_bundle + "/headbar_download_failed_hover", (30, 30), download_failed_glyph(rgb(250, 130, 120))),
    ]

# Player screen (small window, enlarging and TV-out): the small bar's slider
# (thinner bands, a smaller thumb), its enlarge button (four corners pointing
# out) and the full bar's TV-out button (a screen with a signal above it).
def enlarge_glyph(colour):
    def draw(cr, w, h):
        cr.set_source_rgba(*colour)
        cr.set_line_width(2)
        a, b, c = w * 0.25, w * 0.42, w * 0.75
        for x0, x1, y0, y1 in ((a, b, a, b), (c, w - b, a, b), (a, b, c, w - b), (c, w - b, c, w - b)):
            cr.move_to(x1, y0)
            cr.line_to(x0, y0)
            cr.line_to(x0, y1)
            cr.stroke()
    return draw


def tvout_glyph(colour):
    def draw(cr, w, h):
        cr.set_source_rgba(*colour)
        cr.set_line_width(2)
        rounded_rect(cr, w * 0.22, h * 0.36, w * 0.56, h * 0.36, 3)
        cr.stroke()
        cr.move_to(w * 0.38, h * 0.8)
        cr.line_to(w * 0.62, h * 0.8)
        cr.stroke()
        cr.move_to(w * 0.38, h * 0.2)
        cr.line_to(w * 0.5, h * 0.32)
        cr.line_to(w * 0.62, h * 0.2)
        cr.stroke()
    return draw


for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    STILLS += [
        (_bundle + "/small_progress_bg", (16, 4), slider_band(rgb(70, 74, 82, 0.9))),
        (_bundle + "/small_progress_buffer_bg", (16, 4), slider_band(rgb(150, 156, 166, 0.9))),
        (_bundle + "/small_progress_track_bg", (16, 4), slider_band(ACCENT)),
        (_bundle + "/small_progress_btn_normal", (14, 14), slider_thumb(False)),
        (_bundle + "/small_progress_btn_hover", (14, 14), slider_thumb(True)),
        (_bundle + "/small_enlarge_normal", (30, 30), enlarge_glyph(GREY_LIGHT)),
        (_bundle + "/small_enlarge_pressed", (30, 30), enlarge_glyph(ACCENT)),
        (_bundle + "/player_btn_tvout", (44, 44), tvout_glyph(GREY_LIGHT)),
        (_bundle + "/player_btn_tvout_hover", (44, 44), tvout_glyph(ACCENT)),
    ]

# Sounds: (file name, the ffmpeg arguments between the input and the output).
SOUNDS = [
    ("backgroundMusic.aac", ["-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "1", "-c:a", "aac",
                             "-b:a", "64k", "-fflags", "+bitexact", "-flags:a", "+bitexact", "-f", "adts"]),
]


def write_sound(arguments, path):
    import subprocess
    result = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y"] + arguments + [path],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.exit("artwork: ffmpeg could not write %s: %s" % (path, result.stderr.decode(errors="replace").strip()))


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


# The detail page's comments tab and similar-movies grid: the empty-list
# picture, the default avatar and the placeholder poster.
def draw_detail_no_comment(cr, w, h):
    """A speech bubble with three dots over a short line, in soft grey."""
    rounded_rect(cr, 36, 14, w - 72, 70, 14)
    cr.move_to(62, 84)
    cr.line_to(58, 104)
    cr.line_to(82, 84)
    cr.close_path()
    fill(cr, GREY_LIGHT)
    for i in range(3):
        cr.arc(w / 2 - 22 + 22 * i, 49, 6, 0, 2 * math.pi)
        fill(cr, GREY)
    cr.rectangle(46, h - 12, w - 92, 3)
    fill(cr, GREY_LIGHT)


def draw_detail_comment_head_icon_default(cr, w, h):
    """A round grey avatar with a head and shoulders."""
    cr.arc(w / 2, h / 2, w / 2 - 1, 0, 2 * math.pi)
    fill(cr, GREY_LIGHT)
    cr.arc(w / 2, h * 0.4, w * 0.17, 0, 2 * math.pi)
    fill(cr, GREY)
    cr.save()
    cr.arc(w / 2, h / 2, w / 2 - 1, 0, 2 * math.pi)
    cr.clip()
    cr.arc(w / 2, h * 0.95, w * 0.32, math.pi, 2 * math.pi)
    fill(cr, GREY)
    cr.restore()


def draw_default_poster(cr, w, h):
    """A grey card with a film frame in its middle."""
    cr.rectangle(0, 0, w, h)
    fill(cr, GREY_LIGHT)
    fw, fh = w * 0.5, w * 0.38
    x, y = (w - fw) / 2, (h - fh) / 2
    rounded_rect(cr, x, y, fw, fh, 4)
    cr.set_line_width(max(2, w / 40))
    cr.set_source_rgba(*GREY)
    cr.stroke()
    cr.move_to(x + fw * 0.4, y + fh * 0.3)
    cr.line_to(x + fw * 0.4, y + fh * 0.7)
    cr.line_to(x + fw * 0.65, y + fh * 0.5)
    cr.close_path()
    fill(cr, GREY)


STILLS += [
    ("detail_no_comment", (163, 125), draw_detail_no_comment),
    ("detail_comment_head_icon_default", (40, 40), draw_detail_comment_head_icon_default),
    ("default_poster_177_236", (177, 236), draw_default_poster),
]


# The detail page's tab bar (four segments of 74, or two of 148 for clips),
# the episode bars' selected segment and their more-arrows.
def detail_tab(left_round, right_round, highlighted):
    """A bar segment: rounded at the outer ends, dark grey, the accent when chosen."""
    def draw(cr, w, h):
        r = 5
        x0, x1 = 0.5, w - 0.5
        cr.new_path()
        if left_round:
            cr.arc(x0 + r, 0.5 + r, r, math.pi, 1.5 * math.pi)
        else:
            cr.move_to(x0, 0.5)
        if right_round:
            cr.arc(x1 - r, 0.5 + r, r, 1.5 * math.pi, 2 * math.pi)
            cr.arc(x1 - r, h - 0.5 - r, r, 0, 0.5 * math.pi)
        else:
            cr.line_to(x1, 0.5)
            cr.line_to(x1, h - 0.5)
        if left_round:
            cr.arc(x0 + r, h - 0.5 - r, r, 0.5 * math.pi, math.pi)
        else:
            cr.line_to(x0, h - 0.5)
        cr.close_path()
        cr.set_source_rgba(*(ACCENT if highlighted else rgb(46, 50, 56)))
        cr.fill_preserve()
        cr.set_line_width(1)
        cr.set_source_rgba(*rgb(30, 32, 36))
        cr.stroke()
    return draw


def draw_detail_episode_tab_background(cr, w, h):
    """The chosen episode page: a light rounded pill with an accent line under it."""
    rounded_rect(cr, 1, 2, w - 2, h - 6, 4)
    fill(cr, rgb(230, 240, 250))
    cr.rectangle(4, h - 3, w - 8, 2)
    fill(cr, ACCENT)


def side_triangle(right, colour):
    """A small arrow pointing right (or left)."""
    def draw(cr, w, h):
        if right:
            cr.move_to(0, 0)
            cr.line_to(w, h / 2)
            cr.line_to(0, h)
        else:
            cr.move_to(w, 0)
            cr.line_to(0, h / 2)
            cr.line_to(w, h)
        cr.close_path()
        fill(cr, colour)
    return draw


for _state, _on in (("normal", False), ("highlighted", True)):
    STILLS += [
        ("detail_tab_left_" + _state, (74, 32), detail_tab(True, False, _on)),
        ("detail_tab_middle_" + _state, (74, 32), detail_tab(False, False, _on)),
        ("detail_tab_right_" + _state, (74, 32), detail_tab(False, True, _on)),
        ("detail_tab_left_" + _state + "2", (148, 32), detail_tab(True, False, _on)),
        ("detail_tab_right_" + _state + "2", (148, 32), detail_tab(False, True, _on)),
    ]
STILLS += [
    ("detail_episode_tab_background", (60, 30), draw_detail_episode_tab_background),
    ("filter_wnd_triangle", (6, 10), side_triangle(True, GREY)),
    ("filter_wnd_triangle2", (6, 10), side_triangle(False, GREY)),
]


# The local library: the empty-list picture, the series folders' and movies'
# placeholder poster, the progress bar's track and fill, the state marks of a
# download, the full-title tip and the cells' own marks (watched, folder,
# running, title arrows, check boxes, count badge).
def draw_local_movie_is_empty(cr, w, h):
    """An empty film tray over a short line, in soft grey."""
    rounded_rect(cr, 30, 20, w - 60, h - 60, 10)
    cr.set_line_width(4)
    cr.set_source_rgba(*GREY_LIGHT)
    cr.stroke()
    for i in range(4):
        cr.rectangle(40 + i * (w - 90) / 3.0, 28, 10, 8)
        fill(cr, GREY_LIGHT)
    cr.move_to(w / 2 - 12, h / 2 - 28)
    cr.line_to(w / 2 - 12, h / 2 + 4)
    cr.line_to(w / 2 + 16, h / 2 - 12)
    cr.close_path()
    fill(cr, GREY_LIGHT)
    cr.rectangle(40, h - 24, w - 80, 4)
    fill(cr, GREY_LIGHT)


def local_bar(colour):
    def draw(cr, w, h):
        rounded_rect(cr, 0, 0, w, h, h / 2.0)
        fill(cr, colour)
    return draw


def local_state_mark(kind):
    def draw(cr, w, h):
        cr.arc(w / 2, h / 2, w / 2 - 1, 0, 2 * math.pi)
        fill(cr, {"wait": GREY, "run": rgb(34, 104, 178), "stop": rgb(240, 150, 40), "fail": rgb(220, 60, 60)}[kind])
        cr.set_source_rgba(1, 1, 1, 1)
        if kind == "run":
            cr.rectangle(w * 0.34, h * 0.3, w * 0.1, h * 0.4)
            cr.rectangle(w * 0.56, h * 0.3, w * 0.1, h * 0.4)
            cr.fill()
        elif kind == "stop":
            cr.move_to(w * 0.38, h * 0.28)
            cr.line_to(w * 0.38, h * 0.72)
            cr.line_to(w * 0.72, h * 0.5)
            cr.close_path()
            cr.fill()
        elif kind == "wait":
            cr.set_line_width(w / 12.0)
            cr.move_to(w / 2, h * 0.25)
            cr.line_to(w / 2, h / 2)
            cr.line_to(w * 0.7, h * 0.62)
            cr.stroke()
        else:
            cr.set_line_width(w / 10.0)
            cr.move_to(w * 0.32, h * 0.32)
            cr.line_to(w * 0.68, h * 0.68)
            cr.move_to(w * 0.68, h * 0.32)
            cr.line_to(w * 0.32, h * 0.68)
            cr.stroke()
    return draw


def draw_local_more_name(cr, w, h):
    """A pale note with a thin grey edge, for a dark title over it."""
    rounded_rect(cr, 1, 1, w - 2, h - 2, 6)
    fill(cr, rgb(255, 251, 232))
    rounded_rect(cr, 1, 1, w - 2, h - 2, 6)
    cr.set_line_width(1)
    cr.set_source_rgba(*GREY)
    cr.stroke()


def local_title_arrow(right):
    def draw(cr, w, h):
        if right:
            cr.move_to(w * 0.3, h * 0.25)
            cr.line_to(w * 0.75, h * 0.5)
            cr.line_to(w * 0.3, h * 0.75)
        else:
            cr.move_to(w * 0.7, h * 0.25)
            cr.line_to(w * 0.25, h * 0.5)
            cr.line_to(w * 0.7, h * 0.75)
        cr.close_path()
        fill(cr, GREY)
    return draw


def draw_local_seen(cr, w, h):
    cr.move_to(0, 0)
    cr.line_to(w, 0)
    cr.line_to(0, h)
    cr.close_path()
    fill(cr, rgb(34, 104, 178))


def draw_local_folder_mark(cr, w, h):
    rounded_rect(cr, 1, h * 0.3, w - 2, h * 0.6, 3)
    fill(cr, rgb(240, 190, 70))
    rounded_rect(cr, 1, h * 0.18, w * 0.45, h * 0.3, 2)
    fill(cr, rgb(240, 190, 70))


def local_check(checked):
    def draw(cr, w, h):
        cr.arc(w / 2, h / 2, w / 2 - 1.5, 0, 2 * math.pi)
        if checked:
            fill(cr, rgb(34, 104, 178))
            cr.set_source_rgba(1, 1, 1, 1)
            cr.set_line_width(w / 10.0)
            cr.move_to(w * 0.28, h * 0.52)
            cr.line_to(w * 0.44, h * 0.68)
            cr.line_to(w * 0.74, h * 0.34)
            cr.stroke()
        else:
            cr.set_line_width(1.5)
            cr.set_source_rgba(*GREY)
            cr.stroke()
    return draw


def draw_local_badge(cr, w, h):
    rounded_rect(cr, 0, 0, w, h, h / 2.0)
    fill(cr, rgb(255, 86, 102))


def draw_local_title_bg(cr, w, h):
    cr.rectangle(0, 0, w, h)
    fill(cr, rgb(34, 104, 178))


STILLS += [
    ("local_movie_is_empty", (200, 160), draw_local_movie_is_empty),
    ("default_poster_196_120", (196, 120), draw_default_poster),
    ("local_progress_center", (24, 10), local_bar(GREY_LIGHT)),
    ("local_progress_center_on", (24, 10), local_bar(rgb(34, 104, 178))),
    ("local_task_wait_normal", (30, 30), local_state_mark("wait")),
    ("local_task_running_normal", (30, 30), local_state_mark("run")),
    ("local_stop_task_btn_normal", (30, 30), local_state_mark("stop")),
    ("local_task_failed_normal", (30, 30), local_state_mark("fail")),
    ("local_more_name", (300, 34), draw_local_more_name),
    ("local_title_left", (12, 20), local_title_arrow(False)),
    ("local_title_right", (12, 20), local_title_arrow(True)),
    ("local_seen_mark", (20, 20), draw_local_seen),
    ("local_folder_mark", (24, 24), draw_local_folder_mark),
    ("local_folder_running", (16, 16), local_state_mark("run")),
    ("local_check_off", (24, 24), local_check(False)),
    ("local_check_on", (24, 24), local_check(True)),
    ("local_count_badge", (30, 20), draw_local_badge),
    ("local_title_bg", (320, 44), draw_local_title_bg),
]


# The detail page's episode cells and top bar: the playing episode's card,
# the chosen and downloaded marks, and the picture of a movie that plays on
# the web only.
def draw_detail_episode_playing(cr, w, h):
    """The playing episode's card: the accent, a lighter top edge."""
    rounded_rect(cr, 0, 0, w, h, 2)
    fill(cr, ACCENT)
    cr.rectangle(2, 0, w - 4, 1)
    fill(cr, rgb(120, 196, 248))


def round_mark(colour, glyph):
    """A round badge with a white glyph drawn by glyph(cr, w, h)."""
    def draw(cr, w, h):
        cr.arc(w / 2, h / 2, w / 2 - 0.5, 0, 2 * math.pi)
        fill(cr, colour)
        cr.set_source_rgba(*WHITE)
        cr.set_line_width(w / 8)
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.set_line_join(cairo.LINE_JOIN_ROUND)
        glyph(cr, w, h)
        cr.stroke()
    return draw


def tick(cr, w, h):
    cr.move_to(w * 0.27, h * 0.52)
    cr.line_to(w * 0.44, h * 0.69)
    cr.line_to(w * 0.74, h * 0.34)


def down_arrow(cr, w, h):
    cr.move_to(w / 2, h * 0.25)
    cr.line_to(w / 2, h * 0.72)
    cr.move_to(w * 0.3, h * 0.52)
    cr.line_to(w / 2, h * 0.72)
    cr.line_to(w * 0.7, h * 0.52)


def draw_detail_no_copyright(cr, w, h):
    """A rounded outline with a globe on its left and an arrow out on its right."""
    rounded_rect(cr, 1, 1, w - 2, h - 2, h / 2 - 1)
    cr.set_source_rgba(*rgb(60, 66, 76))
    cr.fill_preserve()
    cr.set_line_width(1.5)
    cr.set_source_rgba(*ACCENT)
    cr.stroke()
    r = h * 0.3
    cx, cy = h / 2 + 2, h / 2
    cr.set_line_width(1.5)
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    cr.stroke()
    cr.save()
    cr.translate(cx, cy)
    cr.scale(0.45, 1)
    cr.arc(0, 0, r, 0, 2 * math.pi)
    cr.restore()
    cr.stroke()
    cr.move_to(cx - r, cy)
    cr.line_to(cx + r, cy)
    cr.stroke()
    for i in range(3):
        cr.rectangle(h + 6 + i * 18, h / 2 - 2, 12, 4)
        fill(cr, rgb(150, 170, 190))
    ax = w - h / 2 - 4
    cr.move_to(ax - 5, cy - 6)
    cr.line_to(ax + 1, cy)
    cr.line_to(ax - 5, cy + 6)
    cr.set_source_rgba(*ACCENT)
    cr.set_line_width(2)
    cr.stroke()


STILLS += [
    ("detail_episode_playing", (48, 33), draw_detail_episode_playing),
    ("detail_episode_checked", (14, 14), round_mark(ACCENT, tick)),
    ("detail_episode_downloaded", (14, 14), round_mark(rgb(60, 170, 90), down_arrow)),
    ("detail_no_copyright", (120, 32), draw_detail_no_copyright),
]


# Sharing: the share sheet's four service buttons (normal and pressed), its
# cancel button, and the picture that goes with a post ("farcel_play").
def share_button(body, mark, pressed):
    """A rounded square in the service's colour with its white mark."""
    def draw(cr, w, h):
        rounded_rect(cr, 2, 2, w - 4, h - 4, 12)
        fill(cr, tuple(c * 0.8 for c in body[:3]) + (1.0,) if pressed else body)
        cr.set_source_rgba(*WHITE)
        cr.set_line_width(3)
        if mark == "chat":
            cr.arc(w * 0.42, h * 0.45, w * 0.2, 0, 2 * math.pi)
            cr.fill()
            cr.arc(w * 0.62, h * 0.58, w * 0.15, 0, 2 * math.pi)
            cr.set_source_rgba(*body)
            cr.fill_preserve()
            cr.set_source_rgba(*WHITE)
            cr.stroke()
        elif mark == "moments":
            for i in range(6):
                a = i * math.pi / 3
                cr.move_to(w / 2, h / 2)
                cr.arc(w / 2, h / 2, w * 0.28, a, a + math.pi / 4)
                cr.close_path()
                cr.fill()
        elif mark == "eye":
            cr.arc(w / 2, h / 2, w * 0.24, 0, 2 * math.pi)
            cr.stroke()
            cr.arc(w / 2, h / 2, w * 0.09, 0, 2 * math.pi)
            cr.fill()
        else:
            cr.arc(w * 0.45, h * 0.55, w * 0.22, 0, 2 * math.pi)
            cr.stroke()
            cr.arc(w * 0.7, h * 0.3, w * 0.08, -math.pi / 2, math.pi)
            cr.stroke()
    return draw


def share_cancel(pressed):
    """A light grey key with a thin darker rim."""
    def draw(cr, w, h):
        rounded_rect(cr, 1, 1, w - 2, h - 2, 6)
        cr.set_source_rgba(*(GREY if pressed else WHITE))
        cr.fill_preserve()
        cr.set_line_width(1)
        cr.set_source_rgba(*GREY_LIGHT)
        cr.stroke()
    return draw


def draw_farcel_play(cr, w, h):
    """A film card: a deep blue frame with the accent play mark in its middle."""
    cr.rectangle(0, 0, w, h)
    fill(cr, DEEP_BLUE)
    for x in range(6, int(w) - 6, 16):
        cr.rectangle(x, 4, 8, 6)
        cr.rectangle(x, h - 10, 8, 6)
    fill(cr, GREY_LIGHT)
    cr.move_to(w * 0.42, h * 0.32)
    cr.line_to(w * 0.42, h * 0.68)
    cr.line_to(w * 0.64, h * 0.5)
    cr.close_path()
    fill(cr, ACCENT)


SHARE_TARGETS = [("wechat", rgb(62, 180, 74), "chat"), ("moments", rgb(240, 150, 40), "moments"),
                 ("tencent", rgb(40, 130, 210), "eye"), ("sina", rgb(220, 50, 50), "sina")]
for target, colour, mark in SHARE_TARGETS:
    STILLS += [
        ("share_btn_" + target, (60, 60), share_button(colour, mark, False)),
        ("share_btn_" + target + "_down", (60, 60), share_button(colour, mark, True)),
    ]
STILLS += [
    ("share_btn_cancel", (288, 44), share_cancel(False)),
    ("share_btn_cancel_down", (288, 44), share_cancel(True)),
    ("farcel_play", (120, 90), draw_farcel_play),
]


# Search page: the keyword field, its icons, the type tab bar's frame and
# segments, and the result placeholders.
def search_field(border):
    """The keyword field: a white rounded box with an outline."""
    def draw(cr, w, h):
        rounded_rect(cr, 1, 1, w - 2, h - 2, h / 2 - 1)
        fill(cr, WHITE)
        rounded_rect(cr, 1, 1, w - 2, h - 2, h / 2 - 1)
        cr.set_line_width(1.5)
        cr.set_source_rgba(*border)
        cr.stroke()
    return draw


def draw_search_left_icon(cr, w, h):
    """A magnifier."""
    r = w * 0.3
    cr.arc(w * 0.42, h * 0.42, r, 0, 2 * math.pi)
    cr.set_line_width(w / 8)
    cr.set_source_rgba(*GREY)
    cr.stroke()
    cr.move_to(w * 0.42 + r * 0.75, h * 0.42 + r * 0.75)
    cr.line_to(w * 0.9, h * 0.9)
    cr.stroke()


def draw_search_input_right(cr, w, h):
    """A grey disc with a white cross: clears the field."""
    cr.arc(w / 2, h / 2, w / 2 - 0.5, 0, 2 * math.pi)
    fill(cr, GREY)
    cr.set_line_width(w / 9)
    cr.set_source_rgba(*WHITE)
    for (x0, y0, x1, y1) in ((0.32, 0.32, 0.68, 0.68), (0.68, 0.32, 0.32, 0.68)):
        cr.move_to(w * x0, h * y0)
        cr.line_to(w * x1, h * y1)
    cr.stroke()


def draw_search_sort_cap(cr, w, h):
    """The left end of the tab bar's frame: a rounded accent outline (drawn
    at twice the points it shows at, as the control halves it)."""
    rounded_rect(cr, 1, 1, w * 2, h - 2, 10)
    cr.set_line_width(2)
    cr.set_source_rgba(*ACCENT)
    cr.stroke()


def draw_search_sort_mid(cr, w, h):
    cr.rectangle(0, 0, w, 2)
    cr.rectangle(0, h - 2, w, 2)
    fill(cr, ACCENT)


def search_segment(left, right, on):
    """One segment: white, or accent when pressed, with dividers between."""
    def draw(cr, w, h):
        cr.rectangle(0, 2, w, h - 4)
        fill(cr, ACCENT if on else WHITE)
        if not right:
            cr.rectangle(w - 2, 8, 2, h - 16)
            fill(cr, GREY_LIGHT)
    return draw


def draw_search_segment_back(cr, w, h):
    cr.rectangle(0, 2, w, h - 4)
    fill(cr, rgb(255, 255, 255, 0.9))


def draw_search_selected(cr, w, h):
    """The chosen segment: accent from edge to edge (it is stretched both ways)."""
    rounded_rect(cr, 0, 0, w, h, 12)
    fill(cr, ACCENT)


STILLS += [
    ("search_input_normal", (250, 30), search_field(GREY_LIGHT)),
    ("search_input_down", (250, 30), search_field(ACCENT)),
    ("search_left_icon", (15, 15), draw_search_left_icon),
    ("search_input_right", (15, 15), draw_search_input_right),
    ("search_sort_left", (24, 60), draw_search_sort_cap),
    ("search_sort_mid", (8, 60), draw_search_sort_mid),
    ("search_sort_right", (24, 60), mirrored(draw_search_sort_cap)),
    # The segments' images are drawn at twice the segment (the control halves them).
    ("search_SegmentbackImage", (180, 60), draw_search_segment_back),
    ("search_selected_180", (180, 60), draw_search_selected),
    ("search_selected_134", (134, 60), draw_search_selected),
    ("default_poster_192_144", (96, 72), draw_default_poster),
    ("default_poster_240_320", (120, 160), draw_default_poster),
]
for _state, _on in (("normal", False), ("hover", True)):
    STILLS += [
        ("search_results_segment_button_" + _state, (180, 60), search_segment(True, True, _on)),
        ("search_results_segment_left_" + _state, (180, 60), search_segment(True, False, _on)),
        ("search_results_segment_middle_" + _state, (180, 60), search_segment(False, False, _on)),
        ("search_results_segment_right_" + _state, (180, 60), search_segment(False, True, _on)),
    ]


# Channel grid: the portrait cells' default poster; the channel picker's
# icon of a channel without an icon of its own.

def draw_app_bottom_unknow(selected):
    def draw(cr, w, h):
        cr.set_source_rgba(*(ACCENT if selected else GREY_LIGHT))
        cr.arc(w / 2, h / 2, min(w, h) * 0.38, 0, 2 * math.pi)
        cr.set_line_width(2)
        cr.stroke()
        cr.arc(w / 2, h / 2, min(w, h) * 0.1, 0, 2 * math.pi)
        cr.fill()
    return draw


STILLS += [
    ("default_poster_192_256", (96, 128), draw_default_poster),
    ("app_bottom_unknow_normal", (48, 48), draw_app_bottom_unknow(False)),
    ("app_bottom_unknow_clicked", (48, 48), draw_app_bottom_unknow(True)),
]


# Channel filters: the sort bar's selected pieces and unselected middle (as
# tall as its "_normal" pieces and twice as wide as the segment kit's
# 15-point caps need, so they stretch along a segment), the filter button for
# a closed and an open panel, the filter panel's bar backgrounds.
def draw_order_middle_unselected(cr, w, h):
    """The normal middle with a thin divider on its left edge."""
    draw_order_middle_normal(cr, w, h)
    cr.rectangle(0, SORT_BAR_LINE, SORT_BAR_LINE / 2.0, h - 2 * SORT_BAR_LINE)
    fill(cr, ACCENT)


def draw_order_cap_selected(cr, w, h):
    """The left end filled with the accent colour."""
    draw_sort_bar_cap(cr, w, h)
    half, r = SORT_BAR_LINE / 2.0, SORT_BAR_RADIUS
    cr.move_to(w, half)
    cr.line_to(half + r, half)
    cr.arc_negative(half + r, half + r, r, -math.pi / 2, math.pi)
    cr.line_to(half, h - half - r)
    cr.arc_negative(half + r, h - half - r, r, math.pi, math.pi / 2)
    cr.line_to(w, h - half)
    fill(cr, ACCENT)


def draw_order_middle_selected(cr, w, h):
    cr.rectangle(0, 0, w, h)
    fill(cr, ACCENT)


def filter_button(colour, open_panel):
    """A rounded outline holding a funnel and a small triangle (down when closed, up when open)."""
    def draw(cr, w, h):
        rounded_rect(cr, 1, 1, w - 2, h - 2, h / 2 - 1)
        cr.set_line_width(1.5)
        cr.set_source_rgba(*colour)
        cr.stroke()
        x, y, fw, fh = w * 0.22, h * 0.28, w * 0.26, h * 0.44
        cr.move_to(x, y)
        cr.line_to(x + fw, y)
        cr.line_to(x + fw * 0.62, y + fh * 0.5)
        cr.line_to(x + fw * 0.62, y + fh)
        cr.line_to(x + fw * 0.38, y + fh * 0.85)
        cr.line_to(x + fw * 0.38, y + fh * 0.5)
        cr.close_path()
        fill(cr, colour)
        tx, ty, tw, th = w * 0.62, h * 0.4, w * 0.16, h * 0.22
        if open_panel:
            cr.move_to(tx, ty + th)
            cr.line_to(tx + tw / 2, ty)
            cr.line_to(tx + tw, ty + th)
        else:
            cr.move_to(tx, ty)
            cr.line_to(tx + tw / 2, ty + th)
            cr.line_to(tx + tw, ty)
        cr.close_path()
        fill(cr, colour)
    return draw


def filter_panel_bar(bottom):
    """A bar of the filter panel: dark, a hairline below (the last bar's darker and rounded)."""
    def draw(cr, w, h):
        if bottom:
            rounded_rect(cr, 0, -8, w, h + 8, 6)
        else:
            cr.rectangle(0, 0, w, h)
        fill(cr, rgb(36, 38, 42, 0.96))
        cr.rectangle(0, h - 1, w, 1)
        fill(cr, rgb(20, 20, 22) if bottom else rgb(60, 64, 70))
    return draw


STILLS += [
    ("order_left_selected", (32, 58), draw_order_cap_selected),
    ("order_right_selected", (32, 58), mirrored(draw_order_cap_selected)),
    ("order_middle_selected", (32, 58), draw_order_middle_selected),
    ("order_middle_unselected", (32, 58), draw_order_middle_unselected),
    ("filter_button_normal", (66, 29), filter_button(GREY, False)),
    ("filter_button_selected", (66, 29), filter_button(ACCENT, False)),
    ("filter_button_down_normal", (66, 29), filter_button(GREY, True)),
    ("filter_button_down_selected", (66, 29), filter_button(ACCENT, True)),
    ("filter_panel_bar", (320, 44), filter_panel_bar(False)),
    ("filter_panel_bottom", (320, 44), filter_panel_bar(True)),
]

# Detail page downloads: the backgrounds of a single film's definition chooser.
def draw_detail_profiles_background(cr, w, h):
    """A dark rounded panel with an accent outline."""
    rounded_rect(cr, 1, 1, w - 2, h - 2, 8)
    cr.set_source_rgba(*rgb(38, 42, 49))
    cr.fill_preserve()
    cr.set_line_width(1.5)
    cr.set_source_rgba(*ACCENT)
    cr.stroke()


STILLS += [
    ("detail_profiles_background_%d" % n, (72 * n + 12, 64), draw_detail_profiles_background) for n in (2, 3, 4)
]


# Detail page downloads: the series sheet's definition bar (a lone segment,
# or left, middle and right segments), the space bar's free, used and needed
# parts, and the sheet's two bottom buttons.
def space_bar(colour):
    def draw(cr, w, h):
        cr.rectangle(0, 2, w, h - 4)
        fill(cr, colour)
    return draw


def draw_detail_download_button(cr, w, h):
    rounded_rect(cr, 1, 1, w - 2, h - 2, 6)
    cr.set_source_rgba(*rgb(46, 50, 56))
    cr.fill_preserve()
    cr.set_line_width(1)
    cr.set_source_rgba(*ACCENT)
    cr.stroke()


for _state, _on in (("normal", False), ("highlighted", True)):
    STILLS += [
        ("detail_definition_tab_left_" + _state, (74, 32), detail_tab(True, False, _on)),
        ("detail_definition_tab_middle_" + _state, (74, 32), detail_tab(False, False, _on)),
        ("detail_definition_tab_right_" + _state, (74, 32), detail_tab(False, True, _on)),
    ]
STILLS += [
    ("detail_definition_highlighted", (74, 32), detail_tab(True, True, True)),
    ("detail_space_bar_free", (16, 18), space_bar(rgb(70, 76, 86))),
    ("detail_space_bar_used", (16, 18), space_bar(rgb(120, 126, 136))),
    ("detail_space_bar_need", (16, 18), space_bar(ACCENT)),
    ("detail_download_button", (140, 40), draw_detail_download_button),
]


# Detail menu: the bar's download, favourite and share icons, each in its
# normal (light grey), selected (favourite stored, episode downloaded: the
# accent colour) and disabled (dark grey) look.
def menu_icon(kind, colour):
    def draw(cr, w, h):
        cx, cy = w / 2, h / 2
        cr.set_source_rgba(*colour)
        cr.set_line_width(2.5)
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.set_line_join(cairo.LINE_JOIN_ROUND)
        if kind == "download":
            cr.move_to(cx, h * 0.18)
            cr.line_to(cx, h * 0.62)
            cr.move_to(cx - w * 0.2, h * 0.44)
            cr.line_to(cx, h * 0.64)
            cr.line_to(cx + w * 0.2, h * 0.44)
            cr.move_to(w * 0.2, h * 0.8)
            cr.line_to(w * 0.8, h * 0.8)
            cr.stroke()
        elif kind == "favorite":
            for i in range(10):
                r = w * (0.36 if i % 2 == 0 else 0.15)
                a = -math.pi / 2 + i * math.pi / 5
                point = (cx + r * math.cos(a), cy + 1 + r * math.sin(a))
                cr.line_to(*point) if i else cr.move_to(*point)
            cr.close_path()
            cr.fill()
        else:
            dots = [(w * 0.72, h * 0.24), (w * 0.28, h * 0.5), (w * 0.72, h * 0.76)]
            cr.move_to(*dots[0])
            cr.line_to(*dots[1])
            cr.line_to(*dots[2])
            cr.stroke()
            for x, y in dots:
                cr.arc(x, y, w * 0.1, 0, 2 * math.pi)
                cr.fill()
    return draw


for _kind in ("download", "favorite", "share"):
    STILLS += [
        ("detail_menu_%s_normal" % _kind, (30, 30), menu_icon(_kind, GREY_LIGHT)),
        ("detail_menu_%s_selected" % _kind, (30, 30), menu_icon(_kind, ACCENT)),
        ("detail_menu_%s_disabled" % _kind, (30, 30), menu_icon(_kind, GREY_DARK)),
    ]

# The Wi-Fi transfer journal: the delete button of a failed row, normal and
# pressed (a red disc with a white bar); the row shows it at half its size.
def wifi_delete_button(pressed):
    def draw(cr, w, h):
        cr.arc(w / 2, h / 2, min(w, h) / 2 - 1, 0, 6.2832)
        fill(cr, rgb(170, 40, 40) if pressed else rgb(220, 60, 60))
        cr.rectangle(w * 0.25, h * 0.44, w * 0.5, h * 0.12)
        fill(cr, WHITE)
    return draw


STILLS += [
    ("wifi_delete_button_normal", (44, 44), wifi_delete_button(False)),
    ("wifi_delete_button_down", (44, 44), wifi_delete_button(True)),
]


# The cloud space: its three notices (no file, a cloud for no network, a
# member's crown) and the posters of a BT task's and a file's rows.
def farcel_notice(kind):
    def draw(cr, w, h):
        cx = w / 2
        if kind == "cloud":
            for x, y, r in ((0.32, 0.42, 0.2), (0.55, 0.34, 0.26), (0.72, 0.46, 0.18)):
                cr.arc(w * x, h * y, w * r, 0, 2 * math.pi)
                fill(cr, GREY_LIGHT)
            cr.rectangle(w * 0.14, h * 0.42, w * 0.72, h * 0.14)
            fill(cr, GREY_LIGHT)
            cr.move_to(cx - w * 0.2, h * 0.78)
            cr.line_to(cx + w * 0.2, h * 0.66)
            cr.set_line_width(4)
            cr.set_source_rgba(*GREY)
            cr.stroke()
            return
        rounded_rect(cr, cx - h * 0.3, h * 0.08, h * 0.6, h * 0.56, 8)
        fill(cr, GREY_LIGHT)
        if kind == "crown":
            cr.move_to(cx - h * 0.2, h * 0.5)
            for dx, y in ((-0.2, 0.22), (-0.1, 0.38), (0, 0.18), (0.1, 0.38), (0.2, 0.22), (0.2, 0.5)):
                cr.line_to(cx + h * dx, h * y)
            cr.close_path()
            fill(cr, STAR_GOLD)
        else:
            cr.rectangle(cx - h * 0.16, h * 0.24, h * 0.32, h * 0.05)
            cr.rectangle(cx - h * 0.16, h * 0.36, h * 0.32, h * 0.05)
            fill(cr, GREY)
        cr.rectangle(w * 0.15, h * 0.76, w * 0.7, h * 0.08)
        fill(cr, GREY)
    return draw


STILLS += [
    ("farcel_no_file", (200, 138), farcel_notice("file")),
    ("farcel", (121, 158), farcel_notice("cloud")),
    ("farcel_not_vip", (245, 138), farcel_notice("crown")),
    ("default_poster_216_142", (108, 71), draw_default_poster),
    ("default_poster_230_140", (115, 70), draw_default_poster),
]


# Login form: the frame of an input field, idle and while it is edited.
STILLS += [
    ("login_input_normal", (280, 40), search_field(GREY_LIGHT)),
    ("login_input_down", (280, 40), search_field(ACCENT)),
]


# Row editing (the lists' edit mode): the check box of a row, unticked and
# ticked, each normal and pressed: a ring, or an accent disc with a white tick.
def row_check_box(ticked, pressed):
    def draw(cr, w, h):
        r = min(w, h) / 2 - 1.5
        cr.arc(w / 2, h / 2, r, 0, 2 * math.pi)
        if ticked:
            fill(cr, BAR_BLUE if pressed else ACCENT)
            cr.move_to(w * 0.28, h * 0.52)
            cr.line_to(w * 0.44, h * 0.68)
            cr.line_to(w * 0.72, h * 0.36)
            cr.set_line_width(max(w, h) * 0.1)
            cr.set_source_rgba(*WHITE)
            cr.stroke()
        else:
            if pressed:
                cr.set_source_rgba(*GREY_LIGHT)
                cr.fill_preserve()
            cr.set_line_width(1.5)
            cr.set_source_rgba(*GREY)
            cr.stroke()
    return draw


STILLS += [
    ("local_item_check_btn_normal", (24, 24), row_check_box(False, False)),
    ("local_item_check_btn_down", (24, 24), row_check_box(False, True)),
    ("local_item_check_btn_select_normal", (24, 24), row_check_box(True, False)),
    ("local_item_check_btn_select_down", (24, 24), row_check_box(True, True)),
]


# Play history: the empty-list picture, the device icons of cloud rows and
# the timeline's pins and lines (today in the accent colour, yesterday in
# orange, earlier in grey).
def draw_history_movie_is_empty(cr, w, h):
    """A grey clock over a film strip."""
    rounded_rect(cr, w * 0.2, h * 0.55, w * 0.6, h * 0.3, 6)
    fill(cr, GREY_LIGHT)
    for i in range(6):
        cr.rectangle(w * 0.24 + i * w * 0.09, h * 0.59, w * 0.05, h * 0.05)
        cr.rectangle(w * 0.24 + i * w * 0.09, h * 0.76, w * 0.05, h * 0.05)
    fill(cr, WHITE)
    r = h * 0.22
    cr.arc(w / 2, h * 0.32, r, 0, 2 * math.pi)
    fill(cr, GREY)
    cr.arc(w / 2, h * 0.32, r * 0.8, 0, 2 * math.pi)
    fill(cr, WHITE)
    cr.move_to(w / 2, h * 0.32 - r * 0.6)
    cr.line_to(w / 2, h * 0.32)
    cr.line_to(w / 2 + r * 0.45, h * 0.32 + r * 0.2)
    cr.set_line_width(3)
    cr.set_source_rgba(*GREY)
    cr.stroke()


def history_device(kind):
    def draw(cr, w, h):
        cr.set_source_rgba(*GREY_DARK)
        cr.set_line_width(1.5)
        if kind == "pc":
            rounded_rect(cr, 2, 1.5, w - 4, h * 0.68, 1.5)
            cr.stroke()
            cr.rectangle(w * 0.35, h * 0.8, w * 0.3, h * 0.12)
            cr.fill()
        elif kind == "ipad":
            rounded_rect(cr, w * 0.2, 1, w * 0.6, h - 2, 2)
            cr.stroke()
            cr.arc(w / 2, h - 3.5, 1, 0, 2 * math.pi)
            cr.fill()
        else:
            rounded_rect(cr, w * 0.33, 1, w * 0.34, h - 2, 2)
            cr.stroke()
            cr.arc(w / 2, h - 3.5, 0.9, 0, 2 * math.pi)
            cr.fill()
    return draw


def history_pin(colour):
    def draw(cr, w, h):
        cr.arc(w / 2, h / 2, min(w, h) / 2 - 1, 0, 2 * math.pi)
        fill(cr, colour)
        cr.arc(w / 2, h / 2, min(w, h) / 4, 0, 2 * math.pi)
        fill(cr, WHITE)
    return draw


def history_line(colour):
    def draw(cr, w, h):
        cr.rectangle(0, 0, w, h)
        fill(cr, colour)
    return draw


HISTORY_ORANGE = rgb(246, 150, 48)
STILLS += [
    ("history_movie_is_empty", (200, 150), draw_history_movie_is_empty),
    ("pc", (22, 18), history_device("pc")),
    ("ipad", (22, 18), history_device("ipad")),
    ("phone", (22, 18), history_device("phone")),
    ("today_pin", (16, 16), history_pin(ACCENT)),
    ("yestoday_pin", (16, 16), history_pin(HISTORY_ORANGE)),
    ("earlier_pin", (16, 16), history_pin(GREY)),
    ("today_line", (2, 20), history_line(ACCENT)),
    ("yestoday_line", (2, 20), history_line(HISTORY_ORANGE)),
    ("earlier_line", (2, 20), history_line(GREY)),
]


# Favourites: the empty-list picture.
def draw_favorite_movie_is_empty(cr, w, h):
    """A grey star over a film strip."""
    rounded_rect(cr, w * 0.2, h * 0.55, w * 0.6, h * 0.3, 6)
    fill(cr, GREY_LIGHT)
    for i in range(6):
        cr.rectangle(w * 0.24 + i * w * 0.09, h * 0.59, w * 0.05, h * 0.05)
        cr.rectangle(w * 0.24 + i * w * 0.09, h * 0.76, w * 0.05, h * 0.05)
    fill(cr, WHITE)
    cx, cy, r = w * 0.5, h * 0.3, h * 0.22
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.45
        (cr.move_to if i == 0 else cr.line_to)(cx + rr * math.cos(a), cy + rr * math.sin(a))
    cr.close_path()
    fill(cr, GREY)


STILLS += [
    ("favorite_movie_is_empty", (200, 150), draw_favorite_movie_is_empty),
]


# Feedback form: the frame of the opinion box, idle and while it is edited.
def feedback_frame(border):
    """A white box with slightly rounded corners and an outline."""
    def draw(cr, w, h):
        rounded_rect(cr, 1, 1, w - 2, h - 2, 6)
        fill(cr, WHITE)
        rounded_rect(cr, 1, 1, w - 2, h - 2, 6)
        cr.set_line_width(1.5)
        cr.set_source_rgba(*border)
        cr.stroke()
    return draw


STILLS += [
    ("feedback_input_normal", (300, 150), feedback_frame(GREY_LIGHT)),
    ("feedback_input_down", (300, 150), feedback_frame(ACCENT)),
]


# Home page: the title bar's history button, the no-network picture, the
# guide, the poster cells' watched and "1080P" marks; as JPEG files the big
# posters' placeholder and sample posters (three big ones, a portrait and a
# landscape cover) that the screen tests use as downloaded posters.
def draw_rcmmd_history_icon(cr, w, h):
    """A clock face: a ring and two hands."""
    cx, cy, r = w / 2, h / 2, min(w, h) * 0.34
    cr.set_line_width(2)
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    cr.set_source_rgba(*WHITE)
    cr.stroke()
    cr.move_to(cx, cy - r * 0.7)
    cr.line_to(cx, cy)
    cr.line_to(cx + r * 0.55, cy + r * 0.3)
    cr.stroke()


def draw_rcmmd_no_network(cr, w, h):
    """A grey cloud crossed out."""
    cr.set_source_rgba(*GREY)
    for cx, cy, r in ((w * 0.38, h * 0.5, h * 0.2), (w * 0.55, h * 0.4, h * 0.26), (w * 0.68, h * 0.54, h * 0.17)):
        cr.arc(cx, cy, r, 0, 2 * math.pi)
        cr.fill()
    cr.rectangle(w * 0.38, h * 0.5, w * 0.3, h * 0.21)
    cr.fill()
    cr.set_line_width(5)
    cr.set_source_rgba(*rgb(220, 60, 60))
    cr.move_to(w * 0.25, h * 0.2)
    cr.line_to(w * 0.8, h * 0.85)
    cr.stroke()


def draw_rcmmd_guide(cr, w, h):
    """A hand pulling a list down, in a rounded frame."""
    rounded_rect(cr, 2, 2, w - 4, h - 4, 16)
    cr.set_source_rgba(*WHITE)
    cr.set_line_width(3)
    cr.stroke()
    for k in range(3):
        rounded_rect(cr, w * 0.2, h * (0.3 + 0.16 * k), w * 0.6, h * 0.1, 4)
        fill(cr, GREY_LIGHT)
    cr.move_to(w * 0.5, h * 0.08)
    cr.line_to(w * 0.5, h * 0.22)
    cr.set_line_width(4)
    cr.set_source_rgba(*ACCENT)
    cr.stroke()
    cr.move_to(w * 0.43, h * 0.16)
    cr.line_to(w * 0.5, h * 0.24)
    cr.line_to(w * 0.57, h * 0.16)
    cr.stroke()


def cell_mark(body, text):
    def draw(cr, w, h):
        rounded_rect(cr, 0, 0, w, h, 2)
        fill(cr, body)
        cr.set_source_rgba(*WHITE)
        cr.select_font_face("sans-serif", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        cr.set_font_size(h * 0.62)
        extents = cr.text_extents(text)
        cr.move_to((w - extents.width) / 2 - extents.x_bearing, (h - extents.height) / 2 - extents.y_bearing)
        cr.show_text(text)
    return draw


STILLS += [
    ("rcmmd_history_icon", (28, 28), draw_rcmmd_history_icon),
    ("rcmmd_no_network", (160, 120), draw_rcmmd_no_network),
    ("rcmmd_guide", (240, 240), draw_rcmmd_guide),
    ("rcmmd_cell_watched", (30, 14), cell_mark(rgb(0, 0, 0, 0.6), "SEEN")),
    ("rcmmd_cell_1080p", (30, 14), cell_mark(rgb(200, 60, 60), "1080P")),
]


def sample_poster(top, bottom, mark):
    """A gradient card with a disc and a stripe, standing in for a poster."""
    def draw(cr, w, h):
        vertical_gradient(cr, w, h, top, bottom)
        cr.arc(w * 0.7, h * 0.4, min(w, h) * 0.22, 0, 2 * math.pi)
        fill(cr, mark)
        cr.rectangle(0, h * 0.72, w, h * 0.08)
        fill(cr, rgb(255, 255, 255, 0.5))
    return draw


JPEGS = [
    ("recommend_movie_poster_default", (320, 150), draw_default_poster),
    ("rcmmd_sample_poster_1", (320, 150), sample_poster(rgb(200, 80, 40), rgb(90, 20, 20), rgb(250, 200, 60))),
    ("rcmmd_sample_poster_2", (320, 150), sample_poster(rgb(40, 120, 200), rgb(10, 30, 80), rgb(240, 240, 240))),
    ("rcmmd_sample_poster_3", (320, 150), sample_poster(rgb(60, 170, 90), rgb(10, 60, 30), rgb(250, 120, 150))),
    ("rcmmd_sample_portrait", (96, 128), sample_poster(rgb(150, 60, 180), rgb(40, 10, 60), rgb(250, 220, 90))),
    ("rcmmd_sample_landscape", (96, 72), sample_poster(rgb(230, 150, 40), rgb(90, 50, 10), rgb(40, 40, 40))),
]


def write_jpeg(surface, path):
    surface_to_rgba(surface).convert("RGB").save(path, "JPEG", quality=90)

# Computers on the local network: the host icons, the tips and the searching pulse.
def monitor(cr, w, h, colour):
    rounded_rect(cr, w * 0.12, h * 0.14, w * 0.76, h * 0.52, min(w, h) * 0.06)
    cr.set_source_rgba(*colour)
    cr.set_line_width(max(1.0, min(w, h) * 0.06))
    cr.stroke()
    cr.rectangle(w * 0.38, h * 0.7, w * 0.24, h * 0.08)
    cr.rectangle(w * 0.26, h * 0.78, w * 0.48, h * 0.06)
    cr.fill()


def host_icon(colour):
    def draw(cr, w, h):
        monitor(cr, w, h, colour)
    return draw


def draw_shared_network_unavailable(cr, w, h):
    monitor(cr, w, h * 0.7, GREY)
    cr.set_source_rgba(*rgb(230, 70, 60))
    cr.set_line_width(6)
    cr.move_to(w * 0.3, h * 0.78)
    cr.line_to(w * 0.7, h * 0.96)
    cr.move_to(w * 0.7, h * 0.78)
    cr.line_to(w * 0.3, h * 0.96)
    cr.stroke()


def draw_no_device_tips(cr, w, h):
    monitor(cr, w, h * 0.75, GREY_LIGHT)
    cr.set_source_rgba(*GREY)
    cr.arc(w * 0.5, h * 0.88, h * 0.06, 0, 6.2832)
    cr.fill()


def draw_share_no_file(cr, w, h):
    rounded_rect(cr, w * 0.2, h * 0.1, w * 0.6, h * 0.8, 8)
    cr.set_source_rgba(*GREY_LIGHT)
    cr.fill()
    cr.set_source_rgba(*GREY)
    cr.move_to(w * 0.42, h * 0.35)
    cr.line_to(w * 0.62, h * 0.5)
    cr.line_to(w * 0.42, h * 0.65)
    cr.close_path()
    cr.fill()


def draw_share_searching(cr, w, h, i, count):
    """Rings spreading from the middle, one frame of the pulse."""
    monitor(cr, w, h, ACCENT)
    for ring in range(3):
        t = ((i / count) + ring / 3.0) % 1.0
        cr.set_source_rgba(ACCENT[0], ACCENT[1], ACCENT[2], 1.0 - t)
        cr.set_line_width(3)
        cr.arc(w * 0.5, h * 0.42, 20 + t * min(w, h) * 0.45, 0, 6.2832)
        cr.stroke()


STILLS += [
    ("host_enable", (50, 50), host_icon(ACCENT)),
    ("host_disable", (50, 50), host_icon(GREY)),
    ("shared_network_unavailable", (121, 158), draw_shared_network_unavailable),
    ("video_lib_wnd_no_device_tips", (192, 166), draw_no_device_tips),
    ("share_no_file", (140, 122), draw_share_no_file),
]


# Share file list: a row's download button, the small player's white arrow
# into a tray on the accent blue (darker while pressed).
def share_file_download(body):
    arrow = small_download_glyph(WHITE)

    def draw(cr, w, h):
        rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, 6)
        fill(cr, body)
        arrow(cr, w, h)
    return draw


STILLS += [
    ("share_file_download", (44, 40), share_file_download(ACCENT)),
    ("share_file_download_down", (44, 40), share_file_download(rgb(22, 110, 190))),
]
# User centre: the member card's default avatar and background, the icons of
# its list and service rows, the three entry buttons (cloud space, shared
# computers, Wi-Fi transfer), the VIP level badges 1 to 9, the account
# buttons of the settings' share rows (bind and unbind, normal and pressed),
# the slice switch's track (on and off) and knob, and as a JPEG a sample of
# the background picture the service sends, for the screen tests.
def draw_usercenter_avatar(cr, w, h):
    """A grey head and shoulders in a light disc."""
    cr.arc(w / 2, h / 2, min(w, h) / 2, 0, 2 * math.pi)
    fill(cr, GREY_LIGHT)
    cr.arc(w / 2, h * 0.4, w * 0.18, 0, 2 * math.pi)
    fill(cr, GREY)
    cr.save()
    cr.arc(w / 2, h / 2, min(w, h) / 2, 0, 2 * math.pi)
    cr.clip()
    cr.arc(w / 2, h * 0.95, w * 0.33, math.pi, 2 * math.pi)
    fill(cr, GREY)
    cr.restore()


def usercenter_background(top, bottom):
    def draw(cr, w, h):
        g = cairo.LinearGradient(0, 0, w, h)
        g.add_color_stop_rgba(0, *top)
        g.add_color_stop_rgba(1, *bottom)
        cr.rectangle(0, 0, w, h)
        cr.set_source(g)
        cr.fill()
        for i in range(5):
            cr.arc(w * (0.15 + i * 0.2), h * (0.3 + 0.1 * (i % 2)), h * 0.18, 0, 2 * math.pi)
            fill(cr, rgb(255, 255, 255, 0.08))
    return draw


def usercenter_icon(shape, colour):
    def draw(cr, w, h):
        cr.set_source_rgba(*colour)
        cr.set_line_width(2)
        if shape == "history":
            cr.arc(w / 2, h / 2, w * 0.4, 0, 2 * math.pi)
            cr.stroke()
            cr.move_to(w / 2, h * 0.25)
            cr.line_to(w / 2, h / 2)
            cr.line_to(w * 0.7, h * 0.62)
            cr.stroke()
        elif shape == "favourite":
            for i in range(10):
                a = -math.pi / 2 + i * math.pi / 5
                r = w * 0.45 if i % 2 == 0 else w * 0.2
                (cr.move_to if i == 0 else cr.line_to)(w / 2 + r * math.cos(a), h * 0.53 + r * math.sin(a))
            cr.close_path()
            cr.stroke()
        elif shape == "setting":
            cr.arc(w / 2, h / 2, w * 0.18, 0, 2 * math.pi)
            cr.stroke()
            for i in range(8):
                a = i * math.pi / 4
                cr.move_to(w / 2 + w * 0.28 * math.cos(a), h / 2 + h * 0.28 * math.sin(a))
                cr.line_to(w / 2 + w * 0.42 * math.cos(a), h / 2 + h * 0.42 * math.sin(a))
            cr.stroke()
        elif shape == "feedback":
            rounded_rect(cr, w * 0.1, h * 0.15, w * 0.8, h * 0.55, 3)
            cr.stroke()
            cr.move_to(w * 0.3, h * 0.7)
            cr.line_to(w * 0.25, h * 0.9)
            cr.line_to(w * 0.5, h * 0.7)
            cr.stroke()
        elif shape == "versioninfo":
            cr.rectangle(w * 0.2, h * 0.1, w * 0.6, h * 0.8)
            cr.stroke()
            for y in (0.35, 0.5, 0.65):
                cr.move_to(w * 0.32, h * y)
                cr.line_to(w * 0.68, h * y)
            cr.stroke()
        else:  # the disclaimer: a shield
            cr.move_to(w / 2, h * 0.1)
            cr.line_to(w * 0.85, h * 0.25)
            cr.curve_to(w * 0.85, h * 0.6, w * 0.7, h * 0.8, w / 2, h * 0.92)
            cr.curve_to(w * 0.3, h * 0.8, w * 0.15, h * 0.6, w * 0.15, h * 0.25)
            cr.close_path()
            cr.stroke()
    return draw


def usercenter_entry(shape, colour):
    """A round button with a white picture of its entry."""
    def draw(cr, w, h):
        cr.arc(w / 2, h / 2, min(w, h) / 2 - 1, 0, 2 * math.pi)
        fill(cr, colour)
        cr.set_source_rgba(*WHITE)
        cr.set_line_width(3)
        if shape == "cloud":
            cr.arc(w * 0.4, h * 0.55, w * 0.14, math.pi / 2, 3 * math.pi / 2)
            cr.arc(w * 0.55, h * 0.45, w * 0.17, math.pi, 2 * math.pi)
            cr.arc(w * 0.66, h * 0.57, w * 0.12, 3 * math.pi / 2, math.pi / 2)
            cr.close_path()
            cr.fill()
        elif shape == "share":
            rounded_rect(cr, w * 0.25, h * 0.28, w * 0.5, h * 0.34, 2)
            cr.stroke()
            cr.move_to(w * 0.4, h * 0.74)
            cr.line_to(w * 0.6, h * 0.74)
            cr.stroke()
        else:  # Wi-Fi: three arcs over a dot
            for r in (0.14, 0.26, 0.38):
                cr.arc(w / 2, h * 0.7, w * r, -math.pi * 0.78, -math.pi * 0.22)
                cr.stroke()
            cr.arc(w / 2, h * 0.7, w * 0.05, 0, 2 * math.pi)
            cr.fill()
    return draw


def vip_badge(rank):
    def draw(cr, w, h):
        rounded_rect(cr, 0.5, 0.5, w - 1, h - 1, h / 2 - 0.5)
        fill(cr, rgb(236, 150, 0))
        cr.select_font_face("sans-serif", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        cr.set_font_size(h * 0.7)
        text = "VIP%d" % rank
        e = cr.text_extents(text)
        cr.move_to((w - e.width) / 2 - e.x_bearing, (h - e.height) / 2 - e.y_bearing)
        cr.set_source_rgba(*WHITE)
        cr.show_text(text)
    return draw


def share_account_button(bound, pressed):
    def draw(cr, w, h):
        rounded_rect(cr, 1, 1, w - 2, h - 2, 4)
        colour = rgb(230, 90, 80) if bound else ACCENT
        fill(cr, rgb(colour[0] * 200, colour[1] * 200, colour[2] * 200) if pressed else colour)
    return draw


def draw_slice_track_on(cr, w, h):
    rounded_rect(cr, 1, 1, w - 2, h - 2, h / 2 - 1)
    fill(cr, ACCENT)


def draw_slice_knob(cr, w, h):
    cr.arc(w / 2, h / 2, min(w, h) / 2 - 1, 0, 2 * math.pi)
    fill(cr, WHITE)
    cr.arc(w / 2, h / 2, min(w, h) / 2 - 1, 0, 2 * math.pi)
    cr.set_line_width(1)
    cr.set_source_rgba(*GREY)
    cr.stroke()


STILLS += [
    ("usercenter_user_img_default", (80, 80), draw_usercenter_avatar),
    ("usercenter_background_default", (320, 227), usercenter_background(BAR_BLUE, DEEP_BLUE)),
    ("usercenter_history", (24, 24), usercenter_icon("history", ACCENT)),
    ("usercenter_favirate_normal", (24, 24), usercenter_icon("favourite", rgb(236, 150, 0))),
    ("usercenter_setting_normal", (24, 24), usercenter_icon("setting", GREY_DARK)),
    ("usercenter_feedback_normal", (24, 24), usercenter_icon("feedback", rgb(62, 180, 74))),
    ("usercenter_versioninfo_normal", (24, 24), usercenter_icon("versioninfo", GREY_DARK)),
    ("usercenter_commit_normal", (24, 24), usercenter_icon("commit", GREY_DARK)),
    ("usercenter_entry_farcel", (60, 60), usercenter_entry("cloud", ACCENT)),
    ("usercenter_entry_share", (60, 60), usercenter_entry("share", rgb(62, 180, 74))),
    ("usercenter_entry_wifi", (60, 60), usercenter_entry("wifi", rgb(236, 150, 0))),
    ("usercenter_share_login_normal", (64, 30), share_account_button(False, False)),
    ("usercenter_share_login_down", (64, 30), share_account_button(False, True)),
    ("usercenter_share_logout_normal", (80, 30), share_account_button(True, False)),
    ("usercenter_share_logout_down", (80, 30), share_account_button(True, True)),
    ("usercenter_setting_slice_bg", (76, 30), draw_slice_track_on),
    ("usercenter_setting_slice_bg_white", (76, 30), search_field(GREY)),
    ("usercenter_setting_slice", (34, 34), draw_slice_knob),
] + [("vip_%d" % rank, (36, 16), vip_badge(rank)) for rank in range(1, 10)]
JPEGS += [
    ("usercenter_sample_poster", (320, 227), usercenter_background(rgb(200, 80, 40), rgb(90, 20, 60))),
]



# Settings screen: the chevron of the cache-clearing row's button.
def draw_setting_row_arrow(cr, w, h):
    cr.set_line_width(2)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.move_to(w * 0.35, h * 0.2)
    cr.line_to(w * 0.65, h * 0.5)
    cr.line_to(w * 0.35, h * 0.8)
    cr.set_source_rgba(*GREY)
    cr.stroke()


STILLS += [
    ("setting_row_arrow", (12, 20), draw_setting_row_arrow),
]

# Player bottom bar: the previous and next episode buttons (a bar and a
# triangle, pointing back or on; dark grey while there is no such episode)
# and the pop-up volume's button (three rising bars, so that it does not
# look like the mute button's speaker beside it).
def episode_step_glyph(forward, colour):
    def draw(cr, w, h):
        cx, cy, s = w / 2, h / 2, h / 4
        sign = 1 if forward else -1
        cr.move_to(cx - sign * s * 0.8, cy - s)
        cr.line_to(cx + sign * s * 0.6, cy)
        cr.line_to(cx - sign * s * 0.8, cy + s)
        cr.close_path()
        bar = cx + sign * s * 0.6 + (0 if forward else -s * 0.3)
        cr.rectangle(bar, cy - s, s * 0.3, 2 * s)
        fill(cr, colour)
    return draw


def volume_bars_glyph(colour):
    def draw(cr, w, h):
        base, step = h * 0.7, w * 0.14
        for i in range(3):
            top = base - h * (0.16 + 0.14 * i)
            rounded_rect(cr, w * 0.28 + i * step, top, step * 0.7, base - top, 1.5)
            fill(cr, colour)
    return draw


for _bundle in ("VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"):
    STILLS += [
        (_bundle + "/player_btn_previous", (44, 44), episode_step_glyph(False, GREY_LIGHT)),
        (_bundle + "/player_btn_previous_disable", (44, 44), episode_step_glyph(False, GREY_DARK)),
        (_bundle + "/player_btn_next", (44, 44), episode_step_glyph(True, GREY_LIGHT)),
        (_bundle + "/player_btn_next_disable", (44, 44), episode_step_glyph(True, GREY_DARK)),
        (_bundle + "/player_btn_volume_normal", (44, 44), volume_bars_glyph(GREY_LIGHT)),
        (_bundle + "/player_btn_volume_hover", (44, 44), volume_bars_glyph(ACCENT)),
    ]

# Animations of any shape: name, (width, height) in points, frames, delay, drawing.
SIZED_ANIMATIONS = [("share_searching_gif", (231, 210), 12, 0.1, draw_share_searching)]


def main():
    parser = argparse.ArgumentParser(description="Draws the app's images.")
    parser.add_argument("--out", required=True, help="the resource folder to write")
    args = parser.parse_args()
    try:
        os.makedirs(args.out, exist_ok=True)
        for name, (w, h), draw in STILLS:
            os.makedirs(os.path.dirname(os.path.join(args.out, name)), exist_ok=True)
            for scale, suffix in ((1, ""), (2, "@2x")):
                write_png(render(w, h, scale, draw, w, h), os.path.join(args.out, name + suffix + ".png"))
        for name, (w, h), draw in JPEGS:
            for scale, suffix in ((1, ""), (2, "@2x")):
                write_jpeg(render(w, h, scale, draw, w, h), os.path.join(args.out, name + suffix + ".jpg"))
        for name, (w, h), draw in FILES:
            write_png(render(w, h, 1, draw, w, h), os.path.join(args.out, name))
        for name, size, count, delay, draw in ANIMATIONS:
            frames = [surface_to_rgba(render(size, size, 2, draw, size, i, count)) for i in range(count)]
            write_gif(frames, delay, os.path.join(args.out, name + ".gif"))
        for name, (w, h), count, delay, draw in SIZED_ANIMATIONS:
            frames = [surface_to_rgba(render(w, h, 2, draw, w, h, i, count)) for i in range(count)]
            write_gif(frames, delay, os.path.join(args.out, name + ".gif"))
        for name, arguments in SOUNDS:
            write_sound(arguments, os.path.join(args.out, name))
    except OSError as e:
        sys.exit("artwork: cannot write %s: %s" % (e.filename or args.out, e.strerror))
    return 0


if __name__ == "__main__":
    sys.exit(main())
