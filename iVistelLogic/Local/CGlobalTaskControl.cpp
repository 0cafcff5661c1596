#include "iVistelLogic/Local/CGlobalTaskControl.h"

#include <algorithm>

#include "manager/dxe_interface.h"

#define GLOBAL_PAUSE_ROUNDS 4  // lists taken at most this often by one pause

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

bool Holds(const std::vector<uint32_t>& list, uint32_t id) { return std::find(list.begin(), list.end(), id) != list.end(); }

}  // namespace

CGlobalTaskControl::~CGlobalTaskControl() { Reset(); }

uint32_t CGlobalTaskControl::PauseAll() {
    uint32_t stopped = 0;
    std::vector<uint32_t> seen;  // stopped by this call: the engine's lists take a moment to show a stop
    // A task stopped here that an earlier pause holds already is not counted
    // again; a new one joins its list.
    auto remember = [this](std::vector<uint32_t>& list, uint32_t id) {
        if (Holds(m_runningIds, id) || Holds(m_waitingIds, id)) return false;
        list.push_back(id);
        return true;
    };
    // Waiting tasks are listed before running ones: a task the scheduler
    // starts in between is then in the running list as well instead of in
    // neither. Tasks made meanwhile are met by listing again until a round
    // finds nothing new.
    for (int round = 0; round < GLOBAL_PAUSE_ROUNDS; ++round) {
        const std::vector<uint32_t> waiting = TasksInState(DXE_STATE_WAITING);
        const std::vector<uint32_t> running = TasksInState(DXE_STATE_RUNNING);
        const size_t before = seen.size();
        // The waiting ones first, so that no slot freed by a stopped running
        // task starts one of them; a task in both lists is running by now.
        for (uint32_t id : waiting) {
            if (Holds(running, id) || Holds(seen, id)) continue;
            seen.push_back(id);
            dxe_stop_task(id);
            if (remember(m_waitingIds, id)) ++stopped;
        }
        for (uint32_t id : running) {
            if (Holds(seen, id)) continue;
            seen.push_back(id);
            int finished = 0;
            const bool complete = dxe_vod_is_download_finished(id, &finished) == 0 && finished;
            dxe_stop_task(id);
            if (remember(m_runningIds, id) && !complete) ++stopped;
        }
        if (seen.size() == before) break;
    }
    return stopped;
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
