// CFileDownloadLocal: single-file downloads from a computer sharing files
// on the local network (kind 6, node LOCAL_NODE_SHARE_FILE, engine task type
// 6 by content id) and from the user's cloud offline-download space (kind
// 7, node LOCAL_NODE_CLOUD_FILE, a URL task carrying the cloud's header line
// as its user data). Each record has exactly one engine task, and the file
// lands in "RWDownload/" under the request's name. Records are known by
// their node id in the record file. Kind 7 names the cloud list, every
// other kind the LAN-share list. No lock: the caller's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iVistelLogic/Local/LocalTaskInfo.h"

#define LOCAL_KIND_SHARE_FILE 6
#define LOCAL_KIND_CLOUD_FILE 7

struct _LOCAL_FILE_TASK_PARAM {
    std::string fileName;     // one path component under "RWDownload/"
    uint64_t fileSize = 0;    // bytes
    std::string contentId;    // 40 hex digits
    std::string url;          // where the engine fetches the file
    std::string extraHeader;  // kind 7: the header line for the cloud's download server
    std::string posterPath;
};

class CFileDownloadLocal {
public:
    explicit CFileDownloadLocal(const std::string& configDir);  // configDir ends in "/"

    // 0; DXE_ERR_BAD_NAME for a file name that is not one safe path
    // component; else the engine's error of creating the task or of the
    // record file (the task then stays without a record).
    int AddTask(int kind, const _LOCAL_FILE_TASK_PARAM& request);
    int PushLoadedTask(int kind, const _LOCAL_DOWNLOAD_TASK_INFO& info);  // 1
    void GetTaskList(std::vector<_LOCAL_DOWNLOAD_TASK_INFO>& out, int kind);
    int GetTaskInfo(int kind, uint32_t nodeId, _LOCAL_ITEM_INFO* out);  // 1 found, 0 not
    // Pauses (current 0, 1) or starts (2, 4); the status after it,
    // DXE_ERR_DISK_FULL, or 6 when there is no such record.
    int ChangeTaskStatus(int kind, uint32_t nodeId, uint32_t current);
    // 0; -1 unknown; or the record file's error, which leaves the tasks and
    // the record as they were.
    int RemoveTask(int kind, uint32_t nodeId);

    uint64_t GetKindTotalSize(int kind);
    uint64_t GetTotalSize();
    uint32_t GetTaskCount() const;
    uint32_t GetPausedCount() const;  // stored status 2

    const std::string& RecordFile() const { return m_recordFile; }
    const std::string& DownloadFolder() const { return m_downloadFolder; }

private:
    std::vector<_LOCAL_DOWNLOAD_TASK_INFO>& List(int kind);  // sets the selector
    _LOCAL_DOWNLOAD_TASK_INFO* Find(int kind, uint32_t nodeId);

    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> m_cloudList;  // kind 7, in the order added or loaded
    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> m_shareList;  // kind 6
    std::string m_downloadFolder;
    std::string m_recordFile;
    int m_listSelector = 0;  // 0 the cloud list, 1 the LAN-share list
};
