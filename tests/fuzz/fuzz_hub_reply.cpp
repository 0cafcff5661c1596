// Hub replies as they arrive after the HTTP head, to a request of each kind
// (the first byte chooses it): framing, decryption, dispatch and the reply
// handlers with callbacks of the request's own type.
#include <cstddef>
#include <vector>

#include "p2p/dk_hub_client.h"
#include "p2p/dk_hub_cmd.h"
#include "p2p/dk_hub_query.h"

namespace {
int on_shub(void*, int32_t, int32_t, uint32_t, uint32_t, const uint8_t*, const uint8_t*, int32_t, const uint8_t*,
            int32_t, int32_t, uint8_t, const char*, int32_t) {
    return 0;
}
int on_phub(void*, int32_t, int32_t, int32_t) { return 0; }
int on_tracker(void*, int32_t, int32_t, int32_t, int32_t) { return 0; }
int on_server(void*, const char*, int32_t, const char*, int32_t, int32_t, int32_t) { return 0; }
int on_peer(void*, const char*, const uint8_t*, uint32_t, uint32_t, uint8_t, uint32_t, uint16_t, uint16_t, uint8_t,
            uint8_t) {
    return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = [] {
        dk_hub_query_install_handlers();
        dk_res_query_set_res_callbacks(on_server, on_peer);
        return true;
    }();
    (void)installed;
    if (size < 1 || size > DK_HUB_MAX_REPLY) return 0;
    struct Kind {
        int32_t hub_type, command;
        dk_hub_any_callback callback;
    };
    const Kind kinds[] = {
        {DK_HUB_TYPE_SHUB, DK_HUB_CMD_SHUB_QUERY, reinterpret_cast<dk_hub_any_callback>(on_shub)},
        {DK_HUB_TYPE_PHUB, DK_HUB_CMD_PHUB_QUERY, reinterpret_cast<dk_hub_any_callback>(on_phub)},
        {DK_HUB_TYPE_PARTNER_CDN, DK_HUB_CMD_PHUB_QUERY, reinterpret_cast<dk_hub_any_callback>(on_phub)},
        {DK_HUB_TYPE_TRACKER, DK_HUB_CMD_TRACKER_QUERY, reinterpret_cast<dk_hub_any_callback>(on_tracker)},
    };
    const Kind& kind = kinds[data[0] % 4];
    std::vector<uint8_t> reply(data + 1, data + size);
    int32_t missing = 0;
    if (reply.empty() || dk_hub_check_reply_frame(reply.data(), static_cast<int32_t>(reply.size()), 0, &missing) != 0)
        return 0;
    // The sequence of the request is the reply's own, so that the handlers run.
    const uint32_t sequence = reply.size() >= 8 ? static_cast<uint32_t>(reply[4] | reply[5] << 8 | reply[6] << 16 |
                                                                        static_cast<uint32_t>(reply[7]) << 24)
                                                : 0;
    int user = 0;
    DK_HUB_REQUEST request{nullptr, 0, kind.callback, &user, kind.command, 0, sequence};
    dk_hub_dispatch_reply(reply.data(), static_cast<int32_t>(reply.size()), kind.hub_type, &request);
    return 0;
}
