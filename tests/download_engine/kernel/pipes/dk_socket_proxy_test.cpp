// Socket proxy on a running kernel frame, over 127.0.0.1 only. The DNS
// thread's resolver is a fake that knows "localhost" and one service host and
// counts its calls; its clock jumps so that its own cache never answers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kernel/pipes/dk_dns_host_cache.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "kernel/pipes/dk_speed_limiter.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_dns.h"
#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_socket.h"
#include "platform/zs_thread.h"
#include "platform/zs_settings.h"

namespace {

// Each test drives the proxy from the outside: it posts calls to the kernel thread with on_kernel,
// plays the far end with plain blocking sockets, and waits for callbacks to show up in g_log.
// Callbacks reduce a completion to a Done record, matched to its call by a small integer tag. One
// frame and one proxy serve the whole suite, so limits and host overrides set by one test last
// until TearDown resets them. The frame must be running before the proxy is set up, and the proxy
// must be torn down before the frame stops.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);
const char kServiceHost[] = "tracker.service.test";  // named as the tracker's host by the test that needs it

// Guards both the done flags of on_kernel and the items of g_log. The two kinds of waiter share
// g_cv, so every wait needs its own predicate: a wakeup may be meant for the other.
std::mutex g_mu;
std::condition_variable g_cv;

// ---- fake resolver -------------------------------------------------------
std::atomic<int> g_resolves{0};
// Kept apart from g_mu so that a lookup parked in fake_resolve does not interfere with logging or
// on_kernel.
std::mutex g_slow_mu;
std::condition_variable g_slow_cv;
bool g_slow_released = false;

// Returns 0 with the address in network order, or 1 with *out untouched. Every call is counted on
// entry, failed ones too, so a test can tell from g_resolves that a lookup has started.
int fake_resolve(const char* host, uint32_t* out) {
    g_resolves++;
    if (std::strcmp(host, "slow.test") == 0) {
        std::unique_lock<std::mutex> lock(g_slow_mu);
        // Parks the calling thread until a test sets the flag; the lookup then fails like one for
        // an unknown name.
        g_slow_cv.wait(lock, [] { return g_slow_released; });
        return 1;
    }
    if (std::strcmp(host, "localhost") == 0 || std::strcmp(host, kServiceHost) == 0) {
        *out = kLoopback;
        return 0;
    }
    return 1;
}
std::atomic<uint32_t> g_dns_clock{0};
// The addition yields the new value, so successive reads give 100000, 200000 and so on.
uint32_t jumping_clock() { return g_dns_clock += 100000; }

// ---- limiter hooks: count what is released per budget window --------------
std::atomic<bool> g_count_windows{false};
std::vector<uint32_t> g_window_bytes;  // kernel thread only while counting
// Bytes issued since the last renewal. The window still open at the end of a transfer is not in
// g_window_bytes; the test has to append it.
uint32_t g_current_window = 0;

// Counts the length an operation asks for, not what arrives: a partial receive of 1024 adds 1024
// even if it brings 300 bytes. The operation then goes to the real proxy function for its
// direction and device type.
int counting_issue(const DK_SPEED_OP* op) {
    if (g_count_windows && !op->is_send) g_current_window += op->length;
    if (op->is_send) return op->device_type == ZS_DEVICE_UDP ? dk_socket_proxy_do_sendto(op) : dk_socket_proxy_do_send(op);
    return op->device_type == ZS_DEVICE_UDP ? dk_socket_proxy_do_recvfrom(op) : dk_socket_proxy_do_recv(op);
}
// Besides supplying the total, a read closes the current window, which turns the renewals into the
// boundaries between entries of g_window_bytes.
uint32_t marking_recv_total() {  // read exactly once per budget renewal
    if (g_count_windows) {
        g_window_bytes.push_back(g_current_window);
        g_current_window = 0;
    }
    return zs_get_tcp_recv_bytes() + zs_get_udp_recv_bytes();
}

// Runs fn on the kernel thread and blocks until it has finished, so fn may capture the caller's
// locals by reference. A failed ASSERT inside fn leaves only fn; the test body goes on after the
// call.
void on_kernel(std::function<void()> fn) {
    struct Call {
        std::function<void()> fn;
        bool done = false;
    } call{std::move(fn), false};
    auto trampoline = [](void* arg) {
        Call* c = static_cast<Call*>(arg);
        // Runs before the lock is taken, because anything in fn that logs a completion takes the
        // same non-recursive mutex.
        c->fn();
        std::lock_guard<std::mutex> lock(g_mu);
        c->done = true;
        g_cv.notify_all();
    };
    // The unary plus turns the captureless lambda into a plain function pointer. The call record
    // lives on this stack frame, which is why the wait below has no timeout.
    ASSERT_EQ(0, zs_post_function(+trampoline, &call));
    std::unique_lock<std::mutex> lock(g_mu);
    g_cv.wait(lock, [&] { return call.done; });
}

// One completion as a callback saw it.
struct Done {
    // 0 for success, -1 for a failed lookup, -2 for a cancelled operation, or another error code.
    int result;
    // Operations still outstanding on the socket, without the one being reported.
    uint32_t pending;
    uint32_t bytes;
    int tag;
    // Stays -1 for everything but an accept.
    int32_t accepted;
    zs_sockaddr sender;
};

// Written from callbacks and read from the test thread. Each method takes g_mu itself, so none may
// be called with that mutex held.
struct Log {
    std::vector<Done> items;
    void add(Done d) {
        std::lock_guard<std::mutex> lock(g_mu);
        items.push_back(d);
        g_cv.notify_all();
    }
    // Waits for at least n items since the last clear, so a test passes running totals: 2, then 3,
    // then 4. Returns false after 60 seconds.
    bool wait(size_t n) {
        std::unique_lock<std::mutex> lock(g_mu);
        return g_cv.wait_for(lock, std::chrono::seconds(60), [&] { return items.size() >= n; });
    }
    // Returns a copy, since a later add may move the vector's storage.
    Done at(size_t i) {
        std::lock_guard<std::mutex> lock(g_mu);
        return items.at(i);
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(g_mu);
        return items.size();
    }
    Done last() {
        std::lock_guard<std::mutex> lock(g_mu);
        // The placeholder for an empty log carries result -1, so it cannot pass for a success.
        return items.empty() ? Done{-1, 0, 0, 0, -1, {}} : items.back();
    }
};
Log g_log;

// Carries a small integer in the user pointer; it is only converted back by tag_of, not
// dereferenced.
void* tag(intptr_t t) { return reinterpret_cast<void*>(t); }
int tag_of(void* user) { return static_cast<int>(reinterpret_cast<intptr_t>(user)); }

void connect_done(int result, uint32_t pending, void* user) { g_log.add({result, pending, 0, tag_of(user), -1, {}}); }
void io_done(int result, uint32_t pending, char*, uint32_t bytes, void* user) {
    g_log.add({result, pending, bytes, tag_of(user), -1, {}});
}
void recvfrom_done(int result, uint32_t pending, char*, uint32_t bytes, const zs_sockaddr* sender, void* user) {
    // The address is copied out of the callback's argument; a null sender is logged as all zeros.
    g_log.add({result, pending, bytes, tag_of(user), -1, sender ? *sender : zs_sockaddr{}});
}
void accept_done(int result, uint32_t pending, int32_t accepted, void* user) {
    g_log.add({result, pending, 0, tag_of(user), accepted, {}});
}

uint32_t peek(int32_t sock, uint16_t type = ZS_DEVICE_TCP) {
    // Starts at a value no test expects, so a call that leaves the output alone shows up as a
    // mismatch.
    uint32_t count = 99;
    EXPECT_EQ(0, dk_socket_proxy_peek_op_count(sock, type, &count));
    return count;
}

// A plain listening socket on 127.0.0.1 that the test thread accepts on.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = kLoopback;
        // Port 0 lets the system choose a free port; getsockname below reads the choice back, and
        // port keeps it in host order.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(fd, 8);
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    // Blocks until a client connects. The caller owns the returned descriptor.
    int take() { return accept(fd, nullptr, nullptr); }
    ~Listener() { close(fd); }
};

class SocketProxyTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(0, zs_memory_init());
        ASSERT_EQ(0, zs_settings_init());
        // Both sets of hooks are installed before the frame starts, so its threads find them from
        // their first use.
        zs_dns_set_hooks(fake_resolve, jumping_clock);
        // The slots are clock, receive total, send total, issue and pending count, then a flag.
        // Only the receive total and the issue hook are replaced here.
        DK_SPEED_LIMIT_HOOKS hooks = {nullptr, marking_recv_total, nullptr, counting_issue, nullptr, 0};
        dk_speed_limit_set_hooks(&hooks);
        ASSERT_EQ(0, zs_async_frame_start(nullptr, nullptr, nullptr, nullptr));
        on_kernel([] { ASSERT_EQ(0, dk_socket_proxy_init()); });
    }
    static void TearDownTestSuite() {
        // Needs the kernel thread, so it comes before the frame is stopped; the hooks are taken
        // out once the frame is down.
        on_kernel([] { dk_socket_proxy_uninit(); });
        zs_async_frame_stop();
        dk_speed_limit_set_hooks(nullptr);
        zs_dns_set_hooks(nullptr, nullptr);
    }
    void SetUp() override {
        // Locked because a callback may still be adding on the kernel thread.
        std::lock_guard<std::mutex> lock(g_mu);
        g_log.items.clear();
    }
    void TearDown() override {
        on_kernel([] {
            dk_host_ip_table_clear();
            // A receive limit of 0 left behind by one test would hold up the receives of the next.
            dk_speed_limit_set_limits(DK_SPEED_NO_LIMIT, DK_SPEED_NO_LIMIT);
        });
    }
    // A proxy TCP socket connected to a fresh listener; *peer is the far end.
    int32_t connected(Listener& l, int* peer) {
        int32_t sock = -1;
        on_kernel([&] {
            ASSERT_EQ(0, dk_socket_proxy_create(&sock, SOCK_STREAM));
            // A dotted address needs no resolver call, so this helper leaves g_resolves unchanged.
            ASSERT_EQ(0, dk_socket_proxy_connect_host(sock, "127.0.0.1", l.port, connect_done, tag(100)));
        });
        *peer = l.take();
        // Relies on an empty log at entry; an older item would end the wait before the connect is
        // reported.
        EXPECT_TRUE(g_log.wait(1));
        EXPECT_EQ(0, g_log.last().result);
        std::lock_guard<std::mutex> lock(g_mu);
        // Drops the connect's own record so that the calling test can count its completions from
        // zero.
        g_log.items.clear();
        return sock;
    }
    void close_on_kernel(int32_t sock) {
        on_kernel([&] { EXPECT_EQ(0, dk_socket_proxy_close(sock)); });
    }
};

// ---- name resolution ------------------------------------------------------

TEST_F(SocketProxyTest, NamesResolveThroughTextOverridesServiceHostsAndDns) {
    const char* service = kServiceHost;
    on_kernel([] {
        EXPECT_STREQ("", dk_builtin_host_name(DK_HOST_TRACKER));  // nothing is built in
        ASSERT_EQ(0, dk_builtin_host_set_name(DK_HOST_TRACKER, kServiceHost));
        ASSERT_EQ(0, dk_host_ip_table_add("peer.override.test", "127.0.0.1"));
    });
    // The order of the cases matters. "localhost" costs a lookup both times, while the service
    // host costs one the first time and none the second, because its address is then held in the
    // built-in host table.
    struct Case {
        const char* host;
        int resolves;  // system lookups this connect costs
    } cases[] = {
        {"127.0.0.1", 0}, {"peer.override.test", 0}, {"localhost", 1}, {"localhost", 1}, {service, 1}, {service, 0},
    };
    Listener l;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // g_resolves runs on across tests and cases, so only the difference is compared.
        int before = g_resolves;
        size_t n = g_log.size();
        int32_t sock = -1;
        on_kernel([&] {
            ASSERT_EQ(0, dk_socket_proxy_create(&sock, SOCK_STREAM));
            ASSERT_EQ(0, dk_socket_proxy_connect_host(sock, c.host, l.port, connect_done, tag(1)));
            // Checked in the same posted function as the connect, before the kernel thread can get
            // to the completion.
            EXPECT_EQ(1u, peek(sock));  // the connect or its lookup
        });
        int peer = l.take();
        ASSERT_TRUE(g_log.wait(n + 1));
        EXPECT_EQ(0, g_log.at(n).result);
        EXPECT_EQ(0u, g_log.at(n).pending);
        EXPECT_EQ(c.resolves, g_resolves - before);
        close(peer);
        close_on_kernel(sock);
    }
    uint32_t ip = 0;
    on_kernel([&] {
        uint32_t now = 0;
        zs_steady_time(&now);
        EXPECT_EQ(0, dk_builtin_host_lookup(service, now, &ip));
        // The address was stored no later than now, so at this time its age has reached the
        // maximum and the entry no longer answers.
        EXPECT_EQ(-1, dk_builtin_host_lookup(service, now + DK_BUILTIN_HOST_MAX_AGE_S, &ip));
        EXPECT_EQ(-1, dk_builtin_host_lookup("", now, &ip));  // the unnamed entries never match
        // TearDown does not reset this name, so the test puts the empty one back itself.
        EXPECT_EQ(0, dk_builtin_host_set_name(DK_HOST_TRACKER, ""));
    });
    EXPECT_EQ(kLoopback, ip);
}

TEST_F(SocketProxyTest, FailedLookupAndBadArgumentsAreReported) {
    int32_t sock = -1;
    on_kernel([&] {
        ASSERT_EQ(0, dk_socket_proxy_create(&sock, SOCK_STREAM));
        // A two-character host is refused by the call itself. Refused calls produce no completion,
        // which is why the first logged item below belongs to the last connect.
        EXPECT_EQ(DK_PROXY_BAD_ARGUMENT, dk_socket_proxy_connect_host(sock, "ab", 80, connect_done, nullptr));
        EXPECT_EQ(DK_PROXY_BAD_ARGUMENT, dk_socket_proxy_connect_host(sock, "localhost", 80, nullptr, nullptr));
        EXPECT_EQ(DK_PROXY_BAD_ARGUMENT, dk_socket_proxy_connect_addr(sock, nullptr, connect_done, nullptr));
        char b[4];
        EXPECT_EQ(DK_PROXY_BAD_ARGUMENT, dk_socket_proxy_send(sock, b, 0, io_done, nullptr));
        EXPECT_EQ(DK_PROXY_BAD_ARGUMENT, dk_socket_proxy_recv(sock, nullptr, 4, io_done, nullptr));
        uint32_t count = 0;
        EXPECT_EQ(ZS_ERR_NOT_SUPPORTED, dk_socket_proxy_peek_op_count(sock, ZS_DEVICE_FILE, &count));
        // The name is well formed, so the call succeeds and the failure of the lookup arrives
        // through the callback as -1.
        ASSERT_EQ(0, dk_socket_proxy_connect_host(sock, "nowhere.invalid", 80, connect_done, tag(2)));
    });
    ASSERT_TRUE(g_log.wait(1));
    EXPECT_EQ(-1, g_log.at(0).result);
    EXPECT_EQ(0u, g_log.at(0).pending);
    on_kernel([&] { EXPECT_EQ(0u, peek(sock)); });
    close_on_kernel(sock);
}

TEST_F(SocketProxyTest, CancelDuringLookupCompletesWithMinusTwoAndDropsTheEntry) {
    {
        std::lock_guard<std::mutex> lock(g_slow_mu);
        g_slow_released = false;
    }
    int32_t sock = -1;
    // The loop below waits for this count to change, which proves the lookup is already inside the
    // resolver when the cancel is made.
    int before = g_resolves;
    on_kernel([&] {
        ASSERT_EQ(0, dk_socket_proxy_create(&sock, SOCK_STREAM));
        ASSERT_EQ(0, dk_socket_proxy_connect_host(sock, "slow.test", 80, connect_done, tag(3)));
        EXPECT_EQ(1u, peek(sock));
    });
    while (g_resolves == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    on_kernel([&] { EXPECT_EQ(0, dk_socket_proxy_cancel(sock, ZS_DEVICE_TCP)); });
    {
        std::lock_guard<std::mutex> lock(g_slow_mu);
        g_slow_released = true;
    }
    g_slow_cv.notify_all();
    ASSERT_TRUE(g_log.wait(1));
    // The released lookup itself fails, which alone would report -1; -2 shows that the cancel
    // decides the result.
    EXPECT_EQ(-2, g_log.at(0).result);
    EXPECT_EQ(0u, g_log.at(0).pending);
    on_kernel([&] { EXPECT_EQ(0u, peek(sock)); });
    close_on_kernel(sock);
    // Leaves time for a stray second callback to arrive before the log is counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1u, g_log.size());  // exactly one completion
}

TEST_F(SocketProxyTest, OverrideTableKeysByFullNameAndRefusesBadText) {
    on_kernel([] {
        EXPECT_EQ(0, dk_host_ip_table_add("multi.test", "10.1.1.1"));
        EXPECT_EQ(0, dk_host_ip_table_add("multi.test", "10.1.1.2"));
        EXPECT_EQ(0, dk_host_ip_table_add("multi.test", "10.1.1.3"));
        // One octet is above 255. The next line is refused although each octet is in range: it is
        // the value inet_addr returns for an error.
        EXPECT_EQ(ZS_ERR_NOT_IPV4, dk_host_ip_table_add("multi.test", "10.1.1.256"));
        EXPECT_EQ(ZS_ERR_NOT_IPV4, dk_host_ip_table_add("multi.test", "255.255.255.255"));
        EXPECT_EQ(ZS_ERR_NOT_IPV4, dk_host_ip_table_add("bad.test", "not an address"));
        EXPECT_EQ(-1, dk_host_ip_table_add(nullptr, "10.0.0.1"));
        // Three addresses under one name make one entry, and the refused "bad.test" leaves none
        // behind.
        EXPECT_EQ(1u, dk_host_ip_table_size());
        std::set<uint32_t> seen;
        // Picks vary between calls; 200 of them are expected to return each of the three addresses
        // at least once and nothing else.
        for (int i = 0; i < 200; ++i) {
            uint32_t ip = 0;
            ASSERT_EQ(0, dk_host_ip_table_pick("multi.test", &ip));
            seen.insert(ip);
        }
        EXPECT_EQ((std::set<uint32_t>{inet_addr("10.1.1.1"), inet_addr("10.1.1.2"), inet_addr("10.1.1.3")}), seen);
        uint32_t ip = 0;
        EXPECT_EQ(-1, dk_host_ip_table_pick("multi.test.more", &ip));  // no prefix match
        EXPECT_EQ(-1, dk_host_ip_table_pick("multi.tes", &ip));
        // Adding far more addresses than a name is likely to need still returns 0, and picking
        // keeps working afterwards.
        for (int i = 0; i < 40; ++i) EXPECT_EQ(0, dk_host_ip_table_add("full.test", "10.2.0.1"));
        for (int i = 0; i < 100; ++i) EXPECT_EQ(0, dk_host_ip_table_pick("full.test", &ip));
        dk_host_ip_table_clear();
        EXPECT_EQ(0u, dk_host_ip_table_size());
        EXPECT_EQ(-1, dk_host_ip_table_pick("multi.test", &ip));
    });
}

// ---- transfers and pending counts -------------------------------------------

TEST_F(SocketProxyTest, TransfersReportThePendingCountOfEveryCompletion) {
    Listener l;
    int peer = -1;
    int32_t sock = connected(l, &peer);
    // Static, so the buffers outlive the test body if a failed ASSERT returns while a receive is
    // still outstanding.
    static char a[10], b[10], c[16];
    static const char out[] = "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcd";
    on_kernel([&] {
        ASSERT_EQ(0, dk_socket_proxy_recv(sock, a, sizeof(a), io_done, tag(1)));
        ASSERT_EQ(0, dk_socket_proxy_recv_direct(sock, b, sizeof(b), io_done, tag(2)));
        EXPECT_EQ(2u, peek(sock));
    });
    // One write fills both receives: the first ten bytes go to a and the next ten to b, in the
    // order the receives were made.
    ASSERT_EQ(20, write(peer, "AAAAAAAAAABBBBBBBBBB", 20));
    ASSERT_TRUE(g_log.wait(2));
    EXPECT_EQ(1, g_log.at(0).tag);
    EXPECT_EQ(0, g_log.at(0).result);
    EXPECT_EQ(10u, g_log.at(0).bytes);
    EXPECT_EQ(1u, g_log.at(0).pending);  // the second receive is still registered
    EXPECT_EQ(2, g_log.at(1).tag);
    EXPECT_EQ(0u, g_log.at(1).pending);
    EXPECT_EQ(0, std::memcmp(a, "AAAAAAAAAA", 10));
    EXPECT_EQ(0, std::memcmp(b, "BBBBBBBBBB", 10));

    // A send while a partial receive waits, then the receive is cancelled.
    on_kernel([&] {
        // No data is on its way, so this receive stays outstanding. The send therefore completes
        // with a pending count of 1.
        ASSERT_EQ(0, dk_socket_proxy_recv_partial(sock, c, sizeof(c), io_done, tag(3)));
        ASSERT_EQ(0, dk_socket_proxy_send(sock, out, 50, io_done, tag(4)));
    });
    ASSERT_TRUE(g_log.wait(3));
    EXPECT_EQ(4, g_log.at(2).tag);
    EXPECT_EQ(50u, g_log.at(2).bytes);
    EXPECT_EQ(1u, g_log.at(2).pending);
    char got[64] = {};
    size_t have = 0;
    // A stream may hand over the 50 bytes in several pieces.
    while (have < 50) {
        ssize_t r = read(peer, got + have, sizeof(got) - have);
        ASSERT_GT(r, 0);
        have += static_cast<size_t>(r);
    }
    EXPECT_EQ(0, std::memcmp(got, out, 50));
    on_kernel([&] { EXPECT_EQ(0, dk_socket_proxy_cancel(sock, ZS_DEVICE_TCP)); });
    ASSERT_TRUE(g_log.wait(4));
    EXPECT_EQ(3, g_log.at(3).tag);
    EXPECT_EQ(-2, g_log.at(3).result);
    EXPECT_EQ(0u, g_log.at(3).pending);

    // The peer goes away without data: an exact receive reports the close.
    static char d[100];
    on_kernel([&] { ASSERT_EQ(0, dk_socket_proxy_recv(sock, d, sizeof(d), io_done, tag(5))); });
    close(peer);
    ASSERT_TRUE(g_log.wait(5));
    // The receive wants 100 bytes and gets none, so the end of the stream is an error here, not a
    // short success.
    EXPECT_EQ(ZS_ERR_PEER_CLOSED, g_log.at(4).result);
    EXPECT_EQ(0u, g_log.at(4).pending);
    close_on_kernel(sock);
}

TEST_F(SocketProxyTest, QueuedLimiterOperationsCountAndCancel) {
    Listener l;
    int peer = -1;
    int32_t sock = connected(l, &peer);
    static char a[4096];
    on_kernel([&] {
        dk_speed_limit_set_limits(0, DK_SPEED_NO_LIMIT);  // nothing fits: receives wait in the queue
        ASSERT_EQ(0, dk_socket_proxy_recv(sock, a, sizeof(a), io_done, tag(1)));
        ASSERT_EQ(0, dk_socket_proxy_recv_partial(sock, a, 10, io_done, tag(2)));
        EXPECT_EQ(2u, peek(sock));
        EXPECT_EQ(0, dk_socket_proxy_cancel(sock, ZS_DEVICE_TCP));
        EXPECT_EQ(2u, peek(sock));  // reported at the next pump, not by the cancel
    });
    ASSERT_TRUE(g_log.wait(2));
    EXPECT_EQ(-2, g_log.at(0).result);
    // A cancelled operation reports the length it asked for, 4096, though nothing was moved.
    EXPECT_EQ(sizeof(a), g_log.at(0).bytes);
    EXPECT_EQ(1u, g_log.at(0).pending);
    EXPECT_EQ(-2, g_log.at(1).result);
    EXPECT_EQ(0u, g_log.at(1).pending);
    close(peer);
    close_on_kernel(sock);
}

TEST_F(SocketProxyTest, CloseWithPendingOperationsCancelsThemAndClosesAfterTheLast) {
    Listener l;
    int peer = -1;
    int32_t sock = connected(l, &peer);
    static char a[10], b[10], c[10];
    on_kernel([&] {
        ASSERT_EQ(0, dk_socket_proxy_recv_direct(sock, a, sizeof(a), io_done, tag(1)));
        ASSERT_EQ(0, dk_socket_proxy_recv(sock, b, sizeof(b), io_done, tag(2)));
        // The limit drops to zero only after the first two receives are submitted, so the close
        // has to deal with operations in different stages.
        dk_speed_limit_set_limits(0, DK_SPEED_NO_LIMIT);
        ASSERT_EQ(0, dk_socket_proxy_recv(sock, c, sizeof(c), io_done, tag(3)));  // held by the limiter
        EXPECT_EQ(3u, peek(sock));
        EXPECT_EQ(0, dk_socket_proxy_close(sock));
    });
    ASSERT_TRUE(g_log.wait(3));
    // The three completions may come in any order, but the count falls by one with each, so 2, 1
    // and 0 must each appear once.
    std::multiset<uint32_t> pendings;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(-2, g_log.at(i).result);
        pendings.insert(g_log.at(i).pending);
    }
    EXPECT_EQ((std::multiset<uint32_t>{0, 1, 2}), pendings);
    char x;
    // A return of 0 is the end of the stream; a descriptor still open on the proxy's side would
    // keep this read waiting.
    EXPECT_EQ(0, read(peer, &x, 1));  // the descriptor was closed after the last completion
    close(peer);
}

TEST_F(SocketProxyTest, DatagramsAndAcceptCarryAddressesAndCounts) {
    int32_t a = -1, b = -1, listener = -1, client = -1;
    zs_sockaddr addr_b = {AF_INET, 0, kLoopback};
    static char in[64];
    static const char msg[] = "datagram";
    on_kernel([&] {
        ASSERT_EQ(0, dk_socket_proxy_create(&a, SOCK_DGRAM));
        ASSERT_EQ(0, dk_socket_proxy_create(&b, SOCK_DGRAM));
        zs_sockaddr any = {AF_INET, 0, kLoopback};
        ASSERT_EQ(0, dk_socket_proxy_bind(a, &any));
        ASSERT_EQ(0, dk_socket_proxy_bind(b, &addr_b));
        // Binding to port 0 lets the system choose, so the real port has to be read back before
        // anything is sent to it.
        ASSERT_EQ(0, zs_getsockname(b, &addr_b));
        ASSERT_EQ(0, dk_socket_proxy_recvfrom(b, in, sizeof(in), recvfrom_done, tag(1)));
        EXPECT_EQ(1u, peek(b, ZS_DEVICE_UDP));
        // zs_sockaddr holds the port in network order, while the host variant takes it in host
        // order.
        ASSERT_EQ(0, dk_socket_proxy_sendto_host(a, msg, 8, "127.0.0.1", ntohs(addr_b.port), io_done, tag(2)));
    });
    ASSERT_TRUE(g_log.wait(2));
    zs_sockaddr addr_a = {};
    on_kernel([&] { zs_getsockname(a, &addr_a); });
    // The send and the receive may finish in either order, so the records are told apart by tag.
    // Each is alone on its socket, hence a pending count of 0.
    for (int i = 0; i < 2; ++i) {
        Done d = g_log.at(i);
        EXPECT_EQ(0, d.result);
        EXPECT_EQ(8u, d.bytes);
        EXPECT_EQ(0u, d.pending);
        if (d.tag == 1) {
            EXPECT_EQ(addr_a.port, d.sender.port);
            EXPECT_EQ(kLoopback, d.sender.ip);
        }
    }
    EXPECT_EQ(0, std::memcmp(in, msg, 8));

    zs_sockaddr bound = {AF_INET, 0, kLoopback};
    on_kernel([&] {
        ASSERT_EQ(0, dk_socket_proxy_create(&listener, SOCK_STREAM));
        ASSERT_EQ(0, dk_socket_proxy_bind(listener, &bound));
        ASSERT_EQ(0, zs_getsockname(listener, &bound));
        ASSERT_EQ(0, dk_socket_proxy_listen(listener, 4));
        ASSERT_EQ(0, dk_socket_proxy_accept(listener, accept_done, tag(3)));
        ASSERT_EQ(0, dk_socket_proxy_create(&client, SOCK_STREAM));
        ASSERT_EQ(0, dk_socket_proxy_connect_addr(client, &bound, connect_done, tag(4)));
    });
    ASSERT_TRUE(g_log.wait(4));
    int32_t accepted = -1;
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(0, g_log.at(i).result);
        EXPECT_EQ(0u, g_log.at(i).pending);
        // The accepted descriptor is a new socket that the test must close along with the others.
        if (g_log.at(i).tag == 3) accepted = g_log.at(i).accepted;
    }
    EXPECT_GT(accepted, 0);
    on_kernel([&] {
        for (int32_t s : {a, b, listener, client, accepted}) EXPECT_EQ(0, dk_socket_proxy_close(s));
    });
}

TEST_F(SocketProxyTest, BindRaisesTheStoredPortByOneOnEachFailure) {
    // Find a port p whose p + 256 is free too, and hold p.
    int holder = -1;
    uint16_t p = 0;
    for (int tries = 0; tries < 50 && p == 0; ++tries) {
        Listener l;
        // Keeps p + 256 within 16 bits: 65000 + 256 is 65256.
        if (l.port > 65000 || (l.port & 0xFF00) == 0xFF00) continue;
        holder = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in s = {};
        s.sin_family = AF_INET;
        s.sin_addr.s_addr = kLoopback;
        s.sin_port = htons(static_cast<uint16_t>(l.port + 256));
        int probe = socket(AF_INET, SOCK_STREAM, 0);
        // Binding a throwaway socket tests whether the port is free; it is closed at once so the
        // proxy can take the port.
        bool free_next = bind(probe, reinterpret_cast<sockaddr*>(&s), sizeof(s)) == 0;
        close(probe);
        close(holder);
        if (free_next) {
            p = l.port;
            holder = dup(l.fd);  // keeps p taken after the Listener goes
        }
    }
    ASSERT_NE(0, p);
    zs_sockaddr addr = {AF_INET, htons(p), kLoopback};
    int32_t sock = -1;
    on_kernel([&] {
        ASSERT_EQ(0, dk_socket_proxy_create(&sock, SOCK_STREAM));
        ASSERT_EQ(0, dk_socket_proxy_bind(sock, &addr));
    });
    // The one is added to the port as stored in network order, which on a little-endian machine
    // raises the high byte. Port 1080 is 0x0438, and 0x0538 is 1336. The new port is written back
    // to addr.
    EXPECT_EQ(p + 256, ntohs(addr.port));  // 1080 would become 1336
    close_on_kernel(sock);
    close(holder);
}

// ---- the budget over a real transfer ------------------------------------------

// A pipe that keeps one partial receive of 1 KB outstanding until it has its goal.
struct Reader {
    int32_t sock;
    uint32_t got;
    uint32_t goal;
    int error;
    // One buffer is enough because the next receive is made only after the previous one has
    // completed.
    char buffer[1024];
} g_reader;

// Makes the next receive from inside the completion of the last one. It logs a single record, with
// tag 9 and the byte total, on reaching the goal, on a failed completion or when a new receive is
// refused.
void read_next(int result, uint32_t, char*, uint32_t bytes, void* user) {
    Reader* r = static_cast<Reader*>(user);
    if (result != 0) r->error = result;
    r->got += bytes;
    if (result == 0 && r->got < r->goal) {
        int rc = dk_socket_proxy_recv_partial(r->sock, r->buffer, sizeof(r->buffer), read_next, r);
        if (rc == 0) return;
        r->error = rc;
    }
    g_log.add({r->error, 0, r->got, 9, -1, {}});
}

TEST_F(SocketProxyTest, LoopbackTransferStaysWithinTheBudgetOfEachWindow) {
    const uint32_t limit = 8192;
    const uint32_t piece = 1024;
    const uint32_t total = 24 * 1024;
    Listener l;
    int peer = -1;
    int32_t sock = connected(l, &peer);
    // Writes on its own thread, because a blocking write can stall while the limiter holds back
    // the reads.
    std::thread writer([&] {
        std::vector<char> data(total, 'x');
        size_t sent = 0;
        while (sent < total) {
            ssize_t w = write(peer, data.data() + sent, total - sent);
            if (w <= 0) break;
            sent += static_cast<size_t>(w);
        }
    });
    g_reader = {};
    g_reader.sock = sock;
    g_reader.goal = total;
    on_kernel([&] {
        // The limit and the counters change in one posted function, so the first window starts
        // from zero with the limit in force.
        dk_speed_limit_set_limits(limit, DK_SPEED_NO_LIMIT);
        g_window_bytes.clear();
        g_current_window = 0;
        g_count_windows = true;
        ASSERT_EQ(0, dk_socket_proxy_recv_partial(sock, g_reader.buffer, piece, read_next, &g_reader));
    });
    ASSERT_TRUE(g_log.wait(1));
    writer.join();
    std::vector<uint32_t> windows;
    on_kernel([&] {
        g_count_windows = false;
        // The vector has no lock of its own, so it is copied on the thread that fills it.
        windows = g_window_bytes;
        windows.push_back(g_current_window);
    });
    EXPECT_EQ(0, g_log.at(0).result);
    EXPECT_EQ(total, g_log.at(0).bytes);
    // A window releases at most its budget (limit and a tenth) and one
    // operation that was held for ten pumps.
    uint32_t released = 0;
    for (uint32_t w : windows) {
        // 8192 + 819 + 1024 allows at most 10035 bytes per window.
        EXPECT_LE(w, limit + limit / 10 + piece);
        released += w;
    }
    // Requested lengths are counted, so short reads can push the sum above the 24576 bytes
    // transferred.
    EXPECT_GE(released, total);
    // 24576 / 10035 rounds down to 2, the least number of windows to expect.
    EXPECT_GE(windows.size(), total / (limit + limit / 10 + piece));
    close(peer);
    close_on_kernel(sock);
}

}  // namespace
