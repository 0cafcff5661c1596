/*
 * Answers the engine's task calls from one table in memory, so the code under test runs without
 * any download. A test calls reset first, scripts the fields of engine(), runs its calls, reads
 * the logs and ends with shutdown. Task functions find their entry by id or URL and change it in
 * place, so each call sees what earlier ones left. The tree calls pass through to the em_tree_
 * functions, which need the store that reset has set up.
 */
#include "dxe_task_double.h"

#include <cstring>

#include "iVistelLogic/Local/LocalHistory.h"
#include "manager/dxe_interface.h"
#include "manager/tree/dxe_tree.h"

namespace local_double {

// Built on first use, so it is there whichever source file asks first. The object stays the same
// across resets; only its contents are replaced.
Engine& engine() {
    static Engine instance;
    return instance;
}

// Assigning a new Engine also clears the scripts and logs and starts the ids at 1 again, so tests
// can expect fixed ids.
void reset(const std::string& workDir) {
    engine() = Engine();
    dxe_tree_init(workDir.c_str(), nullptr);
}

void shutdown() { dxe_tree_uninit(); }

// Ids start at 1, which leaves 0 free to mean "no task" in the script fields and in out_id.
// Nothing is logged here, so a task placed by the test does not look like a create call.
uint32_t addTask(const Task& task) {
    const uint32_t id = engine().nextId++;
    engine().tasks[id] = task;
    return id;
}

}  // namespace local_double

using local_double::engine;

namespace {

// The pointer leads into the map, so changes through it stick. It holds while other tasks are
// added, and ends with a delete of this task or a reset.
local_double::Task* find(uint32_t id) {
    auto it = engine().tasks.find(id);
    return it == engine().tasks.end() ? nullptr : &it->second;
}

void log(const std::string& what, uint32_t id) { engine().calls.push_back(what + " " + std::to_string(id)); }

}  // namespace

// Order of the answers: a task with the same URL, then a scripted code, then a new task. If task 3
// has the URL, out_id is 3 and the result is DXE_ERR_TASK_EXIST, or the scripted code if there is
// one.
int dxe_create_task(const DXE_CREATE_TASK* req, uint32_t* out_id) {
    const std::string url(req->url ? req->url : "", req->url_len);
    *out_id = 0;
    auto scripted = engine().createResults.find(url);
    for (const auto& [id, task] : engine().tasks)
        if (task.url == url) {
            *out_id = id;
            return scripted != engine().createResults.end() ? scripted->second : DXE_ERR_TASK_EXIST;
        }
    // Any scripted code ends the call here, even 0: out_id stays 0, no task is added and no
    // "create" is logged.
    if (scripted != engine().createResults.end()) return scripted->second;
    local_double::Task task;
    task.type = req->type;
    task.url = url;
    if (req->name) task.name.assign(req->name, req->name_len);
    if (req->cid) task.cid = req->cid;
    if (req->extra) task.extra.assign(static_cast<const char*>(req->extra), req->extra_len);
    // A size in the request wins; otherwise the scripted size of the URL counts, 0 if none is set.
    task.size = req->file_size ? req->file_size : engine().urlSizes[url];
    *out_id = local_double::addTask(task);
    log("create", *out_id);
    return 0;
}

int dxe_stop_task(uint32_t id) {
    // Logged before the lookup, so stops of unknown ids show up as well.
    log("stop", id);
    local_double::Task* task = find(id);
    if (!task) return DXE_ERR_NO_SUCH_TASK;
    // A finished task stays finished. With stopsShowLate the caller gets 0 but still reads the old
    // state afterwards.
    if (task->state != DXE_STATE_FINISHED && !engine().stopsShowLate) task->state = DXE_STATE_PAUSED;
    return 0;
}

int dxe_resume_task(uint32_t id) {
    log("resume", id);
    local_double::Task* task = find(id);
    if (!task) return DXE_ERR_NO_SUCH_TASK;
    // A scripted refusal leaves the state untouched.
    if (task->resumeResult != 0) return task->resumeResult;
    if (task->state != DXE_STATE_FINISHED) task->state = engine().stateOnResume;
    return 0;
}

// The flag is only logged; no file is touched. A second delete of the same id finds nothing and
// answers DXE_ERR_NO_SUCH_TASK.
int dxe_delete_task(uint32_t id, int delete_files) {
    engine().calls.push_back("delete " + std::to_string(id) + " " + std::to_string(delete_files));
    return engine().tasks.erase(id) ? 0 : DXE_ERR_NO_SUCH_TASK;
}

int dxe_get_task_info(uint32_t id, DXE_TASK_INFO* out) {
    // Cleared before the lookup, so an unknown id leaves zeros in out.
    std::memset(out, 0, sizeof(*out));
    local_double::Task* task = find(id);
    if (!task) return DXE_ERR_NO_SUCH_TASK;
    out->task_id = id;
    out->state = task->state;
    out->type = task->type;
    out->file_size = task->size;
    out->downloaded = task->downloaded;
    // Runs after out is filled, so the read that brings the counter to 0 still shows the old
    // state. With a counter of 2, the reads 1 and 2 answer as before and read 3 shows the task
    // finished. Reads of other tasks do not count.
    if (id == engine().finishingTask && --engine().infoReadsBeforeFinish == 0) {
        task->state = DXE_STATE_FINISHED;
        task->downloaded = task->size;
    }
    return 0;
}

// Shares the countdown above, so reads through either call add up.
int dxe_get_task_info_ex(uint32_t id, DXE_TASK_INFO* out) { return dxe_get_task_info(id, out); }

int dxe_get_task_running_info(uint32_t id, DXE_RUNNING_STATUS* out) {
    local_double::Task* task = find(id);
    // A known task that is not running gets the same code as an unknown one, and out is left
    // alone.
    if (!task || task->state != DXE_STATE_RUNNING) return DXE_ERR_NO_SUCH_TASK;
    out->state = task->state;
    out->file_size = task->size;
    out->downloaded = task->downloaded;
    out->speed = task->speed;
    return 0;
}

const char* dxe_get_task_url(uint32_t id) {
    local_double::Task* task = find(id);
    // Points into the task's own string, so it is valid only while the task exists.
    return task ? task->url.c_str() : nullptr;
}

// Callers ask twice: with null ids for the number, then with a buffer and its room in count. The
// first call answers DXE_ERR_BUFFER_TOO_SMALL as soon as there is one match.
int dxe_get_task_id_by_state(int state, uint32_t* ids, uint32_t* count) {
    // Makes the buffer too small after it was sized: with 2 tasks counted and growOnList 1, the
    // list finds 3 for a room of 2. The counter then stands at 0, so a retry with room for 3
    // succeeds.
    if (ids && engine().growOnList) {
        for (; engine().growOnList; --engine().growOnList) {
            local_double::Task task;
            task.state = static_cast<uint32_t>(state);
            local_double::addTask(task);
        }
    }
    const uint32_t room = ids ? *count : 0;
    uint32_t found = 0;
    for (const auto& [id, task] : engine().tasks) {
        if (task.state != static_cast<uint32_t>(state)) continue;
        // Matches beyond the room are counted but not written, so count tells the size needed.
        if (found < room) ids[found] = id;
        ++found;
    }
    *count = found;
    if (found > room) return DXE_ERR_BUFFER_TOO_SMALL;
    // The caller already holds the id as waiting while the task now runs. Reached only after a
    // list that fitted.
    if (state == DXE_STATE_WAITING && ids && engine().startAfterWaitingList) {
        if (local_double::Task* task = find(engine().startAfterWaitingList)) task->state = DXE_STATE_RUNNING;
        engine().startAfterWaitingList = 0;
    }
    return 0;
}

int dxe_vod_is_download_finished(uint32_t id, int* finished) {
    local_double::Task* task = find(id);
    if (!task) return DXE_ERR_NO_SUCH_TASK;
    *finished = task->vodFinished;
    return 0;
}

int dxe_get_file_name_and_size_from_url(const char* url, uint32_t url_len, char*, uint32_t*, uint64_t* size) {
    auto it = engine().urlSizes.find(std::string(url, url_len));
    if (it == engine().urlSizes.end()) return DXE_ERR_BAD_URL;
    *size = it->second;
    return 0;
}

int dxe_get_task_id_by_url(const DXE_TASK_KEY* key, uint32_t* out_id) {
    const std::string url(key->url, key->url_len);
    for (const auto& [id, task] : engine().tasks)
        if (task.url == url) {
            *out_id = id;
            return 0;
        }
    return DXE_ERR_TASK_NOT_FOUND;
}

int dxe_tree_open(const char* path, int open_mode, int* out_handle) {
    if (engine().failTreeOpen) return DXE_ERR_BAD_PATH;
    int32_t handle = 0;
    const int result = em_tree_open(path, static_cast<uint32_t>(open_mode), &handle);
    *out_handle = handle;
    return result;
}
int dxe_tree_close(int tree) { return em_tree_close(tree); }
int dxe_tree_create_node(int tree, uint32_t parent, const char* name, uint32_t name_len, const void* data,
                         uint32_t data_len, uint32_t* out_id) {
    return em_tree_create_node(tree, parent, name, name_len, data, data_len, out_id);
}
int dxe_tree_delete_node(int tree, uint32_t node) { return em_tree_delete_node(tree, node); }
const char* dxe_tree_get_node_name(int tree, uint32_t node) {
    // One buffer for all calls: the next name overwrites it, so a caller must copy the name before
    // asking for another node.
    static char name[DXE_TREE_NAME_SIZE];
    return em_tree_get_node_name(tree, node, name) == 0 ? name : nullptr;
}
int dxe_tree_set_node_data(int tree, uint32_t node, const void* data, uint32_t len) {
    return em_tree_set_node_data(tree, node, data, len);
}
int dxe_tree_get_node_data(int tree, uint32_t node, void* buf, uint32_t* len) {
    return em_tree_get_node_data(tree, node, buf, len);
}
int dxe_tree_get_children(int tree, uint32_t node, uint32_t* ids, uint32_t* count) {
    return em_tree_get_children(tree, node, ids, count);
}

// Only records the request and its order among the others; no play record is touched.
void LocalForgetEpisodePlay(uint32_t movieId, uint32_t episodeIndex) {
    engine().forgotten.push_back("episode " + std::to_string(movieId) + "/" + std::to_string(episodeIndex));
}
void LocalForgetFilePlay(const std::string& path) { engine().forgotten.push_back("file " + path); }
