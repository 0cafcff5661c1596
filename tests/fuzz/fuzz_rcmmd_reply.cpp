// The recommendation document reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "iVistelLogic/Rcmmd/CRcmmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<RcmmdTab> tabs;
    // The number is fixed rather than read from a clock, so a saved input repeats the same call.
    RcmmdParseDocument(std::string(reinterpret_cast<const char*>(data), size), 1700000000, tabs);
    return 0;
}
