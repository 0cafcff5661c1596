// Socket reactor through the kernel frame, on loopback TCP only.
#include "platform/zs_reactor.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame_harness.h"
#include "platform/zs_result.h"
#include "platform/zs_socket.h"
#include "platform/zs_thread.h"

namespace {

int count_fds() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count - 1;  // the directory's own descriptor
}

// A connected loopback pair of non-blocking sockets.
struct Pair {
    int client = -1;
    int server = -1;
};

Pair make_pair() {
    Pair pair;
    int listener = -1;
    EXPECT_EQ(0, zs_create_socket(AF_INET, SOCK_STREAM, 0, &listener));
    zs_sockaddr addr = {AF_INET, 0, inet_addr("127.0.0.1")};
    EXPECT_EQ(0, zs_bind(listener, &addr));
    EXPECT_EQ(0, zs_listen(listener, 4));
    EXPECT_EQ(0, zs_getsockname(listener, &addr));
    EXPECT_EQ(0, zs_create_socket(AF_INET, SOCK_STREAM, 0, &pair.client));
    int result = zs_connect(pair.client, &addr);
    EXPECT_TRUE(result == 0 || result == ZS_ERR_WOULD_BLOCK);
    pollfd wait = {listener, POLLIN, 0};
    poll(&wait, 1, 10000);
    zs_sockaddr peer;
    EXPECT_EQ(0, zs_accept(listener, &pair.server, &peer));
    EXPECT_EQ(inet_addr("127.0.0.1"), peer.ip);
    zs_close_socket(listener);
    return pair;
}

zs_device_op sock_op(int fd, uint16_t code, void* para, void* user) {
    zs_device_op op = {};
    op.device_id = static_cast<uint32_t>(fd);
    op.posting_mark = ZS_POSTING_MARK;
    op.device_type = ZS_DEVICE_TCP;
    op.operation_type = code;
    op.para = para;
    op.user_data = user;
    return op;
}

// One echo connection: the client sends 1 MB and reads it back; the server
// echoes in pieces of at most 64 KB.
constexpr uint32_t kEchoBytes = 1 << 20;
constexpr uint32_t kPiece = 64 * 1024;

struct Echo;
struct Side {
    Echo* echo;
    bool server;
};
struct Echo {
    Pair pair;
    std::vector<char> out, back, piece;
    uint32_t echoed = 0;
    int errors = 0;
    bool finished = false;
    Side client_side{this, false}, server_side{this, true};
};

std::mutex g_echo_mutex;
std::condition_variable g_echo_cond;
int g_echo_done = 0;

void post_io(int fd, uint16_t code, char* buffer, uint32_t length, uint32_t one_shot, Side* side);

int echo_callback(zs_device_op* op, int result, int, uint32_t, uint32_t) {
    Side* side = static_cast<Side*>(op->user_data);
    Echo* e = side->echo;
    const zs_sock_io_para* para = static_cast<const zs_sock_io_para*>(op->para);
    if (result != 0) ++e->errors;
    if (!side->server) {
        if (op->operation_type == ZS_OP_RECV) {
            std::lock_guard<std::mutex> lock(g_echo_mutex);
            e->finished = true;
            ++g_echo_done;
            g_echo_cond.notify_all();
        }
        return 0;
    }
    if (result != 0) return 0;
    if (op->operation_type == ZS_OP_RECV) {
        post_io(e->pair.server, ZS_OP_SEND, e->piece.data(), para->done, 0, side);
    } else {
        e->echoed += para->length;
        if (e->echoed < kEchoBytes) post_io(e->pair.server, ZS_OP_RECV, e->piece.data(), kPiece, 1, side);
    }
    return 0;
}

void post_io(int fd, uint16_t code, char* buffer, uint32_t length, uint32_t one_shot, Side* side) {
    zs_sock_io_para para = {buffer, length, 0, one_shot, 0};
    zs_device_op op = sock_op(fd, code, &para, side);
    ASSERT_EQ(0, zs_post_device_op(&op, echo_callback, 1, ZS_FRAME_NO_TIMEOUT, nullptr));
}

TEST(Reactor, HundredPairsEchoOneMegabyteEachAndLeaveNoDescriptor) {
    int before = count_fds();
    ASSERT_EQ(0, zs_async_frame_start(nullptr, nullptr, nullptr, nullptr));
    std::vector<Echo> echoes(100);
    for (size_t i = 0; i < echoes.size(); ++i) {
        Echo& e = echoes[i];
        e.pair = make_pair();
        e.out.resize(kEchoBytes);
        for (uint32_t k = 0; k < kEchoBytes; ++k) e.out[k] = static_cast<char>((k * 131 + i * 7) >> 3);
        e.back.assign(kEchoBytes, 0);
        e.piece.resize(kPiece);
    }
    g_echo_done = 0;
    on_kernel([&] {
        for (Echo& e : echoes) {
            post_io(e.pair.server, ZS_OP_RECV, e.piece.data(), kPiece, 1, &e.server_side);
            post_io(e.pair.client, ZS_OP_RECV, e.back.data(), kEchoBytes, 0, &e.client_side);
            post_io(e.pair.client, ZS_OP_SEND, e.out.data(), kEchoBytes, 0, &e.client_side);
        }
    });
    {
        std::unique_lock<std::mutex> lock(g_echo_mutex);
        ASSERT_TRUE(g_echo_cond.wait_for(lock, std::chrono::seconds(120), [] { return g_echo_done == 100; }));
    }
    for (Echo& e : echoes) {
        EXPECT_EQ(0, e.errors);
        EXPECT_EQ(kEchoBytes, e.echoed);
        EXPECT_TRUE(e.out == e.back);
    }
    on_kernel([&] {
        for (Echo& e : echoes) {
            uint32_t count = 9;
            EXPECT_EQ(0, zs_get_socket_pending_op_count(e.pair.client, ZS_DEVICE_TCP, &count));
            EXPECT_EQ(0u, count);
        }
    });
    for (Echo& e : echoes) {
        zs_close_socket(e.pair.client);
        zs_close_socket(e.pair.server);
    }
    ASSERT_EQ(0, zs_async_frame_stop());
    EXPECT_EQ(before, count_fds());
}

class ReactorPair : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        pair = make_pair();
    }
    void TearDown() override {
        if (pair.client >= 0) zs_close_socket(pair.client);
        if (pair.server >= 0) zs_close_socket(pair.server);
        FrameTest::TearDown();
    }
    void post(int fd, uint16_t code, char* buffer, uint32_t length, uint32_t timeout, uint32_t* id = nullptr,
              uint32_t one_shot = 0) {
        zs_sock_io_para para = {buffer, length, 0, one_shot, 0};
        zs_device_op op = sock_op(fd, code, &para, &rec);
        ASSERT_EQ(0, zs_post_device_op(&op, Recorder::callback, 1, timeout, id));
    }
    Pair pair;
    Recorder rec;
    char buffer[256] = {};
};

TEST_F(ReactorPair, DataAlreadyThereAndReceivesInPostingOrder) {
    uint32_t sent = 0;
    ASSERT_EQ(0, zs_send(pair.client, "abcdef", 6, &sent));
    char second[3] = {};
    on_kernel([&] {
        post(pair.server, ZS_OP_RECV, buffer, 3, ZS_FRAME_NO_TIMEOUT);
        post(pair.server, ZS_OP_RECV, second, 3, ZS_FRAME_NO_TIMEOUT);
    });
    ASSERT_TRUE(rec.wait_for(2));
    EXPECT_EQ(0, std::memcmp(buffer, "abc", 3));
    EXPECT_EQ(0, std::memcmp(second, "def", 3));
    for (const Delivery& d : rec.deliveries()) EXPECT_EQ(0, d.result);
}

// Receives of data already waiting on a socket the reactor holds nothing of
// finish on the kernel thread: they count as pending until delivered, in
// posting order, and a cancel or a device cancel before the delivery turns
// them into cancels.
TEST_F(ReactorPair, WaitingDataIsReceivedOnTheKernelThreadAndStillCancellable) {
    uint32_t sent = 0;
    ASSERT_EQ(0, zs_send(pair.client, "abcdefghijkl", 12, &sent));
    ASSERT_EQ(12u, sent);
    pollfd wait = {pair.server, POLLIN, 0};
    ASSERT_EQ(1, poll(&wait, 1, 10000));
    char second[3] = {}, third[3] = {}, fourth[3] = {};
    on_kernel([&] {
        uint32_t first_id = 0;
        post(pair.server, ZS_OP_RECV, buffer, 3, ZS_FRAME_NO_TIMEOUT, &first_id);
        post(pair.server, ZS_OP_RECV, second, 3, ZS_FRAME_NO_TIMEOUT);
        post(pair.server, ZS_OP_RECV, third, 3, ZS_FRAME_NO_TIMEOUT);
        uint32_t count = 0;
        EXPECT_EQ(0, zs_get_socket_pending_op_count(pair.server, ZS_DEVICE_TCP, &count));  // runs the posts
        EXPECT_EQ(3u, count);
        EXPECT_FALSE(zs_reactor_holds_socket(pair.server));
        ASSERT_EQ(0, zs_cancel_message(first_id));
    });
    ASSERT_TRUE(rec.wait_for(3));
    on_kernel([&] {
        post(pair.server, ZS_OP_RECV, fourth, 3, ZS_FRAME_NO_TIMEOUT);
        ASSERT_EQ(0, zs_cancel_device_ops(pair.server, ZS_DEVICE_TCP));
    });
    ASSERT_TRUE(rec.wait_for(4));
    auto got = rec.deliveries();
    ASSERT_EQ(4u, got.size());
    const int results[] = {-2, 0, 0, -2};
    const uint16_t pending[] = {2, 1, 0, 0};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(results[i], got[i].result) << i;
        EXPECT_EQ(pending[i], got[i].pending_op_count) << i;
    }
    EXPECT_EQ(0, std::memcmp(buffer, "abc", 3));
    EXPECT_EQ(0, std::memcmp(second, "def", 3));
    EXPECT_EQ(0, std::memcmp(third, "ghi", 3));
    on_kernel([&] {
        uint32_t count = 9;
        EXPECT_EQ(0, zs_get_socket_pending_op_count(pair.server, ZS_DEVICE_TCP, &count));
        EXPECT_EQ(0u, count);
    });
}

TEST_F(ReactorPair, PendingCountCancelAndTimeout) {
    uint32_t id = 0;
    on_kernel([&] {
        post(pair.server, ZS_OP_RECV, buffer, 10, ZS_FRAME_NO_TIMEOUT, &id);
        uint32_t count = 0;
        EXPECT_EQ(0, zs_get_socket_pending_op_count(pair.server, ZS_DEVICE_TCP, &count));
        EXPECT_EQ(1u, count);
    });
    zs_sleep(50);  // let the reactor queue it
    on_kernel([&] { ASSERT_EQ(0, zs_cancel_message(id)); });
    ASSERT_TRUE(rec.wait_for(1));
    on_kernel([&] { post(pair.server, ZS_OP_RECV, buffer, 10, 200); });  // data never comes
    ASSERT_TRUE(rec.wait_for(2));
    zs_sleep(100);
    auto got = rec.deliveries();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(-2, got[0].result);
    EXPECT_EQ(-1, got[1].result);
    on_kernel([&] {
        uint32_t count = 9;
        EXPECT_EQ(0, zs_get_socket_pending_op_count(pair.server, ZS_DEVICE_TCP, &count));
        EXPECT_EQ(0u, count);
    });
}

TEST_F(ReactorPair, PartialAndOneShotReceives) {
    uint32_t sent = 0;
    ASSERT_EQ(0, zs_send(pair.client, "0123456789", 10, &sent));
    on_kernel([&] { post(pair.server, ZS_OP_RECV, buffer, 100, ZS_FRAME_NO_TIMEOUT, nullptr, 1); });
    ASSERT_TRUE(rec.wait_for(1));
    EXPECT_EQ(0, rec.deliveries()[0].result);
    EXPECT_EQ(0, std::memcmp(buffer, "0123456789", 10));
    // A full receive of 20 bytes waits for the rest after the first 10.
    on_kernel([&] { post(pair.server, ZS_OP_RECV, buffer, 20, ZS_FRAME_NO_TIMEOUT); });
    ASSERT_EQ(0, zs_send(pair.client, "ABCDEFGHIJ", 10, &sent));
    zs_sleep(100);
    EXPECT_EQ(1u, rec.deliveries().size());
    ASSERT_EQ(0, zs_send(pair.client, "KLMNOPQRST", 10, &sent));
    ASSERT_TRUE(rec.wait_for(2));
    EXPECT_EQ(0, std::memcmp(buffer, "ABCDEFGHIJKLMNOPQRST", 20));
}

bool closed_result(int result) { return result == ZS_ERR_PEER_CLOSED || result == ECONNRESET || result == EPIPE; }

TEST_F(ReactorPair, PeerCloseEndsWaitingReceiveAndSend) {
    // The client never reads, so a large send waits on a full window.
    std::vector<char> big(16 << 20, 'x');
    on_kernel([&] {
        post(pair.server, ZS_OP_RECV, buffer, 10, ZS_FRAME_NO_TIMEOUT);
        zs_sock_io_para para = {big.data(), static_cast<uint32_t>(big.size()), 0, 0, 0};
        zs_device_op op = sock_op(pair.server, ZS_OP_SEND, &para, &rec);
        ASSERT_EQ(0, zs_post_device_op(&op, Recorder::callback, 1, ZS_FRAME_NO_TIMEOUT, nullptr));
    });
    zs_sleep(100);
    EXPECT_TRUE(rec.deliveries().empty());
    zs_close_socket(pair.client);
    pair.client = -1;
    ASSERT_TRUE(rec.wait_for(2));
    for (const Delivery& d : rec.deliveries()) EXPECT_TRUE(closed_result(d.result)) << d.result;
}

TEST_F(ReactorPair, OrderlyCloseGivesPeerClosed) {
    on_kernel([&] { post(pair.client, ZS_OP_RECV, buffer, 10, ZS_FRAME_NO_TIMEOUT); });
    zs_sleep(50);
    shutdown(pair.server, SHUT_WR);
    ASSERT_TRUE(rec.wait_for(1));
    EXPECT_EQ(ZS_ERR_PEER_CLOSED, rec.deliveries()[0].result);
}

TEST_F(ReactorPair, CancelDeviceOpsCancelsBothSides) {
    std::vector<char> big(16 << 20, 'y');
    on_kernel([&] {
        post(pair.server, ZS_OP_RECV, buffer, 10, ZS_FRAME_NO_TIMEOUT);
        zs_sock_io_para para = {big.data(), static_cast<uint32_t>(big.size()), 0, 0, 0};
        zs_device_op op = sock_op(pair.server, ZS_OP_SEND, &para, &rec);
        ASSERT_EQ(0, zs_post_device_op(&op, Recorder::callback, 1, ZS_FRAME_NO_TIMEOUT, nullptr));
    });
    zs_sleep(100);
    on_kernel([&] { ASSERT_EQ(0, zs_cancel_device_ops(pair.server, ZS_DEVICE_TCP)); });
    ASSERT_TRUE(rec.wait_for(2));
    zs_sleep(100);
    auto got = rec.deliveries();
    ASSERT_EQ(2u, got.size());
    for (const Delivery& d : got) EXPECT_EQ(-2, d.result);
}

}  // namespace
