// CShare: logic module 4, the computers sharing files on the local network
// (share hosts). It runs the download engine's host search (the whole subnet
// or one address), keeps the hosts found, fetches a host's file list with
// its password through the engine (dxe_http_get_file), remembers the
// passwords that worked per peer id in the app's secret store, fetches the
// files' pictures into "RWVideo/" of the cache directory, builds the URL a
// shared file is played or downloaded from, and points the engine's tasks of
// shared files at the host's address and password after every list.
//
// Every answer goes to the protocol centre's share group through the
// response bridge with a heap record that the centre converts and frees:
//   "rspSearchShareHosts:"    _ShareHostType        a host was found
//   "rspSearchShareFinished:" none                  a search ended
//   "rspCheckSharePass:"      _SHARE_HOST_REQUEST   a request of mode 0 or 1 ended
//   "rspShareHostFileList:"   _SHARE_HOST_REQUEST   a request of mode 2 ended
//   "rspGotShareFilePoster:"  _SHARE_PICTURE_ANSWER a picture is there
//   "rspRequestFileDown:"     _SHARE_FETCH_PARAM    a fetch finished (the centre
//                                                   hands it back to handleRequestFileDown)
//
// Credentials go into URLs percent-encoded; logs carry URLs without them and
// never a password. Names a host gives (files, pictures) are one path
// component. Each request saves its reply to a file of its own, and a new
// search makes every request still in flight stale: its reply changes
// nothing and posts nothing.
//
// Threads: the engine's threads call the search and fetch callbacks, which
// touch only the host list (under the share list lock) and their own
// records; every operation below runs on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNModuleManager.h"
#include "QN/RecursiveMutex.h"
#include "iVistelLogic/DataProxy/IReqeustCBTarget.h"
#include "iVistelLogic/PlayerHost/IMovieInfoHost.h"
#include "manager/dxe_types.h"

#define SHARE_FIRST_PORT 1562
#define SHARE_LAST_PORT 1564
#define SHARE_USER "vidiradevi"
#define SHARE_PICTURE_FOLDER "RWVideo/"
#define SHARE_LEGACY_RECORD_FILE "ShareRecord.dat"
#define SHARE_LEGACY_PASSWORD_FILE "host_password"
// The addresses a subnet search probes: "FIRST-LAST", both dotted IPv4 and
// FIRST <= LAST; empty: the interface's subnet.
#define SHARE_SEARCH_RANGE_SETTING "ui.share.search_range"

enum ShareSearchMode { SHARE_SEARCH_SUBNET = 0, SHARE_SEARCH_ONE = 3, SHARE_SEARCH_IDLE = 4 };
enum SharePasswordState { SHARE_PASS_NONE = 0, SHARE_PASS_ASKED = 1, SHARE_PASS_ACCEPTED = 2 };
enum ShareRequestMode { SHARE_MODE_AUTO_CHECK = 0, SHARE_MODE_CONNECT = 1, SHARE_MODE_FILE_LIST = 2 };
enum ShareFetchPurpose { SHARE_FETCH_FILE_LIST = 0, SHARE_FETCH_PICTURE = 2 };
// Error ids of the answers (texts by GetLogicErrorMessage).
enum ShareErrorId { SHARE_ERR_NONE = 0, SHARE_ERR_WRONG_PASSWORD = 8, SHARE_ERR_FILE_LIST = 9 };
// Elements of a file list.
enum ShareListElement { SHARE_EL_OTHER = 0, SHARE_EL_TOTAL, SHARE_EL_NAME, SHARE_EL_CID, SHARE_EL_SIZE, SHARE_EL_URL,
                        SHARE_EL_PIC };

// Limits of the values of a host description, in bytes; longer ones are cut.
#define SHARE_NAME_MAX 255
#define SHARE_ADDRESS_MAX 15
#define SHARE_VALUE_MAX 23

// One shared file.
struct _FileListItemType {
    std::string name;          // one path component
    std::string cid;           // content id text; the file's key within its host
    uint64_t size = 0;         // bytes; 0 when the list's text is not all digits
    std::string url;           // as the host gives it
    std::string picUrl;
    int status = 0;            // 1 when the engine has a LAN-share task for the CID
    std::string localPicPath;  // where the picture was saved; empty until then
};

// One share host.
struct _ShareHostType {
    std::string name;          // the computer's name
    int fileNum = 0;
    std::string peerId;        // key of the remembered password
    std::string ip;            // dotted IPv4; the host's key in the list (first match)
    uint16_t tcpPort = 0;      // port of its file list
    uint16_t udpPort = 0;      // kept, not used
    std::string capability;    // kept, not used
    std::string password;      // to use with this host; empty when none is known
    int passwordState = SHARE_PASS_NONE;  // SharePasswordState
    std::string total;         // text of the list's "total"
    std::vector<_FileListItemType> files;
};

// A file-list or password request.
struct _SHARE_HOST_REQUEST {
    int result = 0;            // 0, or the fetch's failure code (an HTTP status)
    int mode = 0;              // ShareRequestMode
    int errorId = 0;           // ShareErrorId
    std::string ip;
    std::string password;      // the one this request sent
    int generation = 0;        // the search generation at its start
};

// A picture request.
struct _SHARE_PICTURE_ANSWER {
    int result = 0;
    int errorId = 0;
    std::string localPath;
    std::string ip;
    std::string cid;
};

// One fetch through the engine, its user data. It owns the record of its
// request (host request or picture answer); answers post copies.
struct _SHARE_FETCH_PARAM {
    std::string url;
    std::string dir;           // save folder, ends in "/"
    std::string name;          // reply file name
    std::string extra;         // empty
    int words[4] = {0, 0, 0, 0};  // [2] the fetch result
    int purpose = 0;           // ShareFetchPurpose
    _SHARE_HOST_REQUEST request;  // purpose 0
    _SHARE_PICTURE_ANSWER picture;  // purpose 2
    IReqeustCBTarget* target = nullptr;
    void* owner() { return purpose == SHARE_FETCH_FILE_LIST ? static_cast<void*>(&request) : &picture; }
};

class CShare : public QNWX::IQNModule, public IReqeustCBTarget, public IMovieInfoHost {
public:
    CShare();
    ~CShare() override;  // stops a running search; no callback reaches it afterwards

    int initModule() override;    // moves legacy passwords, empties the picture folder; 0
    int uninitModule() override;  // 0

    void reqSearchShareHosts();
    int stopSearchShareHosts();                 // 0
    // The engine's result; DXE_ERR_INVALID_ARG for no IPv4 text. A search the
    // engine refuses is answered "finished" at once.
    int addShareHost(const std::string& ip);
    void clearHostList();
    // Copies, taken under the lock; false when there is no such host or file.
    bool findShareHost(const std::string& ip, _ShareHostType* out);
    bool getHostFileList(const std::string& ip, std::vector<_FileListItemType>* out);
    bool findHostFile(const std::string& ip, const std::string& cid, _FileListItemType* out);
    // The last file of the host whose CID and name both match.
    static const _FileListItemType* findDownloadFile(const _ShareHostType& host, const std::string& cid,
                                                     const std::string& name);
    static int getTaskStatusByCID(const std::string& cid);  // 1 or 0
    int requestHostFileList(const std::string& ip, const std::string& password, int mode);  // 0, or -1 unknown host
    int loadRememberedPassword(const std::string& ip);  // 0 stored as the host's password, -1 none
    std::string getShareFilePlayUrl(const std::string& ip, const std::string& cid);  // empty when unknown
    int requestFilePicture(const std::string& ip, const std::string& cid);  // 0, or -1 unknown file or bad name
    void handleRequestFileDown(_SHARE_FETCH_PARAM* param);

    // IReqeustCBTarget.
    void ReqDownloadDoneProc(int purpose, void* owner, int result) override;
    int XmlNodeProc(int purpose, void* owner, const char* name, int* elementId) override;
    int XmlValueProc(int purpose, void* owner, int elementId, const char* text) override;
    int RDDoneProc(int purpose, void* owner, int readerResult) override;

    // The URL a shared file is fetched from: credentials of the password in
    // front of the file's url (its "http://" dropped).
    static std::string ShareFileUrl(const std::string& password, const std::string& fileUrl);
    static std::string FileListUrl(const std::string& password, const std::string& ip, uint16_t port);
    // Parses a found host's description; false when "&", a key or its ";" is missing.
    static bool ParseHostDescription(const char* text, _ShareHostType* out);
    // Parses a search range ("FIRST-LAST") into host-order addresses; false
    // unless both are dotted IPv4 and FIRST <= LAST.
    static bool ParseSearchRange(const std::string& text, uint32_t* first, uint32_t* last);
    const std::string& PictureFolder() const { return m_pictureFolder; }

    // The engine's callbacks (engine threads).
    static int OnHostFound(const DK_LAN_FOUND_HOST* host);
    static int OnSearchFinished(int result);
    static int OnFetchDone(const DXE_HTTP_CALL_BACK_PARAM* param);

private:
    _ShareHostType* FindHostLocked(const std::string& ip);
    // The host whose file list the reader's owner (a current request) fills;
    // null, logged, for none. The caller holds m_lock.
    _ShareHostType* ListedHostLocked(void* owner);
    int RequestFile(std::unique_ptr<_SHARE_FETCH_PARAM> param);
    // Sets the file's local picture path and posts "rspGotShareFilePoster:".
    void AnswerPicture(const _SHARE_PICTURE_ANSWER& answer);
    void FileListDone(_SHARE_HOST_REQUEST* request, int result);
    void RefreshTasks(_ShareHostType& host, const std::string& password);
    bool Current(const _SHARE_HOST_REQUEST* request) const { return request && request->generation == m_generation; }
    void MoveLegacyPasswords();

    DXE_SHARE_HOST_SEARCH m_search;
    int m_generation = 0;
    unsigned m_replySerial = 0;  // numbers the reply files of the file lists
    std::string m_pictureFolder;
    CRecursiveMutex m_lock;      // the share list lock
    std::vector<_ShareHostType> m_hosts;
    // Under m_lock: the pictures being fetched, by local path, each with the
    // other files' answers that wait for the same fetch.
    std::map<std::string, std::vector<_SHARE_PICTURE_ANSWER>> m_pictureWaiters;
    int m_currentFile = -1;      // index of the file item the list reader fills
};
