// File-system wrappers. Every path is normalised first ("\" becomes "/", runs
// of separators collapse) and must be shorter than 2,048 bytes; interrupted
// calls are retried; every write is flushed to the device; descriptor 0 never
// names an engine file. Failures come back as the system's error number, or
// one of the codes below / in zs_result.h for bad arguments.
#pragma once

#include <sys/uio.h>

#include <cstdint>

#define ZS_MAX_PATH 2048             // paths are strictly shorter than this
#define ZS_FREE_DISK_RESERVE_KB 102400  // free space the engine always leaves on a disk

enum zs_file_result {
    ZS_ERR_DIR_PATH = 6163,  // a directory path that is empty or has no room for its trailing "/"
};

// Open flags: bit 0 creates the file; the low byte 2 opens read-only, 4
// write-only, anything else read and write.
#define ZS_OPEN_CREATE 0x01
#define ZS_OPEN_READ 0x02
#define ZS_OPEN_WRITE 0x04
#define ZS_OPEN_RDWR 0x00

struct zs_dir_entry {
    char name[1024];    // entry name, NUL-terminated
    uint32_t is_dir;    // 1 for a directory (symbolic links are not followed)
    uint32_t reserved;  // always zero
};

// Paths. out_length may be null.
int zs_normalize_path(const char* path, char* out, uint32_t out_size, uint32_t* out_length);  // ZS_ERR_BAD_ARGUMENT, ZS_ERR_CODEC_SHORT
int zs_format_path(const char* path, char* out, uint32_t out_size, uint32_t* out_length);     // ZS_ERR_BAD_ARGUMENT, ZS_ERR_OUT_OF_RANGE
int zs_format_dir_path(const char* path, char* out, uint32_t out_size, uint32_t* out_length); // adds "/"; ZS_ERR_DIR_PATH
int zs_format_dir_path_to(const char* path, char* out, uint32_t out_size, uint32_t* out_length);  // adds "/"; ZS_ERR_OUT_OF_RANGE

// Single files.
int zs_open_file(const char* path, int flags, int* out_fd);  // ZS_ERR_BAD_ARGUMENT, ZS_ERR_FILE_FD_ZERO or errno
int zs_close_file(int fd);                                   // failures ignored, always 0
int zs_read(int fd, void* buffer, uint32_t size, uint32_t* out_count);
int zs_write(int fd, const void* data, uint32_t size, uint32_t* out_count);  // flushed to the device
int zs_pread(int fd, void* buffer, uint32_t size, uint64_t offset, uint32_t* out_count);
int zs_pwrite(int fd, const void* data, uint32_t size, uint64_t offset, uint32_t* out_count);  // flushed
// One gathered write of count buffers laid end to end from offset (at most
// ZS_FILE_MAX_PARTS); flushed like zs_pwrite. *out_count: bytes written.
#define ZS_FILE_MAX_PARTS 64
int zs_pwritev(int fd, const struct iovec* parts, int count, uint64_t offset, uint32_t* out_count);
// The same with each buffer at its own offset (buffers that follow each other
// in the file go in one gathered write), flushed once at the end.
// *out_count: bytes written from the first buffer on before a short write.
int zs_pwritev_at(int fd, const struct iovec* parts, const uint64_t* offsets, int count, uint32_t* out_count);
// Batched flushing for one descriptor: while deferred is 1, zs_write and
// zs_pwrite on fd leave the flush out; the next write made with deferred 0
// flushes every earlier write of the file too (the flush is per file). The
// owner sets it before posting each write and keeps writes to fd in order.
int zs_file_set_flush_deferred(int fd, int deferred);  // ZS_ERR_BAD_ARGUMENT for fd <= 0 or too large
int zs_setfilepos(int fd, uint64_t offset);
int zs_filesize(int fd, uint64_t* out_size);
int zs_truncate_file(int fd, uint64_t size);  // cuts the file at size (or extends it with zeros); flushed
// Grows the file toward target by at most 1 MB per call (one zero byte written at
// the new end); current holds the size reached.
int zs_enlarge_file(int fd, uint64_t target_size, uint64_t* current_size);
// Appends data behind the used part of buffer, writing the buffer out first when
// the data does not fit; the caller writes what is left in the buffer at the end.
int zs_buffered_write(int fd, char* buffer, uint32_t buffer_size, uint32_t* used, const void* data,
                      uint32_t length);

// Paths as a whole.
int zs_path_exists_or_dir(const char* path, int want_dir);  // 1 / 0; a final symbolic link is not followed
int zs_file_exists(const char* path);
int zs_dir_exists(const char* path);
int zs_get_file_stat(const char* path, uint64_t* out_size, uint32_t* out_mtime);  // -1 when missing, ZS_ERR_OUT_OF_RANGE
int zs_delete_file(const char* path);
int zs_rename_file(const char* from, const char* to);  // -1 when the target exists
int zs_move_file(const char* from, const char* to);    // replaces the target; -1 on any failure
int zs_copy_file(const char* from, const char* to);    // -1 on any failure
int zs_mkdir(const char* path);                        // with every missing parent
int zs_ensure_dir(const char* path);
int zs_mkdir_parents(const char* path);                // directory up to the last "/"; ZS_ERR_NO_PARENT_DIR, ZS_ERR_OUT_OF_RANGE
int zs_delete_path(const char* path);                  // a file, or a directory with everything below it
int zs_delete_dir_tree(const char* path);              // 0, 1, 2, or a subdirectory's result + 1
// Lists a directory ("." and ".." skipped). With entries null only the count is
// given; ZS_ERR_CODEC_SHORT when more entries follow than the capacity holds; -1 when it
// cannot be opened.
int zs_enum_dir(const char* dir, zs_dir_entry* entries, uint32_t capacity, uint32_t* out_count);
int zs_get_free_disk(const char* path, uint64_t* out_kb);  // space available to the user, in KB
int zs_check_free_disk(const char* path, uint64_t need_kb);  // ZS_ERR_NO_SPACE below need + the reserve
int zs_test_dir_writable(const char* dir);                   // -1 for null or empty

// Names. A valid file name is non-empty and has none of < > / \ | : " * ? tab CR LF.
int zs_is_valid_file_name(const char* name);
// 1 when a name taken from outside can be joined under a directory as one
// component: non-empty, at most 255 bytes, not "." or "..", no "/" or "\",
// no control byte (below 0x20, or 0x7F).
int zs_is_safe_name_component(const char* name);
