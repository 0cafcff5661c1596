// The member client's replies: the binary login, user, ping and server
// replies, the "k=v&" VIP reply and the JSON rights reply.
#include <cstddef>
#include <cstdint>

#include "manager/em_member.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    em_member_parse_all(data, static_cast<uint32_t>(size));
    return 0;
}
