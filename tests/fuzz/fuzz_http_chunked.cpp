// A chunked body arriving in pieces: the first byte sets the piece length,
// the second the receive buffer's size.
#include <cstddef>

#include "kernel/pipes/dk_http_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t piece = data[0] % 32 + 1;
    static uint8_t buffer[256];
    const uint32_t wanted = data[1] % sizeof buffer + 1;
    data += 2;
    size -= 2;
    DK_HTTP_CHUNK_STATE* state = nullptr;
    if (dk_http_chunk_state_create(&state) != 0) return 0;
    DK_HTTP_CHUNK_TARGET target{buffer, wanted, 0, UINT64_MAX, 0};
    for (size_t at = 0; at < size;) {
        const uint32_t n = static_cast<uint32_t>(size - at < piece ? size - at : piece);
        if (dk_http_chunk_decode(state, &target, data + at, n) != 0) break;
        at += n;
        if (target.filled == target.wanted) target.filled = 0;  // the pipe hands the buffer on
        dk_http_chunk_flush_hold(state, &target);
    }
    dk_http_chunk_state_destroy(state);
    return 0;
}
