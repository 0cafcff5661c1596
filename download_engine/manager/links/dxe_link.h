// File names carried by links: magnet, ed2k and trovend:// links (an
// ordinary URL wrapped in base64 between two filler characters on each
// side) and plain URLs. Plain computations on the caller's thread.
//
// Every copy is bounded: a link (or the ed2k link after its %7C escapes are
// turned into "|") of DXE_LINK_TEXT_SIZE bytes or more carries no name,
// except a magnet link, which is cut at its last "&" within that room; a
// trovend:// payload that does not fit the decoder's room carries no name.
// Names are never ".", "..", nor hold "/", "\" or a control byte.
#pragma once

#include <cstdint>

#include "manager/dxe_types.h"

#define DXE_LINK_TEXT_SIZE 1024   // room of a link and of its decoded payload
#define DXE_LINK_NAME_SIZE 512    // room of a link's file name
#define DXE_MAGNET_HASH_SIZE 20   // a magnet's BitTorrent info hash

// Results: DXE_ERR_BUFFER_TOO_SMALL, DXE_ERR_BAD_URL, DXE_ERR_UNKNOWN_SIZE and
// DXE_ERR_BAD_NAME of the public interface's codes.

// The link's file name in UTF-8 (GBK and Big5 names converted), at most
// DXE_LINK_NAME_SIZE - 1 bytes, in a buffer of the calling thread that the
// thread's next call overwrites; null when the link carries none (a link
// shorter than 9 characters, a magnet without a usable hash, an ed2k link
// without a "|file|" field, a URL that does not parse).
const char* dxe_get_link_file_name(const char* link, uint32_t length);

// The 20-byte hash after "btih:" (40 hexadecimal digits, or 32 base32
// characters in either case) and the name of "dn=" as a UTF-8 file name, or
// the hash text itself without "dn=". link is NUL-terminated.
// 0, DXE_ERR_BAD_URL for a missing or short hash, -1 for a hash that does
// not decode or a name that cannot be converted.
int dxe_parse_magnet(const char* link, uint8_t hash[DXE_MAGNET_HASH_SIZE], char name[DXE_LINK_NAME_SIZE]);

// Standard base64 (RFC 4648) of length characters, "=" padding added up to a
// multiple of 4; at most out_size bytes written, no terminator added.
// 0 and *out_length, or -1 (bad text, or more than DXE_LINK_TEXT_SIZE - 1
// characters once padded, or a result larger than out_size).
int dxe_base64_decode(const char* text, uint32_t length, uint8_t* out, uint32_t out_size, uint32_t* out_length);

// Body of the public dxe_get_file_name_and_size_from_url, on the caller's
// thread. With name_len: the link's file name copied into name with its
// terminator and its length written back; DXE_ERR_BAD_NAME when there is
// none; DXE_ERR_BUFFER_TOO_SMALL with the length written back when name is
// null or the length is not below *name_len. With size: the size of a
// content URL, else 0 and DXE_ERR_UNKNOWN_SIZE.
int em_get_file_name_and_size_from_url(const char* url, uint32_t url_len, char* name, uint32_t* name_len,
                                       uint64_t* size);
