// Local download records: one _LOCAL_DOWNLOAD_TASK_INFO per download the
// local library keeps (a VOD episode, a LAN-share file, a cloud file), backed
// by one or more engine tasks, and kept as node data of the tree-store file
// "local_task_info.dat" in the configuration directory. Every record is a
// direct child of the root; the node's name is its kind.
//
// Node data, current form (little-endian u32, texts without terminator):
//   task id, L1, name, L2, episode title, movie id, episode index, status,
//   N, N task ids, L3, poster path, in-folder flag, movie type
// so 40 + L1 + L2 + L3 + 4N bytes. The form written before 2.1 is
//   task id, T, "name episode-title" (one blank between), movie id,
//   episode index, status, N, N task ids.
// Readers stop at the first field the data does not hold completely and
// keep what they read so far.
//
// Every operation opens the record file, works on it and closes it again;
// no tree handle stays open. A record's status (the engine's task states
// 0-4) changes only through RefreshTaskState and loading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define LOCAL_TASK_INFO_FILE "local_task_info.dat"
#define LOCAL_DOWNLOAD_DIR "RWDownload/"
#define LOCAL_TREE_OPEN_MODE 1  // every open of the record file

// Node kinds of the record file.
#define LOCAL_NODE_VOD "local_download_task"
#define LOCAL_NODE_VOD_IN_FOLDER "local_download_task_in_folder"  // read like LOCAL_NODE_VOD, never written
#define LOCAL_NODE_SHARE_FILE "local_video_lib_task"
#define LOCAL_NODE_CLOUD_FILE "local_off_line_task"
#define LOCAL_NODE_OLD_WIFI "local_wifi_task"  // pre-2.1 received files, dropped by the upgrade
#define LOCAL_NODE_OLD_USB "local_usb_task"

#define LOCAL_TASK_INFO_FIXED_SIZE 40u  // the current form without its texts and task ids

struct _LOCAL_DOWNLOAD_TASK_INFO {
    uint32_t nodeId = 0;        // the record's node in the record file; 0 until written
    uint32_t movieId = 0;       // VOD: the movie; 0 for file downloads
    int32_t movieType = 0;      // VOD: the movie type the screen passed
    uint32_t episodeIndex = 0;  // VOD: the episode; 0 otherwise
    uint32_t taskId = 0;        // the engine task of the first URL
    uint32_t nameLength = 0;    // cached lengths of the three texts; the writer uses the real ones
    uint32_t episodeTitleLength = 0;
    uint32_t taskCount = 0;     // number of engine task ids
    uint32_t posterPathLength = 0;
    uint32_t inFolder = 0;      // 1: an episode shown inside its movie's folder
    uint32_t status = 0;        // dxe_task_state 0-4, as last refreshed or loaded
    std::string name;           // VOD: the movie's name; files: the file name
    std::string episodeTitle;   // VOD: the episode's title (empty for a single-episode movie)
    std::string posterPath;     // picture shown with the download
    std::vector<uint32_t> taskIds;  // engine tasks in URL order
};

// The common description of one local item, as a store fills it for a download.
struct _LOCAL_ITEM_INFO {
    uint64_t totalSize = 0;   // sum of the tasks' file sizes
    uint64_t downloaded = 0;  // sum of their downloaded bytes
    uint32_t status = 0;      // the record's status
    uint32_t taskId = 0;      // the record's task id
    uint8_t bookmark = 0;
    uint8_t isDirectory = 0;
    int32_t entryCount = 0;
    uint32_t speed = 0;       // bytes per second of the running task, else 0
    std::string name;         // display name
    std::string path;         // download folder + name
    std::string posterPath;
};

// Codecs. Parsers append to the record's task-id list and fill the caches.
uint32_t GetSerializedSize(const _LOCAL_DOWNLOAD_TASK_INFO& info);
void SerializeTaskInfo(const _LOCAL_DOWNLOAD_TASK_INFO& info, uint8_t* buffer);  // GetSerializedSize bytes
int ParseTaskInfo(const uint8_t* data, uint32_t length, _LOCAL_DOWNLOAD_TASK_INFO& info);     // 1 whole, 0 cut
int ParseOldTaskInfo(const uint8_t* data, uint32_t length, _LOCAL_DOWNLOAD_TASK_INFO& info);  // 1 whole, 0 cut

// Rewrites a pre-2.1 record (read with ParseOldTaskInfo, node id set) in the
// current form under the same node name, with the poster path of the movie's
// cache folder below cacheDir. The new node is made first; the old one is
// deleted only when that worked, and the record then takes the new id.
// 1 done (also when the tree refused: the old node then stays); 0 without a
// cache directory.
int UpgradeOldTaskRecord(const char* nodeName, _LOCAL_DOWNLOAD_TASK_INFO& info, int tree, const char* cacheDir);

// Alignment with the engine.
// The status from the tasks: 3 without tasks; the first running, paused or
// failed task in list order decides; else 3 when all finished, 0 when not.
// 0, or the engine's error (status unchanged).
int RefreshTaskState(_LOCAL_DOWNLOAD_TASK_INFO& info);
// known 0: refresh first. A waiting or running record is resumed as a whole;
// one that still reads paused is then stopped as a whole.
int SettleTaskState(_LOCAL_DOWNLOAD_TASK_INFO& info, int known);
// Resumes every task; on DXE_ERR_DISK_FULL the tasks resumed before it are
// stopped again (nearest first) and the code returned; else refresh, save, 0.
int StartLocalTask(_LOCAL_DOWNLOAD_TASK_INFO& info, const std::string& recordFile);
int PauseLocalTask(_LOCAL_DOWNLOAD_TASK_INFO& info, const std::string& recordFile);  // stop all, refresh, save; 0
// Writes the record's node data; 0, or the error of opening the file or of
// the buffer's allocation.
int SaveTaskRecord(const _LOCAL_DOWNLOAD_TASK_INFO& info, const std::string& recordFile);
// Sums over the tasks (an unknown task adds 0); either output may be null.
void GetTaskSizes(const _LOCAL_DOWNLOAD_TASK_INFO& info, uint64_t* total, uint64_t* downloaded);
// 0 or the engine's error (outputs untouched).
int GetTaskRunningInfo(uint32_t taskId, uint64_t* size, uint64_t* downloaded, uint32_t* speed, uint32_t* state);
const char* GetTaskUrl(uint32_t taskId);  // the task's source URL or null

// Deletes every entry of folder (ending in "/"), directories with their trees.
void ClearDownloadFolder(const char* folder);
// 1 when neither the record file nor its backup ".bak" exists: only then is
// the download folder emptied at start, since a damaged or empty record file
// does not prove that the downloads beside it are strays.
int LocalRecordFileIsNew(const std::string& recordFile);

// Creates the record's node under the root of the open tree and sets the
// record's node id; 0 or the allocation's or the tree's code.
int CreateTaskRecordNode(int tree, const char* nodeName, _LOCAL_DOWNLOAD_TASK_INFO& info);

// The pause after a stop before the tasks' states are read again.
void SleepOneMillisecond();
