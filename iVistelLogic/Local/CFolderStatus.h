// CFolderStatus: the monitor of the transfer folders. One thread of its own
// measures every registered folder every 500 ms (the number of entries
// and/or the total size of the files directly inside, by kind) and flags a
// folder as changed when a measurement differs from the last one. It never
// reads file contents and never changes the disk.
//
// Every list that watches a folder registers it as a watcher of its own (its
// mode); a change sets the flag of every watcher, and each watcher
// acknowledges for itself, so a change stays reported to a list until that
// list rebuilt, and one list leaving does not blind another. A folder is
// measured while at least one of its watchers has acknowledged. A newly
// registered watcher reads changed. Folder paths end with "/".
//
// Every kind but 1 also compares the entries' names, so that a file renamed
// in place (an upload's temporary name becoming its own, the count and the
// sizes unchanged) counts as a change.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace QNWX {

// What the poll measures: kinds 1, 3 and 5 count the entries; every kind but
// 1 adds the sizes of the files directly inside; kind 3 sizes its listing by
// the count just measured.
#define FOLDER_KIND_COUNT_ONLY 1
#define FOLDER_KIND_UPLOADS 3
#define FOLDER_KIND_DOCUMENTS 5
#define FOLDER_POLL_INTERVAL_MS 500

struct FolderItemInfo {
    struct Watcher {
        int registrations = 0;
        std::atomic<uint8_t> changed{1};
    };
    int32_t entryCount = -1;
    uint64_t size = UINT64_MAX;
    uint64_t names = 0;          // the fingerprint of the entries' names
    int kind = 0;                // of the first registration
    int registrationCount = 0;  // registrations beyond the first, all watchers
    std::map<int, std::unique_ptr<Watcher>> watchers;  // by watcher (the list's mode)
};

class CFolderStatus {
public:
    // The process-wide monitor, created with its thread on the first call.
    static CFolderStatus& GetInstance();

    // Starts the thread (see Running()); the interval between passes in ms.
    explicit CFolderStatus(int intervalMs = FOLDER_POLL_INTERVAL_MS);
    virtual ~CFolderStatus();  // stops and joins the thread

    // A further registration of a known path keeps its kind and measurements.
    void AddFolder(const std::string& path, int kind, int watcher = 0);
    // Drops the watcher's registration (all of them) and the folder with its
    // last watcher; an unknown path or watcher is ignored; 0.
    int RemoveFolder(const std::string& path, int watcher = 0);
    // -1 when the watcher does not watch the path (out untouched); else 0 and
    // its flag. Without a running thread every folder reads changed.
    int GetChanged(const std::string& path, uint8_t* out, int watcher = 0);
    void ResetChanged(const std::string& path, int watcher = 0);

    bool Running() const { return m_started; }
    uint64_t Polls() const { return m_polls.load(); }  // passes completed so far

private:
    static void* Run(void* self);
    void PollOnce();
    void Measure(const std::string& path, FolderItemInfo& record);

    std::map<std::string, FolderItemInfo> m_folders;
    mutable std::shared_mutex m_foldersLock;
    pthread_t m_thread{};
    bool m_started = false;
    std::atomic<uint8_t> m_running{0};
    std::atomic<uint64_t> m_polls{0};
    int m_intervalMs;
    std::mutex m_sleepLock;
    std::condition_variable m_wake;
};

// Total bytes of the files directly inside path (folders add nothing, nor do
// files that do not open); 0 when the folder cannot be listed.
uint64_t filesSizeWithoutSubFolderOfTheSpecifiedFolder(const std::string& path, const FolderItemInfo& record);

}  // namespace QNWX
