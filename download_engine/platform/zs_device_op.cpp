// Parameter copies, the table of operation steps, the operation channel and
// the network byte totals.
#include "platform/zs_device_op.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/zs_file.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"
#include "platform/zs_pipe.h"
#include "platform/zs_result.h"
#include "platform/zs_socket.h"

namespace {

// Serves both queues of a channel; the completion queue also reserves this many nodes, because its
// push may not allocate.
constexpr uint32_t kChannelCapacity = 16;
constexpr uint32_t kSlabItems = 64;
constexpr uint64_t kTooLargeSlack = 0x200000;  // an existing file may exceed its target by 2 MB

// Parameter record kinds, by the low byte of the operation code.
enum para_kind { PARA_NONE, PARA_DNS, PARA_ACCEPT, PARA_SOCK_IO, PARA_UDP_IO, PARA_SOCKADDR, PARA_FILE_OPEN,
                 PARA_FILE_RW, PARA_KIND_COUNT };

// Indexed by the low byte of the operation code, in step with kSteps: position 3 pairs
// PARA_SOCK_IO with zs_op_recv. A new operation needs an entry at the same position in both
// tables.
const para_kind kKindByIndex[ZS_OP_INDEX_MAX + 1] = {
    PARA_NONE,    PARA_DNS,    PARA_ACCEPT,    PARA_SOCK_IO, PARA_SOCK_IO, PARA_UDP_IO,
    PARA_UDP_IO,  PARA_SOCKADDR, PARA_FILE_OPEN, PARA_FILE_RW, PARA_FILE_RW, PARA_NONE,
};

// Entries follow the order of para_kind; a size out of place would make copy_plain read and write
// the wrong number of bytes.
const uint32_t kKindSize[PARA_KIND_COUNT] = {
    0, sizeof(zs_dns_para), sizeof(zs_accept_para), sizeof(zs_sock_io_para), sizeof(zs_udp_io_para),
    sizeof(zs_sockaddr), sizeof(zs_file_open_para), sizeof(zs_file_rw_para),
};

// A null entry means that records of this kind come from zs_malloc. Allocation and release both
// look here, so the entry must not change while a record of that kind is outstanding.
zs_slab* g_para_slabs[PARA_KIND_COUNT] = {};

// Process-wide totals that wrap to 0 after 4294967295. The unsigned difference of two samples
// stays right across one wrap.
uint32_t g_tcp_recv = 0;
uint32_t g_tcp_send = 0;
uint32_t g_udp_recv = 0;
uint32_t g_udp_send = 0;

// Relaxed is enough because each total stands alone and orders no other data.
inline void count_bytes(uint32_t* total, uint32_t bytes) { __atomic_fetch_add(total, bytes, __ATOMIC_RELAXED); }

// Turns a null block reported as success into ZS_ERR_NO_MEMORY, so callers need to test only the
// result.
int alloc_record(para_kind kind, void** out) {
    *out = nullptr;
    int result = g_para_slabs[kind] != nullptr ? zs_slab_alloc(g_para_slabs[kind], out)
                                               : zs_malloc(kKindSize[kind], out);
    if (result != 0) return result;
    return *out == nullptr ? ZS_ERR_NO_MEMORY : 0;
}

// Picks the allocator by the slab's presence now, not by where the record came from.
int free_record(para_kind kind, void* record) {
    if (record == nullptr) return 0;
    if (g_para_slabs[kind] != nullptr) return zs_slab_free(g_para_slabs[kind], record);
    return zs_free(record);
}

// A NUL-terminated copy of length bytes of text.
int copy_text(const char* text, uint32_t length, char** out) {
    void* block = nullptr;
    // The extra byte holds the terminator, so length 0 still yields an allocated empty string that
    // the record's free function can release.
    int result = zs_malloc(length + 1, &block);
    if (result != 0) return result;
    if (block == nullptr) return ZS_ERR_NO_MEMORY;
    if (length > 0 && text != nullptr) std::memcpy(block, text, length);
    static_cast<char*>(block)[length] = '\0';
    *out = static_cast<char*>(block);
    return 0;
}

// A shallow copy: pointers inside the record still refer to the source's memory. Kinds that must
// own their text replace the pointer afterwards.
int copy_plain(para_kind kind, const void* source, void** out_copy) {
    if (source == nullptr) return ZS_ERR_BAD_ARGUMENT;
    void* record = nullptr;
    int result = alloc_record(kind, &record);
    if (result != 0) return result;
    std::memcpy(record, source, kKindSize[kind]);
    *out_copy = record;
    return 0;
}

int copy_para(para_kind kind, const void* source, void** out_copy) {
    *out_copy = nullptr;
    switch (kind) {
    case PARA_NONE:
        return zs_no_para_copy(source, out_copy);
    case PARA_SOCKADDR:
        return zs_sockaddr_para_copy(source, out_copy);
    // The record only carries results, so the source is not read and may be null. The socket
    // starts at -1 because 0 is a valid descriptor.
    case PARA_ACCEPT: {
        void* record = nullptr;
        int result = alloc_record(kind, &record);
        if (result != 0) return result;
        std::memset(record, 0, kKindSize[kind]);
        static_cast<zs_accept_para*>(record)->sock = -1;
        *out_copy = record;
        return 0;
    }
    case PARA_DNS: {
        int result = copy_plain(kind, source, out_copy);
        if (result != 0) return result;
        zs_dns_para* para = static_cast<zs_dns_para*>(*out_copy);
        result = copy_text(static_cast<const zs_dns_para*>(source)->host, para->host_len, &para->host);
        if (result != 0) {
            // Frees the record alone. Its host still points at the caller's string here, so
            // zs_dns_para_free would release memory the copy does not own.
            free_record(kind, para);
            *out_copy = nullptr;
        }
        return result;
    }
    case PARA_FILE_OPEN: {
        int result = copy_plain(kind, source, out_copy);
        if (result != 0) return result;
        zs_file_open_para* para = static_cast<zs_file_open_para*>(*out_copy);
        result = copy_text(static_cast<const zs_file_open_para*>(source)->path, para->path_len, &para->path);
        if (result != 0) {
            // As for DNS, path is still the caller's pointer at this point and must not be freed
            // with the record.
            free_record(kind, para);
            *out_copy = nullptr;
        }
        return result;
    }
    // Socket, datagram and file transfer records share their data buffer with the source, so that
    // buffer must stay alive until the operation is over.
    default:
        return copy_plain(kind, source, out_copy);
    }
}

int free_para(para_kind kind, void* para) {
    switch (kind) {
    case PARA_NONE: return zs_no_para_free(para);
    case PARA_DNS: return zs_dns_para_free(para);
    case PARA_ACCEPT: return zs_accept_para_free(para);
    case PARA_SOCK_IO: return zs_sock_io_para_free(para);
    case PARA_UDP_IO: return zs_udp_io_para_free(para);
    case PARA_SOCKADDR: return zs_sockaddr_para_free(para);
    case PARA_FILE_OPEN: return zs_file_open_para_free(para);
    case PARA_FILE_RW: return zs_file_rw_para_free(para);
    default: return ZS_ERR_OP_NOT_ALLOWED;
    }
}

// Contract of a step: on return, *done 1 means finished with the returned result, and 0 means call
// again. On entry, the connect and open steps take a nonzero *done as the first attempt; the other
// steps only write it and resume from the progress kept in their record.
typedef int (*step_func)(zs_device_op* op, int* done);
const step_func kSteps[ZS_OP_INDEX_MAX + 1] = {
    nullptr,         zs_op_proxy_connect, zs_op_accept,    zs_op_recv,      zs_op_send,
    zs_op_recvfrom,  zs_op_sendto,        zs_op_connect,   zs_op_open_file, zs_op_read_file,
    zs_op_write_file, zs_op_close_file,
};

// Steps on sockets share the first-attempt/retry shape of a connect.
int connect_step(zs_device_op* op, int* done, int (*start)(int fd, const zs_sockaddr* addr), const zs_sockaddr* addr) {
    int fd = static_cast<int>(op->device_id);
    // The first attempt starts the connect, and a would-block answer leaves *done at 0. The retry
    // does not start it again: it takes the socket's error as the final result, so it must come
    // after the descriptor reports ready, or the operation would end before the connect is
    // settled.
    if (*done) {
        int result = start(fd, addr);
        *done = result == ZS_ERR_WOULD_BLOCK ? 0 : 1;
        return result;
    }
    *done = 1;
    return zs_get_socket_error(fd);
}

// Gives zs_connect_wap_proxy the signature connect_step expects; the address is unused.
int start_proxy_connect(int fd, const zs_sockaddr*) { return zs_connect_wap_proxy(fd); }

void close_opened(zs_device_op* op) {
    zs_close_file(static_cast<int>(op->device_id));
    // The system may reuse the closed number for another file, so the operation must not go on
    // holding it.
    op->device_id = ZS_INVALID_DEVICE;
}

}  // namespace

int zs_op_para_init() {
    // Starts after PARA_NONE, which has no record and a size of 0. Slabs that already exist are
    // kept, so a repeated call creates only what is missing.
    for (int kind = PARA_DNS; kind < PARA_KIND_COUNT; ++kind) {
        if (g_para_slabs[kind] != nullptr) continue;
        int result = zs_create_slab(kKindSize[kind], kSlabItems, 0, &g_para_slabs[kind]);
        if (result != 0) {
            // Undoes the whole table, including slabs from an earlier successful call.
            zs_op_para_uninit();
            return result;
        }
    }
    return 0;
}

// Records still outstanding would afterwards be passed to zs_free instead of their slab, so they
// must all be released first.
int zs_op_para_uninit() {
    for (int kind = PARA_DNS; kind < PARA_KIND_COUNT; ++kind) {
        if (g_para_slabs[kind] != nullptr) zs_destroy_slab(g_para_slabs[kind]);
        g_para_slabs[kind] = nullptr;
    }
    return 0;
}

// Writes only destination->para, and only on success. The destination must carry the same
// operation type as the source, since zs_free_op_para chooses the release function by it.
int zs_copy_op_para(zs_device_op* destination, const zs_device_op* source) {
    if (destination == nullptr || source == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (source->operation_type == ZS_OP_NONE) {
        destination->para = nullptr;
        return 0;
    }
    // Only the low byte selects the kind; the upper bytes of the code play no part in the choice.
    uint32_t index = source->operation_type & 0xFF;
    if (index == 0 || index > ZS_OP_INDEX_MAX) return ZS_ERR_OP_NOT_ALLOWED;
    void* copy = nullptr;
    int result = copy_para(kKindByIndex[index], source->para, &copy);
    if (result != 0) return result;
    destination->para = copy;
    return 0;
}

// Releases the data buffer of a send or receive that owns it; the record itself stays for
// zs_free_op_para. An unowned buffer is only forgotten. Clearing both fields makes a second call
// do nothing.
int zs_release_dropped_op(zs_device_op* op) {
    if (op == nullptr || op->para == nullptr) return 0;
    if (op->operation_type != ZS_OP_SEND && op->operation_type != ZS_OP_RECV) return 0;
    zs_sock_io_para* para = static_cast<zs_sock_io_para*>(op->para);
    if (para->owned && para->buffer != nullptr) zs_free(para->buffer);
    para->buffer = nullptr;
    para->owned = 0;
    return 0;
}

// Frees the record and any text it owns, but not the data buffer of a send or receive, so an owned
// buffer has to go through zs_release_dropped_op first or be taken over by someone else. para is
// cleared even when the release reports an error.
int zs_free_op_para(zs_device_op* op) {
    if (op == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (op->operation_type == ZS_OP_NONE) return 0;
    uint32_t index = op->operation_type & 0xFF;
    if (index == 0 || index > ZS_OP_INDEX_MAX) return ZS_ERR_OP_NOT_ALLOWED;
    int result = free_para(kKindByIndex[index], op->para);
    op->para = nullptr;
    return result;
}

int zs_dns_para_free(void* para) {
    // The text goes first, because its pointer is lost with the record. host must be a zs_malloc
    // block, as copy_text makes it.
    if (para != nullptr) zs_free(static_cast<zs_dns_para*>(para)->host);
    return free_record(PARA_DNS, para);
}
int zs_accept_para_free(void* para) { return free_record(PARA_ACCEPT, para); }
int zs_sock_io_para_free(void* para) { return free_record(PARA_SOCK_IO, para); }
int zs_udp_io_para_free(void* para) { return free_record(PARA_UDP_IO, para); }
int zs_sockaddr_para_copy(const void* source, void** out_copy) { return copy_plain(PARA_SOCKADDR, source, out_copy); }
int zs_sockaddr_para_free(void* para) { return free_record(PARA_SOCKADDR, para); }
int zs_file_open_para_free(void* para) {
    if (para != nullptr) zs_free(static_cast<zs_file_open_para*>(para)->path);
    return free_record(PARA_FILE_OPEN, para);
}
int zs_file_rw_para_free(void* para) { return free_record(PARA_FILE_RW, para); }
int zs_no_para_copy(const void*, void** out_copy) {
    *out_copy = nullptr;
    return 0;
}
int zs_no_para_free(void*) { return 0; }

// Tells apart the opens that may need several calls to grow the file; an open without a target
// size finishes on its first call.
int zs_is_open_with_size(const zs_op_msg* msg) {
    if (msg == nullptr || msg->op.operation_type != ZS_OP_OPEN_FILE || msg->op.para == nullptr) return 0;
    return static_cast<const zs_file_open_para*>(msg->op.para)->target_size != 0;
}

int zs_execute_op(zs_op_msg* msg, int* done) {
    uint32_t code = msg->op.operation_type;
    // Returns without touching *done, so the caller's value stands.
    if (code == ZS_OP_NONE) return 0;
    uint32_t index = code & 0xFF;
    if (index == 0 || index > ZS_OP_INDEX_MAX || kSteps[index] == nullptr) return ZS_ERR_OP_NOT_ALLOWED;
    return kSteps[index](&msg->op, done);
}

int zs_op_proxy_connect(zs_device_op* op, int* done) { return connect_step(op, done, start_proxy_connect, nullptr); }

int zs_op_accept(zs_device_op* op, int* done) {
    zs_accept_para* para = static_cast<zs_accept_para*>(op->para);
    int fd = -1;
    // Needs no first-attempt flag: each call is a complete new try, and would-block just asks for
    // another one.
    int result = zs_accept(static_cast<int>(op->device_id), &fd, &para->peer);
    para->sock = fd;
    *done = result == ZS_ERR_WOULD_BLOCK ? 0 : 1;
    return result;
}

int zs_op_recv(zs_device_op* op, int* done) {
    zs_sock_io_para* para = static_cast<zs_sock_io_para*>(op->para);
    int fd = static_cast<int>(op->device_id);
    // With length 4096 and a first receive of 1000 bytes, a one-shot receive finishes with done at
    // 1000, while an ordinary one goes on until 4096. A length of 0 finishes without touching the
    // socket.
    while (para->done < para->length && !(para->one_shot && para->done > 0)) {
        uint32_t got = 0;
        int result = zs_recv(fd, para->buffer + para->done, para->length - para->done, &got);
        // para->done keeps what has arrived, so the next call continues behind it in the buffer.
        if (result == ZS_ERR_WOULD_BLOCK) {
            *done = 0;
            return result;
        }
        *done = 1;
        if (result != 0) return result;
        // Success with no bytes is the end of the stream. Bytes received before it stay counted in
        // para->done, so a partial receive can still be seen along with the error.
        if (got == 0) return ZS_ERR_PEER_CLOSED;
        para->done += got;
        count_bytes(&g_tcp_recv, got);
    }
    *done = 1;
    return 0;
}

int zs_op_send(zs_device_op* op, int* done) {
    zs_sock_io_para* para = static_cast<zs_sock_io_para*>(op->para);
    int fd = static_cast<int>(op->device_id);
    while (para->done < para->length) {
        uint32_t sent = 0;
        int result = zs_send(fd, para->buffer + para->done, para->length - para->done, &sent);
        // Nothing accepted is treated as a full socket buffer; otherwise the loop would spin
        // without progress.
        if (result == 0 && sent == 0) result = ZS_ERR_WOULD_BLOCK;
        if (result == ZS_ERR_WOULD_BLOCK) {
            *done = 0;
            return result;
        }
        *done = 1;
        if (result != 0) return result;
        para->done += sent;
        count_bytes(&g_tcp_send, sent);
    }
    *done = 1;
    return 0;
}

int zs_op_recvfrom(zs_device_op* op, int* done) {
    zs_udp_io_para* para = static_cast<zs_udp_io_para*>(op->para);
    *done = 1;
    // One datagram completes the operation, however short it is. A further call must not receive
    // again, because a second datagram would overwrite the first.
    if (para->done > 0) return 0;
    uint32_t got = 0;
    int result = zs_recvfrom(static_cast<int>(op->device_id), para->buffer, para->length, &para->peer, &got);
    if (result == ZS_ERR_WOULD_BLOCK) {
        *done = 0;
        return result;
    }
    if (result == 0) {
        para->done = got;
        count_bytes(&g_udp_recv, got);
    }
    return result;
}

int zs_op_sendto(zs_device_op* op, int* done) {
    zs_udp_io_para* para = static_cast<zs_udp_io_para*>(op->para);
    *done = 1;
    // A datagram that has gone out is not sent again, and a short count is not continued, since
    // the rest would arrive as a separate datagram.
    if (para->done > 0) return 0;
    uint32_t sent = 0;
    int result = zs_sendto(static_cast<int>(op->device_id), para->buffer, para->length, &para->peer, &sent);
    if (result == ZS_ERR_WOULD_BLOCK) {
        *done = 0;
        return result;
    }
    if (result == 0) {
        para->done = sent;
        count_bytes(&g_udp_send, sent);
    }
    return result;
}

int zs_op_connect(zs_device_op* op, int* done) {
    return connect_step(op, done, zs_connect, static_cast<const zs_sockaddr*>(op->para));
}

int zs_op_open_file(zs_device_op* op, int* done) {
    zs_file_open_para* para = static_cast<zs_file_open_para*>(op->para);
    // The first call opens the file and measures it; retries skip this block and only go on
    // growing the file through the kept descriptor.
    if (*done) {
        // Set before the open so that a failure leaves no earlier device number in the operation.
        op->device_id = ZS_INVALID_DEVICE;
        int fd = -1;
        int flags = (para->flags & ZS_FILE_OPEN_CREATE) ? ZS_OPEN_CREATE | ZS_OPEN_RDWR : ZS_OPEN_RDWR;
        int result = zs_open_file(para->path, flags, &fd);
        if (result != 0) return result;
        op->device_id = static_cast<uint32_t>(fd);
        if (para->target_size == 0) return 0;
        result = zs_filesize(fd, &para->current_size);
        if (result != 0) {
            close_opened(op);
            return result;
        }
        uint64_t free_kb = 0;
        // Space matters only if the file has to grow. When the free space cannot be determined,
        // the open goes on without this check.
        if (para->current_size < para->target_size && zs_get_free_disk(para->path, &free_kb) == 0) {
            // Rounds up to whole KB: growing from 1000 to 5000 bytes lacks 4000, and (4000 + 1023)
            // / 1024 gives 4. The reserve is added on top, so the disk is not filled to the last
            // block.
            uint64_t missing_kb = (para->target_size - para->current_size + 1023) / 1024;
            if (free_kb < missing_kb + ZS_FREE_DISK_RESERVE_KB) {
                close_opened(op);
                return ZS_ERR_NO_SPACE;
            }
        }
    }
    // Reached only on a retry, as a first call without a target has already returned above.
    if (para->target_size == 0) {
        *done = 1;
        return 0;
    }
    // For a target of 10485760 bytes, a file of up to 12582912 is accepted and one byte more is
    // refused.
    if (para->current_size > para->target_size + kTooLargeSlack) {
        close_opened(op);
        *done = 1;
        return ZS_ERR_FILE_TOO_LARGE;
    }
    // A file that is somewhat larger than its target is kept at its size, not truncated.
    if (para->current_size >= para->target_size) {
        *done = 1;
        return 0;
    }
    // One growth step per call. While current_size is still below the target, the step returns 0
    // with *done 0, which asks for another call rather than reporting an error.
    int result = zs_enlarge_file(static_cast<int>(op->device_id), para->target_size, &para->current_size);
    if (result != 0) {
        *done = 1;
        return result;
    }
    *done = para->current_size >= para->target_size ? 1 : 0;
    return 0;
}

int zs_op_read_file(zs_device_op* op, int* done) {
    zs_file_rw_para* para = static_cast<zs_file_rw_para*>(op->para);
    *done = 1;
    // Reads at explicit offsets, independent of the file position. With offset 1000 and length
    // 300, a first read of 100 is followed by one of 200 at 1100, stored at buffer + 100.
    while (para->done < para->length) {
        uint32_t got = 0;
        int result = zs_pread(static_cast<int>(op->device_id), para->buffer + para->done, para->length - para->done,
                              para->offset + para->done, &got);
        if (result != 0) return result;
        // The file ends before the requested range does; para->done tells how much was read.
        if (got == 0) return ZS_ERR_END_OF_FILE;
        para->done += got;
    }
    return 0;
}

// The parts of a gathered write from byte skip on, into out with their file
// offsets → their count.
static int parts_from(const zs_file_rw_para* para, uint32_t skip, struct iovec* out, uint64_t* out_offsets) {
    int count = 0;
    uint64_t offset = para->offset;
    for (uint32_t i = 0; i < para->part_count && i < ZS_FILE_MAX_PARTS; ++i) {
        size_t length = para->parts[i].iov_len;
        // Explicit offsets let parts land in separate places; without them each part follows
        // directly on the one before.
        if (para->part_offsets != nullptr) offset = para->part_offsets[i];
        // With parts of 100 and 200 bytes and skip 150, the first part is dropped and skip falls
        // to 50, so the second yields its last 150 bytes at its offset + 50. The test also drops
        // empty parts.
        if (skip >= length) {
            skip -= static_cast<uint32_t>(length);
            offset += length;
            continue;
        }
        out[count].iov_base = static_cast<char*>(para->parts[i].iov_base) + skip;
        out[count].iov_len = length - skip;
        out_offsets[count] = offset + skip;
        offset += length;
        // Only the first part that is kept can be partly written; the later ones go out whole.
        skip = 0;
        ++count;
    }
    return count;
}

int zs_op_write_file(zs_device_op* op, int* done) {
    zs_file_rw_para* para = static_cast<zs_file_rw_para*>(op->para);
    *done = 1;
    // The list is rebuilt from para->done each round, because a short write may stop in the middle
    // of a part. Once all bytes are out, the single-buffer loop below finds nothing left and never
    // looks at buffer.
    while (para->part_count > 0 && para->done < para->length) {
        struct iovec rest[ZS_FILE_MAX_PARTS];
        uint64_t offsets[ZS_FILE_MAX_PARTS];
        const int count = parts_from(para, para->done, rest, offsets);
        uint32_t put = 0;
        int result = zs_pwritev_at(static_cast<int>(op->device_id), rest, offsets, count, &put);
        if (result != 0) return result;
        // A write without progress must end the loop, which would otherwise repeat forever.
        if (put == 0) return ZS_ERR_END_OF_FILE;
        para->done += put;
    }
    while (para->done < para->length) {
        uint32_t put = 0;
        int result = zs_pwrite(static_cast<int>(op->device_id), para->buffer + para->done,
                               para->length - para->done, para->offset + para->done, &put);
        if (result != 0) return result;
        if (put == 0) return ZS_ERR_END_OF_FILE;
        para->done += put;
    }
    return 0;
}

// The close runs on the file worker that took the message: a close that
// blocks on flushing holds up only that worker, and no descriptor is lost
// when a helper thread cannot be made.
int zs_op_close_file(zs_device_op* op, int* done) {
    *done = 1;
    return zs_close_file(static_cast<int>(op->device_id));
}

int zs_op_channel_init(zs_op_channel* channel) {
    if (channel == nullptr) return ZS_ERR_BAD_ARGUMENT;
    // The zeroed room.handle lets the failure branch below tell whether the semaphore was created.
    std::memset(channel, 0, sizeof(*channel));
    int result = zs_notice_queue_init(&channel->requests, kChannelCapacity);
    if (result != 0) return result;
    result = zs_notice_queue_init(&channel->completions, kChannelCapacity);
    // zs_op_channel_complete pushes without allocating, so the nodes have to exist beforehand.
    if (result == 0) result = zs_queue_reserve(&channel->completions.queue, kChannelCapacity);
    if (result == 0) result = zs_sem_create(&channel->room);
    if (result == 0) result = zs_mutex_init(&channel->mutex);
    // The mutex is the last step that can fail, so it never needs destroying here.
    if (result != 0) {
        if (channel->room.handle != nullptr) zs_sem_destroy(&channel->room);
        zs_notice_queue_uninit(&channel->completions);
        zs_notice_queue_uninit(&channel->requests);
        return result;
    }
    zs_list_init(&channel->cancelled);
    return 0;
}

// The worker must have stopped before this, since it uses the mutex, the semaphore and both
// queues. Messages still queued are not released.
int zs_op_channel_uninit(zs_op_channel* channel) {
    if (channel == nullptr) return ZS_ERR_BAD_ARGUMENT;
    zs_list_clear(&channel->cancelled);
    zs_mutex_destroy(&channel->mutex);
    zs_sem_destroy(&channel->room);
    zs_notice_queue_uninit(&channel->completions);
    zs_notice_queue_uninit(&channel->requests);
    return 0;
}

// Returns 0 for yes and an error for no, so it must not be used as a boolean. A message with an
// entry still queued is not idle, whatever its state.
int zs_op_is_idle(const zs_op_msg* msg) {
    return zs_msg_state(msg) == ZS_MSG_IDLE && msg->queued == 0 ? 0 : ZS_ERR_BAD_MSG_STATE;
}

int zs_op_is_active(const zs_op_msg* msg) {
    int state = zs_msg_state(msg);
    return state == ZS_MSG_POSTED || state == ZS_MSG_RUNNING ? 0 : ZS_ERR_BAD_MSG_STATE;
}

int zs_op_channel_post(zs_op_channel* channel, zs_op_msg* msg, zs_queue_node** out_node) {
    if (zs_op_is_idle(msg) != 0) return ZS_ERR_BAD_MSG_STATE;
    // State and count are set before the push, because a worker may take the message the moment it
    // is visible. A failed push puts both back.
    zs_msg_set_state(msg, ZS_MSG_POSTED);
    msg->queued = 1;
    // The push and the node lookup happen under the channel mutex so that no
    // worker takes the entry in between.
    zs_mutex_lock(&channel->mutex);
    int result = zs_notice_queue_push_batched(&channel->requests, msg, out_node);
    zs_mutex_unlock(&channel->mutex);
    if (result != 0) {
        msg->queued = 0;
        zs_msg_set_state(msg, ZS_MSG_IDLE);
        return result;
    }
    zs_queue_shrink_check(&channel->requests.queue);
    return 0;
}

int zs_op_channel_repost(zs_op_channel* channel, zs_op_msg* msg, int new_state) {
    if (zs_op_is_active(msg) != 0) return ZS_ERR_BAD_MSG_STATE;
    zs_msg_set_state(msg, new_state);
    // A message can have more than one entry under way; zs_op_channel_get_completion takes one off
    // the count for each message it hands out.
    ++msg->queued;
    int result = zs_notice_queue_push_batched(&channel->requests, msg, nullptr);
    if (result != 0) --msg->queued;
    return result;
}

int zs_op_channel_cancel(zs_op_channel* channel, zs_op_msg* msg, int new_state, zs_queue_node* node) {
    if (zs_op_is_active(msg) != 0) return ZS_ERR_BAD_MSG_STATE;
    // A message still waiting can be withdrawn through its queue node. If it is running, or no
    // node was given, only the state changes and the message comes back by the normal route.
    if (zs_msg_state(msg) == ZS_MSG_POSTED && node != nullptr) {
        zs_mutex_lock(&channel->mutex);
        int result = 0;
        // Checked again under the mutex: zs_op_channel_take_request may have popped the entry
        // since the first look, and then node no longer belongs to this message.
        if (zs_msg_state(msg) == ZS_MSG_POSTED) {
            result = zs_list_push(&channel->cancelled, msg);
            // Marked only after the list has taken the message; otherwise a failed push would
            // leave it in neither place and it would never be returned.
            if (result == 0) node->data = ZS_OP_CANCELLED_MARK;
        }
        zs_msg_set_state(msg, new_state);
        zs_mutex_unlock(&channel->mutex);
        return result;
    }
    zs_msg_set_state(msg, new_state);
    return 0;
}

int zs_op_channel_take_request(zs_op_channel* channel, zs_op_msg** out_msg) {
    *out_msg = nullptr;
    zs_mutex_lock(&channel->mutex);
    for (;;) {
        void* data = nullptr;
        int result = zs_queue_pop(&channel->requests.queue, &data);
        // An empty queue also returns 0; the caller recognises it by the null message.
        if (result != 0 || data == nullptr) break;
        if (data == ZS_OP_CANCELLED_MARK) continue;
        zs_op_msg* msg = static_cast<zs_op_msg*>(data);
        // Only a posted message becomes running. Another state, such as one set by a cancel
        // without a node, is kept so that the worker can see it.
        if (zs_msg_state(msg) == ZS_MSG_POSTED) zs_msg_set_state(msg, ZS_MSG_RUNNING);
        *out_msg = msg;
        break;
    }
    zs_mutex_unlock(&channel->mutex);
    return 0;
}

// Hands out the raw entry without the mutex or a state change. It may be ZS_OP_CANCELLED_MARK,
// which the caller must compare for before using the pointer.
int zs_op_channel_pop_request(zs_op_channel* channel, zs_op_msg** out_msg) {
    void* data = nullptr;
    int result = zs_queue_pop(&channel->requests.queue, &data);
    *out_msg = static_cast<zs_op_msg*>(data);
    return result;
}

int zs_op_channel_complete(zs_op_channel* channel, int result, zs_op_msg* msg) {
    // Stored before the push, since the receiver may read the message as soon as it is queued.
    msg->result = result;
    for (;;) {
        int pushed = zs_notice_queue_push_batched_no_alloc(&channel->completions, msg);
        if (pushed != ZS_ERR_QUEUE_FULL) return pushed;
        // Blocks until a completion is taken, so somebody has to keep draining the queue. The
        // semaphore is posted for every entry taken, even when nobody waits, so a wake-up may be
        // stale and the push is simply tried again.
        zs_sem_wait(&channel->room);
    }
}

int zs_op_channel_get_completion(zs_op_channel* channel, zs_op_msg** out_msg) {
    *out_msg = nullptr;
    void* data = nullptr;
    // Withdrawn messages come first. They never occupied the completion queue, so no room is
    // posted for them.
    if (zs_list_size(&channel->cancelled) > 0) {
        zs_list_pop(&channel->cancelled, &data);
    } else {
        int result = zs_queue_pop_keep(&channel->completions.queue, &data);
        if (result != 0) return result;
        // Nothing ready is a success with a null message.
        if (data == nullptr) return 0;
        zs_queue_adjust(&channel->completions.queue);
        zs_sem_post(&channel->room);
    }
    zs_op_msg* msg = static_cast<zs_op_msg*>(data);
    if (msg->queued > 0) --msg->queued;
    *out_msg = msg;
    return 0;
}

int zs_op_channel_stop_worker(zs_op_channel* channel, volatile int32_t* state, zs_thread_id thread) {
    // Looks every millisecond, for at most ten seconds: a worker that winds
    // down at once costs its stop no more than that.
    constexpr int kPolls = 10000;
    constexpr uint32_t kPollMs = 1;
    // A worker that has already stopped keeps its state; overwriting it would make the loop below
    // wait its full time.
    if (zs_thread_state_get(state) != ZS_THREAD_STOPPED) zs_thread_state_set(state, ZS_THREAD_STOP_REQUESTED);
    for (int poll = 0; poll < kPolls && zs_thread_state_get(state) != ZS_THREAD_STOPPED; ++poll) {
        zs_op_msg* msg = nullptr;
        // Draining frees a worker blocked in zs_op_channel_complete. The messages taken here are
        // dropped, so their owner needs its own way to reach them.
        do {
            zs_op_channel_get_completion(channel, &msg);
        } while (msg != nullptr);
        // Wakes a worker waiting for requests, so that it notices the stop request.
        zs_notice_pipe_signal(channel->requests.write_fd);
        zs_sleep(kPollMs);
    }
    // Also runs when the polls are used up, and then waits for as long as the worker still needs.
    return zs_join_thread(thread);
}

uint32_t zs_get_tcp_recv_bytes() { return __atomic_load_n(&g_tcp_recv, __ATOMIC_RELAXED); }
uint32_t zs_get_tcp_send_bytes() { return __atomic_load_n(&g_tcp_send, __ATOMIC_RELAXED); }
uint32_t zs_get_udp_recv_bytes() { return __atomic_load_n(&g_udp_recv, __ATOMIC_RELAXED); }
uint32_t zs_get_udp_send_bytes() { return __atomic_load_n(&g_udp_send, __ATOMIC_RELAXED); }

// The gateway is never probed: the network type alone decides (the host
// never reports a gateway network, so no connection is made to it).
int zs_get_wap_proxy(uint32_t* out_ip, uint16_t* out_port) {
    // Every network type other than ZS_NETWORK_WAP_200 gets the second gateway.
    const char* gateway = zs_get_network_type() == ZS_NETWORK_WAP_200 ? "10.0.0.200" : "10.0.0.172";
    if (out_ip != nullptr) *out_ip = inet_addr(gateway);
    // Both results are in network byte order, so a little-endian host sees port 80 as 0x5000; they
    // can go into a socket address without conversion. Either output may be null.
    if (out_port != nullptr) *out_port = htons(80);
    return 0;
}
