/*
 * Turns episode records into the bytes of a record file node and back, and drives the engine tasks
 * of one episode as a unit. SerializeTaskInfo and ParseTaskInfo must agree on the order of the
 * fields. RefreshTaskState folds the states of all tasks into one status; the start, pause and
 * settle functions send their commands and then call it. Saving needs the node id that
 * CreateTaskRecordNode put into the record.
 */
#include "iVistelLogic/Local/LocalTaskInfo.h"

#include <time.h>

#include <cstring>

#include "manager/dxe_interface.h"
#include "platform/zs_codec.h"
#include "platform/zs_file.h"
#include "platform/zs_memory.h"

namespace {

// A read cursor over node data; every getter answers false once the data
// does not hold the whole field, and the cursor then stays where it was.
struct NodeReader {
    uint8_t* at;
    int32_t left;

    // The codec counts in signed 32 bits, so a longer length is capped and cannot turn negative.
    // The const_cast only suits the codec's pointer type; the reader does not write.
    NodeReader(const uint8_t* data, uint32_t length)
        : at(const_cast<uint8_t*>(data)), left(length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length)) {}

    bool U32(uint32_t& out) {
        int32_t value = 0;
        if (zs_get_int32(&at, &left, &value) != 0) return false;
        out = static_cast<uint32_t>(value);
        return true;
    }
    bool I32(int32_t& out) { return zs_get_int32(&at, &left, &out) == 0; }
    bool Text(uint32_t length, std::string& out) {
        // Compared as unsigned: a damaged length of 0xFFFFFFFF would be -1 as a signed number and
        // pass, but here it is larger than what is left and fails.
        if (length > static_cast<uint32_t>(left)) return false;
        out.assign(reinterpret_cast<const char*>(at), length);
        at += length;
        left -= static_cast<int32_t>(length);
        return true;
    }
    // The text behind its length; the length also goes to cache.
    bool LengthAndText(uint32_t& cache, std::string& out) { return U32(cache) && Text(cache, out); }
    bool TaskIds(_LOCAL_DOWNLOAD_TASK_INFO& info) {
        if (!U32(info.taskCount)) return false;
        // Each id is checked as it is read, so a count too large for the data ends with false at
        // the last whole id. The ids are appended, so info must come in with an empty list.
        for (uint32_t i = 0; i < info.taskCount; ++i) {
            uint32_t id = 0;
            if (!U32(id)) return false;
            info.taskIds.push_back(id);
        }
        return true;
    }
};

struct NodeWriter {
    uint8_t* at;
    int32_t left;

    // The codec's result is not looked at; the writer relies on a buffer sized by
    // GetSerializedSize.
    void U32(uint32_t value) { zs_set_int32(&at, &left, static_cast<int32_t>(value)); }
    void LengthAndText(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        if (!text.empty()) zs_set_bytes(&at, &left, text.data(), static_cast<int32_t>(text.size()));
    }
};

int ReadTaskInfo(uint32_t id, DXE_TASK_INFO* out) {
    // Zeroed first because GetTaskSizes adds up the fields without checking the result.
    std::memset(out, 0, sizeof(*out));
    return dxe_get_task_info_ex(id, out);
}

}  // namespace

void SleepOneMillisecond() {
    // 1,000,000 ns are 1 ms. A signal can end the sleep early, and the rest is then not made up.
    const timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

// Must match what SerializeTaskInfo writes. A name of 5 bytes, a title of 2, a poster path of 10
// and two task ids add 5 + 2 + 10 + 8 = 25 to the fixed part. A new field has to be counted here
// as well.
uint32_t GetSerializedSize(const _LOCAL_DOWNLOAD_TASK_INFO& info) {
    return LOCAL_TASK_INFO_FIXED_SIZE + static_cast<uint32_t>(info.name.size() + info.episodeTitle.size() +
                                                              info.posterPath.size() + 4 * info.taskIds.size());
}

void SerializeTaskInfo(const _LOCAL_DOWNLOAD_TASK_INFO& info, uint8_t* buffer) {
    const uint32_t size = GetSerializedSize(info);
    std::memset(buffer, 0, size);
    NodeWriter out{buffer, static_cast<int32_t>(size)};
    out.U32(info.taskId);
    out.LengthAndText(info.name);
    out.LengthAndText(info.episodeTitle);
    out.U32(info.movieId);
    out.U32(info.episodeIndex);
    out.U32(info.status);
    // The count comes from the list itself and not from taskCount, so it always matches the ids
    // that follow.
    out.U32(static_cast<uint32_t>(info.taskIds.size()));
    for (uint32_t id : info.taskIds) out.U32(id);
    out.LengthAndText(info.posterPath);
    out.U32(info.inFolder);
    out.U32(static_cast<uint32_t>(info.movieType));
}

int ParseTaskInfo(const uint8_t* data, uint32_t length, _LOCAL_DOWNLOAD_TASK_INFO& info) {
    NodeReader in(data, length);
    // The chain stops at the first field that is cut short. The fields read up to then stay in
    // info, so on 0 the caller should drop it. Bytes after the last field are ignored.
    const bool whole = in.U32(info.taskId) && in.LengthAndText(info.nameLength, info.name) &&
                       in.LengthAndText(info.episodeTitleLength, info.episodeTitle) && in.U32(info.movieId) &&
                       in.U32(info.episodeIndex) && in.U32(info.status) && in.TaskIds(info) &&
                       in.LengthAndText(info.posterPathLength, info.posterPath) && in.U32(info.inFolder) &&
                       in.I32(info.movieType);
    return whole ? 1 : 0;
}

// The old layout holds name and title in one text and has no poster path, folder flag or movie
// type; those fields stay as they came in. "Film 02" splits into "Film" and " 02".
int ParseOldTaskInfo(const uint8_t* data, uint32_t length, _LOCAL_DOWNLOAD_TASK_INFO& info) {
    NodeReader in(data, length);
    std::string text;
    if (!in.U32(info.taskId) || !in.LengthAndText(info.nameLength, text)) return 0;
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        info.name = text;
    } else {
        info.name = text.substr(0, blank);
        info.episodeTitle = text.substr(blank);  // keeps the blank
    }
    const bool whole = in.U32(info.movieId) && in.U32(info.episodeIndex) && in.U32(info.status) && in.TaskIds(info);
    return whole ? 1 : 0;
}

int CreateTaskRecordNode(int tree, const char* nodeName, _LOCAL_DOWNLOAD_TASK_INFO& info) {
    const uint32_t size = GetSerializedSize(info);
    void* buffer = nullptr;
    int result = zs_malloc(size, &buffer);
    if (result != 0) return result;
    SerializeTaskInfo(info, static_cast<uint8_t*>(buffer));
    uint32_t node = 0;
    // The new node's parent is the tree handle itself, so the record hangs directly under the
    // root.
    result = dxe_tree_create_node(tree, static_cast<uint32_t>(tree), nodeName,
                                  static_cast<uint32_t>(std::strlen(nodeName)), buffer, size, &node);
    zs_free(buffer);
    // Set only on success; after a failure the record keeps its former node id.
    if (result == 0) info.nodeId = node;
    return result;
}

int UpgradeOldTaskRecord(const char* nodeName, _LOCAL_DOWNLOAD_TASK_INFO& info, int tree, const char* cacheDir) {
    if (!cacheDir || !*cacheDir) return 0;
    const std::string pictures = std::string(cacheDir) + "movie/" + std::to_string(info.movieId) + "/pic/";
    const std::string poster = pictures + "poster.jpg";
    // Only the first picture is looked for; the second path is stored without a check that it
    // exists.
    info.posterPath = zs_file_exists(poster.c_str()) == 1 ? poster : pictures + "poster_detail.jpg";
    info.posterPathLength = static_cast<uint32_t>(info.posterPath.size());
    // Kept aside because CreateTaskRecordNode overwrites info.nodeId.
    const uint32_t oldNode = info.nodeId;
    // The new node comes first and the old one goes only after that worked, so a failure leaves
    // the old record in the file. The answer is 1 either way.
    if (CreateTaskRecordNode(tree, nodeName, info) == 0) dxe_tree_delete_node(tree, oldNode);
    return 1;
}

// The first task that is running, paused or failed decides, in URL order: finished, paused,
// running gives paused. Without such a task the episode is finished if all its tasks are, else
// waiting. When a task cannot be read, the old status stays and the error is returned.
int RefreshTaskState(_LOCAL_DOWNLOAD_TASK_INFO& info) {
    bool allFinished = true;
    for (uint32_t id : info.taskIds) {
        DXE_TASK_INFO task;
        const int result = ReadTaskInfo(id, &task);
        if (result != 0) return result;
        switch (task.state) {
            case DXE_STATE_RUNNING:
            case DXE_STATE_PAUSED:
            case DXE_STATE_FAILED:
                info.status = task.state;
                return 0;
            case DXE_STATE_FINISHED:
                break;
            default:
                allFinished = false;
                break;
        }
    }
    info.status = allFinished ? DXE_STATE_FINISHED : DXE_STATE_WAITING;
    return 0;
}

// Brings an episode's tasks into one common state. With known other than 0 the stored status is
// taken without asking the engine. The result is the status when nothing had to be resumed, else
// the last refresh's code, so callers read info.status.
int SettleTaskState(_LOCAL_DOWNLOAD_TASK_INFO& info, int known) {
    int result = 0;
    if (known == 0) result = RefreshTaskState(info);
    if (info.status > DXE_STATE_RUNNING) return static_cast<int>(info.status);
    const size_t count = info.taskCount < info.taskIds.size() ? info.taskCount : info.taskIds.size();
    for (size_t i = 0; i < count; ++i) dxe_resume_task(info.taskIds[i]);
    result = RefreshTaskState(info);
    // One task that is still paused after the resume makes the whole episode paused, so the others
    // are stopped too.
    if (info.status == DXE_STATE_PAUSED) {
        for (uint32_t id : info.taskIds) dxe_stop_task(id);
        result = RefreshTaskState(info);
    }
    return result;
}

int StartLocalTask(_LOCAL_DOWNLOAD_TASK_INFO& info, const std::string& recordFile) {
    for (size_t i = 0; i < info.taskIds.size(); ++i) {
        // Only a full disk ends the start; other errors show up in the refreshed status. If the
        // third task meets it, i is 2 and the loop below stops tasks 1 and 0 again. Status and
        // record then stay as they were.
        if (dxe_resume_task(info.taskIds[i]) != DXE_ERR_DISK_FULL) continue;
        while (i-- > 0) dxe_stop_task(info.taskIds[i]);
        return DXE_ERR_DISK_FULL;
    }
    RefreshTaskState(info);
    SaveTaskRecord(info, recordFile);
    return 0;
}

int PauseLocalTask(_LOCAL_DOWNLOAD_TASK_INFO& info, const std::string& recordFile) {
    for (uint32_t id : info.taskIds) dxe_stop_task(id);
    SleepOneMillisecond();
    RefreshTaskState(info);
    SaveTaskRecord(info, recordFile);
    return 0;
}

// Opens and closes the record file itself and rewrites the whole node, so info.nodeId must already
// name the record's node.
int SaveTaskRecord(const _LOCAL_DOWNLOAD_TASK_INFO& info, const std::string& recordFile) {
    int tree = 0;
    int result = dxe_tree_open(recordFile.c_str(), LOCAL_TREE_OPEN_MODE, &tree);
    if (result != 0) return result;
    const uint32_t size = GetSerializedSize(info);
    void* buffer = nullptr;
    result = zs_malloc(size, &buffer);
    if (result == 0) {
        SerializeTaskInfo(info, static_cast<uint8_t*>(buffer));
        dxe_tree_set_node_data(tree, info.nodeId, buffer, size);
        zs_free(buffer);
    }
    dxe_tree_close(tree);
    return result;
}

void GetTaskSizes(const _LOCAL_DOWNLOAD_TASK_INFO& info, uint64_t* total, uint64_t* downloaded) {
    uint64_t size = 0;
    uint64_t done = 0;
    for (uint32_t id : info.taskIds) {
        DXE_TASK_INFO task;
        ReadTaskInfo(id, &task);
        size += task.file_size;
        done += task.downloaded;
    }
    if (total) *total = size;
    if (downloaded) *downloaded = done;
}

// On failure none of the outputs is written, so the caller needs defaults of its own.
int GetTaskRunningInfo(uint32_t taskId, uint64_t* size, uint64_t* downloaded, uint32_t* speed, uint32_t* state) {
    DXE_RUNNING_STATUS running;
    std::memset(&running, 0, sizeof(running));
    const int result = dxe_get_task_running_info(taskId, &running);
    if (result != 0) return result;
    if (size) *size = running.file_size;
    if (downloaded) *downloaded = running.downloaded;
    if (speed) *speed = running.speed;
    if (state) *state = running.state;
    return 0;
}

const char* GetTaskUrl(uint32_t taskId) { return dxe_get_task_url(taskId); }

// Empties the folder but keeps the folder itself. The path must end with "/", since names are
// appended directly.
void ClearDownloadFolder(const char* folder) {
    uint32_t count = 0;
    if (zs_enum_dir(folder, nullptr, 0, &count) != 0 || count == 0) return;
    std::vector<zs_dir_entry> entries(count);
    uint32_t listed = 0;
    if (zs_enum_dir(folder, entries.data(), count, &listed) != 0) return;
    // The folder can change between the counting and the listing call, so the loop keeps to both
    // numbers.
    for (uint32_t i = 0; i < listed && i < count; ++i) {
        const std::string path = std::string(folder) + entries[i].name;
        if (entries[i].is_dir)
            zs_delete_dir_tree(path.c_str());
        else
            zs_delete_file(path.c_str());
    }
}

// A backup alone is enough for the file not to count as new.
int LocalRecordFileIsNew(const std::string& recordFile) {
    const std::string backup = recordFile + ".bak";
    return zs_file_exists(recordFile.c_str()) != 1 && zs_file_exists(backup.c_str()) != 1 ? 1 : 0;
}
