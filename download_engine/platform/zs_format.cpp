/*
 * Turns a format and its arguments into bounded, terminated text in one pass, with every
 * conversion appending to a shared output state that tracks how much room is left. The other entry
 * points are wrappers around zs_vsnprintf; those that print to a descriptor build the text in a
 * stack buffer and write it from there. The length returned is what was really stored, not what
 * the full text would have needed as with the standard snprintf, so a cut cannot be detected by
 * comparing it with the size.
 */
#include "platform/zs_format.h"

#include <unistd.h>

#include "platform/zs_number.h"

namespace {

// Output state of one formatting run: the text so far and the bytes left,
// the terminator included.
struct format_output {
    char* buffer;
    uint32_t size;
    uint32_t written;

    uint32_t room() const { return size - written; }
    // Keeps one byte free for the terminator: with size 4, three characters are stored and further
    // ones are dropped.
    void put(char c) {
        if (written + 1 < size) buffer[written++] = c;
    }
};

void put_text(format_output* out, const char* text) {
    if (!text) return;
    while (*text && out->written + 1 < out->size) out->buffer[out->written++] = *text++;
}

// Numbers go straight into the room left, which cuts them to their lowest
// digits when they do not fit.
int put_unsigned(format_output* out, uint64_t value, uint32_t base) {
    // The converter reports no length, so written is moved up by scanning to the terminator it
    // leaves behind the digits.
    int result = zs_u64toa(value, out->buffer + out->written, out->room(), base);
    while (out->buffer[out->written] != '\0') ++out->written;
    return result;
}

int put_signed(format_output* out, int64_t value) {
    int result = zs_i64toa(value, out->buffer + out->written, out->room(), 10);
    while (out->buffer[out->written] != '\0') ++out->written;
    return result;
}

}  // namespace

// A null buffer or zero size gives 0 with nothing written, and a null format gives empty text.
// With size 6, "ab%sz" and "cdefg", the result is "abcde" and the return value 5.
int zs_vsnprintf(char* buffer, uint32_t size, const char* format, va_list args) {
    if (!buffer || size == 0) return 0;
    buffer[size - 1] = '\0';
    buffer[0] = '\0';
    if (!format) return 0;
    format_output out{buffer, size, 0};
    const char* p = format;
    while (*p && out.written + 1 < size) {
        if (*p != '%') {
            out.put(*p++);
            continue;
        }
        int result = 0;
        const char* conversion = p + 1;
        switch (*conversion) {
        case 'd':
            result = put_signed(&out, va_arg(args, int));
            p = conversion + 1;
            break;
        case 'u':
            result = put_unsigned(&out, va_arg(args, unsigned int), 10);
            p = conversion + 1;
            break;
        case 'x':
        case 'X':
            result = put_unsigned(&out, va_arg(args, unsigned int), 16);
            p = conversion + 1;
            break;
        case 's':
            put_text(&out, va_arg(args, const char*));
            p = conversion + 1;
            break;
        case 'l':
            // %ld and %lu take a long but print it as a 32-bit value.
            if (conversion[1] == 'd') {
                // Where long has 64 bits, 4294967297 therefore prints as 1.
                result = put_signed(&out, static_cast<int32_t>(va_arg(args, long)));
                p = conversion + 2;
            } else if (conversion[1] == 'u') {
                result = put_unsigned(&out, static_cast<uint32_t>(va_arg(args, unsigned long)), 10);
                p = conversion + 2;
            } else if (conversion[1] == 'l' && conversion[2] == 'd') {
                result = put_signed(&out, va_arg(args, long long));
                p = conversion + 3;
            } else if (conversion[1] == 'l' && conversion[2] == 'u') {
                result = put_unsigned(&out, va_arg(args, unsigned long long), 10);
                p = conversion + 3;
            } else {
                // For "%lx" the text comes out as it stands and its argument is not consumed.
                out.put('%');
                p = conversion;
            }
            break;
        // A width ends up here too: "%5d" prints literally and takes no argument, so a later "%d"
        // would print the value meant for it.
        default:
            // Not a conversion: one percent sign, and the next character is
            // read again on its own (a second "%" starts a new conversion).
            out.put('%');
            p = conversion;
            break;
        }
        // A failed number conversion ends the run: the text so far stays terminated, and the
        // caller gets the converter's code in place of a length.
        if (result != 0) {
            out.buffer[out.written] = '\0';
            return result;
        }
    }
    buffer[out.written] = '\0';
    return static_cast<int>(out.written);
}

int zs_snprintf(char* buffer, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = zs_vsnprintf(buffer, size, format, args);
    va_end(args);
    return length;
}

int zs_vfdprintf(int fd, const char* format, va_list args) {
    // Longer text is cut to 511 characters.
    char text[512];
    int length = zs_vsnprintf(text, sizeof text, format, args);
    if (length <= 0) return length;
    ssize_t done = write(fd, text, static_cast<size_t>(length));
    // A failed write counts as 0 characters, and a short write is reported as it is, without
    // another attempt for the rest.
    return done < 0 ? 0 : static_cast<int>(done);
}

int zs_fdprintf(int fd, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = zs_vfdprintf(fd, format, args);
    va_end(args);
    return length;
}

int zs_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = zs_vfdprintf(STDOUT_FILENO, format, args);
    va_end(args);
    return length;
}
