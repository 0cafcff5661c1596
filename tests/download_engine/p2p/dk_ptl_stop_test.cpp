// The kernel stops while a peer connection still has a send out: the peer
// reads nothing, so the send waits on a full socket buffer (or, under an upload
// limit, in the limiter's queue) when the frame's stop handler closes the
// connection, the transport and the socket proxy. The send's buffer (too large
// for the arena, so the leak check sees it) must go with the operation that is
// dropped unanswered.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "kernel/pipes/dk_socket_proxy.h"
#include "kernel/pipes/dk_speed_limiter.h"
#include "p2p/dk_ptl_transport.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"

using test_support::on_kernel;
using test_support::wait_on_kernel;

namespace {

DK_PTL_CONN* g_conn = nullptr;
std::atomic<int> g_connected{0};
std::atomic<int> g_sent{0};

void on_connected(DK_PTL_CONN*, int result, uint32_t) { g_connected = result == 0 ? 1 : -1; }
void on_sent(DK_PTL_CONN*, int, uint32_t) { ++g_sent; }
void ignore(DK_PTL_CONN*, int, uint32_t) {}
const DK_PTL_EVENTS kEvents = {{on_connected, on_sent, ignore, ignore, ignore, ignore}};

// What the kernel's stop does with the peer side: the connection is closed
// (its operations are cancelled), the transport and the socket proxy go.
int stop_modules(void*) {
    EXPECT_EQ(dk_ptl_close(g_conn), DK_PTL_ERR_CLOSE_DEFERRED);  // the send is still out
    dk_ptl_uninit();
    dk_socket_proxy_uninit();
    return 0;
}

constexpr uint32_t kSendBytes = 64u << 20;  // far more than both socket buffers hold

struct Case {
    const char* name;
    uint32_t upload_limit;  // bytes per second; 0: none
};

class PtlStop : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(zs_memory_init(), 0);
        ASSERT_EQ(zs_settings_init(), 0);
        ASSERT_EQ(zs_range_init(), 0);
        zs_settings_set_int("ptl_setting.tcp_port", 0);
        zs_settings_set_int("ptl_setting.udp_port", 0);
    }
};

TEST_P(PtlStop, ASendStillOutWhenTheKernelStopsIsFreedWithItsOperation) {
    const Case& c = GetParam();
    g_connected = 0;
    g_sent = 0;
    ASSERT_EQ(zs_async_frame_start(nullptr, nullptr, stop_modules, nullptr), 0);
    on_kernel([&] {
        EXPECT_EQ(dk_socket_proxy_init(), 0);
        EXPECT_EQ(dk_ptl_init(), 0);
        if (c.upload_limit) dk_speed_limit_set_limits(UINT32_MAX, c.upload_limit);
    });

    // A peer that accepts and never reads.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    ASSERT_EQ(listen(listener, 1), 0);

    on_kernel([&] {
        ASSERT_EQ(dk_ptl_conn_create(&g_conn, nullptr, &kEvents), 0);
        ASSERT_EQ(dk_ptl_connect(g_conn, 0x04, "FAKEPEER0000003V", htonl(INADDR_LOOPBACK), ntohs(a.sin_port), 0),
                  0);
    });
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(wait_on_kernel([] { return g_connected != 0; }));
    ASSERT_EQ(g_connected, 1);

    on_kernel([&] {
        void* block = nullptr;
        ASSERT_EQ(zs_malloc(kSendBytes, &block), 0);
        ASSERT_NE(block, nullptr);
        std::memset(block, 'x', kSendBytes);
        ASSERT_EQ(dk_ptl_send(g_conn, static_cast<uint8_t*>(block), kSendBytes), 0);
    });
    int queued = 0;
    if (c.upload_limit == 0) {
        // The send is out once bytes reach the peer; it cannot finish while the
        // peer reads nothing.
        ASSERT_TRUE(wait_on_kernel([&] {
            ioctl(peer, FIONREAD, &queued);
            return queued > 0;
        }));
    }
    EXPECT_EQ(g_sent, 0);

    zs_async_frame_stop();  // the stop handler closes the transport; the send never comes back
    EXPECT_EQ(g_sent, 0);
    if (c.upload_limit != 0) {
        ioctl(peer, FIONREAD, &queued);
        EXPECT_EQ(queued, 0);  // it never left the limiter
    }
    // The thread is gone: the owner drops the socket record the drain would have freed.
    ASSERT_NE(g_conn->impl, nullptr);
    dk_ptl_conn_discard(g_conn);
    EXPECT_EQ(g_conn->impl, nullptr);
    dk_ptl_conn_free(&g_conn);
    close(peer);
    close(listener);
}

INSTANTIATE_TEST_SUITE_P(Where, PtlStop,
                         ::testing::Values(Case{"OnAFullSocket", 0}, Case{"HeldByTheUploadLimit", 1000}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
