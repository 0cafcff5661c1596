// Peer data pipe against the fake seeder on 127.0.0.1. The pipe's owner is a
// small fake data manager that checks every unit against the file (as the data
// side's block check would), charges a bad one to the resource that sent it,
// and hands the whole file out as one range on the first request.
#include "p2p/dk_p2p_pipe.h"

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

#include "fake_peer.h"
#include "kernel/data/dk_data_buffer.h"
#include "kernel/pipes/dk_pipe_interface.h"
#include "kernel/pipes/dk_socket_proxy.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_memory.h"
#include "platform/zs_platform.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

using fake_peer::FakePeer;
using fake_peer::Misbehave;
using test_support::on_kernel;
using test_support::wait_on_kernel;

namespace {

std::string sha1(const std::string& bytes) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
    return std::string(reinterpret_cast<char*>(d), sizeof d);
}

const std::string& test_file() {
    static const std::string file = [] {
        std::string s(20 * 1024 * 1024 + 1234, '\0');  // a short last unit
        std::mt19937 rng(7);
        for (char& c : s) c = static_cast<char>(rng());
        return s;
    }();
    return file;
}

uint32_t unit() { return zs_get_data_unit_size(); }

struct FakeOwner {
    const std::string* file = nullptr;
    std::string image;
    uint64_t bytes = 0;
    uint32_t bad_units = 0;
    uint32_t max_in_flight = 0;
    bool handed_out = false;
    DK_RESOURCE* charged = nullptr;  // resource of the last bad unit
};
FakeOwner* g_owner = nullptr;

int fake_change(DK_DATA_PIPE* pipe, const zs_range* range, int cancel) {
    return dk_p2p_pipe_change_ranges(pipe, range, cancel);
}
uint64_t fake_size(DK_DATA_PIPE*) { return g_owner->file->size(); }
int fake_alloc(DK_DATA_PIPE*, uint8_t** out, uint32_t* length) { return dk_data_buffer_alloc(length, out); }
int fake_free(DK_DATA_PIPE*, uint8_t** slot, uint32_t length) { return dk_data_buffer_free(length, slot); }
int fake_put(DK_DATA_PIPE* pipe, const zs_range* range, uint8_t** slot, uint32_t data_length,
             uint32_t buffer_length, DK_RESOURCE* resource) {
    const uint64_t pos = uint64_t(range->index) * unit();
    if (g_owner->file->compare(pos, data_length, reinterpret_cast<const char*>(*slot), data_length) != 0) {
        // What the block check does with a bad block: charge its sender.
        ++g_owner->bad_units;
        g_owner->charged = resource;
        dk_resource_inc_retry_count(resource);
    } else {
        std::memcpy(&g_owner->image[pos], *slot, data_length);
        g_owner->bytes += data_length;
    }
    uint32_t in_flight = dk_p2p_pipe_requests_in_flight(pipe);
    if (in_flight > g_owner->max_in_flight) g_owner->max_in_flight = in_flight;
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

int has_task(const uint8_t*) { return 1; }
const DK_P2P_TASK_LOOKUP kLookup = {has_task, nullptr, nullptr, nullptr};

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(zs_memory_init(), 0);
        ASSERT_EQ(zs_settings_init(), 0);
        ASSERT_EQ(zs_range_init(), 0);
        zs_set_peerid("0123456789AB003V", 16);
        zs_settings_set_int("ptl_setting.tcp_port", 0);  // a port the system picks
        zs_settings_set_int("ptl_setting.udp_port", 0);  // a port the system picks
        ASSERT_EQ(zs_async_frame_start(nullptr, nullptr, nullptr, nullptr), 0);
        on_kernel([] {
            EXPECT_EQ(dk_data_buffer_init(), 0);
            EXPECT_EQ(dk_socket_proxy_init(), 0);
            EXPECT_EQ(dk_ptl_init(), 0);
            EXPECT_EQ(dk_p2p_init(), 0);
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
            dk_socket_proxy_uninit();
            dk_data_buffer_uninit();
        });
        zs_async_frame_stop();
    }
};

const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

class PeerPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner_.file = &test_file();
        owner_.image.assign(test_file().size(), '\0');
        g_owner = &owner_;
        dk_data_manager_if_record_init(&record_, DK_IF_KIND_TASK, -1, 0, &kTable);
    }
    void TearDown() override {
        close_pipe();
        EXPECT_TRUE(wait_on_kernel([] { return dk_p2p_pipe_live_count() == 0; }));
        on_kernel([this] {
            if (resource_) dk_peer_resource_destroy(&resource_);
        });
        g_owner = nullptr;
    }

    void start(FakePeer& peer) {
        on_kernel([&] {
            uint8_t gcid[20] = {1, 2, 3};
            ASSERT_EQ(dk_peer_resource_create(&resource_, "FAKEPEER0000003V", gcid, test_file().size(), 0x04,
                                              htonl(INADDR_LOOPBACK), peer.port(), 0, 1, 7),
                      0);
            ASSERT_EQ(dk_p2p_pipe_create(nullptr, resource_, &pipe_, nullptr), 0);
            dk_data_pipe_attach_data_manager(pipe_, &record_);
            ASSERT_EQ(dk_p2p_pipe_open(pipe_), 0);
        });
    }
    void close_pipe() {
        if (!pipe_) return;
        on_kernel([this] { dk_p2p_pipe_close(pipe_); });
        pipe_ = nullptr;
    }
    uint32_t state() {
        uint32_t s = 0;
        on_kernel([&] { s = pipe_->state; });
        return s;
    }

    FakeOwner owner_;
    DK_DATA_MANAGER_IF record_{};
    DK_RESOURCE* resource_ = nullptr;
    DK_DATA_PIPE* pipe_ = nullptr;
};

TEST_F(PeerPipeTest, DownloadsWholeFileWithAtMostTwelveRequestsInFlight) {
    FakePeer peer(test_file(), {});
    start(peer);
    ASSERT_TRUE(wait_on_kernel([&] { return owner_.bytes == test_file().size() || pipe_->state == 5; }));
    EXPECT_EQ(state(), DK_PIPE_STATE_DOWNLOADING);
    EXPECT_EQ(owner_.bytes, test_file().size());
    EXPECT_EQ(sha1(owner_.image), sha1(test_file()));
    EXPECT_EQ(owner_.bad_units, 0u);
    EXPECT_TRUE(peer.got_handshake());
    EXPECT_EQ(peer.requests(), (test_file().size() + unit() - 1) / unit());
    // The peer lets requests pile up before answering: they are pipelined, never past the limit.
    EXPECT_LE(peer.max_waiting(), DK_P2P_MAX_REQUESTS);
    EXPECT_GE(peer.max_waiting(), 2u);
    EXPECT_LE(owner_.max_in_flight, DK_P2P_MAX_REQUESTS);
    int unchoked = 0;
    on_kernel([&] { unchoked = dk_p2p_pipe_is_unchoked(pipe_); });
    EXPECT_EQ(unchoked, 1);
}

TEST_F(PeerPipeTest, WrongDataIsChargedToThePeerThatSentIt) {
    fake_peer::Options o;
    o.mode = Misbehave::wrong_data;
    o.bad_unit = 5;
    FakePeer peer(test_file(), o);
    start(peer);
    ASSERT_TRUE(wait_on_kernel([&] { return owner_.bad_units > 0 || pipe_->state == 5; }));
    on_kernel([&] {
        EXPECT_EQ(owner_.bad_units, 1u);
        EXPECT_EQ(owner_.charged, resource_);
        EXPECT_EQ(resource_->retry_count, 1u);
    });
    close_pipe();  // what the connection manager does with a peer that delivered bad data
    EXPECT_TRUE(wait_on_kernel([&] { return peer.closed_by_client(); }));
}

TEST_F(PeerPipeTest, ChokeStopsRequestsAndTheClosedPipeGoesCleanly) {
    fake_peer::Options o;
    o.mode = Misbehave::choke;
    o.after_units = 30;
    FakePeer peer(test_file(), o);
    start(peer);
    ASSERT_TRUE(wait_on_kernel([&] { return owner_.bytes >= 30u * unit() && pipe_->state == 3; }));
    on_kernel([&] {
        EXPECT_EQ(dk_p2p_pipe_requests_in_flight(pipe_), 0u);
        zs_range downloading = {0, 0};
        dk_data_pipe_get_downloading_range(pipe_, &downloading);
        EXPECT_EQ(downloading.num, 0u);
    });
    // Requests queued before the choke may still leave; after that, none.
    ASSERT_TRUE(wait_on_kernel([&] {
        DK_P2P_PIPE_IO* io = reinterpret_cast<DK_P2P_PIPE*>(pipe_)->io;
        for (const zs_list& list : io->send_queue)
            if (zs_list_size(&list) > 0) return false;
        return io->sending == nullptr;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint32_t asked = peer.requests();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(peer.requests(), asked);
    EXPECT_EQ(state(), DK_PIPE_STATE_WAITING);
    int32_t phase = 0;
    on_kernel([&] { phase = reinterpret_cast<DK_P2P_PIPE*>(pipe_)->state; });
    EXPECT_STREQ("CHOKED", dk_p2p_state_name(phase));  // not back in the handshake
    close_pipe();
    EXPECT_TRUE(wait_on_kernel([&] { return peer.closed_by_client(); }));
}

// A peer that breaks the protocol fails the pipe (state 5, the code on the
// resource); the connect manager then closes it.
TEST_F(PeerPipeTest, MisbehavingPeersFailThePipe) {
    struct Case {
        Misbehave mode;
        uint32_t code;
    };
    for (Case c : {Case{Misbehave::too_large, 0xFFFFFFFFu}, Case{Misbehave::stall, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        owner_ = FakeOwner{};
        owner_.file = &test_file();
        owner_.image.assign(test_file().size(), '\0');
        fake_peer::Options o;
        o.mode = c.mode;
        o.after_units = 20;
        FakePeer peer(test_file(), o);
        start(peer);
        // A stalled peer is noticed by the receive time-out of the socket proxy.
        ASSERT_TRUE(wait_on_kernel([&] { return pipe_->state == DK_PIPE_STATE_FAILED; }));
        on_kernel([&] {
            EXPECT_EQ(resource_->last_error, c.code);
            EXPECT_EQ(owner_.bytes, 20u * unit());
        });
        close_pipe();
        EXPECT_TRUE(wait_on_kernel([] { return dk_p2p_pipe_live_count() == 0; }));
        EXPECT_TRUE(wait_on_kernel([&] { return peer.closed_by_client(); }));
        on_kernel([this] { dk_peer_resource_destroy(&resource_); });
    }
}

TEST_F(PeerPipeTest, RefusedConnectFailsWithTheTcpCode) {
    on_kernel([&] {
        uint8_t gcid[20] = {9};
        ASSERT_EQ(dk_peer_resource_create(&resource_, "FAKEPEER0000003V", gcid, 100, 0x04, htonl(INADDR_LOOPBACK),
                                          test_support::free_port(), 0, 1, 7),
                  0);
        ASSERT_EQ(dk_p2p_pipe_create(nullptr, resource_, &pipe_, nullptr), 0);
        dk_data_pipe_attach_data_manager(pipe_, &record_);
        ASSERT_EQ(dk_p2p_pipe_open(pipe_), 0);
    });
    ASSERT_TRUE(wait_on_kernel([&] { return pipe_->state == DK_PIPE_STATE_FAILED; }));
    on_kernel([&] { EXPECT_EQ(resource_->last_error, static_cast<uint32_t>(DK_PTL_ERR_TCP_CONNECT)); });
}

// Known vectors of the peer key, computed by hand from the hash's definition.
TEST(PeerResource, HashEqualityAndKinds) {
    uint32_t h = 0;
    EXPECT_EQ(dk_peer_resource_hash("0123456789AB003V", 15, 0, 0, &h), -1);
    ASSERT_EQ(dk_peer_resource_hash("0123456789AB003V", 16, 0x0100007F, 1080, &h), 0);
    // Independent ELF hash over the same bytes, signed chars included.
    auto elf = [](const std::string& bytes) {
        uint32_t x = 0;
        for (char c : bytes) {
            x = (x << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
            uint32_t g = x & 0xF0000000u;
            if (g) x ^= g >> 24;
            x &= ~g;
        }
        return x & 0x7FFFFFFFu;
    };
    EXPECT_EQ(h, elf(std::string("0123456789AB003V") + std::string("\x7F\x00\x00\x01", 4) + "\x38\x04"));
    ASSERT_EQ(dk_peer_resource_hash("0123456789AB003V", 16, 0xC8C8C8C8u, 0xFFFF, &h), 0);
    EXPECT_EQ(h, elf(std::string("0123456789AB003V") + "\xC8\xC8\xC8\xC8\xFF\xFF"));

    on_kernel([] {
        uint8_t gcid[20] = {1};
        DK_RESOURCE *a = nullptr, *b = nullptr;
        ASSERT_EQ(dk_peer_resource_create(&a, "abcdef0123456789", gcid, 10, 0x10, 1, 2, 3, 4, 7), 0);
        ASSERT_EQ(dk_peer_resource_create(&b, "ABCDEF0123456789", gcid, 10, 0x00, 5, 6, 7, 8, 2), 0);
        EXPECT_EQ(dk_peer_resource_equal(a, b), 1);
        EXPECT_EQ(dk_peer_resource_is_cdn(a), 1);
        EXPECT_EQ(dk_peer_resource_is_cdn(b), 0);
        EXPECT_EQ(dk_peer_resource_update(a, b), 1);
        EXPECT_EQ(dk_peer_resource_get_capability(a), 0);
        EXPECT_EQ(dk_peer_resource_get_level(a), 8);
        EXPECT_EQ(dk_peer_resource_get_from(a), 7);  // the source kind stays
        DK_RESOURCE other;
        dk_resource_init(&other, DK_RESOURCE_HTTP);
        EXPECT_EQ(dk_peer_resource_equal(a, &other), -1);
        EXPECT_EQ(dk_peer_resource_get_from(&other), 5);
        DK_RESOURCE* slot = &other;
        EXPECT_EQ(dk_peer_resource_destroy(&slot), -1);
        dk_peer_resource_destroy(&a);
        dk_peer_resource_destroy(&b);
        EXPECT_EQ(a, nullptr);
    });
}

}  // namespace
