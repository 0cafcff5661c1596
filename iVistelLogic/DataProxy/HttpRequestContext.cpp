/*
 * Carries out accepted requests over the host HTTP client and hands each record back with a result
 * code. A request is entered in the table under its id, started on the client, and taken out again
 * by whichever comes first, the client's answer or a cancel; only the one that took it out reports
 * it, which gives one report per request. onFileDone then sorts replies into pictures, saved files
 * and data kept in memory, while onCommitDone keeps the reply in memory. Reporting deletes the
 * record, so it comes last on every path. Client, hosts and the replacement switch share a
 * settings lock separate from the table's.
 */
#include "iVistelLogic/DataProxy/HttpRequestContext.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "QN/qnzv_log.h"
#include "host/foundation/data_root.h"
#include "host/foundation/date_format.h"
#include "iVistelLogic/DataProxy/CDataProxy.h"

namespace {

constexpr uint32_t kHttpLogMask = 0x800000;
constexpr int kPriorityHigh = 4;
constexpr int kPriorityNormal = 0;
constexpr int kDataRetries = 3;

bool ends_with(std::string_view text, std::string_view tail) {
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Changes ASCII letters only and does not depend on the locale.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The host of a URL: behind "://" up to the next "/".
std::string url_host(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find('/', start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. from must not be empty; replacedUrl sees to that.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Each character that ASCII cannot hold (one UTF-8 sequence) becomes "?".
std::string ascii_lossy(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
        // ASCII.
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // The bytes E8 B5 84 give a single "?": the first one adds it, and the loop below skips
        // the other two because their top bits are 10.
        out += '?';
        while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
    }
    return out;
}

bool copy_file(const std::string& from, const std::string& to) {
    std::string bytes;
    // The write is tried only after a complete read, so an unreadable source leaves the
    // destination alone.
    return fnd::read_file(from, bytes) && fnd::write_file_atomically(to, bytes);
}

int random_cookie() {
    // Requests may start on several threads and the engine is not safe to share without a lock.
    // Draws above 2147483647 come out as negative numbers.
    static std::mutex lock;
    static std::mt19937 engine{std::random_device{}()};
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int>(engine());
}

// Deletes the record, so callers must not touch it afterwards.
void report(ReqActionParamsType* record, int result) { CDataProxy::GetInstance()->OnRequestFinished(record, result); }

// A URL as it is logged: without its query, which may carry a session id.
std::string without_query(const std::string& url) { return url.substr(0, url.find('?')); }

void log_response(const char* what, const fnd::HttpResponse& r) {
    qnzv_log_info(kHttpLogMask, "%s %s %ld error:%s %s, error code : %d", what, without_query(r.final_url).c_str(), r.status,
                  fnd::http_error_name(r.error), r.error_text.c_str(), static_cast<int>(r.error));
}

}  // namespace

// ---- ThreadSafeMutableDictionary

void ThreadSafeMutableDictionary::setObject(unsigned key, const Entry& entry) {
    std::lock_guard<std::mutex> hold(m_lock);
    qnzv_log_info(kHttpLogMask, "setObject, value:%p key:%u", static_cast<void*>(entry.record), key);
    m_dicRequests[key] = entry;
}

// Finding and erasing happen under one hold of the lock, so when an answer and a cancel meet, one
// gets the record and the other a null one.
ThreadSafeMutableDictionary::Entry ThreadSafeMutableDictionary::removeObjectForKey(unsigned key) {
    std::lock_guard<std::mutex> hold(m_lock);
    qnzv_log_info(kHttpLogMask, "removeObjectForKey, key:%u", key);
    Entry entry;
    auto it = m_dicRequests.find(key);
    if (it == m_dicRequests.end()) return entry;
    entry = it->second;
    m_dicRequests.erase(it);
    return entry;
}

bool ThreadSafeMutableDictionary::objectForKey(unsigned key, Entry* out) const {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_dicRequests.find(key);
    if (it == m_dicRequests.end()) return false;
    // out may be null when the caller only wants to know whether the key is present.
    if (out != nullptr) *out = it->second;
    return true;
}

void ThreadSafeMutableDictionary::setClientId(unsigned key, fnd::RequestId clientId) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_dicRequests.find(key);
    // An answer may already have removed the entry; the client id is then no longer needed and is
    // dropped.
    if (it != m_dicRequests.end()) it->second.clientId = clientId;
}

unsigned ThreadSafeMutableDictionary::requestExist(std::string_view url) const {
    std::lock_guard<std::mutex> hold(m_lock);
    // Reading the records here relies on the order kept elsewhere: a record leaves the table,
    // under this lock, before it is reported and deleted.
    for (const auto& [key, entry] : m_dicRequests) {
        qnzv_log_info(kHttpLogMask, "fun:requestExist, data address:%u param:%p id:%d url:%s", key,
                      static_cast<void*>(entry.record), entry.record->moduleId, without_query(entry.record->url).c_str());
        if (entry.record->url == url) return key;
    }
    return 0;
}

// ---- HttpRequestContext

HttpRequestContext::HttpRequestContext() = default;

void HttpRequestContext::setClient(fnd::HttpClient* client) {
    std::lock_guard<std::mutex> hold(m_settingsLock);
    // Only the pointer is kept, so the client must outlive its use here.
    m_client = client;
}

void HttpRequestContext::setOverseasHosts(const HttpOverseasHosts& hosts) {
    std::lock_guard<std::mutex> hold(m_settingsLock);
    m_hosts = hosts;
}

void HttpRequestContext::setRepalceDomain(bool on) {
    std::lock_guard<std::mutex> hold(m_settingsLock);
    replaceDomain = on;
}

fnd::HttpClient& HttpRequestContext::client() const {
    std::lock_guard<std::mutex> hold(m_settingsLock);
    // The lock covers the choice of client, not the call made on it, so a client that answers at
    // once does so without this lock held.
    return m_client != nullptr ? *m_client : fnd::HttpClient::shared();
}

unsigned HttpRequestContext::requestExist(std::string_view url) const { return tsRequestDictionary.requestExist(url); }

std::string HttpRequestContext::replacedUrl(const std::string& url) const {
    std::lock_guard<std::mutex> hold(m_settingsLock);
    // The length test keeps substr(7) within the string; at exactly 7 characters the host is empty
    // and the URL is returned unchanged.
    if (!replaceDomain || url.size() < 7) return url;
    // The host behind the seven characters of "http://".
    size_t end = url.find('/', 7);
    std::string host = url.substr(7, end == std::string::npos ? std::string::npos : end - 7);
    const std::pair<const std::string*, const std::string*> pairs[] = {
        {&m_hosts.listHost, &m_hosts.overseasListHost},
        {&m_hosts.dataHost, &m_hosts.overseasDataHost},
        {&m_hosts.catalogueHost, &m_hosts.overseasCatalogueHost},
    };
    for (const auto& [from, to] : pairs) {
        // The whole host has to match, port included. The test for an empty from also keeps
        // replace_all from being given an empty search text.
        if (from->empty() || host != *from) continue;
        std::string out = url;
        // Replaces every occurrence, so the same host repeated in the path or query changes too.
        // The first matching pair ends the search.
        replace_all(out, *from, *to);
        return out;
    }
    return url;
}

bool HttpRequestContext::isPNGValid(std::string_view data) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    // Holds zero bytes, which is why both views below are built with an explicit length; without
    // one the view would end at the first zero.
    static const char kIend[] = "\0\0\0\0IEND\xae\x42\x60\x82";
    // At least 12 bytes are needed for the tail; with 11 the subtraction below would wrap.
    if (data.size() <= 11) return false;
    // Looks at the first 8 and last 12 bytes only. A download cut short fails on the tail, while
    // damage in the middle goes unnoticed.
    return data.substr(0, 8) == std::string_view(kSignature, 8) &&
           data.substr(data.size() - 12) == std::string_view(kIend, 12);
}

bool HttpRequestContext::isJPEGValid(std::string_view data) {
    if (data.size() < 4) return false;
    // Checks the start and end markers of a JPEG. Extra bytes behind the end marker make the check
    // fail.
    return data.substr(0, 2) == "\xff\xd8" && data.substr(data.size() - 2) == "\xff\xd9";
}

void HttpRequestContext::addHttpFileRequest(ReqActionParamsType* record) {
    fnd::HttpRequest request;
    request.url = replacedUrl(record->url);
    // Judged by the URL as it is sent, in lower case and at its very end: "a.png?x=1" counts as a
    // data download. The check of the reply goes by the record's file name instead.
    bool picture = ends_with(request.url, ".png") || ends_with(request.url, ".jpg");
    if (!picture) {
        request.priority = kPriorityHigh;
        request.cache_policy = fnd::CachePolicy::none;
        // The record has these names only when the caller asked for a saved file; otherwise no
        // path is set and the reply is taken from the response body. For an XML reply this is the
        // ".new" file.
        if (!record->saveDir.empty() && !record->fileName.empty())
            request.download_path = record->saveDir + record->fileName;
        request.retries_on_timeout = kDataRetries;
        request.use_cookies = true;
    } else {
        // No download path is set for a picture, so its bytes arrive in the response body, where
        // finishPicture can check them before writing.
        request.priority = kPriorityNormal;
        request.cache_policy = fnd::CachePolicy::use_if_unchanged;
    }
    request.time_out = record->timeOut;
    request.allow_compressed = true;
    // For other methods neither the method text nor the body is passed to the client.
    if (lower(record->method) == "post") {
        request.body = record->body;
        // Taken from the URL after replacement, so the header names the host that is really
        // contacted.
        request.headers = {{"Host", url_host(request.url)},
                           {"charset", "utf-8"},
                           {"Content-Length", std::to_string(request.body.size())},
                           {"Cookie", std::to_string(random_cookie())}};
        request.allow_compressed = false;
        request.method = upper(record->method);
    }
    // Logged before the start, as the record may be gone once the client can answer.
    qnzv_log_info(kHttpLogMask, "fun:addHttpFileRequest param address:%u %p", record->requestId,
                  static_cast<void*>(record));
    start(record, std::move(request), false);
}

void HttpRequestContext::addHttpCommitRequest(ReqActionParamsType* record) {
    fnd::HttpRequest request;
    // Used as given: host replacement applies to file requests only.
    request.url = record->url;
    request.body = ascii_lossy(record->commitText);
    request.method = "POST";
    // Counted after the conversion: a two-byte character followed by "1" is 3 bytes in commitText
    // but goes out as "?1" with a length of 2.
    request.headers = {{"Content-Length", std::to_string(request.body.size())}};
    request.time_out = record->timeOut;
    start(record, std::move(request), true);
}

void HttpRequestContext::start(ReqActionParamsType* record, fnd::HttpRequest request, bool commit) {
    unsigned id = record->requestId;
    // In the table before the client can answer, so a reply from a start on
    // another thread always finds it.
    tsRequestDictionary.setObject(id, {0, record});
    // The callback holds the id, not the record: after a cancel the record is deleted, and the id
    // then simply finds no entry.
    fnd::RequestId clientId = client().start(std::move(request), [this, id, commit](const fnd::HttpResponse& r) {
        if (commit)
            onCommitDone(id, r);
        else
            onFileDone(id, r);
    });
    tsRequestDictionary.setClientId(id, clientId);
}

void HttpRequestContext::cancelRequest(unsigned requestId) {
    // Removed before the client is told, so an answer that arrives during or after the cancel
    // finds nothing and returns.
    ThreadSafeMutableDictionary::Entry entry = tsRequestDictionary.removeObjectForKey(requestId);
    if (entry.record == nullptr) return;
    entry.record->cancelled = true;
    // The id is still 0 while start has not stored it yet. The client is then not told, and its
    // later answer is ignored.
    if (entry.clientId != 0) client().cancel(entry.clientId);
    report(entry.record, HTTP_RESULT_FAILED);
}

void HttpRequestContext::onFileDone(unsigned requestId, const fnd::HttpResponse& response) {
    ThreadSafeMutableDictionary::Entry entry = tsRequestDictionary.removeObjectForKey(requestId);
    ReqActionParamsType* record = entry.record;
    if (record == nullptr) return;  // cancelled meanwhile
    if (!response.ok()) {
        qnzv_log_info(kHttpLogMask, "Faild reason: %s %ld error:%s %s, error code : %d",
                      without_query(response.final_url).c_str(),
                      response.status, fnd::http_error_name(response.error), response.error_text.c_str(),
                      static_cast<int>(response.error));
        report(record, HTTP_RESULT_FAILED);
        return;
    }
    log_response("file request done:", response);
    if (response.status != 200 && response.status != 304) {
        report(record, HTTP_RESULT_FAILED);
        return;
    }
    int result;
    // Matches anywhere in the name, and ".png" is tried before ".jpg", so a name with both gets
    // the PNG check.
    if (record->fileName.find(".png") != std::string::npos)
        result = finishPicture(record, response, true);
    else if (record->fileName.find(".jpg") != std::string::npos)
        result = finishPicture(record, response, false);
    else if (record->saveToFile)
        result = finishSavedFile(record, response);
    else {
        // Points into the response, which lives as long as this callback; the module has to copy
        // what it wants to keep.
        record->replyData = response.body.data();
        record->replyLen = static_cast<int>(response.body.size());
        result = HTTP_RESULT_OK;
    }
    report(record, result);
}

int HttpRequestContext::finishPicture(ReqActionParamsType* record, const fnd::HttpResponse& response, bool png) {
    bool valid = png ? isPNGValid(response.body) : isJPEGValid(response.body);
    // Checked before the write, so a bad picture does not overwrite the file already there.
    if (!valid) {
        client().clear_session();
        return HTTP_RESULT_BAD_PICTURE;
    }
    if (!fnd::write_file_atomically(record->saveDir + record->fileName, response.body)) {
        client().clear_session();
        return HTTP_RESULT_WRITE_FAILED;
    }
    return HTTP_RESULT_OK;
}

int HttpRequestContext::finishSavedFile(ReqActionParamsType* record, const fnd::HttpResponse& response) {
    if (response.from_cache) {
        qnzv_log_info(kHttpLogMask, "=========资源请求：%s 来自缓存============ %s", without_query(record->url).c_str(),
                      response.cache_path.c_str());
        std::string destination = record->saveDir + record->fileName;
        // The copy is tried only when both names and a cache path are known and the destination is
        // missing. An existing destination is kept and counts as success.
        if (!record->saveDir.empty() && !record->fileName.empty() && !response.cache_path.empty() &&
            !file_exists(destination) && !copy_file(response.cache_path, destination))
            return HTTP_RESULT_CACHE_COPY_FAILED;
    } else {
        qnzv_log_info(kHttpLogMask, "=========资源请求：图片不来自缓存============");
    }
    std::string date = response.header("Date");
    if (!date.empty()) {
        // Fixed to English names and GMT, so the header is read the same way under any device
        // language or time zone.
        static const fnd::DateSettings kGmt{"en_US", "GMT"};
        fnd::DateFormatter formatter("EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'", kGmt);
        // "Thu, 01 Jan 1970 00:01:00 GMT" gives 60. A date that does not parse leaves serverTime
        // at its former value and does not fail the request.
        if (auto parsed = formatter.parse(date)) record->serverTime = static_cast<int>(std::floor(parsed->seconds));
    }
    return HTTP_RESULT_OK;
}

void HttpRequestContext::onCommitDone(unsigned requestId, const fnd::HttpResponse& response) {
    ThreadSafeMutableDictionary::Entry entry = tsRequestDictionary.removeObjectForKey(requestId);
    ReqActionParamsType* record = entry.record;
    if (record == nullptr) return;
    if (!response.ok()) {
        report(record, HTTP_RESULT_FAILED);
        return;
    }
    // Set before the status is judged, so the module can read the body of a refused commit as
    // well.
    record->replyData = response.body.data();
    record->replyLen = static_cast<int>(response.body.size());
    // A 304 is a failure here, unlike for file requests.
    report(record, response.status == 200 ? HTTP_RESULT_OK : HTTP_RESULT_FAILED);
}
