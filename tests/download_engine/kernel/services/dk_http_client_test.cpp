// Standalone HTTP client on a running kernel frame against a tiny loopback
// server thread in the test (127.0.0.1 only): one reply per connection, or a
// reply cut short. Events are recorded in order on the kernel thread.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/data/dk_data_buffer.h"
#include "kernel/services/dk_http_client.h"
#include "kernel/pipes/dk_http_pipe.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"

using test_support::on_kernel;
using test_support::wait_on_kernel;

namespace {

std::mutex g_mu;
std::condition_variable g_cv;

// Answers each connection with reply(request) and closes; cut > 0 sends only that many bytes.
struct TinyServer {
    int fd = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::function<std::string(const std::string&)> reply;
    std::vector<std::string> requests;  // under g_mu
    std::thread worker;
    explicit TinyServer(std::function<std::string(const std::string&)> r) : reply(std::move(r)) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 64);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        worker = std::thread([this] { run(); });
    }
    void run() {
        while (!stop) {
            int c = accept(fd, nullptr, nullptr);
            if (c < 0) continue;
            if (stop) {
                close(c);
                break;
            }
            std::string req;
            char buf[4096];
            // Read the head, then a body of Content-Length bytes.
            size_t need = std::string::npos;
            while (true) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, static_cast<size_t>(n));
                size_t end = req.find("\r\n\r\n");
                if (end != std::string::npos && need == std::string::npos) {
                    size_t cl = req.find("Content-Length: ");
                    need = end + 4 + (cl != std::string::npos && cl < end ? std::stoul(req.substr(cl + 16)) : 0);
                }
                if (need != std::string::npos && req.size() >= need) break;
            }
            {
                std::lock_guard<std::mutex> lock(g_mu);
                requests.push_back(req);
            }
            std::string out = reply(req);
            send(c, out.data(), out.size(), MSG_NOSIGNAL);
            shutdown(c, SHUT_WR);
            close(c);
        }
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    ~TinyServer() {
        stop = true;
        int c = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        close(c);
        worker.join();
        close(fd);
    }
};

std::string ok_reply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" + body;
}

std::string content(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return s;
}

// What the callback saw, recorded on the kernel thread.
struct Recorder {
    std::vector<int> events;
    std::vector<uint32_t> lengths;  // data length (4), bytes sent (2)
    uint32_t status = 0;
    uint64_t content_length = 0;
    int32_t result = 99;
    std::string data;
    std::vector<std::string> pieces;  // POST pieces handed out on event 1
    size_t next_piece = 0;
    std::vector<std::vector<char>> buffers;  // handed out on event 3
    bool finished = false;
};

int record(DK_HTTP_TRANSFER_EVENT* e) {
    Recorder* r = static_cast<Recorder*>(e->user_data);
    r->events.push_back(e->event);
    switch (e->event) {
    case DK_HTTP_EVENT_HEADER:
        r->status = e->info->status;
        r->content_length = e->info->content_length;
        break;
    case DK_HTTP_EVENT_BODY_WANTED:
        if (r->next_piece >= r->pieces.size()) return 1;
        *e->body_slot = const_cast<char*>(r->pieces[r->next_piece].data());
        *e->body_length_slot = static_cast<uint32_t>(r->pieces[r->next_piece].size());
        r->next_piece++;
        break;
    case DK_HTTP_EVENT_BODY_SENT:
        r->lengths.push_back(e->bytes_sent);
        break;
    case DK_HTTP_EVENT_BUFFER_WANTED:
        r->buffers.emplace_back(8192);
        *e->buffer_slot = r->buffers.back().data();
        *e->buffer_length_slot = 8192;
        break;
    case DK_HTTP_EVENT_DATA:
        r->lengths.push_back(e->data_length);
        r->data.append(static_cast<char*>(e->buffer), e->data_length);
        break;
    case DK_HTTP_EVENT_FINISHED: {
        r->result = e->result;
        std::lock_guard<std::mutex> lock(g_mu);
        r->finished = true;
        g_cv.notify_all();
        break;
    }
    }
    return 0;
}

bool wait_finished(Recorder& r) {
    std::unique_lock<std::mutex> lock(g_mu);
    return g_cv.wait_for(lock, std::chrono::seconds(60), [&] { return r.finished; });
}

class HttpClientTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(0, zs_memory_init());
        ASSERT_EQ(0, zs_settings_init());
        ASSERT_EQ(0, zs_range_init());
        ASSERT_EQ(0, dk_data_buffer_init());
        ASSERT_EQ(0, zs_async_frame_start(nullptr, nullptr, nullptr, nullptr));
        on_kernel([] {
            ASSERT_EQ(0, dk_socket_proxy_init());
            ASSERT_EQ(0, dk_http_module_init());
            ASSERT_EQ(0, dk_http_client_init());
        });
    }
    static void TearDownTestSuite() {
        // A cancelled transfer's socket closes once its operations came back;
        // their completions reach the pipe, whose record lives in the HTTP
        // module's slab, and their contexts live in the proxy's pools; the
        // module's own closes at uninit are waited for the same way.
        const auto nothing_out = [] { return dk_socket_proxy_closing_count() == 0 && test_support::sockets_idle(); };
        EXPECT_TRUE(test_support::wait_on_kernel(nothing_out));
        on_kernel([] {
            dk_http_client_uninit();
            dk_http_module_uninit();
        });
        EXPECT_TRUE(test_support::wait_on_kernel(nothing_out));
        on_kernel([] { dk_socket_proxy_uninit(); });
        zs_async_frame_stop();
    }
    void SetUp() override { zs_settings_set_int(DK_HTTP_RECEIVE_RANGES_KEY, 1); }
    uint32_t start(DK_HTTP_TRANSFER_PARAM& param, bool post, const std::string& url, Recorder* r, int expect = 0) {
        param.url = url.c_str();
        param.url_len = static_cast<uint32_t>(url.size());
        param.callback = record;
        param.user_data = r;
        param.hold_tasks = -1;
        uint32_t id = 0;
        on_kernel([&] { EXPECT_EQ(expect, post ? dk_http_client_post(&param, &id) : dk_http_client_get(&param, &id)); });
        return id;
    }
};

TEST_F(HttpClientTest, GetFillsTheGivenBufferThenAsksForMore) {
    const std::string body = content(10240);
    TinyServer server([&](const std::string&) { return ok_reply(body); });
    std::vector<char> first(65536);
    Recorder r;
    DK_HTTP_TRANSFER_PARAM param = {};
    param.recv_buffer = first.data();
    param.recv_buffer_len = static_cast<uint32_t>(first.size());
    std::string url = server.url("/file.bin");
    start(param, false, url, &r);
    ASSERT_TRUE(wait_finished(r));
    on_kernel([] {});
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(200u, r.status);
    EXPECT_EQ(10240u, r.content_length);
    EXPECT_EQ((std::vector<int>{0, 4, 3, 4, 5}), r.events);
    EXPECT_EQ((std::vector<uint32_t>{8192, 2048}), r.lengths);
    EXPECT_EQ(body, r.data);
}

// With a receive window of several ranges the pipe asks for more work while
// it still has its last ranges: the transfer is not complete before them.
TEST_F(HttpClientTest, AWindowOfRangesDeliversTheWholeBodyIntoBuffersOfTheCallback) {
    zs_settings_set_int(DK_HTTP_RECEIVE_RANGES_KEY, 8);
    const std::string body = content(30000);
    TinyServer server([&](const std::string&) { return ok_reply(body); });
    Recorder r;
    DK_HTTP_TRANSFER_PARAM param = {};
    std::string url = server.url("/file.bin");
    start(param, false, url, &r);
    ASSERT_TRUE(wait_finished(r));
    on_kernel([] {});
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(body.size(), r.data.size());
    EXPECT_EQ(body, r.data);
}

TEST_F(HttpClientTest, PostBodyGoesOutInPiecesAndEachIsReported) {
    TinyServer server([&](const std::string&) { return ok_reply("done"); });
    Recorder r;
    r.pieces = {"alpha-", "beta-", "gamma"};
    const std::string first = "first-";
    DK_HTTP_TRANSFER_PARAM param = {};
    param.body = const_cast<char*>(first.data());
    param.body_piece_len = static_cast<uint32_t>(first.size());
    param.body_len = first.size() + 16;
    std::string url = server.url("/post");
    start(param, true, url, &r);
    ASSERT_TRUE(wait_finished(r));
    EXPECT_EQ(0, r.result);
    EXPECT_EQ("done", r.data);
    std::string req;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        ASSERT_EQ(1u, server.requests.size());
        req = server.requests[0];
    }
    EXPECT_EQ(0u, req.rfind("POST /post HTTP/1.1\r\n", 0));
    EXPECT_EQ("first-alpha-beta-gamma", req.substr(req.find("\r\n\r\n") + 4));
    // Sent counts: the given piece, then each asked-for piece.
    ASSERT_GE(r.lengths.size(), 4u);
    EXPECT_EQ((std::vector<uint32_t>{6, 6, 5, 5}), std::vector<uint32_t>(r.lengths.begin(), r.lengths.begin() + 4));
    EXPECT_EQ(3u, r.next_piece);
}

TEST_F(HttpClientTest, FiftyTransfersOneAfterAnotherEachFinishOnce) {
    std::atomic<int> n{0};
    TinyServer server([&](const std::string&) { return ok_reply(content(100 + (n++ % 7))); });
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        Recorder r;
        DK_HTTP_TRANSFER_PARAM param = {};
        std::string url = server.url("/n");
        start(param, false, url, &r);
        ASSERT_TRUE(wait_finished(r));
        on_kernel([] {});
        EXPECT_EQ(0, r.result);
        EXPECT_EQ(1, std::count(r.events.begin(), r.events.end(), 5));
        EXPECT_EQ(0, r.events.front());
    }
    // The timer frees the last one.
    EXPECT_TRUE(test_support::wait_on_kernel([] { return dk_http_client_count() == 0; }));
}

TEST_F(HttpClientTest, ACutReplyEndsWithAnErrorAndCancelGivesBuffersBack) {
    const std::string body = content(30000);
    TinyServer server([&](const std::string&) { return ok_reply(body).substr(0, 5000); });
    Recorder r;
    DK_HTTP_TRANSFER_PARAM param = {};
    std::string url = server.url("/cut");
    start(param, false, url, &r);
    ASSERT_TRUE(wait_finished(r));
    EXPECT_NE(0, r.result);
    EXPECT_EQ(5, r.events.back());
    EXPECT_EQ(1, std::count(r.events.begin(), r.events.end(), 5));

    // A transfer that never gets a reply: cancel gives the caller's buffer back.
    int quiet = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(quiet, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(quiet, 4);
    socklen_t len = sizeof a;
    getsockname(quiet, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<char> buffer(16384);
    Recorder c;
    DK_HTTP_TRANSFER_PARAM p2 = {};
    p2.recv_buffer = buffer.data();
    p2.recv_buffer_len = static_cast<uint32_t>(buffer.size());
    std::string quiet_url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/q";
    uint32_t id = start(p2, false, quiet_url, &c);
    on_kernel([&] {
        EXPECT_EQ(0, dk_http_client_cancel(id));
        EXPECT_EQ(-1, dk_http_client_cancel(id));
    });
    EXPECT_EQ((std::vector<int>{4, 5}), c.events);
    EXPECT_EQ(-1, c.result);
    close(quiet);
}

TEST_F(HttpClientTest, IdsWrapToOneAndRequestsAreChecked) {
    TinyServer server([&](const std::string&) { return ok_reply("x"); });
    on_kernel([] { dk_http_client_set_id_counter(DK_HTTP_CLIENT_LAST_ID - 1); });
    std::string url = server.url("/i");
    Recorder r1, r2;
    DK_HTTP_TRANSFER_PARAM p1 = {}, p2 = {};
    EXPECT_EQ(DK_HTTP_CLIENT_LAST_ID, start(p1, false, url, &r1));
    EXPECT_EQ(1u, start(p2, false, url, &r2));
    ASSERT_TRUE(wait_finished(r1));
    ASSERT_TRUE(wait_finished(r2));
    DK_HTTP_TRANSFER_PARAM bad = {};
    uint32_t id = 0;
    on_kernel([&] { EXPECT_NE(0, dk_http_client_get(&bad, &id)); });
}

}  // namespace
