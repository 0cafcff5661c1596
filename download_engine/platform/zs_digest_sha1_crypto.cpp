// SHA-1 on the system crypto library: its SHA-1 uses the processor's SHA
// instructions where there are any, several times the speed of the portable
// reference in zs_digest.cpp. The context keeps the library's state in place,
// so hashing allocates nothing.
#define OPENSSL_SUPPRESS_DEPRECATED  // the plain SHA1_* calls: no allocation per context
#include <openssl/sha.h>

#include <new>

#include "platform/zs_digest.h"
#include "platform/zs_result.h"

static_assert(sizeof(SHA_CTX) <= sizeof(zs_sha1_ctx::opaque), "zs_sha1_ctx too small for the library's state");
static_assert(alignof(SHA_CTX) <= 8, "zs_sha1_ctx under-aligned for the library's state");

namespace {

SHA_CTX* state_of(zs_sha1_ctx* ctx) { return reinterpret_cast<SHA_CTX*>(ctx->opaque); }

}  // namespace

int zs_sha1_init(zs_sha1_ctx* ctx) {
    if (ctx == nullptr) return ZS_ERR_BAD_ARGUMENT;
    SHA1_Init(new (ctx->opaque) SHA_CTX);
    return ZS_OK;
}

int zs_sha1_update(zs_sha1_ctx* ctx, const uint8_t* data, uint32_t length) {
    if (ctx == nullptr || (data == nullptr && length != 0)) return ZS_ERR_BAD_ARGUMENT;
    if (length != 0) SHA1_Update(state_of(ctx), data, length);
    return ZS_OK;
}

int zs_sha1_final(zs_sha1_ctx* ctx, uint8_t digest[20]) {
    if (ctx == nullptr || digest == nullptr) return ZS_ERR_BAD_ARGUMENT;
    SHA1_Final(digest, state_of(ctx));
    return zs_sha1_init(ctx);
}
