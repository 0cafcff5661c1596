// The kernel's standalone HTTP transfers through the public calls
// (dk_http_get, dk_http_post, dk_http_cancel) against loopback servers: the
// order of the events with and without buffers given in advance, a POST body
// given whole or asked for piece by piece and seen by the server byte for
// byte, an error status, a connection cut in the middle of the body, a
// cancel that gives the caller's buffer back, and a transfer that holds the
// tasks' downloads until it ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/services/dk_http_client.h"
#include "kernel/dk_interface.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"
#include "support/kernel_task.h"
#include "support/test_servers.h"

namespace {

using test_support::FaultServer;
using test_support::ScriptedReply;
using test_support::SeenRequest;

// One event as the callback saw it.
struct Seen {
    int event;
    uint32_t status = 0;           // 0: response status
    uint64_t content_length = 0;   // 0: response content length
    const void* pointer = nullptr; // 2: the piece; 4: the buffer
    uint32_t length = 0;           // 2: bytes sent; 4: data length
    int32_t result = 0;            // 5
};

// The caller's side of one transfer: records every event, hands out receive
// buffers of `piece` bytes and body pieces of `body_piece` bytes on request.
struct Caller {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Seen> events;
    std::string received;
    std::string body;                       // the POST body
    size_t body_offset = 0;                 // next byte to hand out with event 1
    uint32_t body_piece = 4096;
    uint32_t piece = 8192;                  // receive buffers handed out with event 3
    std::vector<std::unique_ptr<char[]>> buffers;
    bool finished = false;

    static int callback(DK_HTTP_TRANSFER_EVENT* e) { return static_cast<Caller*>(e->user_data)->on_event(e); }

    int on_event(DK_HTTP_TRANSFER_EVENT* e) {
        std::lock_guard<std::mutex> lock(mutex);
        Seen s{e->event};
        switch (e->event) {
        case DK_HTTP_EVENT_HEADER:
            s.status = e->info->status;
            s.content_length = e->info->content_length;
            break;
        case DK_HTTP_EVENT_BODY_WANTED: {
            uint32_t n = static_cast<uint32_t>(std::min<size_t>(body_piece, body.size() - body_offset));
            *e->body_slot = const_cast<char*>(body.data()) + body_offset;
            *e->body_length_slot = n;
            body_offset += n;
            s.length = n;
            break;
        }
        case DK_HTTP_EVENT_BODY_SENT:
            s.pointer = e->body_piece;
            s.length = e->bytes_sent;
            break;
        case DK_HTTP_EVENT_BUFFER_WANTED:
            buffers.emplace_back(new char[piece]);
            *e->buffer_slot = buffers.back().get();
            *e->buffer_length_slot = piece;
            break;
        case DK_HTTP_EVENT_DATA:
            s.pointer = e->buffer;
            s.length = e->data_length;
            received.append(static_cast<const char*>(e->buffer), e->data_length);
            break;
        case DK_HTTP_EVENT_FINISHED:
            s.result = e->result;
            finished = true;
            break;
        }
        events.push_back(s);
        changed.notify_all();
        return 0;
    }

    // Waits until event 5 came (or a generous limit passed, so a hang fails the test).
    bool wait_finished() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return finished; });
    }
    bool wait_events(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return events.size() >= count; });
    }
    std::string kinds() {
        std::lock_guard<std::mutex> lock(mutex);
        return kinds_locked();
    }
    std::string kinds_locked() const {
        std::string out;
        for (const Seen& s : events) out += std::to_string(s.event);
        return out;
    }
    size_t count(int event) {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const Seen& s : events) n += s.event == event;
        return n;
    }
};

DK_HTTP_TRANSFER_PARAM request(const std::string& url, Caller* caller) {
    DK_HTTP_TRANSFER_PARAM p{};
    p.url = url.c_str();
    p.url_len = static_cast<uint32_t>(url.size());
    p.callback = Caller::callback;
    p.user_data = caller;
    p.hold_tasks = -1;
    return p;
}

// A loopback server that reads each request with its Content-Length body and
// answers 200 with the body echoed back.
class EchoServer {
public:
    bool start() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0) return false;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { loop(); });
        return true;
    }
    ~EchoServer() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string head() {
        std::lock_guard<std::mutex> lock(mutex_);
        return head_;
    }
    std::string body() {
        std::lock_guard<std::mutex> lock(mutex_);
        return body_;
    }

private:
    void loop() {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            serve(c);
            ::close(c);
        }
    }
    void serve(int c) {
        std::string data;
        char buf[65536];
        size_t end = std::string::npos, need = 0;
        while (!stopping_) {
            if (end == std::string::npos && (end = data.find("\r\n\r\n")) != std::string::npos) {
                std::string lower = data.substr(0, end);
                for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                size_t at = lower.find("content-length:");
                need = at == std::string::npos ? 0 : std::stoul(lower.substr(at + 15));
            }
            if (end != std::string::npos && data.size() >= end + 4 + need) break;
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            data.append(buf, static_cast<size_t>(n));
        }
        if (end == std::string::npos) return;
        std::string body = data.substr(end + 4, need);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            head_ = data.substr(0, end + 4);
            body_ = body;
        }
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        for (size_t sent = 0; sent < reply.size();) {
            ssize_t n = ::send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::string head_, body_;
};

class HttpService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        zs_settings_init();  // the kernel start-up keeps a table that exists already
        zs_settings_set_int("http_data_pipe.receive_ranges_number", 1);
        ASSERT_EQ(0, dk_init(nullptr));
    }
    void TearDown() override {
        EXPECT_EQ(0, dk_uninit());
        server_.stop();
    }
    FaultServer server_;
};

TEST_F(HttpService, GetIntoTheCallersBufferThenAskedForMore) {
    const std::string content = test_support::make_content(10240, 31);
    server_.set_content(content);
    const std::string url = server_.url("/file");
    Caller caller;
    std::vector<char> first(64 * 1024);
    DK_HTTP_TRANSFER_PARAM p = request(url, &caller);
    p.recv_buffer = first.data();
    p.recv_buffer_len = static_cast<uint32_t>(first.size());
    uint32_t id = 0;
    ASSERT_EQ(0, dk_http_get(&p, &id));
    EXPECT_NE(0u, id);
    ASSERT_TRUE(caller.wait_finished()) << caller.kinds();
    ASSERT_EQ("04345", caller.kinds());
    std::lock_guard<std::mutex> lock(caller.mutex);
    EXPECT_EQ(200u, caller.events[0].status);
    EXPECT_EQ(10240u, caller.events[0].content_length);
    EXPECT_EQ(first.data(), caller.events[1].pointer);  // the buffer given in advance comes back filled
    EXPECT_EQ(8192u, caller.events[1].length);
    EXPECT_EQ(caller.buffers.at(0).get(), caller.events[3].pointer);
    EXPECT_EQ(2048u, caller.events[3].length);
    EXPECT_EQ(0, caller.events[4].result);
    EXPECT_EQ(content, caller.received);
}

TEST_F(HttpService, GetWithoutBuffersAsksForEachPiece) {
    const std::string content = test_support::make_content(100000, 32);
    server_.set_content(content);
    const std::string url = server_.url("/file");
    Caller caller;
    DK_HTTP_TRANSFER_PARAM p = request(url, &caller);
    uint32_t id = 0;
    ASSERT_EQ(0, dk_http_get(&p, &id));
    ASSERT_TRUE(caller.wait_finished()) << caller.kinds();
    const std::string kinds = caller.kinds();
    // Header, then for each piece of at most one data unit: asked for, filled; finished once, last.
    std::string expected = "0";
    for (size_t i = 0; i < (content.size() + 8191) / 8192; ++i) expected += "34";
    EXPECT_EQ(expected + "5", kinds);
    EXPECT_EQ(content, caller.received);
    std::lock_guard<std::mutex> lock(caller.mutex);
    for (const Seen& s : caller.events) {
        if (s.event == DK_HTTP_EVENT_DATA) {
            EXPECT_LE(s.length, 8192u);
        }
    }
    EXPECT_EQ(0, caller.events.back().result);
}

TEST_F(HttpService, ErrorStatusReachesHeaderAndFinish) {
    const std::string url = server_.url("/status/404");
    Caller caller;
    DK_HTTP_TRANSFER_PARAM p = request(url, &caller);
    uint32_t id = 0;
    ASSERT_EQ(0, dk_http_get(&p, &id));
    ASSERT_TRUE(caller.wait_finished()) << caller.kinds();
    EXPECT_EQ(1u, caller.count(DK_HTTP_EVENT_FINISHED));
    std::lock_guard<std::mutex> lock(caller.mutex);
    ASSERT_GE(caller.events.size(), 2u);
    EXPECT_EQ(DK_HTTP_EVENT_HEADER, caller.events.front().event);
    EXPECT_EQ(404u, caller.events.front().status);
    EXPECT_EQ(DK_HTTP_EVENT_FINISHED, caller.events.back().event);
    EXPECT_EQ(404, caller.events.back().result);
    EXPECT_TRUE(caller.received.empty());
}

// The server sends the full Content-Length, half of the body and closes,
// every time: the transfer must not end as complete, and what it delivered is
// exactly the half that came.
TEST_F(HttpService, CutConnectionIsNotReportedAsComplete) {
    const std::string content = test_support::make_content(64 * 1024, 33);
    server_.set_content(content);
    const std::string url = server_.url("/cut");
    Caller caller;
    DK_HTTP_TRANSFER_PARAM p = request(url, &caller);
    p.timeout_s = 5;
    uint32_t id = 0;
    ASSERT_EQ(0, dk_http_get(&p, &id));
    ASSERT_TRUE(caller.wait_finished()) << caller.kinds();
    EXPECT_EQ(1u, caller.count(DK_HTTP_EVENT_FINISHED));
    std::lock_guard<std::mutex> lock(caller.mutex);
    EXPECT_EQ(DK_HTTP_EVENT_FINISHED, caller.events.back().event);
    EXPECT_NE(0, caller.events.back().result) << caller.kinds_locked();
    // Every byte that came before the cut reached the caller, the piece in
    // the pipe's buffer at the cut included.
    EXPECT_EQ(content.substr(0, content.size() / 2), caller.received);
}

// The server never answers; the cancel gives the caller's receive buffer back
// empty and then finishes the transfer.
TEST_F(HttpService, CancelGivesTheHeldBufferBack) {
    server_.set_handler([](const SeenRequest& r, ScriptedReply* reply) {
        if (r.path != "/silent") return false;
        reply->bytes.clear();  // nothing is sent; the connection stays open
        return true;
    });
    const std::string url = server_.url("/silent");
    Caller caller;
    std::vector<char> first(16 * 1024);
    DK_HTTP_TRANSFER_PARAM p = request(url, &caller);
    p.recv_buffer = first.data();
    p.recv_buffer_len = static_cast<uint32_t>(first.size());
    uint32_t id = 0;
    ASSERT_EQ(0, dk_http_get(&p, &id));
    test_support::wait_until([&] { return server_.request_count() != 0; });
    ASSERT_EQ(1u, server_.request_count());
    EXPECT_EQ(0, dk_http_cancel(id));
    ASSERT_TRUE(caller.wait_finished()) << caller.kinds();
    EXPECT_EQ("45", caller.kinds());
    {
        std::lock_guard<std::mutex> lock(caller.mutex);
        EXPECT_EQ(first.data(), caller.events[0].pointer);
        EXPECT_EQ(0u, caller.events[0].length);
        EXPECT_NE(0, caller.events[1].result);
    }
    EXPECT_NE(0, dk_http_cancel(id));  // gone
}

// A transfer that holds the tasks pauses their downloads while it runs; once
// it ends, the kernel is told and the tasks go on.
TEST_F(HttpService, HoldingTransferPausesTasksUntilItEnds) {
    const std::string content = test_support::make_content(1024 * 1024 + 5, 34);
    server_.set_content(content);
    server_.set_handler([](const SeenRequest& r, ScriptedReply* reply) {
        if (r.path != "/silent") return false;
        reply->bytes.clear();
        return true;
    });
    const std::string silent = server_.url("/silent");
    Caller caller;
    DK_HTTP_TRANSFER_PARAM p = request(silent, &caller);
    p.hold_tasks = 0;
    uint32_t transfer = 0;
    ASSERT_EQ(0, dk_http_get(&p, &transfer));

    const std::string dir = test_support::make_temp_dir("hold");
    const std::string url = server_.url("/file"), name = "held.bin";
    uint32_t task = 0;
    ASSERT_EQ(0, test_support::create_task(url, dir, name, false, &task));
    ASSERT_EQ(0, dk_start_task(task));
    // Ticks pass without a byte for the task: the status row, refreshed on
    // the kernel's one-second tick, shows it running for a few seconds.
    DK_TASK_RUNNING_STATUS st{};
    ASSERT_TRUE(test_support::wait_task(task, std::chrono::seconds(60), &st, [](const DK_TASK_RUNNING_STATUS& row) {
        return row.start_time != 0 && row.running_time >= row.start_time + 4;
    })) << "state " << st.state;
    EXPECT_EQ(0u, st.written_bytes);
    EXPECT_EQ(1u, st.state);

    EXPECT_EQ(0, dk_http_cancel(transfer));
    ASSERT_TRUE(caller.wait_finished());
    test_support::wait_task(task, std::chrono::seconds(60), &st, test_support::task_ended);
    EXPECT_TRUE(test_support::task_finished(st)) << "error " << st.error_code << ", " << st.written_bytes
                                                 << " bytes written";
    test_support::end_task(task);
    test_support::remove_tree(dir);
}

class HttpServicePost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(echo_.start());
        zs_settings_init();
        zs_settings_set_int("http_data_pipe.receive_ranges_number", 1);
        ASSERT_EQ(0, dk_init(nullptr));
    }
    void TearDown() override { EXPECT_EQ(0, dk_uninit()); }
    EchoServer echo_;
};

struct PostCase {
    const char* name;
    size_t size;
    bool given_whole;  // the whole body with the request, else asked for in pieces with event 1
};

TEST_F(HttpServicePost, BodyArrivesWholeAndTheReplyFollows) {
    const PostCase cases[] = {{"given whole", 20000, true}, {"asked for in pieces", 10000, false}};
    for (const PostCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = echo_.url(std::string("/post/") + (c.given_whole ? "whole" : "pieces"));
        Caller caller;
        caller.body = test_support::make_content(c.size, c.given_whole ? 41 : 42);
        caller.body_piece = 4096;
        DK_HTTP_TRANSFER_PARAM p = request(url, &caller);
        p.body_len = caller.body.size();
        if (c.given_whole) {
            p.body = caller.body.data();
            p.body_piece_len = static_cast<uint32_t>(caller.body.size());
            caller.body_offset = caller.body.size();
        }
        uint32_t id = 0;
        ASSERT_EQ(0, dk_http_post(&p, &id));
        ASSERT_TRUE(caller.wait_finished()) << caller.kinds();
        EXPECT_EQ(caller.body, echo_.body());
        EXPECT_NE(std::string::npos, echo_.head().find("POST /post/"));
        EXPECT_NE(std::string::npos, echo_.head().find("Content-Length: " + std::to_string(c.size) + "\r\n"));
        EXPECT_EQ(caller.body, caller.received);
        std::lock_guard<std::mutex> lock(caller.mutex);
        // Every body event comes before the header, each piece reported sent in full.
        uint64_t sent = 0;
        size_t header_at = caller.events.size();
        for (size_t i = 0; i < caller.events.size(); ++i) {
            const Seen& s = caller.events[i];
            if (s.event == DK_HTTP_EVENT_HEADER && header_at == caller.events.size()) header_at = i;
            if (s.event == DK_HTTP_EVENT_BODY_SENT) {
                EXPECT_LT(i, header_at);
                sent += s.length;
            }
            if (s.event == DK_HTTP_EVENT_BODY_WANTED) {
                EXPECT_FALSE(c.given_whole);
            }
        }
        EXPECT_EQ(c.size, sent);
        if (c.given_whole) {
            ASSERT_FALSE(caller.events.empty());
            EXPECT_EQ(DK_HTTP_EVENT_BODY_SENT, caller.events[0].event);
            EXPECT_EQ(caller.body.data(), caller.events[0].pointer);
            EXPECT_EQ(c.size, caller.events[0].length);
        }
        EXPECT_EQ(DK_HTTP_EVENT_FINISHED, caller.events.back().event);
        EXPECT_EQ(0, caller.events.back().result);
    }
}

}  // namespace
