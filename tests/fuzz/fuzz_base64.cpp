// Base64 and base32 texts decoded into a buffer that may be too small.
#include <cstring>

#include "platform/zs_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    static char text[4097];
    const uint32_t room = data[0];
    std::memcpy(text, data + 1, size - 1);
    text[size - 1] = '\0';
    static uint8_t out[4096];
    uint32_t length = 0;
    zs_base64_decode(text, out, room, &length);
    zs_base32_decode(text, static_cast<uint32_t>(size - 1), out, room);
    return 0;
}
