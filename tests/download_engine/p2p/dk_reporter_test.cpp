// The task statistics report read by the test's own parser field by field
// (keys, order and values from a recording source), the rules on short and
// foreign tasks, a report cut at its buffer, and the transport to a loopback
// listener: delivery, one retry, and the drop after the second failure.
#include "p2p/dk_reporter.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/pipes/dk_socket_proxy.h"
#include "kernel/task/dk_task.h"
#include "platform/zs_async_frame.h"
#include "platform/zs_identity.h"
#include "platform/zs_memory.h"
#include "platform/zs_platform.h"
#include "platform/zs_settings.h"
#include "platform/zs_thread.h"
#include "support/kernel_loop.h"

namespace {

using test_support::on_kernel;

using Bytes = std::vector<uint8_t>;

// ---- the test's parser ----

struct Reader {
    // Once a read runs past the end, ok stays false and each later read gives 0 or an empty string
    // without moving at, so parse can read on and check ok afterwards.
    const Bytes& b;
    size_t at = 0;
    bool ok = true;
    bool need(size_t n) {
        if (at + n > b.size()) ok = false;
        return ok;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        // Little-endian. The top byte is cast before the shift, since a byte of 0x80 or more,
        // promoted to int, would be shifted into the sign bit.
        const uint32_t v = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
        at += 4;
        return v;
    }
    uint16_t u16() {
        if (!need(2)) return 0;
        const uint16_t v = static_cast<uint16_t>(b[at] | b[at + 1] << 8);
        at += 2;
        return v;
    }
    uint64_t u64() {
        // The low half is read in a statement of its own: within one expression the order of the
        // two reads would not be fixed.
        const uint64_t low = u32();
        return low | static_cast<uint64_t>(u32()) << 32;
    }
    std::string str() {
        const uint32_t n = u32();
        if (!need(n)) return {};
        std::string s(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
        at += n;
        return s;
    }
};

// The items stay in vectors of pairs, not in maps, so the tests can also check their order and
// would see a key sent twice.
struct Report {
    uint32_t version = 0, magic = 0, time = 0, length = 0;
    uint16_t command = 0, sub_command = 0;
    uint32_t constant = 0;
    std::string peer_id;
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, uint64_t>> int64s;
    std::vector<std::pair<std::string, uint32_t>> int32s;
    Bytes trailer;
    bool complete = false;  // every section and the trailer were there
};

// Reads as far as the bytes go (a cut report is a prefix).
Report parse(const Bytes& b) {
    Report r;
    Reader in{b};
    // Version, magic, time and length fill the first 16 bytes. The length counts neither these nor
    // the 16 trailer bytes, which is why the tests compare it with the size less 32.
    r.version = in.u32();
    r.magic = in.u32();
    r.time = in.u32();
    r.length = in.u32();
    r.command = in.u16();
    r.sub_command = in.u16();
    r.constant = in.u32();
    r.peer_id = in.str();
    uint32_t n = in.u32();
    // The count may promise more items than a cut report holds, so the loop also stops at the end
    // of the bytes; an item read only in part is not added.
    for (uint32_t i = 0; i < n && in.ok && in.at < b.size(); ++i) {
        std::string key = in.str(), value = in.str();
        if (in.ok) r.texts.emplace_back(key, value);
    }
    n = in.at < b.size() ? in.u32() : 0;
    for (uint32_t i = 0; i < n && in.ok && in.at < b.size(); ++i) {
        std::string key = in.str();
        const uint64_t value = in.u64();
        if (in.ok) r.int64s.emplace_back(key, value);
    }
    n = in.at < b.size() ? in.u32() : 0;
    for (uint32_t i = 0; i < n && in.ok && in.at < b.size(); ++i) {
        std::string key = in.str();
        const uint32_t value = in.u32();
        if (in.ok) r.int32s.emplace_back(key, value);
    }
    // The trailer counts only if exactly 16 bytes are left, so spare or lacking bytes leave
    // complete false.
    if (in.ok && in.at + 16 == b.size()) {
        r.trailer.assign(b.begin() + static_cast<long>(in.at), b.end());
        r.complete = true;
    }
    return r;
}

// ---- a recording source ----

struct Fake {
    // The query parts, from the question mark on, are here to be stripped: the report is expected
    // to carry both addresses without them.
    std::string url = "http://example.test/dir/a.flv?token=1&x=2";
    std::string ref_url = "http://example.test/page.html?from=list";
    std::string file_name = "a.flv";
    uint8_t cid[20];
    uint8_t gcid[20];
    bool have_cid = true, have_gcid = true;
    uint64_t stat[DK_REPORT_DM_STAT_COUNT];
    uint32_t res_stat[DK_REPORT_RES_STAT_COUNT];
};
Fake g_fake;

// The entries are matched by position to the members of DK_REPORTER_SOURCE, so their order must
// follow it. The lambdas have no captures, which lets them become plain function pointers; what a
// test varies comes through g_fake. The managers passed in are ignored.
const DK_REPORTER_SOURCE kFakeSource = {
    [](DK_DATA_MANAGER*, uint64_t* server, uint64_t* peer, uint64_t* cdn) {
        *server = 300000;
        *peer = 200000;
        *cdn = 100000;
    },
    [](DK_DATA_MANAGER*) -> const uint64_t* { return g_fake.stat; },
    [](DK_DATA_MANAGER*) -> uint32_t { return 262144; },
    [](DK_DATA_MANAGER*) -> uint32_t { return 1; },
    [](DK_DATA_MANAGER*) -> uint64_t { return 0x100000005ULL; },
    [](DK_DATA_MANAGER*, const char** url, const char** ref) {
        *url = g_fake.url.c_str();
        *ref = g_fake.ref_url.c_str();
        return 0;
    },
    [](DK_DATA_MANAGER*, const char** name) {
        *name = g_fake.file_name.c_str();
        return 0;
    },
    [](DK_DATA_MANAGER*, uint8_t out[20]) {
        // The id is written even when the result is 4205, so a builder that ignored the result
        // would put it in the report and fail the check for an empty cid.
        std::memcpy(out, g_fake.cid, 20);
        return g_fake.have_cid ? 0 : 4205;
    },
    [](DK_DATA_MANAGER*, uint8_t out[20]) {
        std::memcpy(out, g_fake.gcid, 20);
        return g_fake.have_gcid ? 0 : 4205;
    },
    [](DK_DATA_MANAGER*, uint8_t*) { return 4205; },
    [](DK_CONNECT_MANAGER*) -> const uint32_t* { return g_fake.res_stat; },
    []() -> uint32_t { return 0x10002; },
};

DK_TASK make_task() {
    DK_TASK t{};
    t.task_type = 0;
    t.state = DK_TASK_RUNNING;
    t.error_code = 0;
    t.task_id = 7;
    t.kind = DK_TASK_NEW_BY_URL;
    t.figures.start_time = 1000000;
    t.figures.running_time = 1000100;  // ran 100 s
    t.figures.percent = 42;
    // Above 32 bits, and received_bytes equals its low half: 0x100000005 cut to 32 bits is 5. A
    // comparison in 32 bits would take this running task for one that has all its bytes.
    t.figures.file_size = 0x100000005ULL;
    t.figures.received_bytes = 5;
    t.hub_stats.shub = {900, 100, 400, 3, 1};
    t.hub_stats.phub = {800, 200, 500, 2, 0};
    t.hub_stats.tracker = {700, 300, 600, 1, 2};
    t.data_manager = reinterpret_cast<DK_DATA_MANAGER*>(&g_fake);
    t.connect_manager = reinterpret_cast<DK_CONNECT_MANAGER*>(&g_fake);
    return t;
}

std::string hex(const uint8_t* id) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    // High half first, with leading zeros kept: 0x0A becomes "0A", and the 20 bytes give 40
    // digits.
    for (int i = 0; i < 20; ++i) s += {d[id[i] >> 4], d[id[i] & 15]};
    return s;
}

Bytes build(DK_TASK& task, const int32_t* play, int* rc = nullptr) {
    Bytes buffer(DK_REPORT_BUFFER_SIZE);
    int32_t length = 0;
    // The result is 0 for a report and 1 for a task that gets none; other values are errors. The
    // length is used only with 0. Otherwise the returned bytes are empty, and parse would leave
    // complete false.
    const int result = dk_reporter_build_task_stat(&task, play, buffer.data(), &length);
    if (rc) *rc = result;
    if (result != 0) return {};
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

// A loopback port with nobody listening.
uint16_t closed_port() {
    // The system picks a free port, and the socket is closed again without ever listening, so a
    // connect to it is refused. The tests rely on the port staying free until then.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class ReporterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(0, zs_memory_init());
        ASSERT_EQ(0, zs_settings_init());
        zs_set_peerid("0123456789AB003V", 16);
        zs_set_partner_id(4321);
        ASSERT_EQ(0, zs_set_version("1_ui@model_1"));
        ASSERT_EQ(0, kernel_.start([] { ASSERT_EQ(0, dk_socket_proxy_init()); }, [] { dk_socket_proxy_uninit(); }));
    }
    static void TearDownTestSuite() { kernel_.stop(); }
    static inline test_support::KernelThread kernel_;
    void SetUp() override {
        for (int i = 0; i < 20; ++i) {
            // The ids run upwards from 0xC0 and 0x0A, so each byte differs from its neighbours and
            // gcid has bytes below 0x10 to test the leading zero. Filling them for each test also
            // undoes the zeroed gcid of one case.
            g_fake.cid[i] = static_cast<uint8_t>(0xC0 + i);
            g_fake.gcid[i] = static_cast<uint8_t>(0x0A + i);
        }
        // Both halves differ from item to item: stat[2] is 0x300000002. A swapped item or a lost
        // high half shows in the comparison.
        for (int i = 0; i < DK_REPORT_DM_STAT_COUNT; ++i) g_fake.stat[i] = 0x100000000ULL * (i + 1) + i;
        for (int i = 0; i < DK_REPORT_RES_STAT_COUNT; ++i) g_fake.res_stat[i] = 100u + static_cast<uint32_t>(i);
        dk_reporter_set_source(&kFakeSource);
    }
    void TearDown() override {
        // The cancelled operations come back before the next case starts.
        on_kernel([] { dk_reporter_uninit(); });
        dk_reporter_set_source(nullptr);
        EXPECT_TRUE(test_support::wait_sockets_idle());
    }
};

// In the order of the report. The first four are the file size and the byte counts by origin, the
// other 17 come from the stat array by index.
const char* const kInt64Keys[] = {
    "file_size", "server_dl_bytes", "peer_dl_bytes", "cdn_dl_bytes", "down_exist", "overlap_bytes", "down_n2i_no",
    "down_n2i_yes", "down_n2n_no", "down_n2n_yes", "down_n2s_no", "down_n2s_yes", "down_i2i_no", "down_i2i_yes",
    "down_i2n_no", "down_i2n_yes", "down_by_partner_cdn", "down_err_by_cdn", "down_err_by_partner_cdn",
    "down_err_by_peer", "down_err_by_svr",
};

// In the order of the report: 5 task items, play words 0 to 5, 3 items of state and progress, play
// words 6 to 16, 22 resource counts, 15 hub figures and the network item, 63 in all.
const char* const kInt32Keys[] = {
    "task_create_type", "block_size", "duration", "avg_speed", "task_type", "vod_play_time",
    "vod_first_buffer_time", "vod_interrupt_times", "min_interrupt_time", "max_interrupt_time",
    "avg_interrupt_time", "task_status", "failed_code", "dl_percent", "bit_rate", "vod_total_buffer_time",
    "vod_total_drag_wait_time", "vod_drag_num", "play_interrupt_1", "play_interrupt_2", "play_interrupt_3",
    "play_interrupt_4", "play_interrupt_5", "play_interrupt_6", "cdn_stop_times", "res_server_total",
    "res_server_valid", "res_cdn_total", "res_cdn_valid", "res_partner_cdn_total", "res_partner_cdn_valid",
    "cdn_res_max_num", "cdn_connect_failed_times", "res_n2i_total", "res_n2i_valid", "res_n2n_total",
    "res_n2n_valid", "res_n2s_total", "res_n2s_valid", "res_i2i_total", "res_i2i_valid", "res_i2n_total",
    "res_i2n_valid", "hub_res_total", "hub_res_valid", "active_tracker_res_total", "active_tracker_res_valid",
    "hub_s_max", "hub_s_min", "hub_s_avg", "hub_s_succ", "hub_s_fail", "hub_p_max", "hub_p_min", "hub_p_avg",
    "hub_p_succ", "hub_p_fail", "hub_t_max", "hub_t_min", "hub_t_avg", "hub_t_succ", "hub_t_fail", "network_info",
};

TEST_F(ReporterTest, ReportCarriesEveryField) {
    DK_TASK task = make_task();
    int32_t play[DK_REPORT_PLAY_WORDS];
    for (int i = 0; i < DK_REPORT_PLAY_WORDS; ++i) play[i] = 1000 + i;
    // The other words have values of their own, so one under the wrong key is seen. Word 17 has no
    // key; anything but zero would add 8 to task_create_type, which is expected to be 0 here.
    play[17] = 0;
    uint32_t before = 0, after = 0;
    zs_time(&before);
    const Bytes b = build(task, play);
    zs_time(&after);
    const Report r = parse(b);
    ASSERT_TRUE(r.complete);

    EXPECT_EQ(10u, r.version);
    EXPECT_EQ(0x4C27D9E5u, r.magic);
    EXPECT_GE(r.time, before);
    EXPECT_LE(r.time, after);
    EXPECT_EQ(b.size() - 32, r.length);
    EXPECT_EQ(2801, r.command);
    EXPECT_EQ(1, r.sub_command);
    EXPECT_EQ(5u, r.constant);
    EXPECT_EQ("0123456789AB003V", r.peer_id);
    EXPECT_EQ(Bytes(16, 0), r.trailer);

    char version[64];
    zs_get_version(version, sizeof version);
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"trovend_version", version},
        {"partner_id", "4321"},
        {"url", "http://example.test/dir/a.flv"},
        {"ref_url", "http://example.test/page.html"},
        {"cid", hex(g_fake.cid)},
        {"gcid", hex(g_fake.gcid)},
        {"file_name", "a.flv"},
    };
    EXPECT_EQ(texts, r.texts);

    std::vector<uint64_t> int64s = {0x100000005ULL, 300000, 200000, 100000};
    for (uint64_t v : g_fake.stat) int64s.push_back(v);
    ASSERT_EQ(21u, r.int64s.size());
    for (size_t i = 0; i < 21; ++i) {
        EXPECT_EQ(kInt64Keys[i], r.int64s[i].first);
        EXPECT_EQ(int64s[i], r.int64s[i].second) << kInt64Keys[i];
    }

    // The task ran 100 s for 300000 + 200000 + 100000 bytes, so the average speed is 600000 / 100
    // = 6000. In task_type, 1 stands for a play time (word 0 is 1000) and 2 for the data side's
    // play-only answer.
    std::vector<uint32_t> int32s = {0, 262144, 100, 6000, 1 | 2};
    for (int w = 0; w <= 5; ++w) int32s.push_back(static_cast<uint32_t>(play[w]));
    int32s.insert(int32s.end(), {0, 0, 42});  // running, no failure code, 42 %
    for (int w = 6; w <= 16; ++w) int32s.push_back(static_cast<uint32_t>(play[w]));
    for (uint32_t v : g_fake.res_stat) int32s.push_back(v);
    int32s.insert(int32s.end(), {900, 100, 400, 3, 1, 800, 200, 500, 2, 0, 700, 300, 600, 1, 2, 0x10002});
    ASSERT_EQ(63u, int32s.size());
    ASSERT_EQ(63u, r.int32s.size());
    for (size_t i = 0; i < 63; ++i) {
        EXPECT_EQ(kInt32Keys[i], r.int32s[i].first);
        EXPECT_EQ(int32s[i], r.int32s[i].second) << kInt32Keys[i];
    }
}

uint32_t int32_of(const Report& r, const std::string& key) {
    for (const auto& [k, v] : r.int32s)
        if (k == key) return v;
    ADD_FAILURE() << key << " missing";
    return 0xFFFFFFFF;
}
std::string text_of(const Report& r, const std::string& key) {
    for (const auto& [k, v] : r.texts)
        if (k == key) return v;
    // An empty text is a valid expected value, so a missing key must be reported here; the empty
    // string returned alone would hide it.
    ADD_FAILURE() << key << " missing";
    return {};
}

TEST_F(ReporterTest, KindStatusAndIdentityRules) {
    struct Case {
        const char* name;
        uint32_t kind, play_task, word17, state;
        uint64_t received;
        bool have_cid;
        uint32_t create_type;
        bool has_url;
        uint32_t status;
    };
    // task_create_type starts as the kind (0 to 3). A play task by cid adds 2, so kinds 2 and 3
    // become 4 and 5, and a nonzero word 17 adds 8, whatever its value: 3 + 2 + 8 = 13. The status
    // is 2 for failed, 1 for waiting to play, finished or all bytes received, and 0 for the
    // running and stopped tasks here.
    const Case cases[] = {
        {"new by URL", 0, 0, 0, DK_TASK_RUNNING, 5, true, 0, true, 0},
        {"continue by URL, failed", 1, 0, 0, DK_TASK_FAILED, 5, true, 1, true, 2},
        {"new by cid", 2, 0, 0, DK_TASK_WAIT_PLAY, 5, true, 2, false, 1},
        {"play by cid", 2, 1, 0, DK_TASK_RUNNING, 5, true, 4, false, 0},
        {"play continue by cid, word 17", 3, 1, 9, DK_TASK_STOPPED, 5, false, 5 + 8, false, 0},
        {"URL, word 17, all received", 0, 0, 1, DK_TASK_RUNNING, 0x100000005ULL, true, 8, true, 1},
        {"finished", 0, 0, 0, DK_TASK_FINISHED, 0, true, 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DK_TASK task = make_task();
        task.kind = c.kind;
        task.play_task = c.play_task;
        task.state = c.state;
        task.figures.received_bytes = c.received;
        g_fake.have_cid = c.have_cid;
        int32_t play[DK_REPORT_PLAY_WORDS] = {};
        play[17] = static_cast<int32_t>(c.word17);
        const Report r = parse(build(task, play));
        EXPECT_EQ(c.create_type, int32_of(r, "task_create_type"));
        // The source still offers both addresses for a cid task; the builder has to leave them
        // empty, with the keys present.
        EXPECT_EQ(c.has_url ? "http://example.test/dir/a.flv" : "", text_of(r, "url"));
        EXPECT_EQ(c.has_url ? "http://example.test/page.html" : "", text_of(r, "ref_url"));
        EXPECT_EQ(c.have_cid ? hex(g_fake.cid) : "", text_of(r, "cid"));
        EXPECT_EQ(c.status, int32_of(r, "task_status"));
        EXPECT_EQ(2u, int32_of(r, "task_type"));  // no play time, play-only data side
    }
    // g_fake outlives the test, and SetUp does not set this flag again.
    g_fake.have_cid = true;
    // An all-zero gcid counts as none.
    std::memset(g_fake.gcid, 0, 20);
    DK_TASK task = make_task();
    // The source still reports success here, so the zeros themselves decide. The call also shows
    // that a null play array is accepted.
    EXPECT_EQ("", text_of(parse(build(task, nullptr)), "gcid"));
}

TEST_F(ReporterTest, ShortAndForeignTasksSendNothing) {
    zs_settings_set_str(DK_REPORT_KEY_STAT_ADDR, "127.0.0.1");
    zs_settings_set_int(DK_REPORT_KEY_STAT_PORT, closed_port());
    struct Case {
        uint32_t task_type, start, end;
        int expected;  // of the builder: 1 means no report
    };
    // The limit lies at 3 s: 1002 - 1000 = 2 gives no report, 1003 - 1000 = 3 does. An end before
    // the start counts as short too, where a plain unsigned difference would wrap to a huge time.
    // Another task type is an error, even after 100 s.
    for (const Case c : {Case{0, 1000, 1002, 1}, Case{0, 1000, 1003, 0}, Case{0, 1000, 1000, 1},
                         Case{0, 1000, 900, 1}, Case{1, 1000, 1100, DK_REPORT_ERR_NOT_DOWNLOAD_TASK}}) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        DK_TASK task = make_task();
        task.task_type = c.task_type;
        task.figures.start_time = c.start;
        task.figures.running_time = c.end;
        int rc = -99;
        build(task, nullptr, &rc);
        EXPECT_EQ(c.expected, rc);
        int reported = -99;
        uint32_t queued = 99;
        // Start, report, count and stop share one kernel call, so no completion of the connect can
        // run in between and change the queue.
        on_kernel([&] {
            ASSERT_EQ(0, dk_reporter_init());
            reported = dk_reporter_report_task_stat(&task, nullptr);
            const DK_REPORTER_CLIENT* client = dk_reporter_get_client();
            // A client still closing holds the report of the case before until its connect returns.
            const bool own = client->current != nullptr && client->state != DK_REPORTER_CLOSING;
            queued = zs_list_size(&client->queue) + (own ? 1 : 0);
            dk_reporter_uninit();
        });
        // The short task is no error; nothing is queued for it.
        EXPECT_EQ(c.expected == 1 ? 0 : c.expected, reported);
        EXPECT_EQ(c.expected == 0 ? 1u : 0u, queued);
    }
}

// No statistics host is built in: until a setting names one, a report is
// dropped without a socket or a lookup.
TEST_F(ReporterTest, WithoutStatisticsHostReportsAreDropped) {
    zs_settings_set_str(DK_REPORT_KEY_STAT_ADDR, "");
    DK_TASK task = make_task();
    task.figures.start_time = 1000;
    task.figures.running_time = 1100;
    int reported = -99;
    uint32_t queued = 99;
    int32_t sock = 0;
    on_kernel([&] {
        ASSERT_EQ(0, dk_reporter_init());
        EXPECT_STREQ("", dk_reporter_get_host_table()->hosts[DK_REPORT_HOST_STAT].host);
        reported = dk_reporter_report_task_stat(&task, nullptr);
        const DK_REPORTER_CLIENT* client = dk_reporter_get_client();
        queued = zs_list_size(&client->queue) + (client->current != nullptr ? 1 : 0);
        sock = client->socket;
        dk_reporter_uninit();
    });
    EXPECT_EQ(0, reported);
    EXPECT_EQ(0u, queued);
    EXPECT_EQ(-1, sock);
}

TEST_F(ReporterTest, OverlongReportIsCutAtWholeItems) {
    g_fake.url = "http://example.test/" + std::string(1000, 'u');
    g_fake.ref_url = "http://example.test/" + std::string(1000, 'r');
    g_fake.file_name = std::string(500, 'n');
    DK_TASK task = make_task();
    const Bytes b = build(task, nullptr);
    // Put back before the first ASSERT, which would leave the test on failure; SetUp does not
    // restore these strings for the next one.
    g_fake.url = Fake{}.url;
    g_fake.ref_url = Fake{}.ref_url;
    g_fake.file_name = Fake{}.file_name;
    ASSERT_LE(b.size(), 4096u);
    // The cut falls among the 32-bit items, and one that does not fit is left out whole. The
    // largest takes 4 + 24 + 4 = 32 bytes (length, key, value), so stopping at the first that does
    // not fit leaves well under 64 bytes unused.
    EXPECT_GT(b.size(), 4096u - 64);
    const Report r = parse(b);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(b.size() - 32, r.length);
    // Every item the parser found is whole: the texts and 64-bit items are there, the last 32-bit ones are not.
    EXPECT_EQ(7u, r.texts.size());
    EXPECT_EQ(21u, r.int64s.size());
    EXPECT_LT(r.int32s.size(), 63u);
    for (size_t i = 0; i < r.int32s.size(); ++i) EXPECT_EQ(kInt32Keys[i], r.int32s[i].first);
}

// ---- transport ----

// A loopback listener on a given port that keeps what each connection sent.
class Listener {
public:
    explicit Listener(uint16_t port = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        // Lets a test bind a port again that was in use a moment ago.
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        // ASSERT macros return from the function and cannot be used in a constructor, so the
        // failure is recorded and the setup goes on.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "bind";
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    // The polls in run time out after 20 ms, so the thread soon sees stop_. It is joined before
    // the descriptor is closed, since it polls that descriptor until the end.
    ~Listener() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }
    // Returns a copy, since run may add to the vector as soon as the lock is gone.
    std::vector<Bytes> messages() {
        std::lock_guard<std::mutex> lock(mu_);
        return messages_;
    }
    bool wait(size_t count) {
        return test_support::wait_until([&] { return messages().size() >= count; });
    }

private:
    // Serves one connection at a time and reads until the sender closes, so an entry of messages_
    // is what one connection sent, however many pieces it came in. The entry appears only after
    // that close, or when the listener is stopped.
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            Bytes got;
            while (!stop_) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 20) <= 0) continue;
                uint8_t buf[4096];
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.insert(got.end(), buf, buf + n);
            }
            ::close(c);
            std::lock_guard<std::mutex> lock(mu_);
            messages_.push_back(got);
        }
    }
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::vector<Bytes> messages_;
    std::thread thread_;
};

// The settings are written before dk_reporter_init, so that the reporter starts with them. retries
// is the number of attempts, not of repeats: with 2, the second failure drops the report.
void start_reporter(uint16_t port, int retries, int pause_ms) {
    zs_settings_set_str(DK_REPORT_KEY_STAT_ADDR, "127.0.0.1");
    zs_settings_set_int(DK_REPORT_KEY_STAT_PORT, port);
    zs_settings_set_int(DK_REPORT_KEY_RETRY_TIMES, retries);
    zs_settings_set_int(DK_REPORT_KEY_RETRY_PAUSE, pause_ms);
    on_kernel([] { ASSERT_EQ(0, dk_reporter_init()); });
}

struct ClientView {
    int32_t state;
    bool current;
    uint32_t queued;
    int32_t first_retries;
};
ClientView view() {
    // The fields are read in one kernel call, so they fit together. They are copied, as the client
    // may change once the call returns.
    ClientView v{};
    on_kernel([&] {
        const DK_REPORTER_CLIENT* c = dk_reporter_get_client();
        v.state = c->state;
        v.current = c->current != nullptr;
        v.queued = zs_list_size(&c->queue);
        // head.next holds a request only when the queue has entries; -1 stands for an empty queue.
        v.first_retries = v.queued ? static_cast<const DK_REPORT_REQUEST*>(c->queue.head.next->data)->retries : -1;
    });
    return v;
}
bool wait_for(const std::function<bool(const ClientView&)>& done) {
    return test_support::wait_until([&] { return done(view()); });
}

TEST_F(ReporterTest, ReportsArriveWholeOnePerConnection) {
    Listener listener;
    start_reporter(listener.port(), 2, 5000);
    DK_TASK task = make_task();
    DK_TASK second = make_task();
    second.figures.percent = 77;
    on_kernel([&] {
        EXPECT_EQ(0, dk_reporter_report_task_stat(&task, nullptr));
        EXPECT_EQ(0, dk_reporter_report_task_stat(&second, nullptr));
        // Other commands never leave the device.
        void* block = nullptr;
        ASSERT_EQ(0, zs_malloc(16, &block));
        // The block is handed over with the call and not freed here; the result is 0 although the
        // command is not sent.
        EXPECT_EQ(0, dk_reporter_post(3009, static_cast<uint8_t*>(block), 16, 7));
    });
    ASSERT_TRUE(listener.wait(2));
    ASSERT_TRUE(wait_for([](const ClientView& v) { return !v.current && v.queued == 0; }));
    const std::vector<Bytes> got = listener.messages();
    ASSERT_EQ(2u, got.size());
    const Report a = parse(got[0]), b = parse(got[1]);
    EXPECT_TRUE(a.complete);
    EXPECT_TRUE(b.complete);
    EXPECT_EQ(got[0].size() - 32, a.length);
    EXPECT_EQ(42u, int32_of(a, "dl_percent"));
    EXPECT_EQ(77u, int32_of(b, "dl_percent"));
}

TEST_F(ReporterTest, FailedAttemptIsRetriedOnceThenDropped) {
    const uint16_t port = closed_port();
    // The pause has to be long enough for the polling to see the waiting state and, in the second
    // half, for the listener to open before the retry.
    start_reporter(port, 2, 1500);
    DK_TASK task = make_task();
    on_kernel([&] { EXPECT_EQ(0, dk_reporter_report_task_stat(&task, nullptr)); });
    // The refused first attempt puts the report back with one failure.
    ASSERT_TRUE(wait_for([](const ClientView& v) { return v.state == DK_REPORTER_WAITING; }));
    const ClientView waiting = view();
    EXPECT_FALSE(waiting.current);
    EXPECT_EQ(1u, waiting.queued);
    EXPECT_EQ(1, waiting.first_retries);
    // The second refusal drops it: nothing current, nothing queued, no timer waiting.
    ASSERT_TRUE(wait_for([](const ClientView& v) { return v.state == DK_REPORTER_IDLE && !v.current && v.queued == 0; }));

    // With a listener there by the time of the retry, the second attempt delivers.
    on_kernel([&] { EXPECT_EQ(0, dk_reporter_report_task_stat(&task, nullptr)); });
    ASSERT_TRUE(wait_for([](const ClientView& v) { return v.state == DK_REPORTER_WAITING; }));
    Listener listener(port);
    ASSERT_TRUE(listener.wait(1));
    EXPECT_TRUE(parse(listener.messages()[0]).complete);
}

// Stopped while a large report is half sent: the reactor thread reads the
// report until the cancel reaches it, so the report goes with the send's
// completion, not before. A start in between leaves the client to the
// completion, which then serves what was posted meanwhile.
TEST_F(ReporterTest, StopMidSendKeepsTheReportUntilTheSendReturns) {
    // Takes the connection into its backlog and never reads: the send stays out.
    const int stalled = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(stalled, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ASSERT_EQ(0, ::listen(stalled, 4));
    socklen_t len = sizeof a;
    getsockname(stalled, reinterpret_cast<sockaddr*>(&a), &len);
    start_reporter(ntohs(a.sin_port), 2, 5000);
    // 16 << 20 is 16777216 bytes, far more than the small receive buffer and the sender's own
    // buffer take, so the send cannot complete.
    constexpr int32_t kLength = 16 << 20;
    on_kernel([] {
        void* block = nullptr;
        ASSERT_EQ(0, zs_malloc(kLength, &block));
        std::memset(block, 'x', kLength);
        EXPECT_EQ(0, dk_reporter_post(DK_REPORT_CMD_TASK_STAT, static_cast<uint8_t*>(block), kLength, 9));
    });
    ASSERT_TRUE(wait_for([](const ClientView& v) { return v.state == DK_REPORTER_SENDING; }));

    Listener listener;
    // The client at work keeps its connection to the stalled socket; the new port takes effect
    // with the next dk_reporter_init.
    zs_settings_set_int(DK_REPORT_KEY_STAT_PORT, listener.port());
    DK_TASK task = make_task();
    on_kernel([&] {
        // Stop, check and restart run in one kernel call, so the cancelled send cannot come back
        // in between: the client is still closing and holds the old report, and the new one has to
        // wait in the queue.
        dk_reporter_uninit();
        const DK_REPORTER_CLIENT* c = dk_reporter_get_client();
        EXPECT_EQ(DK_REPORTER_CLOSING, c->state);
        ASSERT_NE(nullptr, c->current);
        EXPECT_EQ(kLength, c->current->length);
        ASSERT_EQ(0, dk_reporter_init());
        EXPECT_EQ(0, dk_reporter_report_task_stat(&task, nullptr));
        EXPECT_EQ(1u, zs_list_size(&c->queue));
    });
    ASSERT_TRUE(listener.wait(1));
    EXPECT_TRUE(parse(listener.messages()[0]).complete);
    // The stalled socket stays open until the client is idle, so the send could end only by its
    // cancel, not through a reset from the peer.
    ASSERT_TRUE(wait_for([](const ClientView& v) { return v.state == DK_REPORTER_IDLE && !v.current && v.queued == 0; }));
    ::close(stalled);
}

}  // namespace
