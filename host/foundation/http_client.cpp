/*
 * Runs HTTP transfers on one worker thread and hands each outcome to a run loop. start() files a
 * handler and a Job in the mutex-guarded Shared state and wakes the worker; run() moves jobs from
 * the queue through begin() into libcurl's multi handle, and finish() either queues a timed-out
 * job again or settles its files and calls deliver(). The entry in the handlers map decides
 * whether a request still counts: cancel() and the destructor erase it, and a delivery that finds
 * none does nothing. Apart from wake(), the curl handles belong to the worker from the end of the
 * constructor until the destructor has joined it.
 */
#include "host/foundation/http_client.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <curl/curl.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <strings.h>
#include <thread>
#include <unistd.h>

#include "host/foundation/data_root.h"
#include "host/foundation/plist.h"

namespace fnd {

namespace {

struct ErrorName {
    HttpError error;
    const char* name;
};
constexpr ErrorName error_names[] = {
    {HttpError::none, "none"},       {HttpError::bad_url, "bad_url"},
    {HttpError::connect, "connect"}, {HttpError::timeout, "timeout"},
    {HttpError::network, "network"}, {HttpError::write_failed, "write_failed"},
    {HttpError::cancelled, "cancelled"},
};

// Folds libcurl's result codes into HttpError. A host name that does not resolve counts as
// connect, and codes not listed, such as a TLS failure, come out as network. The HTTP status plays
// no part: a 404 arrives here as CURLE_OK.
HttpError error_of(CURLcode code) {
    switch (code) {
    case CURLE_OK: return HttpError::none;
    case CURLE_OPERATION_TIMEDOUT: return HttpError::timeout;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpError::connect;
    case CURLE_WRITE_ERROR: return HttpError::write_failed;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return HttpError::bad_url;
    default: return HttpError::network;
    }
}

// Text made of blanks alone has no first character to keep, so it gives an empty string instead of
// an out-of-range substr.
std::string trim(std::string s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// libcurl's global set-up is to run once per process, however many clients are made.
std::once_flag curl_once;

// What the cache keeps of a reply besides its body.
struct CacheEntry {
    std::string etag;
    std::string last_modified;
};

}  // namespace

const char* http_error_name(HttpError error) {
    for (const auto& e : error_names)
        if (e.error == error) return e.name;
    return "?";
}

std::string HttpResponse::header(std::string_view name) const {
    // The sizes must agree first, because strncasecmp looks at name.size() characters only:
    // without that test "ETag" would also match "ETag-Old".
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
    return {};
}

// One request, from start() to its delivery. The worker alone touches the
// transfer fields once the job has started.
struct Job {
    RequestId id = 0;
    uint64_t seq = 0;
    HttpRequest request;
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    char error_buffer[CURL_ERROR_SIZE] = {};
    HttpResponse response;
    int tries_seen = 0;
    int download_fd = -1;
    std::string download_temp;
    std::optional<CacheEntry> cached;  // the entry the request was made conditional on

    // A job dropped halfway closes its descriptor and removes its partial file here. The easy
    // handle must have left the multi handle by then, so finish(), drop_running() and the end of
    // run() each remove it before they let go of the job.
    ~Job() {
        if (header_list) curl_slist_free_all(header_list);
        if (easy) curl_easy_cleanup(easy);
        if (download_fd >= 0) ::close(download_fd);
        if (!download_temp.empty()) ::unlink(download_temp.c_str());
    }
};

struct HttpClient::Impl {
    // What start(), cancel() and the posted deliveries share with the worker.
    struct Shared {
        // Guards the fields below. begin() and the handlers run without it, so callers do not wait
        // for file access and a handler may itself call start() or cancel().
        std::mutex mu;
        std::map<RequestId, HttpClient::Handler> handlers;  // the requests in flight
        std::vector<std::shared_ptr<Job>> queue;           // waiting, most urgent first
        std::vector<RequestId> cancelled;                   // running ones to drop
        bool suspended = false;
        bool stopping = false;
        bool clear_session = false;
    };

    HttpClientOptions options;
    RunLoop* loop = nullptr;  // null: the main loop of the moment (the shared client outlives a test's loops)
    // Shared ownership lets a delivery still waiting in a run loop hold a weak_ptr and notice that
    // the client is gone.
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::atomic<RequestId> next_id{1};
    std::atomic<uint64_t> next_seq{1};
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    CURL* cookie_handle = nullptr;  // loads, flushes and clears the shared cookie jar
    // Keyed by easy handle, which is how libcurl names a finished transfer. The map keeps the job
    // alive meanwhile, as the transfer uses its request body, header list and buffers in place.
    std::map<CURL*, std::shared_ptr<Job>> running;
    std::thread worker;

    // Callable from any thread. A wake-up sent while the worker is not polling makes its next poll
    // return at once, so a change made just before it sleeps is not missed.
    void wake() { curl_multi_wakeup(multi); }

    // Gives a name of 16 hex digits under cache_dir, to which the users add ".meta" or ".body".
    // Entries kept from earlier runs are found by this name, so a different hash would leave them
    // unreachable.
    std::string cache_base(const std::string& url) const {
        uint64_t h = 1469598103934665603ull;  // FNV-1a, a stable name for a URL
        for (unsigned char c : url) h = (h ^ c) * 1099511628211ull;
        char name[32];
        std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
        return options.cache_dir + "/" + name;
    }

    std::optional<CacheEntry> read_cache(const std::string& url) const {
        auto meta = plist::read_file(cache_base(url) + ".meta");
        // Two URLs may hash to the same name, so the stored url must equal the requested one. A
        // missing body voids the entry too, since a 304 could not be answered without it.
        if (!meta || (*meta)["url"].text() != url || ::access((cache_base(url) + ".body").c_str(), R_OK) != 0)
            return std::nullopt;
        return CacheEntry{(*meta)["etag"].text(), (*meta)["last_modified"].text()};
    }

    // Each round applies cancellations, fills free slots, lets libcurl move data and then collects
    // what has finished. begin(), finish() and the curl callbacks all run on this thread, so the
    // running map needs no lock.
    void run() {
        while (true) {
            {
                std::unique_lock<std::mutex> lock(shared->mu);
                if (shared->stopping) break;
                for (RequestId id : shared->cancelled) drop_running(id);
                shared->cancelled.clear();
                if (shared->clear_session) {
                    curl_easy_setopt(cookie_handle, CURLOPT_COOKIELIST, "SESS");
                    shared->clear_session = false;
                }
                // A max_running below 1 counts as 1, or the queue would never move. The conditions
                // are tested again for each job because the lock was open during begin().
                while (!shared->suspended && !shared->queue.empty() &&
                       int(running.size()) < std::max(1, options.max_running)) {
                    auto job = shared->queue.front();
                    shared->queue.erase(shared->queue.begin());
                    // begin() may read cache files and open the download file. A cancel() in this
                    // gap no longer finds the job in the queue and lists its id instead, which the
                    // next round drops.
                    lock.unlock();
                    begin(job);
                    lock.lock();
                }
            }
            int still = 0;
            curl_multi_perform(multi, &still);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
            }
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Handles leave the multi before ~Job cleans them up. These requests get no delivery; the
        // destructor has already cleared their handlers.
        for (auto& [easy, job] : running) curl_multi_remove_handle(multi, easy);
        running.clear();
    }

    void drop_running(RequestId id) {
        for (auto it = running.begin(); it != running.end(); ++it) {
            if (it->second->id == id) {
                curl_multi_remove_handle(multi, it->first);
                running.erase(it);
                return;
            }
        }
    }

    // Called once per header line, the status line and the closing blank line included; a line
    // without a colon is skipped. The first colon splits, so "X-Pair: a:b" gives "X-Pair" and
    // "a:b".
    static size_t on_header(char* data, size_t size, size_t n, void* user) {
        auto* job = static_cast<Job*>(user);
        std::string line(data, size * n);
        if (line.rfind("HTTP/", 0) == 0) {
            job->response.headers.clear();  // a new reply: a redirect or an interim one came before
        } else if (size_t colon = line.find(':'); colon != std::string::npos) {
            job->response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        }
        return size * n;
    }

    static size_t on_body(char* data, size_t size, size_t n, void* user) {
        auto* job = static_cast<Job*>(user);
        size_t len = size * n;
        if (job->download_fd < 0) {
            job->response.body.append(data, len);
            return len;
        }
        // write() may take only part of the block: if it accepts 10000 of 16384 bytes, the next
        // turn writes the other 6384 from data + 10000.
        size_t done = 0;
        while (done < len) {
            ssize_t w = ::write(job->download_fd, data + done, len - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return 0;  // ends the transfer with a write error
            done += size_t(w);
        }
        return len;
    }

    // Sets up a try of the job and hands it to the multi handle.
    void begin(const std::shared_ptr<Job>& job) {
        const HttpRequest& r = job->request;
        // A retry must not carry over headers or body bytes of the try before. The count of tries
        // survives because it is kept in the job.
        job->response = HttpResponse{};
        job->response.id = job->id;
        job->response.user_info = r.user_info;
        if (job->easy) curl_easy_cleanup(job->easy);  // each try afresh (a reset handle keeps its cookie list)
        job->easy = curl_easy_init();
        CURL* e = job->easy;
        ++job->tries_seen;
        job->response.tries = job->tries_seen;

        if (!r.download_path.empty()) {
            // A timed-out try leaves its descriptor open. It is closed here, and O_TRUNC discards
            // what that try had written.
            if (job->download_fd >= 0) ::close(job->download_fd);
            job->download_temp = r.download_path + ".part";
            job->download_fd = ::open(job->download_temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        if (job->header_list) {
            curl_slist_free_all(job->header_list);
            job->header_list = nullptr;
        }
        // Remembers whether this try found an entry to ask about; settle_body() answers a 304 from
        // the cache only in that case.
        job->cached.reset();
        if (r.cache_policy == CachePolicy::use_if_unchanged) {
            job->cached = read_cache(r.url);
            if (job->cached && !job->cached->etag.empty())
                job->header_list = curl_slist_append(job->header_list, ("If-None-Match: " + job->cached->etag).c_str());
            if (job->cached && !job->cached->last_modified.empty())
                job->header_list = curl_slist_append(job->header_list,
                                                     ("If-Modified-Since: " + job->cached->last_modified).c_str());
        }
        for (const auto& [name, value] : r.headers)
            job->header_list = curl_slist_append(job->header_list, (name + ": " + value).c_str());

        curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.follow_redirects ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
        // Keeps libcurl from using signals for its timeouts, which does not suit a process with
        // several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROXY, options.proxy.c_str());
        curl_easy_setopt(e, CURLOPT_USERAGENT, options.user_agent.c_str());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job->error_buffer);
        curl_easy_setopt(e, CURLOPT_PRIVATE, job.get());
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, job.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, job.get());
        // The total time is not limited, so a slow download that keeps moving goes on. The stall
        // limit takes whole seconds and is rounded up: 2.5 allows 2500 ms to connect and 3 s below
        // 1 byte per second. Zero or less leaves libcurl's defaults.
        if (r.time_out > 0) {
            long ms = std::max(1L, long(std::lround(r.time_out * 1000)));
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ms);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, long(std::ceil(r.time_out))));
        }
        if (r.allow_compressed) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        if (r.use_cookies) {
            curl_easy_setopt(e, CURLOPT_SHARE, share);
            curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
        }
        std::string method = r.method.empty() ? "GET" : r.method;
        if (method == "GET" && !r.body.empty()) method = "POST";
        // NOBODY also tells libcurl to expect no body; with HEAD as a mere custom verb it would
        // wait for one that does not come.
        if (method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (method != "GET" || !r.body.empty()) {
            // The size is passed because the body may contain NUL bytes. POSTFIELDS does not copy,
            // so the data must stay in the job until the transfer ends. It also implies POST,
            // which CUSTOMREQUEST replaces for a verb such as PUT.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
            if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, job->header_list);

        // Such a job never joins the multi handle and takes no slot. Its temp name is cleared so
        // that ~Job does not unlink a file this job did not open.
        if (!r.download_path.empty() && job->download_fd < 0) {
            job->response.error = HttpError::write_failed;
            job->response.error_text = "cannot create " + job->download_temp;
            job->download_temp.clear();
            deliver(job);
            return;
        }
        running.emplace(e, job);
        curl_multi_add_handle(multi, e);
    }

    void finish(CURL* easy, CURLcode code) {
        auto it = running.find(easy);
        if (it == running.end()) return;
        // Keeps the job and its easy handle alive once the map entry is gone; the getinfo calls
        // below still need the handle.
        std::shared_ptr<Job> job = it->second;
        running.erase(it);
        curl_multi_remove_handle(multi, easy);
        HttpResponse& resp = job->response;
        const HttpRequest& r = job->request;

        // With retries_on_timeout at 2, tries 1 and 2 pass this test and try 3 is reported, so
        // three are made in all. A job whose handler is gone was cancelled and is not queued
        // again.
        if (code == CURLE_OPERATION_TIMEDOUT && job->tries_seen <= r.retries_on_timeout) {
            std::lock_guard<std::mutex> lock(shared->mu);
            // Tried again ahead of the queue: it was first in line.
            if (shared->handlers.count(job->id)) shared->queue.insert(shared->queue.begin(), job);
            return;
        }
        resp.error = error_of(code);
        // The error buffer holds the more specific text but can be empty, hence the generic
        // message as a fallback.
        if (code != CURLE_OK) resp.error_text = job->error_buffer[0] ? job->error_buffer : curl_easy_strerror(code);
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &resp.status);
        if (char* url = nullptr; curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
            resp.final_url = url;
        if (job->download_fd >= 0) {
            ::close(job->download_fd);
            job->download_fd = -1;
        }
        if (resp.ok()) settle_body(*job);
        // A name still set means the file was not moved into place: the transfer failed, the
        // status was not 2xx, or the rename did not work.
        if (!job->download_temp.empty()) {
            ::unlink(job->download_temp.c_str());
            job->download_temp.clear();
        }
        if (r.use_cookies && !options.cookie_file.empty())
            curl_easy_setopt(cookie_handle, CURLOPT_COOKIELIST, "FLUSH");
        deliver(job);
    }

    // The cache and the download file, once a reply has come.
    void settle_body(Job& job) {
        HttpResponse& resp = job.response;
        const HttpRequest& r = job.request;
        const std::string base = cache_base(r.url);
        // The status stays 304 in the response; from_cache tells the handler that the body is the
        // kept one.
        if (resp.status == 304 && job.cached) {
            std::string body, error;
            if (!read_file(base + ".body", body, &error)) return;  // the entry went away: the 304 stands alone
            resp.from_cache = true;
            resp.cache_path = base + ".body";
            if (r.download_path.empty()) {
                resp.body = std::move(body);
            } else if (!write_file_atomically(r.download_path, body, 0644, &error)) {
                resp.error = HttpError::write_failed;
                resp.error_text = error;
            }
            return;
        }
        // With a 404, for example, the file already at download_path stays as it was and finish()
        // removes the partial one.
        bool complete = resp.status >= 200 && resp.status < 300;
        if (!r.download_path.empty() && complete) {
            if (::rename(job.download_temp.c_str(), r.download_path.c_str()) != 0) {
                resp.error = HttpError::write_failed;
                resp.error_text = "cannot move the download to " + r.download_path;
                return;
            }
            job.download_temp.clear();
        }
        std::string etag = resp.header("ETag"), modified = resp.header("Last-Modified");
        // Only a 200 is kept, not a 206 that may hold part of the content, and only with an ETag
        // or Last-Modified, without which the next request could not be conditional.
        if (r.cache_policy != CachePolicy::use_if_unchanged || resp.status != 200 || (etag.empty() && modified.empty()))
            return;
        std::string body;
        if (!r.download_path.empty() && !read_file(r.download_path, body)) return;
        const std::string& kept = r.download_path.empty() ? resp.body : body;
        make_directories(options.cache_dir);
        // The body goes first, and a failure there skips the meta file, so a new entry cannot be
        // read before its body exists.
        if (write_file_atomically(base + ".body", kept) &&
            plist::write_file(base + ".meta",
                              Value::dictionary({{"url", r.url}, {"etag", etag}, {"last_modified", modified}})))
            resp.cache_path = base + ".body";
    }

    // Posts the response to the loop; the handler runs there unless the
    // request was cancelled first.
    void deliver(const std::shared_ptr<Job>& job) {
        std::weak_ptr<Shared> weak = shared;
        HttpResponse resp = std::move(job->response);
        auto run = [weak, resp = std::move(resp)] {
            auto s = weak.lock();
            if (!s) return;
            HttpClient::Handler handler;
            {
                // Taking the handler out of the map makes it run once at most; from here on
                // cancel() and in_flight() return false for this id.
                std::lock_guard<std::mutex> lock(s->mu);
                auto it = s->handlers.find(resp.id);
                if (it == s->handlers.end()) return;
                handler = std::move(it->second);
                s->handlers.erase(it);
            }
            if (handler) handler(resp);
        };
        if (loop) loop->post(std::move(run));
        else RunLoop::post_main(std::move(run));
    }
};

HttpClient::HttpClient(HttpClientOptions options) : impl_(std::make_unique<Impl>()) {
    std::call_once(curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (options.cache_dir.empty()) options.cache_dir = DataRoot::current().caches() + "/http";
    impl_->loop = options.loop;
    impl_->options = std::move(options);
    impl_->multi = curl_multi_init();
    impl_->share = curl_share_init();
    // No lock callbacks are set on the share, so its users must stay on one thread. That is why
    // clear_session() only leaves a flag for the worker.
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    impl_->cookie_handle = curl_easy_init();
    curl_easy_setopt(impl_->cookie_handle, CURLOPT_SHARE, impl_->share);
    if (!impl_->options.cookie_file.empty()) {
        curl_easy_setopt(impl_->cookie_handle, CURLOPT_COOKIEFILE, impl_->options.cookie_file.c_str());
        curl_easy_setopt(impl_->cookie_handle, CURLOPT_COOKIEJAR, impl_->options.cookie_file.c_str());
        curl_easy_setopt(impl_->cookie_handle, CURLOPT_COOKIELIST, "RELOAD");
    }
    // Started last, because run() uses the handles and options set up above at once.
    impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard<std::mutex> lock(impl_->shared->mu);
        impl_->shared->stopping = true;
        // Silences deliveries already posted to the loop, and those the worker may still post
        // before it sees stopping.
        impl_->shared->handlers.clear();
        impl_->shared->queue.clear();
    }
    impl_->wake();
    impl_->worker.join();
    // The join has left this thread as the only user of the cookie handle. The share is freed
    // last, since libcurl refuses to free one that a handle still uses.
    if (!impl_->options.cookie_file.empty()) curl_easy_setopt(impl_->cookie_handle, CURLOPT_COOKIELIST, "FLUSH");
    curl_easy_cleanup(impl_->cookie_handle);
    curl_multi_cleanup(impl_->multi);
    curl_share_cleanup(impl_->share);
}

HttpClient& HttpClient::shared() {
    // Never deleted, so no destructor has to join the worker at process exit.
    static HttpClient* client = new HttpClient();
    return *client;
}

RequestId HttpClient::start(HttpRequest request, Handler on_done) {
    if (!impl_->loop && !RunLoop::main()) return 0;  // nowhere to run the handler
    auto job = std::make_shared<Job>();
    job->id = impl_->next_id++;
    job->seq = impl_->next_seq++;
    job->request = std::move(request);
    {
        std::lock_guard<std::mutex> lock(impl_->shared->mu);
        impl_->shared->handlers.emplace(job->id, std::move(on_done));
        auto& q = impl_->shared->queue;
        // Finds the first waiting job of lower priority: into 5, 3, 3, 0 a new 3 goes just before
        // the 0, behind its equals.
        auto at = std::find_if(q.begin(), q.end(), [&](const auto& other) {
            return other->request.priority < job->request.priority;
        });
        q.insert(at, job);
    }
    impl_->wake();
    return job->id;
}

bool HttpClient::cancel(RequestId id) {
    {
        std::lock_guard<std::mutex> lock(impl_->shared->mu);
        auto& s = *impl_->shared;
        // The handler stays filed until it is about to run, so a reply that has come but was not
        // yet delivered can still be cancelled.
        if (!s.handlers.erase(id)) return false;
        // A waiting job is removed on the spot. A running one must be taken off the multi handle
        // by the worker, so its id is listed; if the transfer has already ended, the id matches
        // nothing there.
        auto it = std::find_if(s.queue.begin(), s.queue.end(), [&](const auto& job) { return job->id == id; });
        if (it != s.queue.end()) s.queue.erase(it);
        else s.cancelled.push_back(id);
    }
    impl_->wake();
    return true;
}

bool HttpClient::in_flight(RequestId id) const {
    std::lock_guard<std::mutex> lock(impl_->shared->mu);
    return impl_->shared->handlers.count(id) != 0;
}

void HttpClient::set_suspended(bool suspended) {
    {
        std::lock_guard<std::mutex> lock(impl_->shared->mu);
        // Transfers already running go on. The wake-up matters when suspension ends: the worker
        // then looks at the queue without sitting out its poll.
        impl_->shared->suspended = suspended;
    }
    impl_->wake();
}

void HttpClient::clear_session() {
    {
        std::lock_guard<std::mutex> lock(impl_->shared->mu);
        impl_->shared->clear_session = true;
    }
    impl_->wake();
}

std::string HttpClient::cache_path_for(const std::string& url) const { return impl_->cache_base(url) + ".body"; }

}  // namespace fnd
