// Text subtitle files: the format found by detection, then read, timed and
// merged as a loaded file is. The first byte picks the frame rate.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "subtitle/ezv_sub_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const float fps = static_cast<float>(data[0] % 61);
    ezv_sub_file* file = ezv_sub_read_file(fuzz::write_file("input.sub", data + 1, size - 1).c_str(), fps);
    ezv_sub_free_file(file);
    return 0;
}
