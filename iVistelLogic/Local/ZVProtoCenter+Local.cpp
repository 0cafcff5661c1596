// ZVProtoCenter(Local): the local library (module 6) for the local-library
// screens, the player layer (the module's handle) and the shell (badge
// counts, pause and resume of every download): item lists by type, item
// and folder information with the bookmark answer of the history module
// (module 7), removals, status changes, VOD download requests, and the
// answers that carry the module's counts.
//
// The list of received files (type 1) leaves out uploads still unfinished:
// the Wi-Fi transfer module (module 5) answers, or its record file while it
// is not loaded.
//
// Every operation but getLocalHandle: does nothing (nil, NO for the BOOL
// getters) while module 6 is not loaded; a parameter array shorter than the
// operation reads, or an element of another class, answers nil (NO for the
// BOOL getters) or does nothing.
#include <memory>
#include <string>
#include <vector>

#include "QN/qnzv_log.h"
#include "iVistelLogic/App/CApp.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/History/ZVProtoCenterHistoryKits.h"
#include "iVistelLogic/Local/CLocal.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "iVistelLogic/WifiTrans/CWifiTrans.h"
#include "manager/dxe_interface.h"
#include "platform/zs_file.h"

using fnd::Value;

namespace {

// These numbers are the contract with the screens, which send them as plain ints, and types 0, 1,
// 2, 6 and 7 are also handed on unchanged to CLocal's list calls. Renumbering one therefore
// changes both what a screen asks for and what CLocal is asked.
enum LocalListType {
    LIST_DOCUMENTS = 0,
    LIST_WIFI = 1,
    LIST_SUBTITLES = 2,
    LIST_VOD_FOLDERS = 3,
    LIST_VOD_EPISODES = 4,
    LIST_VOD_SINGLES = 5,
    LIST_SHARE_FILES = 6,
    LIST_CLOUD_FILES = 7,
};

// Looked up afresh on every call and null while the module is not loaded, so each operation tests
// the pointer before using it and none keeps it beyond its own run.
CLocal* Local() { return ZVModule<CLocal>(MODULE_LOCAL); }

// The ints at positions 0 .. count-1; false when one is missing or no number.
bool Ints(const Value& param, std::initializer_list<int*> out) {
    // The position advances with each target, so the order of the pointers in the braces is the
    // order of the elements. Targets before a failing element have already been overwritten; use
    // the outputs only after true.
    size_t index = 0;
    for (int* target : out)
        if (!ZVIntAt(param, index++, target)) return false;
    return true;
}

// Any non-zero number reads as true, so 2 counts like 1. On false the output keeps its former
// value.
bool BoolAt(const Value& param, size_t index, bool* out) {
    const Value& element = param.at(index);
    if (!element.is_number()) return false;
    *out = element.int_value() != 0;
    return true;
}

// Whether a received file's upload has ended.
bool WifiFileComplete(const std::string& name) {
    // The loaded module is asked first, and the static call on the record file serves only without
    // it. Just the result 1 counts as complete; any other code keeps the file out of the list.
    if (CWifiTrans* wifi = ZVModule<CWifiTrans>(MODULE_WIFITRANS)) return wifi->is_wifi_file_complete(name) == 1;
    return CWifiTrans::is_wifi_file_complete_in_file(name) == 1;
}

// Listing also maintains the stored sizes: an unfinished upload has its size set to 0, and a
// finished one with size 0 is measured on disk. A size noted while the file was still growing is
// thus replaced by the final one at the first listing after the upload ends.
Value::Array WifiList(CLocal& local) {
    Value::Array items;
    std::vector<_tagLOCAL_TRANSFER_INFO> files;
    local.GetTransferList(LIST_WIFI, files);
    for (const _tagLOCAL_TRANSFER_INFO& file : files) {
        if (!WifiFileComplete(file.name)) {
            local.SetTransferItemSize(file.id, 0);
            continue;
        }
        // Zero stands for "not measured yet". When the stat fails nothing is stored, so the next
        // listing tries again, and the file is listed all the same. A file that really is empty is
        // measured at each listing.
        if (file.size == 0) {
            uint64_t size = 0;
            uint32_t mtime = 0;
            // Folder and name are joined without a separator, so the folder text has to end in
            // "/".
            if (zs_get_file_stat((file.folder + file.name).c_str(), &size, &mtime) == 0)
                local.SetTransferItemSize(file.id, size);
        }
        items.push_back(Value::array({Value(static_cast<int>(file.id)), Value(false)}));
    }
    return items;
}

// The row layout depends on the type: types 3 and 5 give three elements, the others two. Only type
// 4 reads movieId; callers may pass 0 for the rest.
Value::Array ListOf(CLocal& local, int type, int movieId) {
    Value::Array items;
    switch (type) {
        case LIST_DOCUMENTS:
        case LIST_SUBTITLES: {
            std::vector<_tagLOCAL_TRANSFER_INFO> files;
            local.GetTransferList(type, files);
            for (const _tagLOCAL_TRANSFER_INFO& file : files) {
                if (type == LIST_DOCUMENTS)
                    QNZV_LOG(PAGE_LOCAL, "name : %s id : %d", Value(file.name), Value(static_cast<int>(file.id)));
                // The second element is the folder flag. It can be true only for documents; a
                // subtitle row carries false whatever its isFolder says.
                items.push_back(Value::array(
                    {Value(static_cast<int>(file.id)), Value(type == LIST_DOCUMENTS && file.isFolder != 0)}));
            }
            break;
        }
        case LIST_WIFI:
            return WifiList(local);
        case LIST_VOD_FOLDERS: {
            std::vector<_LOCAL_DOWNLOAD_FOLDER_INFO> folders;
            local.GetVodFolderList(folders);
            for (const _LOCAL_DOWNLOAD_FOLDER_INFO& folder : folders)
                items.push_back(
                    Value::array({Value(static_cast<int>(folder.movieId)), Value(false), Value(folder.movieType)}));
            break;
        }
        case LIST_VOD_EPISODES: {
            // A row names only the episode, because the caller supplied the movie. Asking for
            // movie 120 and getting a row [3, NO] leads to the item request [4, 120, 3].
            std::vector<_LOCAL_DOWNLOAD_TASK_INFO> episodes;
            local.GetVodEpisodeList(static_cast<uint32_t>(movieId), episodes);
            for (const _LOCAL_DOWNLOAD_TASK_INFO& episode : episodes)
                items.push_back(Value::array({Value(static_cast<int>(episode.episodeIndex)), Value(false)}));
            break;
        }
        case LIST_VOD_SINGLES: {
            std::vector<_LOCAL_DOWNLOAD_FOLDER_INFO> singles;
            local.GetVodSingleList(singles);
            for (const _LOCAL_DOWNLOAD_FOLDER_INFO& single : singles) {
                // front() on an empty vector is undefined behaviour, so an entry without episodes
                // has to be skipped before its row is built.
                if (single.episodes.empty()) continue;
                // Here the flag stands third, after movie id and episode index, while in the other
                // lists it stands second. A reader must pick the position by list type.
                items.push_back(
                    Value::array({Value(static_cast<int>(single.movieId)),
                                  Value(static_cast<int>(single.episodes.front().episodeIndex)), Value(false)}));
            }
            break;
        }
        case LIST_SHARE_FILES:
        case LIST_CLOUD_FILES: {
            std::vector<_LOCAL_DOWNLOAD_TASK_INFO> tasks;
            local.GetFileTaskList(type, tasks);
            // File downloads all have movie id 0, so the record's node id is what tells them apart
            // and what later item requests must carry.
            for (const _LOCAL_DOWNLOAD_TASK_INFO& task : tasks)
                items.push_back(Value::array({Value(static_cast<int>(task.nodeId)), Value(false)}));
            break;
        }
        // An unknown type falls through to the empty array, so the caller sees a list without rows
        // and not nil.
        default:
            break;
    }
    return items;
}

// Whether the item has a play position to resume, by the history module.
bool HasBookmark(int kind, int id, int episode, const _LOCAL_ITEM_INFO& info) {
    // Kind 2 is answered from the item's own bookmark byte. The test comes before the history
    // lookup, so it works even while module 7 is not loaded.
    if (kind == 2) return info.bookmark != 0;
    CHistory* history = ZVModule<CHistory>(MODULE_HISTORY);
    if (!history) return false;
    // VOD items are looked up by movie id and episode index, not by path. A record alone is not
    // enough: with remove_bookmark set, the answer is still NO.
    if (kind == 4 || kind == 5) {
        HistoryRecordKey key;
        key.movie_id = id;
        key.episode_index = episode;
        _HISTORY_LOCAL_RECORD record;
        return history->GetLocalRecord(&key, &record) == 0 && record.remove_bookmark == 0;
    }
    // Past this line only kinds 0, 1, 6 and 7 remain, all looked up by a text key; a folder of
    // kind 3, for example, stops here with NO.
    if (kind != 0 && kind != 1 && kind != 6 && kind != 7) return false;
    std::string key;
    if (kind == 7) {
        // A cloud file's history key is its source URL, not its path. The engine may return null
        // for the task, and building a std::string from null is undefined, hence the empty text in
        // that case.
        const char* url = dxe_get_task_url(info.taskId);
        key = url ? url : "";
    } else {
        key = info.path;
        // The path may or may not already hold the name. With the name "a.mkv", "RWDownload/"
        // becomes "RWDownload/a.mkv", while "RWDownload/a.mkv" stays as it is and does not get the
        // name twice.
        if (key.find(info.name) == std::string::npos) key += info.name;
    }
    if (key.empty()) return false;
    _HISTORY_WIFI_RECORD record;
    return history->GetWifiRecord(key.c_str(), &record) == 0 && record.remove_bookmark == 0;
}

// The u32 a count answer carries; nil (with the log line) without one.
Value CountAnswer(const Value& payload, const char* missing) {
    // Taking the payload comes before the module test: the unique_ptr then owns the count and
    // frees it on every way out, also when module 6 is gone and the answer is nil.
    std::unique_ptr<uint32_t> count = ZVTakePayload<uint32_t>(payload);
    if (!count) {
        QNZV_LOG(PAGE_LOCAL, missing);
        return Value();
    }
    // A count of 0 is a real answer and reaches the caller as the number 0; nil is kept for a lost
    // payload or an unloaded module.
    return Local() ? Value(static_cast<unsigned>(*count)) : Value();
}

}  // namespace

// Ties each operation's name to its method. The strings are what callers use, so they must stay
// letter for letter as they are, odd spellings included; the compiler does not notice a mismatch.
void ZVProtoCenter::addLocalOps(Ops& ops) {
    ops.def("getLocalHandle:", &ZVProtoCenter::getLocalHandle);
    ops.def("getLocalMovieList:", &ZVProtoCenter::getLocalMovieList);
    ops.def("getLocalQNFolderInfo:", &ZVProtoCenter::getLocalQNFolderInfo);
    ops.def("getLocalTaskFilesTotalSize:", &ZVProtoCenter::getLocalTaskFilesTotalSize);
    ops.def("removeLocalQNFolder:", &ZVProtoCenter::removeLocalQNFolder);
    ops.def("removeLocalTransferFolder:", &ZVProtoCenter::removeLocalTransferFolder);
    ops.def("getIsTheRightFile:", &ZVProtoCenter::getIsTheRightFile);
    ops.def("returnFromLocalFolder:", &ZVProtoCenter::returnFromLocalFolder);
    ops.def("getLocalMovieInfo:", &ZVProtoCenter::getLocalMovieInfo);
    ops.def("removeLocalMovie:", &ZVProtoCenter::removeLocalMovie);
    ops.def("changeLocalMovieStatus:", &ZVProtoCenter::changeLocalMovieStatus);
    ops.def("isVodDownloadTaskExist:", &ZVProtoCenter::isVodDownloadTaskExist);
    ops.def("getVODMovieDownloadInfo:", &ZVProtoCenter::getVODMovieDownloadInfo);
    ops.def("getFileSizeFromUrls:", &ZVProtoCenter::getFileSizeFromUrls);
    ops.def("synchronize_file:", &ZVProtoCenter::synchronize_file);
    ops.def("openTransferFolder:", &ZVProtoCenter::openTransferFolder);
    ops.def("leaveTransferFolder:", &ZVProtoCenter::leaveTransferFolder);
    ops.def("getUIEpisodeIndexByRealEpisodeIndex:", &ZVProtoCenter::getUIEpisodeIndexByRealEpisodeIndex);
    // Names without a colon belong to operations that take no argument. Their methods still
    // declare the parameter, unnamed and ignored.
    ops.def("getDownloadingTaskNumber", &ZVProtoCenter::getDownloadingTaskNumber);
    ops.def("getWaitingRuningTaskNumber", &ZVProtoCenter::getWaitingRuningTaskNumber);
    ops.def("getLocalTaskNumber", &ZVProtoCenter::getLocalTaskNumber);
    ops.def("getLocalTaskTotalSize", &ZVProtoCenter::getLocalTaskTotalSize);
    ops.def("isTheSeachingFilePathChanged", &ZVProtoCenter::isTheSeachingFilePathChanged);
    ops.def("pauseAllTasks:", &ZVProtoCenter::pauseAllTasks);
    ops.def("resumeAllTasks:", &ZVProtoCenter::resumeAllTasks);
    ops.def("abandonToResumeAllTasks:", &ZVProtoCenter::abandonToResumeAllTasks);
    ops.def("reqDownloadMovieEpisode:", &ZVProtoCenter::reqDownloadMovieEpisode);
    ops.def("reqIsBgDownloadEnabled", &ZVProtoCenter::reqIsBgDownloadEnabled);
    ops.def("rspLocalSynchronizeFile:", &ZVProtoCenter::rspLocalSynchronizeFile);
    ops.def("rspUpdateDownloadingMovieBadgeNumber:", &ZVProtoCenter::rspUpdateDownloadingMovieBadgeNumber);
    ops.def("rspUpdateLocalTaskNumber:", &ZVProtoCenter::rspUpdateLocalTaskNumber);
    ops.def("rspLocalTaskDownloadResume:", &ZVProtoCenter::rspLocalTaskDownloadResume);
}

// The one operation that brings the module up itself, which is why the load has to come before
// Local() is called.
fnd::Value ZVProtoCenter::getLocalHandle(const fnd::Value&) {
    QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_LOCAL);
    CLocal* local = Local();
    // The conversion to the interface pointer must happen before wrapping. With several base
    // classes the interface's address can differ from the CLocal address, and whoever unpacks the
    // handle takes it for an IMovieInfoHost. A null module stays null.
    IMovieInfoHost* host = local;
    QNZV_LOG(PAGE_LOCAL, "local handle: %p", Value(reinterpret_cast<unsigned long long>(host)));
    return ZVHandleValue<IMovieInfoHost>(host);
}

fnd::Value ZVProtoCenter::getLocalMovieList(const fnd::Value& param) {
    CLocal* local = Local();
    int type = 0, movieId = 0;
    if (!local || !ZVIntAt(param, 0, &type)) return Value();
    // Only the episode list needs a second element, the movie id. So [6] is a complete request,
    // while [4] alone answers nil.
    if (type == LIST_VOD_EPISODES && !ZVIntAt(param, 1, &movieId)) return Value();
    return Value::array(ListOf(*local, type, movieId));
}

fnd::Value ZVProtoCenter::getLocalQNFolderInfo(const fnd::Value& param) {
    CLocal* local = Local();
    if (!local || !param.is_number()) return Value();
    _LOCAL_FOLDER_BRIEF brief;
    // On failure the brief is reset, so nothing half filled is shown. The caller gets four
    // elements with default contents, not nil.
    if (local->GetFolderInfo(static_cast<uint32_t>(param.int_value()), &brief) != 0) brief = _LOCAL_FOLDER_BRIEF();
    return Value::array({ZVText(brief.posterPath), ZVText(brief.name), Value(brief.episodeCount), Value(brief.status)});
}

fnd::Value ZVProtoCenter::getLocalTaskFilesTotalSize(const fnd::Value& param) {
    CLocal* local = Local();
    if (!local || !param.is_number()) return Value();
    // The sum stays 64 bits wide on its way out, since a kind's downloads can exceed the 4 GB a
    // u32 holds.
    return Value(static_cast<unsigned long long>(local->GetKindTotalSize(param.int_value())));
}

// The removals answer the module's result: 0 when the item is gone (also
// when it was gone already), else the error that kept it.
fnd::Value ZVProtoCenter::removeLocalQNFolder(const fnd::Value& param) {
    CLocal* local = Local();
    // A call that cannot run answers -1, not nil, so callers can always read the answer as a
    // result code.
    if (!local || !param.is_number()) return Value(-1);
    return Value(local->RemoveLocalTask(3, static_cast<uint32_t>(param.int_value()), 0));
}

fnd::Value ZVProtoCenter::removeLocalTransferFolder(const fnd::Value& param) {
    CLocal* local = Local();
    int kind = 0, id = 0;
    if (!local || !Ints(param, {&kind, &id})) return Value(-1);
    // An id of -1 means the whole list, except for kind 3. So [1, 12] removes one received file,
    // [1, -1] goes to RemoveTransferList(1), and [3, -1] still goes to RemoveLocalTask.
    if (kind == 3 || id != -1) return Value(local->RemoveLocalTask(kind, static_cast<uint32_t>(id), 0));
    return Value(local->RemoveTransferList(kind));
}

fnd::Value ZVProtoCenter::getIsTheRightFile(const fnd::Value& param) {
    if (!Local() || param.type() != Value::Type::string) return Value(false);
    // The result is compared with 0 and not used as a truth value: 0 answers YES, any other code
    // NO.
    return Value(CLocal::IsMediaFile(param.text()) == 0);
}

void ZVProtoCenter::returnFromLocalFolder(const fnd::Value&) {}

fnd::Value ZVProtoCenter::getLocalMovieInfo(const fnd::Value& param) {
    CLocal* local = Local();
    int kind = 0, id = 0, episode = 0;
    if (!local || !Ints(param, {&kind, &id, &episode})) return Value();
    _LOCAL_ITEM_INFO info;
    // GetLocalItemInfo reports success with 1, unlike the calls here whose success is 0.
    if (local->GetLocalItemInfo(kind, static_cast<uint32_t>(id), static_cast<uint32_t>(episode), &info) != 1)
        return Value();
    // The screens read these eleven elements by position, so a new one belongs at the end.
    // Position 5, the bookmark, is the only one that may need the history module; without it the
    // rest is still answered.
    return Value::array(
        {ZVText(info.posterPath), ZVText(info.name), Value(static_cast<unsigned long long>(info.totalSize)),
         Value(static_cast<unsigned long long>(info.downloaded)), Value(static_cast<int>(info.status)),
         Value(HasBookmark(kind, id, episode, info)), Value(static_cast<unsigned>(info.taskId)), ZVText(info.path),
         Value(info.isDirectory != 0), Value(info.entryCount), Value(static_cast<unsigned>(info.speed))});
}

fnd::Value ZVProtoCenter::removeLocalMovie(const fnd::Value& param) {
    CLocal* local = Local();
    int kind = 0, id = 0, episode = 0;
    if (!local || !Ints(param, {&kind, &id, &episode})) return Value(-1);
    return Value(local->RemoveLocalTask(kind, static_cast<uint32_t>(id), static_cast<uint32_t>(episode)));
}

fnd::Value ZVProtoCenter::changeLocalMovieStatus(const fnd::Value& param) {
    CLocal* local = Local();
    int kind = 0, id = 0, episode = 0, status = 0;
    if (!local || !Ints(param, {&kind, &id, &episode, &status})) return Value();
    const int changed = local->ChangeLocalTaskStatus(kind, static_cast<uint32_t>(id), static_cast<uint32_t>(episode),
                                                     static_cast<uint32_t>(status));
    QNZV_LOG(PAGE_LOCAL, "new status: %d", Value(changed));
    // Kind, id and episode are echoed so that the caller can match the answer to its item. The
    // last element is what ChangeLocalTaskStatus returned, not the status asked for.
    return Value::array({Value(kind), Value(id), Value(episode), Value(changed)});
}

fnd::Value ZVProtoCenter::isVodDownloadTaskExist(const fnd::Value& param) {
    CLocal* local = Local();
    int movieId = 0, episode = 0;
    if (!local || !Ints(param, {&movieId, &episode})) return Value(false);
    _LOCAL_ITEM_INFO info;
    const uint32_t id = static_cast<uint32_t>(movieId), index = static_cast<uint32_t>(episode);
    // Kind 5 is tried first, and kind 4 only when that finds nothing. Just the result codes
    // matter; the filled info is dropped.
    return Value(local->GetLocalItemInfo(5, id, index, &info) == 1 ||
                 local->GetLocalItemInfo(4, id, index, &info) == 1);
}

fnd::Value ZVProtoCenter::getVODMovieDownloadInfo(const fnd::Value& param) {
    CLocal* local = Local();
    int movieId = 0, episode = 0;
    if (!local || !Ints(param, {&movieId, &episode})) return Value();
    _LOCAL_ITEM_INFO info;
    const bool found =
        local->GetLocalItemInfo(5, static_cast<uint32_t>(movieId), static_cast<uint32_t>(episode), &info) == 1;
    // A movie that is not found answers [NO, 0, 0, 0]; the reset makes sure no partly filled
    // numbers slip in. Nil remains for an unloaded module or bad parameters.
    if (!found) info = _LOCAL_ITEM_INFO();
    return Value::array({Value(found), Value(static_cast<unsigned>(info.status)),
                         Value(static_cast<unsigned long long>(info.downloaded)),
                         Value(static_cast<unsigned long long>(info.totalSize))});
}

fnd::Value ZVProtoCenter::getFileSizeFromUrls(const fnd::Value& param) {
    if (!Local() || param.type() != Value::Type::array) return Value();
    std::vector<std::string> urls;
    for (size_t i = 0; i < param.count(); ++i) {
        std::string url;
        // One element that is no text rejects the whole request, since a sum over the remaining
        // URLs would pass for the full size.
        if (!ZVTextAt(param, i, &url)) return Value();
        urls.push_back(url);
    }
    uint64_t total = 0, existing = 0;
    // Not a recursion: this function differs from the operation only in its capital G. It gets the
    // sums' addresses, so both start at 0.
    GetFileSizeFromUrls(urls, &total, &existing);
    return Value::array(
        {Value(static_cast<unsigned long long>(total)), Value(static_cast<unsigned long long>(existing))});
}

void ZVProtoCenter::synchronize_file(const fnd::Value& param) {
    if (CLocal* local = Local(); local && param.is_number()) local->SynchronizeFolder(param.int_value());
}

void ZVProtoCenter::openTransferFolder(const fnd::Value& param) {
    CLocal* local = Local();
    int kind = 0, id = 0;
    if (local && Ints(param, {&kind, &id})) local->OpenTransferFolder(kind, static_cast<uint32_t>(id));
}

// Takes an array even for its single number, and needs only the kind, where opening needs kind and
// id.
void ZVProtoCenter::leaveTransferFolder(const fnd::Value& param) {
    CLocal* local = Local();
    int kind = 0;
    if (local && Ints(param, {&kind})) local->LeaveTransferFolder(kind);
}

fnd::Value ZVProtoCenter::getUIEpisodeIndexByRealEpisodeIndex(const fnd::Value& param) {
    int a = 0, b = 0, c = 0;
    if (!Local() || !Ints(param, {&a, &b, &c})) return Value();
    // The three numbers come back unchanged and in the same order, so [120, 3, 0] answers [120, 3,
    // 0].
    return Value::array({Value(a), Value(b), Value(c)});
}

fnd::Value ZVProtoCenter::getDownloadingTaskNumber(const fnd::Value&) {
    CLocal* local = Local();
    return local ? Value(static_cast<int>(local->GetDownloadingTaskNumber())) : Value();
}

fnd::Value ZVProtoCenter::getWaitingRuningTaskNumber(const fnd::Value&) {
    CLocal* local = Local();
    return local ? Value(static_cast<int>(local->GetRunningTaskNumber())) : Value();
}

fnd::Value ZVProtoCenter::getLocalTaskNumber(const fnd::Value&) {
    CLocal* local = Local();
    return local ? Value(static_cast<int>(local->GetLocalTaskNumber())) : Value();
}

fnd::Value ZVProtoCenter::getLocalTaskTotalSize(const fnd::Value&) {
    CLocal* local = Local();
    return local ? Value(static_cast<unsigned long long>(local->GetLocalTaskTotalSize())) : Value();
}

fnd::Value ZVProtoCenter::isTheSeachingFilePathChanged(const fnd::Value&) {
    CLocal* local = Local();
    // While the module is not loaded this answers NO, not nil, and only the result 1 counts as
    // changed.
    return Value(local != nullptr && local->IsWatchedFolderChanged() == 1);
}

fnd::Value ZVProtoCenter::pauseAllTasks(const fnd::Value&) {
    CLocal* local = Local();
    return local ? Value(static_cast<unsigned>(local->PauseAll())) : Value();
}

void ZVProtoCenter::resumeAllTasks(const fnd::Value&) {
    if (CLocal* local = Local()) local->ResumeAllTasks();
}

void ZVProtoCenter::abandonToResumeAllTasks(const fnd::Value&) {
    if (CLocal* local = Local()) local->AbandonResume();
}

fnd::Value ZVProtoCenter::reqDownloadMovieEpisode(const fnd::Value& param) {
    CLocal* local = Local();
    _LOCAL_VOD_TASK_PARAM request;
    bool inFolder = false;
    const Value& urls = param.at(5);
    // The positions are movie id, episode index, name, episode title, poster path, URL array,
    // in-folder flag and movie type. The checks run in that order and stop at the first failure;
    // the half-filled request is local and simply dropped.
    if (!local || !ZVIntAt(param, 0, &request.movieId) || !ZVIntAt(param, 1, &request.episodeIndex) ||
        !ZVTextAt(param, 2, &request.name) || !ZVTextAt(param, 3, &request.episodeTitle) ||
        !ZVTextAt(param, 4, &request.posterPath) || urls.type() != Value::Type::array || !BoolAt(param, 6, &inFolder) ||
        !ZVIntAt(param, 7, &request.movieType))
        return Value(false);
    for (size_t i = 0; i < urls.count(); ++i) {
        std::string url;
        // A single bad URL refuses the download. Skipping it would start a download with one of
        // its parts missing, as the record keeps one engine task per URL, in URL order.
        if (!ZVTextAt(urls, i, &url)) return Value(false);
        request.urls.push_back(url);
    }
    // The count is taken from the collected list, so the two cannot disagree: three URLs give 3.
    // An empty array is not refused here but passed on as 0.
    request.urlCount = static_cast<int>(request.urls.size());
    request.inFolder = inFolder ? 1 : 0;
    // The kind is 5 for episodes inside a folder as well; the inFolder field carries that
    // difference. The request lives on this stack frame, so its address is valid only until the
    // call returns.
    return Value(local->AddLocalTask(5, &request) == 0);
}

fnd::Value ZVProtoCenter::reqIsBgDownloadEnabled(const fnd::Value&) {
    CApp* app = ZVModule<CApp>(MODULE_APP);
    // Two modules are needed here: the setting belongs to the app module, yet the answer is also
    // nil without the local one.
    if (!Local() || !app) return Value();
    // Reduces the setting to a number, 1 or 0; a value other than 1 counts as off.
    return Value(app->GetBgDownloadSetting() == 1 ? 1 : 0);
}

fnd::Value ZVProtoCenter::rspLocalSynchronizeFile(const fnd::Value&) { return Value(); }

fnd::Value ZVProtoCenter::rspUpdateDownloadingMovieBadgeNumber(const fnd::Value& payload) {
    // The text only goes to the log, to tell which of the two count answers arrived without its
    // payload; the handling is the same for both.
    return CountAnswer(payload, "handleUpdateDownloadingMovieBadgeNumber nsData NULL!");
}

fnd::Value ZVProtoCenter::rspUpdateLocalTaskNumber(const fnd::Value& payload) {
    return CountAnswer(payload, "handleUpdateLocalTaskNumber nsData NULL!");
}

fnd::Value ZVProtoCenter::rspLocalTaskDownloadResume(const fnd::Value&) { return Value(); }
