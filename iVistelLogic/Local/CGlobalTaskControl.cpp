#include "iVistelLogic/Local/CGlobalTaskControl.h"

#include <algorithm>

#include "manager/dxe_interface.h"

namespace {

// The engine's tasks in the state, asked again with the count it writes
// back while the list grows between the two calls.
std::vector<uint32_t> TasksInState(int state) {
    std::vector<uint32_t> ids;
    uint32_t count = 0;
    if (dxe_get_task_id_by_state(state, nullptr, &count) != 0 && count == 0) return ids;
    while (count != 0) {
        ids.assign(count, 0);
        uint32_t listed = count;
        const int result = dxe_get_task_id_by_state(state, ids.data(), &listed);
        if (result == DXE_ERR_BUFFER_TOO_SMALL && listed > count) {
            count = listed;
            continue;
        }
        ids.resize(result == 0 && listed <= count ? listed : 0);
        break;
    }
    return ids;
}

void Remember(std::vector<uint32_t>& list, uint32_t id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

CGlobalTaskControl::~CGlobalTaskControl() { Reset(); }

uint32_t CGlobalTaskControl::PauseAll() {
    const std::vector<uint32_t> running = TasksInState(DXE_STATE_RUNNING);
    const std::vector<uint32_t> waiting = TasksInState(DXE_STATE_WAITING);
    for (uint32_t id : waiting) {
        dxe_stop_task(id);
        Remember(m_waitingIds, id);
    }
    uint32_t complete = 0;
    for (uint32_t id : running) {
        int finished = 0;
        if (dxe_vod_is_download_finished(id, &finished) == 0 && finished) ++complete;
        dxe_stop_task(id);
        Remember(m_runningIds, id);
    }
    return static_cast<uint32_t>(running.size() + waiting.size()) - complete;
}

int CGlobalTaskControl::ResumeAll() {
    for (uint32_t id : m_runningIds) dxe_resume_task(id);
    for (uint32_t id : m_waitingIds) dxe_resume_task(id);
    return Reset();
}

int CGlobalTaskControl::Reset() {
    m_waitingIds.clear();
    m_runningIds.clear();
    return 0;
}
