// CDataProxy: the one door through which the logic modules talk HTTP.
// A module fills a ReqFileParams (GET of a file or data reply) or a
// ReqCommitParams (POST), hands it over and gets a request id at once (0 when
// the request was refused: empty url, the url already in flight, or a save
// directory that cannot be made; a refusal keeps nothing, calls nothing and
// frees nothing of the caller's).
//
// Every accepted request ends in one OnRequestFinished on the main thread:
// the module registered under the request's module id gets
// ReqDownloadDoneProc (result 0 or a negative code of HttpRequestContext),
// then ReqDownloadFailedProc after a cancel, or the XML slots and XmlDoneProc
// for a successful XML reply. With no module registered only the owner record
// is destroyed. The owner record otherwise stays the module's to free.
//
// An XML reply saved to a file is written beside it first and replaces the
// file only once it parsed: a reply that does not parse (its failure goes to
// XmlDoneProc) is dropped and the file keeps what it held.
#pragma once

#include <map>
#include <string>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/DataProxy/Destructable.h"

struct ReqFileParams {
    std::string url;
    std::string saveDir;
    std::string fileName;        // also decides the picture check (".png", ".jpg")
    unsigned timeOut = 10;       // seconds
    _tagEnumModuleID moduleId = MODULE_NONE;
    Destructable* owner = nullptr;
    int tag = -1;
    bool isFile = true;
    bool isXml = false;
    bool saveToFile = false;
    std::string method = "GET";
    std::string body;            // posted when method is "post" in any case
};

struct ReqCommitParams {
    std::string url;
    unsigned timeOut = 10;
    int tag = -1;
    Destructable* owner = nullptr;
    std::string body;
    _tagEnumModuleID moduleId = MODULE_NONE;
    bool isXml = false;
};

class IDataProxyCallBackTarget;

// Request kinds of ReqActionParamsType::kind.
enum {
    REQ_KIND_FILE = 1,
    REQ_KIND_FILE_NOT_FILE = 2,
    REQ_KIND_FILE_XML = 3,
    REQ_KIND_COMMIT_XML = 4,
    REQ_KIND_COMMIT = 5,
};

// One per request in flight; created and deleted by the proxy only.
struct ReqActionParamsType {
    int kind = 0;
    std::string url;
    std::string saveDir;
    std::string fileName;             // a saved XML reply's own file while in flight, its cache file after
    std::string cacheName;            // a saved XML reply: the cache file it replaces once it parsed
    const char* replyData = nullptr;  // a reply kept in memory; valid during the callbacks only
    int replyLen = 0;
    int tag = -1;
    Destructable* owner = nullptr;
    int moduleId = MODULE_NONE;
    unsigned requestId = 0;
    std::string commitText;
    bool cancelled = false;
    unsigned timeOut = 10;
    bool saveToFile = false;
    IDataProxyCallBackTarget* target = nullptr;  // set just before the module is called
    int serverTime = 0;                          // seconds since 1970 from the reply's Date header
    std::string method = "GET";
    std::string body;
};

struct ReqXmlParams {
    int tag = -1;
    int moduleId = MODULE_NONE;
    Destructable* owner = nullptr;
};

// Implemented by the modules. The XML slots get the tag and owner in front of
// the XML reader's own arguments; their results go back to the reader.
class IDataProxyCallBackTarget {
public:
    virtual void ReqDownloadDoneProc(unsigned requestId, int tag, ReqActionParamsType* request, int result) = 0;
    virtual void ReqDownloadFailedProc(unsigned, int, Destructable*) {}
    virtual int XmlNodeProc(int, Destructable*, void*, void*, int, const char*, void**, void**) { return 0; }
    virtual int XmlNodeEndProc(int, Destructable*, void*, void*, int, const char*) { return 0; }
    virtual int XmlAttrProc(int, Destructable*, void*, void*, int, const char*, const char*) { return 0; }
    virtual int XmlValueProc(int, Destructable*, void*, void*, int, const char*) { return 0; }
    virtual int XmlDoneProc(int, Destructable*, int) { return 0; }

protected:
    ~IDataProxyCallBackTarget() = default;  // never deleted through this interface
};

class HttpRequestContext;

class CDataProxy {
public:
    // Any thread: the process's proxy, made on the first call with the one HttpRequestContext.
    static CDataProxy* GetInstance();
    // The executor that runs the proxy's requests.
    static HttpRequestContext* GetRequestContext();

    // Keeps an existing entry; 0.
    int RegisterCallBackTarget(_tagEnumModuleID moduleId, IDataProxyCallBackTarget* target);
    void UnregisterCallBackTarget(_tagEnumModuleID moduleId);

    // The request id, or 0 when refused. A save directory gains a trailing
    // "/" in params itself.
    unsigned AddFileRequest(ReqFileParams& params);
    unsigned AddCommitRequest(const ReqCommitParams& params);
    // A request in flight ends (-1, then ReqDownloadFailedProc) before this returns.
    void CancelRequest(unsigned requestId);
    void SetReplaceDomain(bool on);

    // Parses a saved XML file through the module's XML slots, then XmlDoneProc;
    // the parse result, or -1 (nothing called) when the module has no target.
    int ParseXmlFile(const std::string& path, const ReqXmlParams& params);

    // Executor only, main thread: once per accepted request; deletes it.
    void OnRequestFinished(ReqActionParamsType* request, int result);

    virtual ~CDataProxy() = default;

private:
    CDataProxy() = default;
    IDataProxyCallBackTarget* targetOf(int moduleId) const;
    bool refused(const std::string& url) const;
    unsigned takeRequestId();

    std::map<_tagEnumModuleID, IDataProxyCallBackTarget*> m_targets;
    unsigned m_requestCounter = 0;
};
