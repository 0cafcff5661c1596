// The SPU decoder: fragment assembly, control sequences, run-length images,
// palette, trimming and bilinear scaling.
#include "subtitle/ezv_spu.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

// A display packet: a private copy of the assembled subtitle packet with the
// values its control sequences set.
struct spu_packet {
    uint8_t* data;
    unsigned data_len;
    unsigned palette[4];
    unsigned alpha[4];
    unsigned control_start;  // byte offset of the first control sequence
    // Read positions, not constants: decode_rle moves them forward, so a packet can be decoded
    // only once.
    unsigned nibble[2];      // nibble offsets of the even and odd field
    int field;
    unsigned x0, y0, width, height, stride;
    unsigned start, end;
    int forced;  // started by the forced display command
    spu_packet* next;
};

// Grey and alpha planes of one allocation: alpha follows the grey plane.
struct planes {
    uint8_t* grey;
    uint8_t* alpha;
    // The alpha plane starts at grey + capacity, not at the size of the current image, and only
    // grey is ever passed to free().
    size_t capacity;  // bytes per plane
};

// The darkest grey level of the automatic palette: above the 15 below which
// the overlay drops pixels, so that outlines stay drawn.
const unsigned kDarkestAutoGrey = 16;
// Limit for each side of a decoded region and of a scaled image, in pixels.
const unsigned kMaxRegion = 32768;
// A scaled image larger than this many pixels is not made (a frame size
// far below the display's would ask for gigabytes).
const size_t kMaxScaledPixels = 4096 * 4096;

}  // namespace

struct ezv_spu {
    spu_packet* queue_head;
    spu_packet* queue_tail;
    uint32_t global_palette[16];
    unsigned frame_w, frame_h;

    uint8_t* packet;  // assembly buffer
    // packet_offset counts the bytes received so far; 0 means that no packet is being assembled
    // and the next fragment starts one.
    unsigned packet_capacity, packet_offset, packet_size;
    unsigned packet_pts;

    // Indices into global_palette, one for each slot. parse_control changes them while it reads
    // ahead, and decode_packet puts back the values stored with the packet being shown.
    unsigned palette[4];  // of the last control sequence
    unsigned alpha[4];
    uint32_t custom_palette[4];  // bit 31: transparent
    int custom;

    // The shown image is visible while start <= now < end. A height of 0 means there is no image,
    // whatever the times say.
    unsigned now, start, end;
    unsigned x0, y0, width, height, stride;
    planes image;

    // Palette slot numbers of the decoded image, width bytes a row.
    unsigned pal_x0, pal_y0, pal_width, pal_height;
    uint8_t* pal_image;
    size_t pal_capacity;

    // The display size the scaled planes were made for. apply_palette sets both to 0, so a new
    // image is scaled again at the next draw.
    unsigned scaled_for_w, scaled_for_h;  // 0: no scaled image
    unsigned scaled_x0, scaled_y0, scaled_width, scaled_height, scaled_stride;
    planes scaled;

    int auto_palette;
    int forced_only;
    int forced;  // of the shown image
    int changed;
};

namespace {

unsigned be16(const uint8_t* p) { return (unsigned)p[0] << 8 | p[1]; }
unsigned be24(const uint8_t* p) { return (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2]; }
// Rounds up to a multiple of 8: 720 stays 720, 721 becomes 728.
unsigned round8(unsigned v) { return (v + 7) & ~7u; }
unsigned clip_byte(double v) {
    int i = (int)v;
    return i < 0 ? 0 : i > 255 ? 255 : (unsigned)i;
}

// Both planes of n bytes each; 0 when memory is missing (the old planes stay).
int planes_reserve(planes* p, size_t n) {
    // Blocks only grow, and the old contents are not carried over, so callers fill the planes
    // again after each call. The old block is freed only once the new one exists.
    if (n <= p->capacity) return 1;
    uint8_t* block = (uint8_t*)malloc(2 * n);
    if (!block) return 0;
    free(p->grey);
    p->grey = block;
    p->alpha = block + n;
    p->capacity = n;
    return 1;
}

void free_queue(ezv_spu* spu) {
    while (spu->queue_head) {
        spu_packet* p = spu->queue_head;
        spu->queue_head = p->next;
        free(p->data);
        free(p);
    }
    spu->queue_tail = NULL;
}

// A time relative to the packet time, 0 when it falls before time 0.
unsigned packet_time(unsigned pts, unsigned date) {
    // The packet time is read as signed, as it can lie shortly before time 0. With pts = -2000, a
    // date of 1024 gives 0, while 3072 gives 1072 through unsigned wrap-around.
    int64_t p = (int32_t)pts;
    if (p < 0 && -p >= (int64_t)date) return 0;
    return pts + date;
}

void queue_packet(ezv_spu* spu, const spu_packet* values, const uint8_t* data, unsigned len) {
    // The queued packet owns its copy of the data, because the assembly buffer is reused for the
    // next packet. When either allocation fails, the packet is dropped and the queue stays as it
    // was.
    spu_packet* p = (spu_packet*)malloc(sizeof *p);
    if (!p) return;
    *p = *values;
    p->data = (uint8_t*)malloc(len ? len : 1);
    if (!p->data) {
        free(p);
        return;
    }
    memcpy(p->data, data, len);
    p->data_len = len;
    p->next = NULL;
    if (spu->queue_tail)
        spu->queue_tail->next = p;
    else
        spu->queue_head = p;
    spu->queue_tail = p;
}

// Walks the control sequences of a complete packet of len bytes whose chain
// was checked, queueing a display packet after each sequence once a display
// start was seen.
void parse_control(ezv_spu* spu, const uint8_t* data, unsigned len, unsigned pts) {
    spu_packet v;
    memset(&v, 0, sizeof v);
    // Bytes 2 and 3 hold the offset of the first control sequence; the pixel data lies before it.
    v.control_start = be16(data + 2);
    int display_seen = 0;
    unsigned off = v.control_start;
    for (;;) {
        if (off + 4 > len) return;
        // A sequence begins with its date, in units of 1024 clock ticks after the packet time,
        // then the offset of the next sequence. A date of 50 means 51200 ticks.
        unsigned date = be16(data + off) * 1024;
        unsigned next = be16(data + off + 2);
        unsigned pos = off + 4;
        int sequence_open = 1;
        while (sequence_open && pos < len) {
            unsigned cmd = data[pos++];
            switch (cmd) {
            case 0x00:
            case 0x01:
                // A start command clears any earlier end, so the packet has no end until a stop
                // command or the next sequence's date supplies one.
                v.start = packet_time(pts, date);
                v.end = EZV_SPU_NO_TIME;
                v.forced = cmd == 0x00;
                display_seen = 1;
                break;
            case 0x02:
                v.end = packet_time(pts, date);
                break;
            case 0x03:
                if (pos + 2 > len) { sequence_open = 0; break; }
                // The high nibble of the first byte belongs to slot 0, which stands for pixel
                // value 3; the low nibble of the second byte is slot 3, the background. The alpha
                // command uses the same order.
                spu->palette[0] = data[pos] >> 4;
                spu->palette[1] = data[pos] & 0xF;
                spu->palette[2] = data[pos + 1] >> 4;
                spu->palette[3] = data[pos + 1] & 0xF;
                pos += 2;
                break;
            case 0x04: {
                if (pos + 2 > len) { sequence_open = 0; break; }
                unsigned a[4] = {(unsigned)data[pos] >> 4, data[pos] & 0xFu, (unsigned)data[pos + 1] >> 4,
                                 data[pos + 1] & 0xFu};
                // Before the display start the new alphas simply replace the old ones. After it a
                // slot can only become more opaque: 15 followed by 4 stays 15, so a fade-out later
                // in the packet does not dim the image.
                for (int i = 0; i < 4; ++i)
                    spu->alpha[i] = display_seen && spu->alpha[i] > a[i] ? spu->alpha[i] : a[i];
                pos += 2;
                break;
            }
            case 0x05: {
                if (pos + 6 > len) { sequence_open = 0; break; }
                // Each group of three bytes packs two 12-bit coordinates. Bytes 00 02 CF give x0 =
                // 0 and x1 = 719, hence a width and stride of 720.
                unsigned cols = be24(data + pos), rows = be24(data + pos + 3);
                v.x0 = cols >> 12;
                unsigned x1 = cols & 0xFFF;
                v.y0 = rows >> 12;
                unsigned y1 = rows & 0xFFF;
                v.width = x1 >= v.x0 ? x1 - v.x0 + 1 : 0;
                v.stride = round8(v.width);
                v.height = y1 >= v.y0 ? y1 - v.y0 : 0;
                pos += 6;
                break;
            }
            case 0x06:
                if (pos + 4 > len) { sequence_open = 0; break; }
                // Byte offsets become nibble offsets, the unit in which get_nibble reads.
                v.nibble[0] = be16(data + pos) * 2;
                v.nibble[1] = be16(data + pos + 2) * 2;
                pos += 4;
                break;
            default:  // 0xFF and anything unknown end the sequence
                sequence_open = 0;
                break;
            }
        }
        // The last sequence points at itself, so an offset that does not advance ends the walk.
        int last = next <= off;
        if (display_seen) {
            // With no stop command yet, the image ends one tick before the next sequence's date.
            // With pts = 90000 and a next date of 50 that is 90000 + 51200 - 1 = 141199.
            if (v.end == EZV_SPU_NO_TIME && !last && next + 2 <= len) {
                int64_t end = (int64_t)(int32_t)pts + (int64_t)be16(data + next) * 1024 - 1;
                v.end = end > 0 ? (unsigned)end : 0;
            }
            // An end of 0 means the display was over before time 0, so there is nothing to queue.
            if (v.end != 0) {
                // The palette and alpha are copied at this point because later sequences and
                // packets overwrite the decoder's fields before this one is shown.
                memcpy(v.palette, spu->palette, sizeof v.palette);
                memcpy(v.alpha, spu->alpha, sizeof v.alpha);
                queue_packet(spu, &v, data, len);
            }
        }
        if (last) return;
        off = next;
    }
}

// The chain of a complete packet: each "next" offset must advance inside the
// packet until one points at itself.
void packet_complete(ezv_spu* spu) {
    unsigned len = spu->packet_offset;
    // Starting at 0 works because bytes 2 and 3 of the packet, the control start, sit where a
    // sequence keeps its "next" offset. With a control start of 100, the walk goes from 0 to 100
    // and ends at the sequence whose offset names itself.
    unsigned x = 0;
    while (x + 4 <= len) {
        unsigned next = be16(spu->packet + x + 2);
        if (x >= 4 && next == x) {
            parse_control(spu, spu->packet, len, spu->packet_pts);
            break;
        }
        if (next <= x || next >= len) break;  // broken chain: dropped
        x = next;
    }
    // Runs for accepted and dropped packets alike, so the next fragment is taken as the start of a
    // new packet.
    spu->packet_offset = 0;
    spu->packet_size = 0;
}

// Nibbles of one field; 0 at or past the control area or the packet's end.
unsigned get_nibble(const spu_packet* p, unsigned* nibble) {
    unsigned limit = p->control_start < p->data_len ? p->control_start : p->data_len;
    // The position does not move at the limit. The endless zeros decode as "fill to the end of the
    // row", so a truncated image still finishes.
    if (*nibble >= 2 * limit) return 0;
    unsigned byte = p->data[*nibble / 2];
    unsigned v = *nibble & 1 ? byte & 0xF : byte >> 4;
    ++*nibble;
    return v;
}

// Fills the paletted image from the packet's two interlaced fields.
void decode_rle(ezv_spu* spu, spu_packet* p) {
    unsigned start1 = p->nibble[1];
    unsigned x = 0, y = 0;
    // The even field ends where the odd field began and the odd field where the control area
    // begins. The test on y keeps the writes inside the paletted image.
    while (p->nibble[0] < start1 && p->nibble[1] < 2 * p->control_start && y < p->height) {
        unsigned* nib = &p->nibble[p->field];
        unsigned code = get_nibble(p, nib);
        // A code takes one to four nibbles, and its leading zeros tell how many: below 0x4 a
        // second is read, below 0x10 a third, below 0x40 a fourth. The low two bits are the pixel
        // value, the rest the run length. Nibbles 1 and 5 give 0x15, a run of 5 pixels of value 1,
        // stored as slot 2.
        if (code < 0x4) {
            code = code << 4 | get_nibble(p, nib);
            if (code < 0x10) {
                code = code << 4 | get_nibble(p, nib);
                if (code < 0x40) code = code << 4 | get_nibble(p, nib);
            }
        }
        unsigned run = code >> 2;
        uint8_t slot = (uint8_t)(3 - (code & 3));
        // A run of 0 means the rest of the row, and a longer run is cut there. As x is below the
        // width here, each code covers at least one pixel and the loop moves on.
        if (run == 0 || x + run > p->width) run = p->width - x;
        memset(spu->pal_image + (size_t)y * p->width + x, slot, run);
        x += run;
        // Each row ends on a whole byte, so an odd nibble position is rounded up (7 becomes 8).
        // The next row then comes from the other field.
        if (x >= p->width) {
            *nib = (*nib + 1) & ~1u;
            x = 0;
            ++y;
            p->field = y & 1;
        }
    }
}

// Maps the region of the paletted image through the slots' colours and
// alphas into the planes, then trims the transparent rows. 0 when refused.
int apply_palette(ezv_spu* spu, unsigned x, unsigned y, unsigned w, unsigned h) {
    // The size is compared with what remains after x and y, because x + w could wrap around.
    if (x > spu->pal_width || y > spu->pal_height || w > spu->pal_width - x || h > spu->pal_height - y)
        return 0;
    if (w > kMaxRegion || h > kMaxRegion) return 0;
    unsigned stride = round8(w);
    if ((size_t)stride * h > spu->image.capacity) return 0;
    unsigned entry[4];
    for (int i = 0; i < 4; ++i) {
        // Scales 0..15 to 0..255, so 15 becomes 255.
        unsigned a = spu->alpha[i] * 17;
        if (spu->custom && (spu->custom_palette[i] >> 31)) a = 0;
        uint32_t colour = spu->custom ? spu->custom_palette[i] : spu->global_palette[spu->palette[i] & 0xF];
        unsigned grey = (colour >> 16) & 0xFF;
        // Grey never exceeds the opacity. The alpha byte is stored as 256 - opacity: fully opaque
        // 255 becomes 1, 17 becomes 239, and 0 stays 0, which marks a transparent pixel. Each
        // entry holds grey in its low byte and alpha in the next.
        if (grey > a) grey = a;
        entry[i] = grey | ((256 - a) & 0xFF) << 8;
    }
    for (unsigned row = 0; row < h; ++row) {
        const uint8_t* src = spu->pal_image + (size_t)(y + row) * spu->pal_width + x;
        uint8_t* grey = spu->image.grey + (size_t)row * stride;
        uint8_t* alpha = spu->image.alpha + (size_t)row * stride;
        for (unsigned col = 0; col < w; ++col) {
            unsigned e = entry[src[col] & 3];
            grey[col] = (uint8_t)e;
            alpha[col] = (uint8_t)(e >> 8);
        }
        // The padding at the end of each row must be transparent too, as the trimming below scans
        // whole strides and would take leftover bytes for drawn pixels.
        memset(grey + w, 0, stride - w);
        memset(alpha + w, 0, stride - w);
    }
    spu->width = w;
    spu->height = h;
    spu->stride = stride;
    spu->x0 = spu->pal_x0 + x;
    spu->y0 = spu->pal_y0 + y;

    // Dividing the first and last non-transparent offsets by the stride gives the top and bottom
    // rows. If rows 10 to 39 are drawn, the height becomes 30 and y0 grows by 10. A fully
    // transparent image gets height 0 and so counts as not visible.
    size_t n = (size_t)stride * h;
    size_t first = 0;
    while (first < n && spu->image.alpha[first] == 0) ++first;
    if (first == n) {
        spu->height = 0;
    } else {
        size_t last = n - 1;
        while (spu->image.alpha[last] == 0) --last;
        unsigned top = (unsigned)(first / stride), bottom = (unsigned)(last / stride);
        spu->height = bottom - top + 1;
        spu->y0 += top;
        if (top) {
            // Source and destination overlap when the rows move up, hence memmove.
            memmove(spu->image.grey, spu->image.grey + (size_t)top * stride, (size_t)spu->height * stride);
            memmove(spu->image.alpha, spu->image.alpha + (size_t)top * stride, (size_t)spu->height * stride);
        }
    }
    spu->scaled_for_w = spu->scaled_for_h = 0;
    return 1;
}

void decode_packet(ezv_spu* spu, spu_packet* p) {
    size_t n = (size_t)p->stride * p->height;
    if (n == 0) {
        spu->height = 0;
        return;
    }
    spu->height = 0;  // until decoded: a packet that finds no memory shows nothing
    if (!planes_reserve(&spu->image, n)) return;
    // pal_image has its own capacity check, since its allocation can fail after the planes have
    // already grown.
    if (n > spu->pal_capacity) {
        uint8_t* block = (uint8_t*)malloc(n);
        if (!block) return;
        free(spu->pal_image);
        spu->pal_image = block;
        spu->pal_capacity = n;
    }
    spu->pal_x0 = p->x0;
    spu->pal_y0 = p->y0;
    spu->pal_width = p->width;
    spu->pal_height = p->height;
    memcpy(spu->palette, p->palette, sizeof spu->palette);
    memcpy(spu->alpha, p->alpha, sizeof spu->alpha);
    // Slots count backwards from the pixel value, so the background is slot 3.
    memset(spu->pal_image, 3, n);  // pixel value 0, the background, where no run reaches
    decode_rle(spu, p);
    apply_palette(spu, 0, 0, p->width, p->height);
}

// Grey levels for the indices the visible slots use, darkest first.
void assign_auto_palette(ezv_spu* spu, const spu_packet* p) {
    unsigned used[4];
    unsigned n = 0;
    for (int i = 0; i < 4; ++i) {
        // Fully transparent slots take no grey level, and slots sharing an index count once, which
        // leaves the widest spacing for the colours that show.
        if (!p->alpha[i]) continue;
        unsigned index = p->palette[i] & 0xF;
        unsigned k = 0;
        while (k < n && used[k] != index) ++k;
        if (k == n) used[n++] = index;
    }
    if (n == 1) {
        spu->global_palette[used[0]] = 128u << 16;
    } else if (n > 1) {
        // The levels are spread evenly from 16 up to at most 240. Four indices give a step of 224
        // / 3 = 74 and levels 16, 90, 164 and 238; two give 16 and 240. Only the brightness byte
        // is set, the one apply_palette reads.
        unsigned step = (240 - kDarkestAutoGrey) / (n - 1);
        for (unsigned k = 0; k < n; ++k) spu->global_palette[used[k]] = (kDarkestAutoGrey + k * step) << 16;
    }
}

// Read line by line; lines beginning with "#" are ignored.
void read_index_text(ezv_spu* spu, const char* index, unsigned len) {
    char* text = (char*)malloc(len + 1);
    if (!text) return;
    memcpy(text, index, len);
    text[len] = 0;
    char* line = text;
    while (line < text + len) {
        // Stops at the newline or at a zero byte; a zero byte inside the text therefore ends the
        // reading.
        char* end = line + strcspn(line, "\n");
        int more = *end != 0;
        *end = 0;
        unsigned w, h;
        unsigned tridx, c[4];
        if (line[0] == '#') {
            // a comment
        } else if (!strncmp(line, "size: ", 6)) {
            if (sscanf(line + 6, "%ux%u", &w, &h) == 2) {
                spu->frame_w = w;
                spu->frame_h = h;
            }
        } else if (!strncmp(line, "palette: ", 9)) {
            uint32_t pal[16];
            const char* p = line + 9;
            int i = 0;
            for (; i < 16; ++i) {
                char* stop;
                unsigned long v = strtoul(p, &stop, 16);
                if (stop == p) break;
                pal[i] = (uint32_t)v;
                p = stop;
                if (i < 15) {
                    if (strncmp(p, ", ", 2)) break;
                    p += 2;
                }
            }
            // The palette is taken over only when all 16 entries were read, each separated by
            // exactly ", "; otherwise the earlier palette and the automatic mode remain.
            if (i == 16) {
                for (int k = 0; k < 16; ++k) spu->global_palette[k] = ezv_vobsub_palette_to_yuv(pal[k]);
                spu->auto_palette = 0;
            }
        } else if (!strncasecmp(line, "forced subs: on", 15)) {
            spu->forced_only = 1;
        } else if (!strncmp(line, "custom colors: ON, tridx: ", 26)) {
            if (sscanf(line + 26, "%x, colors: %x, %x, %x, %x", &tridx, &c[0], &c[1], &c[2], &c[3]) == 5) {
                for (int i = 0; i < 4; ++i) {
                    spu->custom_palette[i] = ezv_vobsub_rgb_to_yuv(c[i]);
                    // The mask has one hexadecimal digit for each slot, the highest for slot 0:
                    // 1000 makes slot 0 transparent, 0100 slot 1.
                    if (tridx & (1u << (12 - 4 * i))) spu->custom_palette[i] |= 1u << 31;
                }
                spu->custom = 1;
            }
        }
        if (!more) break;
        line = end + 1;
    }
    free(text);
}

// Target-to-source positions and 16-bit weights of one axis.
struct scale_pixel {
    unsigned position;
    unsigned left, right;
};

void scale_table(scale_pixel* table, unsigned source_last, unsigned target_last) {
    memset(table, 0, sizeof *table * (target_last + 1));
    // Leaves before the division by target_last and before source_last - 1 could wrap.
    if (source_last == 0 || target_last == 0) return;
    // The step is a 16.16 fixed-point number with the lowest bit cleared. For source_last 99 and
    // target_last 199 it is 32602; target 100 then lies at 3260200, which is source pixel 49 with
    // weights 16600 (left) and 48936 (right).
    uint64_t step = (((uint64_t)source_last << 16) / target_last) & ~(uint64_t)1;
    for (unsigned t = 0; t <= target_last; ++t) {
        uint64_t at = t * step;
        unsigned pos = (unsigned)(at >> 16);
        // Held to the last pixel but one, so that position + 1 is still a source pixel.
        table[t].position = pos < source_last - 1 ? pos : source_last - 1;
        table[t].right = (unsigned)(at & 0xFFFE);
        table[t].left = 65536 - table[t].right;
    }
}

void resample(ezv_spu* spu) {
    unsigned sw = spu->scaled_width, sh = spu->scaled_height;
    scale_pixel* tx = (scale_pixel*)malloc(sizeof *tx * sw);
    scale_pixel* ty = (scale_pixel*)malloc(sizeof *ty * sh);
    // If either table is missing, nothing is written and the target keeps the transparent pixels
    // make_scaled put there.
    if (tx && ty) {
        scale_table(tx, spu->width - 1, sw - 1);
        scale_table(ty, spu->height - 1, sh - 1);
        unsigned last_row = spu->height - 1, last_col = spu->width - 1;
        for (unsigned y = 0; y < sh; ++y) {
            unsigned r0 = ty[y].position, r1 = r0 + 1 <= last_row ? r0 + 1 : last_row;
            for (unsigned x = 0; x < sw; ++x) {
                unsigned c0 = tx[x].position, c1 = c0 + 1 <= last_col ? c0 + 1 : last_col;
                // The four source pixels around the target: upper left, upper right, lower left,
                // lower right. The weight arrays below follow the same order.
                const size_t at[4] = {(size_t)r0 * spu->stride + c0, (size_t)r0 * spu->stride + c1,
                                      (size_t)r1 * spu->stride + c0, (size_t)r1 * spu->stride + c1};
                const uint64_t wx[4] = {tx[x].left, tx[x].right, tx[x].left, tx[x].right};
                const uint64_t wy[4] = {ty[y].left, ty[y].left, ty[y].right, ty[y].right};
                uint64_t grey_sum = 0, weight_sum = 0;
                for (int k = 0; k < 4; ++k) {
                    // Turns the stored alpha back into opacity (1 becomes 255, 0 stays 0).
                    // Weighting grey by it keeps transparent neighbours from adding to the colour.
                    uint64_t opacity = (256 - spu->image.alpha[at[k]]) & 0xFF;
                    uint64_t weight = (wx[k] * wy[k] >> 16) * opacity;
                    grey_sum += spu->image.grey[at[k]] * weight;
                    weight_sum += weight;
                }
                // The weights of the four neighbours add up to about 65536, which the shift by 16
                // removes; grey loses 8 more bits for its opacity factor. Four neighbours of grey
                // 200 and opacity 255, sampled exactly on a pixel, give opacity 255 and grey 199.
                unsigned grey = (unsigned)(grey_sum >> 24);
                unsigned opacity = (unsigned)(weight_sum >> 16);
                size_t out = (size_t)y * spu->scaled_stride + x;
                if (opacity) {
                    spu->scaled.grey[out] = (uint8_t)(grey < opacity ? grey : opacity);
                    spu->scaled.alpha[out] = (uint8_t)((256 - opacity) & 0xFF);
                }
            }
        }
    }
    free(tx);
    free(ty);
}

// The scaled image for dxs x dys; 0 when memory is missing.
int make_scaled(ezv_spu* spu, unsigned dxs, unsigned dys) {
    // Scales are fixed-point with 8 fraction bits, and the divisions need a non-zero frame size,
    // which ezv_spu_draw_scaled checks first. From 720 to 1920 wide the scale is 682, so x0 = 100
    // becomes 266.
    unsigned scale_x = (unsigned)((256ull * dxs) / spu->frame_w);
    unsigned scale_y = (unsigned)(23.0 * 256 * dxs / (32.0 * spu->frame_h));
    spu->scaled_x0 = (unsigned)((uint64_t)spu->x0 * scale_x / 256);
    spu->scaled_y0 = (unsigned)((uint64_t)spu->y0 * scale_y / 256);
    spu->scaled_width = (unsigned)((uint64_t)spu->width * scale_x / 256);
    spu->scaled_height = (unsigned)((uint64_t)spu->height * scale_y / 256);
    if (spu->scaled_width > kMaxRegion || spu->scaled_height > kMaxRegion) return 0;
    spu->scaled_stride = round8(spu->scaled_width);
    size_t n = (size_t)spu->scaled_stride * spu->scaled_height;
    if (n > kMaxScaledPixels || !planes_reserve(&spu->scaled, n)) return 0;
    if (n) {
        // Both planes must be cleared first, because resample writes only pixels that have some
        // opacity.
        memset(spu->scaled.grey, 0, n);
        memset(spu->scaled.alpha, 0, n);
    }
    if (spu->scaled_width >= 2 && spu->scaled_height >= 2) resample(spu);
    spu->scaled_for_w = dxs;
    spu->scaled_for_h = dys;
    return 1;
}

}  // namespace

uint32_t ezv_vobsub_palette_to_yuv(uint32_t p) {
    double r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Truncated to whole numbers and clipped, since the sums can leave the byte range: pure red
    // gives u = 282 before clipping. Brightness is then squeezed into 16..235, so black becomes
    // 0x108080.
    unsigned y = clip_byte(0.1494 * r + 0.6061 * g + 0.2445 * b);
    unsigned u = clip_byte(0.6066 * r - 0.4322 * g - 0.1744 * b + 128);
    unsigned v = clip_byte(-0.08435 * r - 0.3422 * g + 0.4266 * b + 128);
    y = y * 219 / 255 + 16;
    return y << 16 | u << 8 | v;
}

uint32_t ezv_vobsub_rgb_to_yuv(uint32_t rgb) {
    double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // The added half rounds to the nearest value. No clipping is needed, as y stays within
    // 16..235, and bit 31 stays free for the transparent mark.
    unsigned y = (unsigned)((0.299 * r + 0.587 * g + 0.114 * b) * 219 / 255 + 16.5);
    unsigned u = (unsigned)((-0.16874 * r - 0.33126 * g + 0.5 * b) * 224 / 255 + 128.5);
    unsigned v = (unsigned)((0.5 * r - 0.41869 * g - 0.08131 * b) * 224 / 255 + 128.5);
    return y << 16 | u << 8 | v;
}

ezv_spu* ezv_spu_new(void) {
    ezv_spu* spu = (ezv_spu*)calloc(1, sizeof *spu);
    // Everything else starts at 0: the frame size of 0 makes drawing unscaled, and the end time of
    // 0 keeps the decoder invisible until a packet is due.
    if (spu) spu->auto_palette = 1;
    return spu;
}

ezv_spu* ezv_spu_new_scaled(const uint32_t* palette, unsigned frame_w, unsigned frame_h, const char* index,
                            unsigned index_len) {
    ezv_spu* spu = (ezv_spu*)calloc(1, sizeof *spu);
    if (!spu) return NULL;
    if (palette)
        memcpy(spu->global_palette, palette, sizeof spu->global_palette);
    else
        spu->auto_palette = 1;
    spu->frame_w = frame_w;
    spu->frame_h = frame_h;
    // Exactly 64 bytes are taken as 16 big-endian colour words and used without conversion; any
    // other length is read as index text, which may replace the frame size as well.
    if (index && index_len == 64) {
        const uint8_t* b = (const uint8_t*)index;
        for (int i = 0; i < 16; ++i)
            spu->global_palette[i] = (uint32_t)b[4 * i] << 24 | (uint32_t)b[4 * i + 1] << 16 |
                                     (uint32_t)b[4 * i + 2] << 8 | b[4 * i + 3];
        spu->auto_palette = 0;
    } else if (index) {
        read_index_text(spu, index, index_len);
    }
    // Frames up to 720x576, including an unset 0x0, are treated as full 720-wide frames: 352x240
    // becomes 720x480, 352x288 becomes 720x576. A larger size such as 1280x720 is kept.
    if (spu->frame_w <= 720 && spu->frame_h <= 576) {
        spu->frame_h = spu->frame_h == 240 || spu->frame_h == 480 ? 480 : 576;
        spu->frame_w = 720;
    }
    return spu;
}

void ezv_spu_free(ezv_spu* spu) {
    if (!spu) return;
    free_queue(spu);
    free(spu->packet);
    // Frees the alpha plane as well, since both planes share one block.
    free(spu->image.grey);
    free(spu->pal_image);
    free(spu->scaled.grey);
    free(spu);
}

void ezv_spu_assemble(ezv_spu* spu, const uint8_t* data, int len, unsigned pts) {
    if (!spu || !data || len < 2) return;
    unsigned n = (unsigned)len;
    // Each fragment overwrites the time, so a packet is dated by its last one.
    spu->packet_pts = pts;
    if (spu->packet_offset == 0) {
        // The first two bytes of a packet give its total size, so the first fragment must begin
        // exactly at a packet's start.
        unsigned size = be16(data);
        if (spu->packet_capacity < size) {
            free(spu->packet);
            spu->packet = (uint8_t*)malloc(size);
            spu->packet_capacity = spu->packet ? size : 0;
            if (!spu->packet) return;
        }
        if (n > size) return;
        spu->packet_size = size;
        memcpy(spu->packet, data, n);
        spu->packet_offset = n;
    } else {
        // More data than announced means the fragments do not belong together; the packet is given
        // up and the next fragment starts afresh.
        if (spu->packet_offset + n > spu->packet_size) {
            spu->packet_offset = 0;
            spu->packet_size = 0;
            return;
        }
        memcpy(spu->packet + spu->packet_offset, data, n);
        spu->packet_offset += n;
    }
    // A packet one byte short of its announced size also counts as complete; packet_complete then
    // works with the length really received.
    if (spu->packet_offset == spu->packet_size || spu->packet_offset + 1 == spu->packet_size)
        packet_complete(spu);
}

void ezv_spu_heartbeat(ezv_spu* spu, unsigned now) {
    if (!spu) return;
    spu->now = now;
    // Plays every packet that is due, in order of arrival, so after a long gap the last due one
    // remains on show. A packet that is not due yet holds back those behind it.
    while (spu->queue_head && spu->queue_head->start <= now) {
        spu_packet* p = spu->queue_head;
        spu->queue_head = p->next;
        // The tail would otherwise point at the packet freed below, and queue_packet would append
        // to it.
        if (!spu->queue_head) spu->queue_tail = NULL;
        spu->start = p->start;
        spu->end = p->end;
        spu->forced = p->forced;
        // Must come before decode_packet, which reads these grey levels when it colours the image.
        if (spu->auto_palette) assign_auto_palette(spu, p);
        decode_packet(spu, p);
        free(p->data);
        free(p);
        spu->changed = 1;
    }
}

// Also answers 1 on every call after the image's end time has passed, so the caller learns that it
// has to disappear.
int ezv_spu_changed(ezv_spu* spu) { return spu && (spu->changed || spu->end < spu->now); }

void ezv_spu_reset(ezv_spu* spu) {
    if (!spu) return;
    free_queue(spu);
    spu->now = 0;
    // With end at 0 no time counts as visible, which hides the image without freeing it. Buffers,
    // palette and frame size are kept for the packets that follow.
    spu->end = 0;
    spu->packet_offset = 0;
    spu->packet_size = 0;
}

int ezv_spu_visible(ezv_spu* spu) {
    return spu && spu->start <= spu->now && spu->now < spu->end && spu->height != 0;
}

void ezv_spu_calc_bbox(ezv_spu* spu, unsigned dxs, unsigned dys, unsigned bbox[4]) {
    if (spu->frame_w == 0 || spu->frame_h == 0 || (spu->frame_w == dxs && spu->frame_h == dys)) {
        bbox[0] = spu->x0;
        bbox[1] = spu->x0 + spu->width;
        bbox[2] = spu->y0;
        bbox[3] = spu->y0 + spu->height;
        return;
    }
    uint64_t scale_x = 256ull * dxs / spu->frame_w, scale_y = 256ull * dys / spu->frame_h;
    bbox[0] = (unsigned)(spu->x0 * scale_x / 256);
    // The right edge is the scaled left edge plus the scaled width, each rounded down by itself,
    // so it can lie a pixel left of the directly scaled edge.
    bbox[1] = bbox[0] + (unsigned)(spu->width * scale_x / 256);
    bbox[2] = (unsigned)(spu->y0 * scale_y / 256);
    bbox[3] = bbox[2] + (unsigned)(spu->height * scale_y / 256);
}

void ezv_spu_draw(void* ctx, ezv_spu* spu, ezv_spu_draw_fn draw) {
    if (!ezv_spu_visible(spu)) return;
    // The planes still belong to the decoder and are overwritten by the next decoded packet.
    draw(ctx, (int)spu->x0, (int)spu->y0, (int)spu->width, (int)spu->height, spu->image.grey, spu->image.alpha,
         (int)spu->stride);
    spu->changed = 0;
}

void ezv_spu_draw_scaled(void* ctx, ezv_spu* spu, unsigned dxs, unsigned dys, ezv_spu_draw_fn draw) {
    if (!ezv_spu_visible(spu)) return;
    if (spu->forced_only && !spu->forced) return;
    if (spu->frame_w == 0 || spu->frame_h == 0 || (spu->frame_w == dxs && spu->frame_h == dys)) {
        ezv_spu_draw(ctx, spu, draw);
        return;
    }
    // The scaled planes are reused while the display size and the image stay the same. If they
    // cannot be made, nothing is drawn and changed stays set.
    if ((spu->scaled_for_w != dxs || spu->scaled_for_h != dys) && !make_scaled(spu, dxs, dys)) return;
    draw(ctx, (int)spu->scaled_x0, (int)spu->scaled_y0, (int)spu->scaled_width, (int)spu->scaled_height,
         spu->scaled.grey, spu->scaled.alpha, (int)spu->scaled_stride);
    spu->changed = 0;
}
