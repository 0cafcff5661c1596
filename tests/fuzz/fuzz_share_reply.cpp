// The share module's inputs from the network: a found host's description,
// and a host's file list through the module's XML slots as a fetched reply
// is read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "iVistelLogic/Share/CShare.h"

namespace {
const char kHost[] = "&PC;file_num=4;peer_id=P1;ip=10.0.0.5;tcp_port=1562;udp_port=1563;peer_capability=7;password=0";

void found(const char* description, size_t length) {
    DK_LAN_FOUND_HOST host = {};
    std::memcpy(host.cookie, description, std::min(length, sizeof host.cookie - 1));
    CShare::OnHostFound(&host);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CShare* share = new CShare();
    const std::string text(reinterpret_cast<const char*>(data), size);
    _ShareHostType parsed;
    CShare::ParseHostDescription(text.c_str(), &parsed);
    share->clearHostList();
    found(text.data(), text.size());
    found(kHost, sizeof kHost - 1);

    _SHARE_FETCH_PARAM fetch;
    fetch.purpose = SHARE_FETCH_FILE_LIST;
    fetch.target = share;
    fetch.request.ip = "10.0.0.5";
    fetch.request.mode = size > 0 ? data[0] % 3 : 0;
    fetch.dir = fuzz::scratch_dir() + "/";
    fetch.name = "filelist.xml";
    fuzz::write_file(fetch.name, data, size);
    share->handleRequestFileDown(&fetch);
    return 0;
}
