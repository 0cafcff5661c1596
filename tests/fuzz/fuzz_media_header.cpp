// Media file heads as a server or peer delivers them: FLV (with its
// metadata), ASF and RealMedia.
#include <cstddef>
#include "kernel/vod/dk_media_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DK_FLV_HEADER flv;
    dk_flv_read_header(data, size, &flv);
    DK_FLV_METADATA metadata;
    dk_flv_read_metadata(data, size, &metadata);
    DK_ASF_HEADER asf;
    dk_asf_read_header(data, size, &asf);
    DK_RM_HEADER rm;
    dk_rm_read_header(data, size, &rm);
    return 0;
}
