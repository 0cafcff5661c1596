#include "iVistelLogic/Local/CFileDownloadLocal.h"

#include <algorithm>
#include <cstring>

#include "iVistelLogic/Local/CVodLocal.h"
#include "iVistelLogic/Local/LocalHistory.h"
#include "manager/dxe_interface.h"
#include "platform/zs_file.h"

CFileDownloadLocal::CFileDownloadLocal(const std::string& configDir)
    : m_downloadFolder(configDir + LOCAL_DOWNLOAD_DIR), m_recordFile(configDir + LOCAL_TASK_INFO_FILE) {}

std::vector<_LOCAL_DOWNLOAD_TASK_INFO>& CFileDownloadLocal::List(int kind) {
    m_listSelector = kind == LOCAL_KIND_CLOUD_FILE ? 0 : 1;
    return m_listSelector == 0 ? m_cloudList : m_shareList;
}

_LOCAL_DOWNLOAD_TASK_INFO* CFileDownloadLocal::Find(int kind, uint32_t nodeId) {
    for (auto& info : List(kind))
        if (info.nodeId == nodeId) return &info;
    return nullptr;
}

int CFileDownloadLocal::AddTask(int kind, const _LOCAL_FILE_TASK_PARAM& request) {
    // The name becomes a path below the download folder: one component only.
    if (request.fileName.find('\0') != std::string::npos || zs_is_safe_name_component(request.fileName.c_str()) != 1)
        return DXE_ERR_BAD_NAME;
    _LOCAL_DOWNLOAD_TASK_INFO info;
    info.name = request.fileName;
    info.nameLength = static_cast<uint32_t>(info.name.size());
    info.posterPath = request.posterPath;
    info.posterPathLength = static_cast<uint32_t>(info.posterPath.size());
    info.taskCount = 1;

    const bool cloud = kind == LOCAL_KIND_CLOUD_FILE;
    DXE_CREATE_TASK create;
    std::memset(&create, 0, sizeof(create));
    create.type = cloud ? DXE_TASK_URL : DXE_TASK_CID_URL;
    create.name = request.fileName.c_str();
    // The engine takes the name's bytes without a terminator (a length that
    // counts the NUL is refused as a bad name).
    create.name_len = static_cast<uint32_t>(request.fileName.size());
    create.url = request.url.c_str();
    create.url_len = static_cast<uint32_t>(request.url.size());
    if (!request.contentId.empty()) create.cid = request.contentId.c_str();
    create.file_size = request.fileSize;
    if (cloud && !request.extraHeader.empty()) {
        create.extra = request.extraHeader.data();
        create.extra_len = static_cast<uint32_t>(request.extraHeader.size());
    }
    uint32_t id = 0;
    int result = dxe_create_task(&create, &id);
    if (result != 0) return result;
    info.taskId = id;
    info.taskIds.push_back(id);
    RefreshTaskState(info);

    int tree = 0;
    result = dxe_tree_open(m_recordFile.c_str(), LOCAL_TREE_OPEN_MODE, &tree);
    if (result != 0) return result;
    result = CreateTaskRecordNode(tree, cloud ? LOCAL_NODE_CLOUD_FILE : LOCAL_NODE_SHARE_FILE, info);
    dxe_tree_close(tree);
    if (result != 0) return result;
    List(kind).push_back(info);
    return 0;
}

int CFileDownloadLocal::PushLoadedTask(int kind, const _LOCAL_DOWNLOAD_TASK_INFO& info) {
    List(kind).push_back(info);
    return 1;
}

void CFileDownloadLocal::GetTaskList(std::vector<_LOCAL_DOWNLOAD_TASK_INFO>& out, int kind) { out = List(kind); }

int CFileDownloadLocal::GetTaskInfo(int kind, uint32_t nodeId, _LOCAL_ITEM_INFO* out) {
    _LOCAL_DOWNLOAD_TASK_INFO* info = Find(kind, nodeId);
    if (!info) return 0;
    const uint32_t before = info->status;
    RefreshTaskState(*info);
    if (info->status != before) SaveTaskRecord(*info, m_recordFile);
    // The sizes after the state (see CVodLocal::GetTaskInfo).
    uint64_t total = 0;
    uint64_t downloaded = 0;
    GetTaskSizes(*info, &total, &downloaded);
    uint32_t speed = 0;
    if (GetTaskRunningInfo(info->taskId, nullptr, nullptr, &speed, nullptr) != 0) speed = 0;
    if (!out) return 1;
    out->totalSize = total;
    out->downloaded = downloaded;
    out->status = info->status;
    out->taskId = info->taskId;
    out->bookmark = 0;
    out->isDirectory = 0;
    out->entryCount = 0;
    out->speed = speed;
    out->name = info->name;
    out->path = m_downloadFolder + info->name;
    out->posterPath = info->posterPath;
    return 1;
}

int CFileDownloadLocal::ChangeTaskStatus(int kind, uint32_t nodeId, uint32_t current) {
    _LOCAL_DOWNLOAD_TASK_INFO* info = Find(kind, nodeId);
    if (!info) return LOCAL_STATUS_NO_SUCH_TASK;
    if (current < DXE_STATE_PAUSED) {
        PauseLocalTask(*info, m_recordFile);
    } else if (current == DXE_STATE_PAUSED || current == DXE_STATE_FAILED) {
        if (StartLocalTask(*info, m_recordFile) == DXE_ERR_DISK_FULL) return DXE_ERR_DISK_FULL;
    }
    RefreshTaskState(*info);
    return static_cast<int>(info->status);
}

int CFileDownloadLocal::RemoveTask(int kind, uint32_t nodeId) {
    auto& list = List(kind);
    auto info = std::find_if(list.begin(), list.end(), [nodeId](const auto& r) { return r.nodeId == nodeId; });
    if (info == list.end()) return -1;
    // The record file first: when it cannot be opened, nothing is lost.
    int tree = 0;
    const int result = dxe_tree_open(m_recordFile.c_str(), LOCAL_TREE_OPEN_MODE, &tree);
    if (result != 0) return result;
    for (auto id = info->taskIds.rbegin(); id != info->taskIds.rend(); ++id) dxe_stop_task(*id);
    for (auto id = info->taskIds.rbegin(); id != info->taskIds.rend(); ++id) dxe_delete_task(*id, 1);
    dxe_tree_delete_node(tree, info->nodeId);
    dxe_tree_close(tree);
    LocalForgetFilePlay(m_downloadFolder + info->name);
    list.erase(info);
    return 0;
}

uint64_t CFileDownloadLocal::GetKindTotalSize(int kind) {
    uint64_t sum = 0;
    for (const auto& info : List(kind)) {
        uint64_t total = 0;
        GetTaskSizes(info, &total, nullptr);
        sum += total;
    }
    return sum;
}

uint64_t CFileDownloadLocal::GetTotalSize() {
    return GetKindTotalSize(LOCAL_KIND_CLOUD_FILE) + GetKindTotalSize(LOCAL_KIND_SHARE_FILE);
}

uint32_t CFileDownloadLocal::GetTaskCount() const {
    return static_cast<uint32_t>(m_cloudList.size() + m_shareList.size());
}

uint32_t CFileDownloadLocal::GetPausedCount() const {
    uint32_t count = 0;
    for (const auto* list : {&m_cloudList, &m_shareList})
        for (const auto& info : *list)
            if (info.status == DXE_STATE_PAUSED) ++count;
    return count;
}
