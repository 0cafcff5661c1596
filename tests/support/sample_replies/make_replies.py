#!/usr/bin/env python3
"""Writes the binary sample replies (pictures) beside this script."""
import colorsys
import os
import shutil
import subprocess
import zlib

here = os.path.dirname(os.path.abspath(__file__))


# The pictures are drawn with the imaging library the artwork uses; the
# titles in them with the one face the app's text uses.
from PIL import Image, ImageDraw, ImageFont  # noqa: E402

FACE = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"


def save(picture, name, **options):
    os.makedirs(os.path.join(here, os.path.dirname(name) or "."), exist_ok=True)
    kind = "PNG" if name.endswith(".png") else "JPEG"
    if kind == "JPEG":
        options.setdefault("quality", 80)
    elif picture.mode == "RGB":
        picture = picture.quantize(64)
    picture.save(os.path.join(here, name), kind, optimize=True, **options)


TITLES = {}


def colours(title):
    """A movie's own pair of colours, a light and a dark shade of one hue: each
    new title takes the hue the golden angle on from the one before."""
    number = TITLES.setdefault(title, len(TITLES))
    hue = (0.58 + number * 0.381966) % 1.0
    light = colorsys.hls_to_rgb(hue, 0.62, 0.65)
    dark = colorsys.hls_to_rgb((hue + 0.06) % 1.0, 0.22, 0.55)
    return tuple(int(c * 255) for c in light), tuple(int(c * 255) for c in dark), number


def fitted_font(draw, text, width, largest):
    size = largest
    while size > 8:
        font = ImageFont.truetype(FACE, size)
        if draw.textlength(text, font=font) <= width:
            return font
        size -= 1
    return ImageFont.truetype(FACE, 8)


def poster(name, size, title):
    """A movie's poster: its colours top to bottom, a shape of its own and its title."""
    w, h = size
    light, dark, number = colours(title)
    picture = Image.new("RGB", size)
    draw = ImageDraw.Draw(picture)
    for y in range(h):
        t = y / max(h - 1, 1)
        draw.line([(0, y), (w, y)], fill=tuple(int(a + (b - a) * t) for a, b in zip(light, dark)))
    mark = tuple(min(255, c + 70) for c in light)
    shape, unit = number % 4, min(w, h)
    if shape == 0:  # a sun
        draw.ellipse([w * 0.55 - unit * 0.22, h * 0.12, w * 0.55 + unit * 0.22, h * 0.12 + unit * 0.44], fill=mark)
    elif shape == 1:  # two hills
        draw.polygon([(0, h * 0.78), (w * 0.35, h * 0.45), (w * 0.7, h * 0.78)], fill=dark)
        draw.polygon([(w * 0.3, h * 0.78), (w * 0.7, h * 0.4), (w, h * 0.7), (w, h * 0.78)], fill=mark)
    elif shape == 2:  # rings
        for k in range(3):
            r = unit * (0.18 + 0.1 * k)
            draw.ellipse([w / 2 - r, h * 0.35 - r, w / 2 + r, h * 0.35 + r], outline=mark, width=max(2, unit // 40))
    else:  # a band across
        draw.polygon([(0, h * 0.5), (w, h * 0.25), (w, h * 0.42), (0, h * 0.67)], fill=mark)
    font = fitted_font(draw, title, w * 0.84, int(unit * (0.2 if h >= w else 0.24)))
    box = draw.textbbox((0, 0), title, font=font)
    x, y = (w - (box[2] - box[0])) / 2 - box[0], (h * 0.62 if h >= w else h * 0.56) - (box[3] - box[1]) / 2 - box[1]
    draw.text((x, y), title, font=font, fill=(255, 255, 255), stroke_width=max(1, font.size // 14),
              stroke_fill=tuple(c // 2 for c in dark))
    save(picture, name)


def avatar(name, size, mark, ground):
    """A person's picture: the first character of the name on a round ground."""
    w, h = size
    picture = Image.new("RGB", size, (236, 236, 236))
    draw = ImageDraw.Draw(picture)
    draw.ellipse([0, 0, w - 1, h - 1], fill=ground)
    font = ImageFont.truetype(FACE, int(h * 0.5))
    box = draw.textbbox((0, 0), mark, font=font)
    draw.text(((w - (box[2] - box[0])) / 2 - box[0], (h - (box[3] - box[1])) / 2 - box[1]), mark, font=font,
              fill=(255, 255, 255))
    save(picture, name)


# Generic pictures the modules' tests fetch: a small poster as PNG and as
# JPEG, and the PNG cut before its end.
poster("pic.jpg", (120, 168), "样片")
poster("pic.png", (120, 168), "样片")
with open(os.path.join(here, "pic.png"), "rb") as f:
    png = f.read()
with open(os.path.join(here, "broken.png"), "wb") as f:
    f.write(png[:-12])

# The posters of the sample catalogue, at the sizes their addresses name:
# "120x168" the small posters (the search results, the detail page's
# related movies, every poster on a screen of scale 1), "115x70" the detail
# page's landscape picture; the gallery's large pictures, which the home
# rows and the channel grid show on a high-density screen, 192 by 256
# (portrait) or 192 by 108 (landscape), and the home's rolling posters 640
# by 300. The search result 熊猫外传 names a poster the service lacks on
# purpose: the search module answers its failure.
POSTERS = [
    ("120x168/search/m11.jpg", (120, 168), "熊猫"),
    ("gallery/search/m11.jpg", (192, 256), "熊猫"),
    ("115x70/search/m11h.jpg", (115, 70), "熊猫"),
    ("120x168/search/m19.jpg", (120, 168), "失联"),
    ("gallery/search/m19.jpg", (192, 256), "失联"),
    ("120x168/search/m-5.jpg", (120, 168), "负"),
    ("gallery/search/m-5.jpg", (192, 256), "负"),
    ("120x168/search/lunbo1.jpg", (120, 168), "轮播一"),
    ("gallery/search/lunbo1.jpg", (640, 300), "轮播一"),
    ("120x168/search/m21.jpg", (120, 168), "推荐"),
    ("gallery/posters/101.jpg", (192, 256), "第一部"),
    ("gallery/posters/102.jpg", (192, 256), "第二部"),
    ("gallery/posters/123.jpg", (192, 256), "第三部"),
    ("120x168/similar/5.jpg", (120, 168), "演员作品"),
    ("120x168/similar/42.jpg", (120, 168), "相似二"),
    ("120x168/similar/61.jpg", (120, 168), "相似一"),
    ("120x168/similar/p110_5.jpg", (120, 168), "演员作品"),
    ("120x168/similar/p110_42.jpg", (120, 168), "同类剧"),
    ("120x168/similar/p11_110.jpg", (120, 168), "熊猫一家"),
]
# The channel tab's first channels (films 110-121, series 130-132).
CHANNEL = {110: "熊猫一家", 111: "山城故事", 112: "海边来信", 113: "北方的雪", 114: "远行", 115: "老街", 116: "夏夜",
           117: "归途", 118: "星河", 119: "晨光", 120: "大河", 121: "小城之春", 130: "家常事", 131: "城南旧事", 132: "长路"}
POSTERS += [("gallery/channel/%d.jpg" % movie, (192, 256) if movie < 130 else (192, 108), title)
            for movie, title in sorted(CHANNEL.items())]
# The landscape pictures of the detail pages of 熊猫一家 and its sequel,
# which the play history shows, and 熊猫一家's search result.
POSTERS += [("115x70/posters/110h.jpg", (115, 70), "熊猫一家"), ("115x70/posters/120h.jpg", (115, 70), "熊猫一家续集"),
            ("120x168/search/m110.jpg", (120, 168), "熊猫一家")]
for name, size, title in POSTERS:
    poster(name, size, title)

# The launch-poster ads, full screen at the phone's 2x (320 by 568 points).
poster("ads/launch_1.jpg", (640, 1136), "旧广告")
poster("ads/launch_2.jpg", (640, 1136), "开机广告")

# The thumbnails the walk's computer sharing files serves for its two files
# (its home beside this folder), 230 by 140 like the list's own default picture.
share_home = os.path.join(os.path.dirname(here), "walk_share_home")
poster(os.path.join(share_home, "pic/panda.jpg"), (230, 140), "熊猫一家")
poster(os.path.join(share_home, "pic/demo.jpg"), (230, 140), "演示片")

# People: a comment author (甲) and the sample member (散步的人).
avatar("avatar/u1.jpg", (80, 80), "甲", (60, 170, 90))
avatar("avatar/u110.jpg", (80, 80), "散", (236, 150, 0))


# The app's loading pictures (the launch screen's background, 1x and 2x, and
# its turning mark) and the user centre's card background.
def ground(size, top, bottom):
    w, h = size
    picture = Image.new("RGB", size)
    draw = ImageDraw.Draw(picture)
    for y in range(h):
        t = y / max(h - 1, 1)
        draw.line([(0, y), (w, y)], fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))
    return picture, draw


for name, scale in (("image/loading_i.png", 1), ("image/loading_i2.png", 2)):
    picture, draw = ground((320 * scale, 480 * scale), (30, 60, 110), (10, 16, 30))
    cx, cy, r = 160 * scale, 200 * scale, 44 * scale
    draw.ellipse([cx - r, cy - r, cx + r, cy + r], outline=(44, 161, 241), width=5 * scale)
    draw.polygon([(cx - r * 0.35, cy - r * 0.5), (cx + r * 0.55, cy), (cx - r * 0.35, cy + r * 0.5)], fill=(255, 255, 255))
    save(picture.quantize(32), name)
frames = []
for i in range(8):
    frame = Image.new("RGB", (32, 32), (10, 16, 30))
    draw = ImageDraw.Draw(frame)
    for k in range(8):
        shade = 60 + 195 * ((k - i) % 8) // 7
        draw.pieslice([2, 2, 29, 29], k * 45 - 18, k * 45 + 18, fill=(shade, shade, shade))
    draw.ellipse([9, 9, 22, 22], fill=(10, 16, 30))
    frames.append(frame.quantize(16))
frames[0].save(os.path.join(here, "image/loading.gif"), save_all=True, append_images=frames[1:], duration=100, loop=0)
picture, draw = ground((640, 454), (70, 130, 200), (30, 50, 90))
for k in range(5):
    draw.ellipse([k * 150 - 60, 300 - k * 30, k * 150 + 140, 500 - k * 30], fill=(90 + k * 10, 150, 210))
save(picture, "user/background.jpg", quality=70)

# The region notice clip: one second of a test picture and a tone, FLV (H.263
# video, ADPCM audio), made by the ffmpeg program when it is at hand.
if shutil.which("ffmpeg"):
    os.makedirs(os.path.join(here, "vistel_demo"), exist_ok=True)
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=10", "-f", "lavfi",
                    "-i", "sine=frequency=440:sample_rate=22050", "-t", "1", "-c:v", "flv1", "-q:v", "8",
                    "-c:a", "adpcm_swf", "-ar", "22050", "-ac", "1", "-y",
                    os.path.join(here, "vistel_demo/vistel_350.flv")], check=True)
    # The detail page's sample series plays this one in its small player:
    # twenty seconds at 25 pictures a second, MP4 (H.264 baseline video, AAC audio),
    # long enough for a slow (instrumented) build to show pictures before its end.
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-f", "lavfi",
                    "-i", "sine=frequency=440:sample_rate=44100", "-t", "20", "-c:v", "libx264", "-profile:v",
                    "baseline", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-b:a", "64k", "-ac", "1",
                    "-movflags", "+faststart", "-map_metadata", "-1", "-fflags", "+bitexact", "-y",
                    os.path.join(here, "vistel_demo/detail_clip.mp4")], check=True)

# The channels' title pictures for the channel picker: a film strip and a
# screen, grey and in the selected colour, 48 pixels square on a clear ground.
def channel_icon(name, kind, colour):
    picture = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    draw = ImageDraw.Draw(picture)
    if kind == "movie":
        draw.rounded_rectangle([6, 10, 42, 38], radius=4, fill=colour)
        for x in range(9, 40, 7):
            draw.rectangle([x, 12, x + 3, 15], fill=(0, 0, 0, 0))
            draw.rectangle([x, 33, x + 3, 36], fill=(0, 0, 0, 0))
    else:
        draw.rounded_rectangle([5, 9, 43, 35], radius=4, outline=colour, width=4)
        draw.rectangle([18, 37, 30, 40], fill=colour)
    os.makedirs(os.path.join(here, os.path.dirname(name)), exist_ok=True)
    picture.save(os.path.join(here, name), "PNG")


for kind in ("movie", "tv"):
    channel_icon("channel/%s.png" % kind, kind, (150, 156, 164, 255))
    channel_icon("channel/%s_selected.png" % kind, kind, (44, 161, 241, 255))
