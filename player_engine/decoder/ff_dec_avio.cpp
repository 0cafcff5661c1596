/*
 * Lets FFmpeg read http and https media through an installed table of source callbacks. The table
 * is shared by every connection, so it must be set before the first open and stay valid until the
 * last close. Opening ties a source handle to a Connection, which FFmpeg passes back as the opaque
 * pointer on each read and seek. Those callbacks keep the position up to date, and closing
 * releases the source, the Connection and the FFmpeg context together.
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
constexpr int kTryAgain = -2;  // the source's task failed: it may come back

const ezv_source_ops* g_sources = nullptr;

struct Connection {
    void* handle;
    int64_t position;  // as far as reads and seeks have moved it
};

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
    // AVSEEK_SIZE only asks for the length, so the position stays where it is.
    if ((whence & AVSEEK_SIZE) != 0) return size;
    int64_t target;
    // AVSEEK_FORCE is a flag added to the origin and is masked off first. With the position at
    // 1000, SEEK_CUR and offset -200 give target 800.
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
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    AVIOContext* io = c != nullptr && buffer != nullptr
                          ? avio_alloc_context(buffer, kBufferSize, 0, c, read_packet, nullptr, seek)
                          : nullptr;
    // Nothing has been handed over yet, so a failed allocation must also close the source opened
    // above.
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
    // The buffer is freed through the context because FFmpeg may have replaced the one allocated
    // at open, and avio_context_free does not free it.
    av_freep(&(*io)->buffer);
    avio_context_free(io);
}
