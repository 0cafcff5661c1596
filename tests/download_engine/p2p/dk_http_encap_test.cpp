// HTTP encapsulation over 127.0.0.1: the wire form of POSTs and GET polls
// against a scripted server, and a tunnelled connection through the fake
// tunnel endpoint to an echo upstream carrying bytes both ways intact.
#include "p2p/dk_http_encap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "http_tunnel.h"
#include "kernel/dk_socket_proxy.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_settings.h"

namespace {

std::mutex g_mu;
std::condition_variable g_cv;

void on_kernel(const std::function<void()>& fn) {
    struct Call {
        const std::function<void()>* fn;
        bool done;
    } call{&fn, false};
    auto trampoline = [](void* arg) {
        Call* c = static_cast<Call*>(arg);
        (*c->fn)();
        std::lock_guard<std::mutex> lock(g_mu);
        c->done = true;
        g_cv.notify_all();
    };
    ASSERT_EQ(0, zs_post_function(+trampoline, &call));
    std::unique_lock<std::mutex> lock(g_mu);
    g_cv.wait(lock, [&] { return call.done; });
}

struct Done {
    int result;
    uint32_t bytes;
    int tag;
};
std::vector<Done> g_log;

void log_io(int result, uint32_t, char*, uint32_t bytes, void* user) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_log.push_back({result, bytes, static_cast<int>(reinterpret_cast<intptr_t>(user))});
    g_cv.notify_all();
}
void log_connect(int result, uint32_t, void* user) { log_io(result, 0, nullptr, 0, user); }
void* tag(intptr_t t) { return reinterpret_cast<void*>(t); }

bool wait_log(size_t n) {
    std::unique_lock<std::mutex> lock(g_mu);
    return g_cv.wait_for(lock, std::chrono::seconds(60), [&] { return g_log.size() >= n; });
}
Done log_at(size_t i) {
    std::lock_guard<std::mutex> lock(g_mu);
    return g_log.at(i);
}

std::string read_n(int fd, size_t n) {
    std::string s;
    char buf[4096];
    while (s.size() < n) {
        ssize_t got = read(fd, buf, std::min(sizeof buf, n - s.size()));
        if (got <= 0) break;
        s.append(buf, static_cast<size_t>(got));
    }
    return s;
}
std::string read_head(int fd) {
    std::string s;
    char c;
    while (s.find("\r\n\r\n") == std::string::npos && read(fd, &c, 1) == 1) s += c;
    return s;
}

std::string post_head(uint16_t port, size_t n) {
    return "POST /p2p/index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(htons(port)) +
           "\r\nContent-Length: " + std::to_string(n) +
           "\r\nContent-Type: application/octet-stream\r\nConnection: Close\r\n\r\n";
}
std::string get_head(uint16_t port) {
    return "GET /p2p/index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(htons(port)) +
           "\r\nContent-Type: application/octet-stream\r\nConnection: Close\r\n\r\n";
}
std::string response(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class HttpEncapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(0, zs_memory_init());
        ASSERT_EQ(0, zs_settings_init());
        ASSERT_EQ(0, zs_async_frame_start(nullptr, nullptr, nullptr, nullptr));
        on_kernel([] {
            ASSERT_EQ(0, dk_socket_proxy_init());
            ASSERT_EQ(0, dk_http_encap_init());
        });
    }
    static void TearDownTestSuite() {
        on_kernel([] {
            dk_http_encap_uninit();
            dk_socket_proxy_uninit();
        });
        zs_async_frame_stop();
    }
    void SetUp() override {
        std::lock_guard<std::mutex> lock(g_mu);
        g_log.clear();
    }
    // An encapsulated socket connected to 127.0.0.1:port.
    int32_t open(uint16_t port) {
        int32_t sock = -1;
        on_kernel([&] {
            ASSERT_EQ(0, dk_socket_proxy_create_http(&sock, SOCK_STREAM));
            EXPECT_NE(nullptr, dk_http_encap_find(sock));
            zs_sockaddr addr = {2, htons(port), htonl(INADDR_LOOPBACK)};
            ASSERT_EQ(0, dk_socket_proxy_connect_addr(sock, &addr, log_connect, tag(0)));
        });
        EXPECT_TRUE(wait_log(1));
        EXPECT_EQ(0, log_at(0).result);
        std::lock_guard<std::mutex> lock(g_mu);
        g_log.clear();
        return sock;
    }
    void close_sock(int32_t sock) {
        on_kernel([&] {
            EXPECT_EQ(0, dk_socket_proxy_close(sock));
            EXPECT_EQ(nullptr, dk_http_encap_find(sock));
        });
    }
};

TEST_F(HttpEncapTest, HeadsCarryThePortAsStoredAndParseNeedsContentLength) {
    char head[DK_HTTP_ENCAP_REQUEST_HEAD];
    uint32_t n = 0;
    ASSERT_EQ(0, dk_http_encap_build_head(head, sizeof head, htonl(0x7F000001), htons(8080), 1, 10, &n));
    EXPECT_EQ("POST /p2p/index.html HTTP/1.1\r\nHost: 127.0.0.1:36895\r\nContent-Length: 10\r\n"
              "Content-Type: application/octet-stream\r\nConnection: Close\r\n\r\n",
              std::string(head, n));
    ASSERT_EQ(0, dk_http_encap_build_head(head, sizeof head, htonl(0x0A000102), htons(1080), 0, 0, &n));
    EXPECT_EQ("GET /p2p/index.html HTTP/1.1\r\nHost: 10.0.1.2:14340\r\n"
              "Content-Type: application/octet-stream\r\nConnection: Close\r\n\r\n",
              std::string(head, n));

    struct Case {
        std::string text;
        int rc;
        uint32_t head_len;
        uint32_t length;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 0, 38, 5},
        {"HTTP/1.1 200 OK\r\nContent-Length:\t 12\r\n\r\n", 0, 40, 12},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", 1, 0, 0},
        {"HTTP/1.1 200 OK\r\nX: y\r\n\r\nContent-Length: 5\r\n", -1, 0, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t head_len = 0, length = 0;
        EXPECT_EQ(c.rc, dk_http_encap_parse_head(c.text.data(), static_cast<uint32_t>(c.text.size()), &head_len, &length));
        if (c.rc == 0) {
            EXPECT_EQ(c.head_len, head_len);
            EXPECT_EQ(c.length, length);
        }
    }
}

TEST_F(HttpEncapTest, PostsAndPollsOnTheWire) {
    uint16_t port = 0;
    int lfd = http_tunnel::listen_loopback(&port);
    int32_t sock = open(port);
    int server = accept(lfd, nullptr, nullptr);
    ASSERT_GE(server, 0);

    // Ten bytes: one POST head with Content-Length 10 and the bytes, then the report.
    static const char kTen[] = "0123456789";
    on_kernel([&] { ASSERT_EQ(0, dk_socket_proxy_send(sock, kTen, 10, log_io, tag(1))); });
    EXPECT_EQ(post_head(port, 10) + kTen, read_n(server, post_head(port, 10).size() + 10));
    ASSERT_TRUE(wait_log(1));
    EXPECT_EQ(0, log_at(0).result);
    EXPECT_EQ(10u, log_at(0).bytes);

    // A head and a 5-byte body in one write satisfy a receive of 5.
    char buf[128] = {};
    on_kernel([&] { ASSERT_EQ(0, dk_socket_proxy_recv(sock, buf, 5, log_io, tag(2))); });
    EXPECT_EQ(get_head(port), read_head(server));
    ASSERT_TRUE(http_tunnel::write_all(server, response("hello")));
    ASSERT_TRUE(wait_log(2));
    EXPECT_EQ(0, log_at(1).result);
    EXPECT_EQ(5u, log_at(1).bytes);
    EXPECT_EQ("hello", std::string(buf, 5));

    // 100 bytes across responses of 40 and 60, each after its own poll.
    std::string body(100, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('A' + i % 26);
    on_kernel([&] { ASSERT_EQ(0, dk_socket_proxy_recv(sock, buf, 100, log_io, tag(3))); });
    EXPECT_EQ(get_head(port), read_head(server));
    ASSERT_TRUE(http_tunnel::write_all(server, response(body.substr(0, 40))));
    EXPECT_EQ(get_head(port), read_head(server));
    ASSERT_TRUE(http_tunnel::write_all(server, response(body.substr(40))));
    ASSERT_TRUE(wait_log(3));
    EXPECT_EQ(0, log_at(2).result);
    EXPECT_EQ(100u, log_at(2).bytes);
    EXPECT_EQ(body, std::string(buf, 100));

    // A send while the poll is going out follows it; a partial receive ends
    // with the first body bytes.
    static const char kAbc[] = "abc";
    on_kernel([&] {
        ASSERT_EQ(0, dk_socket_proxy_recv_partial(sock, buf, 50, log_io, tag(4)));
        ASSERT_EQ(0, dk_socket_proxy_send(sock, kAbc, 3, log_io, tag(5)));
    });
    EXPECT_EQ(get_head(port), read_head(server));
    EXPECT_EQ(post_head(port, 3) + kAbc, read_n(server, post_head(port, 3).size() + 3));
    ASSERT_TRUE(http_tunnel::write_all(server, response("twenty bytes of data")));
    ASSERT_TRUE(wait_log(5));
    for (size_t i = 3; i < 5; ++i) {
        Done d = log_at(i);
        EXPECT_EQ(0, d.result);
        EXPECT_EQ(d.tag == 4 ? 20u : 3u, d.bytes);
    }
    EXPECT_EQ("twenty bytes of data", std::string(buf, 20));

    // A response head without Content-Length ends the receive with -1.
    on_kernel([&] { ASSERT_EQ(0, dk_socket_proxy_recv(sock, buf, 5, log_io, tag(6))); });
    EXPECT_EQ(get_head(port), read_head(server));
    ASSERT_TRUE(http_tunnel::write_all(server, "HTTP/1.1 200 OK\r\nX: y\r\n\r\n"));
    ASSERT_TRUE(wait_log(6));
    EXPECT_EQ(DK_HTTP_ENCAP_BAD_RESPONSE, log_at(5).result);

    close_sock(sock);
    close(server);
    close(lfd);
}

TEST_F(HttpEncapTest, TunnelledConnectionCarriesBytesBothWaysIntact) {
    http_tunnel::Echo echo;
    http_tunnel::Tunnel tunnel(echo.port(), 300);
    int32_t sock = open(tunnel.port());

    std::mt19937 rng(11);
    std::string data(60000, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    std::string back(data.size(), '\0');
    // The receive waits for everything while the blocks go out one by one.
    on_kernel([&] { ASSERT_EQ(0, dk_socket_proxy_recv(sock, &back[0], static_cast<uint32_t>(back.size()), log_io, tag(9))); });
    size_t sent = 0, blocks = 0;
    while (sent < data.size()) {
        const size_t n = std::min<size_t>(data.size() - sent, 1 + rng() % 4000);
        const size_t before = g_log.size();
        on_kernel([&] { ASSERT_EQ(0, dk_socket_proxy_send(sock, data.data() + sent, static_cast<uint32_t>(n), log_io, tag(8))); });
        ASSERT_TRUE(wait_log(before + 1));
        sent += n;
        ++blocks;
    }
    ASSERT_TRUE(wait_log(blocks + 1));
    bool got_all = false;
    for (size_t i = 0; i < blocks + 1; ++i) {
        Done d = log_at(i);
        EXPECT_EQ(0, d.result);
        if (d.tag == 9) {
            got_all = true;
            EXPECT_EQ(data.size(), d.bytes);
        }
    }
    EXPECT_TRUE(got_all);
    EXPECT_TRUE(back == data);
    size_t posts = 0, gets = 0;
    for (const std::string& h : tunnel.heads()) (h.rfind("POST", 0) == 0 ? posts : gets)++;
    EXPECT_EQ(blocks, posts);
    EXPECT_GE(gets, data.size() / 300);
    close_sock(sock);
}

}  // namespace
