// The stream layer: the descriptor walk, the file descriptor, buffer fills,
// aligned seeks and line splitting.
#include "subtitle/ezv_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

namespace {

// Opens named byte streams and reads them through one buffer. An open walks the descriptor table,
// and the matching row's opener installs the callbacks that later reads, seeks and controls go
// through. Options live in a temporary record that is freed once the opener returns, so an opener
// must copy what it keeps. read_block advances pos past the bytes it reads, while the line
// splitters look ahead with peek and consume by advancing buf_pos; tell and seek depend on the two
// staying in step.
typedef int (*open_fn)(ezv_stream* s, int mode, ezv_stream_options* options, int* file_format);

// The protocols list ends at its first null, so a row has room for two. With option_fields 0 the
// caller's option pairs are not looked at.
struct descriptor {
    const char* info;
    const char* name;
    const char* protocols[3];  // "" stands for any name without "://"
    int option_fields;         // EZV_OPT_* fields of the option record; 0: none
    int options_from_name;
    open_fn open;
};

char* copy_of(const char* text, size_t length) {
    char* copy = static_cast<char*>(malloc(length + 1));
    if (copy) {
        memcpy(copy, text, length);
        copy[length] = 0;
    }
    return copy;
}

// ---- dummy descriptors --------------------------------------------------

int open_dummy(ezv_stream* s, int, ezv_stream_options*, int*) {
    s->type = EZV_STREAM_DUMMY;
    return EZV_STREAM_OPEN_OK;
}

int open_multiple(ezv_stream* s, int, ezv_stream_options*, int* file_format) {
    s->type = EZV_STREAM_MULTIPLE;
    if (file_format) *file_format = EZV_STREAM_FORMAT_MULTIPLE;
    return EZV_STREAM_OPEN_OK;
}

// CUE sheets are not read by this engine: a "cue://" name fails to open.
int open_cue(ezv_stream*, int, ezv_stream_options*, int*) { return EZV_STREAM_OPEN_FAILED; }

// ---- file descriptor ----------------------------------------------------

int file_fill(ezv_stream* s, char* buffer, int n) {
    ssize_t got;
    do {
        got = read(s->fd, buffer, n);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<int>(got) : -1;
}

int file_write(ezv_stream* s, const char* buffer, int n) {
    int done = 0;
    while (done < n) {
        ssize_t put = write(s->fd, buffer + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return -1;
        done += static_cast<int>(put);
    }
    return done;
}

int file_seek(ezv_stream* s, int64_t position) {
    if (lseek(s->fd, position, SEEK_SET) < 0) return 0;
    s->pos = position;
    return 1;
}

int file_control(ezv_stream* s, int command, void* argument) {
    if (command != EZV_STREAM_CTRL_GET_SIZE || !argument) return -1;
    // The size is found by moving to the end, so the old offset is noted first and restored
    // afterwards; otherwise the next read would start there.
    off_t here = lseek(s->fd, 0, SEEK_CUR);
    off_t size = lseek(s->fd, 0, SEEK_END);
    if (here < 0 || size < 0) return -1;
    lseek(s->fd, here, SEEK_SET);
    *static_cast<int64_t*>(argument) = size;
    return 1;
}

int open_file(ezv_stream* s, int mode, ezv_stream_options* options, int*) {
    if (mode != EZV_STREAM_READ && mode != EZV_STREAM_WRITE) return EZV_STREAM_OPEN_UNSUPPORTED;
    const char* path = options->string ? options->string : options->filename;
    if (!path) return EZV_STREAM_OPEN_FAILED;
    int fd;
    if (mode == EZV_STREAM_READ && strcmp(path, "-") == 0) {
        // Standard input is descriptor 0, and the closing code tests for fd > 0, so closing the
        // stream leaves it open.
        fd = STDIN_FILENO;
    } else {
        fd = mode == EZV_STREAM_READ ? open(path, O_RDONLY | O_CLOEXEC)
                                     : open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return EZV_STREAM_OPEN_FAILED;
    }
    s->fd = fd;
    // This seek measures the file and also tells whether it can seek at all. A pipe fails it and
    // becomes a linear stream without a seek callback, its end_pos left at 0.
    off_t size = lseek(fd, 0, SEEK_END);
    if (size >= 0) lseek(fd, 0, SEEK_SET);
    if (size < 0) {
        s->type = EZV_STREAM_LINEAR;
    } else {
        s->seek = file_seek;
        s->end_pos = size;
        s->type = EZV_STREAM_FILE;
    }
    s->fill = file_fill;
    s->write = file_write;
    s->control = file_control;
    s->read_chunk = EZV_STREAM_READ_CHUNK;
    return EZV_STREAM_OPEN_OK;
}

const descriptor descriptors[] = {
    {"Blu-ray", "bd", {"bd", nullptr}, 0, 0, open_dummy},
    {"CUE track", "cue", {"cue", nullptr}, EZV_OPT_STRING, 1, open_cue},
    {"Null stream", "null", {"null", nullptr}, 0, 0, open_dummy},
    {"Multiple files input", "mf", {"mf", nullptr}, 0, 0, open_multiple},
    {"File", "file", {"file", "", nullptr}, EZV_OPT_STRING | EZV_OPT_FILENAME, 1, open_file},
};

int protocol_matches(const char* protocol, const char* name) {
    const char* mark = strstr(name, "://");
    if (!*protocol) return mark == nullptr;
    size_t length = strlen(protocol);
    return mark == name + length && strncasecmp(name, protocol, length) == 0;
}

int set_field(char** field, const char* value, size_t length) {
    free(*field);
    *field = copy_of(value, length);
    return *field != nullptr;
}

// The caller's name/value pairs, for fields the record has.
int apply_options(ezv_stream_options* options, char** pairs) {
    // Runs after the name was parsed, so a pair replaces what the name gave. A pair naming a field
    // the record lacks fails the call.
    for (; pairs && pairs[0]; pairs += 2) {
        const char* value = pairs[1] ? pairs[1] : "";
        char** field = nullptr;
        if (strcmp(pairs[0], "string") == 0 && (options->fields & EZV_OPT_STRING)) field = &options->string;
        if (strcmp(pairs[0], "filename") == 0 && (options->fields & EZV_OPT_FILENAME)) field = &options->filename;
        if (!field || !set_field(field, value, strlen(value))) return 0;
    }
    return 1;
}

// Moves to an aligned position: -1 moved (read forward from here), 1 done
// without moving, 0 failed.
int seek_internal(ezv_stream* s, int64_t position) {
    // Already there, nothing to move. Position 0 is left out because ezv_stream_reset sets pos to
    // 0 without moving the descriptor, so a seek to 0 has to reach the seek callback.
    if (position != 0 && position == s->pos) return -1;
    if (s->type == EZV_STREAM_LINEAR && !s->seek) return position < s->pos ? 1 : -1;
    if (!s->seek || !s->seek(s, position)) return 0;
    return -1;
}

// The read of one block into `buffer` at the stream's position, with the
// retry the layer makes before it calls the stream ended.
int read_block(ezv_stream* s, unsigned char* buffer, int n) {
    char* into = reinterpret_cast<char*>(buffer);
    int got;
    if (s->type == EZV_STREAM_LINEAR && !s->fill) {
        ssize_t r = read(s->fd, into, n);
        got = r > 0 ? static_cast<int>(r) : -1;
    } else {
        got = s->fill ? s->fill(s, into, n) : 0;
    }
    if (got > 0) {
        s->eof = 0;
        s->pos += got;
        return got;
    }
    // No second look in three cases: eof was already set, for instance by the first try, the
    // position equals the known size, or the type says that one empty read is final.
    if (s->eof || (s->end_pos && s->pos == s->end_pos) || s->type == EZV_STREAM_SPECIAL_FINAL) {
        s->eof = 1;
        return 0;
    }
    // A stream that gave nothing may only have stalled: look again once from
    // the same position.
    int64_t at = s->pos;
    // The retry empties the buffer's bounds, which is why peek keeps its own count of unread bytes
    // and sets both again after the call.
    s->buf_pos = s->buf_len = 0;
    if (s->control) s->control(s, EZV_STREAM_CTRL_RESET, nullptr);
    if (seek_internal(s, at) == 0 || s->pos != at) {
        s->eof = 1;
        return 0;
    }
    // Set before the second try so that another empty read stops at the test above instead of
    // recursing again; a read that gives bytes clears it.
    s->eof = 1;
    return read_block(s, buffer, n);
}

// Byte `k` past the unread start, refilling (and keeping the unread bytes)
// when the buffer holds fewer; -1 at the end.
int peek(ezv_stream* s, uint32_t k) {
    // With 1 unread byte and k = 1, the byte moves to the front and up to 2048 bytes are read
    // behind it. Callers ask for k up to 3, so the unread bytes and a fill fit the buffer.
    while (s->buf_len - s->buf_pos <= k) {
        uint32_t unread = s->buf_len - s->buf_pos;
        memmove(s->buffer, s->buffer + s->buf_pos, unread);
        int got = read_block(s, s->buffer + unread, EZV_STREAM_FILL);
        s->buf_pos = 0;
        s->buf_len = unread + (got > 0 ? got : 0);
        // The unread bytes stay valid after a failed refill, so peek(s, 0) can still return a last
        // byte when peek(s, 1) gave -1.
        if (got <= 0) return -1;
    }
    return s->buffer[s->buf_pos + k];
}

// Line feed is the unit 0x000A, stored as 0A 00 in little-endian and 00 0A in big-endian. Mode 0
// must not come here.
int is_line_end(int mode, int first, int second) {
    if (mode == EZV_LINE_UTF16_LE) return (first == 0x0D || first == 0x0A) && second == 0x00;
    return first == 0x00 && (second == 0x0D || second == 0x0A);
}

}  // namespace

ezv_stream* ezv_stream_open(const char* name, char** options, int* file_format) {
    if (file_format && *file_format != EZV_STREAM_FORMAT_KEEP) *file_format = 0;
    return ezv_stream_open_full(name, EZV_STREAM_READ, options, file_format);
}

// The caller owns the result and ends it with ezv_stream_close. A row that cannot take the
// options, or answers unsupported, leaves the name to later rows; any other refusal gives NULL at
// once.
ezv_stream* ezv_stream_open_full(const char* name, int mode, char** options, int* file_format) {
    if (!name) return nullptr;
    for (const descriptor& d : descriptors) {
        for (const char* const* protocol = d.protocols; *protocol; ++protocol) {
            if (!protocol_matches(*protocol, name)) continue;
            ezv_stream_options record = {};
            record.fields = d.option_fields;
            if (d.option_fields) {
                if ((d.options_from_name && !ezv_stream_options_from_name(&record, name)) ||
                    !apply_options(&record, options)) {
                    ezv_stream_options_free(&record);
                    break;  // this descriptor cannot take the name
                }
            }
            ezv_stream* s = static_cast<ezv_stream*>(calloc(1, sizeof(ezv_stream)));
            char* copy = copy_of(name, strlen(name));
            if (!s || !copy) {
                free(s);
                free(copy);
                ezv_stream_options_free(&record);
                return nullptr;
            }
            // The zeroed record leaves the callbacks NULL until the opener sets them. fd and type
            // need explicit values because 0 would mean standard input and a seekable file.
            s->fd = EZV_STREAM_UNSET;
            s->type = EZV_STREAM_UNSET;
            s->name = copy;
            s->mode = mode;
            s->flags = mode;
            int result = d.open(s, mode, &record, file_format);
            ezv_stream_options_free(&record);
            if (result == EZV_STREAM_OPEN_OK) {
                if (s->seek)
                    s->flags |= EZV_STREAM_SEEKABLE;
                else
                    s->flags &= ~EZV_STREAM_SEEKABLE;
                return s;
            }
            if (s->fd > 0) close(s->fd);
            free(s->name);
            free(s);
            if (result != EZV_STREAM_OPEN_UNSUPPORTED) return nullptr;
            break;
        }
    }
    return nullptr;
}

void ezv_stream_close(ezv_stream* s) {
    if (!s) return;
    if (s->close) s->close(s);
    if (s->fd > 0) close(s->fd);
    free(s->name);
    free(s);
}

int ezv_stream_fill_buffer(ezv_stream* s) {
    int got = read_block(s, s->buffer, EZV_STREAM_FILL);
    if (got <= 0) return 0;
    s->buf_pos = 0;
    s->buf_len = got;
    return got;
}

// Goes to the aligned block, then fills until the target lies inside the buffer. Seeking to 5000
// gives block 4096 and within 904; after one full fill buf_pos is 904 and pos 6144. A failed seek
// loses the unread bytes too.
int ezv_stream_seek(ezv_stream* s, int64_t pos) {
    s->buf_pos = s->buf_len = 0;
    if (s->mode == EZV_STREAM_WRITE) return s->seek && s->seek(s, pos) ? 1 : 0;
    if (pos < 0) return 0;
    // The mask clears the low 11 bits, which works because EZV_STREAM_FILL is a power of two; a
    // sector size need not be one, so it divides instead.
    int64_t block = s->sector_size > 0 ? pos / s->sector_size * s->sector_size
                                       : pos & ~static_cast<int64_t>(EZV_STREAM_FILL - 1);
    int64_t within = pos - block;
    int moved = seek_internal(s, block);
    if (moved >= 0) return moved;
    while (s->pos < block) {
        if (ezv_stream_fill_buffer(s) <= 0) break;
    }
    while (within >= 0 && ezv_stream_fill_buffer(s) > 0) {
        // Equality is allowed, so the end itself can be a target: in a file of 5000 bytes, a seek
        // to 5000 fills 904 bytes and sets buf_pos to 904.
        if (within <= s->buf_len) {
            s->buf_pos = static_cast<uint32_t>(within);
            return 1;
        }
        within -= s->buf_len;
    }
    return 0;
}

// pos lies past the buffer, so its length is taken off and the consumed part added: 6144 - 2048 +
// 904 = 5000.
int64_t ezv_stream_tell(const ezv_stream* s) { return s->pos - s->buf_len + s->buf_pos; }

void ezv_stream_reset(ezv_stream* s) {
    if (s->eof) {
        s->pos = 0;
        s->buf_pos = s->buf_len = 0;
        s->eof = 0;
    }
    if (s->control) s->control(s, EZV_STREAM_CTRL_RESET, nullptr);
}

char* ezv_stream_read_line(ezv_stream* s, char* line, int size, int mode) {
    if (!s || !line || size < 1) return nullptr;
    int kept = 0;
    int copied = 0;
    auto keep = [&](int c) {
        // One byte is kept back for the final zero. copied is set even for a dropped byte, so an
        // overlong line still gives a string and not NULL.
        if (kept < size - 1) line[kept++] = static_cast<char>(c);
        copied = 1;
    };
    for (;;) {
        int c = peek(s, 0);
        if (c < 0) break;
        if (mode == EZV_LINE_UTF16_LE || mode == EZV_LINE_UTF16_BE) {
            // The pair is looked for at every byte, not at unit boundaries.
            int next = peek(s, 1);
            if (next >= 0 && is_line_end(mode, c, next)) {
                keep(c);
                keep(next);
                s->buf_pos += 2;
                // Carriage return and line feed count as one end; without this look ahead the line
                // feed would come back as an empty line of its own.
                if (mode == EZV_LINE_UTF16_LE && c == 0x0D && peek(s, 0) == 0x0A && peek(s, 1) == 0x00) {
                    keep(0x0A);
                    keep(0x00);
                    s->buf_pos += 2;
                }
                break;
            }
        }
        keep(c);
        s->buf_pos += 1;
        if (mode == EZV_LINE_LF && c == 0x0A) break;
    }
    if (!copied) return nullptr;
    line[kept] = 0;
    return line;
}

// A character as UTF-8 into out (room 4); its length.
static int put_utf8(uint32_t code, unsigned char* out) {
    if (code < 0x80) {
        out[0] = static_cast<unsigned char>(code);
        return 1;
    }
    // The lead byte holds the top bits and each further byte six more: U+00E9 becomes C3 A9, and
    // in the next case U+20AC becomes E2 82 AC.
    if (code < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | code >> 6);
        out[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | code >> 12);
        out[1] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | code >> 18);
    out[1] = static_cast<unsigned char>(0x80 | (code >> 12 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 4;
}

// Each pass decodes one character, consumes it, then stores it if it fits. The end character is
// consumed even when the room has run out, so the next call starts behind it.
char* ezv_stream_read_until(ezv_stream* s, char* piece, int size, char end, int mode) {
    if (!s || !piece || size < 1) return nullptr;
    // The 16-bit unit `k` units past the unread start, -1 when the stream ends first.
    auto unit_at = [&](uint32_t k) -> int {
        int a = peek(s, 2 * k);
        int b = a < 0 ? -1 : peek(s, 2 * k + 1);
        if (b < 0) return -1;
        return mode == EZV_LINE_UTF16_LE ? a | b << 8 : a << 8 | b;
    };
    int kept = 0;
    int read = 0;
    int full = 0;
    for (;;) {
        uint32_t code;
        int taken;
        if (mode == EZV_LINE_LF) {
            int c = peek(s, 0);
            if (c < 0) break;
            code = static_cast<uint32_t>(c);
            taken = 1;
        } else {
            int u = unit_at(0);
            if (u < 0) {
                if (peek(s, 0) >= 0) s->buf_pos += 1;  // an odd last byte
                break;
            }
            code = static_cast<uint32_t>(u);
            taken = 2;
            if (u >= 0xD800 && u < 0xDC00) {
                int low = unit_at(1);
                if (low >= 0xDC00 && low < 0xE000) {
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
                    taken = 4;
                } else {
                    // taken stays 2, so the unit after a lone high surrogate is decoded on its own
                    // in the next pass.
                    code = 0xFFFD;
                }
            } else if (u >= 0xDC00 && u < 0xE000) {
                code = 0xFFFD;
            }
        }
        s->buf_pos += taken;
        read = 1;
        unsigned char bytes[4];
        int length = mode == EZV_LINE_LF ? (bytes[0] = static_cast<unsigned char>(code), 1) : put_utf8(code, bytes);
        // With size 4 and 2 bytes kept, a three-byte character does not fit. full then keeps out
        // later, shorter characters too, so the piece has no gap in its middle.
        if (!full && kept + length <= size - 1) {
            memcpy(piece + kept, bytes, length);
            kept += length;
        } else {
            full = 1;  // later characters are skipped, never split
        }
        // The cast keeps an end character above 0x7F from turning negative where char is signed
        // and then matching nothing.
        if (code == static_cast<unsigned char>(end)) break;
    }
    if (!read) return nullptr;
    piece[kept] = 0;
    return piece;
}

int ezv_stream_options_from_name(ezv_stream_options* options, const char* name) {
    const char* mark = strstr(name, "://");
    if (!mark) {
        if (!(options->fields & EZV_OPT_FILENAME)) return 0;
        return set_field(&options->filename, name, strlen(name));
    }
    const char* rest = mark + 3;
    if ((options->fields & EZV_OPT_STRING) && *rest) return set_field(&options->string, rest, strlen(rest));
    // protocol://[username[:password]@]hostname[:port][/path]
    int filled = 0;
    if (options->fields & EZV_OPT_PROTOCOL) {
        if (!set_field(&options->protocol, name, mark - name)) return 0;
        filled = 1;
    }
    const char* path = strchr(rest, '/');
    const char* authority_end = path ? path : rest + strlen(rest);
    const char* host = rest;
    // Looked for only before the first slash, so an @ in the path is not taken for the end of user
    // data.
    const char* at = static_cast<const char*>(memchr(rest, '@', authority_end - rest));
    if (at) {
        const char* colon = static_cast<const char*>(memchr(rest, ':', at - rest));
        const char* user_end = colon ? colon : at;
        if (options->fields & EZV_OPT_USERNAME) {
            if (!set_field(&options->username, rest, user_end - rest)) return 0;
            filled = 1;
        }
        if (colon && (options->fields & EZV_OPT_PASSWORD)) {
            if (!set_field(&options->password, colon + 1, at - colon - 1)) return 0;
            filled = 1;
        }
        host = at + 1;
    }
    const char* host_end = authority_end;
    const char* port = nullptr;
    // A bracketed host may hold colons, so the port is looked for behind the bracket: "[::1]:80"
    // gives hostname "[::1]", brackets kept, and port 80.
    if (*host == '[') {
        const char* close = static_cast<const char*>(memchr(host, ']', authority_end - host));
        if (close) {
            host_end = close + 1;
            if (host_end < authority_end && *host_end == ':') port = host_end + 1;
        }
    } else {
        const char* colon = static_cast<const char*>(memchr(host, ':', authority_end - host));
        if (colon) {
            host_end = colon;
            port = colon + 1;
        }
    }
    if ((options->fields & EZV_OPT_HOSTNAME) && host_end > host) {
        if (!set_field(&options->hostname, host, host_end - host)) return 0;
        filled = 1;
    }
    if (port && (options->fields & EZV_OPT_PORT)) {
        options->port = atoi(port);
        filled = 1;
    }
    if (path && (options->fields & EZV_OPT_FILENAME)) {
        // Decoding never makes the text longer, so the path's own length is enough.
        char* unescaped = static_cast<char*>(malloc(strlen(path) + 1));
        if (!unescaped) return 0;
        ezv_stream_unescape(unescaped, path);
        free(options->filename);
        options->filename = unescaped;
        filled = 1;
    }
    return filled;
}

void ezv_stream_options_free(ezv_stream_options* options) {
    free(options->string);
    free(options->filename);
    free(options->protocol);
    free(options->username);
    free(options->password);
    free(options->hostname);
    // fields outlives the clearing, so the record can be filled again, and the NULL pointers make
    // a second free harmless.
    int fields = options->fields;
    memset(options, 0, sizeof(*options));
    options->fields = fields;
}

void ezv_stream_unescape(char* out, const char* text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    while (*text) {
        // An incomplete or invalid sequence such as "%2" or "%zz" is copied as it is; "%41"
        // becomes 4 * 16 + 1 = 65, an A.
        if (text[0] == '%' && text[1] && text[2] && hex(text[1]) >= 0 && hex(text[2]) >= 0) {
            *out++ = static_cast<char>(hex(text[1]) * 16 + hex(text[2]));
            text += 3;
        } else {
            *out++ = *text++;
        }
    }
    *out = 0;
}
