// The whole engine on loopback: the peer and hub layer installed onto the
// kernel with dk_p2p_layer_install, then tasks through the public dk_ calls.
// Fake hubs (shub, phub, tracker) answer with the test's own encoder, nginx
// instances serve the origin and its mirrors, fake seeders serve the peers.
// The file's ids and block hashes come from OpenSSL, not from the engine.
#include "p2p/dk_p2p_layer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_hub.h"
#include "fake_peer.h"
#include "kernel/sources/dk_connect_manager.h"
#include "kernel/data/dk_data_manager.h"
#include "kernel/dk_interface.h"
#include "kernel/dk_modules.h"
#include "kernel/sources/dk_server_resource.h"
#include "kernel/task/dk_task.h"
#include "kernel/task/dk_task_manager.h"
#include "p2p/dk_cdn_query.h"
#include "p2p/dk_hub_client.h"
#include "p2p/dk_p2p_pipe.h"
#include "p2p/dk_ptl_transport.h"
#include "p2p/dk_reporter.h"
#include "p2p/dk_res_query_policy.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_dns.h"
#include "platform/zs_settings.h"
#include "support/kernel_loop.h"
#include "support/kernel_task.h"
#include "support/test_servers.h"

namespace fs = std::filesystem;
using fake_hub::Action;
using fake_hub::Bytes;
using fake_hub::Request;
using fake_hub::Writer;

namespace {

using test_support::on_kernel;

constexpr uint32_t kBlockSize = 262144;

Bytes sha1(const void* data, size_t n) {
    Bytes out(SHA_DIGEST_LENGTH);
    SHA1(static_cast<const unsigned char*>(data), n, out.data());
    return out;
}
std::string hex(const Bytes& b) {
    std::string s;
    char two[3];
    for (uint8_t c : b) {
        std::snprintf(two, sizeof two, "%02x", c);
        s += two;
    }
    return s;
}
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The file's identity as a hub knows it: block digests, gcid over them, cid
// over three 20,480-byte samples (start, a third in, end).
struct FileIds {
    Bytes cid, gcid, hashes;
};
FileIds ids_of(const std::string& content) {
    FileIds ids;
    for (size_t at = 0; at < content.size(); at += kBlockSize) {
        Bytes d = sha1(content.data() + at, std::min<size_t>(kBlockSize, content.size() - at));
        ids.hashes.insert(ids.hashes.end(), d.begin(), d.end());
    }
    ids.gcid = sha1(ids.hashes.data(), ids.hashes.size());
    const size_t n = 20480, size = content.size();
    std::string samples = content.substr(0, n) + content.substr(size / 3, n) + content.substr(size - n, n);
    ids.cid = sha1(samples.data(), samples.size());
    return ids;
}

// ---- hub replies ----

uint32_t sequence_of(const Bytes& plain) { return plain.size() >= 8 ? fake_hub::le32(plain.data() + 4) : 0; }
uint32_t command_of(const Bytes& plain) {
    if (plain.size() < 13) return 0;
    if (fake_hub::le32(plain.data()) == 54) return plain.size() >= 20 ? (plain[18] | plain[19] << 8) : 0;
    return plain[12];
}

// Shub 2002: found, with the ids, the hash list and origin mirrors.
std::string shub_found(uint32_t seq, uint64_t size, const FileIds& ids, const std::vector<std::string>& mirrors) {
    Writer w;
    w.u8(1).u64(size).str(ids.cid).u64(0).u32(static_cast<uint32_t>(mirrors.size()));
    for (const std::string& url : mirrors) {
        Writer e;
        e.str(url).str(std::string()).raw(std::string(22, '\0')).u8(1);
        w.str(e.out);
    }
    w.u8(0).str(ids.gcid).u32(kBlockSize).u32(3).u8(0).str(ids.hashes).u32(0);
    w.u32(0).u32(0).u32(0).u32(0).u32(0).u8(0).u32(0).u8(0).u8(0).u8(0).u8(0).u8(0).str(std::string()).u32(0).u8(0)
        .u8(0);
    return fake_hub::http_reply(fake_hub::encrypt(fake_hub::v54(seq, 2002, w.out)));
}

struct Peer {
    std::string id;  // 16 characters
    uint16_t port;
};
void put_ip(Writer& w) {
    const uint8_t loopback[4] = {127, 0, 0, 1};  // network order on the wire
    w.raw(loopback, 4);
}

// Phub 60 with its peers (capability 0: plain TCP to the peer).
std::string phub_reply(uint32_t seq, uint64_t size, const FileIds& ids, const std::vector<Peer>& peers) {
    Writer w;
    w.u8(0).str(ids.cid).u64(size).str(ids.gcid).u8(0).u32(static_cast<uint32_t>(peers.size()));
    for (const Peer& p : peers) {
        Writer e;
        e.str(p.id).u32(0);
        put_ip(e);
        e.u16(p.port).u16(0).u8(1).u8(0).u32(0);
        w.str(e.out);
    }
    w.u32(0).u16(0);
    return fake_hub::http_reply(fake_hub::encrypt(fake_hub::v65(seq, 60, w.out)));
}

// Tracker 236 with 34-byte peer entries.
std::string tracker_reply(uint32_t seq, const std::vector<Peer>& peers) {
    Writer w;
    w.u8(0).u32(static_cast<uint32_t>(peers.size()));
    for (const Peer& p : peers) {
        w.str(p.id);
        put_ip(w);
        w.u16(p.port).u16(0).u8(1).u8(0).u32(0);
    }
    w.u32(0).u32(7).u16(0);
    return fake_hub::http_reply(fake_hub::encrypt(fake_hub::v65(seq, 236, w.out)));
}

// ---- the kernel thread ----

// The task's query states (shub, phub, tracker); all 0xFF when the task is gone.
struct QueryStates {
    uint32_t shub = 0xFF, phub = 0xFF, tracker = 0xFF;
};
QueryStates query_states(uint32_t id) {
    QueryStates q;
    on_kernel([&] {
        DK_TASK* task = nullptr;
        if (dk_task_manager_find_task(id, &task) != 0 || !task) return;
        q = {task->shub_state, task->phub_state, task->tracker_state};
    });
    return q;
}

// Requests a served nginx access log shows for a path, and how many were 206.
struct Served {
    int requests = 0, partial = 0;
    uint64_t bytes = 0;
};
Served served(const std::string& log) {
    Served s;
    std::istringstream in(read_all(log));
    std::string line;
    while (std::getline(in, line)) {
        const size_t q2 = line.find('"', line.find('"') + 1);
        if (q2 == std::string::npos) continue;
        std::istringstream tail(line.substr(q2 + 1));
        unsigned status = 0;
        unsigned long long bytes = 0;
        tail >> status >> bytes;
        ++s.requests;
        if (status == 206) ++s.partial;
        s.bytes += bytes;
    }
    return s;
}

class P2pEngine : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = test_support::make_temp_dir("p2pe2e");
        out_ = work_ + "/out";
        fs::create_directories(out_);
        dead_port_ = test_support::free_port();
        ASSERT_EQ(0, zs_settings_init());  // the kernel keeps a table that exists already
        // Every host the engine may ask is on loopback; those a test does not
        // serve point at a port where nothing listens.
        for (const char* hub : {"shub", "phub", "partner_cdn", "tracker", "bt_hub", "cdn_manager", "cdn_host1",
                                "cdn_host2"})
            set_hub(hub, dead_port_);
        for (const char* host : {"stat", "shub", "stat_hub"}) {
            zs_settings_set_str((std::string("reporter_setting.") + host + "_addr").c_str(), "127.0.0.1");
            zs_settings_set_int((std::string("reporter_setting.") + host + "_port").c_str(), dead_port_);
        }
        zs_settings_set_str("p2p_setting.net_server_addr", "127.0.0.1");
        zs_settings_set_int("p2p_setting.net_server_port", dead_port_);
        zs_settings_set_int("ptl_setting.tcp_port", 0);  // any free port on this machine
        zs_settings_set_int("ptl_setting.udp_port", 0);
        ASSERT_EQ(0, dk_p2p_layer_install());
    }
    void TearDown() override {
        if (dk_is_running()) dk_uninit();
        // Every peer pipe is gone with the kernel, those whose cancelled
        // receive never came back included.
        EXPECT_EQ(0u, dk_p2p_pipe_live_count());
        EXPECT_EQ(0u, dk_ptl_incoming_count());
        EXPECT_EQ(0, dk_p2p_layer_uninstall());
        for (auto& n : nginx_) n->stop();
        if (!work_.empty()) test_support::remove_tree(work_);
    }

    static void set_hub(const std::string& hub, int port) {
        zs_settings_set_str(("res_query_setting." + hub + "_addr").c_str(), "127.0.0.1");
        zs_settings_set_int(("res_query_setting." + hub + "_port").c_str(), port);
    }

    // An nginx serving content as /f.bin at limit_rate per connection, with its own access log.
    test_support::NginxServer& serve(const std::string& content, const std::string& rate) {
        const int index = static_cast<int>(nginx_.size());
        const std::string root = work_ + "/root" + std::to_string(index);
        fs::create_directories(root);
        EXPECT_TRUE(test_support::write_file(root + "/f.bin", content));
        test_support::NginxOptions o;
        o.root = root;
        o.limit_rate = rate;
        o.extra_server = "    access_log " + log(index) + ";\n";
        nginx_.push_back(std::make_unique<test_support::NginxServer>());
        EXPECT_TRUE(nginx_.back()->start(o)) << nginx_.back()->error();
        return *nginx_.back();
    }
    std::string log(int index) const { return work_ + "/access" + std::to_string(index) + ".log"; }
    // A task by content id: the shub gives the ids and the hash list, the
    // peers come from the phub and the tracker. The final status row.
    // before_stop runs once the task ended, while the kernel still holds it.
    DK_TASK_RUNNING_STATUS peer_task(const std::string& content, std::vector<fake_peer::FakePeer*> phub_peers,
                                     std::vector<fake_peer::FakePeer*> tracker_peers, bool must_finish = true,
                                     const std::function<void(uint32_t id)>& before_stop = nullptr);

    // Starts the task and waits for its end (or the limit); the final row.
    DK_TASK_RUNNING_STATUS run(uint32_t id, std::chrono::seconds limit,
                               const std::function<void(const DK_TASK_RUNNING_STATUS&)>& each = nullptr) {
        DK_TASK_RUNNING_STATUS st{};
        EXPECT_EQ(0, dk_start_task(id));
        test_support::wait_task(id, limit, &st, [&](const DK_TASK_RUNNING_STATUS& row) {
            if (each) each(row);
            return test_support::task_ended(row);
        });
        return st;
    }
    // Stops and deletes the task; the kernel may end right after it, with
    // peer pipes whose receives are still out.
    void finish(uint32_t id) { test_support::end_task(id); }
    // An origin on 127.0.0.1 counts as a local-network source, which no hub
    // is asked about; the test names it, and the kernel's host table resolves
    // the name to 127.0.0.1.
    static std::string named_url(const test_support::NginxServer& server) {
        EXPECT_EQ(0, dk_add_host_ip("origin.test", "127.0.0.1"));
        return "http://origin.test:" + std::to_string(server.port()) + "/f.bin";
    }
    uint32_t create_by_url(const std::string& url, const std::string& name) {
        uint32_t id = 0;
        EXPECT_EQ(0, test_support::create_task(url, out_, name, false, &id));
        return id;
    }

    std::string work_, out_;
    int dead_port_ = 0;
    std::vector<std::unique_ptr<test_support::NginxServer>> nginx_;
};

// ---- the assembly itself ----

TEST_F(P2pEngine, InstallFillsTheModuleTableAndTheKernelStartsAndStopsTheLayer) {
    for (const char* name : {"socket_proxy", "p2p", "hub_query", "transport", "reporter", "http_encap"}) {
        dk_module* m = dk_modules_find(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_NE(m->start, nullptr) << name;
        EXPECT_NE(m->stop, nullptr) << name;
    }
    EXPECT_EQ(0, dk_p2p_layer_install());  // a second install changes nothing
    ASSERT_EQ(0, dk_init(nullptr));
    EXPECT_EQ(DK_P2P_LAYER_ERR_RUNNING, dk_p2p_layer_uninstall());
    uint16_t tcp = 0, udp = 0;
    on_kernel([&] {
        tcp = dk_ptl_get_tcp_port();
        udp = dk_ptl_get_udp_port();
    });
    EXPECT_NE(tcp, 0);  // the transport's listener and UDP socket are up
    EXPECT_NE(udp, 0);
    EXPECT_EQ(0, dk_uninit());
    EXPECT_EQ(0, dk_p2p_layer_uninstall());
    EXPECT_EQ(nullptr, dk_modules_find("p2p")->start);
    EXPECT_EQ(0, dk_p2p_layer_install());
}

// ---- nothing configured: no service host is asked ----

// Every name the DNS thread is asked to resolve; nothing resolves.
std::mutex g_lookups_mu;
std::vector<std::string> g_lookups;
int counting_resolver(const char* host, uint32_t*) {
    std::lock_guard<std::mutex> lock(g_lookups_mu);
    g_lookups.push_back(host);
    return 1;
}

// The engine as shipped: no hub, CDN, statistics or net-server host is set.
class P2pEngineDefaults : public P2pEngine {
protected:
    void SetUp() override {
        work_ = test_support::make_temp_dir("p2pdefaults");
        out_ = work_ + "/out";
        fs::create_directories(out_);
        ASSERT_EQ(0, zs_settings_init());
        zs_settings_set_int("ptl_setting.tcp_port", 0);  // local listeners only; any free port
        zs_settings_set_int("ptl_setting.udp_port", 0);
        zs_dns_set_hooks(counting_resolver, nullptr);
        ASSERT_EQ(0, dk_p2p_layer_install());
    }
    void TearDown() override {
        P2pEngine::TearDown();
        zs_dns_set_hooks(nullptr, nullptr);
    }
    static std::vector<std::string> lookups() {
        std::lock_guard<std::mutex> lock(g_lookups_mu);
        return g_lookups;
    }
};

TEST_F(P2pEngineDefaults, ATaskAsksNoServiceHostAndResolvesNoName) {
    if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
    const std::string content = test_support::make_content(600u * 1024 + 7, 37);
    test_support::NginxServer& origin = serve(content, "");
    ASSERT_EQ(0, dk_init(nullptr));
    on_kernel([] {
        for (const DK_HUB_HOST& h : dk_hub_get_host_table()->hosts) EXPECT_STREQ("", h.host);
        for (const DK_REPORTER_HOST& h : dk_reporter_get_host_table()->hosts) EXPECT_STREQ("", h.host);
    });
    // A named origin, so that the hubs would be asked about it.
    const uint32_t id = create_by_url(named_url(origin), "f.bin");
    const DK_TASK_RUNNING_STATUS st = run(id, std::chrono::seconds(120));
    const QueryStates q = query_states(id);
    on_kernel([] {
        for (int32_t type : {DK_HUB_TYPE_SHUB, DK_HUB_TYPE_PHUB, DK_HUB_TYPE_PARTNER_CDN, DK_HUB_TYPE_TRACKER,
                             DK_HUB_TYPE_CDN_MANAGER, DK_HUB_TYPE_CDN_HOST_1, DK_HUB_TYPE_CDN_HOST_2}) {
            const DK_HUB_CLIENT* client = dk_hub_get_client(type);
            if (!client) continue;
            EXPECT_EQ(-1, client->socket) << type;  // never connected
            EXPECT_EQ(nullptr, client->current) << type;
            EXPECT_EQ(0u, zs_list_size(&client->queue)) << type;
        }
    });
    finish(id);  // the stop's statistics report is dropped, not sent
    on_kernel([] {
        const DK_REPORTER_CLIENT* reporter = dk_reporter_get_client();
        EXPECT_EQ(-1, reporter->socket);
        EXPECT_EQ(nullptr, reporter->current);
        EXPECT_EQ(0u, zs_list_size(&reporter->queue));
    });
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(DK_TASK_FINISHED, st.state) << "error " << st.error_code;
    EXPECT_EQ(DK_QUERY_ENDED, q.shub);  // not configured: ended without asking
    EXPECT_EQ(std::vector<std::string>{}, lookups());
    EXPECT_GT(served(log(0)).requests, 0);
}

// ---- servers from the shub ----

TEST_F(P2pEngine, ShubMirrorsJoinTheOriginAndAllFourServe) {
    if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
    const std::string content = test_support::make_content(16u * 1024 * 1024 + 4321, 11);
    const FileIds ids = ids_of(content);
    test_support::NginxServer& origin = serve(content, "256k");
    std::vector<std::string> mirrors;
    for (int i = 0; i < 3; ++i) mirrors.push_back(serve(content, "256k").url("/f.bin"));
    fake_hub::Server shub([&](const Request& r, int) {
        const Bytes plain = fake_hub::decrypt(r.body);
        if (command_of(plain) != 2001) return Action::close();
        return Action::reply(shub_found(sequence_of(plain), content.size(), ids, mirrors));
    });
    set_hub("shub", shub.port());
    ASSERT_EQ(0, dk_init(nullptr));
    const uint32_t id = create_by_url(named_url(origin), "f.bin");
    const DK_TASK_RUNNING_STATUS st = run(id, std::chrono::seconds(120));
    const QueryStates q = query_states(id);
    finish(id);
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(DK_TASK_FINISHED, st.state) << "error " << st.error_code << ", " << st.written_bytes << " written";
    EXPECT_EQ(hex(sha1(content.data(), content.size())), hex(sha1(read_all(out_ + "/f.bin").data(), content.size())));
    EXPECT_EQ(content.size(), fs::file_size(out_ + "/f.bin"));
    EXPECT_EQ(DK_QUERY_ANSWERED, q.shub);
    // Every server delivered, and the file was shared out in ranges. A pipe
    // that connected while the size was unknown may have been answered with the
    // whole file from the start, so not every server needs a ranged answer.
    int ranged = 0;
    for (int i = 0; i < 4; ++i) {
        const Served s = served(log(i));
        EXPECT_GT(s.bytes, 0u) << "server " << i;
        if (s.partial > 0) ++ranged;
    }
    EXPECT_GE(ranged, 2);
}

// ---- hubs that fail ----

enum class BadHub { silent, garbage, too_long, wrong_kind };

// A well-formed phub reply (command 60 both at offset 12 and as the long
// head's int16 at offset 18) sent with the request's sequence: the answer of
// another kind of query, which must never reach the shub query's callback.
std::string phub_reply_to(const Bytes& query) {
    Writer w;
    w.u32(65).u32(sequence_of(query)).u32(0).u8(60).u32(0).u8(0).u16(60).u32(0).u16(0).u32(20);
    w.raw(std::string(20, '\x22')).u32(0).u32(0).u16(0).u8(0);
    return fake_hub::http_reply(fake_hub::encrypt(w.out));
}

class FailingHub : public P2pEngine, public ::testing::WithParamInterface<BadHub> {};

TEST_P(FailingHub, QueryFailsInBoundedTimeAndTheOriginStillDelivers) {
    if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
    const std::string content = test_support::make_content(3u * 1024 * 1024 + 77, 5);
    test_support::NginxServer& origin = serve(content, "512k");
    const BadHub kind = GetParam();
    fake_hub::Server shub([kind](const Request& r, int) {
        switch (kind) {
            case BadHub::silent: return Action::silent();
            case BadHub::wrong_kind: return Action::reply(phub_reply_to(fake_hub::decrypt(r.body)));
            case BadHub::garbage:
                return Action::reply("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n" + std::string(40, '\x5A'));
            case BadHub::too_long:
                return Action::reply("HTTP/1.1 200 OK\r\nX-Filler: " + std::string(3000, 'f') + "\r\n\r\n");
        }
        return Action::close();
    });
    set_hub("shub", shub.port());
    // One retry after a short pause, and a two-second limit per attempt.
    zs_settings_set_int(DK_HUB_KEY_RETRY_TIMES, 1);
    zs_settings_set_int(DK_HUB_KEY_RETRY_PAUSE, 200);
    zs_settings_set_int(DK_HUB_KEY_TIMEOUT, 2);
    ASSERT_EQ(0, dk_init(nullptr));
    const uint32_t id = create_by_url(named_url(origin), "f.bin");
    ASSERT_EQ(0, dk_start_task(id));
    // The query leaves its running state after its two attempts: failed, or
    // ended when the file happened to be complete before the failure came.
    uint32_t shub_state = DK_QUERY_RUNNING;
    test_support::wait_until([&] {
        shub_state = query_states(id).shub;
        return shub_state != DK_QUERY_RUNNING && shub_state != DK_QUERY_NOT_STARTED;
    });
    EXPECT_TRUE(shub_state == DK_QUERY_FAILED || shub_state == DK_QUERY_ENDED) << shub_state;
    // The first attempt and its one retry; a reply that was read ends its query at once.
    EXPECT_EQ(kind == BadHub::wrong_kind ? 1u : 2u, shub.requests().size());
    DK_TASK_RUNNING_STATUS st{};
    test_support::wait_task(id, std::chrono::seconds(120), &st, test_support::task_ended);
    finish(id);
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(DK_TASK_FINISHED, st.state) << "error " << st.error_code << ", " << st.written_bytes << " of "
                                          << st.file_size << " written";
    EXPECT_EQ(hex(sha1(content.data(), content.size())), hex(sha1(read_all(out_ + "/f.bin").data(), content.size())));
}

INSTANTIATE_TEST_SUITE_P(Hubs, FailingHub,
                         ::testing::Values(BadHub::silent, BadHub::garbage, BadHub::too_long, BadHub::wrong_kind),
                         [](const ::testing::TestParamInfo<BadHub>& info) {
                             switch (info.param) {
                                 case BadHub::wrong_kind: return std::string("PhubReplyToAShubQuery");
                                 case BadHub::silent: return std::string("Silent");
                                 case BadHub::garbage: return std::string("Garbage");
                                 case BadHub::too_long: return std::string("TooLong");
                             }
                             return std::string("Unknown");
                         });

// ---- peers from the phub and the tracker ----

// A shub that knows the file (no mirrors), a phub and a tracker with peers.
struct PeerHubs {
    PeerHubs(const std::string& content, const FileIds& ids, std::vector<Peer> phub_peers,
             std::vector<Peer> tracker_peers)
        : shub([&content, &ids](const Request& r, int) {
              const Bytes plain = fake_hub::decrypt(r.body);
              if (command_of(plain) != 2001) return Action::close();
              return Action::reply(shub_found(sequence_of(plain), content.size(), ids, {}));
          }),
          phub([&content, &ids, phub_peers](const Request& r, int) {
              const Bytes plain = fake_hub::decrypt(r.body);
              if (command_of(plain) != 59) return Action::close();
              return Action::reply(phub_reply(sequence_of(plain), content.size(), ids, phub_peers));
          }),
          tracker([tracker_peers](const Request& r, int) {
              const Bytes plain = fake_hub::decrypt(r.body);
              if (command_of(plain) != 22) return Action::close();
              return Action::reply(tracker_reply(sequence_of(plain), tracker_peers));
          }) {}
    fake_hub::Server shub, phub, tracker;
};

DK_TASK_RUNNING_STATUS P2pEngine::peer_task(const std::string& content, std::vector<fake_peer::FakePeer*> phub_peers,
                                            std::vector<fake_peer::FakePeer*> tracker_peers, bool must_finish,
                                            const std::function<void(uint32_t id)>& before_stop) {
    DK_TASK_RUNNING_STATUS st{};
    const FileIds ids = ids_of(content);
    std::vector<Peer> from_phub, from_tracker;
    int n = 0;
    for (auto* p : phub_peers) from_phub.push_back({"PEERPHUB" + std::to_string(1000 + n++) + "003V", p->port()});
    for (auto* p : tracker_peers) from_tracker.push_back({"PEERTRAK" + std::to_string(1000 + n++) + "003V", p->port()});
    PeerHubs hubs(content, ids, from_phub, from_tracker);
    set_hub("shub", hubs.shub.port());
    set_hub("phub", hubs.phub.port());
    set_hub("tracker", hubs.tracker.port());
    EXPECT_EQ(0, dk_init(nullptr));
    uint32_t id = 0;
    const std::string name = "p.bin";
    EXPECT_EQ(0, dk_create_new_task_by_cid(ids.cid.data(), content.size(), name.data(),
                                           static_cast<uint32_t>(name.size()), out_.data(),
                                           static_cast<uint32_t>(out_.size()), &id));
    st = run(id, std::chrono::seconds(120));
    const QueryStates q = query_states(id);
    if (before_stop) before_stop(id);
    finish(id);
    EXPECT_EQ(0, dk_uninit());
    EXPECT_EQ(DK_QUERY_ANSWERED, q.shub);
    if (!phub_peers.empty()) {
        EXPECT_EQ(DK_QUERY_ANSWERED, q.phub);
    }
    if (!tracker_peers.empty()) {
        EXPECT_EQ(DK_QUERY_ANSWERED, q.tracker);
    }
    if (!must_finish) return st;
    EXPECT_EQ(DK_TASK_FINISHED, st.state) << "error " << st.error_code << ", " << st.written_bytes << " written";
    const std::string got = read_all(out_ + "/p.bin");
    EXPECT_EQ(hex(sha1(content.data(), content.size())), hex(sha1(got.data(), got.size())));
    return st;
}

TEST_F(P2pEngine, PeersFromPhubAndTrackerDeliverTheWholeFile) {
    const std::string content = test_support::make_content(4u * 1024 * 1024 + 999, 21);
    fake_peer::FakePeer a(content, {}), b(content, {});
    peer_task(content, {&a}, {&b});
    EXPECT_GT(a.units_sent(), 0u);
    EXPECT_GT(b.units_sent(), 0u);
}

// The only source flips unit 40 every time it sends it: the block is fetched
// again up to the correction limit, and then the task fails (102) rather than
// keep a block that does not match its hash.
TEST_F(P2pEngine, ABlockOnlyALiarDeliversFailsTheTaskInsteadOfBeingKept) {
    const std::string content = test_support::make_content(2u * 1024 * 1024 + 31, 23);
    fake_peer::Options lie;
    lie.mode = fake_peer::Misbehave::wrong_data;
    lie.bad_unit = 40;  // inside the second hash block
    fake_peer::FakePeer liar(content, lie);
    const DK_TASK_RUNNING_STATUS st = peer_task(content, {&liar}, {}, false);
    EXPECT_EQ(DK_TASK_FAILED, st.state);
    EXPECT_EQ(static_cast<uint32_t>(DK_DM_STATE_CORRECT_FAILED), st.error_code);
    const uint32_t units = static_cast<uint32_t>((content.size() + 8191) / 8192);
    EXPECT_GT(liar.units_sent(), units);  // the failed block was asked for again
}

// The peer resources of a task's connection manager with a given TCP port:
// their states and how many of them sit on the discard list.
struct PeerResources {
    std::vector<uint32_t> states;
    int discarded = 0;
};
PeerResources peer_resources(uint32_t id, uint16_t port) {
    PeerResources out;
    on_kernel([&] {
        DK_TASK* task = nullptr;
        if (dk_task_manager_find_task(id, &task) != 0 || !task || !task->connect_manager) return;
        DK_CONNECT_MANAGER* cm = task->connect_manager;
        for (int list : {DK_CM_NEW_PEERS, DK_CM_USED_PEERS, DK_CM_IDLE_PEERS, DK_CM_RETRY_PEERS, DK_CM_DISCARD_PEERS}) {
            const zs_list& l = cm->lists[list];
            for (const zs_list_node* n = l.head.next; n != &l.head; n = n->next) {
                const DK_RESOURCE* r = static_cast<const DK_RESOURCE*>(n->data);
                if (r->type != DK_RESOURCE_PEER) continue;
                if (reinterpret_cast<const DK_PEER_RESOURCE*>(r)->tcp_port != port) continue;
                out.states.push_back(r->state);
                if (list == DK_CM_DISCARD_PEERS) ++out.discarded;
            }
        }
    });
    return out;
}

// A peer that keeps lying is abandoned once it is the only deliverer of bad
// blocks often enough (here: once), and the good peer finishes the file. The
// liar spoils every unit and the good peer answers nothing until the liar's
// connection is closed, so the first block verified condemns the liar alone.
TEST_F(P2pEngine, APeerAbandonedForBadDataIsDroppedAndAnotherFinishes) {
    const std::string content = test_support::make_content(2u * 1024 * 1024 + 31, 29);
    zs_settings_set_int("correct_manager.peer_max_correct_num", 1);
    fake_peer::Options lie;
    lie.mode = fake_peer::Misbehave::wrong_data;
    lie.every_unit_bad = true;
    fake_peer::FakePeer liar(content, lie);
    fake_peer::Options patient;
    patient.hold_until = [&liar] { return liar.closed_by_client(); };
    fake_peer::FakePeer good(content, patient);
    PeerResources liar_res, good_res;
    peer_task(content, {&liar}, {&good}, true, [&](uint32_t id) {
        // Before the kernel stops, so a drop at shutdown does not count.
        liar_res = peer_resources(id, liar.port());
        good_res = peer_resources(id, good.port());
    });
    EXPECT_GT(liar.units_sent(), 0u);
    // Given up; or already reaped, discarded and destroyed by a tick.
    const std::vector<uint32_t> given_up(liar_res.states.size(), DK_RESOURCE_GIVEN_UP);
    EXPECT_LE(liar_res.states.size(), 1u);
    EXPECT_EQ(given_up, liar_res.states);
    EXPECT_EQ(static_cast<int>(liar_res.states.size()), liar_res.discarded);
    ASSERT_EQ(1u, good_res.states.size());
    EXPECT_NE(static_cast<uint32_t>(DK_RESOURCE_GIVEN_UP), good_res.states[0]);
    EXPECT_EQ(0, good_res.discarded);
    EXPECT_GT(good.units_sent(), 0u);
    EXPECT_TRUE(liar.closed_by_client());
}

TEST_F(P2pEngine, TrackerPeerAndOriginDownloadTogether) {
    if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
    const std::string content = test_support::make_content(12u * 1024 * 1024 + 5, 31);
    const FileIds ids = ids_of(content);
    test_support::NginxServer& origin = serve(content, "256k");
    fake_peer::FakePeer peer(content, {});
    PeerHubs hubs(content, ids, {}, {{"PEERCCCCCCCC003V", peer.port()}});
    set_hub("shub", hubs.shub.port());
    set_hub("phub", hubs.phub.port());
    set_hub("tracker", hubs.tracker.port());
    ASSERT_EQ(0, dk_init(nullptr));
    const uint32_t id = create_by_url(named_url(origin), "f.bin");
    const DK_TASK_RUNNING_STATUS st = run(id, std::chrono::seconds(120));
    finish(id);
    EXPECT_EQ(0, dk_uninit());
    ASSERT_EQ(DK_TASK_FINISHED, st.state) << "error " << st.error_code << ", " << st.written_bytes << " written";
    EXPECT_EQ(hex(sha1(content.data(), content.size())), hex(sha1(read_all(out_ + "/f.bin").data(), content.size())));
    EXPECT_GT(peer.units_sent(), 0u);
    EXPECT_GT(served(log(0)).bytes, 0u);
}

// ---- a CDN host for a play task ----

// A play task (created with its gcid) asks the built-in CDN host; the one
// entry it answers becomes a server resource whose URL carries the key signed
// over the prefix and both parameters. That URL alone delivers the file, and
// the task ends with its data complete, waiting for the player.
TEST_F(P2pEngine, AFakeCdnAnswerAddsASignedUrlThatIsFetched) {
    if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
    const std::string content = test_support::make_content(1024u * 1024 + 333, 41);
    const FileIds ids = ids_of(content);
    test_support::NginxServer& cdn_origin = serve(content, "");
    const std::string prefix = "testsignpx", param1 = "1700000123", param2 = "abc987";
    // The entry's address goes into the URL as given, so it carries the port.
    const std::string address = "127.0.0.1:" + std::to_string(cdn_origin.port());
    const std::string script = "<script>var r={param1:" + param1 + ",param2:" + param2 + "};var l=[{ip:\"" + address +
                               "\",port:" + std::to_string(cdn_origin.port()) + ",path:\"/f.bin\"}];</script>";
    std::string gcid = hex(ids.gcid);  // upper-case hex on the wire
    std::transform(gcid.begin(), gcid.end(), gcid.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string request_line = "GET /getCdnresource_flv?&gcid=" + gcid + " HTTP/1.1\r\n";
    fake_hub::Server cdn([&](const Request& r, int) {
        if (r.head.rfind(request_line, 0) != 0) return Action::close();
        return Action::reply("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(script.size()) + "\r\n\r\n" +
                             script);
    });
    set_hub("cdn_host1", cdn.port());
    zs_settings_set_str(DK_CDN_KEY_SIGN_PREFIX, prefix.c_str());
    ASSERT_EQ(0, dk_init(nullptr));
    uint32_t id = 0;
    const std::string name = "c.bin";
    ASSERT_EQ(0, dk_create_new_task_by_gcid(ids.cid.data(), content.size(), ids.gcid.data(), name.data(),
                                            static_cast<uint32_t>(name.size()), out_.data(),
                                            static_cast<uint32_t>(out_.size()), &id));
    ASSERT_EQ(0, dk_start_task(id));
    DK_TASK_RUNNING_STATUS st{};
    test_support::wait_task(id, std::chrono::seconds(15), &st, [](const DK_TASK_RUNNING_STATUS& row) {
        return row.state == DK_TASK_WAIT_PLAY || test_support::task_ended(row);
    });
    uint32_t cdn_state = 0xFF;
    on_kernel([&] {
        DK_TASK* task = nullptr;
        if (dk_task_manager_find_task(id, &task) == 0 && task) cdn_state = task->cdn_host1_state;
    });
    // A play task keeps its working name until the player is done with it.
    const std::string got = read_all(out_ + (st.state == DK_TASK_FINISHED ? "/c.bin" : "/c.bin.rw"));
    finish(id);
    EXPECT_EQ(0, dk_uninit());
    ASSERT_FALSE(cdn.requests().empty());
    EXPECT_EQ(DK_QUERY_ANSWERED, cdn_state);

    // The key as the CDN computes it: lower-case MD5 of prefix, param1, param2.
    const std::string signed_text = prefix + param1 + param2;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    ASSERT_EQ(1, EVP_Digest(signed_text.data(), signed_text.size(), digest, &digest_length, EVP_md5(), nullptr));
    const std::string key = hex(Bytes(digest, digest + digest_length));
    const std::string wanted = "\"GET /f.bin?key=" + key + "&key1=" + param2 + "& HTTP/1.1\"";
    const std::string access = read_all(log(0));
    EXPECT_NE(std::string::npos, access.find(wanted)) << access;
    EXPECT_GT(served(log(0)).bytes, 0u);
    ASSERT_TRUE(st.state == DK_TASK_WAIT_PLAY || st.state == DK_TASK_FINISHED)
        << "state " << st.state << ", error " << st.error_code << ", " << st.written_bytes << " written";
    EXPECT_EQ(hex(sha1(content.data(), content.size())), hex(sha1(got.data(), got.size())));
}

}  // namespace
