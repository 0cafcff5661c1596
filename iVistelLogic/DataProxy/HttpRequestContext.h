// HttpRequestContext: runs the requests that CDataProxy accepts over the
// host HTTP client and reports each of them exactly once to
// CDataProxy::OnRequestFinished, on the client's loop (the main thread), or
// on the caller's thread for a cancel.
//
// Result codes:
//   0  status 200 or 304 (a file request), 200 (a commit request)
//  -1  any other status, a network failure or time-out, a cancel
//  -2  writing a downloaded picture to its file failed
//  -3  a downloaded picture failed its check (nothing is written)
//  -4  copying a cached download to its destination failed
//
// File requests: a URL ending in ".png" or ".jpg" is a picture (normal
// priority, the cached copy used when the server reports it unchanged, kept
// in memory); anything else is a data download (high priority, no cache,
// straight into save directory + file name when both are given, 3 retries on
// time-out). A file name containing ".png" or ".jpg" gets the picture check
// and is written atomically. The Date header of a saved download becomes the
// record's server time.
#pragma once

#include <mutex>
#include <map>
#include <string>
#include <string_view>

#include "host/foundation/http_client.h"

struct ReqActionParamsType;

enum {
    HTTP_RESULT_OK = 0,
    HTTP_RESULT_FAILED = -1,
    HTTP_RESULT_WRITE_FAILED = -2,
    HTTP_RESULT_BAD_PICTURE = -3,
    HTTP_RESULT_CACHE_COPY_FAILED = -4,
};

// Requests in flight by request id; every operation under the lock.
class ThreadSafeMutableDictionary {
public:
    struct Entry {
        fnd::RequestId clientId = 0;
        ReqActionParamsType* record = nullptr;
    };
    void setObject(unsigned key, const Entry& entry);
    // The entry removed, or a null record when the key was absent.
    Entry removeObjectForKey(unsigned key);
    bool objectForKey(unsigned key, Entry* out) const;
    void setClientId(unsigned key, fnd::RequestId clientId);
    // The key of a request whose record's url equals url byte for byte; 0 when none.
    unsigned requestExist(std::string_view url) const;

private:
    mutable std::mutex m_lock;
    std::map<unsigned, Entry> m_dicRequests;
};

// The service's hosts and their overseas counterparts (settings); an empty
// host never matches.
struct HttpOverseasHosts {
    std::string listHost, overseasListHost;
    std::string dataHost, overseasDataHost;
    std::string catalogueHost, overseasCatalogueHost;
};

class HttpRequestContext {
public:
    HttpRequestContext();
    HttpRequestContext(const HttpRequestContext&) = delete;
    HttpRequestContext& operator=(const HttpRequestContext&) = delete;

    // The client used by later requests; null goes back to the process's shared client.
    void setClient(fnd::HttpClient* client);
    void setOverseasHosts(const HttpOverseasHosts& hosts);

    unsigned requestExist(std::string_view url) const;
    void addHttpFileRequest(ReqActionParamsType* record);
    void addHttpCommitRequest(ReqActionParamsType* record);
    void cancelRequest(unsigned requestId);
    void setRepalceDomain(bool on);

    // The URL with the service host swapped when replacement is on.
    std::string replacedUrl(const std::string& url) const;

    static bool isPNGValid(std::string_view data);
    static bool isJPEGValid(std::string_view data);

private:
    fnd::HttpClient& client() const;
    void start(ReqActionParamsType* record, fnd::HttpRequest request, bool commit);
    void onFileDone(unsigned requestId, const fnd::HttpResponse& response);
    void onCommitDone(unsigned requestId, const fnd::HttpResponse& response);
    int finishPicture(ReqActionParamsType* record, const fnd::HttpResponse& response, bool png);
    int finishSavedFile(ReqActionParamsType* record, const fnd::HttpResponse& response);

    ThreadSafeMutableDictionary tsRequestDictionary;
    bool replaceDomain = false;
    mutable std::mutex m_settingsLock;
    fnd::HttpClient* m_client = nullptr;
    HttpOverseasHosts m_hosts;
};
