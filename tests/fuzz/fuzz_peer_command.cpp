// Peer commands as a peer sends them: every parser, and the walk over a
// range list's entries.
#include <cstddef>
#include "p2p/dk_p2p_cmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const int32_t length = static_cast<int32_t>(size);
    DK_P2P_CMD_HEADER header;
    dk_p2p_parse_header(data, length, &header);
    DK_P2P_HANDSHAKE handshake;
    dk_p2p_parse_handshake(data, length, &handshake);
    DK_P2P_HANDSHAKE_RESP resp;
    dk_p2p_parse_handshake_resp(data, length, &resp);
    DK_P2P_DATA piece;
    dk_p2p_parse_data(data, length, &piece);
    DK_P2P_CANCEL cancel;
    dk_p2p_parse_cancel(data, length, &cancel);
    DK_P2P_RANGE_LIST list;
    if (dk_p2p_parse_range_list(data, length, &list) == 0) {
        uint64_t start = 0, bytes = 0;
        for (int i = 0; i < 100000 && dk_p2p_range_list_next(&list, &start, &bytes) == 0; ++i) {
        }
    }
    return 0;
}
