#include "iVistelLogic/Local/CFolderStatus.h"

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "iVistelLogic/Kits/qn_platform_port.h"
#include "platform/zs_file.h"

namespace QNWX {

namespace {

// The number of entries; 0 when the folder cannot be opened.
int32_t CountEntries(const std::string& path) {
    uint32_t count = 0;
    if (zs_enum_dir(path.c_str(), nullptr, 0, &count) != 0) return 0;
    return static_cast<int32_t>(count);
}

// A fingerprint of the entries' names in any order (FNV-1a of each name, summed); 0 for none.
uint64_t NamesFingerprint(const std::string& path) {
    const int32_t capacity = CountEntries(path);
    if (capacity <= 0) return 0;
    std::vector<zs_dir_entry> entries(static_cast<size_t>(capacity));
    uint32_t count = 0;
    if (zs_enum_dir(path.c_str(), entries.data(), static_cast<uint32_t>(capacity), &count) != 0) return 0;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t hash = 1469598103934665603ull;
        for (const char* c = entries[i].name; *c != '\0'; ++c) hash = (hash ^ static_cast<uint8_t>(*c)) * 1099511628211ull;
        sum += hash;
    }
    return sum;
}

void MarkChanged(FolderItemInfo& record) {
    for (auto& [id, watcher] : record.watchers) watcher->changed.store(1);
}

bool AllFlagged(const FolderItemInfo& record) {
    for (const auto& [id, watcher] : record.watchers)
        if (watcher->changed.load() == 0) return false;
    return true;
}

}  // namespace

uint64_t filesSizeWithoutSubFolderOfTheSpecifiedFolder(const std::string& path, const FolderItemInfo& record) {
    const int32_t capacity = record.kind == FOLDER_KIND_UPLOADS ? record.entryCount : CountEntries(path);
    if (capacity <= 0) return 0;
    std::vector<zs_dir_entry> entries(static_cast<size_t>(capacity));
    uint32_t count = 0;
    if (zs_enum_dir(path.c_str(), entries.data(), static_cast<uint32_t>(capacity), &count) != 0) return 0;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].is_dir) continue;
        const std::string file = path + entries[i].name;
        if (file.size() >= 1024) continue;
        int fd = -1;
        if (zs_open_file(file.c_str(), O_RDONLY, &fd) != 0) continue;
        uint64_t size = 0;
        if (zs_filesize(fd, &size) == 0) total += size;
        zs_close_file(fd);
    }
    return total;
}

CFolderStatus& CFolderStatus::GetInstance() {
    static std::recursive_mutex creation;
    static CFolderStatus* instance = nullptr;
    std::lock_guard<std::recursive_mutex> hold(creation);
    if (instance == nullptr) instance = new CFolderStatus();  // lives until the process ends
    return *instance;
}

CFolderStatus::CFolderStatus(int intervalMs) : m_intervalMs(intervalMs) {
    m_running.store(1);
    m_started = qn_create_thread(&CFolderStatus::Run, 0, this, &m_thread) == 0;
    if (!m_started) {
        m_running.store(0);
        std::fprintf(stderr, "folder monitor: the thread cannot be started; every folder reads changed\n");
    }
}

CFolderStatus::~CFolderStatus() {
    {
        std::lock_guard<std::mutex> hold(m_sleepLock);
        m_running.store(0);
    }
    m_wake.notify_all();
    if (m_started) pthread_join(m_thread, nullptr);
}

void* CFolderStatus::Run(void* self) {
    auto* monitor = static_cast<CFolderStatus*>(self);
    while (monitor->m_running.load()) {
        monitor->PollOnce();
        std::unique_lock<std::mutex> hold(monitor->m_sleepLock);
        monitor->m_wake.wait_for(hold, std::chrono::milliseconds(monitor->m_intervalMs),
                                 [monitor] { return monitor->m_running.load() == 0; });
    }
    return nullptr;
}

void CFolderStatus::PollOnce() {
    {
        std::shared_lock<std::shared_mutex> hold(m_foldersLock);
        for (auto& [path, record] : m_folders) Measure(path, record);
    }
    m_polls.fetch_add(1);
}

// Only the poll writes the measurements, and polls never overlap (one thread).
void CFolderStatus::Measure(const std::string& path, FolderItemInfo& record) {
    if (AllFlagged(record)) return;  // reported; waits for an acknowledgement
    const bool counts = record.kind == FOLDER_KIND_COUNT_ONLY || record.kind == FOLDER_KIND_UPLOADS ||
                        record.kind == FOLDER_KIND_DOCUMENTS;
    const uint64_t names = record.kind == FOLDER_KIND_COUNT_ONLY ? 0 : NamesFingerprint(path);
    const bool renamed = names != record.names;
    record.names = names;
    if (counts) {
        const int32_t count = CountEntries(path);
        if (count != record.entryCount) {
            record.entryCount = count;
            MarkChanged(record);
            return;
        }
        if (record.kind == FOLDER_KIND_COUNT_ONLY) return;
    }
    const uint64_t size = filesSizeWithoutSubFolderOfTheSpecifiedFolder(path, record);
    if (size != record.size || renamed) MarkChanged(record);
    record.size = size;
}

void CFolderStatus::AddFolder(const std::string& path, int kind, int watcher) {
    std::unique_lock<std::shared_mutex> hold(m_foldersLock);
    auto found = m_folders.find(path);
    if (found == m_folders.end()) {
        FolderItemInfo& record = m_folders[path];
        record.kind = kind;
        record.watchers[watcher] = std::make_unique<FolderItemInfo::Watcher>();
        return;
    }
    FolderItemInfo& record = found->second;
    ++record.registrationCount;
    auto& slot = record.watchers[watcher];
    if (!slot) slot = std::make_unique<FolderItemInfo::Watcher>();  // a new watcher reads changed
    else ++slot->registrations;
}

int CFolderStatus::RemoveFolder(const std::string& path, int watcher) {
    std::unique_lock<std::shared_mutex> hold(m_foldersLock);
    auto found = m_folders.find(path);
    if (found == m_folders.end()) return 0;
    found->second.watchers.erase(watcher);
    if (found->second.watchers.empty()) m_folders.erase(found);
    return 0;
}

int CFolderStatus::GetChanged(const std::string& path, uint8_t* out, int watcher) {
    std::shared_lock<std::shared_mutex> hold(m_foldersLock);
    auto found = m_folders.find(path);
    if (found == m_folders.end()) return -1;
    auto slot = found->second.watchers.find(watcher);
    if (slot == found->second.watchers.end()) return -1;
    if (out != nullptr) *out = m_started ? slot->second->changed.load() : 1;
    return 0;
}

void CFolderStatus::ResetChanged(const std::string& path, int watcher) {
    std::unique_lock<std::shared_mutex> hold(m_foldersLock);
    auto found = m_folders.find(path);
    if (found == m_folders.end()) return;
    auto slot = found->second.watchers.find(watcher);
    if (slot != found->second.watchers.end()) slot->second->changed.store(0);
}

}  // namespace QNWX
