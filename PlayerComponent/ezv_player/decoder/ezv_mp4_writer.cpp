// The MP4 section writer: file-type header, samples as they arrive, and the
// movie box serialised from the in-memory tables at the end.
#include "decoder/ezv_mp4_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "engine/ezv_platform.h"

namespace {

constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;
// Box bytes of the movie box that do not depend on the tables or the avcC.
constexpr int kMoovFixedBytes = 683;
const uint32_t kMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

ezv_mp4_clock_fn g_clock = nullptr;

struct run {
    uint32_t count;
    uint32_t value;
};

}  // namespace

struct ezv_mp4_writer {
    int fd;
    int failed;             // a write failed
    int capacity;
    int64_t next_offset;    // file offset of the next sample
    int64_t last_dts;       // ms, of the last sample
    int64_t media_duration; // ms
    int width, height;
    uint8_t* avcc;
    int avcc_length;
    run* stts;
    int stts_count;
    run* ctts;
    int ctts_count;
    uint32_t* stss;
    int stss_count;
    uint32_t* stsz;
    uint32_t* stco;
    int sample_count;       // entries of stsz and stco
};

namespace {

// A bounded big-endian output cursor over the movie box buffer.
struct out_buffer {
    uint8_t* data;
    int size;
    int at;
    int overflow;
};

void put_bytes(out_buffer* b, const void* bytes, int n) {
    if (b->overflow || n > b->size - b->at) {
        b->overflow = 1;
        return;
    }
    memcpy(b->data + b->at, bytes, n);
    b->at += n;
}

void put_u8(out_buffer* b, uint32_t v) {
    uint8_t x = static_cast<uint8_t>(v);
    put_bytes(b, &x, 1);
}

void put_u16(out_buffer* b, uint32_t v) {
    uint8_t x[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    put_bytes(b, x, 2);
}

void put_u32(out_buffer* b, uint32_t v) {
    uint8_t x[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v)};
    put_bytes(b, x, 4);
}

void put_zeros(out_buffer* b, int n) {
    for (int i = 0; i < n; ++i) put_u8(b, 0);
}

void store_be32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

// Opens a box: a size placeholder and the type; close_box fills the size in.
int open_box(out_buffer* b, const char* type) {
    int start = b->at;
    put_u32(b, 0);
    put_bytes(b, type, 4);
    return start;
}

int open_full_box(out_buffer* b, const char* type, uint32_t flags) {
    int start = open_box(b, type);
    put_u32(b, flags & 0x00FFFFFF);  // version 0
    return start;
}

void close_box(out_buffer* b, int start) {
    if (!b->overflow) store_be32(b->data + start, static_cast<uint32_t>(b->at - start));
}

void put_matrix(out_buffer* b) {
    for (uint32_t v : kMatrix) put_u32(b, v);
}

void write_all(ezv_mp4_writer* w, const void* bytes, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    while (n > 0) {
        ssize_t done = write(w->fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            w->failed = 1;
            return;
        }
        p += done;
        n -= static_cast<size_t>(done);
    }
}

uint32_t file_time() {
    int64_t now = g_clock != nullptr ? g_clock() : static_cast<int64_t>(time(nullptr));
    return static_cast<uint32_t>(now + kSecondsFrom1904To1970);
}

void free_writer(ezv_mp4_writer* w) {
    ezv_free(w->avcc);
    ezv_free(w->stts);
    ezv_free(w->ctts);
    ezv_free(w->stss);
    ezv_free(w->stsz);
    ezv_free(w->stco);
    ezv_free(w);
}

int starts_with_start_code(const uint8_t* p, int n) { return n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1; }

// Replaces every 4-byte start code by the length of the NAL unit after it.
void start_codes_to_lengths(uint8_t* data, int size) {
    int code = 0;  // position of the current start code
    while (code < size) {
        int next = code + 4;
        while (next < size && !starts_with_start_code(data + next, size - next)) ++next;
        store_be32(data + code, static_cast<uint32_t>(next - code - 4));
        code = next;
    }
}

void serialise_moov(const ezv_mp4_writer* w, out_buffer* b, uint32_t now) {
    uint32_t duration = static_cast<uint32_t>(w->media_duration * 1000 / EZV_MP4_TIMESCALE);
    int moov = open_box(b, "moov");

    int mvhd = open_full_box(b, "mvhd", 0);
    put_u32(b, now);
    put_u32(b, now);
    put_u32(b, EZV_MP4_TIMESCALE);
    put_u32(b, duration);
    put_u32(b, 0x00010000);  // rate
    put_u16(b, 0x0100);      // volume
    put_zeros(b, 2 + 8);
    put_matrix(b);
    put_zeros(b, 24);
    put_u32(b, 2);  // next track id
    close_box(b, mvhd);

    int trak = open_box(b, "trak");
    int tkhd = open_full_box(b, "tkhd", 7);
    put_u32(b, now);
    put_u32(b, now);
    put_u32(b, 1);  // track id
    put_u32(b, 0);
    put_u32(b, duration);
    put_zeros(b, 8);
    put_u16(b, 0);  // layer
    put_u16(b, 0);  // alternate group
    put_u16(b, 0x0100);
    put_u16(b, 0);
    put_matrix(b);
    put_u32(b, static_cast<uint32_t>(w->width) << 16);
    put_u32(b, static_cast<uint32_t>(w->height) << 16);
    close_box(b, tkhd);

    int mdia = open_box(b, "mdia");
    int mdhd = open_full_box(b, "mdhd", 0);
    put_u32(b, now);
    put_u32(b, now);
    put_u32(b, EZV_MP4_TIMESCALE);
    put_u32(b, static_cast<uint32_t>(w->media_duration));
    put_u16(b, 0x7FFF);  // language
    put_u16(b, 0);
    close_box(b, mdhd);

    int hdlr = open_full_box(b, "hdlr", 0);
    put_u32(b, 0);
    put_bytes(b, "vide", 4);
    put_zeros(b, 12);
    put_bytes(b, "VideoHandler", 13);  // with its terminating zero
    close_box(b, hdlr);

    int minf = open_box(b, "minf");
    int vmhd = open_full_box(b, "vmhd", 1);
    put_zeros(b, 8);  // graphics mode, opcolor
    close_box(b, vmhd);
    int dinf = open_box(b, "dinf");
    int dref = open_full_box(b, "dref", 0);
    put_u32(b, 1);
    int url = open_full_box(b, "url ", 1);  // the data is in this file
    close_box(b, url);
    close_box(b, dref);
    close_box(b, dinf);

    int stbl = open_box(b, "stbl");
    int stsd = open_full_box(b, "stsd", 0);
    put_u32(b, 1);
    int avc1 = open_box(b, "avc1");
    put_zeros(b, 6);
    put_u16(b, 1);  // data reference index
    put_zeros(b, 2 + 2 + 12);
    put_u16(b, static_cast<uint32_t>(w->width));
    put_u16(b, static_cast<uint32_t>(w->height));
    put_u32(b, 0x00480000);
    put_u32(b, 0x00480000);
    put_u32(b, 0);
    put_u16(b, 1);  // frame count
    put_zeros(b, 32);  // compressor name
    put_u16(b, 0x0018);
    put_u16(b, 0xFFFF);
    int avcc = open_box(b, "avcC");
    put_bytes(b, w->avcc, w->avcc_length);
    close_box(b, avcc);
    close_box(b, avc1);
    close_box(b, stsd);

    int stts = open_full_box(b, "stts", 0);
    put_u32(b, static_cast<uint32_t>(w->stts_count));
    for (int i = 0; i < w->stts_count; ++i) {
        put_u32(b, w->stts[i].count);
        put_u32(b, w->stts[i].value);
    }
    close_box(b, stts);
    int stss = open_full_box(b, "stss", 0);
    put_u32(b, static_cast<uint32_t>(w->stss_count));
    for (int i = 0; i < w->stss_count; ++i) put_u32(b, w->stss[i]);
    close_box(b, stss);
    int ctts = open_full_box(b, "ctts", 0);
    put_u32(b, static_cast<uint32_t>(w->ctts_count));
    for (int i = 0; i < w->ctts_count; ++i) {
        put_u32(b, w->ctts[i].count);
        put_u32(b, w->ctts[i].value);
    }
    close_box(b, ctts);
    int stsc = open_full_box(b, "stsc", 0);
    put_u32(b, 1);
    put_u32(b, 1);  // first chunk
    put_u32(b, 1);  // samples per chunk
    put_u32(b, 1);  // sample description index
    close_box(b, stsc);
    int stsz = open_full_box(b, "stsz", 0);
    put_u32(b, 0);
    put_u32(b, static_cast<uint32_t>(w->sample_count));
    for (int i = 0; i < w->sample_count; ++i) put_u32(b, w->stsz[i]);
    close_box(b, stsz);
    int stco = open_full_box(b, "stco", 0);
    put_u32(b, static_cast<uint32_t>(w->sample_count));
    for (int i = 0; i < w->sample_count; ++i) put_u32(b, w->stco[i]);
    close_box(b, stco);
    close_box(b, stbl);

    close_box(b, minf);
    close_box(b, mdia);
    close_box(b, trak);
    close_box(b, moov);
}

}  // namespace

void ezv_mp4_writer_set_clock(ezv_mp4_clock_fn now) { g_clock = now; }

int ezv_mp4_writer_create(ezv_mp4_writer** out, const char* path, int capacity, int width, int height,
                          const uint8_t* avcc, int avcc_length) {
    if (out != nullptr) *out = nullptr;
    if (out == nullptr || path == nullptr || capacity < 0 || width <= 0 || width > 0xFFFF || height <= 0 ||
        height > 0xFFFF || avcc_length < 0 || (avcc == nullptr && avcc_length > 0))
        return EZV_MP4_ERR_BAD_ARGUMENT;
    if (capacity == 0) capacity = EZV_MP4_DEFAULT_CAPACITY;
    ezv_mp4_writer* w = static_cast<ezv_mp4_writer*>(ezv_calloc(1, sizeof(ezv_mp4_writer)));
    if (w == nullptr) return EZV_MP4_ERR_NO_MEMORY;
    w->fd = -1;
    w->capacity = capacity;
    w->width = width;
    w->height = height;
    w->avcc_length = avcc_length;
    w->avcc = static_cast<uint8_t*>(ezv_malloc(avcc_length > 0 ? avcc_length : 1));
    w->stts = static_cast<run*>(ezv_calloc(capacity, sizeof(run)));
    w->ctts = static_cast<run*>(ezv_calloc(capacity, sizeof(run)));
    w->stss = static_cast<uint32_t*>(ezv_calloc(capacity, sizeof(uint32_t)));
    w->stsz = static_cast<uint32_t*>(ezv_calloc(capacity, sizeof(uint32_t)));
    w->stco = static_cast<uint32_t*>(ezv_calloc(capacity, sizeof(uint32_t)));
    if (w->avcc == nullptr || w->stts == nullptr || w->ctts == nullptr || w->stss == nullptr || w->stsz == nullptr ||
        w->stco == nullptr) {
        free_writer(w);
        return EZV_MP4_ERR_NO_MEMORY;
    }
    if (avcc_length > 0) memcpy(w->avcc, avcc, avcc_length);

    // A file left at the path is replaced; a link there is removed, never followed.
    if (unlink(path) != 0 && errno != ENOENT) {
        free_writer(w);
        return EZV_MP4_ERR_CREATE;
    }
    w->fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (w->fd < 0) {
        free_writer(w);
        return EZV_MP4_ERR_CREATE;
    }
    static const uint8_t kHead[EZV_MP4_FIRST_SAMPLE] = {
        0, 0, 0, 32, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0,
        'i', 's', 'o', 'm', 'i', 's', 'o', '2', 'a', 'v', 'c', '1', 'm', 'p', '4', '1',
        0, 0, 0, 8, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 'm', 'd', 'a', 't'};
    write_all(w, kHead, sizeof(kHead));
    if (w->failed) {
        close(w->fd);
        unlink(path);
        free_writer(w);
        return EZV_MP4_ERR_CREATE;
    }
    w->next_offset = EZV_MP4_FIRST_SAMPLE;
    *out = w;
    return EZV_MP4_OK;
}

int ezv_mp4_writer_add_sample(ezv_mp4_writer* w, uint8_t* data, int size, int keyframe, int64_t dts_ms,
                              int64_t pts_ms) {
    if (w == nullptr || data == nullptr || size <= 0) return EZV_MP4_ERR_BAD_ARGUMENT;
    // stco holds 32-bit offsets: a sample must start and end below 4 GiB.
    if (w->sample_count >= w->capacity || w->next_offset + size > 0xFFFFFFFFll) return EZV_MP4_ERR_FULL;
    int first = w->sample_count == 0;
    uint32_t d = first ? static_cast<uint32_t>(EZV_MP4_FIRST_DURATION) : static_cast<uint32_t>(dts_ms - w->last_dts);

    w->stsz[w->sample_count] = static_cast<uint32_t>(size);
    w->stco[w->sample_count] = static_cast<uint32_t>(w->next_offset);
    ++w->sample_count;

    // Runs of equal durations; the last entry (0, 0) stands for this sample,
    // whose duration is known only when the next one arrives.
    if (first) {
        w->stts[0] = {0, 0};
        w->stts_count = 1;
    } else if (w->stts_count >= 2 && w->stts[w->stts_count - 2].value == d) {
        ++w->stts[w->stts_count - 2].count;
    } else {
        w->stts[w->stts_count - 1] = {1, d};
        w->stts[w->stts_count++] = {0, 0};
    }
    w->last_dts = dts_ms;
    w->media_duration += d;

    uint32_t offset = pts_ms > 0 ? static_cast<uint32_t>(pts_ms - dts_ms) : 0;
    if (w->ctts_count > 0 && w->ctts[w->ctts_count - 1].value == offset) ++w->ctts[w->ctts_count - 1].count;
    else w->ctts[w->ctts_count++] = {1, offset};

    if (keyframe) w->stss[w->stss_count++] = static_cast<uint32_t>(w->sample_count);

    if (starts_with_start_code(data, size)) start_codes_to_lengths(data, size);
    write_all(w, data, static_cast<size_t>(size));
    w->next_offset += size;
    return EZV_MP4_OK;
}

int ezv_mp4_writer_sample_count(const ezv_mp4_writer* w) { return w != nullptr ? w->sample_count : 0; }

int ezv_mp4_writer_finish(ezv_mp4_writer* w, int abort) {
    if (w == nullptr) return EZV_MP4_ERR_BAD_ARGUMENT;
    int result = EZV_MP4_OK;
    if (!abort) {
        int size = w->avcc_length + 4 * (2 * w->sample_count + w->stss_count) + 8 * (w->stts_count + w->ctts_count) +
                   12 + kMoovFixedBytes;
        out_buffer b = {static_cast<uint8_t*>(ezv_malloc(size)), size, 0, 0};
        if (b.data == nullptr) {
            w->failed = 1;
        } else {
            serialise_moov(w, &b, file_time());
            if (b.overflow) w->failed = 1;
            else write_all(w, b.data, static_cast<size_t>(b.at));
            ezv_free(b.data);
        }
        uint8_t mdat_size[4];
        store_be32(mdat_size, static_cast<uint32_t>(w->next_offset - EZV_MP4_MDAT_OFFSET));
        if (lseek(w->fd, EZV_MP4_MDAT_OFFSET, SEEK_SET) != EZV_MP4_MDAT_OFFSET) w->failed = 1;
        else write_all(w, mdat_size, sizeof(mdat_size));
        if (w->failed) result = EZV_MP4_ERR_WRITE;
    }
    if (close(w->fd) != 0 && !abort) result = EZV_MP4_ERR_WRITE;
    free_writer(w);
    return result;
}
