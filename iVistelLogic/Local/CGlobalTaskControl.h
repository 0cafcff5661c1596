// CGlobalTaskControl: stops every running and waiting engine task at once
// (the network turned cellular, or the player wants the bandwidth) and
// later starts exactly those again, the running ones first, or forgets
// them. A second pause before a resume adds what it stops to the lists of
// the first, so a resume brings every paused download back; a pause lists
// the waiting tasks before the running ones and lists again until nothing
// runs or waits, so that a task starting meanwhile is not missed. Errors of
// the engine calls are ignored. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CGlobalTaskControl {
public:
    CGlobalTaskControl() = default;
    virtual ~CGlobalTaskControl();  // Reset

    // The number of downloads this call stopped that still had data to
    // fetch (a running play task whose data is all there is not counted).
    uint32_t PauseAll();
    int ResumeAll();  // 0; resumes the remembered running, then waiting tasks, then Reset
    int Reset();      // 0; forgets the lists, the tasks stay paused

    const std::vector<uint32_t>& RunningIds() const { return m_runningIds; }
    const std::vector<uint32_t>& WaitingIds() const { return m_waitingIds; }

private:
    std::vector<uint32_t> m_waitingIds;  // tasks that were waiting when paused, in list order
    std::vector<uint32_t> m_runningIds;  // tasks that were running when paused
};
