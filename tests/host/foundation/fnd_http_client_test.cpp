/*
 * Tests HttpClient against a Python server started as a child process on the loopback address.
 * Handlers run on a RunLoop owned by the fixture, and replies arrive only while the test thread
 * drives that loop. Most tests send a request through fetch, which starts it, runs the loop until
 * one more reply is stored and returns that reply. The rest cover caching, priorities, retries,
 * cancellation, cookies and downloads.
 */
#include "host/foundation/http_client.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "host/foundation/data_root.h"
#include "host/foundation/env_test_support.h"

namespace {

using fnd::CachePolicy;
using fnd::HttpClient;
using fnd::HttpRequest;
using fnd::HttpResponse;

// A loopback server, a loop on this thread and a client delivering to it.
class Http : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.started());
        // The server's first line of output is its port, so reading it also waits until the server
        // has got that far.
        port = server.read_line();
        ASSERT_FALSE(port.empty());
    }

    // Clients made in one test share a cache directory, and also cookies when given the same file,
    // so a later client can find what an earlier one kept.
    std::unique_ptr<HttpClient> make_client(int max_running = 4, std::string cookie_file = "") {
        fnd::HttpClientOptions o;
        o.loop = &loop;
        o.cache_dir = dir.file("cache");
        o.cookie_file = std::move(cookie_file);
        o.max_running = max_running;
        return std::make_unique<HttpClient>(o);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + port + path; }

    HttpRequest get(const std::string& path) {
        HttpRequest r;
        r.url = url(path);
        return r;
    }

    // Runs the loop until n more replies have come (or 20 s have gone, a failure).
    void wait_for(size_t n) {
        // Counted from the current size, so replies left from earlier fetches in the same test do
        // not satisfy the wait.
        size_t want = replies.size() + n;
        bool gave_up = false;
        fnd::TimerId guard = loop.call_after(20, [&] { gave_up = true; }, nullptr, fnd::Modes::common);
        loop.run_until([&] { return replies.size() >= want || gave_up; });
        // The guard's callback refers to the local gave_up; left running, it would write to a
        // stack frame that is gone.
        loop.invalidate(guard);
        ASSERT_FALSE(gave_up) << "no reply in time";
    }

    HttpClient::Handler keep() {
        // Runs on the loop, which this thread drives, so replies needs no lock.
        return [this](const HttpResponse& r) { replies.push_back(r); };
    }

    HttpResponse fetch(HttpClient& client, HttpRequest r) {
        client.start(std::move(r), keep());
        wait_for(1);
        // A failed ASSERT leaves only wait_for, not this function, so replies may still be empty
        // here and back() would be undefined.
        return replies.empty() ? HttpResponse{} : replies.back();
    }

    std::string server_log() {
        // Uses a client of its own, so a slot limit or a suended queue in the client under test
        // cannot hold up the request for the log.
        auto c = make_client();
        return fetch(*c, get("/log")).body;
    }

    envtest::TempDir dir;
    envtest::Child server{{"python3", envtest::fixture("http_server.py")}};
    std::string port;
    // Clients are locals of the tests, so they are destroyed before this loop and the replies
    // their handlers write to.
    fnd::RunLoop loop;
    std::vector<HttpResponse> replies;
};

TEST_F(Http, AnUnchangedReplyIsServedFromTheCache) {
    for (std::string path : {"/etag/a", "/modified/b"}) {
        auto client = make_client();
        HttpRequest r = get(path);
        // Without this policy nothing would be stored, and the second fetch would get a plain 200.
        r.cache_policy = CachePolicy::use_if_unchanged;
        HttpResponse first = fetch(*client, r);
        ASSERT_TRUE(first.ok()) << first.error_text;
        EXPECT_EQ(first.status, 200);
        EXPECT_FALSE(first.from_cache);
        EXPECT_EQ(first.cache_path, client->cache_path_for(r.url));

        HttpResponse second = fetch(*client, r);
        EXPECT_EQ(second.status, 304) << path;
        EXPECT_TRUE(second.from_cache);
        // A 304 carries no body, so the client must have filled this one in from its cache.
        EXPECT_EQ(second.body, first.body);
        EXPECT_EQ(second.cache_path, first.cache_path);
    }
    // Without the cache policy nothing is asked conditionally nor kept.
    auto client = make_client();
    HttpResponse plain = fetch(*client, get("/etag/c"));
    // Fetched twice on purpose: a first reply is 200 either way, and only the second could show a
    // conditional request.
    plain = fetch(*client, get("/etag/c"));
    EXPECT_EQ(plain.status, 200);
    EXPECT_FALSE(plain.from_cache);
    EXPECT_FALSE(std::filesystem::exists(client->cache_path_for(url("/etag/c"))));
}

// A client made without a loop delivers on the main loop installed when the
// reply comes: a process-wide client outlives the loop it was first used on
// (each screen test installs a loop of its own).
TEST_F(Http, WithoutALoopRepliesGoToTheMainLoopOfTheMoment) {
    fnd::RunLoop* previous = fnd::RunLoop::main();
    fnd::HttpClientOptions o;
    // The loop option is left unset, unlike in make_client; that is what selects delivery to the
    // main loop.
    o.cache_dir = dir.file("cache");
    std::unique_ptr<HttpClient> client;
    {
        fnd::RunLoop first;
        fnd::RunLoop::set_main(&first);
        // Built while first is the main loop. A client that kept that pointer would deliver to a
        // destroyed loop.
        client = std::make_unique<HttpClient>(o);
    }  // the main loop of the client's making is gone
    fnd::RunLoop::set_main(&loop);
    HttpResponse reply = fetch(*client, get("/etag/a"));
    // The main loop is process-wide, so the earlier one is put back before this fixture's loop
    // goes away.
    fnd::RunLoop::set_main(previous);
    EXPECT_TRUE(reply.ok()) << reply.error_text;
    EXPECT_EQ(reply.status, 200);
}

TEST_F(Http, WaitingRequestsStartByPriorityThenArrival) {
    auto client = make_client(1);
    // With a single slot and the queue suspended, all four requests are waiting before the first
    // choice is made. Otherwise the first one, with the lowest priority, would start at once.
    client->set_suspended(true);
    const struct {
        const char* path;
        int priority;
    } order[] = {{"/status/201", -4}, {"/status/202", 0}, {"/status/203", 4}, {"/status/204", 4}};
    for (const auto& o : order) {
        HttpRequest r = get(o.path);
        r.priority = o.priority;
        client->start(r, keep());
    }
    client->set_suspended(false);
    wait_for(4);
    std::vector<long> statuses;
    for (const auto& r : replies) statuses.push_back(r.status);
    // Each path answers with its own status, so the codes identify the requests. 203 and 204 share
    // priority 4 and keep their order of arrival.
    EXPECT_EQ(statuses, (std::vector<long>{203, 204, 202, 201}));
    // The replies show the order of completion; the server's own log confirms the order in which
    // requests reached it.
    EXPECT_EQ(server_log(), R"(["/status/203", "/status/204", "/status/202", "/status/201"])");
}

TEST_F(Http, ATimedOutRequestIsTriedAgain) {
    auto client = make_client();
    HttpRequest r = get("/stall-once/x");
    r.time_out = 1;
    r.retries_on_timeout = 2;
    HttpResponse done = fetch(*client, r);
    ASSERT_TRUE(done.ok()) << done.error_text;
    EXPECT_EQ(done.body, "after stall");
    // The first try times out after 1 second and the second is answered, so one of the two allowed
    // retries is left unused.
    EXPECT_EQ(done.tries, 2);

    HttpRequest once = get("/stall");
    once.time_out = 1;
    HttpResponse failed = fetch(*client, once);
    EXPECT_EQ(failed.error, fnd::HttpError::timeout);
    // No retries were asked for, so one timeout ends the request, and the status stays 0 because
    // no reply came.
    EXPECT_EQ(failed.tries, 1);
    EXPECT_EQ(failed.status, 0);
}

TEST_F(Http, CompressedRepliesAreDecodedWhenAllowed) {
    auto client = make_client();
    HttpResponse zipped = fetch(*client, get("/gzip"));
    EXPECT_EQ(zipped.header("content-encoding"), "gzip");
    // This is the decoded length, although the header above still says gzip. The text begins with
    // the 11 bytes of "compressed ".
    EXPECT_EQ(zipped.body.size(), 1100u);
    EXPECT_EQ(zipped.body.substr(0, 11), "compressed ");

    HttpRequest r = get("/gzip");
    r.allow_compressed = false;
    HttpResponse plain = fetch(*client, r);
    EXPECT_EQ(plain.header("X-Plain"), "1");
    EXPECT_EQ(plain.body.size(), 1100u);
}

TEST_F(Http, ACancelledRequestRunsNoHandler) {
    // With one slot the stalled request occupies it and the next must queue, so both a running and
    // a waiting request get cancelled.
    auto client = make_client(1);
    int cancelled_runs = 0;
    auto count = [&](const HttpResponse&) { ++cancelled_runs; };
    fnd::RequestId running = client->start(get("/stall"), count);
    fnd::RequestId queued = client->start(get("/status/200"), count);  // waits behind the stall
    EXPECT_TRUE(client->in_flight(running));
    EXPECT_TRUE(client->cancel(queued));
    EXPECT_TRUE(client->cancel(running));
    // Cancelling works once; after that the id is no longer in flight and the call reports false.
    EXPECT_FALSE(client->cancel(running));
    EXPECT_FALSE(client->in_flight(running));

    HttpResponse after = fetch(*client, get("/status/200"));  // the slot is free again
    EXPECT_EQ(after.status, 200);
    // A request whose reply was delivered is finished and can no longer be cancelled.
    EXPECT_FALSE(client->cancel(after.id));
    // Gives a wrongly posted reply the chance to run; without turning the loop, a zero count would
    // prove little.
    loop.run_once();
    EXPECT_EQ(cancelled_runs, 0);

    // A reply already posted to the loop is not handed over once cancelled.
    fnd::RequestId late = client->start(get("/status/200"), count);
    while (!loop.next_due()) std::this_thread::yield();  // the reply is posted, not yet run
    // The cancel runs on the thread that drives the loop, so the posted reply cannot be delivered
    // between the wait and this call.
    EXPECT_TRUE(client->cancel(late));
    loop.run_once();
    EXPECT_EQ(cancelled_runs, 0);

    // Nor after the client is gone.
    client->start(get("/stall"), count);
    // Destroying the client with a request in flight must drop its handler as well; the loop is
    // turned once more to show it.
    client.reset();
    loop.run_once();
    EXPECT_EQ(cancelled_runs, 0);
}

TEST_F(Http, PostDataHeadersAndMethodsGoAsGiven) {
    auto client = make_client();
    HttpRequest r = get("/echo");
    r.method = "POST";
    r.body = "a=1&b=中";
    r.headers = {{"charset", "utf-8"}, {"X-Probe", "42"}};
    HttpResponse echo = fetch(*client, r);
    EXPECT_NE(echo.body.find(R"("method": "POST")"), std::string::npos) << echo.body;
    // The server echoes as JSON, which writes the character as an escape. The raw string keeps the
    // backslash, so the match is against that escape and not the character.
    EXPECT_NE(echo.body.find(R"("body": "a=1&b=\u4e2d")"), std::string::npos) << echo.body;
    // The name was sent as X-Probe and is looked for in lower case, the form the server echoes.
    EXPECT_NE(echo.body.find(R"("x-probe": "42")"), std::string::npos) << echo.body;
    EXPECT_NE(echo.body.find(R"("charset": "utf-8")"), std::string::npos) << echo.body;

    r.method = "PUT";
    // fetch takes the request by value, so r still holds its body and headers from the first call.
    echo = fetch(*client, r);
    EXPECT_NE(echo.body.find(R"("method": "PUT")"), std::string::npos) << echo.body;

    EXPECT_EQ(fetch(*client, get("/status/404")).status, 404);
    HttpResponse refused = fetch(*client, get("/redirect-to-file"));
    EXPECT_FALSE(refused.ok());
    // The redirect must fail the request and leave the body empty, so no content from its target
    // reaches the caller.
    EXPECT_EQ(refused.body, "");
    HttpRequest ftp;
    ftp.url = "ftp://127.0.0.1:" + port + "/x";
    // The address points at the running server, so the failure comes from the scheme and not from
    // the connection. It is delivered through the handler like other results.
    EXPECT_EQ(fetch(*client, ftp).error, fnd::HttpError::bad_url);
}

TEST_F(Http, CookiesAreKeptAndSessionCookiesClear) {
    std::string jar = dir.file("cookies.txt");
    {
        auto client = make_client(4, jar);
        fetch(*client, get("/set-cookie"));
        std::string sent = fetch(*client, get("/echo")).body;
        EXPECT_NE(sent.find("sid=abc"), std::string::npos) << sent;
        EXPECT_NE(sent.find("keep=1"), std::string::npos) << sent;

        HttpRequest without = get("/echo");
        without.use_cookies = false;
        // Switching cookies off affects this one request; the jar keeps its contents, as the next
        // echo shows.
        EXPECT_EQ(fetch(*client, without).body.find("keep=1"), std::string::npos);

        client->clear_session();
        sent = fetch(*client, get("/echo")).body;
        // Clearing the session drops sid but must leave keep, which is the cookie that also has to
        // reach the file.
        EXPECT_EQ(sent.find("sid=abc"), std::string::npos) << sent;
        EXPECT_NE(sent.find("keep=1"), std::string::npos) << sent;
    }
    // The first client was destroyed at the end of the block above, so this one can know the
    // cookie only from the jar file.
    auto next = make_client(4, jar);  // the lasting cookie outlives the client
    EXPECT_NE(fetch(*next, get("/echo")).body.find("keep=1"), std::string::npos);
}

TEST_F(Http, ADownloadGoesToItsFileOnlyWhenComplete) {
    auto client = make_client();
    HttpRequest r = get("/etag/file");
    r.download_path = dir.file("movie.dat");
    HttpResponse done = fetch(*client, r);
    ASSERT_TRUE(done.ok()) << done.error_text;
    // The data went to the file, so the reply carries no body.
    EXPECT_EQ(done.body, "");
    std::string kept;
    ASSERT_TRUE(fnd::read_file(r.download_path, kept));
    EXPECT_EQ(kept, "body of file");

    // Puts known content at the target, so the check after the 500 reply can tell an untouched
    // file from a replaced one.
    ASSERT_TRUE(fnd::write_file_atomically(r.download_path, "previous"));
    r.url = url("/status/500");
    EXPECT_EQ(fetch(*client, r).status, 500);
    ASSERT_TRUE(fnd::read_file(r.download_path, kept));
    EXPECT_EQ(kept, "previous");
    // Nor may a partial file stay behind next to the target after the failed download.
    EXPECT_FALSE(std::filesystem::exists(r.download_path + ".part"));

    r.download_path = dir.file("no/such/dir/file");
    // The missing parent directories are not created; the request ends with a write error instead.
    EXPECT_EQ(fetch(*client, r).error, fnd::HttpError::write_failed);
}

}  // namespace
