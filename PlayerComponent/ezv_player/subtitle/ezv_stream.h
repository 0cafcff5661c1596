// The buffered byte stream the text subtitle readers read their files
// through. A name chooses a descriptor by its protocol prefix ("file" also
// takes any name without "://"); the stream keeps a read buffer filled in
// blocks of EZV_STREAM_FILL bytes, seeks by aligned blocks and splits lines
// in the three line-end modes of the readers.
#pragma once

#include <stdint.h>

enum {
    EZV_STREAM_BUFFER_SIZE = 8192,  // room of the read buffer
    EZV_STREAM_FILL = 2048,         // bytes asked for by one fill; seeks align to it
    EZV_STREAM_READ_CHUNK = 65536,  // read chunk of a file
};

// Stream types.
enum {
    EZV_STREAM_FILE = 0,       // seekable
    EZV_STREAM_LINEAR = 2,     // forward seeks only, by reading
    EZV_STREAM_SPECIAL = 8,
    EZV_STREAM_SPECIAL_FINAL = 9,  // special kind whose first empty read is the end
    EZV_STREAM_DUMMY = -1,     // opened, holds nothing
    EZV_STREAM_MULTIPLE = 18,  // multiple-file input
    EZV_STREAM_UNSET = -2,     // type and descriptor of a new record
};

// Open modes and the seek bits of `flags`.
enum {
    EZV_STREAM_READ = 0,
    EZV_STREAM_WRITE = 1,
    EZV_STREAM_SEEK_BACK = 2,
    EZV_STREAM_SEEK_FORWARD = 4,
    EZV_STREAM_SEEKABLE = EZV_STREAM_SEEK_BACK | EZV_STREAM_SEEK_FORWARD,
};

// Control commands (a control answers 1 done, -1 unsupported).
enum {
    EZV_STREAM_CTRL_RESET = 0,
    EZV_STREAM_CTRL_GET_SIZE = 7,  // argument: int64_t* receiving the size
};

// Descriptor open results.
enum {
    EZV_STREAM_OPEN_FAILED = 0,
    EZV_STREAM_OPEN_OK = 1,
    EZV_STREAM_OPEN_UNSUPPORTED = -1,  // the next descriptor may try the name
};

// File format a caller hands in and keeps; multiple-file input sets its own.
enum {
    EZV_STREAM_FORMAT_KEEP = 0x20000,
    EZV_STREAM_FORMAT_MULTIPLE = 16,
};

// Line-end modes of ezv_stream_read_line.
enum {
    EZV_LINE_LF = 0,        // ends after 0x0A
    EZV_LINE_UTF16_LE = 1,  // ends after 0D 00 or 0A 00; 0D 00 0A 00 is one end
    EZV_LINE_UTF16_BE = 2,  // ends after 00 0D or 00 0A
};

typedef struct ezv_stream ezv_stream;
struct ezv_stream {
    int (*fill)(ezv_stream* s, char* buffer, int n);          // > 0 bytes read, <= 0 none
    int (*write)(ezv_stream* s, const char* buffer, int n);   // n, or -1
    int (*seek)(ezv_stream* s, int64_t position);             // nonzero on success
    int (*control)(ezv_stream* s, int command, void* argument);
    void (*close)(ezv_stream* s);
    int32_t fd;           // open descriptor, EZV_STREAM_UNSET when none
    int32_t type;         // EZV_STREAM_* type
    int32_t flags;        // open mode in the low bit, EZV_STREAM_SEEK_* bits
    int32_t sector_size;  // seek alignment; 0: EZV_STREAM_FILL
    int32_t read_chunk;
    uint32_t buf_pos;     // the unread part of the buffer is [buf_pos, buf_len)
    uint32_t buf_len;
    int64_t pos;          // offset just past the buffer's content
    int64_t start_pos;
    int64_t end_pos;      // 0: unknown
    int32_t eof;          // set once a read found the end
    int32_t mode;         // EZV_STREAM_READ or EZV_STREAM_WRITE
    void* priv;           // descriptor's own state (none here)
    void* cache;          // not used
    char* name;           // copy of the name that was opened
    void* capture;        // never set
    unsigned char buffer[EZV_STREAM_BUFFER_SIZE];
};

// Fields that descriptors' option records may have, filled from a name.
enum {
    EZV_OPT_STRING = 1 << 0,  // everything after "://"
    EZV_OPT_FILENAME = 1 << 1,
    EZV_OPT_PROTOCOL = 1 << 2,
    EZV_OPT_USERNAME = 1 << 3,
    EZV_OPT_PASSWORD = 1 << 4,
    EZV_OPT_HOSTNAME = 1 << 5,
    EZV_OPT_PORT = 1 << 6,
};

typedef struct ezv_stream_options {
    int fields;  // EZV_OPT_* bits: which fields this record has
    char* string;
    char* filename;
    char* protocol;
    char* username;
    char* password;
    char* hostname;
    int port;  // 0: not given
} ezv_stream_options;

// Opens a name for reading; `file_format` (may be NULL) is set to 0 unless it
// holds EZV_STREAM_FORMAT_KEEP. `options` are name/value pairs ending in a
// NULL name (NULL: none). NULL when no descriptor opens the name.
ezv_stream* ezv_stream_open(const char* name, char** options, int* file_format);
ezv_stream* ezv_stream_open_full(const char* name, int mode, char** options, int* file_format);
void ezv_stream_close(ezv_stream* s);

// Refills the buffer from the stream's position: bytes read, 0 at the end.
int ezv_stream_fill_buffer(ezv_stream* s);
// Positions the stream at `pos`: 1 when positioned, 0 when not (past the end).
int ezv_stream_seek(ezv_stream* s, int64_t pos);
// Offset of the next unread byte.
int64_t ezv_stream_tell(const ezv_stream* s);
// Clears the end-of-stream state (when it was set: buffer emptied and
// position 0, so that a seek to 0 reads again) and sends the reset control.
void ezv_stream_reset(ezv_stream* s);

// Copies the next line, line end included, into `line` (room `size`): at
// most size - 1 bytes are kept and NUL-terminated, the rest of a longer line
// is skipped. NULL at the end of the stream with nothing copied.
char* ezv_stream_read_line(ezv_stream* s, char* line, int size, int mode);
// Copies bytes up to and including `end` (mode 0), or 16-bit units up to and
// including the unit `end` converted to UTF-8 (modes 1 and 2), into `piece`
// (room `size`, NUL-terminated; the rest of a longer piece is skipped). NULL
// at the end of the stream with nothing read.
char* ezv_stream_read_until(ezv_stream* s, char* piece, int size, char end, int mode);

// Fills the fields the record has from a name (a name without "://" is the
// file name; otherwise the text after "://", or the parts of a URL, with
// %XX sequences of the path unescaped). 1 on success, 0 when the record has
// no field the name can fill. Strings are the record's; free them with
// ezv_stream_options_free.
int ezv_stream_options_from_name(ezv_stream_options* options, const char* name);
void ezv_stream_options_free(ezv_stream_options* options);
// Copies `text` with %XX sequences (either case) decoded; anything else as it is.
void ezv_stream_unescape(char* out, const char* text);
