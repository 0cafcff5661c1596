// HTTP encapsulation over 127.0.0.1: the wire form of POSTs and GET polls
// against a scripted server, a tunnelled connection through the fake tunnel
// endpoint to an echo upstream carrying bytes both ways intact, and a peer
// pipe that downloads a whole file from the fake seeder through the tunnel.
#include "p2p/dk_http_encap.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fake_peer.h"
#include "http_tunnel.h"
#include "kernel/data/dk_data_buffer.h"
#include "kernel/pipes/dk_pipe_interface.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "p2p/dk_p2p_pipe.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_platform.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"

namespace {

using test_support::on_kernel;
using test_support::wait_on_kernel;

std::mutex g_mu;
std::condition_variable g_cv;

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
size_t log_size() {
    std::lock_guard<std::mutex> lock(g_mu);
    return g_log.size();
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

int has_task(const uint8_t*) { return 1; }
const DK_P2P_TASK_LOOKUP kLookup = {has_task, nullptr, nullptr, nullptr};

// The kernel thread with the socket proxy and the encapsulation, and the
// peer side (data buffers, transport, peer pipes) for the tunnelled download.
class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(0, zs_memory_init());
        ASSERT_EQ(0, zs_settings_init());
        ASSERT_EQ(0, zs_range_init());
        zs_set_peerid("0123456789AB003V", 16);
        zs_settings_set_int("ptl_setting.tcp_port", 0);  // a port the system picks
        zs_settings_set_int("ptl_setting.udp_port", 0);  // a port the system picks
        ASSERT_EQ(0, zs_async_frame_start(nullptr, nullptr, nullptr, nullptr));
        on_kernel([] {
            ASSERT_EQ(0, dk_data_buffer_init());
            ASSERT_EQ(0, dk_socket_proxy_init());
            ASSERT_EQ(0, dk_http_encap_init());
            ASSERT_EQ(0, dk_ptl_init());
            ASSERT_EQ(0, dk_p2p_init());
        });
        dk_p2p_set_task_lookup(&kLookup);
    }
    void TearDown() override {
        on_kernel([] {
            dk_p2p_uninit();
            dk_ptl_uninit();
        });
        // The sockets close once their cancelled operations came back.
        EXPECT_TRUE(wait_on_kernel([] { return dk_ptl_sockets_open() == 0; }));
        on_kernel([] {
            dk_http_encap_uninit();
            dk_socket_proxy_uninit();
            dk_data_buffer_uninit();
        });
        zs_async_frame_stop();
    }
};

const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

class HttpEncapTest : public ::testing::Test {
protected:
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
        const size_t before = log_size();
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

// ---- a peer pipe through the tunnel ------------------------------------------

std::string sha1(const std::string& bytes) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
    return std::string(reinterpret_cast<char*>(d), sizeof d);
}

uint32_t unit() { return zs_get_data_unit_size(); }

// The pipe's owner: keeps every unit that matches the file, counts the others,
// and hands the whole file out as one range on the first request.
struct FakeOwner {
    const std::string* file = nullptr;
    std::string image;
    uint64_t bytes = 0;
    uint32_t bad_units = 0;
    bool handed_out = false;
};
FakeOwner* g_owner = nullptr;

int fake_change(DK_DATA_PIPE* pipe, const zs_range* range, int cancel) {
    return dk_p2p_pipe_change_ranges(pipe, range, cancel);
}
uint64_t fake_size(DK_DATA_PIPE*) { return g_owner->file->size(); }
int fake_alloc(DK_DATA_PIPE*, uint8_t** out, uint32_t* length) { return dk_data_buffer_alloc(length, out); }
int fake_free(DK_DATA_PIPE*, uint8_t** slot, uint32_t length) { return dk_data_buffer_free(length, slot); }
int fake_put(DK_DATA_PIPE*, const zs_range* range, uint8_t** slot, uint32_t data_length, uint32_t buffer_length,
             DK_RESOURCE*) {
    const uint64_t pos = uint64_t(range->index) * unit();
    if (pos + data_length > g_owner->file->size() ||
        g_owner->file->compare(pos, data_length, reinterpret_cast<const char*>(*slot), data_length) != 0) {
        ++g_owner->bad_units;
    } else {
        std::memcpy(&g_owner->image[pos], *slot, data_length);
        g_owner->bytes += data_length;
    }
    return dk_data_buffer_free(buffer_length, slot);
}
int fake_request(DK_DATA_PIPE* pipe) {
    if (g_owner->handed_out) return 0;
    g_owner->handed_out = true;
    zs_range all = {0, static_cast<uint32_t>((g_owner->file->size() + unit() - 1) / unit())};
    return dk_p2p_pipe_change_ranges(pipe, &all, 0);
}

const DK_DATA_MANAGER_IF_TABLE kTable = {fake_change, nullptr, nullptr,  fake_size, nullptr, fake_alloc,
                                         fake_free,   fake_put, nullptr, fake_request, nullptr, nullptr};

// With "p2p.http_encap_state" 2 the transport wraps new TCP peer connections
// in HTTP: the pipe's connection reaches the seeder only through the tunnel,
// which refuses anything that is not a POST or GET of the tunnel's form.
TEST(TunnelledPeer, APeerPipeDownloadsTheWholeFileThroughTheHttpTunnel) {
    static const std::string file = [] {
        std::string s(1024 * 1024 + 1234, '\0');  // a short last unit
        std::mt19937 rng(5);
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    }();
    FakeOwner owner;
    owner.file = &file;
    owner.image.assign(file.size(), '\0');
    g_owner = &owner;
    DK_DATA_MANAGER_IF record{};
    dk_data_manager_if_record_init(&record, DK_IF_KIND_TASK, -1, 0, &kTable);

    fake_peer::FakePeer peer(file, {});
    http_tunnel::Tunnel tunnel(peer.port(), 16 * 1024);
    zs_settings_set_int("p2p.http_encap_state", 2);
    DK_RESOURCE* resource = nullptr;
    DK_DATA_PIPE* pipe = nullptr;
    on_kernel([&] {
        uint8_t gcid[20] = {4, 5, 6};
        ASSERT_EQ(0, dk_peer_resource_create(&resource, "FAKEPEER0000003V", gcid, file.size(), 0x04,
                                             htonl(INADDR_LOOPBACK), tunnel.port(), 0, 1, 7));
        ASSERT_EQ(0, dk_p2p_pipe_create(nullptr, resource, &pipe, nullptr));
        dk_data_pipe_attach_data_manager(pipe, &record);
        ASSERT_EQ(0, dk_p2p_pipe_open(pipe));
    });
    ASSERT_NE(nullptr, pipe);
    EXPECT_TRUE(wait_on_kernel([&] { return owner.bytes == file.size() || pipe->state == DK_PIPE_STATE_FAILED; }));
    uint32_t state = 0;
    on_kernel([&] { state = pipe->state; });
    EXPECT_EQ(DK_PIPE_STATE_DOWNLOADING, state);
    EXPECT_EQ(file.size(), owner.bytes);
    EXPECT_EQ(0u, owner.bad_units);
    EXPECT_TRUE(sha1(owner.image) == sha1(file));
    EXPECT_TRUE(peer.got_handshake());
    EXPECT_EQ((file.size() + unit() - 1) / unit(), peer.requests());
    int encap = -1;
    zs_settings_get_int("p2p.http_encap_state", &encap);
    EXPECT_EQ(2, encap);  // the answered handshake leaves a chosen tunnel alone

    // Every request on the wire is the tunnel's POST or GET poll, addressed
    // to the tunnel with its port as stored.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(htons(tunnel.port())) + "\r\n";
    size_t posts = 0, gets = 0;
    for (const std::string& h : tunnel.heads()) {
        if (h.rfind("POST /p2p/index.html HTTP/1.1\r\n", 0) == 0) ++posts;
        if (h.rfind("GET /p2p/index.html HTTP/1.1\r\n", 0) == 0) ++gets;
        EXPECT_NE(std::string::npos, h.find(host)) << h;
    }
    EXPECT_EQ(tunnel.heads().size(), posts + gets);
    EXPECT_GE(posts, 3u);  // handshake, interest, requests
    EXPECT_GE(gets, file.size() / (16 * 1024));

    on_kernel([&] { dk_p2p_pipe_close(pipe); });
    EXPECT_TRUE(wait_on_kernel([] { return dk_p2p_pipe_live_count() == 0; }));
    on_kernel([&] { dk_peer_resource_destroy(&resource); });
    zs_settings_set_int("p2p.http_encap_state", 0);
    g_owner = nullptr;
}

}  // namespace
