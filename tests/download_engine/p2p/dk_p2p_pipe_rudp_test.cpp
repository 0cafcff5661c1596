// Peer data pipe over reliable UDP between two engines on 127.0.0.1: a forked
// child engine seeds a 5 MB file with the fake seeder's protocol on every
// incoming connection. Our pipe reaches it by reliable UDP (its TCP port is
// closed, so the pipe falls back to reliable UDP when the method chooser picks
// TCP), downloads the whole file and the SHA-1 matches; the same over forced
// TCP for comparison.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <string>

#include "engine_peer.h"
#include "kernel/data/dk_data_buffer.h"
#include "kernel/pipes/dk_pipe_interface.h"
#include "p2p/dk_p2p_pipe.h"
#include "p2p/dk_rudp.h"
#include "rudp_socket.h"

namespace {

using rudp_socket::wait_on_kernel;
using rudp_socket::on_kernel;

constexpr uint32_t kFileSize = 5 * 1024 * 1024 + 777;  // a short last unit
constexpr uint32_t kSeed = 11;

engine_peer::Child g_child;

const std::string& test_file() {
    static const std::string file = engine_peer::make_file(kFileSize, kSeed);
    return file;
}

std::string sha1(const std::string& bytes) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
    return std::string(reinterpret_cast<char*>(d), sizeof d);
}

uint32_t unit() { return zs_get_data_unit_size(); }

// The task side: keeps every unit at its place, hands the whole file out as one range.
struct Owner {
    std::string image;
    uint64_t bytes = 0;
    uint32_t bad_units = 0;
    bool handed_out = false;
};
Owner* g_owner = nullptr;

int owner_change(DK_DATA_PIPE* pipe, const zs_range* range, int cancel) {
    return dk_p2p_pipe_change_ranges(pipe, range, cancel);
}
uint64_t owner_size(DK_DATA_PIPE*) { return kFileSize; }
int owner_alloc(DK_DATA_PIPE*, uint8_t** out, uint32_t* length) { return dk_data_buffer_alloc(length, out); }
int owner_free(DK_DATA_PIPE*, uint8_t** slot, uint32_t length) { return dk_data_buffer_free(length, slot); }
int owner_put(DK_DATA_PIPE*, const zs_range* range, uint8_t** slot, uint32_t data_length, uint32_t buffer_length,
              DK_RESOURCE*) {
    const uint64_t pos = uint64_t(range->index) * unit();
    if (pos + data_length > kFileSize) {
        ++g_owner->bad_units;
    } else {
        std::memcpy(&g_owner->image[pos], *slot, data_length);
        g_owner->bytes += data_length;
    }
    return dk_data_buffer_free(buffer_length, slot);
}
int owner_request(DK_DATA_PIPE* pipe) {
    if (g_owner->handed_out) return 0;
    g_owner->handed_out = true;
    zs_range all = {0, static_cast<uint32_t>((kFileSize + unit() - 1) / unit())};
    return dk_p2p_pipe_change_ranges(pipe, &all, 0);
}
const DK_DATA_MANAGER_IF_TABLE kTable = {owner_change, nullptr, nullptr,   owner_size,    nullptr, owner_alloc,
                                         owner_free,   owner_put, nullptr, owner_request, nullptr, nullptr};

int has_task(const uint8_t*) { return 1; }
const DK_P2P_TASK_LOOKUP kLookup = {has_task, nullptr, nullptr, nullptr};

class TwoEngines : public ::testing::Environment {
public:
    void SetUp() override {
        g_child.fork_now();  // still one thread here
        engine_peer::Config cfg{0, -1, kFileSize, kSeed, {}};
        std::memcpy(cfg.peer_id, "FAKEPEER0000003V", 16);
        ASSERT_TRUE(g_child.start(cfg));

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
            ASSERT_EQ(0, dk_broker_udp_side_install());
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
        EXPECT_TRUE(wait_on_kernel([] { return dk_ptl_sockets_open() == 0; }));
        on_kernel([] {
            dk_socket_proxy_uninit();
            dk_data_buffer_uninit();
        });
        zs_async_frame_stop();
        g_child.finish();
    }
};

const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new TwoEngines);

TEST(PeerPipeOverRudp, DownloadsTheWholeFileFromTheOtherEngine) {
    struct Case {
        const char* name;
        uint8_t capability;
        bool closed_tcp;  // announce a closed TCP port
        int32_t kind;     // the connection that carried it
    };
    for (Case c : {Case{"reliable UDP", 0x40, true, DK_PTL_KIND_RUDP}, Case{"forced TCP", 0x04, false, DK_PTL_KIND_TCP}}) {
        SCOPED_TRACE(c.name);
        Owner owner;
        owner.image.assign(kFileSize, '\0');
        g_owner = &owner;
        DK_DATA_MANAGER_IF record{};
        dk_data_manager_if_record_init(&record, DK_IF_KIND_TASK, -1, 0, &kTable);
        DK_RESOURCE* resource = nullptr;
        DK_DATA_PIPE* pipe = nullptr;
        const uint16_t tcp = c.closed_tcp ? engine_peer::free_port(SOCK_STREAM) : g_child.ports().tcp;
        on_kernel([&] {
            uint8_t gcid[20] = {1, 2, 3};
            ASSERT_EQ(0, dk_peer_resource_create(&resource, "FAKEPEER0000003V", gcid, kFileSize, c.capability,
                                                 htonl(INADDR_LOOPBACK), tcp, g_child.ports().udp, 1, 7));
            ASSERT_EQ(0, dk_p2p_pipe_create(nullptr, resource, &pipe, nullptr));
            dk_data_pipe_attach_data_manager(pipe, &record);
            ASSERT_EQ(0, dk_p2p_pipe_open(pipe));
        });
        ASSERT_TRUE(wait_on_kernel([&] { return owner.bytes == kFileSize || pipe->state == DK_PIPE_STATE_FAILED; }));
        on_kernel([&] {
            EXPECT_EQ(DK_PIPE_STATE_DOWNLOADING, pipe->state);
            EXPECT_EQ(c.kind, reinterpret_cast<DK_P2P_PIPE*>(pipe)->conn->kind);
            EXPECT_EQ(1, dk_p2p_pipe_is_unchoked(pipe));
        });
        EXPECT_EQ(kFileSize, owner.bytes);
        EXPECT_EQ(0u, owner.bad_units);
        EXPECT_EQ(sha1(test_file()), sha1(owner.image));
        on_kernel([&] { dk_p2p_pipe_close(pipe); });
        EXPECT_TRUE(wait_on_kernel([] { return dk_p2p_pipe_live_count() == 0; }));
        on_kernel([&] {
            dk_peer_resource_destroy(&resource);
            EXPECT_EQ(0u, dk_rudp_conn_count());
        });
        g_owner = nullptr;
    }
}

}  // namespace
