// Hub clients on a running kernel frame against a fake hub on 127.0.0.1:
// requests, replies parsed into peers and mirrors, queue order, retries after
// failed attempts, and hubs that answer garbage, too much or nothing.
#include "p2p/dk_hub_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_hub.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "p2p/dk_hub_query.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"
#include "support/kernel_loop.h"

namespace {

using test_support::on_kernel;

using fake_hub::Action;
using fake_hub::Bytes;
using fake_hub::Request;
using fake_hub::Writer;

const Bytes kGcid(20, 0x6C);
const Bytes kCid(20, 0xC1);

// What the callbacks saw (written on the kernel thread).
struct Log {
    // Guards events, which the kernel thread appends to while the test thread waits and reads.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> events;
    void add(std::string e) {
        {
            std::lock_guard<std::mutex> lock(mu);
            events.push_back(std::move(e));
        }
        cv.notify_all();
    }
    // Returns true once at least count events are logged, counting those that came before the
    // call, and false when the seconds run out. With 0 seconds it is a plain look at the log,
    // which the time-out tests use.
    bool wait(size_t count, int seconds = 120) {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return events.size() >= count; });
    }
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> lock(mu);
        return events;
    }
};
Log g_log;

// The user pointer is the caller's name, so each line tells whose query ended: a good
// tracker_reply() for kA gives "A tracker 0 42", a failed query "A tracker -1 0".
int on_tracker(void* user, int32_t result, int32_t, int32_t, int32_t value) {
    g_log.add(std::string(static_cast<const char*>(user)) + " tracker " + std::to_string(result) + " " +
              std::to_string(value));
    return 0;
}
int on_shub(void* user, int32_t result, int32_t not_found, uint32_t, uint32_t, const uint8_t*, const uint8_t*, int32_t,
            const uint8_t*, int32_t, int32_t, uint8_t, const char*, int32_t) {
    g_log.add(std::string(static_cast<const char*>(user)) + " shub " + std::to_string(result) + " " +
              std::to_string(not_found));
    return 0;
}
// The line carries no caller name; a peer is tied to its query by its place, ahead of that query's
// result line.
int on_peer(void*, const char* id, const uint8_t*, uint32_t, uint32_t, uint8_t, uint32_t, uint16_t port, uint16_t,
            uint8_t, uint8_t kind) {
    g_log.add(std::string("peer ") + id + " " + std::to_string(port) + " " + std::to_string(kind));
    return 0;
}
int on_server(void*, const char* url, int32_t, const char*, int32_t, int32_t, int32_t) {
    g_log.add(std::string("server ") + url);
    return 0;
}

// The same pointer goes to a query and to its cancel, and the callbacks print the text behind it.
char kA[] = "A";
char kB[] = "B";

// The request's sequence, read from the command the fake hub decrypted itself.
uint32_t sequence_of(const Request& r) {
    // The sequence is the little-endian word at offset 4, so a result under 8 bytes gives
    // 0xFFFFFFFF instead of a read past its end.
    const Bytes plain = fake_hub::decrypt(r.body);
    return plain.size() >= 8 ? fake_hub::le32(plain.data() + 4) : 0xFFFFFFFF;
}

// Peer i gets a 16-character id of twelve equal letters and "003V", and port 1000 + i: i = 1 is
// logged as "peer BBBBBBBBBBBB003V 1001 0". The reply repeats the request's sequence, without
// which the client would fail the query, and the 42 near its end is the value on_tracker logs.
std::string tracker_reply(const Request& r, int peers) {
    Writer w;
    w.u8(0).u32(static_cast<uint32_t>(peers));
    for (int i = 0; i < peers; ++i)
        w.u32(16).raw(std::string(12, static_cast<char>('A' + i)) + "003V").u32(0x0100007F).u16(1000 + i).u16(0).u8(1)
            .u8(0).u32(0);
    w.u32(0).u32(42).u16(0);
    return fake_hub::http_reply(fake_hub::encrypt(fake_hub::v65(sequence_of(r), 236, w.out)));
}

// A hub that takes a request's bytes slowly, a kilobyte a millisecond, so
// that a large one is still being sent; it counts what it read.
class SlowReader {
public:
    SlowReader() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Set before listen() so that the accepted socket inherits it; with a small receive buffer
        // unread bytes hold the sender back instead of piling up here.
        int small = 4096;
        setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 4);
        // The port was left 0 for the system to choose, so it has to be read back before port()
        // can tell it.
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    // The flag comes first, or join() could wait forever on a quiet socket; the listener is closed
    // last because the thread may still be polling it.
    ~SlowReader() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    uint16_t port() const { return port_; }
    size_t bytes() const { return bytes_; }

private:
    // Polls in slices of 20 ms so that a stop is noticed soon. A hang-up counts as readable too;
    // the recv() that follows then returns 0 or less and ends the loop in run().
    bool readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!stop_)
            if (::poll(&p, 1, 20) > 0) return true;
        return false;
    }
    void run() {
        if (!readable(listener_)) return;
        const int fd = ::accept(listener_, nullptr, nullptr);
        char buf[1024];
        while (fd >= 0 && readable(fd) && ::recv(fd, buf, sizeof buf, 0) > 0) {
            bytes_ += sizeof buf;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd >= 0) ::close(fd);
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> bytes_{0};
    std::thread thread_;
};

class HubClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(0, zs_memory_init());
        ASSERT_EQ(0, zs_settings_init());
        ASSERT_EQ(0, kernel_.start([] { ASSERT_EQ(0, dk_socket_proxy_init()); }, [] { dk_socket_proxy_uninit(); }));
    }
    static void TearDownTestSuite() { kernel_.stop(); }
    // One kernel thread serves the whole suite; what is fresh for each test is the set of hub
    // clients, made by start() and ended by TearDown().
    static inline test_support::KernelThread kernel_;
    // Takes the lock because the kernel thread outlives the single test.
    void SetUp() override {
        std::lock_guard<std::mutex> lock(g_log.mu);
        g_log.events.clear();
    }
    void TearDown() override {
        // The cancelled operations come back before the next case starts.
        on_kernel([] { dk_res_query_uninit(); });
        EXPECT_TRUE(test_support::wait_sockets_idle());
    }
    // Points every hub at the server and starts the clients.
    void start(uint16_t port, int retries, int pause_ms, int timeout_s) {
        // The settings must be in place before dk_res_query_init() below, which takes the hosts
        // from them. The BT hub is not in the list, so HostTableComesFromSettings can set its
        // address and still see its default port.
        for (const char* name : {"shub", "phub", "tracker", "cdn_manager"}) {
            zs_settings_set_str((std::string("res_query_setting.") + name + "_addr").c_str(), "127.0.0.1");
            zs_settings_set_int((std::string("res_query_setting.") + name + "_port").c_str(), port);
        }
        // Retries come on top of the first attempt: 2 lets the hub see three requests. The pause
        // is in milliseconds, the time-out in seconds.
        zs_settings_set_int(DK_HUB_KEY_RETRY_TIMES, retries);
        zs_settings_set_int(DK_HUB_KEY_RETRY_PAUSE, pause_ms);
        zs_settings_set_int(DK_HUB_KEY_TIMEOUT, timeout_s);
        on_kernel([] {
            ASSERT_EQ(0, dk_res_query_init());
            dk_res_query_set_res_callbacks(on_server, on_peer);
        });
    }
    static void tracker(char* user) {
        on_kernel([&] {
            // The 0 says that the query was taken, not that it succeeded; failing hubs are
            // reported later through on_tracker with -1.
            EXPECT_EQ(0, dk_res_query_tracker(user, on_tracker, 0, kGcid.data(), 5000, 20, 20, 0, 0));
        });
    }
};

TEST_F(HubClientTest, TrackerRepliesGivePeersInQueueOrder) {
    fake_hub::Server hub([](const Request& r, int) { return Action::reply(tracker_reply(r, 3)); });
    start(hub.port(), 3, 5000, 50);
    tracker(kA);
    tracker(kB);
    // Eight events are two queries of three peers and one result line each.
    ASSERT_TRUE(g_log.wait(8));
    EXPECT_EQ((std::vector<std::string>{"peer AAAAAAAAAAAA003V 1000 0", "peer BBBBBBBBBBBB003V 1001 0",
                                        "peer CCCCCCCCCCCC003V 1002 0", "A tracker 0 42", "peer AAAAAAAAAAAA003V 1000 0",
                                        "peer BBBBBBBBBBBB003V 1001 0", "peer CCCCCCCCCCCC003V 1002 0",
                                        "B tracker 0 42"}),
              g_log.get());
    // Both went over one connection, the second after the first was answered.
    ASSERT_EQ(2u, hub.requests().size());
    EXPECT_EQ(1, hub.connections());
    EXPECT_EQ(sequence_of(hub.requests()[0]) + 1, sequence_of(hub.requests()[1]));
    EXPECT_EQ(0u, hub.requests()[0].head.find("POST http://127.0.0.1:"));
}

TEST_F(HubClientTest, ShubReplyInAGrownBuffer) {
    // About 3,000 bytes of mirrors: more than the first receive buffer holds.
    fake_hub::Server hub([](const Request& r, int) {
        Writer w;
        w.u8(1).u64(5000).str(kCid).u64(0).u32(30);
        // The URL and the 23 raw bytes alone make 103 bytes for each of the first ten mirrors and
        // 104 for the others, 3,110 together, which keeps the encrypted reply above the 2,900
        // checked below.
        for (int i = 0; i < 30; ++i) {
            Writer e;
            e.str("http://mirror.test/" + std::to_string(i) + std::string(60, 'x')).str(std::string(""));
            e.raw(Bytes(23, 0));
            w.str(e.out);
        }
        w.u8(0).str(kGcid).u32(262144).u32(1).u8(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u8(0).u32(0);
        w.u8(0).u8(0).u8(0).u8(0).u8(0).str(std::string("mp4")).u32(0).u8(0).u8(0);
        Bytes wire = fake_hub::encrypt(fake_hub::v54(sequence_of(r), 2002, w.out));
        EXPECT_GT(wire.size(), 2900u);
        return Action::reply(fake_hub::http_reply(wire), 700);
    });
    start(hub.port(), 3, 5000, 50);
    on_kernel([] { EXPECT_EQ(0, dk_res_query_shub_by_cid(kA, on_shub, kCid.data(), 5000, 1, kGcid.data(), 1, 20, 20, 0, 0)); });
    // Thirty mirrors and the result line, which comes last and so stands at index 30.
    ASSERT_TRUE(g_log.wait(31));
    const auto events = g_log.get();
    EXPECT_EQ("server http://mirror.test/0" + std::string(60, 'x'), events[0]);
    EXPECT_EQ("A shub 0 0", events[30]);
}

TEST_F(HubClientTest, FailedAttemptsAreRetriedThenGivenUp) {
    struct Case {
        const char* name;
        std::function<Action(const Request&)> answer;
        size_t attempts;  // requests the hub sees before the caller is told
    };
    const Case cases[] = {
        {"garbage", [](const Request&) { return Action::reply("HTTP/1.1 200 OK\r\n\r\nnot a hub reply at all"); }, 3},
        {"closed", [](const Request&) { return Action::close(); }, 3},
        {"head of 1,100 bytes", [](const Request&) {
             return Action::reply("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(1100, 'p') + "\r\n\r\n");
         }, 3},
        {"body of 1,048,577 bytes", [](const Request& r) {
             // Announces one byte more than 1 MiB but sends just the 12-byte head: the number
             // itself has to fail the attempt, without waiting for a body.
             Writer w;
             w.u32(65).u32(sequence_of(r)).u32(1048577);
             return Action::reply("HTTP/1.1 200 OK\r\n\r\n" + std::string(w.out.begin(), w.out.end()));
         }, 3},
        {"more than announced", [](const Request& r) {
             return Action::reply(tracker_reply(r, 1) + "trailing bytes");
         }, 3},
        {"wrong sequence", [](const Request& r) {
             // With the body gone, sequence_of() can no longer find the request's sequence, so the
             // reply is well formed but answers another query.
             Request other = r;
             other.body.clear();
             return Action::reply(tracker_reply(other, 1));
         }, 1},  // a reply that is not the query's fails the query itself, without retry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_hub::Server hub([&](const Request& r, int) { return c.answer(r); });
        start(hub.port(), 2, 20, 50);
        tracker(kA);
        ASSERT_TRUE(g_log.wait(1));
        // One line after all attempts: the caller does not hear of the single failures, and the
        // valid peer inside the "more than announced" and "wrong sequence" replies is not reported
        // either.
        EXPECT_EQ(std::vector<std::string>{"A tracker -1 0"}, g_log.get());
        EXPECT_EQ(c.attempts, hub.requests().size());
        // Ends the clients while this case's hub still exists, so that start() can set up new ones
        // for the next port. The fixture runs TearDown() once more after the last case, so
        // dk_res_query_uninit() must bear a second call.
        TearDown();  // each case on a fresh kernel thread
        // Empties the log; otherwise the next case's wait(1) would be met by this case's line.
        SetUp();
    }
}

// The task manager's one-second check, played by the test five times a
// second until the caller hears of the time-out.
bool wait_timed_out() {
    // Any logged event ends the wait, not just a time-out, so the callers compare the log
    // afterwards.
    return test_support::wait_until([] {
        if (g_log.wait(1, 0)) return true;
        on_kernel([] { dk_res_query_timeout_check(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return false;
    });
}

TEST_F(HubClientTest, SilentHubTimesOut) {
    fake_hub::Server hub([](const Request&, int) { return Action::silent(); });
    // One retry and a one-second limit: each attempt has to time out by itself, which is why the
    // check is repeated and the hub ends up with two requests.
    start(hub.port(), 1, 20, 1);
    tracker(kA);
    ASSERT_TRUE(wait_timed_out());
    EXPECT_EQ(std::vector<std::string>{"A tracker -1 0"}, g_log.get());
    EXPECT_EQ(2u, hub.requests().size());
}

// The wall clock as a test sets it: the machine's moved by a number of seconds.
std::atomic<int64_t> g_wall_step{0};
int stepped_wall_clock(uint32_t* out) {
    // Added in 64 bits, so that a negative step works before the value is narrowed.
    const int64_t now = static_cast<int64_t>(time(nullptr)) + g_wall_step.load();
    *out = static_cast<uint32_t>(now);
    return 0;
}

// The time-out runs on the interval clock: the wall clock set a day ahead
// does not fire it early, set back a day it still fires.
TEST_F(HubClientTest, TheTimeOutIgnoresStepsOfTheWallClock) {
    zs_set_wall_clock(stepped_wall_clock);
    // A destructor puts the clock back even when a failed ASSERT leaves the test early; later
    // tests share the process.
    struct Restore {
        ~Restore() {
            zs_set_wall_clock(nullptr);
            g_wall_step = 0;
        }
    } restore;
    fake_hub::Server hub([](const Request&, int) { return Action::silent(); });
    start(hub.port(), 0, 20, 5);
    tracker(kA);
    // The attempt must be under way before the clock is moved, or its start would already carry
    // the step.
    ASSERT_TRUE(hub.wait_requests(1));
    g_wall_step = 86400;
    on_kernel([] { dk_res_query_timeout_check(); });
    EXPECT_FALSE(g_log.wait(1, 0)) << "a day ahead on the wall clock is no time-out";
    // From a day ahead to a day behind is a step of 172,800 seconds backwards; elapsed time taken
    // from this clock would stay below the 5-second limit for two days.
    g_wall_step = -86400;
    ASSERT_TRUE(wait_timed_out());
    EXPECT_EQ(std::vector<std::string>{"A tracker -1 0"}, g_log.get());
}

TEST_F(HubClientTest, CancelledCallerHearsNothingAndTheQueueGoesOn) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    fake_hub::Server hub([&](const Request& r, int index) {
        // Holds back the answer to A's request until the cancel has been made, so the reply
        // arrives for a caller that is gone.
        if (index == 0) released.wait();
        return Action::reply(tracker_reply(r, 1));
    });
    start(hub.port(), 3, 5000, 50);
    tracker(kA);
    tracker(kB);
    ASSERT_TRUE(hub.wait_requests(1));
    on_kernel([] {
        // The first cancel finds A's query, the second finds nothing left and returns -1.
        EXPECT_EQ(0, dk_res_query_cancel(kA, DK_HUB_TYPE_TRACKER));
        EXPECT_EQ(-1, dk_res_query_cancel(kA, DK_HUB_TYPE_TRACKER));
        EXPECT_EQ(0, dk_res_query_cancel(kA, DK_HUB_TYPE_BT_HUB));  // a hub without client
    });
    release.set_value();
    ASSERT_TRUE(g_log.wait(2));
    // A single peer line: the late reply to A was not turned into peers, for its peer would have
    // been logged in the same words.
    EXPECT_EQ((std::vector<std::string>{"peer AAAAAAAAAAAA003V 1000 0", "B tracker 0 42"}), g_log.get());
}

TEST_F(HubClientTest, HostTableComesFromSettings) {
    zs_settings_set_str("res_query_setting.bt_hub_addr", std::string(100, 'h').c_str());
    start(4000, 3, 5000, 50);
    const DK_HUB_HOST_TABLE* table = dk_hub_get_host_table();
    EXPECT_STREQ("127.0.0.1", table->hosts[3].host);
    EXPECT_EQ(4000, table->hosts[3].port);
    EXPECT_EQ(std::string(63, 'h'), table->hosts[4].host);  // cut to the field
    EXPECT_EQ(3076, table->hosts[4].port);
    // dk_hub_get_host() takes a hub type, while the table above is indexed by slot; the two
    // numbers differ from type 9 on.
    EXPECT_EQ(80, dk_hub_get_host(DK_HUB_TYPE_CDN_HOST_2)->port);
    EXPECT_EQ(nullptr, dk_hub_get_host(5));
    EXPECT_EQ(nullptr, dk_hub_get_client(DK_HUB_TYPE_BT_HUB));
}

// Stopped while a large request is half sent: the reactor thread reads the
// request until the cancel reaches it, so the request goes with the send's
// completion, not before. A start in between leaves that client to the
// completion, which then serves what was queued meanwhile.
TEST_F(HubClientTest, StopMidSendKeepsTheRequestUntilTheSendReturns) {
    SlowReader slow;
    start(slow.port(), 3, 5000, 50);
    // 16 MiB at a kilobyte a millisecond needs over 16 seconds, so the send is far from done when
    // the test stops the clients.
    constexpr uint32_t kLength = 16u << 20;
    on_kernel([] {
        void* block = nullptr;
        ASSERT_EQ(0, zs_malloc(kLength, &block));
        std::memset(block, 'x', kLength);
        // The block passes to the client with the post, and the test does not free it. Its
        // contents need not be a valid command, as SlowReader does not look at them.
        EXPECT_EQ(0, dk_hub_client_post(dk_hub_get_client(DK_HUB_TYPE_TRACKER), DK_HUB_CMD_TRACKER_QUERY,
                                        static_cast<uint8_t*>(block), static_cast<int32_t>(kLength),
                                        reinterpret_cast<dk_hub_any_callback>(on_tracker), kA, 1));
    });
    ASSERT_TRUE(test_support::wait_until([&] { return slow.bytes() >= 64 * 1024; }));
    fake_hub::Server hub([](const Request& r, int) { return Action::reply(tracker_reply(r, 1)); });
    zs_settings_set_int("res_query_setting.tracker_port", hub.port());
    // Stop and start share one kernel call, so the cancelled send's completion cannot be handled
    // between them. The peer and server callbacks are not set again; the peer line expected below
    // shows that they outlast the restart.
    on_kernel([] {
        dk_res_query_uninit();
        ASSERT_EQ(0, dk_res_query_init());
    });
    tracker(kB);
    ASSERT_TRUE(g_log.wait(2));
    EXPECT_EQ((std::vector<std::string>{"peer AAAAAAAAAAAA003V 1000 0", "B tracker 0 42"}), g_log.get());
    // Fewer bytes than the whole request show that the send was really cut off.
    EXPECT_LT(slow.bytes(), kLength);
}

}  // namespace
