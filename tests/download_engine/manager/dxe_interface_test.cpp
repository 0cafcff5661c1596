// The public interface: what every entry point answers before the engine
// runs, the argument checks made before the hop, the start-up's own checks,
// the version, the peer id, and a callback that calls a waiting entry point.
#include "manager/dxe_interface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "manager/em_engine.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"

namespace {

using test_support::read_file;
using test_support::wait_until;

struct entry_case {
    const char* name;
    std::function<int()> call;
    int expected;
};

// Every entry point with an argument its checks refuse, and what it answers.
std::vector<entry_case> refused_arguments() {
    static char buffer[64];
    static uint32_t count = 4;
    static DXE_TASK_INFO info;
    static DXE_HTTP_GET_FILE short_url = {};
    const std::string long_path(512, 'd');
    return {
        {"set_iap_notify null", [] { return dxe_set_iap_notify(nullptr); }, DXE_ERR_INVALID_ARG},
        {"set_encoding_mode 6", [] { return dxe_set_encoding_mode(6); }, DXE_ERR_BAD_ENCODING},
        {"set_encoding_mode -1", [] { return dxe_set_encoding_mode(-1); }, DXE_ERR_BAD_ENCODING},
        {"set_download_path null", [] { return dxe_set_download_path(nullptr, 3); }, DXE_ERR_INVALID_ARG},
        {"set_download_path empty", [] { return dxe_set_download_path("", 0); }, DXE_ERR_INVALID_ARG},
        {"set_download_path 512", [long_path] { return dxe_set_download_path(long_path.c_str(), 512); },
         DXE_ERR_INVALID_ARG},
        {"set_download_path missing", [] { return dxe_set_download_path("/no/such/dir", 12); }, DXE_ERR_BAD_PATH},
        {"set_task_notify null", [] { return dxe_set_task_notify(nullptr); }, DXE_ERR_INVALID_ARG},
        {"set_vod_cache_path missing", [] { return dxe_set_vod_cache_path("/no/such/dir", 12); }, DXE_ERR_BAD_PATH},
        {"set_vod_buffer_time 0", [] { return dxe_set_vod_buffer_time(0); }, DXE_ERR_INVALID_ARG},
        {"set_vod_buffer_size 0", [] { return dxe_set_vod_buffer_size(0); }, DXE_ERR_INVALID_ARG},
        {"set_max_running_tasks 0", [] { return dxe_set_max_running_tasks(0); }, DXE_ERR_INVALID_ARG},
        {"set_max_running_tasks 17", [] { return dxe_set_max_running_tasks(17); }, DXE_ERR_INVALID_ARG},
        {"set_download_limit_speed 0", [] { return dxe_set_download_limit_speed(0); }, DXE_ERR_INVALID_ARG},
        {"set_session_download_limit_speed 0", [] { return dxe_set_session_download_limit_speed(0); },
         DXE_ERR_INVALID_ARG},
        {"get_download_limit_in_force null", [] { return dxe_get_download_limit_in_force(nullptr); },
         DXE_ERR_INVALID_ARG},
        {"set_max_task_connection 0", [] { return dxe_set_max_task_connection(0); }, DXE_ERR_INVALID_ARG},
        {"set_max_task_connection 2001", [] { return dxe_set_max_task_connection(2001); }, DXE_ERR_INVALID_ARG},
        {"set_ui_version empty", [] { return dxe_set_ui_version("", 6, 0); }, DXE_ERR_INVALID_ARG},
        {"add_host_ip null host", [] { return dxe_add_host_ip(nullptr, "127.0.0.1"); }, DXE_ERR_INVALID_ARG},
        {"add_host_ip empty ip", [] { return dxe_add_host_ip("h", ""); }, DXE_ERR_INVALID_ARG},
        {"settings_set_str null key", [] { return dxe_settings_set_str(nullptr, "v"); }, DXE_ERR_INVALID_ARG},
        {"settings_get_str null value", [] { return dxe_settings_get_str("k", nullptr); }, DXE_ERR_INVALID_ARG},
        {"settings_get_int null value", [] { return dxe_settings_get_int("k", nullptr); }, DXE_ERR_INVALID_ARG},
        {"settings_get_bool null value", [] { return dxe_settings_get_bool("k", nullptr); }, DXE_ERR_INVALID_ARG},
        {"settings_set_str newline", [] { return dxe_settings_set_str("k", "a\nb=c"); }, DXE_ERR_INVALID_ARG},
        {"create_task null", [] { return dxe_create_task(nullptr, nullptr); }, DXE_ERR_INVALID_ARG},
        {"stop_task 0", [] { return dxe_stop_task(0); }, DXE_ERR_INVALID_ARG},
        {"resume_task 0", [] { return dxe_resume_task(0); }, DXE_ERR_INVALID_ARG},
        {"start_task 0", [] { return dxe_start_task(0); }, DXE_ERR_INVALID_ARG},
        {"run_task 0", [] { return dxe_run_task(0); }, DXE_ERR_INVALID_ARG},
        {"delete_task 0", [] { return dxe_delete_task(0, 1); }, DXE_ERR_INVALID_ARG},
        {"get_task_info 0", [] { return dxe_get_task_info(0, &info); }, DXE_ERR_INVALID_ARG},
        {"get_task_info null", [] { return dxe_get_task_info(1, nullptr); }, DXE_ERR_INVALID_ARG},
        {"get_task_info_ex 0", [] { return dxe_get_task_info_ex(0, &info); }, DXE_ERR_INVALID_ARG},
        {"get_task_running_info null", [] { return dxe_get_task_running_info(1, nullptr); }, DXE_ERR_INVALID_ARG},
        {"set_task_url null", [] { return dxe_set_task_url(1, nullptr); }, DXE_ERR_INVALID_ARG},
        {"set_task_url empty", [] { return dxe_set_task_url(1, ""); }, DXE_ERR_BAD_URL},
        {"set_task_url 1024", [] { return dxe_set_task_url(1, std::string(1024, 'u').c_str()); }, DXE_ERR_BAD_URL},
        {"get_task_id_by_state null count", [] { return dxe_get_task_id_by_state(0, nullptr, nullptr); },
         DXE_ERR_INVALID_ARG},
        {"get_task_id_by_url null", [] { return dxe_get_task_id_by_url(nullptr, nullptr); }, DXE_ERR_INVALID_ARG},
        {"tree_open empty", [] { int h; return dxe_tree_open("", 0, &h); }, DXE_ERR_INVALID_ARG},
        {"tree_open null out", [] { return dxe_tree_open("t.dat", 0, nullptr); }, DXE_ERR_INVALID_ARG},
        {"tree_close 0", [] { return dxe_tree_close(0); }, DXE_ERR_INVALID_ARG},
        {"tree_destroy empty", [] { return dxe_tree_destroy(""); }, DXE_ERR_INVALID_ARG},
        {"tree_create_node parent 0", [] { uint32_t id; return dxe_tree_create_node(-1, 0, "n", 1, 0, 0, &id); },
         DXE_ERR_INVALID_ARG},
        {"tree_create_node tree 1", [] { uint32_t id; return dxe_tree_create_node(1, 2, "n", 1, 0, 0, &id); },
         DXE_ERR_INVALID_ARG},
        {"tree_delete_node 1", [] { return dxe_tree_delete_node(-1, 1); }, DXE_ERR_INVALID_ARG},
        {"tree_delete_node the tree", [] { return dxe_tree_delete_node(-5, static_cast<uint32_t>(-5)); },
         DXE_ERR_INVALID_ARG},
        {"tree_set_node_data 1", [] { return dxe_tree_set_node_data(-1, 1, "x", 1); }, DXE_ERR_INVALID_ARG},
        {"tree_get_node_data null len", [] { return dxe_tree_get_node_data(-1, 2, buffer, nullptr); },
         DXE_ERR_INVALID_ARG},
        {"tree_get_children node 0", [] { return dxe_tree_get_children(-1, 0, nullptr, &count); },
         DXE_ERR_INVALID_ARG},
        {"create_vod_task null", [] { return dxe_create_vod_task(nullptr, nullptr); }, DXE_ERR_INVALID_ARG},
        {"destroy_vod_task 0", [] { return dxe_destroy_vod_task(0); }, DXE_ERR_INVALID_ARG},
        {"vod_read_file length 0", [] { return dxe_vod_read_file(1, 0, 0, buffer, 0); }, DXE_ERR_INVALID_ARG},
        {"vod_read_file null", [] { return dxe_vod_read_file(1, 0, 10, nullptr, 0); }, DXE_ERR_INVALID_ARG},
        {"vod_get_buffer_percent null", [] { return dxe_vod_get_buffer_percent(1, nullptr); }, DXE_ERR_INVALID_ARG},
        {"vod_is_download_finished 0", [] { int f; return dxe_vod_is_download_finished(0, &f); },
         DXE_ERR_INVALID_ARG},
        {"vod_get_bitrate null", [] { return dxe_vod_get_bitrate(1, 0, nullptr); }, DXE_ERR_INVALID_ARG},
        {"vod_get_download_position null", [] { return dxe_vod_get_download_position(1, nullptr); },
         DXE_ERR_INVALID_ARG},
        {"vod_report 0", [] { return dxe_vod_report(0, nullptr); }, DXE_ERR_INVALID_ARG},
        {"http_get_file null", [] { uint32_t id; return dxe_http_get_file(nullptr, &id); }, DXE_ERR_INVALID_ARG},
        {"http_get_file short url", [] { uint32_t id; return dxe_http_get_file(&short_url, &id); },
         DXE_ERR_INVALID_ARG},
        {"search_share_hosts null", [] { return dxe_search_share_hosts(nullptr); }, DXE_ERR_INVALID_ARG},
        {"farcel_set_user 0", [] { return dxe_farcel_set_user(0, "1", "n", 0, "s"); }, DXE_ERR_INVALID_ARG},
        {"farcel_query_task_list null", [] { return dxe_farcel_query_task_list(nullptr, nullptr); },
         DXE_ERR_INVALID_ARG},
        {"farcel_get_task_ids null", [] { return dxe_farcel_get_task_ids(0, nullptr, nullptr); },
         DXE_ERR_INVALID_ARG},
        {"farcel_get_task_info 0", [] { return dxe_farcel_get_task_info(0, nullptr); }, DXE_ERR_INVALID_ARG},
        {"farcel_get_space_info null", [] { return dxe_farcel_get_space_info(nullptr, nullptr); },
         DXE_ERR_INVALID_ARG},
        {"member_set_callback null", [] { return dxe_member_set_callback(nullptr); }, DXE_ERR_INVALID_ARG},
        {"member_login null", [] { return dxe_member_login(nullptr, "x"); }, DXE_ERR_INVALID_ARG},
        {"member_get_info null", [] { return dxe_member_get_info(nullptr); }, DXE_ERR_INVALID_ARG},
    };
}

// Every entry point with arguments its checks accept (their answers vary).
std::vector<std::function<int()>> accepted_arguments() {
    static uint32_t id;
    static uint32_t count = 0;
    static DXE_TASK_INFO info;
    static DXE_RUNNING_STATUS status;
    static int value;
    static uint64_t big;
    return {
        [] { return dxe_set_iap_id(1); },
        [] { return dxe_set_encoding_mode(2); },
        [] { return dxe_set_download_path("/tmp", 4); },
        [] { return dxe_clear_vod_cache(); },
        [] { return dxe_set_max_running_tasks(5); },
        [] { return dxe_set_download_limit_speed(-1); },
        [] { return dxe_set_session_download_limit_speed(-1); },
        [] { return dxe_get_download_limit_in_force(&value); },
        [] { return dxe_set_max_task_connection(128); },
        [] { return dxe_set_ui_version("2.1", 6, 0); },
        [] { return dxe_set_cdn_mode(1, 10, 20); },
        [] { return dxe_clear_host_ip(); },
        [] { return dxe_settings_set_int("k", 1); },
        [] { return dxe_settings_get_int("k", &id); },
        [] { return dxe_stop_task(1); },
        [] { return dxe_get_task_info(1, &info); },
        [] { return dxe_get_task_running_info(1, &status); },
        [] { return dxe_get_task_id_by_state(0, nullptr, &count); },
        [] { return dxe_tree_close(-1); },
        [] { return dxe_tree_get_children(-1, 2, nullptr, &count); },
        [] { return dxe_vod_get_buffer_percent(1, &value); },
        [] { return dxe_vod_get_download_position(1, &big); },
        [] { return dxe_stop_search_share_hosts(); },
        [] { return dxe_farcel_logout(); },
        [] { return dxe_member_logout(); },
    };
}

class Interface : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("dxe");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        if (em_engine_is_init()) dxe_uninit();
        test_support::remove_tree(dir_);
    }
    void init() { ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0); }
    std::string dir_;
};

TEST_F(Interface, VersionWorksBeforeInit) {
    std::string version = dxe_get_version();
    EXPECT_EQ(version, std::string("1.9.0 -- ") + dk_get_version());
}

// The link reader answers on the caller's thread, with the engine down.
TEST_F(Interface, FileNameAndSizeOfALinkWorkWithoutInit) {
    const std::string gcid(40, 'a'), cid(40, 'b');
    struct Case {
        std::string url;
        uint32_t room;  // the name buffer's length
        int result;
        const char* name;
        uint32_t length;  // written back
        uint64_t size;  // 7: untouched, the name failed first
    } cases[] = {
        {"http://host.test/dir/movie.mp4", 64, DXE_ERR_UNKNOWN_SIZE, "movie.mp4", 9, 0},
        {"http://host.test/dir/movie.mp4", 9, DXE_ERR_BUFFER_TOO_SMALL, "", 9, 7},  // no room for the terminator
        {"ed2k://|file|clip.avi|1000|0123456789ABCDEF0123456789ABCDEF|/", 64, DXE_ERR_UNKNOWN_SIZE, "clip.avi", 8, 0},
        {"http://cdn.test/part/" + gcid + "/" + cid + "/3e8/x/song.mp3", 64, 0, "song.mp3", 8, 1000},
        {"magnet:?dn=x", 64, DXE_ERR_BAD_NAME, "", 64, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        char name[64] = {};
        uint32_t length = c.room;
        uint64_t size = 7;
        EXPECT_EQ(dxe_get_file_name_and_size_from_url(c.url.c_str(), static_cast<uint32_t>(c.url.size()), name,
                                                      &length, &size),
                  c.result);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(size, c.size);
    }
}

// The tree store through the public calls: a record file written in one
// engine run reads back in the next.
TEST_F(Interface, TreeRecordsWrittenInOneRunReadBackInTheNext) {
    const std::string path = dir_ + "/records.dat";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        init();
        int tree = 0;
        ASSERT_EQ(dxe_tree_open(path.c_str(), 0, &tree), 0);
        EXPECT_LT(tree, 0);
        EXPECT_EQ(dxe_tree_exist(path.c_str()), 1);
        uint32_t root = static_cast<uint32_t>(tree);
        if (run == 0) {
            uint32_t a = 0, b = 0;
            ASSERT_EQ(dxe_tree_create_node(tree, root, "first", 5, "one", 3, &a), 0);
            ASSERT_EQ(dxe_tree_create_node(tree, root, "second", 6, nullptr, 0, &b), 0);
            EXPECT_EQ(a, 2u);
            EXPECT_EQ(b, 3u);
            ASSERT_EQ(dxe_tree_set_node_data(tree, b, "two!", 4), 0);
        }
        uint32_t ids[4] = {};
        uint32_t count = 4;
        ASSERT_EQ(dxe_tree_get_children(tree, root, ids, &count), 0);
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(dxe_tree_get_first_child(tree, root), ids[0]);
        ASSERT_NE(dxe_tree_get_node_name(tree, ids[0]), nullptr);
        EXPECT_STREQ(dxe_tree_get_node_name(tree, ids[0]), "first");
        char data[8] = {};
        uint32_t length = sizeof data;
        ASSERT_EQ(dxe_tree_get_node_data(tree, ids[1], data, &length), 0);
        EXPECT_EQ(std::string(data, length), "two!");
        EXPECT_EQ(dxe_tree_close(tree), 0);
        EXPECT_EQ(dxe_tree_close(tree), DXE_ERR_NO_SUCH_TREE);
        ASSERT_EQ(dxe_uninit(), 0);
    }
    init();
    EXPECT_EQ(dxe_tree_destroy(path.c_str()), 0);
    EXPECT_EQ(dxe_tree_exist(path.c_str()), 0);
}

TEST_F(Interface, BeforeInitAndAfterUninitEveryEntryPointAnswersNotInitialised) {
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : refused_arguments()) {
            if (std::strncmp(c.name, "settings_", 9) == 0) continue;
            EXPECT_EQ(c.call(), DXE_ERR_NOT_INIT) << c.name;
        }
        for (const auto& call : accepted_arguments()) EXPECT_EQ(call(), DXE_ERR_NOT_INIT);
        EXPECT_EQ(dxe_get_network_status(), 0);
        EXPECT_EQ(dxe_settings_set_str(nullptr, nullptr), DXE_ERR_NOT_INIT);
        EXPECT_EQ(dxe_get_peerid(), nullptr);
        EXPECT_EQ(dxe_set_peerid("abc", 3), 0);
        EXPECT_EQ(dxe_get_task_url(1), nullptr);
        EXPECT_EQ(dxe_get_pending_download_size(), 0u);
        EXPECT_EQ(dxe_tree_exist("t.dat"), 0);
        EXPECT_EQ(dxe_tree_get_first_child(-1, 2), 0u);
        EXPECT_EQ(dxe_uninit(), DXE_ERR_NOT_INIT);
        if (pass == 0) {
            init();
            ASSERT_EQ(dxe_uninit(), 0);
        }
    }
}

TEST_F(Interface, EveryEntryPointChecksItsArgumentsBeforeTheHop) {
    init();
    for (const auto& c : refused_arguments()) EXPECT_EQ(c.call(), c.expected) << c.name;
    for (const auto& call : accepted_arguments()) EXPECT_NE(call(), DXE_ERR_INVALID_ARG);
    DXE_TASK_INFO info;
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(dxe_get_task_info(0, &info), DXE_ERR_INVALID_ARG);
    EXPECT_EQ(info.state, 0u);
    EXPECT_EQ(info.name[100], 0);
    EXPECT_EQ(dxe_set_max_running_tasks(16), 0);
    EXPECT_EQ(dxe_set_max_task_connection(2000), 0);
}

TEST_F(Interface, InitChecksItsPathAndRunsOnce) {
    std::string long_path(512, 'a');
    EXPECT_EQ(dxe_init(long_path.c_str(), 512), DXE_ERR_INVALID_ARG);
    EXPECT_EQ(dxe_init("", 0), DXE_ERR_INVALID_ARG);
    EXPECT_EQ(dxe_init(nullptr, 4), DXE_ERR_INVALID_ARG);
    EXPECT_EQ(dxe_init("/no/such/dir", 12), DXE_ERR_BAD_PATH);
    init();
    EXPECT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), DXE_ERR_ALREADY_INIT);
    EXPECT_EQ(dxe_set_max_running_tasks(4), 0);
    // A first start writes its keys, and the kernel waits for the network.
    uint32_t value = 0;
    EXPECT_EQ(dxe_settings_get_int("system.max_running_tasks", &value), 0);
    EXPECT_EQ(value, 4u);
    std::string cfg = read_file(dir_ + "/dxe.cfg");
    EXPECT_NE(cfg.find("system.task_auto_start=0\n"), std::string::npos) << cfg;
    EXPECT_EQ(dk_is_running(), 0);
}

// A session's limit overrides the stored one while it lives and is never
// written to the store; the stored limit applies again when it ends.
TEST_F(Interface, ASessionLimitOverridesTheStoredOneWithoutBeingStored) {
    init();
    int kbps = 0;
    EXPECT_EQ(dxe_get_download_limit_in_force(&kbps), 0);
    EXPECT_EQ(kbps, -1);
    ASSERT_EQ(dxe_set_download_limit_speed(100), 0);
    ASSERT_EQ(dxe_set_session_download_limit_speed(500), 0);
    EXPECT_EQ(dxe_get_download_limit_in_force(&kbps), 0);
    EXPECT_EQ(kbps, 500);
    ASSERT_EQ(dxe_set_download_limit_speed(200), 0);  // the user's change is kept for later
    EXPECT_EQ(dxe_get_download_limit_in_force(&kbps), 0);
    EXPECT_EQ(kbps, 500);
    uint32_t stored = 0;
    EXPECT_EQ(dxe_settings_get_int("system.download_limit_speed", &stored), 0);
    EXPECT_EQ(stored, 200u);
    EXPECT_EQ(read_file(dir_ + "/dxe.cfg").find("=500"), std::string::npos);
    ASSERT_EQ(dxe_set_session_download_limit_speed(-1), 0);
    EXPECT_EQ(dxe_get_download_limit_in_force(&kbps), 0);
    EXPECT_EQ(kbps, 200);
}

TEST_F(Interface, KernelVersionsFromOneThreeThreeOnPass) {
    const struct {
        const char* version;
        int passes;
    } cases[] = {{"1.3.3.0", 1}, {"1.9.1.7", 1}, {"2.0", 1}, {"1.4.0", 1}, {"1.3.2.9", 0},
                 {"1.3.3", 0},   {"1", 0},       {"0.9.9.9", 0}, {"", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(em_check_kernel_version(c.version) == 0, c.passes == 1) << c.version;
    }
}

TEST_F(Interface, PeerIdFromAnAdvertisingIdentifier) {
    init();
    const std::string id = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    // The hash written out here once more, from the description of the id.
    uint32_t h = 0;
    for (size_t i = 0; i < id.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(id[i])));
        if (i % 2 == 0) {
            h ^= (h << 7) ^ (h >> 3) ^ c;
        } else {
            h ^= ~((h << 11) ^ (h >> 5) ^ c);
        }
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", h & 0x7FFFFFFFu);
    std::string text = std::string(hex) + id.substr(id.size() - (15 - std::strlen(hex)));
    ASSERT_EQ(text.size(), 15u);

    ASSERT_EQ(dxe_set_peerid(id.c_str(), 36), 0);
    std::string peer = dxe_get_peerid();
    EXPECT_EQ(peer, text + "V");
    ASSERT_EQ(dxe_set_peerid(id.c_str(), 36), 0);
    EXPECT_EQ(std::string(dxe_get_peerid()), peer);
    EXPECT_EQ(dxe_set_peerid("", 0), DXE_ERR_NO_PEER_ID);
    EXPECT_EQ(std::string(dxe_get_peerid()), peer);
    ASSERT_EQ(dxe_set_peerid("short-id", 8), 0);
    EXPECT_EQ(std::string(dxe_get_peerid()).substr(0, 8), "short-id");
    EXPECT_EQ(std::string(dxe_get_peerid()).back(), 'V');
}

TEST_F(Interface, ACallbackCallingAWaitingEntryPointGetsTheErrorAndTheEngineGoesOn) {
    init();
    static std::atomic<int> inner{1};
    static std::atomic<int> inner_uninit{1};
    static std::atomic<int> calls{0};
    ASSERT_EQ(dxe_set_iap_notify([](uint32_t, int, uint32_t) {
                  inner = dxe_set_max_running_tasks(5);
                  inner_uninit = dxe_uninit();
                  ++calls;
                  return 0;
              }),
              0);
    ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
    ASSERT_TRUE(wait_until([] { return calls.load() > 0; }));
    EXPECT_EQ(inner.load(), DXE_ERR_ON_MANAGER_THREAD);
    EXPECT_EQ(inner_uninit.load(), DXE_ERR_ON_MANAGER_THREAD);
    EXPECT_EQ(dxe_set_max_running_tasks(6), 0);
    EXPECT_EQ(dxe_get_network_status(), DXE_NET_CONNECTED);
}

}  // namespace
