// Torrent reader: a torrent file (bencoded metainfo) read into a
// DXE_TORRENT_INFO with its name, size, declared encoding, info hash and
// files, names delivered in the encoding the caller's mode asks for. Runs on
// the caller's thread in two passes over the file: one counts the files, one
// reads them and hashes the info value.
//
// Names from a torrent come from outside: the torrent's name, every
// directory of a path and every file name is refused (DXE_ERR_TORRENT_INVALID)
// when it is empty, ".", "..", or holds "/", "\", a NUL or a control byte.
#pragma once

#include <cstdint>

#include "manager/dxe_types.h"

#define DXE_TORRENT_NAME_SIZE 504  // a name of at most 503 bytes and its terminator
#define DXE_TORRENT_DIR_SIZE 512   // the directory part of a file's path, with its terminator
#define DXE_TORRENT_HASH_SIZE 20

// The reader's other codes are in dxe_bencode.h, DXE_ERR_BAD_ENCODING in the
// public interface's codes; ZS_ERR_CODEC_SHORT for a
// directory part longer than its room.
enum dxe_torrent_result {
    DXE_ERR_TORRENT_GBK_TO_UTF8 = 15369,       // a GBK name that does not convert
    DXE_ERR_TORRENT_GBK_TO_BIG5 = 15370,       // refused
    DXE_ERR_TORRENT_UTF8_TO_GBK = 15371,
    DXE_ERR_TORRENT_UTF8_TO_BIG5 = 15372,
    DXE_ERR_TORRENT_BIG5_TO_GBK = 15373,       // refused
    DXE_ERR_TORRENT_BIG5_TO_UTF8 = 15374,
    DXE_ERR_TORRENT_NO_UTF8_KEY = 15375,       // mode 4 and no "name.utf-8" or "path.utf-8"
};

// The encoding a torrent declares ("encoding", or "codepage" 950).
enum dxe_torrent_encoding {
    DXE_TORRENT_ENC_GBK = 0,
    DXE_TORRENT_ENC_UTF8 = 1,
    DXE_TORRENT_ENC_BIG5 = 2,
};

// How names are delivered.
enum dxe_torrent_mode {
    DXE_TORRENT_MODE_RAW = 0,       // the bytes of "name" and "path" as they are
    DXE_TORRENT_MODE_GBK = 1,
    DXE_TORRENT_MODE_UTF8 = 2,
    DXE_TORRENT_MODE_BIG5 = 3,
    DXE_TORRENT_MODE_RAW_UTF8 = 4,  // the bytes of "name.utf-8" and "path.utf-8", which must be there
    DXE_TORRENT_MODE_DEFAULT = 5,   // the mode set by em_set_torrent_encoding (GBK until set)
};

struct DXE_TORRENT_FILE {
    uint32_t index;          // position in the torrent's file list, from 0
    char* file_name;         // the last component of the file's path
    uint32_t file_name_len;
    char* path;              // the torrent's name, "/", each directory and "/"; "" for a one-file torrent
    uint32_t path_len;
    uint64_t offset;         // where the file starts in the torrent's data
    uint64_t length;
};

struct DXE_TORRENT_INFO {
    char name[DXE_TORRENT_NAME_SIZE];  // zero-terminated
    uint32_t name_len;
    uint64_t total_size;               // the sum of the file lengths
    uint32_t file_count;               // entries in files
    uint32_t encoding;                 // dxe_torrent_encoding the torrent declares
    uint8_t info_hash[DXE_TORRENT_HASH_SIZE];  // SHA-1 of the bencoded "info" value as in the file
    DXE_TORRENT_FILE* files;
};

// Pools, made at engine start; every other call answers
// DXE_ERR_TORRENT_NOT_INIT without them.
int dxe_torrent_init();
int dxe_torrent_uninit();

// The mode that DXE_TORRENT_MODE_DEFAULT stands for (0 to 4; 5 keeps it as
// it is); DXE_ERR_BAD_ENCODING above 5.
int em_set_torrent_encoding(uint32_t mode);

// Reads the torrent at path into a new *out (null on failure), freed with
// dxe_torrent_close. 0, or DXE_ERR_BAD_ENCODING, a code of dxe_bencode.h, a
// conversion code above, DXE_ERR_TORRENT_NO_UTF8_KEY or ZS_ERR_CODEC_SHORT.
int dxe_torrent_open(const char* path, uint32_t mode, DXE_TORRENT_INFO** out);
void dxe_torrent_close(DXE_TORRENT_INFO* info);  // null is ignored
