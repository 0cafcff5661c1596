// The cloud history's list reply.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "iVistelLogic/History/HistoryCloud.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<_HISTORY_SERVER_RECORD> records;
    // The reader takes a path, so the bytes go through a scratch file that each input overwrites.
    HistoryReadCloudList(fuzz::write_file("cloud.json", data, size), &records);
    return 0;
}
