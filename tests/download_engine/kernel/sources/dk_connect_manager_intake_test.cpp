// Connection manager, resource intake: duplicate keys (mirrors that share a hash stay apart),
// enable settings, content-delivery sources, peer order, incoming peers.
#include <gtest/gtest.h>

#include <string>

#include "download_engine/kernel/fake_pipe.h"
#include "kernel/dk_interface.h"
#include "kernel/sources/dk_connect_manager.h"
#include "platform/zs_hash.h"
#include "platform/zs_settings.h"

namespace {

// Network type handed to the manager through the injected environment. A test that changes it
// calls dk_connect_manager_read_settings afterwards, so that the settings follow. Being a global,
// it outlives a single test, and SetUp therefore puts it back to Wi-Fi.
uint32_t g_net = DK_NET_WIFI;
// The clock stands still, so no result in these tests can depend on elapsed time.
uint32_t fake_now() { return 5000; }
uint32_t fake_net() { return g_net; }
int fake_private() { return 1; }

// Each test starts with an empty manager and only offers it resources. No creation or reaping pass
// runs here, so a resource stays where intake put it unless the test pops it or an incoming peer
// replaces it.
class Intake : public ::testing::Test {
protected:
    void SetUp() override {
        zs_settings_init();
        g_net = DK_NET_WIFI;
        // Static, so the address handed over stays valid after SetUp returns. The order is
        // settings, environment, module, manager, and TearDown undoes these in exact reverse.
        static const DK_CM_ENV env = {fake_now, fake_net, fake_private};
        dk_connect_manager_set_env(&env);
        dk_connect_manager_module_init();
        dk_connect_manager_init(&cm, nullptr, nullptr);
    }
    void TearDown() override {
        dk_connect_manager_uninit(&cm);
        dk_connect_manager_module_uninit();
        dk_connect_manager_set_env(nullptr);
        zs_settings_uninit();
    }
    // A return of 0 does not prove that the server was kept: a disabled or unusable one also gives
    // 0. Tests therefore check the list size as well.
    int server(const std::string& url) {
        return dk_connect_manager_add_server_resource(&cm, -1, url.c_str(), (uint32_t)url.size(), "", 0, 0);
    }
    // Only id, address, level, capability and source kind vary, so two calls with equal arguments
    // offer the same peer. As with servers, 0 can also mean that the peer was silently dropped.
    int peer(const char* id, uint32_t ip, uint8_t level = 1, uint8_t cap = 0, uint8_t from = 1) {
        return dk_connect_manager_add_peer_resource(&cm, -1, id, nullptr, 100, cap, ip, 80, 0, level, from);
    }
    uint32_t size(int list) { return cm.lists[list].size; }

    // Declared before cm, so the fakes are constructed first and destroyed last.
    FakePipes fakes;
    DK_CONNECT_MANAGER cm;
};

// A matching hash alone must not make a URL known. With four bits of shift per character, "ab"
// adds 0x61 * 16 + 0x62 = 0x672 and "bR" adds 0x62 * 16 + 0x52 = 0x672, so the rest of both hashes
// runs alike.
TEST_F(Intake, MirrorsSharingAHashAreDistinctSources) {
    const std::string a = "http://mirror.test/pub/ab.zip", b = "http://mirror.test/pub/bR.zip";
    uint32_t ha = 0, hb = 0;
    zs_elf_hash(a.data(), (uint32_t)a.size(), &ha);
    zs_elf_hash(b.data(), (uint32_t)b.size(), &hb);
    // Guards the premise: if the hash function changed and the keys differed, the checks below
    // would pass without testing a collision.
    ASSERT_EQ(ha, hb);  // the two paths collide on the 31-bit key
    EXPECT_EQ(0, server(a));
    EXPECT_EQ(0, server(b));
    EXPECT_EQ(2u, size(DK_CM_NEW_SERVERS));
    EXPECT_EQ(DK_ERR_CM_SERVER_KNOWN, server(a));
    EXPECT_EQ(DK_ERR_CM_SERVER_KNOWN, server(b));
    // Removing one keeps the other known and the removed one refused.
    void* first = nullptr;
    // The pop only unlinks the resource, and destroying it brings the count from 2 to 1. Both URLs
    // stay refused, so being known does not depend on still sitting in a list.
    zs_list_pop(&cm.lists[DK_CM_NEW_SERVERS], &first);
    dk_cm_destroy_resource(&cm, static_cast<DK_RESOURCE*>(first));
    EXPECT_EQ(DK_ERR_CM_SERVER_KNOWN, server(a));
    EXPECT_EQ(DK_ERR_CM_SERVER_KNOWN, server(b));
    EXPECT_EQ(1u, cm.resource_count);
}

// Host and path compare exactly, which makes Host.test and host.test two sources. The refused
// duplicate does not reach the total either: three calls, two counted.
TEST_F(Intake, OnlyTheSchemeIsCaseFolded) {
    EXPECT_EQ(0, server("http://Host.test/f.zip"));
    EXPECT_EQ(DK_ERR_CM_SERVER_KNOWN, server("HTTP://Host.test/f.zip"));
    EXPECT_EQ(0, server("http://host.test/f.zip"));
    EXPECT_EQ(2u, size(DK_CM_NEW_SERVERS));
    EXPECT_EQ(2u, cm.stats[DK_STAT_RES_SERVER_TOTAL]);
}

TEST_F(Intake, EnableSettingsAndUnusableUrlsAreSilentRefusals) {
    struct Case { const char* key; const char* url; };
    // One switch is off at a time, so a failure names its key. The https URL in the second case
    // shows that the http switch covers that scheme too.
    for (Case c : {Case{"connect_manager.enable_server_download", "http://a.test/f.zip"},
                   Case{"connect_manager.enable_http_download", "https://b.test/f.zip"},
                   Case{"connect_manager.enable_ftp_download", "ftp://c.test/f.zip"}}) {
        zs_settings_set_bool(c.key, 0);
        dk_connect_manager_read_settings();
        EXPECT_EQ(0, server(c.url)) << c.key;
        EXPECT_EQ(0u, size(DK_CM_NEW_SERVERS)) << c.key;
        zs_settings_set_bool(c.key, 1);
    }
    // Needed after the loop: the last round stored ftp as enabled again but did not reread it.
    // Without this call the ftp URL below could be refused for the switch and not for its missing
    // file name.
    dk_connect_manager_read_settings();
    EXPECT_EQ(0, server("ftp://c.test/dir/"));  // no file name: not creatable
    EXPECT_EQ(0, server("rtsp://c.test/f.zip"));
    EXPECT_EQ(0u, size(DK_CM_NEW_SERVERS));
}

// An unusable URL is an error here, while the ordinary server intake drops it and returns 0. The
// accepted origin also enters its URL among the known ones, so offering it again as a plain server
// is refused.
TEST_F(Intake, OriginResource) {
    DK_RESOURCE* origin = nullptr;
    EXPECT_EQ(DK_ERR_BAD_URL,
              dk_connect_manager_set_origin_resource(&cm, -1, "rtsp://x.test/f.rm", 18, "", 0, &origin));
    EXPECT_EQ(0, dk_connect_manager_set_origin_resource(&cm, -1, "FTP://x.test/f.zip", 18, "", 0, &origin));
    ASSERT_NE(nullptr, origin);
    EXPECT_EQ(origin, cm.origin);
    EXPECT_EQ(255u, origin->level);
    EXPECT_EQ(DK_ERR_CM_SERVER_KNOWN, server("ftp://x.test/f.zip"));
    // The variable still holds the earlier origin, so the null below shows that the call
    // overwrites it even when nothing is added. Callers must look at the pointer, since the return
    // value is 0 in both cases.
    EXPECT_EQ(0, dk_connect_manager_set_origin_resource(&cm, 3, "http://y.test/f.zip", 19, "", 0, &origin));
    EXPECT_EQ(nullptr, origin);  // unknown file index: nothing
}

TEST_F(Intake, ResourceLimitAppliesOnceThisManagerHoldsMoreThanTheMinimum) {
    zs_settings_set_int("connect_manager.max_res_num", 3);
    zs_settings_set_int("connect_manager.min_res_num", 1);
    dk_connect_manager_read_settings();
    // With a maximum of 3, the offers s0 to s2 are queued and s3 and s4 leave the list as it is.
    for (int i = 0; i < 5; ++i) server("http://s" + std::to_string(i) + ".test/f.zip");
    EXPECT_EQ(3u, size(DK_CM_NEW_SERVERS));
    EXPECT_EQ(0, dk_connect_manager_can_add_resource());
    DK_RESOURCE* origin = nullptr;  // the origin is never limited
    EXPECT_EQ(0, dk_connect_manager_set_origin_resource(&cm, -1, "http://o.test/f.zip", 19, "", 0, &origin));
    EXPECT_NE(nullptr, origin);
}

TEST_F(Intake, ContentDeliveryServers) {
    const char* url = "http://cdn1.test/f.zip";
    // Wi-Fi with content-delivery mode off: kept, but no pipe yet.
    EXPECT_EQ(0, dk_connect_manager_add_server_resource(&cm, -1, url, 22, "", 0, DK_RES_FROM_CDN_SERVER));
    EXPECT_EQ(1u, cm.cdn_resources.size);
    EXPECT_EQ(0u, cm.cdn_pipes.size);
    EXPECT_EQ(DK_ERR_CM_SERVER_KNOWN, dk_connect_manager_add_cdn_server_resource(&cm, -1, url, 22, "", 0));
    // The URL is already known, yet the answer is the missing file index: the index is checked
    // before duplicates.
    EXPECT_EQ(DK_ERR_CM_NO_FILE_INDEX, dk_connect_manager_add_cdn_server_resource(&cm, 2, url, 22, "", 0));
    // Six more are offered to the one already held. cdn2 to cdn6 fill the limit of 6 and connect
    // at once, and cdn7 is dropped. Setting the mode opens nothing for cdn1, hence 6 resources but
    // 5 pipes.
    cm.cdn_mode = 1;
    for (int i = 2; i <= 7; ++i) {
        std::string u = "http://cdn" + std::to_string(i) + ".test/f.zip";
        dk_connect_manager_add_cdn_server_resource(&cm, -1, u.c_str(), (uint32_t)u.size(), "", 0);
    }
    EXPECT_EQ(6u, cm.cdn_resources.size);  // cdn_res_num
    EXPECT_EQ(5u, cm.cdn_pipes.size);
    EXPECT_EQ(6u, cm.stats[DK_STAT_CDN_RES_MAX_NUM]);
    EXPECT_EQ(0u, cm.pipe_count);        // content-delivery pipes are not counted
    EXPECT_EQ(0u, cm.resource_count);
    EXPECT_EQ(0, dk_connect_manager_can_add_cdn_res(&cm, -1));
}

// Unlike the plain content-delivery server, this one gets its pipe on Wi-Fi with the mode off. The
// cookie is stored with a line ending appended, so callers pass it without one.
TEST_F(Intake, CallerServerGetsCookieCdnFlagAndAPipe) {
    const char* url = "http://mine.test/f.zip";
    EXPECT_EQ(0, dk_connect_manager_add_caller_server_resource(&cm, -1, url, 22, "", 0, "k=v", 3));
    ASSERT_EQ(1u, cm.cdn_resources.size);
    auto* http = static_cast<DK_HTTP_RESOURCE*>(cm.cdn_resources.head.next->data);
    EXPECT_STREQ("k=v\r\n", dk_http_resource_get_cookie(http));
    EXPECT_EQ(1, dk_http_resource_is_cdn(http));
    EXPECT_EQ(1u, cm.cdn_pipes.size);
    EXPECT_EQ(DK_ERR_CM_SERVER_KNOWN, dk_connect_manager_add_caller_server_resource(&cm, -1, url, 22, "", 0, "", 0));
}

// New peers are inserted by level, equal levels behind those already there: A3, then B7 A3, then
// B7 A3 C3, then D9 B7 A3 C3.
TEST_F(Intake, PeersKeepDescendingLevelAndRemovedKeysStayRefused) {
    EXPECT_EQ(0, peer("AAAAAAAAAAAA003V", 1, 3));
    EXPECT_EQ(0, peer("BBBBBBBBBBBB003V", 2, 7));
    EXPECT_EQ(0, peer("CCCCCCCCCCCC003V", 3, 3));
    EXPECT_EQ(0, peer("DDDDDDDDDDDD003V", 4, 9));
    std::string order;
    // The list is a ring through its head node, so the walk ends when it comes back to the head.
    for (zs_list_node* n = cm.lists[DK_CM_NEW_PEERS].head.next; n != &cm.lists[DK_CM_NEW_PEERS].head; n = n->next)
        order += reinterpret_cast<FakePeer*>(n->data)->peer_id[0];
    EXPECT_EQ("DBAC", order);
    EXPECT_EQ(DK_ERR_CM_PEER_KNOWN, peer("AAAAAAAAAAAA003V", 1));
    void* first = nullptr;
    zs_list_pop(&cm.lists[DK_CM_NEW_PEERS], &first);
    dk_cm_destroy_resource(&cm, static_cast<DK_RESOURCE*>(first));
    EXPECT_EQ(DK_ERR_CM_PEER_KNOWN, peer("DDDDDDDDDDDD003V", 4));  // until the removed keys are cleared
    EXPECT_EQ(0, peer("DDDDDDDDDDDD003V", 5));                    // another address is another peer
    // Four peers plus the one re-added under address 5; the two refused offers are not counted.
    EXPECT_EQ(5u, cm.stats[DK_STAT_HUB_RES_TOTAL]);
    EXPECT_EQ(5u, cm.stats[DK_STAT_RES_N2I_TOTAL]);  // private local address, public peers
}

TEST_F(Intake, PeerSourceKindsRouteAndSixIsIgnored) {
    EXPECT_EQ(0, peer("AAAAAAAAAAAA003V", 1, 1, 0, DK_PEER_FROM_OTHER_QUERY));
    EXPECT_EQ(0u, size(DK_CM_NEW_PEERS));
    EXPECT_EQ(0, peer("BBBBBBBBBBBB003V", 2, 1, 0x10, DK_PEER_FROM_HUB));  // content-delivery capability
    EXPECT_EQ(0, peer("CCCCCCCCCCCC003V", 3, 1, 0, DK_PEER_FROM_PARTNER_CDN));
    EXPECT_EQ(2u, cm.cdn_resources.size);
    EXPECT_EQ(1u, cm.cdn_pipes.size);  // partner peers connect at once, hub ones wait for the mode
    // Same address as the partner peer before it but another id, and still refused: for partner
    // peers the id does not tell two apart.
    EXPECT_EQ(DK_ERR_CM_PEER_KNOWN, peer("ZZZZZZZZZZZZ003V", 3, 1, 0, DK_PEER_FROM_PARTNER_CDN));
    // A peer named by the caller is rewritten on intake: capability 0 becomes 0x1A, the id becomes
    // sixteen zeros and level 1 becomes 255.
    EXPECT_EQ(0, dk_connect_manager_add_cdn_peer_resource(&cm, -1, "EEEEEEEEEEEE003V", nullptr, 1, 0, 9, 80, 0, 1,
                                                           DK_PEER_FROM_CALLER));
    auto* added = reinterpret_cast<FakePeer*>(cm.cdn_resources.head.prev->data);
    EXPECT_EQ(0x1A, added->capability);
    EXPECT_EQ("0000000000000000", std::string(added->peer_id, 16));
    EXPECT_EQ(255u, added->head.level);
}

// A peer offered by address is dropped with 0, while an incoming pipe gets an explicit refusal.
// The dropped peer is not remembered as known, so the same offer returns 0 again once Wi-Fi is
// back.
TEST_F(Intake, P2pModeOneOnCellularRefusesPeers) {
    zs_settings_set_int("system.p2p_mode", 1);
    g_net = DK_NET_CELLULAR;
    dk_connect_manager_read_settings();
    EXPECT_EQ(0, peer("AAAAAAAAAAAA003V", 1));
    EXPECT_EQ(0u, size(DK_CM_NEW_PEERS));
    DK_RESOURCE* incoming = fakes.make_peer("AAAAAAAAAAAA003V", 1, 80);
    EXPECT_EQ(DK_ERR_CM_REFUSED, dk_connect_manager_add_incoming_pipe(&cm, -1, incoming, &fakes.accepted(incoming)->head));
    g_net = DK_NET_WIFI;
    dk_connect_manager_read_settings();
    EXPECT_EQ(0, peer("AAAAAAAAAAAA003V", 1));
}

TEST_F(Intake, IncomingPeerReplacesTheKnownOneAndIsRefusedWhileConnected) {
    ASSERT_EQ(0, peer("AAAAAAAAAAAA003V", 7, 5));
    DK_RESOURCE* known = static_cast<DK_RESOURCE*>(cm.lists[DK_CM_NEW_PEERS].head.next->data);
    // A marker value, to show that the incoming resource takes over the retry limit of the one it
    // replaces.
    known->retry_limit = 42;
    // Differs from the known peer in letter case and address, so the match must rest on the id
    // with case ignored.
    DK_RESOURCE* incoming = fakes.make_peer("aaaaaaaaaaaa003V", 99, 1000);
    FakePipe* pipe = fakes.accepted(incoming);
    EXPECT_EQ(0, dk_connect_manager_add_incoming_pipe(&cm, -1, incoming, &pipe->head));
    EXPECT_EQ(0u, size(DK_CM_NEW_PEERS));
    EXPECT_EQ(1u, size(DK_CM_USED_PEERS));
    EXPECT_EQ(1u, size(DK_CM_PEER_PIPES));
    EXPECT_EQ(7u, reinterpret_cast<FakePeer*>(incoming)->ip);  // took the known peer's address
    EXPECT_EQ(42u, incoming->retry_limit);
    EXPECT_EQ(&cm.interface, pipe->head.interface);
    EXPECT_EQ(1u, cm.pipe_count);
    EXPECT_EQ(1u, incoming->pipe_count);
    // Still one: the known peer left as the incoming one came in.
    EXPECT_EQ(1u, cm.resource_count);
    // The same peer again while its pipe waits: refused, retry interval drawn below 9 s.
    DK_RESOURCE* again = fakes.make_peer("AAAAAAAAAAAA003V", 7, 80);
    EXPECT_EQ(DK_ERR_CM_PEER_CONNECTED, dk_connect_manager_add_incoming_pipe(&cm, -1, again, &fakes.accepted(again)->head));
    EXPECT_LT(incoming->retry_interval, 9u);
    // A null manager is answered with an error code, and the null pipe is harmless on that path.
    EXPECT_EQ(DK_ERR_CM_NO_FILE_INDEX, dk_connect_manager_add_incoming_pipe(nullptr, -1, again, nullptr));
}

}  // namespace
