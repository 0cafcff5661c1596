// The local library's task records (the node data of local_task_info.dat):
// both record forms, and a record read whole written again and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "iVistelLogic/Local/LocalTaskInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t length = static_cast<uint32_t>(size);
    _LOCAL_DOWNLOAD_TASK_INFO info;
    if (ParseTaskInfo(data, length, info) == 1) {
        std::vector<uint8_t> again(GetSerializedSize(info));
        SerializeTaskInfo(info, again.data());
        _LOCAL_DOWNLOAD_TASK_INFO back;
        if (ParseTaskInfo(again.data(), static_cast<uint32_t>(again.size()), back) != 1) abort();
    }
    _LOCAL_DOWNLOAD_TASK_INFO old;
    ParseOldTaskInfo(data, length, old);
    return 0;
}
