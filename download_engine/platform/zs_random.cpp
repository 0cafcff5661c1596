#include "platform/zs_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "platform/zs_result.h"

void zs_srand(uint32_t seed) { srand(seed); }

int zs_rand() { return rand(); }

int zs_random_bytes(void* out, uint32_t length) {
    if (out == nullptr && length != 0) return ZS_ERR_BAD_ARGUMENT;
    uint8_t* bytes = static_cast<uint8_t*>(out);
    while (length > 0) {
        ssize_t got = getrandom(bytes, length, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += got;
        length -= static_cast<uint32_t>(got);
    }
    return 0;
}

uint32_t zs_random_u32() {
    uint32_t value = 0;
    zs_random_bytes(&value, sizeof(value));
    return value;
}
