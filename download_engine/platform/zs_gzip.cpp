/*
 * Compresses memory blocks into single gzip members and unpacks gzip files that may hold several
 * members. Both directions run zlib on the bare deflate stream, so the header, checksum and length
 * around it are written and checked here. Unpacking pulls the source through one small input block
 * that is carried from member to member, and writes the output block by block under a single limit
 * for the whole file. Replacing a file by its unpacked content goes through a temporary neighbour,
 * so the original stays in place until everything has been verified.
 */
#include "platform/zs_gzip.h"

#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include "platform/zs_file.h"
#include "platform/zs_format.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"

namespace {

const uint32_t gzip_header_size = 10;
const uint32_t gzip_trailer_size = 8;
// Also limits the member header: it is parsed from one filled block, so a header with a name or
// comment that runs past 4096 bytes is rejected.
const uint32_t read_block_size = 4096;
const uint32_t write_block_size = 64 * 1024;

// Header flag bits.
const uint8_t flag_header_crc = 0x02;
const uint8_t flag_extra = 0x04;
const uint8_t flag_name = 0x08;
const uint8_t flag_comment = 0x10;

// Shifts give the same byte order on any host: 0x01020304 is stored as 04 03 02 01.
void store_le32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(value >> (8 * i));
}

uint32_t load_le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The source file read in blocks; bytes [pos, end) of `data` are not yet used.
struct gzip_input {
    int fd;
    uint8_t data[read_block_size];
    // pos <= end <= read_block_size holds throughout; equal values mean that nothing is buffered.
    uint32_t pos;
    uint32_t end;
    bool at_eof;
};

// Moves the unused bytes to the front and reads until the block is full or
// the file ends. -1 on a read error.
int refill(gzip_input* in) {
    // Pointers into data are stale after this move. With pos 4090 and end 4096, six bytes go to
    // the front and up to 4090 new ones follow.
    if (in->pos != 0) {
        memmove(in->data, in->data + in->pos, in->end - in->pos);
        in->end -= in->pos;
        in->pos = 0;
    }
    // A short read does not end the loop; only a read of zero bytes marks the end of the file.
    while (!in->at_eof && in->end < read_block_size) {
        uint32_t count = 0;
        if (zs_read(in->fd, in->data + in->end, read_block_size - in->end, &count) != 0) return -1;
        if (count == 0) in->at_eof = true;
        in->end += count;
    }
    return 0;
}

// Inflates one member whose header starts at in->pos, appending to the
// target. *written counts every byte written so far, across members.
int inflate_member(gzip_input* in, z_stream* stream, uint8_t* out_block, int target_fd, uint64_t max_output,
                   uint64_t* written) {
    if (refill(in) != 0) return -1;
    const uint8_t* head = in->data + in->pos;
    const uint32_t available = in->end - in->pos;
    // This also applies to whatever follows a finished member, so trailing padding makes the whole
    // file fail.
    if (available < gzip_header_size || head[0] != 0x1F || head[1] != 0x8B || head[2] != Z_DEFLATED) return -1;
    int header_length = zs_gzip_header_len(head, available);
    if (header_length < 0) return -1;
    in->pos += (uint32_t)header_length;

    // One inflater serves all members; the reset drops the state left by the previous one.
    if (inflateReset(stream) != Z_OK) return -1;
    uint32_t crc = (uint32_t)crc32(0, Z_NULL, 0);
    uint32_t member_length = 0;
    for (;;) {
        if (in->pos == in->end) {
            if (refill(in) != 0) return -1;
            if (in->pos == in->end) return -1;  // the deflate stream is cut short
        }
        stream->next_in = in->data + in->pos;
        stream->avail_in = in->end - in->pos;
        stream->next_out = out_block;
        stream->avail_out = write_block_size;
        int status = inflate(stream, Z_NO_FLUSH);
        // zlib reports what it left over, so with end 4096 and 96 bytes remaining, pos becomes
        // 4000. The trailer is later read from exactly this place.
        in->pos = in->end - stream->avail_in;
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return -1;
        const uint32_t produced = write_block_size - stream->avail_out;
        if (produced != 0) {
            // Tested before the write, so the target never grows past the limit; reaching it
            // exactly is allowed.
            if (*written + produced > max_output) return -1;
            uint32_t count = 0;
            if (zs_write(target_fd, out_block, produced, &count) != 0 || count != produced) return -1;
            *written += produced;
            crc = (uint32_t)crc32(crc, out_block, produced);
            member_length += produced;  // the trailer holds the length modulo 2^32
        }
        if (status == Z_STREAM_END) break;
        // With input left and an empty output block, no progress means none will come, and the
        // loop would spin. Without input left, the next round refills.
        if (status == Z_BUF_ERROR && stream->avail_in != 0) return -1;
    }

    // The trailer may straddle two blocks; the refill joins its parts at the front.
    if (in->end - in->pos < gzip_trailer_size && refill(in) != 0) return -1;
    if (in->end - in->pos < gzip_trailer_size) return -1;
    const uint8_t* trailer = in->data + in->pos;
    // Known only after the output has been written, so on failure the target already holds data
    // that the caller must discard.
    if (load_le32(trailer) != crc || load_le32(trailer + 4) != member_length) return -1;
    in->pos += gzip_trailer_size;
    return 0;
}

}  // namespace

// Empty input is accepted even with a null pointer. The output needs room for length + 18 bytes,
// however well the data compresses.
int zs_gzip_compress(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t out_room, uint32_t* out_length) {
    if ((data == nullptr && length != 0) || out == nullptr) return -1;
    if ((uint64_t)out_room < (uint64_t)length + gzip_header_size + gzip_trailer_size) return -1;

    static const uint8_t header[gzip_header_size] = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0x03};
    memcpy(out, header, gzip_header_size);

    z_stream stream;
    memset(&stream, 0, sizeof stream);
    // The negative window size selects raw deflate, without zlib's own header and checksum.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
    stream.next_in = const_cast<uint8_t*>(data);
    stream.avail_in = length;
    stream.next_out = out + gzip_header_size;
    stream.avail_out = out_room - gzip_header_size;
    // Everything is handed over in one call, so any status but Z_STREAM_END means that the stream
    // did not fit or failed.
    int status = deflate(&stream, Z_FINISH);
    const uint32_t deflated = (uint32_t)stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return -1;

    // Data that does not compress can use up the trailer's place: with length 100 and room 118, a
    // deflate stream of more than 100 bytes fails here.
    if (out_room - gzip_header_size - deflated < gzip_trailer_size) return -1;
    uint8_t* trailer = out + gzip_header_size + deflated;
    store_le32(trailer, (uint32_t)crc32(crc32(0, Z_NULL, 0), data, length));
    store_le32(trailer + 4, length);
    if (out_length != nullptr) *out_length = gzip_header_size + deflated + gzip_trailer_size;
    return 0;
}

// On entry *out_size is the room in out, on return the compressed size. It becomes 0 on failure,
// except for bad arguments, which leave it alone.
int zs_gzip_buffer(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* out_size) {
    if (data == nullptr || length == 0 || out == nullptr || out_size == nullptr || *out_size == 0)
        return ZS_ERR_BAD_ARGUMENT;
    const uint64_t room = (uint64_t)length + gzip_header_size + gzip_trailer_size;
    // Compression goes into a scratch block because zs_gzip_compress insists on length + 18 bytes,
    // which out need not have.
    void* block = nullptr;
    if (room > UINT32_MAX || zs_malloc((uint32_t)room, &block) != ZS_OK) {
        *out_size = 0;
        return -1;
    }
    uint32_t compressed = 0;
    int result = zs_gzip_compress(data, length, (uint8_t*)block, (uint32_t)room, &compressed);
    // The result must be strictly smaller than both the input and the room; one that fills out
    // exactly is refused.
    if (result == 0 && compressed < length && compressed < *out_size) {
        memcpy(out, block, compressed);
        *out_size = compressed;
    } else {
        *out_size = 0;
        result = -1;
    }
    zs_free(block);
    return result;
}

// Returns the offset of the first deflate byte, or -1 when the header runs past length. The magic
// bytes are not looked at; inflate_member checks them first.
int zs_gzip_header_len(const uint8_t* buffer, uint32_t length) {
    if (buffer == nullptr || length <= 9) return -1;
    const uint8_t flags = buffer[3];
    uint64_t pos = gzip_header_size;
    if (flags & flag_extra) {
        if (pos + 2 > length) return -1;
        // The two length bytes do not count themselves: 04 00 moves pos from 10 to 16.
        pos += 2 + ((uint32_t)buffer[pos] | (uint32_t)buffer[pos + 1] << 8);
        if (pos > length) return -1;
    }
    static const uint8_t text_flags[] = {flag_name, flag_comment};
    // The name precedes the comment in the header, so the order of this table matters. A name
    // "a.txt" with its terminator moves pos from 10 to 16.
    for (uint8_t text_flag : text_flags) {
        if (!(flags & text_flag)) continue;
        const void* terminator = memchr(buffer + pos, 0, length - pos);
        if (terminator == nullptr) return -1;
        pos = (uint64_t)((const uint8_t*)terminator - buffer) + 1;
    }
    if (flags & flag_header_crc) {
        // The header checksum is stepped over, not compared.
        pos += 2;
        if (pos > length) return -1;
    }
    return (int)pos;
}

// Source and target must be different files, because the target is emptied before anything is
// read. A failure leaves a partial target behind. An empty source fails too, since at least one
// member is required.
int zs_gunzip_file_to(const char* source, const char* target, uint64_t max_output) {
    if (source == nullptr || target == nullptr) return -1;
    gzip_input* in = nullptr;
    uint8_t* out_block = nullptr;
    // Everything the cleanup looks at is declared and set before the first goto, so it can tell
    // what was really acquired.
    int source_fd = -1, target_fd = -1;
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    bool inflater_ready = false;
    int result = -1;
    uint64_t written = 0;

    if (zs_open_file(source, ZS_OPEN_READ, &source_fd) != 0) goto done;
    if (zs_open_file(target, ZS_OPEN_CREATE | ZS_OPEN_RDWR, &target_fd) != 0) {
        target_fd = -1;
        goto done;
    }
    // An older file at the target would otherwise keep its tail.
    if (ftruncate(target_fd, 0) != 0) goto done;
    if (zs_malloc(sizeof *in, (void**)&in) != ZS_OK) {
        in = nullptr;
        goto done;
    }
    if (zs_malloc(write_block_size, (void**)&out_block) != ZS_OK) {
        out_block = nullptr;
        goto done;
    }
    in->fd = source_fd;
    in->pos = in->end = 0;
    in->at_eof = false;
    if (inflateInit2(&stream, -15) != Z_OK) goto done;
    inflater_ready = true;

    // Members follow one another until the file ends.
    do {
        if (inflate_member(in, &stream, out_block, target_fd, max_output, &written) != 0) goto done;
        // Needed to tell the end of the file from a member that happened to end with the block.
        if (in->pos == in->end && refill(in) != 0) goto done;
    } while (in->pos != in->end);
    result = 0;

done:
    if (inflater_ready) inflateEnd(&stream);
    if (out_block != nullptr) zs_free(out_block);
    if (in != nullptr) zs_free(in);
    if (target_fd >= 0) zs_close_file(target_fd);
    if (source_fd >= 0) zs_close_file(source_fd);
    return result;
}

int zs_gunzip_file(const char* path, uint64_t max_output) {
    if (path == nullptr) return -1;
    char temporary[1024];
    // A cut-off name would point at some other file.
    if (strlen(path) + 4 >= sizeof temporary) return -1;
    zs_snprintf(temporary, sizeof temporary, "%s.tmp", path);
    if (zs_gunzip_file_to(path, temporary, max_output) != 0) {
        zs_delete_file(temporary);
        return -1;
    }
    return zs_move_file(temporary, path);
}
