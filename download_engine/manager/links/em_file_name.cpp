/*
 * Scans a name byte by byte and refuses it at the first byte that a single path component may not
 * hold.
 */
#include "manager/links/em_file_name.h"

#include <cstring>

int em_is_safe_file_name(const char* name) {
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
    for (const char* c = name; *c != '\0'; ++c) {
        // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and fail
        // the test against 0x20.
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\') return 0;
    }
    return 1;
}
