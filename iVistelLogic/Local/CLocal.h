// CLocal: the local library (module 6). It owns the three transfer lists
// (kinds 0-2), the VOD episode downloads (kinds 3-5), the LAN-share and
// cloud file downloads (kinds 6, 7) and the global pause, dispatches every
// operation by item kind, counts and sizes the library and posts the item
// count ("rspUpdateLocalTaskNumber:", a heap uint32_t the protocol centre
// frees). At start it loads "local_task_info.dat"; once per installation it
// first upgrades the records written before 2.1. It is the player's
// IMovieInfoHost for downloaded episodes and engine tasks.
//
// Kinds outside 0-7: additions and removals do nothing but post the count,
// information answers 0, folder operations -1. One recursive mutex guards
// the stores and the lists: removals and the count also come from a
// background queue.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/Local/CFileDownloadLocal.h"
#include "iVistelLogic/Local/CGlobalTaskControl.h"
#include "iVistelLogic/Local/CTransferLocal.h"
#include "iVistelLogic/Local/CVodLocal.h"
#include "iVistelLogic/PlayerHost/IMovieInfoHost.h"

#define LOCAL_UPGRADE_SETTING "ui.local.is_update_to_2.1"
#define LOCAL_PLAY_URL_LEVEL 2  // the display level under which local sources are offered

struct _LOCAL_FOLDER_BRIEF {
    int32_t episodeCount = 0;
    int32_t status = 0;  // 1 when an episode runs, else 6
    std::string posterPath;
    std::string name;
};

class CLocal : public QNWX::IQNModule, public IMovieInfoHost {
public:
    CLocal();  // the directories of the logic kits
    // Both end with "/"; cacheDir holds the movies' pictures for the upgrade.
    CLocal(const std::string& documentsDir, const std::string& configDir, const std::string& cacheDir,
           QNWX::CFolderStatus* monitor = nullptr);
    ~CLocal() override;

    int initModule() override;    // 0, or the record file's error (the module is not loaded)
    int uninitModule() override;  // 0

    // request: kinds 0-2 _LOCAL_TRANSFER_TASK_PARAM, 5 _LOCAL_VOD_TASK_PARAM,
    // 6 and 7 _LOCAL_FILE_TASK_PARAM.
    int AddLocalTask(int kind, const void* request);
    int RemoveLocalTask(int kind, uint32_t id, uint32_t episode);
    int GetLocalItemInfo(int kind, uint32_t id, uint32_t episode, _LOCAL_ITEM_INFO* out);  // 1 found, 0 not
    int ChangeLocalTaskStatus(int kind, uint32_t id, uint32_t episode, uint32_t current);
    int GetFolderInfo(uint32_t movieId, _LOCAL_FOLDER_BRIEF* out);  // 0, -1 not found
    uint32_t GetLocalTaskNumber();
    void PostLocalTaskNumber();
    uint64_t GetLocalTaskTotalSize();
    uint64_t GetKindTotalSize(int kind);
    uint32_t GetDownloadingTaskNumber();
    uint32_t GetRunningTaskNumber();
    static int IsMediaFile(const std::string& name);  // 0 playable, -1 not
    int SynchronizeFolder(int kind);
    int OpenTransferFolder(int kind, uint32_t id);
    int LeaveTransferFolder(int kind);
    int RemoveTransferList(int kind);
    int IsWatchedFolderChanged();  // 1 or 0
    void SetTransferItemSize(uint32_t id, uint64_t size);
    void GetTransferList(int kind, std::vector<_tagLOCAL_TRANSFER_INFO>& out);
    void GetVodFolderList(std::vector<_LOCAL_DOWNLOAD_FOLDER_INFO>& out);
    void GetVodSingleList(std::vector<_LOCAL_DOWNLOAD_FOLDER_INFO>& out);
    void GetVodEpisodeList(uint32_t movieId, std::vector<_LOCAL_DOWNLOAD_TASK_INFO>& out);
    void GetFileTaskList(int kind, std::vector<_LOCAL_DOWNLOAD_TASK_INFO>& out);
    int ResumeAllTasks();
    int AbandonResume();
    void ReturnFromFolder(uint32_t /*folderId*/) {}

    // IMovieInfoHost.
    std::list<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>* GetVodLocalEpisodes(int movieId, int* downloading) override;
    int GetVodLocalFinishedCount(int movieId) override;
    int GetVodDownloadPercent(int movieId, int episode) override;  // 0 with a total of 0
    int GetLocalVodMovieInfo(LocalVodMovieInfo* request) override;
    int GetLocalTaskMovieInfo(LocalTaskMovieInfo* request) override;
    int GetVodTaskState(int movieId, int episode, std::string& url) override;
    void PauseAllTasks() override;
    uint32_t PauseAll();  // the count PauseAllTasks drops

private:
    CTransferLocal* List(int kind);  // null outside 0-2 or before initModule
    int Upgrade(const std::string& recordFile, const std::string& downloadFolder);
    int Load(const std::string& recordFile, const std::string& downloadFolder);

    std::recursive_mutex m_lock;
    std::unique_ptr<CTransferLocal> m_lists[3];
    std::unique_ptr<CFileDownloadLocal> m_files;
    std::unique_ptr<CVodLocal> m_vod;
    std::unique_ptr<CGlobalTaskControl> m_pause;
    std::string m_documentsDir, m_configDir, m_cacheDir;
    QNWX::CFolderStatus* m_monitor;
};
