// CVodLocal: the downloads of episodes of online VOD movies, one folder per
// movie with its episodes sorted by index, behind the local library's kinds
// 3 (a movie's folder), 4 and 5 (one episode). Each download URL of an
// episode is one engine task; the episode is one record of kind
// LOCAL_NODE_VOD in the record file. A movie with two or more episodes is
// always a folder; a single download keeps the flag it was requested with.
//
// Records can share engine tasks (a request reuses an existing task of the
// same URL), so a removal deletes a task with its files only when no other
// episode holds it. Results: 0 done, -1 not found or failed, or the
// engine's code passed on. No lock: the caller's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iVistelLogic/Local/LocalTaskInfo.h"
#include "iVistelLogic/PlayerHost/PlayerLocalRecords.h"

#define LOCAL_VOD_USER_DATA_SIZE 4120u  // zero-filled user data of every episode task
#define LOCAL_STATUS_NO_SUCH_TASK 6     // ChangeTaskStatus of an unknown download
#define LOCAL_FOLDER_NOT_RUNNING 6      // a folder's status when none of its episodes runs

struct _LOCAL_DOWNLOAD_FOLDER_INFO {
    uint32_t movieId = 0;       // the key of the folder
    uint32_t reserved[3] = {0, 0, 0};
    uint32_t inFolder = 0;      // 1: shown as a folder of episodes, else as one item
    int32_t movieType = 0;      // of the last episode filed
    uint32_t status = 0;        // GetFolderInfo: 1 when an episode runs, else 6
    std::string name;           // from the first episode filed
    std::string posterPath;     // from the first episode filed
    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> episodes;  // by episode index, ascending
};

struct _LOCAL_VOD_TASK_PARAM {
    int movieId = 0;
    int movieType = 0;
    int episodeIndex = 0;
    int urlCount = 0;
    int inFolder = 0;              // 0 or 1
    std::string name;              // the movie's name
    std::string episodeTitle;      // empty for a single-episode movie
    std::vector<std::string> urls; // in play order
    std::string posterPath;
};

// Adds to total the size of every URL and to existing the sizes of those
// that already have an engine task.
void GetFileSizeFromUrls(const std::vector<std::string>& urls, uint64_t* total, uint64_t* existing);

class CVodLocal {
public:
    explicit CVodLocal(const std::string& configDir);  // configDir ends in "/"

    // 0; -1 without URLs (or fewer URLs than urlCount) or when a task cannot
    // be had; DXE_ERR_DISK_FULL; or the record file's error. A failed request
    // deletes only the engine tasks it created: a reused task and a size-0
    // task of the same URL stay.
    int AddDownloadTask(const _LOCAL_VOD_TASK_PARAM& request);
    int AddLoadedTask(const _LOCAL_DOWNLOAD_TASK_INFO& info);  // files the record into its folder; 0

    void GetFolderList(std::vector<_LOCAL_DOWNLOAD_FOLDER_INFO>& out) const;  // in-folder flag 1
    void GetSingleList(std::vector<_LOCAL_DOWNLOAD_FOLDER_INFO>& out) const;  // the others
    void GetEpisodeList(uint32_t movieId, std::vector<_LOCAL_DOWNLOAD_TASK_INFO>& out) const;
    int GetFolderInfo(uint32_t movieId, _LOCAL_DOWNLOAD_FOLDER_INFO& out);             // 1 or 0
    int GetTaskInfo(uint32_t movieId, uint32_t episodeIndex, _LOCAL_ITEM_INFO* out);   // 1 or 0; out may be null
    // Pauses (current 0, 1) or starts (2, 4) the episode; the status after
    // it, DXE_ERR_DISK_FULL, or LOCAL_STATUS_NO_SUCH_TASK.
    int ChangeTaskStatus(uint32_t movieId, uint32_t episodeIndex, uint32_t current);
    // 0 when removed or not there; else the record file's error, and nothing changed.
    int RemoveFolder(uint32_t movieId);
    int RemoveEpisode(uint32_t movieId, uint32_t episodeIndex);
    // The episode whose first task is taskId (the last such wins), with the
    // task ids of the nearest finished neighbours in its folder (0: none).
    int FindByTaskId(uint32_t taskId, uint32_t* movieId, uint32_t* episodeIndex, uint32_t* previousFinished,
                     uint32_t* nextFinished, std::string* name, std::string* episodeTitle,
                     std::vector<uint32_t>* taskIds);

    // The player's questions: the finished episodes (null when none; the
    // caller owns the vector), and whether one is still downloading.
    std::vector<_VISTEL_LOCAL_DOWNLOAD_TASK_INFO>* GetVodLocalEpisodes(uint32_t movieId, int* downloading);
    int GetVodLocalFinishedCount(uint32_t movieId);

    uint64_t GetTotalSize() const;
    uint32_t GetTaskCount() const;
    uint32_t GetPausedCount() const;  // stored status 2

    const std::string& RecordFile() const { return m_recordFile; }
    const std::string& DownloadFolder() const { return m_downloadFolder; }

private:
    _LOCAL_DOWNLOAD_FOLDER_INFO* FindFolder(uint32_t movieId);
    // Whether an episode in the store holds the engine task.
    bool TaskHeld(uint32_t taskId) const;
    // Stops and deletes the tasks of a record already taken out of the store
    // (tasks another episode holds stay), deletes its node and forgets its
    // play record; the record file is open as tree.
    void RemoveDownload(int tree, const _LOCAL_DOWNLOAD_TASK_INFO& info);

    std::vector<_LOCAL_DOWNLOAD_FOLDER_INFO> m_folders;  // in the order movies were first filed
    std::string m_downloadFolder;
    std::string m_recordFile;
};
