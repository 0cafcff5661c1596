/*
 * Turns each request on the local library into a call on the store that its item kind selects.
 * initModule makes the stores and then fills them from the record tree, through Upgrade while the
 * upgrade setting is unset and through Load afterwards. The methods that use the stores hold the
 * recursive lock, and before initModule or after uninitModule they find null stores and give a
 * neutral answer. Additions and removals end by posting the new item count. Engine-wide counts and
 * the data of a single engine task are asked of the engine directly, without the lock where no
 * member is read.
 */
#include "iVistelLogic/Local/CLocal.h"

#include <algorithm>
#include <cstring>

#include "QN/QNFramework.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "manager/dxe_interface.h"
#include "platform/zs_codec.h"
#include "platform/zs_string.h"

namespace {

// The leading dot is part of the comparison in IsMediaFile, so a new entry needs it too. Case does
// not matter, since the names are compared with zs_stricmp.
const char* const kMediaExtensions[] = {".mp3", ".aac", ".wav", ".flac", ".m4a", ".ape", ".wma", ".ogg", ".midi",
                                        ".amr", ".mp4", ".mpeg", ".mpg", ".avi", ".flv", ".ts",  ".wmv", ".rmvb",
                                        ".mkv", ".rm",  ".asf", ".3gp", ".m4v", ".mov", ".f4v", ".xv"};

// The mutex has to be recursive: AddLocalTask holds it while PostLocalTaskNumber calls
// GetLocalTaskNumber, which takes it again on the same thread. A plain mutex would deadlock there.
typedef std::lock_guard<std::recursive_mutex> Hold;

bool IsFileKind(int kind) { return kind == LOCAL_KIND_SHARE_FILE || kind == LOCAL_KIND_CLOUD_FILE; }

// The little-endian u32 at offset; false when the data ends before it.
bool ReadU32(const std::vector<uint8_t>& data, uint64_t offset, uint64_t* out) {
    // The offset is 64-bit, so a huge text length read from the node cannot wrap the sum. With 12
    // bytes of data offset 8 still passes (8 + 4 = 12) and offset 9 fails.
    if (offset + 4 > data.size()) return false;
    uint8_t* cursor = const_cast<uint8_t*>(data.data()) + offset;
    int32_t count = 4;
    int32_t value = 0;
    if (zs_get_int32(&cursor, &count, &value) != 0) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

// A node in the form written before 2.1 is exactly 24 + T + 4N bytes long;
// a node of any other length is read in the current form.
bool IsOldForm(const std::vector<uint8_t>& data) {
    // The text length T stands at offset 4 and the count N at 20 + T. With T = 5 and N = 2 the
    // count is read at 25, and the node is in the old form only if it is 24 + 5 + 8 = 37 bytes
    // long. A node too short for either field counts as the current form.
    uint64_t textLength = 0, count = 0;
    if (!ReadU32(data, 4, &textLength) || !ReadU32(data, 8 + textLength + 12, &count)) return false;
    return data.size() == 24 + textLength + 4 * count;
}

// The children of the root: 0, or the listing's or the allocation's error.
int ListChildren(int tree, std::vector<uint32_t>& ids) {
    // The first call passes no buffer and only fetches the count, so "buffer too small" is an
    // expected answer there and not an error. The tree handle also serves as the id of the root
    // node.
    uint32_t count = 0;
    int result = dxe_tree_get_children(tree, static_cast<uint32_t>(tree), nullptr, &count);
    if (result != 0 && result != DXE_ERR_BUFFER_TOO_SMALL) return result;
    ids.assign(count, 0);
    if (count == 0) return 0;
    result = dxe_tree_get_children(tree, static_cast<uint32_t>(tree), ids.data(), &count);
    // Trims the vector to the count given by the second call, so no zero ids are left at the end
    // if fewer came back than were announced.
    ids.resize(count);
    return result;
}

// Asks for the length first and then for the bytes. An empty node is a success with empty data;
// false means that the engine refused one of the two calls, and the callers then skip the node.
bool NodeData(int tree, uint32_t node, std::vector<uint8_t>& data) {
    uint32_t length = 0;
    const int result = dxe_tree_get_node_data(tree, node, nullptr, &length);
    if (result != 0 && result != DXE_ERR_BUFFER_TOO_SMALL) return false;
    data.assign(length, 0);
    if (length == 0) return true;
    return dxe_tree_get_node_data(tree, node, data.data(), &length) == 0 && (data.resize(length), true);
}

// With no room for ids the engine answers only how many there are, as a
// buffer too small for them.
uint32_t CountTasksIn(int state) {
    uint32_t count = 0;
    // Any other error counts as no tasks, so callers can add the results up without checking them.
    const int result = dxe_get_task_id_by_state(state, nullptr, &count);
    return result == 0 || result == DXE_ERR_BUFFER_TOO_SMALL ? count : 0;
}

// Opens the record file and lists its nodes. "RWDownload/" is emptied only
// when the record file never existed and so holds no node: only then are
// the downloads strays.
int OpenRecordNodes(const std::string& recordFile, const std::string& downloadFolder, int* tree,
                    std::vector<uint32_t>& ids) {
    // Asked before dxe_tree_open, so that the answer describes the file as it was before the open
    // could touch it.
    const bool fresh = LocalRecordFileIsNew(recordFile) == 1;
    int result = dxe_tree_open(recordFile.c_str(), LOCAL_TREE_OPEN_MODE, tree);
    if (result != 0) {
        if (fresh) ClearDownloadFolder(downloadFolder.c_str());
        return result;
    }
    result = ListChildren(*tree, ids);
    if (result != 0) {
        // The tree is closed here because the callers return at once on an error. They own an open
        // tree, and have to close it, only after a result of 0.
        dxe_tree_close(*tree);
        return result;
    }
    if (ids.empty() && fresh) ClearDownloadFolder(downloadFolder.c_str());
    return 0;
}

}  // namespace

CLocal::CLocal()
    : CLocal(qn_safe_str(CQNLogicKits::getDocumentsDir()) + "/", qn_safe_str(CQNLogicKits::getConfigDir()),
             qn_safe_str(CQNLogicKits::getCacheDir())) {}

CLocal::CLocal(const std::string& documentsDir, const std::string& configDir, const std::string& cacheDir,
               QNWX::CFolderStatus* monitor)
    : m_documentsDir(documentsDir), m_configDir(configDir), m_cacheDir(cacheDir), m_monitor(monitor) {
    // File and folder names are appended to these two by plain concatenation, as in m_configDir +
    // LOCAL_TASK_INFO_FILE, so the slash has to be in place. m_cacheDir is handed on as given.
    qn_append_slash(m_documentsDir);
    qn_append_slash(m_configDir);
}

CLocal::~CLocal() = default;

// The stores must exist before the record file is read, because Upgrade and Load push the records
// straight into m_files and m_vod, and Load also synchronizes the lists. The lock is held
// throughout, so no other thread sees a half-loaded library. If the record file fails, its error
// is returned and the stores stay as they are, empty.
int CLocal::initModule() {
    Hold hold(m_lock);
    const std::string wifi = m_configDir + TRANSFER_WIFI_DIR;
    // The index in m_lists equals the mode given to the list; List depends on this to turn a kind
    // into a list.
    m_lists[1] = std::make_unique<CTransferLocal>(1, m_documentsDir, wifi, m_monitor);
    m_lists[0] = std::make_unique<CTransferLocal>(0, m_documentsDir, wifi, m_monitor);
    m_lists[2] = std::make_unique<CTransferLocal>(2, m_documentsDir, wifi, m_monitor);
    m_files = std::make_unique<CFileDownloadLocal>(m_configDir);
    m_vod = std::make_unique<CVodLocal>(m_configDir);
    m_pause = std::make_unique<CGlobalTaskControl>();
    const std::string recordFile = m_configDir + LOCAL_TASK_INFO_FILE;
    const std::string downloadFolder = m_configDir + LOCAL_DOWNLOAD_DIR;
    int upgraded = 0;
    // A setting that cannot be read counts as not upgraded and leads to Upgrade.
    if (dxe_settings_get_bool(LOCAL_UPGRADE_SETTING, &upgraded) != 0) upgraded = 0;
    return upgraded ? Load(recordFile, downloadFolder) : Upgrade(recordFile, downloadFolder);
}

// The upgrade is tried once: the setting is set when the record file was
// closed, so a cut-short upgrade runs again, and the length test keeps a
// node already rewritten from being misread.
int CLocal::Upgrade(const std::string& recordFile, const std::string& downloadFolder) {
    int tree = 0;
    std::vector<uint32_t> ids;
    int result = OpenRecordNodes(recordFile, downloadFolder, &tree, ids);
    if (result != 0) return result;
    for (uint32_t id : ids) {
        const char* found = dxe_tree_get_node_name(tree, id);
        if (found == nullptr) continue;
        // The copy keeps the name usable whatever the later calls on the tree do to the returned
        // pointer.
        const std::string name = found;
        std::vector<uint8_t> data;
        if (!NodeData(tree, id, data)) continue;
        const bool vod = name == LOCAL_NODE_VOD;
        if (vod || name == LOCAL_NODE_SHARE_FILE) {
            _LOCAL_DOWNLOAD_TASK_INFO record;
            // Must be set before the rewrite, since UpgradeOldTaskRecord gets the node id only
            // through the record.
            record.nodeId = id;
            if (IsOldForm(data)) {
                ParseOldTaskInfo(data.data(), static_cast<uint32_t>(data.size()), record);
                UpgradeOldTaskRecord(name.c_str(), record, tree, m_cacheDir.c_str());
            } else {
                ParseTaskInfo(data.data(), static_cast<uint32_t>(data.size()), record);
            }
            SettleTaskState(record, 1);
            if (vod) m_vod->AddLoadedTask(record);
            else m_files->PushLoadedTask(LOCAL_KIND_SHARE_FILE, record);
        } else if (name == LOCAL_NODE_OLD_WIFI || name == LOCAL_NODE_OLD_USB) {
            // The transfer lists are rebuilt from the folders on disk by SynchronizeAll, so their
            // old nodes are not needed. The ids were collected beforehand, so deleting a node does
            // not disturb the loop.
            dxe_tree_delete_node(tree, id);
        }
    }
    // A failing close is not reported: the method still returns 0, but the setting stays unset and
    // the next start goes through Upgrade again.
    result = dxe_tree_close(tree);
    if (result == 0) dxe_settings_set_bool(LOCAL_UPGRADE_SETTING, 1);
    return 0;
}

int CLocal::Load(const std::string& recordFile, const std::string& downloadFolder) {
    int tree = 0;
    std::vector<uint32_t> ids;
    int result = OpenRecordNodes(recordFile, downloadFolder, &tree, ids);
    if (result != 0) return result;
    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> pending;
    for (uint32_t id : ids) {
        const char* found = dxe_tree_get_node_name(tree, id);
        if (found == nullptr) continue;
        const std::string name = found;
        // Stays -1 for a name not known here; such a node is skipped and left in the file
        // untouched.
        int kind = -1;
        if (name == LOCAL_NODE_VOD || name == LOCAL_NODE_VOD_IN_FOLDER) kind = 5;
        else if (name == LOCAL_NODE_SHARE_FILE) kind = LOCAL_KIND_SHARE_FILE;
        else if (name == LOCAL_NODE_CLOUD_FILE) kind = LOCAL_KIND_CLOUD_FILE;
        std::vector<uint8_t> data;
        if (kind < 0 || !NodeData(tree, id, data)) continue;
        _LOCAL_DOWNLOAD_TASK_INFO record;
        record.nodeId = id;
        ParseTaskInfo(data.data(), static_cast<uint32_t>(data.size()), record);
        // A record with status 1 is settled before it goes to its store. Any other is stored as
        // parsed, and a copy of it is settled after the tree has been closed.
        if (record.status == 1) SettleTaskState(record, 1);
        else pending.push_back(record);
        if (kind == 5) m_vod->AddLoadedTask(record);
        else m_files->PushLoadedTask(kind, record);
    }
    dxe_tree_close(tree);
    for (_LOCAL_DOWNLOAD_TASK_INFO& copy : pending) SettleTaskState(copy, 1);
    // The transfer lists have no records in the tree; their entries come from the folders on disk.
    // The results are ignored, so a folder that cannot be listed does not fail the load.
    for (int list : {0, 1, 2}) m_lists[list]->SynchronizeAll();
    return 0;
}

// The stores are made and dropped together under one hold of the lock. That is why the other
// methods can test m_vod alone as the sign that the module is up and then use m_files and m_lists
// without a test.
int CLocal::uninitModule() {
    Hold hold(m_lock);
    for (auto& list : m_lists) list.reset();
    m_files.reset();
    m_vod.reset();
    m_pause.reset();
    return 0;
}

// The pointer is owned by m_lists and dies in uninitModule, so a caller keeps m_lock for as long
// as it uses it.
CTransferLocal* CLocal::List(int kind) { return kind >= 0 && kind <= 2 ? m_lists[kind].get() : nullptr; }

int CLocal::AddLocalTask(int kind, const void* request) {
    Hold hold(m_lock);
    int result = 0;
    if (request != nullptr && m_vod) {
        // The cast relies on the caller passing the struct that belongs to the kind. Kinds 3 and 4
        // match no branch: an episode is added as kind 5.
        if (CTransferLocal* list = List(kind))
            result = list->AddTransferTask(*static_cast<const _LOCAL_TRANSFER_TASK_PARAM*>(request));
        else if (kind == 5) result = m_vod->AddDownloadTask(*static_cast<const _LOCAL_VOD_TASK_PARAM*>(request));
        else if (IsFileKind(kind))
            result = m_files->AddTask(kind, *static_cast<const _LOCAL_FILE_TASK_PARAM*>(request));
    }
    PostLocalTaskNumber();
    return result;
}

int CLocal::RemoveLocalTask(int kind, uint32_t id, uint32_t episode) {
    Hold hold(m_lock);
    int result = 0;
    if (m_vod) {
        // For the VOD kinds id is the movie. Kind 3 removes the whole folder and ignores episode,
        // while kinds 4 and 5 remove one episode. For file kinds an answer of -1 becomes 0 and a
        // positive error passes unchanged.
        if (kind == 3) result = m_vod->RemoveFolder(id);
        else if (kind == 4 || kind == 5) result = m_vod->RemoveEpisode(id, episode);
        else if (IsFileKind(kind)) result = std::max(m_files->RemoveTask(kind, id), 0);  // -1: gone already
        else if (CTransferLocal* list = List(kind)) result = list->RemoveTask(id);
    }
    PostLocalTaskNumber();
    return result;
}

// Kind 3 finds no branch and answers 0, because a folder is described by GetFolderInfo instead.
int CLocal::GetLocalItemInfo(int kind, uint32_t id, uint32_t episode, _LOCAL_ITEM_INFO* out) {
    Hold hold(m_lock);
    if (!m_vod) return 0;
    if (CTransferLocal* list = List(kind)) return list->GetTaskInfo(id, out);
    if (kind == 4 || kind == 5) return m_vod->GetTaskInfo(id, episode, out);
    if (IsFileKind(kind)) return m_files->GetTaskInfo(kind, id, out);
    return 0;
}

int CLocal::ChangeLocalTaskStatus(int kind, uint32_t id, uint32_t episode, uint32_t current) {
    Hold hold(m_lock);
    if (!m_vod) return LOCAL_STATUS_NO_SUCH_TASK;
    if (IsFileKind(kind)) return m_files->ChangeTaskStatus(kind, id, current);
    return m_vod->ChangeTaskStatus(id, episode, current);
}

// Turns the store's "1 is found" into 0 and everything else into -1. With a null out the call just
// tests whether the folder exists.
int CLocal::GetFolderInfo(uint32_t movieId, _LOCAL_FOLDER_BRIEF* out) {
    Hold hold(m_lock);
    _LOCAL_DOWNLOAD_FOLDER_INFO folder;
    if (!m_vod || m_vod->GetFolderInfo(movieId, folder) != 1) return -1;
    if (out != nullptr) {
        out->episodeCount = static_cast<int32_t>(folder.episodes.size());
        out->status = static_cast<int32_t>(folder.status);
        out->posterPath = folder.posterPath;
        out->name = folder.name;
    }
    return 0;
}

uint32_t CLocal::GetLocalTaskNumber() {
    Hold hold(m_lock);
    if (!m_vod) return 0;
    uint32_t count = 0;
    // The lists are used without a null test, since a set m_vod means that they were made too. A
    // folder in a transfer list counts as one item, whatever it holds.
    for (auto& list : m_lists) {
        std::vector<_tagLOCAL_TRANSFER_INFO*> entries;
        list->GetTaskList(entries);
        count += static_cast<uint32_t>(entries.size());
    }
    return count + m_files->GetTaskCount() + m_vod->GetTaskCount();
}

// The number is a snapshot. When the caller does not hold the lock, it is released before the
// post, so the library may already have changed when the message is handled.
void CLocal::PostLocalTaskNumber() {
    std::unique_ptr<uint32_t> count = std::make_unique<uint32_t>(GetLocalTaskNumber());
    qn_protoCallRsp_C("rspUpdateLocalTaskNumber:", count);
}

uint64_t CLocal::GetLocalTaskTotalSize() {
    Hold hold(m_lock);
    if (!m_vod) return 0;
    uint64_t total = m_vod->GetTotalSize() + m_files->GetTotalSize();
    for (auto& list : m_lists) total += list->GetTotalSize();
    return total;
}

// Kind 3 stands for all VOD downloads together; kinds 4 and 5 answer 0.
uint64_t CLocal::GetKindTotalSize(int kind) {
    Hold hold(m_lock);
    if (!m_vod) return 0;
    if (kind == 3) return m_vod->GetTotalSize();
    if (IsFileKind(kind)) return m_files->GetKindTotalSize(kind);
    if (CTransferLocal* list = List(kind)) return list->GetTotalSize();
    return 0;
}

uint32_t CLocal::GetDownloadingTaskNumber() {
    Hold hold(m_lock);
    if (!m_vod) return 0;
    // Paused tasks are counted by the stores, running and waiting ones by the engine, which is
    // asked by state alone. With 2 paused files, 1 paused episode, 1 running and 3 waiting tasks
    // the answer is 7.
    return m_files->GetPausedCount() + m_vod->GetPausedCount() + CountTasksIn(DXE_STATE_RUNNING) +
           CountTasksIn(DXE_STATE_WAITING);
}

uint32_t CLocal::GetRunningTaskNumber() { return CountTasksIn(DXE_STATE_RUNNING); }

int CLocal::IsMediaFile(const std::string& name) {
    // The last dot decides: "a.b.MP4" gives ".MP4" and is playable, while "mp4" has no dot and is
    // not.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return -1;
    const std::string extension = name.substr(dot);
    for (const char* known : kMediaExtensions)
        if (zs_stricmp(extension.c_str(), known) == 0) return 0;
    return -1;
}

// 0 means that the kind has a list; the result of the synchronization itself is dropped.
int CLocal::SynchronizeFolder(int kind) {
    Hold hold(m_lock);
    CTransferLocal* list = List(kind);
    if (list == nullptr) return -1;
    list->SynchronizeAll();
    return 0;
}

int CLocal::OpenTransferFolder(int kind, uint32_t id) {
    Hold hold(m_lock);
    CTransferLocal* list = List(kind);
    if (list == nullptr) return -1;
    list->OpenFolder(id);
    return 0;
}

int CLocal::LeaveTransferFolder(int kind) {
    Hold hold(m_lock);
    CTransferLocal* list = List(kind);
    if (list == nullptr) return -1;
    list->LeaveFolder();
    return 0;
}

// This deletes the files and folders on disk and not just the entries, because RemoveAllTasks goes
// through DeleteFromDisk.
int CLocal::RemoveTransferList(int kind) {
    Hold hold(m_lock);
    CTransferLocal* list = List(kind);
    if (list == nullptr) return -1;
    list->RemoveAllTasks();
    PostLocalTaskNumber();
    return 0;
}

int CLocal::IsWatchedFolderChanged() {
    Hold hold(m_lock);
    for (int kind : {0, 1, 2}) {
        CTransferLocal* list = List(kind);
        if (list == nullptr) continue;
        // Preset for each list, because IsAnyFolderChanged leaves it untouched when the monitor
        // knows none of the folders. Looking does not clear a change flag; that happens when the
        // folder is synchronized.
        bool changed = false;
        list->IsAnyFolderChanged(&changed);
        if (changed) return 1;
    }
    return 0;
}

void CLocal::SetTransferItemSize(uint32_t id, uint64_t size) {
    Hold hold(m_lock);
    if (CTransferLocal* list = List(1)) list->SetTaskSize(id, size);
}

void CLocal::GetTransferList(int kind, std::vector<_tagLOCAL_TRANSFER_INFO>& out) {
    Hold hold(m_lock);
    // Cleared before the kind is tested, so an unknown kind gives an empty result and not the
    // caller's old entries.
    out.clear();
    CTransferLocal* list = List(kind);
    if (list == nullptr) return;
    std::vector<_tagLOCAL_TRANSFER_INFO*> entries;
    list->GetTaskList(entries);
    for (const auto* entry : entries) out.push_back(*entry);  // copies: removals run on another thread
}

void CLocal::GetVodFolderList(std::vector<_LOCAL_DOWNLOAD_FOLDER_INFO>& out) {
    Hold hold(m_lock);
    if (m_vod) m_vod->GetFolderList(out);
}

void CLocal::GetVodSingleList(std::vector<_LOCAL_DOWNLOAD_FOLDER_INFO>& out) {
    Hold hold(m_lock);
    if (m_vod) m_vod->GetSingleList(out);
}

void CLocal::GetVodEpisodeList(uint32_t movieId, std::vector<_LOCAL_DOWNLOAD_TASK_INFO>& out) {
    Hold hold(m_lock);
    if (m_vod) m_vod->GetEpisodeList(movieId, out);
}

void CLocal::GetFileTaskList(int kind, std::vector<_LOCAL_DOWNLOAD_TASK_INFO>& out) {
    Hold hold(m_lock);
    if (m_files) m_files->GetTaskList(out, kind);
}

// The lists behind a later resume live in m_pause, so uninitModule also forgets what was paused.
// Without the module nothing is stopped and the answer is 0.
uint32_t CLocal::PauseAll() {
    Hold hold(m_lock);
    return m_pause ? m_pause->PauseAll() : 0;
}

void CLocal::PauseAllTasks() { PauseAll(); }

int CLocal::ResumeAllTasks() {
    Hold hold(m_lock);
    return m_pause ? m_pause->ResumeAll() : 0;
}

int CLocal::AbandonResume() {
    Hold hold(m_lock);
    return m_pause ? m_pause->Reset() : 0;
}

std::list<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>* CLocal::GetVodLocalEpisodes(int movieId, int* downloading) {
    Hold hold(m_lock);
    if (!m_vod) return nullptr;
    // The store hands over a heap vector, which the unique_ptr frees on both ways out. The caller
    // gets a new list and has to delete it; null means that the store gave none.
    std::unique_ptr<std::vector<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>> found(
        m_vod->GetVodLocalEpisodes(static_cast<uint32_t>(movieId), downloading));
    if (!found) return nullptr;
    return new std::list<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>(found->begin(), found->end());
}

int CLocal::GetVodLocalFinishedCount(int movieId) {
    Hold hold(m_lock);
    return m_vod ? m_vod->GetVodLocalFinishedCount(static_cast<uint32_t>(movieId)) : 0;
}

int CLocal::GetVodDownloadPercent(int movieId, int episode) {
    Hold hold(m_lock);
    _LOCAL_ITEM_INFO info;
    if (!m_vod || m_vod->GetTaskInfo(static_cast<uint32_t>(movieId), static_cast<uint32_t>(episode), &info) != 1)
        return 0;
    // Tested before the sizes, so a finished episode gives 100 even if its total is 0.
    if (info.status == DXE_STATE_FINISHED) return 100;
    if (info.totalSize == 0) return 0;
    // Multiplying first keeps the integer division from giving 0 for each unfinished episode. 350
    // of 1000 bytes give 35, and 999 of 1000 give 99, since the fraction is cut off.
    return static_cast<int>(info.downloaded * 100 / info.totalSize);
}

int CLocal::GetLocalVodMovieInfo(LocalVodMovieInfo* request) {
    Hold hold(m_lock);
    if (request == nullptr || !m_vod) return -1;
    std::string name, episodeTitle;
    std::vector<uint32_t> taskIds;
    if (m_vod->FindByTaskId(request->taskId, &request->movieId, &request->episodeIndex,
                            &request->previousFinishedTaskId, &request->nextFinishedTaskId, &name, &episodeTitle,
                            &taskIds) != 1)
        return -1;
    request->title = name + " " + episodeTitle;
    // Each task with a URL becomes an entry of its own with a single source; a task without one is
    // left out. Entries are appended to whatever request already holds.
    for (uint32_t task : taskIds)
        if (const char* url = GetTaskUrl(task)) request->playUrls.push_back({{LOCAL_PLAY_URL_LEVEL, url}});
    return 0;
}

// Needs no lock, since it reads no member and asks the engine alone. An engine error is passed on
// and leaves request unchanged. The file's path doubles as its play URL: folder "/a/b" and name
// "c.mp4" give "/a/b/c.mp4".
int CLocal::GetLocalTaskMovieInfo(LocalTaskMovieInfo* request) {
    if (request == nullptr) return -1;
    DXE_TASK_INFO info;
    std::memset(&info, 0, sizeof info);
    const int result = dxe_get_task_info(request->taskId, &info);
    if (result != 0) return result;
    std::string path = info.path;
    qn_append_slash(path);
    path += info.name;
    request->path = path;
    request->name = info.name;
    request->playUrls.push_back({{LOCAL_PLAY_URL_LEVEL, path}});
    return 0;
}

int CLocal::GetVodTaskState(int movieId, int episode, std::string& url) {
    Hold hold(m_lock);
    _LOCAL_ITEM_INFO info;
    if (!m_vod || m_vod->GetTaskInfo(static_cast<uint32_t>(movieId), static_cast<uint32_t>(episode), &info) != 1)
        return 0;
    // 2 covers each state not named below, such as running and waiting. An episode that is not
    // found answers 0 and leaves url alone; url also keeps its value when the task has no URL.
    int state = 2;
    if (info.status == DXE_STATE_PAUSED) state = 5;
    else if (info.status == DXE_STATE_FINISHED) state = 3;
    else if (info.status == DXE_STATE_FAILED) state = 4;
    if (const char* source = GetTaskUrl(info.taskId)) url = source;
    return state;
}
