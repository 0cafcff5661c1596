// Reliable-UDP datagrams: the connection request every datagram may be.
#include <cstddef>
#include "p2p/dk_rudp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DK_RUDP_SYN syn;
    dk_rudp_parse_syn(data, static_cast<uint32_t>(size), &syn);
    return 0;
}
