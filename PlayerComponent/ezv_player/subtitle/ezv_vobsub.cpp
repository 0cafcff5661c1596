// The VobSub reader: IFO frame size and palette, the ".idx" index and the
// ".sub" program stream.
#include "subtitle/ezv_vobsub.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/ezv_platform.h"

namespace {

// An entry made from the index has a time and a file position, but data stays NULL and size 0
// until the ".sub" parse files a packet under it. Times count 90 kHz ticks.
struct vob_packet {
    unsigned time;     // EZV_SPU_NO_TIME: none
    uint64_t filepos;  // in the ".sub" file
    unsigned size;
    uint8_t* data;
};

// `current` has two uses: during the ".sub" parse it is the entry last filed, afterwards the next
// packet to hand out. ezv_vobsub_open sets it to 0 between the two.
struct vob_stream {
    char* id;  // two-letter language code, may be NULL
    vob_packet* packets;
    unsigned capacity, count, current;
};

const size_t kMaxIndexLine = 1000000;
const size_t kMaxIndexText = 10000000;
const unsigned kStreamIds = 32;  // substreams 0x20-0x3F
const size_t kIfoBlock = 2048;
const unsigned kPaletteOffset = 0xA4;

// The selected stream of the process, not of one set; -1 means none. A set may have fewer streams
// than this number, so selected_stream checks it at each use.
int g_selected = -1;

uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// The caller frees the result; NULL when memory is missing. Copying m + 1 bytes brings the NUL
// along.
char* join(const char* base, const char* ext) {
    size_t n = strlen(base), m = strlen(ext);
    char* path = (char*)malloc(n + m + 1);
    if (!path) return NULL;
    memcpy(path, base, n);
    memcpy(path + n, ext, m + 1);
    return path;
}

}  // namespace

// Owns the stream array, and through it the language codes, packet arrays and packet data that
// ezv_vobsub_free releases. A stream's position is both its "index:" number and its substream id
// less 0x20.
struct ezv_vobsub {
    uint32_t palette[16];  // from the IFO
    int delay;             // milliseconds
    int palette_read;
    unsigned frame_w, frame_h;
    unsigned origin_x, origin_y;  // from "org:", kept only
    unsigned scale_x, scale_y;    // percent
    vob_stream* streams;
    unsigned stream_count;
    int current_stream;  // of the index reading; -1 afterwards
    unsigned streams_with_packets;
};

namespace {

// The stream of index, created (zeroed) with those before it; NULL when
// memory is missing or the index names no substream.
vob_stream* ensure_stream(ezv_vobsub* vob, unsigned index) {
    if (index >= kStreamIds) return NULL;
    if (index >= vob->stream_count) {
        // The array may move here, so a vob_stream pointer obtained earlier must not be used after
        // this call. With 2 streams, index 5 grows it to 6 and zeroes streams 2 to 5.
        vob_stream* grown = (vob_stream*)realloc(vob->streams, sizeof *grown * (index + 1));
        if (!grown) return NULL;
        memset(grown + vob->stream_count, 0, sizeof *grown * (index + 1 - vob->stream_count));
        vob->streams = grown;
        vob->stream_count = index + 1;
    }
    return &vob->streams[index];
}

// Room for one more packet at position at; NULL when memory is missing.
vob_packet* insert_packet(vob_stream* s, unsigned at) {
    if (s->count == s->capacity) {
        unsigned capacity = s->capacity ? 2 * s->capacity : 16;
        // Growing may move the packets, so callers take packet addresses only after the insertion.
        // Room goes 16, 32, 64 and so on.
        vob_packet* grown = (vob_packet*)realloc(s->packets, sizeof *grown * capacity);
        if (!grown) return NULL;
        s->packets = grown;
        s->capacity = capacity;
    }
    // The ranges overlap, hence memmove. With `at` equal to count nothing moves and the packet is
    // appended.
    memmove(s->packets + at + 1, s->packets + at, sizeof *s->packets * (s->count - at));
    ++s->count;
    vob_packet* p = &s->packets[at];
    memset(p, 0, sizeof *p);
    return p;
}

// DVDVIDEO-VTS header: the frame size and the first program chain's palette.
// Any failure leaves both as they were.
void read_ifo(ezv_vobsub* vob, const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return;
    uint8_t block[kIfoBlock];
    // Thirteen bytes are compared: the twelve characters and the literal's NUL, so the byte after
    // the identifier must be 0.
    if (fread(block, 1, kIfoBlock, f) == kIfoBlock && !memcmp(block, "DVDVIDEO-VTS", 13)) {
        // A non-zero value in bits 4 and 5 means 576 lines, otherwise 480. Bits 2 and 3 of the
        // next byte give the width: 0x50 followed by 0x0C is 576 lines and case 3, so 352 by 288.
        unsigned h = (block[0x200] >> 4) & 3 ? 576 : 480, w = 720;
        switch ((block[0x201] >> 2) & 3) {
        case 1: w = 704; break;
        case 2: w = 352; break;
        case 3: w = 352; h /= 2; break;
        }
        // The field counts blocks of 2,048 bytes. The product needs 64 bits: block 0x200000
        // already lies at 2^32.
        uint64_t table = (uint64_t)be32(block + 0xCC) * kIfoBlock;
        if (fseeko(f, (off_t)table, SEEK_SET) == 0 && fread(block, 1, kIfoBlock, f) == kIfoBlock) {
            uint32_t chain = be32(block + 0x0C);
            // Keeps the 64 palette bytes inside the block: the largest offset accepted is 2048 -
            // 164 - 64 = 1820, and its last byte read is 1820 + 164 + 63 = 2047.
            if (chain <= kIfoBlock - kPaletteOffset - 64) {
                for (int i = 0; i < 16; ++i) vob->palette[i] = be32(block + chain + kPaletteOffset + 4 * i);
                // Size and palette are set together, only after both blocks were read and the
                // offset was accepted.
                vob->frame_w = w;
                vob->frame_h = h;
                vob->palette_read = 1;
            }
        }
    }
    fclose(f);
}

// One line with its end into *line; its length, or -1 at the end of the file
// and for a line beyond the limit.
long read_line(FILE* f, char** line, size_t* capacity) {
    size_t n = 0;
    int c;
    while ((c = getc(f)) != EOF) {
        // Room is needed for this byte and the closing NUL. The limit lets a line have 1,000,000
        // bytes, its line end included.
        if (n + 2 > *capacity) {
            if (n + 2 > kMaxIndexLine + 1) return -1;
            size_t grown_size = *capacity ? 2 * *capacity : 256;
            if (grown_size > kMaxIndexLine + 1) grown_size = kMaxIndexLine + 1;
            char* grown = (char*)realloc(*line, grown_size);
            if (!grown) return -1;
            *line = grown;
            *capacity = grown_size;
        }
        (*line)[n++] = (char)c;
        if (c == '\n') break;
    }
    // A last line without a line feed has n above 0 and is still returned; only an empty read
    // means the end.
    if (n == 0) return -1;
    (*line)[n] = 0;
    return (long)n;
}

// Both characters are checked before *out is written. A NUL is no digit, so the check stops at the
// end of the string.
int two_digits(const char* p, int* out) {
    for (int i = 0; i < 2; ++i)
        if (!isdigit((unsigned char)p[i])) return 0;
    *out = (p[0] - '0') * 10 + p[1] - '0';
    return 1;
}

// "delay: [-]hh:mm:ss:mmm"; a malformed value leaves the delay.
void parse_delay(ezv_vobsub* vob, const char* p) {
    while (*p == ' ') ++p;
    int sign = 1;
    if (*p == '-' || *p == '+') sign = *p++ == '-' ? -1 : 1;
    int h, m, s, ms1, ms2;
    // The length is tested first because the checks after it read fixed positions up to p[11]. The
    // milliseconds are read as two digits and one: "-00:01:02:500" gives ms1 50 and ms2 0, so the
    // delay is -(60000 + 2000 + 500) = -62500.
    if (strlen(p) < 12 || !two_digits(p, &h) || p[2] != ':' || !two_digits(p + 3, &m) || p[5] != ':' ||
        !two_digits(p + 6, &s) || p[8] != ':' || !two_digits(p + 9, &ms1) || !isdigit((unsigned char)p[11]))
        return;
    ms2 = p[11] - '0';
    // The delay is added as each timestamp is parsed, so it affects only the index lines that
    // follow.
    vob->delay = sign * (h * 3600000 + m * 60000 + s * 1000 + ms1 * 10 + ms2);
}

// "id: xx, index: n"; 0 ends the index reading.
int parse_id(ezv_vobsub* vob, const char* p) {
    while (*p == ' ') ++p;
    const char* id = p;
    while (isalpha((unsigned char)*p)) ++p;
    size_t id_len = (size_t)(p - id);
    if (id_len == 0 || !*p) return 0;
    // Steps over one character after the code, normally the comma: " en, index: 0" gives "en" and
    // stream 0.
    ++p;
    while (*p == ' ') ++p;
    if (strncmp(p, "index:", 6)) return 0;
    p += 6;
    while (*p == ' ') ++p;
    if (!isdigit((unsigned char)*p)) return 0;
    unsigned long index = strtoul(p, NULL, 10);
    // A number of 32 or more is passed on as 32, which ensure_stream refuses. Casting it unchecked
    // could wrap a huge value round to a valid stream.
    vob_stream* s = ensure_stream(vob, index < kStreamIds ? (unsigned)index : kStreamIds);
    char* copy = (char*)malloc(id_len + 1);
    if (!s || !copy) {
        free(copy);
        return 0;
    }
    memcpy(copy, id, id_len);
    copy[id_len] = 0;
    // A second "id:" line for the same stream replaces its code; its packets stay.
    free(s->id);
    s->id = copy;
    // The timestamps that follow go to this stream.
    vob->current_stream = (int)index;
    return 1;
}

// "timestamp: hh:mm:ss:mmm, filepos: hex"; 0 ends the index reading.
int parse_timestamp(ezv_vobsub* vob, const char* p) {
    int h, m, s, ms;
    unsigned long long filepos;
    if (sscanf(p, " %02d:%02d:%02d:%03d, filepos: %09llx", &h, &m, &s, &ms, &filepos) != 5) return 0;
    // A timestamp before the first "id:" line has no stream to go to.
    if (vob->current_stream < 0) return 0;
    vob_stream* st = &vob->streams[vob->current_stream];
    // Appended in index order without sorting; file_packet and reseek walk the entries in that
    // order.
    vob_packet* pk = insert_packet(st, st->count);
    if (!pk) return 0;
    int64_t t = (int64_t)vob->delay + (int64_t)h * 3600000 + (int64_t)m * 60000 + (int64_t)s * 1000 + ms;
    // Milliseconds times 90 give ticks: 10.5 s with a delay of -500 is 10,000 ms, or 900,000. A
    // time below zero becomes "no time", and one too large stops just under that value so that it
    // is not mistaken for it.
    pk->time = t < 0 ? EZV_SPU_NO_TIME : (unsigned)(t * 90 < EZV_SPU_NO_TIME ? t * 90 : EZV_SPU_NO_TIME - 1);
    pk->filepos = filepos;
    return 1;
}

// Reads the index, appending every line to *text; 0 when it cannot be opened.
int read_index(ezv_vobsub* vob, const char* path, char** text, size_t* text_len) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    char* line = NULL;
    size_t capacity = 0;
    size_t text_capacity = 0;
    long n;
    while ((n = read_line(f, &line, &capacity)) >= 0) {
        if (*text_len + (size_t)n > kMaxIndexText) break;
        if (*text_len + (size_t)n + 1 > text_capacity) {
            size_t grown_size = text_capacity ? 2 * text_capacity : 4096;
            while (grown_size < *text_len + (size_t)n + 1) grown_size *= 2;
            char* grown = (char*)realloc(*text, grown_size);
            if (!grown) break;
            *text = grown;
            text_capacity = grown_size;
        }
        // The text is stored before the line is interpreted, so lines this function ignores still
        // reach the decoder through ezv_spu_new_scaled. The NUL is copied but not counted.
        memcpy(*text + *text_len, line, (size_t)n + 1);
        *text_len += (size_t)n;
        if (line[0] == '#' || line[0] == '\r' || line[0] == '\n' || line[0] == 0) continue;
        if (!strncmp(line, "langidx:", 8)) {
            // A selection made earlier wins over the index's own; this line counts only while none
            // is set.
            if (g_selected == -1) g_selected = atoi(line + 8);
        } else if (!strncmp(line, "delay:", 6)) {
            parse_delay(vob, line + 6);
        } else if (!strncmp(line, "id:", 3)) {
            if (!parse_id(vob, line + 3)) break;
        } else if (!strncmp(line, "org:", 4)) {
            if (sscanf(line + 4, " %u,%u", &vob->origin_x, &vob->origin_y) != 2) break;
        } else if (!strncmp(line, "timestamp:", 10)) {
            if (!parse_timestamp(vob, line + 10)) break;
        }
    }
    free(line);
    fclose(f);
    return 1;
}

// The program stream reader's state between packs.
struct ps_state {
    // The stream is borrowed: read_program_stream's caller opens and closes it.
    FILE* f;
    int64_t pack_pos;   // where the last pack header starts
    int padding_seen;   // since the last subtitle packet
    int continuation;   // the next subtitle packet continues the previous one
    // Unsigned arithmetic wraps, so an index time below the PTS works as well. The value is shared
    // by the streams of the set.
    uint32_t last_diff; // index time minus PTS of the last timed packet
};

int get_byte(FILE* f) { return getc(f); }

int get_be16(FILE* f, unsigned* v) {
    // The two initialisers run in order, so a is the high byte.
    int a = getc(f), b = getc(f);
    if (a == EOF || b == EOF) return 0;
    *v = (unsigned)a << 8 | (unsigned)b;
    return 1;
}

// The next start code 00 00 01 xx: xx with *at the offset of its first byte,
// -1 at the end of the file.
int next_start_code(FILE* f, int64_t* at) {
    // Starting with all ones prevents a match before three bytes have been read. Bytes between
    // codes are passed over, stuffing included.
    unsigned window = 0xFFFFFF;
    int c;
    while ((c = getc(f)) != EOF) {
        if ((window & 0xFFFFFF) == 0x000001) {
            *at = (int64_t)ftello(f) - 4;
            return c;
        }
        window = (window << 8 | (unsigned)c) & 0xFFFFFF;
    }
    return -1;
}

// Seeking beyond the end of a file succeeds, so a length that is too large shows only at the next
// read, as the end of the file.
int skip(FILE* f, int64_t n) { return fseeko(f, (off_t)n, SEEK_CUR) == 0; }

// Files one subtitle packet of a pack under its stream.
void file_packet(ezv_vobsub* vob, ps_state* st, unsigned id, unsigned pts, uint8_t* data, unsigned len) {
    // Takes ownership of data: it is stored in a packet or freed. The mask turns substream ids
    // 0x20 to 0x3F into streams 0 to 31.
    vob_stream* s = ensure_stream(vob, id & 0x1F);
    if (!s) {
        free(data);
        return;
    }
    // Moves to the last index entry that starts at or before this pack, which relies on file
    // positions that rise along the stream.
    while (s->current + 1 < s->count && s->packets[s->current + 1].filepos <= (uint64_t)st->pack_pos)
        ++s->current;
    int inserted = 0;
    // The entry already has its data, or the index listed nothing for this stream, so this packet
    // needs an entry of its own right after it.
    if (s->count == 0 || s->packets[s->current].data) {
        unsigned at = s->count == 0 ? 0 : s->current + 1;
        vob_packet* p = insert_packet(s, at);
        if (!p) {
            free(data);
            return;
        }
        // The copy takes over the file position, which keeps the positions in order. Its data
        // pointer must be cleared below, or two entries would own one buffer and it would be freed
        // twice.
        if (at > 0) *p = s->packets[at - 1];
        else p->filepos = (uint64_t)st->pack_pos;
        p->data = NULL;
        // An unlisted packet is placed on the index's time line: after an entry at 900,000 with
        // PTS 870,000 the difference is 30,000, so PTS 960,000 becomes 990,000.
        p->time = pts + st->last_diff;
        s->current = at;
        inserted = 1;
    }
    vob_packet* p = &s->packets[s->current];
    if (p->time != EZV_SPU_NO_TIME) {
        // With several entries the index time stands and only the difference is noted; a lone
        // entry takes the packet's own PTS.
        if (s->count > 1)
            st->last_diff = p->time - pts;
        else
            p->time = pts;
    }
    // Only a packet the index did not list can be the rest of the one before.
    if (inserted && st->continuation && s->current > 0) p->time = s->packets[s->current - 1].time;
    // Used up by each packet filed. The next pack header sets it again unless padding came after
    // this packet, since padding marks the packet's end.
    st->continuation = 0;
    p->data = data;
    p->size = len;
}

// Private stream 1: an MPEG-2 PES header with an optional PTS, the substream
// id, the subtitle data. Other header forms are stepped over by the length.
// 0 ends the parse.
int read_private_stream(ezv_vobsub* vob, ps_state* st) {
    unsigned len;
    if (!get_be16(st->f, &len)) return 0;
    // The length counts from here, so every way of skipping this packet seeks to the same end.
    int64_t end = (int64_t)ftello(st->f) + len;
    st->padding_seen = 0;
    int b = get_byte(st->f);
    // This field has two bytes: the one already read and the next. The byte after them starts the
    // header proper.
    if (b != EOF && (b & 0xC0) == 0x40) {  // buffer size field
        get_byte(st->f);
        b = get_byte(st->f);
    }
    if (b == EOF) return 0;
    if ((b & 0xC0) != 0x80) return fseeko(st->f, (off_t)end, SEEK_SET) == 0;
    int flags = get_byte(st->f), header_len = get_byte(st->f);
    if (flags == EOF || header_len == EOF) return 0;
    int64_t data_start = (int64_t)ftello(st->f) + header_len;
    if (data_start >= end) return fseeko(st->f, (off_t)end, SEEK_SET) == 0;
    unsigned pts = 0;
    // Only the "PTS alone" flag form is decoded; otherwise pts stays 0.
    if ((flags & 0xC0) == 0x80 && header_len >= 5) {
        uint8_t t[5];
        if (fread(t, 1, 5, st->f) != 5) return 0;
        // Checks the prefix and marker bits, then joins the 33-bit time, whose top bit the cast
        // drops. Bytes 21 00 05 BF 21 give 65536 + 24448 + 16 = 90000, one second.
        if ((t[0] & 0xF1) == 0x21 && (t[2] & 1) && (t[4] & 1))
            pts = (unsigned)((uint64_t)(t[0] & 0x0E) << 29 | (uint64_t)t[1] << 22 | (uint64_t)(t[2] & 0xFE) << 14 |
                             (uint64_t)t[3] << 7 | (uint64_t)t[4] >> 1);
    }
    // Seeking from the header length skips whatever else the header holds, whether or not a PTS
    // was read.
    if (fseeko(st->f, (off_t)data_start, SEEK_SET) != 0) return 0;
    int id = get_byte(st->f);
    if (id == EOF) return 0;
    // One less for the substream id. The earlier check that data_start is below end keeps this
    // from going negative.
    unsigned data_len = (unsigned)(end - data_start - 1);
    if (data_len == 0 || id < 0x20 || id > 0x3F) return fseeko(st->f, (off_t)end, SEEK_SET) == 0;
    uint8_t* data = (uint8_t*)malloc(data_len);
    if (!data) return 0;
    if (fread(data, 1, data_len, st->f) != data_len) {
        free(data);
        return 0;
    }
    file_packet(vob, st, (unsigned)id, pts, data, data_len);
    return 1;
}

void read_program_stream(ezv_vobsub* vob, FILE* f) {
    ps_state st = {f, 0, 1, 0, 0};
    for (;;) {
        int64_t at;
        int code = next_start_code(f, &at);
        if (code < 0) break;
        unsigned len;
        if (code == 0xBA) {
            st.pack_pos = at;
            int b = get_byte(f);
            if (b == EOF) break;
            // Top bits 01 mark an MPEG-2 pack of 14 bytes: 4 of start code, the byte just read and
            // 9 more. Bits 0010 mark an MPEG-1 pack of 12 bytes.
            if ((b & 0xC0) == 0x40) {
                if (!skip(f, 9)) break;
            } else if ((b & 0xF0) == 0x20) {
                if (!skip(f, 7)) break;
            } else {
                break;
            }
            // No padding since the last subtitle packet means that packet may run on into this
            // pack.
            if (!st.padding_seen) st.continuation = 1;
        } else if (code == 0xBD) {
            if (!read_private_stream(vob, &st)) break;
        } else if (code == 0xBE) {
            if (!get_be16(f, &len) || !skip(f, len)) break;
            st.padding_seen = 1;
        } else if (code == 0xB9) {
        } else if (code >= 0xC0 && code <= 0xEF) {
            // Audio and video packets are skipped by length, so their contents are not searched
            // for start codes.
            if (!get_be16(f, &len) || !skip(f, len)) break;
        } else {
            // Any other code ends the parse; packets filed so far remain.
            break;
        }
    }
}

// Moves the stream to the first packet of the last run of packets due at t.
void reseek(vob_stream* s, unsigned t) {
    // The search normally goes forward from the current packet. It restarts at 0 only when the
    // nearest timed packet before it is later than t, which means the clock went back.
    if (s->current > 0 && (s->current >= s->count || s->packets[s->current].time == EZV_SPU_NO_TIME ||
                           s->packets[s->current].time > t)) {
        int i = (int)s->current - 1;
        while (i >= 0 && s->packets[i].time == EZV_SPU_NO_TIME) --i;
        if (i >= 0 && s->packets[i].time > t) s->current = 0;
    }
    unsigned start = s->current;
    while (s->current < s->count &&
           (s->packets[s->current].time == EZV_SPU_NO_TIME || s->packets[s->current].time <= t))
        ++s->current;
    int last = (int)s->current - 1;
    while (last >= (int)start && s->packets[last].time == EZV_SPU_NO_TIME) --last;
    // Nothing new is due: the stream rests on the first later packet, or at its end.
    if (last < (int)start) return;
    unsigned due = s->packets[last].time;
    unsigned k = (unsigned)last;
    while (k > start && (s->packets[k - 1].time == due || s->packets[k - 1].time == EZV_SPU_NO_TIME)) --k;
    s->current = k;
}

unsigned ticks(float seconds) {
    // Written as a negation so that NaN gives 0 too, like zero and negative times.
    if (!(seconds > 0)) return 0;
    double t = (double)seconds * 90000;
    return t >= (double)EZV_SPU_NO_TIME ? EZV_SPU_NO_TIME - 1 : (unsigned)t;
}

vob_stream* selected_stream(ezv_vobsub* vob) {
    if (!vob || g_selected < 0 || (unsigned)g_selected >= vob->stream_count) return NULL;
    return &vob->streams[g_selected];
}

}  // namespace

int ezv_vobsub_selected(void) { return g_selected; }
// Accepts any number; one that fits no stream makes selected_stream answer NULL.
void ezv_vobsub_select(int index) { g_selected = index; }

void* ezv_vobsub_load_for_movie(const char* path, const char* ifo, ezv_spu** spu, ezv_vobsub_open_fn open) {
    if (!path || !open) return NULL;
    char* base = strdup(path);
    if (!base) return NULL;
    char* dot = strrchr(base, '.');
    char* slash = strrchr(base, '/');
    // Only a dot after the last slash starts an extension: "/a/film.idx" becomes "/a/film", while
    // "/a.b/film" stays whole.
    if (dot && (!slash || dot > slash)) *dot = 0;
    void* set = open(base, ifo, 0, spu);
    // The base name lives only during the call to open, so an opener that needs it later must copy
    // it.
    free(base);
    return set;
}

ezv_vobsub* ezv_vobsub_open(const char* base, const char* ifo, int force, ezv_spu** spu) {
    if (spu) *spu = NULL;
    if (!base) return NULL;
    ezv_vobsub* vob = (ezv_vobsub*)calloc(1, sizeof *vob);
    if (!vob) return NULL;
    vob->scale_x = vob->scale_y = 100;
    vob->current_stream = -1;

    // The IFO is optional: without a usable one the palette and frame size stay zero.
    char* path = ifo ? strdup(ifo) : join(base, ".ifo");
    if (path) read_ifo(vob, path);
    free(path);

    char* text = NULL;
    size_t text_len = 0;
    path = join(base, ".idx");
    int indexed = path && read_index(vob, path, &text, &text_len);
    free(path);
    // A missing index fails the open unless forced. Then the streams come from the ".sub" file
    // alone.
    if (!indexed && !force) {
        free(text);
        ezv_vobsub_free(vob);
        return NULL;
    }
    // The decoder gets the index text whole, so this must come before the text is freed.
    if (spu) *spu = ezv_spu_new_scaled(vob->palette, vob->frame_w, vob->frame_h, text ? text : "", (unsigned)text_len);
    free(text);

    path = join(base, ".sub");
    FILE* f = path ? fopen(path, "rb") : NULL;
    free(path);
    if (!f) {
        ezv_log("fopen Vobsub file failed: %s\n", strerror(errno));
        // A forced open gives a set even without the ".sub" file; any entries from the index then
        // have no data.
        if (force) return vob;
        ezv_vobsub_free(vob);
        return NULL;
    }
    read_program_stream(vob, f);
    fclose(f);

    for (unsigned i = 0; i < vob->stream_count; ++i) {
        // The parse leaves `current` at the last entry filed; reading has to begin at the first.
        vob->streams[i].current = 0;
        if (vob->streams[i].count) ++vob->streams_with_packets;
    }
    vob->current_stream = -1;
    return vob;
}

// Also fits a set whose open failed halfway: it was zeroed at the start, and free accepts the NULL
// pointers of entries without data.
void ezv_vobsub_free(ezv_vobsub* vob) {
    if (!vob) return;
    for (unsigned i = 0; i < vob->stream_count; ++i) {
        vob_stream* s = &vob->streams[i];
        for (unsigned k = 0; k < s->count; ++k) free(s->packets[k].data);
        free(s->packets);
        free(s->id);
    }
    free(vob->streams);
    free(vob);
}

int ezv_vobsub_set_from_lang(ezv_vobsub* vob, const char* list) {
    if (!vob || !list) return -1;
    const char* p = list;
    for (;;) {
        while (*p == ' ' || *p == ',') ++p;
        if (strlen(p) < 2) return -1;
        // Each code is tried on all streams before the next one, so the order of the list decides:
        // "de,en" takes a German stream even when an English one comes first. Two letters are
        // compared, and without a match the selection is left alone.
        for (unsigned i = 0; i < vob->stream_count; ++i) {
            const char* id = vob->streams[i].id;
            if (id && !strncmp(id, p, 2)) {
                g_selected = (int)i;
                return 0;
            }
        }
        p += 2;
    }
}

// Hands out one packet per call, so a caller repeats it until -1 to get the packets due. The data
// still belongs to the set and must not be freed; it is NULL, with size 0, for an index entry that
// received no packet.
int ezv_vobsub_get_packet(ezv_vobsub* vob, float seconds, uint8_t** data, unsigned* pts) {
    vob_stream* s = selected_stream(vob);
    if (!s) return -1;
    unsigned t = ticks(seconds);
    // Running this at each call lets a late caller skip to the latest packets due, and a clock
    // that went back start over.
    reseek(s, t);
    while (s->current < s->count && s->packets[s->current].time == EZV_SPU_NO_TIME) ++s->current;
    if (s->current >= s->count || s->packets[s->current].time > t) return -1;
    vob_packet* p = &s->packets[s->current++];
    *data = p->data;
    *pts = p->time;
    return (int)p->size;
}

void ezv_vobsub_seek(ezv_vobsub* vob, float seconds) {
    vob_stream* s = selected_stream(vob);
    if (!s || !s->id) return;
    // From 0 the search can reach packets already handed out, so the subtitle due at the new
    // position is delivered again.
    s->current = 0;
    reseek(s, ticks(seconds));
}
