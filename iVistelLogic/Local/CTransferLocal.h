// CTransferLocal: one transfer list of the local library, the files that
// arrived in a transfer folder turned into entries with ids of their own.
//   mode 0: the Documents folder (files and folders, no subtitle files at
//           the top); its subfolders can be entered.
//   mode 1: the Wi-Fi folder "RWWifi/" (files only, no subtitle files).
//   mode 2: the subtitle files at the top of both.
// The list watches its folders through the folder monitor (as watcher
// `mode`) and rebuilds a folder's entries only when the monitor reports a
// change. Ids are never reused; a file that stays keeps its id. Removing an
// entry deletes it from disk and forgets its play records. No lock of its
// own: the owner serialises the calls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iVistelLogic/Local/LocalTaskInfo.h"

namespace QNWX {
class CFolderStatus;
}

#define TRANSFER_WIFI_DIR "RWWifi/"
#define TRANSFER_PATH_MAX 1024  // folder + name stays below it

struct _tagLOCAL_TRANSFER_INFO {
    uint32_t id = 0;
    uint64_t size = 0;        // a folder: all files below it
    uint32_t nameLength = 0;
    std::string name;
    int32_t entryCount = -1;  // a folder: its visible entries; a file: -1
    std::string folder;       // the watched folder holding it, with "/"
    uint8_t isFolder = 0;
};

struct _LOCAL_TRANSFER_TASK_PARAM {
    std::string name;
    uint64_t size = 0;
    int32_t entryCount = -1;
    std::string folder;
    uint8_t isFolder = 0;
};

// 0 for a subtitle file by its extension (any case), else -1.
int IsSubtitleFile(const std::string& name);

class CTransferLocal {
public:
    // The Documents folder and the Wi-Fi folder from the logic kits.
    explicit CTransferLocal(int mode);
    // Both folders end with "/"; monitor null: the process-wide one.
    CTransferLocal(int mode, const std::string& documentsDir, const std::string& wifiDir,
                   QNWX::CFolderStatus* monitor = nullptr);
    virtual ~CTransferLocal();  // frees the entries and unregisters its folders

    int InitLocalTask();
    int SynchronizeAll();                             // the sum of the folders' results
    int SynchronizeFolder(const std::string& folder);  // 0, or -1 (listing failed, outside Documents)
    int AddTransferTask(const _LOCAL_TRANSFER_TASK_PARAM& param);  // 0
    // 0 when the entry is gone (or was not there); else the error of deleting
    // its files, and the entry stays.
    int RemoveTask(uint32_t id);
    int RemoveAllTasks();  // the last disk deletion's code, 0 without any
    void GetTaskList(std::vector<_tagLOCAL_TRANSFER_INFO*>& out) const;
    int GetTaskInfo(uint32_t id, _LOCAL_ITEM_INFO* out) const;  // 1 known, 0 not
    void SetTaskSize(uint32_t id, uint64_t size);
    uint64_t GetTotalSize() const;
    int OpenFolder(uint32_t id);  // 0, -1 unknown; the caller synchronises afterwards
    int LeaveFolder();            // 0; only after OpenFolder
    void IsAnyFolderChanged(bool* out);
    int GetFolderChanged(const std::string& folder, bool* out);  // 0, -1 not monitored
    void ResetFolderChanged(const std::string& folder);
    void WatchFolder(const std::string& folder);
    int UnwatchFolder(const std::string& folder);  // 0, -1 not watched

    int Mode() const { return m_mode; }
    int Depth() const { return m_depth; }
    const std::string& CurrentFolder() const { return m_currentFolder; }
    const std::map<std::string, int>& WatchedFolders() const { return m_watched; }

private:
    QNWX::CFolderStatus& Monitor();
    bool Passes(const std::string& name, bool isFolder, bool top) const;
    void ForgetPlay(const _tagLOCAL_TRANSFER_INFO& entry);
    // Forgets the entry's play records and deletes it from disk: the code.
    int DeleteFromDisk(const _tagLOCAL_TRANSFER_INFO& entry);
    void Drop(uint32_t id);  // out of the list and both maps, freed

    int m_mode;
    uint32_t m_nextId = 0;
    std::string m_currentFolder;
    int m_depth = 0;
    std::map<std::string, int> m_watched;  // folder -> monitor kind
    std::map<std::string, _tagLOCAL_TRANSFER_INFO*> m_byPath;
    std::vector<std::unique_ptr<_tagLOCAL_TRANSFER_INFO>> m_entries;  // in creation order
    std::map<uint32_t, _tagLOCAL_TRANSFER_INFO*> m_byId;
    std::string m_documentsDir;
    std::string m_wifiDir;
    QNWX::CFolderStatus* m_monitor;
};
