// HttpClient: the platform's HTTP client. Requests run on one worker thread
// over libcurl's multi interface; each request's handler runs once on the
// client's run loop (the main loop unless told otherwise).
//
// - Queue: at most max_running transfers at a time; waiting requests start
//   by queue priority (higher first), then in order of arrival. A suspended
//   client starts nothing new.
// - Cache: with use_if_unchanged, a reply with an ETag or Last-Modified is
//   kept in the cache directory; the next request of the URL asks with
//   If-None-Match / If-Modified-Since and a 304 is answered from the cache
//   (from_cache set, the kept body and its file path in cache_path).
// - Retries: a request that times out starts again, up to retries_on_timeout
//   more times; time_out is the seconds without progress (connecting or
//   receiving) after which a try is given up.
// - Replies compressed with gzip or deflate are decoded when allowed.
// - Cookies: requests with use_cookies share one cookie jar, kept in
//   cookie_file when one is set (read at start, written after each reply).
// - Cancel: removes a request at once; none of its handlers runs afterwards.
// - download_path: the body goes into that file (written beside it and
//   renamed over it only when the reply is complete with a 2xx status).
// Only http and https URLs are fetched, also on redirects (followed unless
// the request says not to).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/foundation/run_loop.h"

namespace fnd {

using RequestId = uint64_t;  // 0 names no request

enum class CachePolicy { none, use_if_unchanged };

struct HttpRequest {
    std::string url;
    std::string method = "GET";                               // upper case; POST when a body is given and method is GET
    std::vector<std::pair<std::string, std::string>> headers; // sent as given, after the client's own
    std::string body;                                         // post data
    int priority = 0;                                         // queue priority: higher starts first
    CachePolicy cache_policy = CachePolicy::none;
    std::string download_path;                                // "" keeps the body in memory
    int retries_on_timeout = 0;
    bool use_cookies = true;
    double time_out = 10;                                     // seconds without progress
    bool allow_compressed = true;
    bool follow_redirects = true;                             // false: a 3xx reply comes back as it is
    Value user_info;                                          // the caller's, handed back in the response
};

enum class HttpError { none, bad_url, connect, timeout, network, write_failed, cancelled };
const char* http_error_name(HttpError error);

struct HttpResponse {
    RequestId id = 0;
    HttpError error = HttpError::none;
    std::string error_text;                                   // curl's words, "" when none
    long status = 0;                                          // 0 when no reply came
    std::vector<std::pair<std::string, std::string>> headers; // of the final reply, names as sent
    std::string body;                                         // empty with a download_path
    bool from_cache = false;
    std::string cache_path;                                   // the kept body's file, when cached
    std::string final_url;
    int tries = 0;
    Value user_info;

    // The first header of that name (any case); "" when absent.
    std::string header(std::string_view name) const;
    bool ok() const { return error == HttpError::none; }
};

struct HttpClientOptions {
    RunLoop* loop = nullptr;      // handlers run here; when null, on the main loop installed when the reply comes
    std::string cache_dir;        // "" for the data root's Library/Caches/http
    std::string cookie_file;      // "" keeps cookies in memory only
    std::string proxy;            // "" goes direct (the environment's proxy settings are not read)
    int max_running = 4;
    std::string user_agent = "vod_client";
};

class HttpClient {
public:
    // Handlers run on the loop: a reply (any status) or a failure (no reply).
    using Handler = std::function<void(const HttpResponse&)>;

    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();  // cancels what is left; no handler runs afterwards
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The process's client with the default options, made on first use.
    static HttpClient& shared();

    // Any thread. Queues the request; the handler runs once on the loop.
    RequestId start(HttpRequest request, Handler on_done);
    // Any thread. False when the request is not in flight (done, or unknown).
    bool cancel(RequestId id);
    bool in_flight(RequestId id) const;

    void set_suspended(bool suspended);
    // Drops the session cookies (those without an expiry time).
    void clear_session();

    // The file that keeps a URL's cached body (it may not exist).
    std::string cache_path_for(const std::string& url) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
