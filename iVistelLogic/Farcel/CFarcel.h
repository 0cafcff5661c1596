// CFarcel: logic module 14, the member's cloud offline-download space as the
// engine's cloud client lists it: the cloud tasks, the files of the BT task
// listed last, a screenshot per file (saved in the cache's "CLOUD_Poster/"
// as the gcid in upper-case hex + ".jpg"), the play URLs of a file, and the
// hand-off of a cloud file to the local library (kind 7), retried as
// name(i).ext for i = 1..99 while the name is taken.
//
// The two lists are process-wide and guarded by one recursive mutex
// (FarcelLock), which the protocol centre takes too while it reads them; the
// client's replies fill them on the manager thread and post the answers:
//   "rspRequestFarcelTaskList:"  _FARCEL_LIST_RESULT
//   "rspRequestFarcelFileList:"  _FARCEL_LIST_RESULT (the BT task's id on success)
//   "rspGetFarcelFilePoster:"    _FARCEL_POSTER_RESULT
//   "rspReqFarcelUrl:"           _FARCEL_URL_RESULT
// While the client is still fetching its list, the task list falls back to
// its cached finished tasks, polling every FARCEL_POLL_SECONDS on the main
// run loop until it has them. Every operation works without the module
// instance; requests come from the main thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"
#include "manager/dxe_types.h"

#define FARCEL_POSTER_DIR "CLOUD_Poster/"
#define FARCEL_POLL_SECONDS 5.0
#define FARCEL_POLL_TIMER 0x46A2C001u
#define FARCEL_LIST_COUNT 1500
#define FARCEL_NAME_RETRIES 99

struct _FarcelFileListItemType {
    uint64_t parentId;
    uint64_t s_taskId;
    int type;
    int status;
    char name[DXE_FARCEL_NAME_SIZE];
    uint64_t size;
    uint8_t cid[DXE_FARCEL_ID_SIZE + 1];
    uint8_t s_gcid[DXE_FARCEL_ID_SIZE + 1];
};

struct FarcelList {
    std::vector<_FarcelFileListItemType> s_fileList;
};

struct _FARCEL_LIST_RESULT {
    int s_nSuccess = 0;
    int reserved = 0;
    uint64_t btTaskId = 0;
};

struct _FARCEL_POSTER_RESULT {
    int reserved1 = 0;
    int reserved2 = 0;
    uint64_t taskId = 0;
    int s_cellIndex = 0;
    uint8_t gcid[DXE_FARCEL_ID_SIZE] = {};
    char path[1024] = {};
};

struct _FARCEL_URL_RESULT {
    int result = 0;
    int reserved = 0;
    uint64_t taskId = 0;
    uint8_t cid[DXE_FARCEL_ID_SIZE + 1] = {};
    char title[1024] = {};
    char normalUrl[1024] = {};
    char highUrl[1024] = {};
    uint64_t normalSize = 0;
    uint64_t highSize = 0;
};

// The 20-byte id as 40 upper-case hexadecimal characters.
std::string FarcelIdHex(const uint8_t* id);
// The cache's screenshot path of a gcid.
std::string FarcelPosterPath(const uint8_t* gcid);
// A cloud name as one path component: the part after the last "/", control
// bytes dropped; "" when nothing safe is left ("", ".", "..").
std::string FarcelSafeFileName(const std::string& name);
// The i-th retry name: base(i).ext split at the last "." after the first
// character; name(i) for a name without one.
std::string FarcelRetryName(const std::string& name, int i);
// "Cookie: userid=<the member's user id>\r\n" (0 when nobody is signed in).
std::string FarcelCookieHeader();

class CFarcel : public QNWX::IQNModule, public IDataProxyCallBackTarget {
public:
    ~CFarcel() override;
    int initModule() override;
    int uninitModule() override;
    void ReqDownloadDoneProc(unsigned, int, ReqActionParamsType*, int) override {}

    static std::recursive_mutex& FarcelLock();
    static int reqFarcelTaskList();
    static int reqFarcelFileList(uint64_t btTaskId);
    static int reqFarcelDownloadFilePicture(uint64_t taskId, int cellIndex);
    static int reqFarcelUrl(uint64_t taskId);
    static std::optional<_FarcelFileListItemType> getFarcelTaskInfo(uint64_t id);
    static std::vector<_FarcelFileListItemType>& getFarcelTaskList();  // under FarcelLock
    static std::vector<_FarcelFileListItemType>& getFarcelFileList();  // under FarcelLock
    // Adds the entry's download to module 6; nullopt when the id is not
    // listed or the library is not loaded, else the library's result (102416
    // after every retry name was taken, DXE_ERR_BAD_NAME for a name without
    // a safe file name).
    static std::optional<int> downloadFile(uint64_t id, const std::string& url, uint64_t size);

    static int getFarcelTaskListCallback(const void* reply);
    static int getFarcelBTFileListCallback(const void* reply);
    static int download_file_picture_callback(const void* reply);
    static int reqFarcelUrlCallback(const void* reply);
    static void getFarcelAllTaskInfo();
    static void getFarcelAllTaskInfo2();
    static void farcelTimerProc(unsigned timerId, void* user);

private:
    static bool fillFromTaskIds(bool polling);
};
