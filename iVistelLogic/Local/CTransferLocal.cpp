/*
 * Mirrors the watched folders on disk as a list of entries and deletes files on request.
 * SynchronizeFolder compares a folder's listing with the entries, drops those that are gone, adds
 * new ones and refreshes the rest; the monitor's change flag lets it skip an unchanged folder.
 * OpenFolder and LeaveFolder move the watch down or up one level, and the next synchronization
 * fills the list. m_entries owns the entries while m_byId and m_byPath point into it, so the three
 * have to change together. The class takes no lock of its own.
 */
#include "iVistelLogic/Local/CTransferLocal.h"

#include <algorithm>
#include <cassert>
#include <set>

#include "QN/QNFramework.h"
#include "QN/QNModuleManager.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/Local/CFolderStatus.h"
#include "platform/zs_file.h"
#include "platform/zs_string.h"

namespace {

// Besides naming subtitles, this table splits the files at the top level between the lists: mode 2
// takes the matches and the other modes leave them out.
const char* const kSubtitleExtensions[] = {".ssa", ".ass", ".smi", ".srt", ".psd", ".sub", ".idx", ".sami", ".snc",
                                           ".qly", ".utf", ".stl", ".vsf", ".dks", ".ksc", ".krc", ".psb"};

std::string WithSlash(std::string path) {
    qn_append_slash(path);
    return path;
}

// The folder's listing: false when it cannot be listed (missing, memory,
// more entries than counted).
bool ListFolder(const std::string& folder, std::vector<zs_dir_entry>& out) {
    // The first call counts and the second one fills. If the folder shrinks in between, the final
    // resize cuts the unused entries; an empty folder skips the second call and succeeds.
    uint32_t count = 0;
    if (zs_enum_dir(folder.c_str(), nullptr, 0, &count) != 0) return false;
    out.assign(count, zs_dir_entry{});
    uint32_t listed = 0;
    if (count > 0 && zs_enum_dir(folder.c_str(), out.data(), count, &listed) != 0) return false;
    out.resize(listed);
    return true;
}

}  // namespace

// 0 means yes, so the result has to be compared with 0 and not used as a truth value.
int IsSubtitleFile(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return -1;
    const std::string extension = name.substr(dot);
    for (const char* known : kSubtitleExtensions)
        if (zs_stricmp(extension.c_str(), known) == 0) return 0;
    return -1;
}

CTransferLocal::CTransferLocal(int mode)
    : CTransferLocal(mode, WithSlash(qn_safe_str(CQNLogicKits::getDocumentsDir())),
                     qn_safe_str(CQNLogicKits::getConfigDir()) + TRANSFER_WIFI_DIR) {}

CTransferLocal::CTransferLocal(int mode, const std::string& documentsDir, const std::string& wifiDir,
                               QNWX::CFolderStatus* monitor)
    : m_mode(mode), m_documentsDir(WithSlash(documentsDir)), m_wifiDir(WithSlash(wifiDir)), m_monitor(monitor) {
    InitLocalTask();
}

// A list made later for the same mode must not inherit this one's
// acknowledgements, so the folders are unregistered.
CTransferLocal::~CTransferLocal() {
    for (const auto& [folder, kind] : m_watched) Monitor().RemoveFolder(folder, m_mode);
}

// Lists without a monitor of their own share the single instance. The mode goes along with each
// call, as modes 0 and 2 both watch the documents folder.
QNWX::CFolderStatus& CTransferLocal::Monitor() {
    return m_monitor != nullptr ? *m_monitor : QNWX::CFolderStatus::GetInstance();
}

int CTransferLocal::InitLocalTask() {
    switch (m_mode) {
    case 0: m_watched[m_documentsDir] = FOLDER_KIND_DOCUMENTS; break;
    case 1: m_watched[m_wifiDir] = FOLDER_KIND_UPLOADS; break;
    case 2:
        m_watched[m_documentsDir] = FOLDER_KIND_DOCUMENTS;
        m_watched[m_wifiDir] = FOLDER_KIND_COUNT_ONLY;
        break;
    default: assert(0); return 0;
    }
    for (const auto& [folder, kind] : m_watched) Monitor().AddFolder(folder, kind, m_mode);
    return 0;
}

int CTransferLocal::SynchronizeAll() {
    // The names are copied first because SynchronizeFolder may call UnwatchFolder, which erases
    // from m_watched and would break a loop over the map. The sum is 0 when all went well and
    // falls by 1 for each folder that failed.
    std::vector<std::string> folders;
    for (const auto& [folder, kind] : m_watched) folders.push_back(folder);
    int sum = 0;
    for (const std::string& folder : folders) sum += SynchronizeFolder(folder);
    return sum;
}

// Folders pass in mode 0 alone, and names starting with a dot never pass. The split by subtitle
// applies to files at the top: there "a.srt" goes to mode 2 and not to mode 0, but inside an
// opened folder mode 0 shows it too.
bool CTransferLocal::Passes(const std::string& name, bool isFolder, bool top) const {
    if (!(m_mode == 0 || !isFolder) || name.empty() || name[0] == '.') return false;
    if (!top || isFolder) return true;
    const bool subtitle = IsSubtitleFile(name) == 0;
    return m_mode == 2 ? subtitle : !subtitle;
}

int CTransferLocal::SynchronizeFolder(const std::string& folder) {
    bool changed = true;
    // Skips the pass only when the monitor knows the folder and reports no change; if it cannot
    // answer, the folder is listed anyway.
    if (GetFolderChanged(folder, &changed) == 0 && !changed) return 0;
    // Reset before the listing is read, so that a change during the pass raises the flag again and
    // is seen next time. Resetting afterwards would lose it.
    ResetFolderChanged(folder);
    // A folder without "/Documents/" in its path is not kept: its watch and its entries go, and
    // the answer is -1.
    if (folder.find("/Documents/") == std::string::npos) {
        UnwatchFolder(folder);
        return -1;
    }
    std::vector<zs_dir_entry> listing;
    if (!ListFolder(folder, listing)) return -1;
    // The order of the map is also the order in which new entries are added, so "B" comes before
    // "a".
    std::map<std::string, bool> names;  // by byte value, with is-folder
    for (const zs_dir_entry& entry : listing) {
        const std::string name = entry.name;
        if (folder.size() + name.size() >= TRANSFER_PATH_MAX) continue;
        if (Passes(name, entry.is_dir != 0, m_depth == 0)) names[name] = entry.is_dir != 0;
    }
    // The ids are collected first, because Drop erases from m_entries and would upset the loop
    // over it.
    std::vector<uint32_t> stale;
    for (const auto& entry : m_entries)
        if (entry->folder == folder && names.find(entry->name) == names.end()) stale.push_back(entry->id);
    // Gone from the listing: only the play records are forgotten; the disk is
    // not touched, since a name left out by the filter may still be there.
    for (uint32_t id : stale) {
        ForgetPlay(*m_byId[id]);
        Drop(id);
    }
    for (const auto& [name, isFolder] : names) {
        const std::string path = folder + name;
        _LOCAL_TRANSFER_TASK_PARAM param;
        param.name = name;
        param.folder = folder;
        param.isFolder = isFolder ? 1 : 0;
        if (isFolder) {
            std::vector<zs_dir_entry> inner;
            int32_t count = 0;
            if (ListFolder(WithSlash(path), inner))
                for (const zs_dir_entry& child : inner)
                    if (Passes(child.name, child.is_dir != 0, false)) ++count;
            param.entryCount = count;
            param.size = qn_get_dir_size(path.c_str());
        } else if (!qn_get_file_size(path, &param.size)) {
            continue;  // vanished since the listing: left out of this pass
        }
        auto found = m_byPath.find(path);
        if (found == m_byPath.end() || found->second->folder != folder) {
            AddTransferTask(param);
        } else {
            // A known entry is updated in place, so its id stays valid for callers across
            // synchronizations.
            found->second->size = param.size;
            found->second->entryCount = param.entryCount;
        }
    }
    qn_protoCallRsp_C("rspLocalSynchronizeFile:", nullptr, 0);
    return 0;
}

int CTransferLocal::AddTransferTask(const _LOCAL_TRANSFER_TASK_PARAM& param) {
    auto entry = std::make_unique<_tagLOCAL_TRANSFER_INFO>();
    entry->id = m_nextId++;
    entry->size = param.size;
    entry->name = param.name;
    entry->nameLength = static_cast<uint32_t>(param.name.size());
    entry->entryCount = param.entryCount;
    entry->folder = param.folder;
    entry->isFolder = param.isFolder;
    // The raw pointers are taken before the move empties entry. They stay valid when m_entries
    // grows, because the vector moves the unique_ptrs and not the entries.
    m_byPath.emplace(entry->folder + entry->name, entry.get());  // keeps an existing entry
    m_byId[entry->id] = entry.get();
    m_entries.push_back(std::move(entry));
    return 0;
}

void CTransferLocal::ForgetPlay(const _tagLOCAL_TRANSFER_INFO& entry) {
    const std::string path = entry.folder + entry.name;
    CHistory* history = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CHistory>(MODULE_HISTORY);
    if (history != nullptr) history->DeleteWifiRecord(path.c_str(), entry.isFolder);
}

int CTransferLocal::DeleteFromDisk(const _tagLOCAL_TRANSFER_INFO& entry) {
    const std::string path = entry.folder + entry.name;
    ForgetPlay(entry);
    if (entry.isFolder) return zs_delete_dir_tree(path.c_str());
    if (zs_file_exists(path.c_str())) return zs_delete_file(path.c_str());
    // A file that is already missing counts as deleted, so that RemoveTask can still drop its
    // entry.
    return 0;
}

void CTransferLocal::Drop(uint32_t id) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const auto& entry) { return entry->id == id; });
    if (it == m_entries.end()) return;
    _tagLOCAL_TRANSFER_INFO* entry = it->get();
    auto byPath = m_byPath.find(entry->folder + entry->name);
    // Two entries can share a path, and m_byPath holds the first. The test keeps the removal of
    // one from erasing the other's mapping.
    if (byPath != m_byPath.end() && byPath->second == entry) m_byPath.erase(byPath);
    m_byId.erase(id);
    // Must come last, since it frees the entry whose folder and name form the key above.
    m_entries.erase(it);
}

int CTransferLocal::RemoveTask(uint32_t id) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const auto& entry) { return entry->id == id; });
    if (it == m_entries.end()) return 0;
    const int result = DeleteFromDisk(**it);
    // When the disk refuses, the entry stays listed, so the removal can be tried again.
    if (result == 0) Drop(id);
    return result;
}

int CTransferLocal::RemoveAllTasks() {
    int result = 0;
    for (const auto& entry : m_entries) result = DeleteFromDisk(*entry);
    m_entries.clear();
    m_byPath.clear();
    m_byId.clear();
    return result;
}

// The pointers belong to the list and end with their entries, so callers have to copy what they
// want to keep beyond the lock.
void CTransferLocal::GetTaskList(std::vector<_tagLOCAL_TRANSFER_INFO*>& out) const {
    out.clear();
    for (const auto& entry : m_entries) out.push_back(entry.get());
}

int CTransferLocal::GetTaskInfo(uint32_t id, _LOCAL_ITEM_INFO* out) const {
    auto found = m_byId.find(id);
    if (found == m_byId.end()) return 0;
    if (out != nullptr) {
        const _tagLOCAL_TRANSFER_INFO& entry = *found->second;
        out->totalSize = entry.size;
        out->downloaded = 0;
        out->status = 0;
        out->name = entry.name;
        out->path = entry.folder;
        out->isDirectory = entry.isFolder;
        out->entryCount = entry.entryCount;
    }
    return 1;
}

// The size holds until the next full synchronization of the folder, which overwrites it with the
// size on disk.
void CTransferLocal::SetTaskSize(uint32_t id, uint64_t size) {
    auto found = m_byId.find(id);
    if (found != m_byId.end()) found->second->size = size;
}

uint64_t CTransferLocal::GetTotalSize() const {
    uint64_t total = 0;
    for (const auto& entry : m_entries) total += entry->size;
    return total;
}

int CTransferLocal::OpenFolder(uint32_t id) {
    auto found = m_byId.find(id);
    if (found == m_byId.end()) return -1;
    const std::string parent = WithSlash(found->second->folder);
    const std::string child = parent + found->second->name + "/";  // before the entry is freed
    UnwatchFolder(parent);
    WatchFolder(child);
    m_currentFolder = child;
    // A depth above 0 turns off the top-level split in Passes for the opened folder.
    ++m_depth;
    return 0;
}

int CTransferLocal::LeaveFolder() {
    const std::string current = WithSlash(m_currentFolder);
    UnwatchFolder(current);
    // The closing slash is cut so that rfind finds the one before the last name:
    // "/x/Documents/Films/" becomes "/x/Documents/Films" and the parent is "/x/Documents/".
    std::string cut = current.substr(0, current.size() - 1);
    const size_t slash = cut.rfind('/');
    const std::string parent = slash == std::string::npos ? cut + "/" : cut.substr(0, slash + 1);
    WatchFolder(parent);
    m_currentFolder = parent;
    if (m_depth > 0) --m_depth;
    return 0;
}

// Stops at the first changed folder, so a later unchanged one cannot overwrite the true. If the
// monitor knows none of the folders, out is not written and the caller's preset stands.
void CTransferLocal::IsAnyFolderChanged(bool* out) {
    for (const auto& [folder, kind] : m_watched) {
        uint8_t flag = 0;
        if (Monitor().GetChanged(folder, &flag, m_mode) != 0) continue;
        if (out != nullptr) *out = flag != 0;
        if (flag != 0) return;
    }
}

int CTransferLocal::GetFolderChanged(const std::string& folder, bool* out) {
    uint8_t flag = 0;
    if (Monitor().GetChanged(folder, &flag, m_mode) != 0) return -1;
    if (out != nullptr) *out = flag != 0;
    return 0;
}

void CTransferLocal::ResetFolderChanged(const std::string& folder) { Monitor().ResetChanged(folder, m_mode); }

void CTransferLocal::WatchFolder(const std::string& folder) {
    m_watched.emplace(folder, FOLDER_KIND_DOCUMENTS);
    Monitor().AddFolder(folder, FOLDER_KIND_DOCUMENTS, m_mode);
}

// Entries are only forgotten here; files and play records stay. When the last watched folder goes,
// all entries are dropped, otherwise just those of this folder. The argument must not refer to a
// key inside m_watched, because it is still used after the erase.
int CTransferLocal::UnwatchFolder(const std::string& folder) {
    auto found = m_watched.find(folder);
    if (found == m_watched.end()) return -1;
    m_watched.erase(found);
    Monitor().RemoveFolder(folder, m_mode);
    std::vector<uint32_t> dropped;
    for (const auto& entry : m_entries)
        if (m_watched.empty() || entry->folder == folder) dropped.push_back(entry->id);
    for (uint32_t id : dropped) Drop(id);
    return 0;
}
