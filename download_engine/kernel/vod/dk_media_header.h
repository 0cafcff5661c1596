// Media header readers: from the first bytes of a media file (whole 8,192-byte
// units from the play cache) they give the media's bit rate and the byte
// ranges the player needs early (RealMedia index, ASF index objects, the FLV
// metadata tag). Every read and skip is bounded by the bytes given.
#pragma once

#include <cstdint>

struct zs_range_list;

enum dk_media_header_result {
    DK_MEDIA_NEED_MORE = 18547,     // the header reader wants more bytes (FLV: the first tag is not complete)
};

// Verdicts of the header parsers alone, read by their callers only: no result codes.
enum dk_media_header_verdict {
    DK_MEDIA_NOT_ASF = -1,          // no ASF header object, or a size beyond 2^63
    DK_MEDIA_BAD_CHUNK = -2,        // RealMedia: unknown chunk, or no properties chunk
    DK_MEDIA_SHORT = -4,            // a read or skip would pass the buffer
};

enum dk_media_kind {
    DK_MEDIA_RM = 1,
    DK_MEDIA_ASF = 2,
    DK_MEDIA_FLV = 4,               // any other kind: the default reader
};

#define DK_MEDIA_DEFAULT_BIT_RATE 2097152u

// Byte cursor over a buffer. A read or skip of n needs position + n to stay
// below the length (the buffer's last byte is never handed out); otherwise
// it answers -4 and the position stays.
struct dk_media_cursor {
    const uint8_t* buffer;
    uint64_t length;
    uint64_t position;
};

struct DK_RM_HEADER {
    uint32_t object_id, size;           // file header
    uint16_t version;
    uint32_t file_version, header_count;
    uint32_t prop_id, prop_size;        // properties chunk
    uint16_t prop_version;
    uint32_t max_bit_rate, avg_bit_rate, max_packet_size, avg_packet_size;
    uint32_t packet_count, duration, preroll, index_offset, data_offset;
    uint16_t stream_count, flags;
    uint32_t prop_seen;                 // a properties chunk was read
    uint32_t cont_id, cont_size;        // content description chunk head
    uint16_t cont_version;
    uint32_t cont_seen;
    uint32_t data_packet_count;         // from the data chunk
    uint32_t parsed;                    // 1 once the reader succeeded
};

struct DK_ASF_HEADER {
    uint8_t header_guid[16];            // header object
    uint64_t header_size;
    uint32_t object_count;
    uint8_t reserved1, reserved2;
    uint8_t props_guid[16];             // file properties object
    uint64_t props_size;
    uint8_t file_id[16];
    uint64_t file_size, creation_date, data_packets, play_duration, send_duration, preroll;
    uint32_t flags, min_packet_size, max_packet_size, max_bit_rate;
    uint64_t props_position;            // where the file properties object starts
    uint32_t props_seen;
    uint8_t data_guid[16];              // data object
    uint64_t data_size;
    uint8_t data_file_id[16];
    uint64_t total_data_packets;
    uint16_t data_reserved;
    uint64_t data_position;             // where the data object starts
};

struct DK_FLV_HEADER {
    uint8_t signature[3];               // "FLV"
    uint8_t version, flags;
    uint32_t header_size;               // big-endian in the file; usually 9
    uint8_t tag_type;                   // first tag (18 for script data)
    uint32_t tag_data_size;             // 24 bits
    uint32_t tag_timestamp;             // 24 bits plus the 8-bit extension above them
    uint32_t tag_stream_id;             // 24 bits
    uint32_t audio_rate;                // bits per second from the metadata
    uint32_t video_rate;
    uint64_t metadata_offset;           // first byte of the tag's data
    uint64_t metadata_length;           // the tag's data size
};

struct DK_FLV_METADATA {
    uint64_t audiodatarate;             // kbit/s, the number's integer part
    uint64_t videodatarate;
};

// The cursor.
void dk_media_cursor_init(dk_media_cursor* c, const uint8_t* buffer, uint64_t length);
int dk_media_read_u8(dk_media_cursor* c, uint8_t* out);
int dk_media_read_be16(dk_media_cursor* c, uint16_t* out);
int dk_media_read_be32(dk_media_cursor* c, uint32_t* out);
int dk_media_read_le16(dk_media_cursor* c, uint16_t* out);
int dk_media_read_le32(dk_media_cursor* c, uint32_t* out);
int dk_media_read_le64(dk_media_cursor* c, uint64_t* out);
int dk_media_read_bytes(dk_media_cursor* c, void* out, uint64_t n);
int dk_media_skip(dk_media_cursor* c, uint64_t n);
uint16_t dk_get_be16(const uint8_t* p);
uint32_t dk_get_be32(const uint8_t* p);
void dk_put_be16(uint8_t* p, uint16_t value);
void dk_put_be32(uint8_t* p, uint32_t value);

// Readers.
int dk_rm_read_header(const uint8_t* buffer, uint64_t length, DK_RM_HEADER* out);
int dk_asf_read_header(const uint8_t* buffer, uint64_t length, DK_ASF_HEADER* out);
int dk_flv_read_header(const uint8_t* buffer, uint64_t length, DK_FLV_HEADER* out);
int dk_flv_read_metadata(const uint8_t* data, uint64_t length, DK_FLV_METADATA* out);

// The reader of the kind, its header ranges (units of the file, added to
// ranges) and bit rate. file_size is the task's file size.
int dk_vod_read_header(const uint8_t* buffer, uint64_t length, uint64_t file_size, int kind,
                       zs_range_list* ranges, uint32_t* out_bit_rate);
