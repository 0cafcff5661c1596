// Reliable-UDP datagrams of every type as the transport hands them over: the
// connection request on its own, then the layer's handler with no connection
// open (a datagram for no connection must be read and dropped).
#include <cstddef>
#include <cstring>
#include <vector>

#include "p2p/dk_rudp.h"
#include "platform/zs_memory.h"
#include "platform/zs_settings.h"

namespace {
int io_send(uint8_t* buffer, uint32_t, uint32_t, uint16_t) { return zs_free(buffer); }
int io_release(uint8_t* buffer) { return zs_free(buffer); }
int io_buffers_low() { return 0; }
const DK_RUDP_IO kIo = {io_send, io_release, io_buffers_low, nullptr};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        zs_settings_init();
        dk_rudp_set_io(&kIo);
        return dk_rudp_init() == 0;
    }();
    if (size > 65536) return 0;
    DK_RUDP_SYN syn;
    dk_rudp_parse_syn(data, static_cast<uint32_t>(size), &syn);
    if (!ready) return 0;
    std::vector<uint8_t> datagram(data, data + size);
    int keep = 0;
    dk_rudp_handle_datagram(datagram.data(), static_cast<uint32_t>(size), 0x0100007F, 4000, &keep);
    return 0;
}
