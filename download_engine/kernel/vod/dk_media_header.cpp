/*
 * Walks the leading bytes of a RealMedia, ASF or FLV file and reports a bit rate and the unit
 * ranges to fetch early. dk_vod_read_header picks the parser by kind; the parser moves one
 * bounds-checked cursor forward field by field and stops at the first failed read, handing its
 * code up. Because a failed read leaves its output alone, a parser clears its result first and the
 * caller uses it only on 0. The FLV parser turns a shortage into a request for more bytes and then
 * walks the script data for the two data rates. There is no state between calls, so a retry with a
 * longer buffer starts over.
 */
#include "kernel/vod/dk_media_header.h"

#include <cstring>

#include "platform/zs_range.h"

// ---------------------------------------------------------------- cursor

namespace {

// The position test comes first, so the unsigned subtraction cannot wrap. The comparison is
// strict: with length 10 and position 6, a read of 3 fits and a read of 4 does not. At the very
// end even a read of 0 bytes fails.
bool fits(const dk_media_cursor* c, uint64_t n) {
    return c->position < c->length && n < c->length - c->position;
}

}  // namespace

void dk_media_cursor_init(dk_media_cursor* c, const uint8_t* buffer, uint64_t length) {
    c->buffer = buffer;
    // A null buffer gets length 0, so a read fails with DK_MEDIA_SHORT before the pointer is
    // touched.
    c->length = buffer == nullptr ? 0 : length;
    c->position = 0;
}

int dk_media_read_bytes(dk_media_cursor* c, void* out, uint64_t n) {
    if (!fits(c, n)) return DK_MEDIA_SHORT;
    if (n != 0) std::memcpy(out, c->buffer + c->position, n);
    c->position += n;
    return 0;
}

int dk_media_skip(dk_media_cursor* c, uint64_t n) {
    if (!fits(c, n)) return DK_MEDIA_SHORT;
    c->position += n;
    return 0;
}

int dk_media_read_u8(dk_media_cursor* c, uint8_t* out) { return dk_media_read_bytes(c, out, 1); }

int dk_media_read_be16(dk_media_cursor* c, uint16_t* out) {
    uint8_t b[2];
    const int rc = dk_media_read_bytes(c, b, 2);
    if (rc == 0) *out = dk_get_be16(b);
    return rc;
}

int dk_media_read_be32(dk_media_cursor* c, uint32_t* out) {
    uint8_t b[4];
    const int rc = dk_media_read_bytes(c, b, 4);
    if (rc == 0) *out = dk_get_be32(b);
    return rc;
}

int dk_media_read_le16(dk_media_cursor* c, uint16_t* out) {
    uint8_t b[2];
    const int rc = dk_media_read_bytes(c, b, 2);
    if (rc == 0) *out = static_cast<uint16_t>(b[0] | b[1] << 8);
    return rc;
}

int dk_media_read_le32(dk_media_cursor* c, uint32_t* out) {
    uint8_t b[4];
    const int rc = dk_media_read_bytes(c, b, 4);
    if (rc == 0) *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                        static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return rc;
}

int dk_media_read_le64(dk_media_cursor* c, uint64_t* out) {
    uint8_t b[8];
    const int rc = dk_media_read_bytes(c, b, 8);
    if (rc != 0) return rc;
    // Built from the last byte down, so b[0] ends up lowest: bytes 18 01 00 00 00 00 00 00 (hex)
    // give 0x118.
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | b[i];
    *out = value;
    return 0;
}

uint16_t dk_get_be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint32_t dk_get_be32(const uint8_t* p) {
    // The casts come before the shifts: a byte promotes to int, and shifting one of 0x80 or more
    // left by 24 would run into the sign bit.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

void dk_put_be16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

void dk_put_be32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

// ---------------------------------------------------------------- RealMedia

namespace {

// The parameter type takes only an array of five characters, that is a four-letter literal and its
// terminator. Going through uint8_t first keeps a negative char from spreading its sign over the
// upper bytes. "PROP" gives 0x50524F50, the value dk_media_read_be32 yields for the same letters
// in a file.
constexpr uint32_t fourcc(const char (&id)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(id[3]));
}

// Reads a length of the given width and skips that many bytes.
int skip_counted8(dk_media_cursor* c) {
    // The count and the skip are two separate cursor moves: when the skip fails, the cursor stays
    // behind the count. The callers give up at that point, so the half-done move does no harm.
    uint8_t n = 0;
    const int rc = dk_media_read_u8(c, &n);
    return rc != 0 ? rc : dk_media_skip(c, n);
}
int skip_counted16(dk_media_cursor* c) {
    uint16_t n = 0;
    const int rc = dk_media_read_be16(c, &n);
    return rc != 0 ? rc : dk_media_skip(c, n);
}
int skip_counted32(dk_media_cursor* c) {
    uint32_t n = 0;
    const int rc = dk_media_read_be32(c, &n);
    return rc != 0 ? rc : dk_media_skip(c, n);
}

int rm_read_properties(dk_media_cursor* c, DK_RM_HEADER* h) {
    // The array lists the fields in file order, and the loop relies on that. Nine 32-bit values
    // and two 16-bit ones make 40 bytes.
    uint32_t* const fields[] = {&h->max_bit_rate, &h->avg_bit_rate, &h->max_packet_size, &h->avg_packet_size,
                                &h->packet_count, &h->duration,     &h->preroll,         &h->index_offset,
                                &h->data_offset};
    for (uint32_t* field : fields)
        if (int rc = dk_media_read_be32(c, field); rc != 0) return rc;
    if (int rc = dk_media_read_be16(c, &h->stream_count); rc != 0) return rc;
    return dk_media_read_be16(c, &h->flags);
}

// A media properties chunk: read over, nothing kept.
int rm_skip_media_properties(dk_media_cursor* c) {
    uint16_t stream = 0;
    if (int rc = dk_media_read_be16(c, &stream); rc != 0) return rc;
    if (int rc = dk_media_skip(c, 7 * 4); rc != 0) return rc;  // rates, packet sizes, start, preroll, duration
    if (int rc = skip_counted8(c); rc != 0) return rc;          // stream name
    if (int rc = skip_counted8(c); rc != 0) return rc;          // MIME type
    return skip_counted32(c);                                   // type-specific data
}

}  // namespace

int dk_rm_read_header(const uint8_t* buffer, uint64_t length, DK_RM_HEADER* h) {
    if (h == nullptr) return -1;
    // Cleared before the first read, so after a failure the header holds the fields read so far,
    // zeros elsewhere, and parsed is still 0.
    std::memset(h, 0, sizeof *h);
    dk_media_cursor c;
    dk_media_cursor_init(&c, buffer, length);
    int rc = dk_media_read_be32(&c, &h->object_id);
    if (rc == 0) rc = dk_media_read_be32(&c, &h->size);
    if (rc == 0) rc = dk_media_read_be16(&c, &h->version);
    if (rc == 0) rc = dk_media_read_be32(&c, &h->file_version);
    if (rc == 0) rc = dk_media_read_be32(&c, &h->header_count);
    if (rc != 0) return rc;

    // A pass takes at least the 10-byte chunk head, so the loop ends at a DATA chunk, at an
    // unknown id or with DK_MEDIA_SHORT at the end of the buffer. The chunk size is recorded but
    // not used to step on: the cursor advances by the fields of the chunk, so a chunk has to be
    // read or skipped exactly for the next id to line up.
    for (;;) {
        uint32_t id = 0, size = 0;
        uint16_t version = 0;
        rc = dk_media_read_be32(&c, &id);
        if (rc == 0) rc = dk_media_read_be32(&c, &size);
        if (rc == 0) rc = dk_media_read_be16(&c, &version);
        if (rc != 0) return rc;
        if (id == fourcc("PROP")) {
            h->prop_id = id;
            h->prop_size = size;
            h->prop_version = version;
            if ((rc = rm_read_properties(&c, h)) != 0) return rc;
            h->prop_seen = 1;
        } else if (id == fourcc("CONT")) {
            h->cont_id = id;
            h->cont_size = size;
            h->cont_version = version;
            for (int i = 0; i < 4; ++i)  // title, author, copyright, comment
                if ((rc = skip_counted16(&c)) != 0) return rc;
            h->cont_seen = 1;
        } else if (id == fourcc("MDPR")) {
            if ((rc = rm_skip_media_properties(&c)) != 0) return rc;
        } else if (id == fourcc("DATA")) {
            if ((rc = dk_media_read_be32(&c, &h->data_packet_count)) != 0) return rc;
            break;
        } else {
            return DK_MEDIA_BAD_CHUNK;
        }
    }
    // A DATA chunk ends the walk wherever it comes, so a file that has it ahead of the properties
    // is refused here; bit rate and index offset would be zero otherwise.
    if (!h->prop_seen) return DK_MEDIA_BAD_CHUNK;
    h->parsed = 1;
    return 0;
}

// ---------------------------------------------------------------- ASF

namespace {

const uint8_t kAsfHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                    0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const uint8_t kAsfFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                            0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const uint8_t kAsfDataGuid[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                  0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint64_t kAsfObjectHead = 24;  // GUID and size
// Object sizes have to stay below this. A start inside the buffer plus such a size then cannot
// wrap in 64 bits, which dk_vod_read_header relies on when it adds data_position and data_size.
constexpr uint64_t kAsfSizeLimit = 1ull << 63;

int asf_read_file_properties(dk_media_cursor* c, DK_ASF_HEADER* h) {
    int rc = dk_media_read_le64(c, &h->props_size);
    if (rc == 0) rc = dk_media_read_bytes(c, h->file_id, 16);
    uint64_t* const wide[] = {&h->file_size,     &h->creation_date, &h->data_packets,
                              &h->play_duration, &h->send_duration, &h->preroll};
    // The result code is carried through both loops: after the first failure the remaining reads
    // are passed over and that code is returned. The order in the arrays is the order in the file;
    // after the GUID the object takes 88 bytes here.
    for (uint64_t* field : wide)
        if (rc == 0) rc = dk_media_read_le64(c, field);
    uint32_t* const narrow[] = {&h->flags, &h->min_packet_size, &h->max_packet_size, &h->max_bit_rate};
    for (uint32_t* field : narrow)
        if (rc == 0) rc = dk_media_read_le32(c, field);
    return rc;
}

}  // namespace

int dk_asf_read_header(const uint8_t* buffer, uint64_t length, DK_ASF_HEADER* h) {
    if (h == nullptr) return -1;
    std::memset(h, 0, sizeof *h);
    dk_media_cursor c;
    dk_media_cursor_init(&c, buffer, length);
    uint8_t guid[16];
    int rc = dk_media_read_bytes(&c, guid, 16);
    if (rc != 0) return rc;
    if (std::memcmp(guid, kAsfHeaderGuid, 16) != 0) return DK_MEDIA_NOT_ASF;
    std::memcpy(h->header_guid, guid, 16);
    rc = dk_media_read_le64(&c, &h->header_size);
    if (rc == 0) rc = dk_media_read_le32(&c, &h->object_count);
    if (rc == 0) rc = dk_media_read_u8(&c, &h->reserved1);
    if (rc == 0) rc = dk_media_read_u8(&c, &h->reserved2);
    if (rc != 0) return rc;

    for (;;) {
        // Taken before the GUID is read, so props_position and data_position point at the start of
        // the object, not behind its GUID.
        const uint64_t position = c.position;
        if ((rc = dk_media_read_bytes(&c, guid, 16)) != 0) return rc;
        // The data object ends the walk with success even when no file properties object came
        // before it. file_size and max_bit_rate are then 0, and dk_vod_read_header adds no range.
        if (std::memcmp(guid, kAsfDataGuid, 16) == 0) {
            std::memcpy(h->data_guid, guid, 16);
            h->data_position = position;
            rc = dk_media_read_le64(&c, &h->data_size);
            if (rc == 0) rc = dk_media_read_bytes(&c, h->data_file_id, 16);
            if (rc == 0) rc = dk_media_read_le64(&c, &h->total_data_packets);
            if (rc == 0) rc = dk_media_read_le16(&c, &h->data_reserved);
            if (rc == 0 && h->data_size >= kAsfSizeLimit) rc = DK_MEDIA_NOT_ASF;
            return rc;
        }
        if (std::memcmp(guid, kAsfFilePropertiesGuid, 16) == 0) {
            std::memcpy(h->props_guid, guid, 16);
            h->props_position = position;
            if ((rc = asf_read_file_properties(&c, h)) != 0) return rc;
            h->props_seen = 1;
            continue;
        }
        uint64_t size = 0;
        if ((rc = dk_media_read_le64(&c, &size)) != 0) return rc;
        if (size >= kAsfSizeLimit) return DK_MEDIA_NOT_ASF;
        // An object smaller than its own head cannot be skipped over.
        if (size < kAsfObjectHead) return DK_MEDIA_SHORT;
        // The size counts the GUID and the size field, which the cursor has already passed: an
        // object of 100 bytes leaves 76 to skip.
        if ((rc = dk_media_skip(&c, size - kAsfObjectHead)) != 0) return rc;
    }
}

// ---------------------------------------------------------------- FLV

namespace {

constexpr uint32_t kFlvTagHead = 11;
// Nested values are read over by recursion, and an object level puts a 256-byte name buffer on the
// stack. The limit keeps deeply nested data from using the stack up.
constexpr int kAmfMaxDepth = 32;
constexpr uint32_t kAmfNameSize = 256;

enum AmfType : uint8_t {
    kAmfNumber = 0,
    kAmfBoolean = 1,
    kAmfString = 2,
    kAmfObject = 3,
    kAmfMovieClip = 4,
    kAmfNull = 5,
    kAmfUndefined = 6,
    kAmfReference = 7,
    kAmfEcmaArray = 8,
    kAmfStrictArray = 10,
    kAmfDate = 11,
    kAmfLongString = 12,
    kAmfUnsupported = 13,
    kAmfXml = 15,
    kAmfTypedObject = 16,
};

bool at_object_end(const dk_media_cursor* c) {
    // Unlike the cursor's reads, this test may look at the buffer's last byte, so a marker that
    // closes the data exactly is still seen. The length test comes before the bytes are touched.
    return c->position <= c->length && c->length - c->position >= 3 && c->buffer[c->position] == 0 &&
           c->buffer[c->position + 1] == 0 && c->buffer[c->position + 2] == 9;
}

// The integer part of a big-endian double; NaN and negatives give 0, values
// past the 64-bit range the largest.
uint64_t amf_number_to_u64(const uint8_t raw[8]) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | raw[i];
    double value;
    // Copying the bits is the defined way to reinterpret them as a double; a pointer cast would
    // break the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    if (!(value > 0)) return 0;
    // The constant rounds to 2^64 as a double. Converting a value that large to an integer is
    // undefined, so it is caught first. Below it the fraction is cut off: 128.9 gives 128.
    if (value >= 18446744073709551615.0) return ~0ull;
    return static_cast<uint64_t>(value);
}

// A property name into a 256-byte buffer; a longer name is read over and
// left empty, so that it matches no known name.
int amf_read_name(dk_media_cursor* c, char name[kAmfNameSize]) {
    uint16_t n = 0;
    int rc = dk_media_read_be16(c, &n);
    if (rc != 0) return rc;
    name[0] = '\0';
    // A length of 255 still leaves room for the terminator, 256 does not.
    if (n >= kAmfNameSize) return dk_media_skip(c, n);
    if ((rc = dk_media_read_bytes(c, name, n)) == 0) name[n] = '\0';
    return rc;
}

int amf_skip_properties(dk_media_cursor* c, int depth);

// Reads over one value whose type byte was already taken.
int amf_skip_value(dk_media_cursor* c, uint8_t type, int depth) {
    // Depth grows by one on entering an object or an array, not for values side by side. Past the
    // limit the value is given up with the same code as a shortage, which ends the whole walk.
    if (depth > kAmfMaxDepth) return DK_MEDIA_SHORT;
    uint16_t n16 = 0;
    uint32_t n32 = 0;
    int rc = 0;
    switch (type) {
        case kAmfNumber: return dk_media_skip(c, 8);
        case kAmfBoolean: return dk_media_skip(c, 1);
        case kAmfString:
        case kAmfMovieClip:
            rc = dk_media_read_be16(c, &n16);
            return rc != 0 ? rc : dk_media_skip(c, n16);
        case kAmfObject: return amf_skip_properties(c, depth + 1);
        case kAmfNull:
        case kAmfUndefined:
        case kAmfUnsupported: return 0;
        case kAmfReference: return dk_media_skip(c, 2);
        case kAmfEcmaArray:
            rc = dk_media_read_be32(c, &n32);
            return rc != 0 ? rc : amf_skip_properties(c, depth + 1);
        case kAmfStrictArray:
            rc = dk_media_read_be32(c, &n32);
            // The count comes from the file and may be huge, but an element takes at least its
            // type byte, so the loop cannot run longer than the bytes last.
            for (uint32_t i = 0; rc == 0 && i < n32; ++i) {
                uint8_t element = 0;
                rc = dk_media_read_u8(c, &element);
                if (rc == 0) rc = amf_skip_value(c, element, depth + 1);
            }
            return rc;
        case kAmfDate: return dk_media_skip(c, 10);
        case kAmfLongString:
        case kAmfXml:
            rc = dk_media_read_be32(c, &n32);
            return rc != 0 ? rc : dk_media_skip(c, n32);
        case kAmfTypedObject:
            rc = dk_media_read_be16(c, &n16);
            if (rc == 0) rc = dk_media_skip(c, n16);
            return rc != 0 ? rc : amf_skip_properties(c, depth + 1);
        default: return DK_MEDIA_SHORT;  // a type we cannot measure: stop here
    }
}

// Name and value pairs up to the end marker 00 00 09, which is passed over.
int amf_skip_properties(dk_media_cursor* c, int depth) {
    char name[kAmfNameSize];
    for (;;) {
        if (at_object_end(c)) {
            // The position is moved directly: dk_media_skip refuses to move up to the very end of
            // the buffer, so it would fail for a marker that closes the data.
            c->position += 3;
            return 0;
        }
        uint8_t type = 0;
        int rc = amf_read_name(c, name);
        if (rc == 0) rc = dk_media_read_u8(c, &type);
        if (rc == 0) rc = amf_skip_value(c, type, depth);
        if (rc != 0) return rc;
    }
}

// The metadata array: the two data rates are kept, everything else read over.
int amf_read_metadata_array(dk_media_cursor* c, DK_FLV_METADATA* out) {
    uint32_t count = 0;  // a hint only: the array runs to its end marker
    int rc = dk_media_read_be32(c, &count);
    char name[kAmfNameSize];
    while (rc == 0) {
        if (at_object_end(c)) {
            c->position += 3;
            return 0;
        }
        uint8_t type = 0;
        rc = amf_read_name(c, name);
        if (rc == 0) rc = dk_media_read_u8(c, &type);
        if (rc != 0) break;
        // Only numbers can be one of the two rates. A value of another type is skipped whole,
        // nested contents included, and a failure there ends the loop through its condition. Rates
        // stored before a failure are kept, and a repeated name overwrites the earlier value.
        if (type != kAmfNumber) {
            rc = amf_skip_value(c, type, 1);
            continue;
        }
        uint8_t raw[8];
        if ((rc = dk_media_read_bytes(c, raw, 8)) != 0) break;
        if (std::strcmp(name, "audiodatarate") == 0)
            out->audiodatarate = amf_number_to_u64(raw);
        else if (std::strcmp(name, "videodatarate") == 0)
            out->videodatarate = amf_number_to_u64(raw);
    }
    return rc;
}

// A kilobit counts as 1024 bits here: 500 gives 512,000. Up to 4,194,303 the product fits 32 bits;
// above that the largest value is returned instead of a wrapped one.
uint32_t kbit_to_bits(uint64_t kbit) { return kbit > 0xFFFFFFFFull / 1024 ? 0xFFFFFFFFu : static_cast<uint32_t>(kbit * 1024); }

}  // namespace

int dk_flv_read_metadata(const uint8_t* data, uint64_t length, DK_FLV_METADATA* out) {
    if (out == nullptr) return -1;
    out->audiodatarate = 0;
    out->videodatarate = 0;
    dk_media_cursor c;
    dk_media_cursor_init(&c, data, length);
    // Values are taken one after another, so a leading string is skipped and an ECMA array
    // searched. Having no rates is no error: both stay 0 and the result is 0. An empty or null
    // buffer ends at the first read.
    while (!at_object_end(&c)) {
        uint8_t type = 0;
        int rc = dk_media_read_u8(&c, &type);
        if (rc == 0)
            rc = type == kAmfEcmaArray ? amf_read_metadata_array(&c, out) : amf_skip_value(&c, type, 0);
        if (rc != 0) break;  // the walk ends where the data stops making sense
    }
    return 0;
}

int dk_flv_read_header(const uint8_t* buffer, uint64_t length, DK_FLV_HEADER* h) {
    if (h == nullptr) return -1;
    std::memset(h, 0, sizeof *h);
    dk_media_cursor c;
    dk_media_cursor_init(&c, buffer, length);
    uint8_t tag[kFlvTagHead];
    int rc = dk_media_read_bytes(&c, h->signature, 3);
    if (rc == 0) rc = dk_media_read_u8(&c, &h->version);
    if (rc == 0) rc = dk_media_read_u8(&c, &h->flags);
    if (rc == 0) rc = dk_media_read_be32(&c, &h->header_size);
    // The first tag follows the header and the first previous-tag-size field.
    if (rc == 0) {
        // The header size counts from the start of the file, so the cursor goes back there first.
        // The sum is made in 64 bits and cannot wrap. With a header size of 9 the tag head starts
        // at 13 and its data at 24.
        c.position = 0;
        rc = dk_media_skip(&c, static_cast<uint64_t>(h->header_size) + 4);
    }
    if (rc == 0) rc = dk_media_read_bytes(&c, tag, kFlvTagHead);
    // DK_MEDIA_SHORT becomes the code that makes the caller come back with more units.
    if (rc != 0) return DK_MEDIA_NEED_MORE;
    h->tag_type = tag[0];
    h->tag_data_size = static_cast<uint32_t>(tag[1]) << 16 | static_cast<uint32_t>(tag[2]) << 8 | tag[3];
    // The byte after the three timestamp bytes is the highest one: 00 10 00 followed by 01 gives
    // 0x01001000.
    h->tag_timestamp = static_cast<uint32_t>(tag[7]) << 24 | static_cast<uint32_t>(tag[4]) << 16 |
                       static_cast<uint32_t>(tag[5]) << 8 | tag[6];
    h->tag_stream_id = static_cast<uint32_t>(tag[8]) << 16 | static_cast<uint32_t>(tag[9]) << 8 | tag[10];
    h->metadata_offset = c.position;
    h->metadata_length = h->tag_data_size;
    // The tag's data must be there whole, since a partial walk could miss a rate without any sign
    // of it. A tag of 600 bytes at offset 24 needs a buffer of 624.
    if (length < h->metadata_offset + h->metadata_length) return DK_MEDIA_NEED_MORE;

    DK_FLV_METADATA meta;
    dk_flv_read_metadata(buffer + h->metadata_offset, h->metadata_length, &meta);
    h->audio_rate = kbit_to_bits(meta.audiodatarate);
    h->video_rate = kbit_to_bits(meta.videodatarate);
    return 0;
}

// ---------------------------------------------------------------- choice of reader

namespace {

int add_byte_span(zs_range_list* ranges, uint64_t position, uint64_t length, uint64_t file_size) {
    zs_range range;
    zs_pos_length_to_range(&range, position, length, file_size);
    // A span that covers no unit is not an error; nothing is added.
    return range.num == 0 ? 0 : zs_range_list_add_range(ranges, &range, nullptr, nullptr);
}

}  // namespace

int dk_vod_read_header(const uint8_t* buffer, uint64_t length, uint64_t file_size, int kind,
                       zs_range_list* ranges, uint32_t* out_bit_rate) {
    if (ranges == nullptr || out_bit_rate == nullptr) return -1;
    switch (kind) {
        case DK_MEDIA_RM: {
            DK_RM_HEADER rm;
            const int rc = dk_rm_read_header(buffer, length, &rm);
            if (rc != 0) return rc;
            *out_bit_rate = rm.avg_bit_rate;
            // The index runs from its offset to the end of the file.
            if (rm.index_offset >= file_size) return 0;
            // The subtraction cannot wrap, because an offset at or past the end has returned
            // already. In that case the bit rate is still delivered, only without a range.
            return add_byte_span(ranges, rm.index_offset, file_size - rm.index_offset, file_size);
        }
        case DK_MEDIA_ASF: {
            DK_ASF_HEADER asf;
            const int rc = dk_asf_read_header(buffer, length, &asf);
            if (rc != 0) return rc;
            *out_bit_rate = asf.max_bit_rate;
            // The index objects follow the data object, up to the declared file size.
            const uint64_t start = asf.data_position + asf.data_size;
            // The comparison uses the size declared inside the file, while the span below is
            // turned into units with the task's own size.
            if (start >= asf.file_size) return 0;
            return add_byte_span(ranges, start, asf.file_size - start, file_size);
        }
        case DK_MEDIA_FLV: {
            DK_FLV_HEADER flv;
            const int rc = dk_flv_read_header(buffer, length, &flv);
            if (rc != 0) return rc;
            // Added in 64 bits, because both rates may already sit at the 32-bit maximum.
            const uint64_t sum = static_cast<uint64_t>(flv.audio_rate) + flv.video_rate;
            *out_bit_rate = sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
            return add_byte_span(ranges, flv.metadata_offset, flv.metadata_length, file_size);
        }
        default: {
            *out_bit_rate = DK_MEDIA_DEFAULT_BIT_RATE;
            // Without a known format the first unit alone is asked for, together with the fixed
            // bit rate.
            zs_range first = {0, 1};
            return zs_range_list_add_range(ranges, &first, nullptr, nullptr);
        }
    }
}
