// VobSub sets and the SPU decoder. An input is a little-endian 16-bit length,
// the ".idx" text of that length and the ".sub" bytes; every packet of the
// set goes through the set's decoder, and the ".sub" bytes once more as one
// SPU packet through a decoder without palette.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "subtitle/ezv_spu.h"
#include "subtitle/ezv_vobsub.h"

namespace {
void ignore_drawn(void*, int, int, int, int, uint8_t*, uint8_t*, int) {}

void show(ezv_spu* spu, unsigned now) {
    ezv_spu_heartbeat(spu, now);
    ezv_spu_changed(spu);
    if (!ezv_spu_visible(spu)) return;
    unsigned bbox[4];
    ezv_spu_calc_bbox(spu, 1280, 720, bbox);
    ezv_spu_draw(nullptr, spu, ignore_drawn);
    ezv_spu_draw_scaled(nullptr, spu, 1280, 720, ignore_drawn);
    ezv_spu_draw_scaled(nullptr, spu, 320, 200, ignore_drawn);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t idx = data[0] | static_cast<size_t>(data[1]) << 8;
    if (idx > size - 2) idx = size - 2;
    const uint8_t* sub = data + 2 + idx;
    const size_t sub_size = size - 2 - idx;
    fuzz::write_file("set.idx", data + 2, idx);
    fuzz::write_file("set.sub", sub, sub_size);

    ezv_spu* spu = nullptr;
    ezv_vobsub* vob = ezv_vobsub_open((fuzz::scratch_dir() + "/set").c_str(), nullptr, data[0] & 1, &spu);
    if (vob != nullptr) {
        ezv_vobsub_set_from_lang(vob, "en zh");
        int packets = 0;
        for (float t : {0.0f, 1.0f, 60.0f, 3600.0f, 1e6f}) {
            uint8_t* packet = nullptr;
            unsigned pts = 0;
            int n;
            while (packets < 4096 && (n = ezv_vobsub_get_packet(vob, t, &packet, &pts)) >= 0) {
                ++packets;
                if (spu != nullptr) {
                    ezv_spu_assemble(spu, packet, n, pts);
                    show(spu, pts);
                }
            }
        }
        ezv_vobsub_seek(vob, 0.5f);
        ezv_vobsub_free(vob);
    }
    ezv_spu_free(spu);

    ezv_spu* plain = ezv_spu_new();
    if (plain != nullptr) {
        ezv_spu_assemble(plain, sub, static_cast<int>(sub_size), 0);
        show(plain, 0);
        show(plain, 100000);
        ezv_spu_free(plain);
    }
    return 0;
}
