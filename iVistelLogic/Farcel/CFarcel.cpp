/*
 * Keeps two process-wide lists of cloud entries and turns requests about them into calls to the
 * engine's cloud client, whose replies come back through static callbacks. A callback refills a
 * list or fills a result record, then posts it under a handler's name for the protocol centre to
 * answer. Requests other than the task list send a heap-allocated FarcelOwner as user data, which
 * the callback takes back and frees. Picture, play URL and download requests look their id up in
 * the lists first, so an unlisted id starts nothing. A download goes to the local library and its
 * result is returned directly.
 */
#include "iVistelLogic/Farcel/CFarcel.h"

#include <cstring>
#include <filesystem>
#include <memory>

#include "QN/QNFramework.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/Local/CFileDownloadLocal.h"
#include "iVistelLogic/Local/CLocal.h"
#include "manager/dxe_interface.h"
#include "manager/tasks/dt_task_list.h"

namespace {

FarcelList g_taskInfo;
// Entries here carry a file id in s_taskId and the BT task's id in parentId; in g_taskInfo
// s_taskId is the task's own id and parentId is 0.
FarcelList g_fileInfo;

using Hold = std::lock_guard<std::recursive_mutex>;

// The owner record that travels with a cloud request.
struct FarcelOwner {
    uint64_t taskId = 0;
    int cellIndex = 0;
};

_FarcelFileListItemType Entry(uint64_t parent, uint64_t id, int type, int status, const char* name, uint64_t size,
                              const uint8_t* cid, const uint8_t* gcid) {
    _FarcelFileListItemType entry;
    // The zero fill ends the strings: strncpy below writes at most size - 1 bytes and adds no
    // terminator to a longer name, so the last byte must already be 0.
    std::memset(&entry, 0, sizeof entry);
    entry.parentId = parent;
    entry.s_taskId = id;
    entry.type = type;
    entry.status = status;
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.size = size;
    std::memcpy(entry.cid, cid, DXE_FARCEL_ID_SIZE);
    std::memcpy(entry.s_gcid, gcid, DXE_FARCEL_ID_SIZE);
    return entry;
}

_FarcelFileListItemType TaskEntry(const DXE_FARCEL_TASK_INFO& t) {
    return Entry(0, t._task_id, t._type, t._status, t._name, t._file_size, t._cid, t._gcid);
}

// T must be the type that the handler registered under this name takes from its payload, since the
// name is the only link between the two ends.
template <class T>
void Post(const char* name, std::unique_ptr<T> record) {
    qn_protoCallRsp_C(name, record);  // a record that could not be posted is freed here
}

// Only the result and the BT task id travel; the entries stay in the shared list. The handler
// therefore reads what the list holds when it runs, so the list has to be filled before this call.
void PostList(const char* name, int result, uint64_t btTaskId) {
    auto record = std::make_unique<_FARCEL_LIST_RESULT>();
    record->s_nSuccess = result;
    record->btTaskId = btTaskId;
    Post(name, std::move(record));
}

std::string PosterDir() { return std::string(CQNLogicKits::getCacheDir()) + FARCEL_POSTER_DIR; }

}  // namespace

std::string FarcelIdHex(const uint8_t* id) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < DXE_FARCEL_ID_SIZE; ++i) {
        // The high half of the byte comes first: 0x3F gives 3 and then 15, written as "3F".
        out += kHex[id[i] >> 4];
        out += kHex[id[i] & 15];
    }
    return out;
}

// Screenshot replies are matched to their saved image through this name alone, so it has to stay
// the same as the name under which the client saves the image.
std::string FarcelPosterPath(const uint8_t* gcid) { return PosterDir() + FarcelIdHex(gcid) + ".jpg"; }

std::string FarcelSafeFileName(const std::string& name) {
    const size_t slash = name.rfind('/');
    std::string out;
    // "a/b/film.mkv" leaves "film.mkv", and a name ending in a slash leaves nothing. The cast in
    // the test below matters for UTF-8: bytes from 0x80 up would be negative as a signed char and
    // be dropped as control bytes.
    for (char c : slash == std::string::npos ? name : name.substr(slash + 1))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    // Checked after the control bytes are gone, because dropping one from between two dots can
    // itself produce "..".
    if (out == "." || out == "..") out.clear();
    return out;
}

std::string FarcelRetryName(const std::string& name, int i) {
    const size_t dot = name.rfind('.');
    const std::string number = "(" + std::to_string(i) + ")";
    // With i = 2, "film.mkv" becomes "film(2).mkv" and "a.tar.gz" becomes "a.tar(2).gz". A name
    // whose only dot is its first character, such as ".nfo", counts as having no extension and
    // becomes ".nfo(2)".
    if (dot == std::string::npos || dot == 0) return name + number;
    return name.substr(0, dot) + number + name.substr(dot);
}

std::string FarcelCookieHeader() {
    DXE_MEMBER_INFO info;
    std::memset(&info, 0, sizeof info);
    if (dxe_member_get_info(&info) != 0) info.user_id = 0;
    return "Cookie: userid=" + std::to_string(info.user_id) + "\r\n";
}

// The proxy was given this object's raw pointer, so it has to be withdrawn even when the module is
// deleted without uninitModule.
CFarcel::~CFarcel() { CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_FARCEL); }

int CFarcel::initModule() { return CDataProxy::GetInstance()->RegisterCallBackTarget(MODULE_FARCEL, this); }

int CFarcel::uninitModule() {
    CDataProxy::GetInstance()->UnregisterCallBackTarget(MODULE_FARCEL);
    return 0;
}

std::recursive_mutex& CFarcel::FarcelLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex;  // lives until the process ends
    return *lock;
}

std::vector<_FarcelFileListItemType>& CFarcel::getFarcelTaskList() { return g_taskInfo.s_fileList; }
std::vector<_FarcelFileListItemType>& CFarcel::getFarcelFileList() { return g_fileInfo.s_fileList; }

int CFarcel::reqFarcelTaskList() {
    DXE_FARCEL_LIST_REQ req = {1, 2, 0, FARCEL_LIST_COUNT, nullptr, &CFarcel::getFarcelTaskListCallback};
    uint32_t id = 0;
    // Only DXE_ERR_LOADING leads to the cached list. The return value is 0 either way, so callers
    // learn nothing from it and wait for the posted answer.
    if (dxe_farcel_query_task_list(&req, &id) == DXE_ERR_LOADING) getFarcelAllTaskInfo();
    return 0;
}

int CFarcel::getFarcelTaskListCallback(const void* reply) {
    const auto* list = static_cast<const DXE_FARCEL_TASK_LIST*>(reply);
    if (!list) return 0;
    {
        // The inner scope releases the lock before the answer is posted. A failed reply still
        // clears the list, so old entries do not outlive it.
        Hold hold(FarcelLock());
        g_taskInfo.s_fileList.clear();
        if (list->_result == 0)
            for (uint32_t i = 0; i < list->_task_num; ++i) g_taskInfo.s_fileList.push_back(TaskEntry(list->_task_array[i]));
    }
    PostList("rspRequestFarcelTaskList:", list->_result, 0);
    return 0;
}

// The cached finished tasks, newest id first; false while the client still loads.
bool CFarcel::fillFromTaskIds(bool polling) {
    uint32_t count = 0;
    // The null buffer asks for the count alone; the second call below fills a buffer of that size.
    int result = dxe_farcel_get_task_ids(2, nullptr, &count);
    if (result == DXE_ERR_LOADING) return false;
    // Reached on a first result other than DXE_ERR_LOADING, so an error ends the polling as well
    // as a ready list does.
    if (polling) qn_kill_timer(FARCEL_POLL_TIMER);
    std::vector<uint64_t> ids(count);
    // A failed read sets the count to 0, which empties the id vector; the answer is then an empty
    // list posted with result 0.
    if (count > 0 && dxe_farcel_get_task_ids(2, ids.data(), &count) != 0) count = 0;
    ids.resize(count);
    {
        Hold hold(FarcelLock());
        g_taskInfo.s_fileList.clear();
    }
    // Walks the ids backwards, so 3, 5, 9 are listed as 9, 5, 3. The client is asked without the
    // lock, which is taken only for each append, and a task whose details cannot be read is left
    // out.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        DXE_FARCEL_TASK_INFO info;
        std::memset(&info, 0, sizeof info);
        if (dxe_farcel_get_task_info(*it, &info) != 0) continue;
        Hold hold(FarcelLock());
        g_taskInfo.s_fileList.push_back(TaskEntry(info));
    }
    PostList("rspRequestFarcelTaskList:", 0, 0);
    return true;
}

void CFarcel::getFarcelAllTaskInfo() {
    if (!fillFromTaskIds(false))
        qn_set_timer(FARCEL_POLL_TIMER, FARCEL_POLL_SECONDS, true, &CFarcel::farcelTimerProc, nullptr);
}

// The result can be ignored here: while the client is still loading, the timer stays set and the
// next tick tries again.
void CFarcel::getFarcelAllTaskInfo2() { fillFromTaskIds(true); }

void CFarcel::farcelTimerProc(unsigned, void*) { getFarcelAllTaskInfo2(); }

int CFarcel::reqFarcelFileList(uint64_t btTaskId) {
    auto owner = std::make_unique<FarcelOwner>();
    owner->taskId = btTaskId;
    DXE_FARCEL_BT_LIST_REQ req = {btTaskId, 1, 2, 0, FARCEL_LIST_COUNT, owner.get(), &CFarcel::getFarcelBTFileListCallback};
    uint32_t id = 0;
    int result = dxe_farcel_query_bt_file_list(&req, &id);
    // Until the client accepts the request the unique_ptr owns the record, so a refused request
    // frees it on return. release() only lets go of the pointer and does not touch the record,
    // which the reply may already have freed.
    if (result == 0) owner.release();  // the reply frees it
    return result;
}

int CFarcel::getFarcelBTFileListCallback(const void* reply) {
    const auto* list = static_cast<const DXE_FARCEL_FILE_LIST*>(reply);
    if (!list) return 0;
    // Taken over before anything else is looked at, so the record is freed whether the reply
    // reports success or failure.
    std::unique_ptr<FarcelOwner> owner(static_cast<FarcelOwner*>(list->_user_data));
    const uint64_t btTaskId = owner ? owner->taskId : 0;
    {
        Hold hold(FarcelLock());
        g_fileInfo.s_fileList.clear();
        if (list->_result == 0)
            for (uint32_t i = 0; i < list->_file_num; ++i) {
                const DXE_FARCEL_FILE_INFO& f = list->_file_array[i];
                g_fileInfo.s_fileList.push_back(
                    Entry(btTaskId, f._file_id, 0, f._status, f._name, f._file_size, f._cid, f._gcid));
            }
    }
    PostList("rspRequestFarcelFileList:", list->_result, list->_result == 0 ? btTaskId : 0);
    return 0;
}

std::optional<_FarcelFileListItemType> CFarcel::getFarcelTaskInfo(uint64_t id) {
    Hold hold(FarcelLock());
    // Tasks are searched before files, so a task wins if both lists hold the id. The entry is
    // returned as a copy, which stays valid after the lock is released and the lists are refilled.
    for (const FarcelList* list : {&g_taskInfo, &g_fileInfo})
        for (const _FarcelFileListItemType& entry : list->s_fileList)
            if (entry.s_taskId == id) return entry;
    return std::nullopt;
}

int CFarcel::reqFarcelDownloadFilePicture(uint64_t taskId, int cellIndex) {
    std::optional<_FarcelFileListItemType> entry = getFarcelTaskInfo(taskId);
    if (!entry) return 0;
    const std::string dir = PosterDir();
    std::error_code error;
    // With an error_code this overload reports a failure to create the directory there instead of
    // throwing; the request is sent in either case.
    std::filesystem::create_directories(dir, error);
    auto owner = std::make_unique<FarcelOwner>();
    owner->taskId = taskId;
    owner->cellIndex = cellIndex;
    DXE_FARCEL_SCREENSHOT_REQ req = {1, entry->s_gcid, 0, dir.c_str(), 1, owner.get(),
                                     &CFarcel::download_file_picture_callback};
    uint32_t id = 0;
    if (dxe_farcel_get_screenshot(&req, &id) == 0) owner.release();  // the reply frees it
    return 0;
}

int CFarcel::download_file_picture_callback(const void* reply) {
    const auto* shot = static_cast<const DXE_FARCEL_SCREENSHOT_RESULT*>(reply);
    if (!shot) return 0;
    std::unique_ptr<FarcelOwner> owner(static_cast<FarcelOwner*>(shot->_user_data));
    // Only the first result counts, as the request names one gcid. A failed screenshot posts
    // nothing, so the screen gets no answer for that cell.
    if (!owner || shot->count < 1 || !shot->results || !shot->gcids || shot->results[0] != 0) return 0;
    auto record = std::make_unique<_FARCEL_POSTER_RESULT>();
    record->taskId = owner->taskId;
    record->s_cellIndex = owner->cellIndex;
    std::memcpy(record->gcid, shot->gcids, DXE_FARCEL_ID_SIZE);
    std::strncpy(record->path, FarcelPosterPath(shot->gcids).c_str(), sizeof record->path - 1);
    Post("rspGetFarcelFilePoster:", std::move(record));
    return 0;
}

int CFarcel::reqFarcelUrl(uint64_t taskId) {
    std::optional<_FarcelFileListItemType> entry = getFarcelTaskInfo(taskId);
    if (!entry) return 0;
    auto owner = std::make_unique<FarcelOwner>();
    owner->taskId = taskId;
    DXE_FARCEL_PLAY_URL_REQ req;
    std::memset(&req, 0, sizeof req);
    req.device_width = 1024;
    req.device_height = 768;
    req.file_size = entry->size;
    std::memcpy(req.cid, entry->cid, DXE_FARCEL_ID_SIZE);
    std::memcpy(req.gcid, entry->s_gcid, DXE_FARCEL_ID_SIZE);
    req.user_data = owner.get();
    req.callback = &CFarcel::reqFarcelUrlCallback;
    uint32_t id = 0;
    if (dxe_farcel_query_play_url(&req, &id) == 0) owner.release();  // the reply frees it
    return 0;
}

int CFarcel::reqFarcelUrlCallback(const void* reply) {
    const auto* info = static_cast<const DXE_FARCEL_PLAY_URL_INFO*>(reply);
    if (!info) return 0;
    std::unique_ptr<FarcelOwner> owner(static_cast<FarcelOwner*>(info->_user_data));
    auto record = std::make_unique<_FARCEL_URL_RESULT>();
    record->taskId = owner ? owner->taskId : 0;
    record->result = info->_result;
    std::memcpy(record->cid, info->_cid, DXE_FARCEL_ID_SIZE);
    // The title is looked up again at reply time and stays empty when the module is gone or the id
    // has since left the lists.
    if (QNWX::CQNModuleManager::GetInstance().GetModule(MODULE_FARCEL))
        if (std::optional<_FarcelFileListItemType> entry = getFarcelTaskInfo(record->taskId))
            std::strncpy(record->title, entry->name, sizeof record->title - 1);
    std::strncpy(record->normalUrl, info->_normal_url, sizeof record->normalUrl - 1);
    std::strncpy(record->highUrl, info->_high_url, sizeof record->highUrl - 1);
    record->normalSize = info->_normal_file_size;
    record->highSize = info->_high_file_size;
    Post("rspReqFarcelUrl:", std::move(record));
    return 0;
}

std::optional<int> CFarcel::downloadFile(uint64_t id, const std::string& url, uint64_t size) {
    std::optional<_FarcelFileListItemType> entry = getFarcelTaskInfo(id);
    CLocal* local = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CLocal>(MODULE_LOCAL);
    if (!entry || !local) return std::nullopt;
    // strnlen keeps the read inside the fixed name field. A name of which nothing usable remains
    // is refused before the library is asked.
    const std::string name = FarcelSafeFileName(std::string(entry->name, strnlen(entry->name, sizeof entry->name)));
    if (name.empty()) return DXE_ERR_BAD_NAME;
    _LOCAL_FILE_TASK_PARAM request;
    request.fileName = name;
    // Comes from the caller and not from the entry, because a play URL answer gives the normal and
    // the high version a size of their own.
    request.fileSize = size;
    request.contentId = FarcelIdHex(entry->cid);
    request.url = url;
    request.extraHeader = FarcelCookieHeader();
    request.posterPath = FarcelPosterPath(entry->s_gcid);
    int result = local->AddLocalTask(LOCAL_KIND_CLOUD_FILE, &request);
    // Each retry starts from the original name, giving "a(1).mkv" and then "a(2).mkv", not
    // "a(1)(2).mkv". With the first try that makes at most 100 attempts, and a result other than
    // DT_ERR_NAME_TAKEN ends the loop at once.
    for (int i = 1; i <= FARCEL_NAME_RETRIES && result == DT_ERR_NAME_TAKEN; ++i) {
        request.fileName = FarcelRetryName(name, i);
        result = local->AddLocalTask(LOCAL_KIND_CLOUD_FILE, &request);
    }
    return result;
}
