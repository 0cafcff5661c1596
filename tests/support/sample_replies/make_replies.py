#!/usr/bin/env python3
"""Writes the binary sample replies (pictures) beside this script."""
import os
import shutil
import struct
import subprocess
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))
with open(os.path.join(here, "pic.png"), "wb") as f:
    f.write(png)
with open(os.path.join(here, "broken.png"), "wb") as f:
    f.write(png[:-12])
with open(os.path.join(here, "pic.jpg"), "wb") as f:
    f.write(b"\xff\xd8\xff\xe0" + b"\x00" * 16 + b"\xff\xd9")

# The sample catalogue's pictures: loading pictures and the user centre's
# background (the channels' title pictures are drawn further down).
for name in ("image/loading_i.png", "image/loading_i2.png"):
    os.makedirs(os.path.join(here, os.path.dirname(name)), exist_ok=True)
    with open(os.path.join(here, name), "wb") as f:
        f.write(png)
os.makedirs(os.path.join(here, "user"), exist_ok=True)
with open(os.path.join(here, "user/background.jpg"), "wb") as f:
    f.write(b"\xff\xd8\xff\xe0" + b"\x00" * 16 + b"\xff\xd9")
# A 1 by 1 GIF89a with one frame.
gif = (b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff" +
       b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00" + b"\x3b")
with open(os.path.join(here, "image/loading.gif"), "wb") as f:
    f.write(gif)

# The search results' posters, small and large.
for name in ("120x168/search/m11.jpg", "gallery/search/m11.jpg", "120x168/search/m21.jpg"):
    os.makedirs(os.path.join(here, os.path.dirname(name)), exist_ok=True)
    with open(os.path.join(here, name), "wb") as f:
        f.write(b"\xff\xd8\xff\xe0" + b"\x00" * 16 + b"\xff\xd9")

# The sample channel's posters, as the gallery serves them to high-density screens.
os.makedirs(os.path.join(here, "gallery/posters"), exist_ok=True)
for movie in ("101", "102", "123"):
    with open(os.path.join(here, "gallery/posters/%s.jpg" % movie), "wb") as f:
        f.write(b"\xff\xd8\xff\xe0" + b"\x00" * 16 + b"\xff\xd9")

# The detail page's pictures: similar movies' posters and a comment author's avatar.
for name in ("120x168/similar/5.jpg", "120x168/similar/42.jpg", "120x168/similar/61.jpg", "avatar/u1.jpg"):
    os.makedirs(os.path.join(here, os.path.dirname(name)), exist_ok=True)
    with open(os.path.join(here, name), "wb") as f:
        f.write(b"\xff\xd8\xff\xe0" + b"\x00" * 16 + b"\xff\xd9")

# The launch-poster ads' pictures.
os.makedirs(os.path.join(here, "ads"), exist_ok=True)
for name in ("ads/launch_1.jpg", "ads/launch_2.jpg"):
    with open(os.path.join(here, name), "wb") as f:
        f.write(b"\xff\xd8\xff\xe0" + b"\x00" * 16 + b"\xff\xd9")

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

# Movie 110's pictures, which its detail page shows: real JPEGs (drawn with
# the imaging library the artwork uses), an avatar and two posters.
from PIL import Image, ImageDraw  # noqa: E402


def jpeg(name, size, body, mark):
    picture = Image.new("RGB", size, body)
    ImageDraw.Draw(picture).ellipse([size[0] // 4, size[1] // 4, size[0] * 3 // 4, size[1] * 3 // 4], fill=mark)
    os.makedirs(os.path.join(here, os.path.dirname(name)), exist_ok=True)
    picture.save(os.path.join(here, name), "JPEG", quality=90)


jpeg("avatar/u110.jpg", (80, 80), (236, 150, 0), (255, 255, 255))
jpeg("120x168/similar/p110_5.jpg", (120, 168), (44, 161, 241), (18, 52, 96))
jpeg("120x168/similar/p110_42.jpg", (120, 168), (60, 170, 90), (240, 240, 240))

# The channel tab's sample posters (the app's first channels), one colour a movie.
for number, movie in enumerate(list(range(110, 122)) + list(range(130, 133))):
    hue = (number * 47) % 256
    jpeg("gallery/channel/%d.jpg" % movie, (192, 256) if movie < 130 else (192, 108),
         (hue, 120, 255 - hue), (250, 240, 220))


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
