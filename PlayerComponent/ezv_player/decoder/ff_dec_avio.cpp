/*
 * Wraps an engine byte source in a read-only AVIO context that FFmpeg's demuxer can pull from, and
 * reads an FLV keyframe index through the same context. The operations table is one pointer shared
 * by the whole process and has to be set before anything can open. An open ties the source handle
 * and its position into a small record that travels as the context's opaque pointer, where the
 * read and seek callbacks find it. The index reader uses up bytes from the start and then rewinds,
 * so the next reader sees the whole stream.
 */
#include "decoder/ff_dec_avio.h"

#include <stdio.h>
#include <string.h>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "engine/ezv_platform.h"

namespace {

constexpr int kBufferSize = 32768;
constexpr int kTryAgain = -2;
constexpr int kFlvTagsLooked = 64;  // tags read before giving up on a script tag  // the source's task failed: it may come back

const ezv_source_ops* g_sources = nullptr;

struct Connection {
    void* handle;
    int64_t position;  // as far as reads and seeks have moved it
};

// A -2 answer is tried again after 1 ms for as long as the source gives it, so this call can
// block.
int read_packet(void* opaque, uint8_t* buffer, int size) {
    Connection* c = static_cast<Connection*>(opaque);
    for (;;) {
        int n = g_sources->read(buffer, size, c->handle);
        if (n >= 1) {
            c->position += n;
            return n;
        }
        if (n != kTryAgain) return AVERROR_EOF;  // 0, -1 and any other answer end the data
        ezv_usleep(1000);
    }
}

int64_t seek(void* opaque, int64_t offset, int whence) {
    Connection* c = static_cast<Connection*>(opaque);
    int64_t size = static_cast<int64_t>(g_sources->get_size(c->handle));
    // A size query must not move the position, so it is answered before any target is worked out.
    if ((whence & AVSEEK_SIZE) != 0) return size;
    int64_t target;
    // FFmpeg may add the force flag to whence. With a size of 1000, SEEK_END and -100 give target
    // 900.
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = c->position + offset; break;
        case SEEK_END: target = size + offset; break;
        default: return AVERROR(EINVAL);
    }
    if (target < 0) return AVERROR(EINVAL);
    c->position = g_sources->seek(target, c->handle);
    return c->position;
}

uint32_t be24(const uint8_t* b) { return static_cast<uint32_t>(b[0]) << 16 | static_cast<uint32_t>(b[1]) << 8 | b[2]; }

bool read_exactly(AVIOContext* io, uint8_t* out, int n) { return avio_read(io, out, n) == n; }

}  // namespace

void ff_avio_set_sources(const ezv_source_ops* sources) { g_sources = sources; }

int ff_avio_is_network_url(const char* url) {
    return url != nullptr && (strncmp(url, "http://", 7) == 0 || strncmp(url, "https://", 8) == 0) ? 1 : 0;
}

AVIOContext* ff_avio_open(const char* url) {
    if (g_sources == nullptr || g_sources->open == nullptr || !ff_avio_is_network_url(url)) return nullptr;
    void* handle = g_sources->open(url);
    if (handle == nullptr) return nullptr;
    Connection* c = static_cast<Connection*>(ezv_calloc(1, sizeof(Connection)));
    // FFmpeg may replace this buffer, so the close frees the one the context holds then, not this
    // pointer.
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    AVIOContext* io = c != nullptr && buffer != nullptr
                          ? avio_alloc_context(buffer, kBufferSize, 0, c, read_packet, nullptr, seek)
                          : nullptr;
    if (io == nullptr) {
        av_free(buffer);
        ezv_free(c);
        g_sources->close(handle);
        return nullptr;
    }
    c->handle = handle;
    io->seekable = AVIO_SEEKABLE_NORMAL;
    return io;
}

void ff_avio_close(AVIOContext** io) {
    if (io == nullptr || *io == nullptr) return;
    Connection* c = static_cast<Connection*>((*io)->opaque);
    g_sources->close(c->handle);
    ezv_free(c);
    av_freep(&(*io)->buffer);
    avio_context_free(io);
}

int ff_avio_read_flv_index(AVIOContext* io, ff_flv_index* out) {
    ff_flv_index_free(out);
    if (io == nullptr) return 0;
    uint8_t header[11];
    int is_flv = read_exactly(io, header, 9) && ff_flv_is_header(header, 9) ? 1 : 0;
    if (is_flv) {
        uint32_t data_offset = static_cast<uint32_t>(header[5]) << 24 | be24(header + 6);
        // With the usual data offset of 9 this lands on byte 13, the first tag.
        bool positioned = avio_seek(io, static_cast<int64_t>(data_offset) + 4, SEEK_SET) >= 0;  // past tag size 0
        for (int tag = 0; positioned && tag < kFlvTagsLooked && read_exactly(io, header, 11); ++tag) {
            uint32_t size = be24(header + 1);
            uint32_t timestamp = be24(header + 4) | static_cast<uint32_t>(header[7]) << 24;
            if ((header[0] & 0x1f) == 18 && timestamp == 0 && size >= FF_FLV_MIN_SCRIPT_BODY) {
                uint8_t* body = static_cast<uint8_t*>(av_malloc(size));
                int got = body != nullptr ? avio_read(io, body, static_cast<int>(size)) : 0;
                ff_flv_scan_script(body, got > 0 ? static_cast<size_t>(got) : 0, out);  // a cut-short tag scans what is there
                av_free(body);
                break;
            }
            positioned = avio_skip(io, static_cast<int64_t>(size) + 4) >= 0;
        }
    }
    // Rewinds for other file types too, since the header check has already used bytes. The result
    // tells only whether this is FLV: an FLV file without an index still gives 1, with a count of
    // 0.
    avio_seek(io, 0, SEEK_SET);
    return is_flv;
}
