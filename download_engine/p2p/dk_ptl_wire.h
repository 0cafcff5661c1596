// Field-by-field writing and reading of transport datagrams (brokers, super
// node, reliable UDP). Fields are little-endian through the byte codec; an
// address is four bytes kept in network order; a peer id goes as an int32
// length (always 16) and 16 bytes, zero-padded.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "p2p/dk_ptl_transport.h"
#include "platform/zs_codec.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"

#define DK_PTL_PEERID_LEN 16  // bytes of a peer id on the wire

// Writes into a datagram sized exactly for its fields; calls chain.
struct DK_PTL_WRITER {
    uint8_t* p;  // next byte to write
    int32_t n;   // bytes still free
    DK_PTL_WRITER& i8(int8_t v) { zs_set_int8(&p, &n, v); return *this; }
    DK_PTL_WRITER& i16(uint16_t v) { zs_set_int16(&p, &n, static_cast<int16_t>(v)); return *this; }
    DK_PTL_WRITER& i32(uint32_t v) { zs_set_int32(&p, &n, static_cast<int32_t>(v)); return *this; }
    DK_PTL_WRITER& i64(uint64_t v) { zs_set_int64(&p, &n, static_cast<int64_t>(v)); return *this; }
    DK_PTL_WRITER& addr(uint32_t v) { zs_set_bytes(&p, &n, &v, 4); return *this; }
    DK_PTL_WRITER& id(const std::string& s) {
        char b[DK_PTL_PEERID_LEN] = {};
        std::memcpy(b, s.data(), s.size() < sizeof(b) ? s.size() : sizeof(b));
        zs_set_int32(&p, &n, DK_PTL_PEERID_LEN);
        zs_set_bytes(&p, &n, b, DK_PTL_PEERID_LEN);
        return *this;
    }
};

// Reads fields one after another; a field that does not fit clears ok and
// reads as zero (or an empty id).
struct DK_PTL_READER {
    uint8_t* p;       // next byte to read
    int32_t n;        // bytes still unread
    bool ok = true;   // every field so far was whole
    int8_t i8() {
        int8_t v = 0;
        if (zs_get_int8(&p, &n, &v) != 0) ok = false;
        return v;
    }
    uint16_t i16() {
        int16_t v = 0;
        if (zs_get_int16(&p, &n, &v) != 0) ok = false;
        return static_cast<uint16_t>(v);
    }
    uint32_t i32() {
        int32_t v = 0;
        if (zs_get_int32(&p, &n, &v) != 0) ok = false;
        return static_cast<uint32_t>(v);
    }
    uint32_t addr() {
        uint32_t v = 0;
        if (zs_get_bytes(&p, &n, &v, 4) != 0) ok = false;
        return v;
    }
    // A peer id whose length field is not 16 clears ok.
    std::string id() {
        if (i32() != DK_PTL_PEERID_LEN) ok = false;
        char b[DK_PTL_PEERID_LEN] = {};
        if (!ok || zs_get_bytes(&p, &n, b, DK_PTL_PEERID_LEN) != 0) {
            ok = false;
            return std::string();
        }
        return std::string(b, DK_PTL_PEERID_LEN);
    }
};

// A reader over the body after the version and type; not ok when the
// datagram is shorter than that head.
inline DK_PTL_READER dk_ptl_body(uint8_t* d, uint32_t length) {
    if (length < DK_PTL_CMD_HEADER_LEN) return DK_PTL_READER{d, 0, false};
    return DK_PTL_READER{d + DK_PTL_CMD_HEADER_LEN, static_cast<int32_t>(length - DK_PTL_CMD_HEADER_LEN)};
}

// The sender's protocol version, the datagram's first int32.
inline int32_t dk_ptl_version_of(const uint8_t* d) {
    return static_cast<int32_t>(d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24);
}

// Allocates a datagram of length bytes and writes our version and its type;
// *w then covers the rest. The caller hands *out to a send, which frees it.
inline int dk_ptl_new_datagram(uint32_t length, uint8_t type, uint8_t** out, DK_PTL_WRITER* w) {
    void* block = nullptr;
    int r = zs_malloc(length, &block);
    if (r != 0) return r;
    if (!block) return ZS_ERR_NO_MEMORY;
    *out = static_cast<uint8_t*>(block);
    *w = DK_PTL_WRITER{*out, static_cast<int32_t>(length)};
    w->i32(DK_PTL_VERSION).i8(static_cast<int8_t>(type));
    return 0;
}
