// A link-time double of the engine calls the preload makes, for the low-disk
// branch: every start and create answers 3173 (less than 100 MB free), and
// each call is counted. The peer id is scripted as well.
#include "PlayerComponent/PlayerControl/dxe_low_disk_double.h"

#include "manager/dxe_interface.h"

namespace low_disk {
Counts& counts() {
    static Counts c;
    return c;
}
}  // namespace low_disk

using low_disk::counts;

int dxe_get_task_id_by_url(const DXE_TASK_KEY*, uint32_t* out_id) {
    if (counts().knownTask == 0) return DXE_ERR_TASK_NOT_FOUND;
    *out_id = counts().knownTask;
    return 0;
}
int dxe_create_vod_task(const DXE_CREATE_VOD_TASK*, uint32_t*) {
    ++counts().creates;
    return DXE_ERR_DISK_FULL;
}
int dxe_start_task(uint32_t) {
    ++counts().starts;
    return DXE_ERR_DISK_FULL;
}
int dxe_clear_vod_cache() {
    ++counts().clears;
    return 0;
}
int dxe_run_task(uint32_t) {
    ++counts().runs;
    return 0;
}
int dxe_resume_task(uint32_t) {
    ++counts().resumes;
    return DXE_ERR_DISK_FULL;
}
int dxe_stop_task(uint32_t) { return 0; }
int dxe_create_task(const DXE_CREATE_TASK*, uint32_t*) { return DXE_ERR_DISK_FULL; }
const char* dxe_get_peerid() { return counts().peerId; }
