/*
 * Each download request becomes engine tasks plus one record in the record file, and the episodes
 * are kept in memory grouped by movie. AddDownloadTask obtains the tasks, writes the record and
 * then files the episode through AddLoadedTask, which keeps each folder sorted. Status lives in
 * the engine: most queries about a single movie refresh the stored copy first, while the plain
 * lists and counts show it as it stands. Removal runs the other way: the episode leaves memory,
 * then RemoveDownload drops the tasks that no remaining episode holds, the record node and the
 * play record.
 */
#include "iVistelLogic/Local/CVodLocal.h"

#include <algorithm>
#include <cstring>

#include "QN/qnzv_log.h"
#include "iVistelLogic/Local/LocalHistory.h"
#include "manager/dxe_interface.h"

namespace {

bool findFolderTaskByMovieId(const _LOCAL_DOWNLOAD_FOLDER_INFO& folder, uint32_t movieId) {
    return folder.movieId == movieId;
}

bool findMovieTaskByEpisodeIndex(const _LOCAL_DOWNLOAD_TASK_INFO& episode, uint32_t episodeIndex) {
    return episode.episodeIndex == episodeIndex;
}

// Answers end() for an unknown index, so callers compare before dereferencing. The iterator does
// not survive an insert into or an erase from the folder's episodes.
std::vector<_LOCAL_DOWNLOAD_TASK_INFO>::iterator FindEpisode(_LOCAL_DOWNLOAD_FOLDER_INFO& folder,
                                                             uint32_t episodeIndex) {
    return std::find_if(folder.episodes.begin(), folder.episodes.end(),
                        [episodeIndex](const auto& e) { return findMovieTaskByEpisodeIndex(e, episodeIndex); });
}

// One URL's engine task: created, or an existing task of the same URL that
// already knows its size; created tells which. An existing task of size 0
// is not taken and not touched: it may be another owner's.
int CreateEpisodeTask(const std::string& url, uint32_t* id, bool* created) {
    static const uint8_t kUserData[LOCAL_VOD_USER_DATA_SIZE] = {};
    DXE_CREATE_TASK request;
    std::memset(&request, 0, sizeof(request));
    request.type = DXE_TASK_URL;
    request.url = url.c_str();
    request.url_len = static_cast<uint32_t>(url.size());
    request.extra = kUserData;
    request.extra_len = sizeof(kUserData);
    uint32_t made = 0;
    const int result = dxe_create_task(&request, &made);
    *created = result == 0;
    if (result == 0) {
        *id = made;
        return 0;
    }
    if (result != DXE_ERR_TASK_EXIST) return result;
    // The "exists" answer is used together with the id in made, which is taken as the id of the
    // task already there. Its size decides whether the request may share it.
    DXE_TASK_INFO info;
    std::memset(&info, 0, sizeof(info));
    if (dxe_get_task_info(made, &info) == 0 && info.file_size != 0) {
        *id = made;
        return 0;
    }
    // Still DXE_ERR_TASK_EXIST here, with *id untouched and *created false, so the caller's
    // rollback does not include this task.
    return result;
}

// The name "Film" with the title "02" shows as "Film 02"; without a title there is no trailing
// blank.
std::string DisplayName(const _LOCAL_DOWNLOAD_TASK_INFO& info) {
    return info.episodeTitle.empty() ? info.name : info.name + " " + info.episodeTitle;
}

}  // namespace

// Both sums are added to and not reset, so the caller sets them to 0 first; either may be null. A
// URL whose size cannot be read counts as 0. With URLs of 300 and 200 bytes of which only the
// second has a task, total grows by 500 and existing by 200.
void GetFileSizeFromUrls(const std::vector<std::string>& urls, uint64_t* total, uint64_t* existing) {
    for (const std::string& url : urls) {
        uint64_t size = 0;
        if (dxe_get_file_name_and_size_from_url(url.c_str(), static_cast<uint32_t>(url.size()), nullptr, nullptr,
                                                &size) != 0)
            size = 0;
        if (total) *total += size;
        DXE_TASK_KEY key;
        std::memset(&key, 0, sizeof(key));
        key.type = DXE_TASK_URL;
        key.url = url.c_str();
        key.url_len = static_cast<uint32_t>(url.size());
        uint32_t id = 0;
        if (dxe_get_task_id_by_url(&key, &id) == 0 && existing) *existing += size;
    }
}

CVodLocal::CVodLocal(const std::string& configDir)
    : m_downloadFolder(configDir + LOCAL_DOWNLOAD_DIR), m_recordFile(configDir + LOCAL_TASK_INFO_FILE) {}

int CVodLocal::AddDownloadTask(const _LOCAL_VOD_TASK_PARAM& request) {
    // The test for less than 1 comes first, so a negative count never reaches the cast, where it
    // would turn into a huge number. A count of 3 with two URLs is refused, which keeps
    // request.urls[i] below in range.
    if (request.urlCount < 1 || static_cast<size_t>(request.urlCount) > request.urls.size()) return -1;
    _LOCAL_DOWNLOAD_TASK_INFO info;
    info.movieId = static_cast<uint32_t>(request.movieId);
    info.movieType = request.movieType;
    info.episodeIndex = static_cast<uint32_t>(request.episodeIndex);
    info.inFolder = static_cast<uint32_t>(request.inFolder);
    info.name = request.name;
    info.episodeTitle = request.episodeTitle;
    info.posterPath = request.posterPath;
    info.nameLength = static_cast<uint32_t>(info.name.size());
    info.episodeTitleLength = static_cast<uint32_t>(info.episodeTitle.size());
    info.posterPathLength = static_cast<uint32_t>(info.posterPath.size());
    info.taskCount = static_cast<uint32_t>(request.urlCount);

    std::vector<uint32_t> created;  // the tasks this request made, the only ones a failure deletes
    for (int i = 0; i < request.urlCount; ++i) {
        uint32_t id = 0;
        bool made = false;
        const int result = CreateEpisodeTask(request.urls[i], &id, &made);
        if (result == 0) {
            info.taskIds.push_back(id);
            // The first URL's task stands for the whole episode: FindByTaskId matches on it and
            // GetTaskInfo reads the speed from it.
            if (i == 0) info.taskId = id;
            if (made) created.push_back(id);
            continue;
        }
        // Undoes the request from the newest task back to the oldest. Reused tasks are not in the
        // list, since other episodes may depend on them.
        for (auto it = created.rbegin(); it != created.rend(); ++it) dxe_delete_task(*it, 1);
        // A full disk keeps its own code so that the caller can tell it apart; the engine's other
        // errors become -1.
        return result == DXE_ERR_DISK_FULL ? DXE_ERR_DISK_FULL : -1;
    }
    // Done before the record is written, so that the node starts with the engine's state and not
    // with the default status.
    RefreshTaskState(info);
    QNZV_LOG(PAGE_LOCAL, "name:%s status:%d", info.episodeTitle, static_cast<int>(info.status));

    int tree = 0;
    int result = dxe_tree_open(m_recordFile.c_str(), LOCAL_TREE_OPEN_MODE, &tree);
    if (result != 0) return result;
    result = CreateTaskRecordNode(tree, LOCAL_NODE_VOD, info);
    dxe_tree_close(tree);
    if (result != 0) return result;
    // Memory comes last: the episode is filed only once its record exists, and info now carries
    // the node id that SaveTaskRecord and RemoveDownload need.
    AddLoadedTask(info);
    return 0;
}

// The first episode of a movie creates the folder and gives it name, poster and flag. Later ones
// change only the folder's flag and movie type.
int CVodLocal::AddLoadedTask(const _LOCAL_DOWNLOAD_TASK_INFO& info) {
    _LOCAL_DOWNLOAD_FOLDER_INFO* folder = FindFolder(info.movieId);
    if (!folder) {
        _LOCAL_DOWNLOAD_FOLDER_INFO fresh;
        fresh.movieId = info.movieId;
        fresh.inFolder = info.inFolder;
        fresh.movieType = info.movieType;
        fresh.name = info.name;
        fresh.posterPath = info.posterPath;
        fresh.episodes.push_back(info);
        m_folders.push_back(std::move(fresh));
        return 0;
    }
    // Finds the first episode whose index is not below the new one: with 1, 3, 5 in the folder,
    // index 4 goes in before 5. An equal index is not replaced; the new episode lands in front of
    // the old one, and FindEpisode then finds the new one.
    auto at = std::lower_bound(folder->episodes.begin(), folder->episodes.end(), info.episodeIndex,
                               [](const _LOCAL_DOWNLOAD_TASK_INFO& e, uint32_t index) { return e.episodeIndex < index; });
    auto inserted = folder->episodes.insert(at, info);
    inserted->inFolder = 1;
    // The lists go by the folder's flag, so a movie first filed as a single item moves from
    // GetSingleList to GetFolderList with its second episode.
    folder->inFolder = 1;
    folder->movieType = info.movieType;
    return 0;
}

// Appends copies without clearing out, as GetSingleList does too, so one vector can collect both.
// The statuses are the stored ones.
void CVodLocal::GetFolderList(std::vector<_LOCAL_DOWNLOAD_FOLDER_INFO>& out) const {
    for (const auto& folder : m_folders)
        if (folder.inFolder == 1) out.push_back(folder);
}

void CVodLocal::GetSingleList(std::vector<_LOCAL_DOWNLOAD_FOLDER_INFO>& out) const {
    for (const auto& folder : m_folders)
        if (folder.inFolder != 1) out.push_back(folder);
}

// Replaces the contents of out, unlike the two lists above; an unknown movie leaves it empty.
void CVodLocal::GetEpisodeList(uint32_t movieId, std::vector<_LOCAL_DOWNLOAD_TASK_INFO>& out) const {
    for (const auto& folder : m_folders) {
        if (!findFolderTaskByMovieId(folder, movieId)) continue;
        out = folder.episodes;
        return;
    }
    out.clear();
}

// The folder counts as running as soon as one episode runs. The loop ends at that episode, so the
// ones after it keep the status they had.
int CVodLocal::GetFolderInfo(uint32_t movieId, _LOCAL_DOWNLOAD_FOLDER_INFO& out) {
    _LOCAL_DOWNLOAD_FOLDER_INFO* folder = FindFolder(movieId);
    if (!folder) return 0;
    for (auto& episode : folder->episodes) {
        // Not a pure read: an episode found waiting or running has its tasks resumed by this call.
        SettleTaskState(episode, 0);
        if (episode.status == DXE_STATE_RUNNING) {
            folder->status = DXE_STATE_RUNNING;
            break;
        }
        folder->status = LOCAL_FOLDER_NOT_RUNNING;
    }
    out = *folder;
    return 1;
}

int CVodLocal::GetTaskInfo(uint32_t movieId, uint32_t episodeIndex, _LOCAL_ITEM_INFO* out) {
    _LOCAL_DOWNLOAD_FOLDER_INFO* folder = FindFolder(movieId);
    if (!folder) return 0;
    auto episode = FindEpisode(*folder, episodeIndex);
    if (episode == folder->episodes.end()) return 0;
    uint32_t speed = 0;
    // The speed is that of the first task only, not a sum over the episode's URLs.
    // GetTaskRunningInfo leaves it unset on failure, hence the 0.
    if (GetTaskRunningInfo(episode->taskId, nullptr, nullptr, &speed, nullptr) != 0) speed = 0;
    const uint32_t before = episode->status;
    SettleTaskState(*episode, 0);
    // Saved only on a change, so repeated polling does not rewrite the record file each time.
    if (episode->status != before) SaveTaskRecord(*episode, m_recordFile);
    // The sizes after the state: a task finishing in between is then read
    // with all its bytes, never as finished short of them.
    uint64_t total = 0;
    uint64_t downloaded = 0;
    GetTaskSizes(*episode, &total, &downloaded);
    // A null out still settles the state and saves it; only the report is skipped.
    if (!out) return 1;
    out->totalSize = total;
    out->downloaded = downloaded;
    out->status = episode->status;
    out->taskId = episode->taskId;
    out->bookmark = 0;
    out->isDirectory = 0;
    out->entryCount = 0;
    out->speed = speed;
    out->name = DisplayName(*episode);
    out->path = m_downloadFolder + episode->name;
    out->posterPath = episode->posterPath;
    return 1;
}

// The caller's view of the state, current, chooses the action, not the stored status. With any
// other value, such as finished, nothing is started or paused and the refreshed status is
// returned.
int CVodLocal::ChangeTaskStatus(uint32_t movieId, uint32_t episodeIndex, uint32_t current) {
    _LOCAL_DOWNLOAD_FOLDER_INFO* folder = FindFolder(movieId);
    if (!folder) return LOCAL_STATUS_NO_SUCH_TASK;
    auto episode = FindEpisode(*folder, episodeIndex);
    if (episode == folder->episodes.end()) return LOCAL_STATUS_NO_SUCH_TASK;
    if (current < DXE_STATE_PAUSED) {
        PauseLocalTask(*episode, m_recordFile);
    } else if (current == DXE_STATE_PAUSED || current == DXE_STATE_FAILED) {
        if (StartLocalTask(*episode, m_recordFile) == DXE_ERR_DISK_FULL) return DXE_ERR_DISK_FULL;
    }
    // Leaves the engine a moment between the command and the reading of its state.
    SleepOneMillisecond();
    RefreshTaskState(*episode);
    return static_cast<int>(episode->status);
}

int CVodLocal::RemoveFolder(uint32_t movieId) {
    auto folder = std::find_if(m_folders.begin(), m_folders.end(),
                               [movieId](const auto& f) { return findFolderTaskByMovieId(f, movieId); });
    if (folder == m_folders.end()) return 0;
    int tree = 0;
    // Opened before anything is touched, so that a file that cannot be opened leaves memory, tasks
    // and records as they were.
    if (int opened = dxe_tree_open(m_recordFile.c_str(), LOCAL_TREE_OPEN_MODE, &tree); opened != 0) return opened;
    // Each episode leaves the store before its tasks go, so that the tasks
    // it shares with a later episode of the folder are not kept for it.
    while (!folder->episodes.empty()) {
        // A copy, because the erase destroys the element while RemoveDownload still needs its task
        // ids and node id.
        const _LOCAL_DOWNLOAD_TASK_INFO episode = folder->episodes.front();
        folder->episodes.erase(folder->episodes.begin());
        RemoveDownload(tree, episode);
    }
    dxe_tree_close(tree);
    m_folders.erase(folder);
    return 0;
}

int CVodLocal::RemoveEpisode(uint32_t movieId, uint32_t episodeIndex) {
    auto folder = std::find_if(m_folders.begin(), m_folders.end(),
                               [movieId](const auto& f) { return findFolderTaskByMovieId(f, movieId); });
    if (folder == m_folders.end()) return 0;
    int tree = 0;
    if (int opened = dxe_tree_open(m_recordFile.c_str(), LOCAL_TREE_OPEN_MODE, &tree); opened != 0) return opened;
    auto episode = FindEpisode(*folder, episodeIndex);
    if (episode != folder->episodes.end()) {
        // Copied and erased first for the same reason as in RemoveFolder: TaskHeld must no longer
        // see this episode.
        const _LOCAL_DOWNLOAD_TASK_INFO removed = *episode;
        folder->episodes.erase(episode);
        RemoveDownload(tree, removed);
        // A folder without episodes is dropped, so it does not show up in the lists. One that
        // shrinks to a single episode keeps its flag.
        if (folder->episodes.empty()) m_folders.erase(folder);
    }
    dxe_tree_close(tree);
    return 0;
}

// Only each episode's first task is compared, so the id of a second or later URL finds nothing.
// Every output may be null.
int CVodLocal::FindByTaskId(uint32_t taskId, uint32_t* movieId, uint32_t* episodeIndex, uint32_t* previousFinished,
                            uint32_t* nextFinished, std::string* name, std::string* episodeTitle,
                            std::vector<uint32_t>* taskIds) {
    _LOCAL_DOWNLOAD_FOLDER_INFO* matchFolder = nullptr;
    size_t match = 0;
    for (auto& folder : m_folders)
        for (size_t i = 0; i < folder.episodes.size(); ++i)
            if (folder.episodes[i].taskId == taskId) {
                matchFolder = &folder;
                match = i;
            }
    if (!matchFolder) return 0;
    auto& episodes = matchFolder->episodes;
    const _LOCAL_DOWNLOAD_TASK_INFO& found = episodes[match];
    if (movieId) *movieId = found.movieId;
    if (episodeIndex) *episodeIndex = found.episodeIndex;
    if (name) *name = found.name;
    if (episodeTitle) *episodeTitle = found.episodeTitle;
    if (taskIds) *taskIds = found.taskIds;

    // Walks back to the nearest finished episode, refreshing each one it passes. With finished,
    // paused, match, it passes the paused one and takes the first. The loop can also end at the
    // front on an unfinished episode, hence the second status test. The match > 0 guard keeps the
    // first --i from wrapping.
    uint32_t previous = 0;
    if (match > 0) {
        size_t i = match;
        do {
            --i;
            RefreshTaskState(episodes[i]);
        } while (i > 0 && episodes[i].status != DXE_STATE_FINISHED);
        if (episodes[i].status == DXE_STATE_FINISHED) previous = episodes[i].taskId;
    }
    // The same walk towards the end of the folder; when the match is the last episode there is no
    // step to take.
    uint32_t next = 0;
    if (match + 1 < episodes.size()) {
        size_t i = match;
        do {
            ++i;
            RefreshTaskState(episodes[i]);
        } while (i + 1 < episodes.size() && episodes[i].status != DXE_STATE_FINISHED);
        if (episodes[i].status == DXE_STATE_FINISHED) next = episodes[i].taskId;
    }
    if (previousFinished) *previousFinished = previous;
    if (nextFinished) *nextFinished = next;
    return 1;
}

std::vector<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>* CVodLocal::GetVodLocalEpisodes(uint32_t movieId, int* downloading) {
    // Set before the lookup, so the flag is valid even when null is returned. Null with 1 means
    // that nothing is finished yet but a download is under way.
    if (downloading) *downloading = 0;
    _LOCAL_DOWNLOAD_FOLDER_INFO* folder = FindFolder(movieId);
    if (!folder) return nullptr;
    auto* finished = new std::vector<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>();
    for (auto& episode : folder->episodes) {
        RefreshTaskState(episode);
        // Waiting counts as downloading too. Paused and failed episodes show up neither in the
        // flag nor in the list.
        if (episode.status == DXE_STATE_WAITING || episode.status == DXE_STATE_RUNNING) {
            if (downloading) *downloading = 1;
        } else if (episode.status == DXE_STATE_FINISHED) {
            finished->push_back({episode.movieId, episode.episodeIndex, episode.taskId, episode.taskCount,
                                 episode.name, episode.episodeTitle, episode.posterPath});
        }
    }
    if (finished->empty()) {
        delete finished;
        return nullptr;
    }
    return finished;
}

// Refreshes every episode first, so the count follows the engine; an unknown movie gives 0, like
// one with nothing finished.
int CVodLocal::GetVodLocalFinishedCount(uint32_t movieId) {
    _LOCAL_DOWNLOAD_FOLDER_INFO* folder = FindFolder(movieId);
    if (!folder) return 0;
    int count = 0;
    for (auto& episode : folder->episodes) {
        RefreshTaskState(episode);
        if (episode.status == DXE_STATE_FINISHED) ++count;
    }
    return count;
}

// Asks the engine for every task on each call. The sum is per episode, so a task shared by two
// episodes is added for both.
uint64_t CVodLocal::GetTotalSize() const {
    uint64_t sum = 0;
    for (const auto& folder : m_folders)
        for (const auto& episode : folder.episodes) {
            uint64_t total = 0;
            GetTaskSizes(episode, &total, nullptr);
            sum += total;
        }
    return sum;
}

// Counts episodes, not engine tasks: one episode with three URLs adds 1.
uint32_t CVodLocal::GetTaskCount() const {
    uint32_t count = 0;
    for (const auto& folder : m_folders) count += static_cast<uint32_t>(folder.episodes.size());
    return count;
}

// Goes by the status stored at the last refresh and does not ask the engine.
uint32_t CVodLocal::GetPausedCount() const {
    uint32_t count = 0;
    for (const auto& folder : m_folders)
        for (const auto& episode : folder.episodes)
            if (episode.status == DXE_STATE_PAUSED) ++count;
    return count;
}

// The pointer leads into m_folders and holds only until a folder is added or removed; null for an
// unknown movie.
_LOCAL_DOWNLOAD_FOLDER_INFO* CVodLocal::FindFolder(uint32_t movieId) {
    for (auto& folder : m_folders)
        if (findFolderTaskByMovieId(folder, movieId)) return &folder;
    return nullptr;
}

// Looks through all task ids of each episode, not only the first, since any URL's task can be
// shared.
bool CVodLocal::TaskHeld(uint32_t taskId) const {
    for (const auto& folder : m_folders)
        for (const auto& episode : folder.episodes)
            if (std::find(episode.taskIds.begin(), episode.taskIds.end(), taskId) != episode.taskIds.end())
                return true;
    return false;
}

// Example: episodes 1 and 2 both hold task 7. Removing 1 keeps the task, because TaskHeld still
// finds it in 2; removing 2 afterwards deletes it. The caller must have taken the record out of
// memory, or it would count as a holder of its own tasks.
void CVodLocal::RemoveDownload(int tree, const _LOCAL_DOWNLOAD_TASK_INFO& info) {
    std::vector<uint32_t> own;
    // A record can list one task twice when two of its URLs are equal; the second test keeps it
    // from being stopped and deleted twice.
    for (uint32_t id : info.taskIds)
        if (!TaskHeld(id) && std::find(own.begin(), own.end(), id) == own.end()) own.push_back(id);
    // All tasks are stopped before the first is deleted.
    for (uint32_t id : own) dxe_stop_task(id);
    for (uint32_t id : own) dxe_delete_task(id, 1);
    // The node and the play record go even when every task stays with another episode.
    dxe_tree_delete_node(tree, info.nodeId);
    LocalForgetEpisodePlay(info.movieId, info.episodeIndex);
}
