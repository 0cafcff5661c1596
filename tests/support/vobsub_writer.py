#!/usr/bin/env python3
"""Writes DVD bitmap subtitles for the subtitle tests, independently of the
player's decoder: run-length encoded SPU packets of known shapes with their
control sequences, and VobSub sets (".idx" text, ".sub" MPEG-2 program
stream, optional ".ifo").

    vobsub_writer.py OUTDIR

writes every set the tests use into OUTDIR. For each bitmap NAME.shape holds
the pixel values (0 background, 1 pattern, 2 and 3 emphasis) that were
encoded: a line "W H", then H lines of W digits.
"""
import os
import struct
import sys

PACK_SIZE = 2048


# ---------------------------------------------------------------- shapes

def box_shape(w=16, h=6):
    """A box with a transparent first and last row, an outline of 2, a
    pattern fill of 1 and a stripe of 3 in its second inner row."""
    rows = []
    for y in range(h):
        if y in (0, h - 1):
            rows.append([0] * w)
        elif y == 2:
            rows.append([2] + [3] * (w - 2) + [2])
        else:
            rows.append([2] + [1] * (w - 2) + [2])
    return rows


def checker_shape(w, h):
    """Alternating 1 and 2: one nibble a pixel, for packets of several packs."""
    return [[1 + (x + y) % 2 for x in range(w)] for y in range(h)]


def wide_shape():
    """Runs of every code length: 1-3, 4-15, 16-63 and 64-255 pixels, and
    one longer than 255 that the line's end closes."""
    runs = [[(0, 2), (1, 9), (2, 40), (3, 100), (1, 149)],
            [(1, 3), (0, 12), (3, 63), (2, 64), (1, 158)],
            [(2, 300)],
            [(3, 1), (0, 299)],
            [(1, 255), (2, 45)],
            [(0, 300)]]
    return [[v for v, n in row for _ in range(n)] for row in runs]


def write_shape(path, rows):
    with open(path, "w") as f:
        f.write("%d %d\n" % (len(rows[0]), len(rows)))
        for row in rows:
            f.write("".join(str(v) for v in row) + "\n")


# ---------------------------------------------------------------- run-length code

class Nibbles:
    def __init__(self):
        self.values = []

    def put(self, value, count):
        for shift in range((count - 1) * 4, -1, -4):
            self.values.append((value >> shift) & 0xF)

    def align(self):
        if len(self.values) % 2:
            self.values.append(0)

    def bytes(self):
        self.align()
        return bytes(self.values[i] << 4 | self.values[i + 1] for i in range(0, len(self.values), 2))


def encode_line(out, row, fill_last=False):
    runs = []
    for v in row:
        if runs and runs[-1][0] == v:
            runs[-1][1] += 1
        else:
            runs.append([v, 1])
    for i, (v, n) in enumerate(runs):
        last = i == len(runs) - 1
        if last and (fill_last or n > 255):
            out.put(v, 4)  # length 0: to the end of the line
            continue
        while n > 0:
            part = min(n, 255)
            code = part << 2 | v
            if part < 4:
                out.put(code, 1)
            elif part < 16:
                out.put(code, 2)
            elif part < 64:
                out.put(code, 3)
            else:
                out.put(code, 4)
            n -= part
    out.align()


def encode_fields(rows):
    fields = []
    for parity in (0, 1):
        out = Nibbles()
        for y in range(parity, len(rows), 2):
            encode_line(out, rows[y], fill_last=(y % 4 == 3))
        fields.append(out.bytes())
    return fields


# ---------------------------------------------------------------- SPU packets

def spu_packet(rows, x0, y0, palette, alpha, start_date=0, stop_date=100, forced=False, close_chain=True,
               fade=None):
    """palette and alpha: palette index and alpha (0-15) per pixel value 0-3.
    Dates are in units of 1024 ticks of 90 kHz; stop_date None: no stop.
    fade: (date, alpha) of a sequence between start and stop that sets new
    alphas."""
    w, h = len(rows[0]), len(rows)
    even, odd = encode_fields(rows)
    data_start = 4
    odd_at = data_start + len(even)
    ctrl_at = odd_at + len(odd)

    def nib_pair(values):  # pixel values 3, 2 | 1, 0
        return bytes([values[3] << 4 | values[2], values[1] << 4 | values[0]])

    x1, y1 = x0 + w - 1, y0 + h - 1
    first = bytearray()
    first += b"\x03" + nib_pair(palette)
    first += b"\x04" + nib_pair(alpha)
    first += b"\x05" + bytes([x0 >> 4, (x0 & 0xF) << 4 | x1 >> 8, x1 & 0xFF,
                              y0 >> 4, (y0 & 0xF) << 4 | y1 >> 8, y1 & 0xFF])
    first += b"\x06" + struct.pack(">HH", data_start, odd_at)
    first += b"\x00" if forced else b"\x01"
    first += b"\xff"
    seq0_len = 4 + len(first)
    seq1_at = ctrl_at + seq0_len
    control = bytearray()
    if stop_date is None:
        control += struct.pack(">HH", start_date, ctrl_at if close_chain else 0) + first
    elif fade is None:
        control += struct.pack(">HH", start_date, seq1_at) + first
        control += struct.pack(">HH", stop_date, seq1_at if close_chain else 0) + b"\x02\xff"
    else:
        fade_seq = b"\x04" + nib_pair(fade[1]) + b"\xff"
        stop_at = seq1_at + 4 + len(fade_seq)
        control += struct.pack(">HH", start_date, seq1_at) + first
        control += struct.pack(">HH", fade[0], stop_at) + fade_seq
        control += struct.pack(">HH", stop_date, stop_at if close_chain else 0) + b"\x02\xff"
    body = struct.pack(">H", ctrl_at) + even + odd + bytes(control)
    return struct.pack(">H", len(body) + 2) + body


# ---------------------------------------------------------------- program stream

def pack_header(scr=0):
    b = bytearray(b"\x00\x00\x01\xba")
    b += bytes([0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03),
                (scr >> 20) & 0xFF,
                (((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)),
                (scr >> 5) & 0xFF,
                ((scr << 3) & 0xF8) | 0x04,
                0x01])
    b += bytes([0x01, 0x89, 0xc3, 0xf8])  # mux rate, no stuffing
    return bytes(b)


def pts_bytes(pts):
    return bytes([0x21 | ((pts >> 29) & 0x0E), (pts >> 22) & 0xFF, ((pts >> 14) & 0xFE) | 1,
                  (pts >> 7) & 0xFF, ((pts << 1) & 0xFE) | 1])


def private_stream(payload, substream, pts=None):
    if pts is None:
        header = b"\x81\x00\x00"
    else:
        header = b"\x81\x80\x05" + pts_bytes(pts)
    body = header + bytes([substream]) + payload
    return b"\x00\x00\x01\xbd" + struct.pack(">H", len(body)) + body


def padding(n):
    return b"\x00\x00\x01\xbe" + struct.pack(">H", n - 6) + b"\xff" * (n - 6)


def max_payload(with_pts):
    return PACK_SIZE - 14 - 6 - 3 - (5 if with_pts else 0) - 1


def write_sub(path, subtitles):
    """subtitles: (stream, pts, packet, split) in file order; split packets
    fill their first pack completely, so that no padding follows it.
    Answers the file position of each subtitle's first pack."""
    out = bytearray()
    positions = []
    for stream, pts, packet, split in subtitles:
        positions.append(len(out))
        parts = [packet]
        if split:
            n = max_payload(True)
            assert len(packet) > n, "a split packet must not fit one pack"
            parts = [packet[:n], packet[n:]]
        for i, part in enumerate(parts):
            pack = pack_header(pts) + private_stream(part, 0x20 + stream, pts if i == 0 else None)
            assert len(pack) <= PACK_SIZE
            if len(pack) < PACK_SIZE:
                if PACK_SIZE - len(pack) < 6:
                    raise ValueError("no room for padding")
                pack += padding(PACK_SIZE - len(pack))
            out += pack
    with open(path, "wb") as f:
        f.write(out)
    return positions


def timestamp(ms):
    return "%02d:%02d:%02d:%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)


def write_idx(path, streams, size="720x576", palette=None, delay=None, langidx=0, extra=()):
    """streams: (index, language, [(ms, filepos), ...])."""
    lines = ["# VobSub index file, v7 (do not modify this line!)", "#"]
    lines.append("size: %s" % size)
    lines.append("org: 0, 0")
    if palette is not None:
        lines.append("palette: " + ", ".join("%06x" % p for p in palette))
    lines.extend(extra)
    lines.append("")
    lines.append("langidx: %d" % langidx)
    for index, lang, entries in streams:
        lines.append("")
        lines.append("# %s" % lang)
        lines.append("id: %s, index: %d" % (lang, index))
        if delay is not None:
            lines.append("delay: %s" % delay)
        for ms, pos in entries:
            lines.append("timestamp: %s, filepos: %09x" % (timestamp(ms), pos))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_ifo(path, palette_yuv, lines576=True, width_code=0, chain_offset=0x100):
    """A title set header with one program chain table in sector 1."""
    head = bytearray(PACK_SIZE)
    head[0:13] = b"DVDVIDEO-VTS\x00"
    head[0x200] = 0x10 if lines576 else 0x00
    head[0x201] = width_code << 2
    head[0xCC:0xD0] = struct.pack(">I", 1)
    table = bytearray(PACK_SIZE)
    table[0x0C:0x10] = struct.pack(">I", chain_offset)
    for i, word in enumerate(palette_yuv):
        at = chain_offset + 0xA4 + 4 * i
        table[at:at + 4] = struct.pack(">I", word)
    with open(path, "wb") as f:
        f.write(head + table)


# ---------------------------------------------------------------- the sets

# Palette index per pixel value 0-3 and alpha per pixel value.
BOX_PALETTE = (0, 1, 2, 3)
BOX_ALPHA = (0, 15, 15, 8)
RGB_PALETTE = [0x000000, 0x00ff00, 0x0000ff, 0xff0000] + [0x000000] * 12
SECOND = 90000


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    box = box_shape()
    write_shape(os.path.join(outdir, "box.shape"), box)
    checker = checker_shape(200, 28)
    write_shape(os.path.join(outdir, "checker.shape"), checker)
    wide = wide_shape()
    write_shape(os.path.join(outdir, "wide.shape"), wide)

    # Raw packets for the decoder.
    def raw(name, packet):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(packet)

    raw("box.spu", spu_packet(box, 100, 50, BOX_PALETTE, BOX_ALPHA))
    raw("box_forced.spu", spu_packet(box, 100, 50, BOX_PALETTE, BOX_ALPHA, forced=True))
    raw("box_open_chain.spu", spu_packet(box, 100, 50, BOX_PALETTE, BOX_ALPHA, close_chain=False))
    raw("box_no_stop.spu", spu_packet(box, 100, 50, BOX_PALETTE, BOX_ALPHA, stop_date=None))
    raw("checker.spu", spu_packet(checker, 10, 400, BOX_PALETTE, BOX_ALPHA))
    raw("box_fade.spu", spu_packet(box, 100, 50, BOX_PALETTE, BOX_ALPHA, fade=(50, (0, 4, 15, 15))))
    raw("wide.spu", spu_packet(wide, 0, 0, BOX_PALETTE, BOX_ALPHA))

    # "basic": English stream 0, German stream 1; two English packets share
    # the time 2.5 s and differ in their column (200 and 300).
    en = [(1000, spu_packet(box, 100, 50, BOX_PALETTE, BOX_ALPHA)),
          (2500, spu_packet(box, 200, 50, BOX_PALETTE, BOX_ALPHA)),
          (2500, spu_packet(box, 300, 50, BOX_PALETTE, BOX_ALPHA)),
          (5000, spu_packet(box, 400, 50, BOX_PALETTE, BOX_ALPHA))]
    de = [(3000, spu_packet(box, 500, 60, BOX_PALETTE, BOX_ALPHA))]
    subs = [(0, ms * 90, pk, False) for ms, pk in en[:2]] + [(1, de[0][0] * 90, de[0][1], False)] + \
           [(0, ms * 90, pk, False) for ms, pk in en[2:]]
    pos = write_sub(os.path.join(outdir, "basic.sub"), subs)
    write_idx(os.path.join(outdir, "basic.idx"),
              [(0, "en", [(en[0][0], pos[0]), (en[1][0], pos[1]), (en[2][0], pos[3]), (en[3][0], pos[4])]),
               (1, "de", [(de[0][0], pos[2])])],
              palette=RGB_PALETTE)

    # "delay": one second earlier; the 500 ms packet falls before zero.
    times = [500, 1500, 4000]
    subs = [(0, ms * 90, spu_packet(box, 100 + i, 50, BOX_PALETTE, BOX_ALPHA), False) for i, ms in enumerate(times)]
    pos = write_sub(os.path.join(outdir, "delay.sub"), subs)
    write_idx(os.path.join(outdir, "delay.idx"), [(0, "en", list(zip(times, pos)))], palette=RGB_PALETTE,
              delay="-00:00:01:000")

    # "split": the first packet needs two packs; the PTS of the packs is
    # 10 s after the index time, so only the index gives the right one.
    big = spu_packet(checker, 10, 400, BOX_PALETTE, BOX_ALPHA)
    small = spu_packet(box, 100, 50, BOX_PALETTE, BOX_ALPHA)
    subs = [(0, 11 * SECOND, big, True), (0, 13 * SECOND, small, False)]
    pos = write_sub(os.path.join(outdir, "split.sub"), subs)
    write_idx(os.path.join(outdir, "split.idx"), [(0, "en", [(1000, pos[0]), (3000, pos[1])])],
              palette=RGB_PALETTE)

    # "ifo": palette and 480 lines from the IFO; the index's palette line
    # has 15 numbers only and changes nothing.
    yuv = [0x108080, 0xa08080, 0x608080, 0x515af0] + [0x108080] * 12
    subs = [(0, SECOND, spu_packet(box, 100, 50, BOX_PALETTE, BOX_ALPHA), False)]
    pos = write_sub(os.path.join(outdir, "ifo.sub"), subs)
    write_idx(os.path.join(outdir, "ifo.idx"), [(0, "en", [(1000, pos[0])])], palette=RGB_PALETTE[:15],
              size="720x480")
    write_ifo(os.path.join(outdir, "ifo.ifo"), yuv, lines576=False)

    # "nopal": no IFO, no palette line.
    pos = write_sub(os.path.join(outdir, "nopal.sub"), subs)
    write_idx(os.path.join(outdir, "nopal.idx"), [(0, "en", [(1000, pos[0])])])


if __name__ == "__main__":
    main(sys.argv[1])
