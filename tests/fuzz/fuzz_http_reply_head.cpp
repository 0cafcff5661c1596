// HTTP reply heads as a server may send them, then the prefix discard a
// pipe applies to bytes before "HTTP/".
#include <cstring>

#include "kernel/pipes/dk_http_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char buffer[16385];
    if (size >= sizeof buffer) return 0;
    DK_HTTP_RESPONSE_HEADER h;
    std::memset(&h, 0, sizeof h);
    dk_http_response_reset(&h);
    std::memcpy(buffer, data, size);
    buffer[size] = '\0';
    h.text = buffer;
    h.capacity = sizeof buffer;
    h.length = static_cast<uint32_t>(size);
    if (dk_http_parse_response(&h) != 0) dk_http_response_discard_prefix(&h);
    return 0;
}
