// Shub, phub and tracker commands against the field tables written out by the
// test's own encoder, reply parsing of every form, and the reply handlers fed
// through the hub dispatch with replies encrypted by OpenSSL.
#include "p2p/dk_hub_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_hub.h"
#include "platform/zs_identity.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_memory.h"
#include "platform/zs_platform.h"

namespace {

using fake_hub::Bytes;
using fake_hub::Writer;

const Bytes kCid(20, 0xC1);
const Bytes kGcid(20, 0x6C);

struct Ident {
    std::string peer_id;
    std::string partner;  // 8 bytes, zero-filled
    uint32_t ip;
    uint8_t kind;
};

Ident ident() {
    char id[17] = {};
    zs_get_peerid(id, sizeof id);
    char partner[9] = {};
    zs_get_partner_id(partner, sizeof partner);
    return {std::string(id, 16), std::string(partner, 8), zs_get_local_ip(), zs_get_ip_kind()};
}

Bytes take(uint8_t* command, int32_t length) {
    Bytes b(command, command + length);
    zs_free(command);
    return b;
}

class HubQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const int memory = zs_memory_init();
        ASSERT_EQ(0, memory);
        zs_set_peerid("0123456789AB003V", 16);
        zs_set_partner_id(4321);
        dk_hub_query_set_local_ports(1080, 3027);
    }
};

TEST_F(HubQueryTest, CommandsMatchTheirFieldTables) {
    const Ident id = ident();
    const std::string text = "http://127.0.0.1";
    const std::string url = "http://example.test/a.flv";
    const std::string ref = "http://example.test/";
    struct Case {
        const char* name;
        Bytes built;
        Bytes expected;
        uint32_t fixed;   // body bytes besides the strings
        uint32_t strings; // bytes of all strings
    };
    std::vector<Case> cases;
    uint8_t* cmd = nullptr;
    int32_t len = 0;

    ASSERT_EQ(0, dk_hub_build_shub_by_cid(7, kCid.data(), 0x123456789ULL, 1, kGcid.data(), 1, 20, 20, 3, 0, &cmd, &len));
    Writer w;
    w.u8(5).str(kGcid).str(kCid).u64(0x123456789ULL).str(text).u32(20).u8(20).str(id.peer_id).u32(id.ip).u8(id.kind)
        .u32(3).u8(0).str(text).str(id.partner).u32(0x10000000);
    cases.push_back({"shub by gcid", take(cmd, len), fake_hub::v54(7, 2001, w.out), 60, 20 + 20 + 16 + 16 + 16 + 8});

    ASSERT_EQ(0, dk_hub_build_shub_by_cid(8, kCid.data(), 99, 0, text.c_str(), 0, 20, 20, 0, 9, &cmd, &len));
    w = {};
    w.u8(3).str(text).str(kCid).u64(99).str(text).u32(20).u8(20).str(id.peer_id).u32(id.ip).u8(id.kind).u32(0).u8(9)
        .str(text).str(id.partner).u32(0x10000000);
    cases.push_back({"shub by cid, mode 0", take(cmd, len), fake_hub::v54(8, 2001, w.out), 60, 16 + 20 + 16 + 16 + 16 + 8});

    ASSERT_EQ(0, dk_hub_build_shub_by_url(9, url.c_str(), ref.c_str(), 1, 20, 20, 2, &cmd, &len));
    w = {};
    w.u8(0).str(url).u32(0).u64(0).str(url).u32(20).u8(20).str(id.peer_id).u32(id.ip).u8(id.kind).u32(2).u8(0)
        .str(ref).str(id.partner).u32(0x10000000);
    cases.push_back({"shub by url", take(cmd, len), fake_hub::v54(9, 2001, w.out), 60,
                     static_cast<uint32_t>(2 * url.size() + ref.size() + 16 + 8)});

    ASSERT_EQ(0, dk_hub_build_phub(10, kCid.data(), kGcid.data(), 5000, 20, 4, &cmd, &len));
    w = {};
    w.str(id.peer_id).str(kCid).u64(5000).str(kGcid).u32(id.kind).u32(id.ip).u32(0).u8(20).u8(4).u32(0).u32(0)
        .u32(105).u32(0).u16(0).u8(1).str(id.partner).u32(0x10000000);
    cases.push_back({"phub", take(cmd, len), fake_hub::v65(10, 59, w.out), 62, 16 + 20 + 20 + 8});

    ASSERT_EQ(0, dk_hub_build_tracker(11, 77, kGcid.data(), 5000, 20, 0x04030201, 0x1234, &cmd, &len));
    w = {};
    w.u32(77).u8(1).str(kGcid).u64(5000).str(id.peer_id).u32(id.ip).u16(1080).u8(20).u32(0).u8(0).u64(0).u32(id.kind)
        .u32(0).u32(0x04030201).u16(0x1234).u32(105).u16(3027).u8(1).str(id.partner).u32(0x10000000);
    cases.push_back({"tracker", take(cmd, len), fake_hub::v65(11, 22, w.out), 71, 20 + 16 + 8});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.built);
        ASSERT_GE(c.built.size(), 12u);
        EXPECT_EQ(c.fixed + c.strings, fake_hub::le32(c.built.data() + 8));
    }
}

TEST_F(HubQueryTest, QueryTextsOverTheirLimitsAreRefused) {
    uint8_t* cmd = nullptr;
    int32_t len = 0;
    const std::string ok_text(1024, 'a'), long_text(1025, 'a'), ok_url(1023, 'u'), long_url(1024, 'u');
    EXPECT_EQ(0, dk_hub_build_shub_by_cid(0, kCid.data(), 1, 0, ok_text.c_str(), 1, 20, 20, 0, 0, &cmd, &len));
    zs_free(cmd);
    EXPECT_EQ(-1, dk_hub_build_shub_by_cid(0, kCid.data(), 1, 0, long_text.c_str(), 1, 20, 20, 0, 0, &cmd, &len));
    EXPECT_EQ(0, dk_hub_build_shub_by_url(0, ok_url.c_str(), ok_url.c_str(), 1, 20, 20, 0, &cmd, &len));
    zs_free(cmd);
    EXPECT_EQ(-1, dk_hub_build_shub_by_url(0, long_url.c_str(), "", 1, 20, 20, 0, &cmd, &len));
    EXPECT_EQ(-1, dk_hub_build_shub_by_url(0, "http://a/", long_url.c_str(), 1, 20, 20, 0, &cmd, &len));
}

// ---- replies, written by the test's encoder ----

Bytes origin_entry(const std::string& url, const std::string& ref, uint8_t kind, const Bytes& extra = {}) {
    Writer e;
    e.str(url).str(ref).u32(0).u8(0).u32(0).u8(0).u8(0).u8(0).u32(0).u8(0).u32(0).u8(0).u8(kind).raw(extra);
    Writer w;
    w.str(e.out);
    return w.out;
}

Bytes shub_body(const std::vector<Bytes>& origins, const std::string& suffix = "flv", int32_t cid_len = 20) {
    Writer w;
    w.u8(1).u64(0x100000001ULL).str(Bytes(static_cast<size_t>(cid_len), 0xC1)).u64(0).u32(static_cast<uint32_t>(origins.size()));
    for (const Bytes& o : origins) w.raw(o);
    w.u8(0).str(kGcid).u32(262144).u32(3).u8(0).str(Bytes(40, 0xAB)).u32(0);
    w.u32(0).u32(0x55).u32(0).u32(0).u32(0).u8(0).u32(0).u8(0).u8(0x7E).u8(0).u8(0).u8(0).str(suffix).u32(0).u8(0).u8(0);
    return w.out;
}

TEST_F(HubQueryTest, ShubReplyFixedPartAndOrigins) {
    const Bytes reply = fake_hub::v54(4, 2002, shub_body({origin_entry("http://m1/a", "r1", 1),
                                                          origin_entry("http://m2/b", "", 106, Bytes(5, 9))}));
    DK_SHUB_REPLY r;
    ASSERT_EQ(0, dk_hub_parse_shub_reply(reply.data(), static_cast<int32_t>(reply.size()), &r));
    EXPECT_EQ(4u, r.header.sequence);
    EXPECT_EQ(1, r.result);
    EXPECT_EQ(0x100000001LL, r.file_size);
    ASSERT_NE(nullptr, r.cid);
    EXPECT_EQ(0, std::memcmp(r.cid, kCid.data(), 20));
    ASSERT_NE(nullptr, r.gcid);
    EXPECT_EQ(0, std::memcmp(r.gcid, kGcid.data(), 20));
    EXPECT_EQ(262144, r.block_size);
    EXPECT_EQ(3, r.level);
    EXPECT_EQ(40, r.hash_length);
    EXPECT_EQ(0x55, r.control_value);
    EXPECT_EQ(0x7E, r.extra_byte);
    EXPECT_STREQ("flv", r.suffix);
    ASSERT_EQ(2, r.origin_count);
    const uint8_t* cursor = r.origins;
    int32_t left = r.origin_bytes;
    DK_SHUB_ORIGIN o;
    ASSERT_EQ(0, dk_hub_next_shub_origin(&cursor, &left, &o));
    EXPECT_EQ("http://m1/a", std::string(o.url, static_cast<size_t>(o.url_length)));
    EXPECT_EQ("r1", std::string(o.referrer, static_cast<size_t>(o.referrer_length)));
    EXPECT_EQ(1, o.source_kind);
    ASSERT_EQ(0, dk_hub_next_shub_origin(&cursor, &left, &o));  // trailing entry bytes are skipped
    EXPECT_EQ(106, o.source_kind);
    EXPECT_EQ(0, left);
}

TEST_F(HubQueryTest, MalformedShubRepliesAreRefused) {
    struct Case {
        const char* name;
        Bytes body;
        int expected;
    };
    Writer nf0, nf1, nf_extra, nf_short;
    nf0.u8(0).u32(0);
    nf1.u8(0).u32(1).u32(5);
    nf_extra.u8(0).u32(0).u8(1);
    nf_short.u8(0);
    const Case cases[] = {
        {"not found", nf0.out, 0},
        {"not found with a second word", nf1.out, 0},
        {"not found with bytes after it", nf_extra.out, DK_HUB_ERR_MALFORMED_REPLY},
        {"not found without its word", nf_short.out, DK_HUB_ERR_MALFORMED_REPLY},
        {"suffix of 15", shub_body({}, std::string(15, 's')), 0},
        {"suffix of 16", shub_body({}, std::string(16, 's')), DK_HUB_ERR_MALFORMED_REPLY},
        {"cid of 19 bytes", shub_body({}, "flv", 19), DK_HUB_ERR_MALFORMED_REPLY},
        {"no cid", shub_body({}, "flv", 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes reply = fake_hub::v54(1, 2002, c.body);
        DK_SHUB_REPLY r;
        EXPECT_EQ(c.expected, dk_hub_parse_shub_reply(reply.data(), static_cast<int32_t>(reply.size()), &r));
    }
    // Every reply cut short is refused.
    const Bytes full = fake_hub::v54(1, 2002, shub_body({origin_entry("http://m/a", "r", 1)}));
    for (size_t n = 0; n < full.size(); ++n) {
        DK_SHUB_REPLY r;
        EXPECT_EQ(DK_HUB_ERR_MALFORMED_REPLY, dk_hub_parse_shub_reply(full.data(), static_cast<int32_t>(n), &r)) << n;
    }
}

TEST_F(HubQueryTest, OriginEntriesBreakingTheirLimitsEndTheWalk) {
    struct Case {
        const char* name;
        Bytes entry;
        int expected;
    };
    Bytes overlong = origin_entry("http://m/a", "r", 1);
    overlong[0] = static_cast<uint8_t>(overlong[0] + 1);  // announces one byte more than there is
    const Case cases[] = {
        {"referrer of 1023", origin_entry("http://m/a", std::string(1023, 'r'), 1), 0},
        {"referrer of 1024", origin_entry("http://m/a", std::string(1024, 'r'), 1), DK_HUB_ERR_MALFORMED_REPLY},
        {"url of 1024", origin_entry(std::string(1024, 'u'), "", 1), DK_HUB_ERR_MALFORMED_REPLY},
        {"entry longer than the list", overlong, DK_HUB_ERR_MALFORMED_REPLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t* cursor = c.entry.data();
        int32_t left = static_cast<int32_t>(c.entry.size());
        DK_SHUB_ORIGIN o;
        EXPECT_EQ(c.expected, dk_hub_next_shub_origin(&cursor, &left, &o));
    }
}

Bytes phub_entry(const std::string& id, bool minimal, uint32_t capability) {
    Writer e;
    e.str(id).str(std::string(minimal ? "" : "xyz")).u32(0x0100007F).u16(8000);
    if (minimal) e.u8(capability);
    else e.u16(3027).u8(9).u8(0).u32(capability).u8(0xEE);
    Writer w;
    w.str(e.out);
    return w.out;
}

Bytes phub_body(const std::vector<Bytes>& peers) {
    Writer w;
    w.u8(0).str(kCid).u64(777).str(kGcid).u8(0).u32(static_cast<uint32_t>(peers.size()));
    for (const Bytes& p : peers) w.raw(p);
    w.u32(0).u16(0);
    return w.out;
}

TEST_F(HubQueryTest, PhubPeersMinimalAndFull) {
    const Bytes reply = fake_hub::v65(2, 60, phub_body({phub_entry("AAAAAAAAAAAA003V", true, 0x1A),
                                                        phub_entry("BBBBBBBBBBBB003V", false, 0x12345)}));
    DK_PHUB_REPLY r;
    ASSERT_EQ(0, dk_hub_parse_phub_reply(reply.data(), static_cast<int32_t>(reply.size()), &r));
    EXPECT_EQ(777, r.file_size);
    ASSERT_EQ(2, r.peer_count);
    const uint8_t* cursor = r.peers;
    int32_t left = r.peer_bytes;
    DK_HUB_PEER p;
    ASSERT_EQ(0, dk_hub_next_phub_peer(&cursor, &left, &p));
    EXPECT_STREQ("AAAAAAAAAAAA003V", p.peer_id);
    EXPECT_EQ(0x0100007Fu, p.ip);
    EXPECT_EQ(8000, p.tcp_port);
    EXPECT_EQ(0, p.udp_port);
    EXPECT_EQ(0, p.level);
    EXPECT_EQ(0x1Au, p.capability);
    ASSERT_EQ(0, dk_hub_next_phub_peer(&cursor, &left, &p));
    EXPECT_EQ(3027, p.udp_port);
    EXPECT_EQ(9, p.level);
    EXPECT_EQ(0x12345u, p.capability);

    const Bytes bad_id = fake_hub::v65(2, 60, phub_body({phub_entry("SHORT", true, 0)}));
    ASSERT_EQ(0, dk_hub_parse_phub_reply(bad_id.data(), static_cast<int32_t>(bad_id.size()), &r));
    cursor = r.peers;
    left = r.peer_bytes;
    EXPECT_EQ(DK_HUB_ERR_MALFORMED_REPLY, dk_hub_next_phub_peer(&cursor, &left, &p));

    Writer refused;
    refused.u8(3);
    const Bytes only_result = fake_hub::v65(2, 60, refused.out);
    EXPECT_EQ(0, dk_hub_parse_phub_reply(only_result.data(), static_cast<int32_t>(only_result.size()), &r));
    refused.u8(0);
    const Bytes more = fake_hub::v65(2, 60, refused.out);
    EXPECT_EQ(DK_HUB_ERR_MALFORMED_REPLY, dk_hub_parse_phub_reply(more.data(), static_cast<int32_t>(more.size()), &r));
}

Bytes tracker_entry(char c, uint32_t capability) {
    Writer e;
    e.u32(16).raw(std::string(12, c) + "003V").u32(0x0100007F).u16(1080).u16(3027).u8(5).u8(0).u32(capability);
    return e.out;
}

Bytes tracker_body(int count, uint32_t value) {
    Writer w;
    w.u8(0).u32(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) w.raw(tracker_entry(static_cast<char>('A' + i), 0x8000));
    w.u32(0).u32(value).u16(0);
    return w.out;
}

TEST_F(HubQueryTest, TrackerReplyOfThreePeers) {
    EXPECT_EQ(34u, tracker_entry('A', 0).size());
    const Bytes reply = fake_hub::v65(3, 236, tracker_body(3, 0xABCD));
    EXPECT_EQ(13u + 1 + 4 + 102 + 10, reply.size());
    DK_TRACKER_REPLY r;
    ASSERT_EQ(0, dk_hub_parse_tracker_reply(reply.data(), static_cast<int32_t>(reply.size()), &r));
    EXPECT_EQ(3, r.peer_count);
    EXPECT_EQ(0xABCD, r.tracker_value);
    const uint8_t* cursor = r.peers;
    int32_t left = 3 * DK_HUB_TRACKER_ENTRY_LEN;
    for (char c : {'A', 'B', 'C'}) {
        DK_HUB_PEER p;
        ASSERT_EQ(0, dk_hub_next_tracker_peer(&cursor, &left, &p));
        EXPECT_EQ(std::string(12, c) + "003V", p.peer_id);
        EXPECT_EQ(1080, p.tcp_port);
        EXPECT_EQ(3027, p.udp_port);
        EXPECT_EQ(5, p.level);
    }
    EXPECT_EQ(0, left);
    // Announcing a fourth peer that is not there is refused.
    Bytes lying = reply;
    lying[14] = 4;
    EXPECT_EQ(DK_HUB_ERR_MALFORMED_REPLY, dk_hub_parse_tracker_reply(lying.data(), static_cast<int32_t>(lying.size()), &r));
}

// ---- the handlers behind the dispatch ----

struct Log {
    std::vector<std::string> servers;
    std::vector<std::string> peers;
    std::vector<int32_t> results;
    int32_t not_found = -1;
    int32_t tracker_value = 0;
    int32_t hash_length = -1;
    std::string suffix;
};
Log g_log;

int on_server(void*, const char* url, int32_t, const char* ref, int32_t, int32_t, int32_t kind) {
    g_log.servers.push_back(std::string(url) + "|" + ref + "|" + std::to_string(kind));
    return 0;
}
int on_peer(void*, const char* id, const uint8_t* gcid, uint32_t lo, uint32_t hi, uint8_t cap, uint32_t, uint16_t port,
            uint16_t, uint8_t, uint8_t kind) {
    g_log.peers.push_back(std::string(id) + "|" + (gcid ? "gcid" : "none") + "|" + std::to_string(lo) + "|" +
                          std::to_string(hi) + "|" + std::to_string(cap) + "|" + std::to_string(port) + "|" +
                          std::to_string(kind));
    return 0;
}
int on_shub(void*, int32_t result, int32_t not_found, uint32_t, uint32_t, const uint8_t*, const uint8_t*, int32_t,
            const uint8_t*, int32_t hash_length, int32_t, uint8_t, const char* suffix, int32_t) {
    g_log.results.push_back(result);
    g_log.not_found = not_found;
    g_log.hash_length = hash_length;
    g_log.suffix = suffix ? suffix : "(null)";
    return 0;
}
int on_phub(void*, int32_t result, int32_t, int32_t value) {
    g_log.results.push_back(result == 0 ? value : result);
    return 0;
}
int on_tracker(void*, int32_t result, int32_t, int32_t, int32_t tracker_value) {
    g_log.results.push_back(result);
    g_log.tracker_value = tracker_value;
    return 0;
}

class HubHandlerTest : public HubQueryTest {
protected:
    void SetUp() override {
        g_log = Log();
        dk_hub_query_install_handlers();
        dk_res_query_set_res_callbacks(on_server, on_peer);
    }
    void TearDown() override {
        dk_hub_set_reply_handlers(nullptr);
        dk_res_query_set_res_callbacks(nullptr, nullptr);
    }
    int dispatch(const Bytes& plain, int32_t hub_type, int32_t command, dk_hub_any_callback cb, uint32_t sequence) {
        Bytes wire = fake_hub::encrypt(plain);
        DK_HUB_REQUEST request{nullptr, 0, cb, &g_log, command, 0, sequence};
        return dk_hub_dispatch_reply(wire.data(), static_cast<int32_t>(wire.size()), hub_type, &request);
    }
};

TEST_F(HubHandlerTest, ShubReplyReportsMirrorsThenTheFile) {
    const Bytes plain = fake_hub::v54(5, 2002, shub_body({origin_entry("http://m1/a", "r1", 1),
                                                          origin_entry(std::string("http://m\0x", 10), "", 1),
                                                          origin_entry("http://m3/c", "r3", 106)}));
    EXPECT_EQ(0, dispatch(plain, DK_HUB_TYPE_SHUB, 2001, reinterpret_cast<dk_hub_any_callback>(on_shub), 5));
    // The URL with a NUL inside is not reported.
    EXPECT_EQ((std::vector<std::string>{"http://m1/a|r1|1", "http://m3/c|r3|106"}), g_log.servers);
    EXPECT_EQ(std::vector<int32_t>{0}, g_log.results);
    EXPECT_EQ(0, g_log.not_found);
    EXPECT_EQ(40, g_log.hash_length);
    EXPECT_EQ("flv", g_log.suffix);
}

TEST_F(HubHandlerTest, ShubFailuresReachTheCallbackOnce) {
    Writer nf;
    nf.u8(0).u32(0);
    EXPECT_EQ(0, dispatch(fake_hub::v54(5, 2002, nf.out), DK_HUB_TYPE_SHUB, 2001,
                          reinterpret_cast<dk_hub_any_callback>(on_shub), 5));
    EXPECT_EQ(std::vector<int32_t>{0}, g_log.results);
    EXPECT_EQ(1, g_log.not_found);

    g_log = Log();  // a sequence that is not the request's
    dispatch(fake_hub::v54(6, 2002, nf.out), DK_HUB_TYPE_SHUB, 2001, reinterpret_cast<dk_hub_any_callback>(on_shub), 5);
    EXPECT_EQ(std::vector<int32_t>{-1}, g_log.results);

    g_log = Log();  // mirrors before a broken entry stay reported
    const Bytes plain = fake_hub::v54(5, 2002, shub_body({origin_entry("http://m1/a", "r1", 1),
                                                          origin_entry("http://m2/b", std::string(1024, 'r'), 1)}));
    dispatch(plain, DK_HUB_TYPE_SHUB, 2001, reinterpret_cast<dk_hub_any_callback>(on_shub), 5);
    EXPECT_EQ(std::vector<std::string>{"http://m1/a|r1|1"}, g_log.servers);
    EXPECT_EQ(std::vector<int32_t>{-1}, g_log.results);
}

TEST_F(HubHandlerTest, PeerRepliesReportPeersWithTheirSource) {
    const Bytes phub = fake_hub::v65(8, 60, phub_body({phub_entry("AAAAAAAAAAAA003V", true, 0x1A)}));
    dispatch(phub, DK_HUB_TYPE_PHUB, 59, reinterpret_cast<dk_hub_any_callback>(on_phub), 8);
    dispatch(phub, DK_HUB_TYPE_PARTNER_CDN, 59, reinterpret_cast<dk_hub_any_callback>(on_phub), 8);
    EXPECT_EQ((std::vector<std::string>{"AAAAAAAAAAAA003V|gcid|777|0|26|8000|1",
                                        "AAAAAAAAAAAA003V|gcid|777|0|26|8000|3"}),
              g_log.peers);
    EXPECT_EQ((std::vector<int32_t>{600, 600}), g_log.results);

    g_log = Log();
    dispatch(fake_hub::v65(9, 236, tracker_body(3, 0x77)), DK_HUB_TYPE_TRACKER, 22,
             reinterpret_cast<dk_hub_any_callback>(on_tracker), 9);
    ASSERT_EQ(3u, g_log.peers.size());
    EXPECT_EQ("AAAAAAAAAAAA003V|none|4294967295|4294967295|0|1080|0", g_log.peers[0]);
    EXPECT_EQ(std::vector<int32_t>{0}, g_log.results);
    EXPECT_EQ(0x77, g_log.tracker_value);

    g_log = Log();  // a peer id of the wrong length fails the query
    dispatch(fake_hub::v65(8, 60, phub_body({phub_entry("AAAAAAAAAAAA003V", true, 1), phub_entry("SHORT", true, 1)})),
             DK_HUB_TYPE_PHUB, 59, reinterpret_cast<dk_hub_any_callback>(on_phub), 8);
    EXPECT_EQ(1u, g_log.peers.size());
    EXPECT_EQ(std::vector<int32_t>{-1}, g_log.results);
}

// A reply names its own command; the request alone decides which handler
// and which callback type it meets. Each row is a well-formed reply of
// another query's kind: its caller hears a failure through its own type.
TEST_F(HubHandlerTest, AReplyOfAnotherKindFailsItsRequest) {
    // A phub reply whose command byte and long-head command both read 60.
    Writer forged;
    forged.u32(65).u32(5).u32(0).u8(60).u32(0).u8(0).u16(60).u32(0).u16(0).str(kGcid).u32(0).u32(0).u16(0).u8(0);
    struct Row {
        const char* what;
        Bytes plain;
        int32_t hub_type;
        int32_t query;
        dk_hub_any_callback callback;
        uint32_t sequence;
    };
    const Row rows[] = {
        {"phub reply to a shub query", forged.out, DK_HUB_TYPE_SHUB, 2001, reinterpret_cast<dk_hub_any_callback>(on_shub),
         5},
        {"tracker reply to a phub query", fake_hub::v65(9, 236, tracker_body(3, 0x77)), DK_HUB_TYPE_PHUB, 59,
         reinterpret_cast<dk_hub_any_callback>(on_phub), 9},
        {"phub reply to a tracker query", fake_hub::v65(8, 60, phub_body({phub_entry("AAAAAAAAAAAA003V", true, 1)})),
         DK_HUB_TYPE_TRACKER, 22, reinterpret_cast<dk_hub_any_callback>(on_tracker), 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_log = Log();
        EXPECT_EQ(DK_HUB_ERR_MALFORMED_REPLY, dispatch(row.plain, row.hub_type, row.query, row.callback, row.sequence));
        EXPECT_EQ(std::vector<int32_t>{-1}, g_log.results);
        EXPECT_TRUE(g_log.peers.empty());
        EXPECT_TRUE(g_log.servers.empty());
    }
}

TEST_F(HubHandlerTest, CancelledCallerHearsNothing) {
    Bytes wire = fake_hub::encrypt(fake_hub::v65(9, 236, tracker_body(2, 1)));
    DK_HUB_REQUEST request{nullptr, 0, reinterpret_cast<dk_hub_any_callback>(on_tracker), nullptr, 22, 0, 9};
    EXPECT_EQ(0, dk_hub_dispatch_reply(wire.data(), static_cast<int32_t>(wire.size()), DK_HUB_TYPE_TRACKER, &request));
    EXPECT_TRUE(g_log.peers.empty());
    EXPECT_TRUE(g_log.results.empty());
}

}  // namespace
