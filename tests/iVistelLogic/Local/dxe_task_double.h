// A link-time double of the engine's dxe_ calls for the local stores'
// tests: tasks live in a table the test scripts (states, sizes, the codes a
// create or a resume answers), every task call is logged in order, and the
// tree calls run the real tree store on files of the test's directory. The
// play records the stores forget are logged too.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace local_double {

struct Task {
    uint32_t type = 0;
    uint32_t state = 0;
    uint64_t size = 0;
    uint64_t downloaded = 0;
    uint32_t speed = 0;
    int vodFinished = 0;   // dxe_vod_is_download_finished
    int resumeResult = 0;  // what dxe_resume_task answers
    std::string url;
    std::string name;      // as given, name_len bytes
    std::string cid;
    std::string extra;
};

struct Engine {
    std::map<uint32_t, Task> tasks;
    uint32_t nextId = 1;
    std::map<std::string, int> createResults;  // by URL: a code in place of creating
    std::map<std::string, uint64_t> urlSizes;  // sizes new tasks and URL lookups get
    uint32_t stateOnResume = 1;                // state of a task resumed with 0
    uint32_t growOnList = 0;                   // tasks in the asked state added between count and list, once
    uint32_t startAfterWaitingList = 0;        // a task the scheduler starts right after a waiting list, once
    bool failTreeOpen = false;
    bool stopsShowLate = false;                // a stop answers 0 and leaves the state as it was
    uint32_t finishingTask = 0;                // this task finishes, with all its bytes,
    int infoReadsBeforeFinish = 0;             // once this many reads of its information were answered
    std::vector<std::string> calls;            // "stop 3", "resume 3", "delete 3 1"
    std::vector<std::string> forgotten;        // "episode 5/2", "file <path>"
};

Engine& engine();
void reset(const std::string& workDir);  // fresh table; the tree store on workDir
void shutdown();                          // closes the tree store
uint32_t addTask(const Task& task);       // a task the engine already has

}  // namespace local_double
