// The FLV keyframe index: a whole file through the index reader and the
// bytes as one script-data body, with both lookups over what was read.
#include <cstddef>
#include <cstdint>

#include "decoder/ff_dec_flv.h"
#include "fuzz_input.h"

namespace {
void look_up(const ff_flv_index& index) {
    for (int64_t ms : {int64_t{-1}, int64_t{0}, int64_t{1500}, int64_t{1} << 40})
        ff_flv_seek_position(&index, ms);
    for (uint64_t offset : {uint64_t{0}, uint64_t{4096}, ~uint64_t{0}}) ff_flv_time_of_offset(&index, offset);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ff_flv_is_header(data, size);
    ff_flv_index file = {};
    ff_flv_read_index(fuzz::write_file("input.flv", data, size).c_str(), &file);
    look_up(file);
    ff_flv_scan_script(data, size, &file);  // replaces what the file gave
    look_up(file);
    ff_flv_index_free(&file);
    return 0;
}
