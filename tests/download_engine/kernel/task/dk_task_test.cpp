// The kernel task alone: this executable compiles dk_task.cpp and links
// doubles of everything the task calls by name (data manager, connection
// manager, dispatcher, play cache, the layer above). The doubles record what
// the task tells them and answer what the test sets; everything runs on the
// test thread.
#include "kernel/task/dk_task.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "kernel/data/dk_data_manager.h"
#include "kernel/dk_upper_layer.h"
#include "kernel/pipes/dk_data_pipe.h"
#include "kernel/sources/dk_connect_manager.h"
#include "kernel/sources/dk_connect_tick.h"
#include "kernel/sources/dk_dispatcher.h"
#include "kernel/sources/dk_server_resource.h"
#include "kernel/task/dk_task_manager.h"
#include "kernel/vod/dk_vod_data_manager.h"
#include "platform/zs_encoding.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"

namespace {

struct fake_state {
    std::vector<std::string> calls;
    std::string name, url, ref, stored_url, cfg_path, cookie;
    uint8_t cid[20] = {};
    uint8_t stored_cid[20] = {};
    uint8_t gcid[20] = {};
    uint64_t size = 0;
    uint32_t dm_state = DK_DM_STATE_RUNNING;
    DK_DATA_PROGRESS progress = {};
    int vod_mode = 0;
    int only_origin = 0;
    int cdn_mode = -1;
    int idle = 0;
    DK_RESOURCE origin{};  // what the connection manager makes of the origin URL (an HTTP server)
    DK_RESOURCE_COUNTS counts = {};
    int query_result = 0;
    int closed = 0;
    const DK_DATA_MANAGER_HOOKS* hooks = nullptr;  // what the task handed its data manager
};

fake_state* g;

void log(const std::string& call) { g->calls.push_back(call); }

// The task itself stands for its data manager.
DK_TASK* task_of(DK_DATA_MANAGER* dm) { return reinterpret_cast<DK_TASK*>(dm); }

}  // namespace

// --- data manager --------------------------------------------------------------

int dk_data_manager_create(DK_TASK* task, const DK_DATA_MANAGER_HOOKS* hooks, DK_DATA_MANAGER** out) {
    g->hooks = hooks;
    *out = reinterpret_cast<DK_DATA_MANAGER*>(task);
    return 0;
}
void dk_data_manager_destroy(DK_DATA_MANAGER*) {}
// The close completes at once.
int dk_data_manager_stop(DK_DATA_MANAGER* dm) {
    g->closed++;
    g->hooks->task_on_files_closed(task_of(dm));
    return 0;
}
int dk_data_manager_set_names(DK_DATA_MANAGER*, const char* name, const char*, const char* url, const char* ref) {
    g->name = name ? name : "";
    g->url = url ? url : "";
    g->ref = ref ? ref : "";
    return 0;
}
int dk_data_manager_set_urls(DK_DATA_MANAGER*, const char* url, const char*) {
    g->url = url;
    log("set_urls");
    return 0;
}
int dk_data_manager_continue(DK_DATA_MANAGER*, const char* path) {
    g->cfg_path = path;
    std::memcpy(g->cid, g->stored_cid, 20);
    return 0;
}
int dk_data_manager_get_origin_url(DK_DATA_MANAGER*, const char** out) {
    *out = g->stored_url.empty() ? nullptr : g->stored_url.c_str();
    return g->stored_url.empty() ? 0 : 1;
}
int dk_data_manager_get_ref_url(DK_DATA_MANAGER*, const char** out) {
    *out = nullptr;
    return 0;
}
int dk_data_manager_set_origin_resource(DK_DATA_MANAGER*, DK_RESOURCE*) { return 0; }
int dk_data_manager_get_cid(DK_DATA_MANAGER*, uint8_t out[20]) {
    std::memcpy(out, g->cid, 20);
    return 1;
}
int dk_data_manager_set_cid(DK_DATA_MANAGER*, const uint8_t cid[20]) {
    std::memcpy(g->cid, cid, 20);
    return 0;
}
int dk_data_manager_get_gcid(DK_DATA_MANAGER*, uint8_t out[20]) {
    std::memcpy(out, g->gcid, 20);
    return 1;
}
int dk_data_manager_set_gcid(DK_DATA_MANAGER*, const uint8_t gcid[20]) {
    std::memcpy(g->gcid, gcid, 20);
    return 0;
}
int dk_data_manager_calc_gcid(DK_DATA_MANAGER*, uint8_t[20]) { return 0; }  // cannot
int dk_data_manager_set_file_size(DK_DATA_MANAGER*, uint64_t size) {
    g->size = size;
    return 0;
}
int dk_data_manager_set_extra(DK_DATA_MANAGER*, const uint8_t* data, uint32_t length) {
    g->cookie = data ? std::string(reinterpret_cast<const char*>(data), length) : "";
    return 0;
}
int dk_data_manager_set_vod_range_mode(DK_DATA_MANAGER*, uint32_t on) {
    g->vod_mode = static_cast<int>(on);
    return 0;
}
uint32_t dk_data_manager_get_vod_range_mode(DK_DATA_MANAGER*) { return static_cast<uint32_t>(g->vod_mode); }
uint32_t dk_data_manager_get_state(DK_DATA_MANAGER*) { return g->dm_state; }
int dk_data_manager_get_progress(DK_DATA_MANAGER*, DK_DATA_PROGRESS* out) {
    *out = g->progress;
    return 0;
}
int dk_data_manager_cfg_missing(DK_DATA_MANAGER*) { return 0; }
int dk_data_manager_get_display_name(DK_DATA_MANAGER*, const char** out) {
    *out = g->name.c_str();
    return g->name.empty() ? 0 : 1;
}
// The data side of the task's pipes (no pipes here).
uint64_t dk_data_manager_get_file_size(DK_DATA_MANAGER*) { return g->size; }
uint32_t dk_data_manager_is_play_only(DK_DATA_MANAGER*) { return 0; }
uint32_t dk_data_manager_get_block_align(DK_DATA_MANAGER*) { return 0; }
int dk_data_manager_alloc_buffer(DK_DATA_MANAGER*, uint8_t**, uint32_t*) { return 0; }
int dk_data_manager_free_buffer(DK_DATA_MANAGER*, uint32_t, uint8_t**) { return 0; }
int dk_data_manager_put_data(DK_DATA_MANAGER*, zs_range, uint8_t**, uint32_t, uint32_t, DK_RESOURCE*) { return 0; }
int dk_data_manager_read(DK_DATA_MANAGER*, DK_RANGE_DATA_BUFFER*, dk_fm_read_callback, void*) { return 0; }
int dk_data_manager_check_file_suffix(DK_DATA_MANAGER*) { return 0; }
const zs_range_list* dk_data_manager_get_verified_list(DK_DATA_MANAGER*) { return nullptr; }
int dk_data_buffer_free(uint32_t, uint8_t**) { return 0; }
const DK_DATA_IO* dk_data_io() {
    static const DK_DATA_IO none = {};
    return &none;
}

// --- connection manager ----------------------------------------------------------

int dk_connect_manager_create(DK_DATA_MANAGER*, const DK_DATA_MANAGER_IF_TABLE*, DK_CONNECT_MANAGER** out) {
    *out = nullptr;
    return 0;
}
int dk_connect_manager_destroy(DK_CONNECT_MANAGER*) { return 0; }
int dk_connect_manager_set_origin_resource(DK_CONNECT_MANAGER*, int32_t, const char* url, uint32_t, const char*,
                                           uint32_t, DK_RESOURCE** out) {
    log(std::string("origin ") + url);
    *out = &g->origin;
    return 0;
}
int dk_http_resource_set_cookie(DK_HTTP_RESOURCE*, const char* cookie, uint32_t) {
    log(std::string("cookie ") + cookie);
    return 0;
}
int dk_connect_manager_add_server_resource(DK_CONNECT_MANAGER*, int32_t, const char*, uint32_t, const char*, uint32_t,
                                           uint32_t) {
    return 0;
}
int dk_connect_tick_is_only_origin(DK_CONNECT_MANAGER*) { return g->only_origin; }
int dk_connect_tick_set_only_origin(DK_CONNECT_MANAGER*, int on) {
    g->only_origin = on;
    return 0;
}
int dk_connect_tick_set_cdn_mode(DK_CONNECT_MANAGER*, int32_t, int on) {
    g->cdn_mode = on;
    return 0;
}
int dk_connect_tick_is_idle(DK_CONNECT_MANAGER*, int32_t) { return g->idle; }
int dk_connect_tick_clear_idle(DK_CONNECT_MANAGER*) { return 0; }
int dk_connect_manager_count_resources(DK_CONNECT_MANAGER*, DK_RESOURCE_COUNTS* out) {
    *out = g->counts;
    return 0;
}
int dk_connect_tick_keep_only_resource(DK_CONNECT_MANAGER*, DK_RESOURCE*) { return 0; }
int dk_connect_manager_get_file_name_from_res(DK_CONNECT_MANAGER*, char*, uint32_t) { return 0; }
uint32_t dk_connect_tick_get_cdn_speed(DK_CONNECT_MANAGER*) { return 0; }
uint32_t dk_connect_tick_get_speed(DK_CONNECT_MANAGER*) { return 0; }
uint32_t dk_connect_tick_get_server_speed(DK_CONNECT_MANAGER*) { return 0; }
uint32_t dk_connect_tick_get_peer_speed(DK_CONNECT_MANAGER*) { return 0; }
uint32_t dk_connect_tick_get_server_pipe_num(DK_CONNECT_MANAGER*) { return 0; }
uint32_t dk_connect_tick_get_cdn_pipe_num(DK_CONNECT_MANAGER*) { return 0; }
uint32_t dk_connect_tick_get_connecting_server_pipe_num(DK_CONNECT_MANAGER*) { return 0; }
uint32_t dk_connect_tick_get_peer_pipe_num(DK_CONNECT_MANAGER*) { return 0; }
uint32_t dk_connect_tick_get_connecting_peer_pipe_num(DK_CONNECT_MANAGER*) { return 0; }
int dk_connect_manager_add_peer_resource(DK_CONNECT_MANAGER*, int32_t, const char*, const uint8_t*, uint64_t, uint8_t,
                                         uint32_t, uint32_t, uint32_t, uint8_t, uint8_t) {
    return 0;
}
int dk_connect_manager_add_caller_server_resource(DK_CONNECT_MANAGER*, int32_t, const char*, uint32_t, const char*,
                                                  uint32_t, const char*, uint32_t) {
    return 0;
}
int dk_connect_manager_add_cdn_peer_resource(DK_CONNECT_MANAGER*, int32_t, const char*, const uint8_t*, uint64_t,
                                             uint8_t, uint32_t, uint32_t, uint32_t, uint8_t, uint8_t) {
    return 0;
}
int dk_pipe_change_ranges(DK_DATA_PIPE*, const zs_range*, int) { return 0; }

// --- dispatcher, play cache, task manager -------------------------------------------

int dk_dispatcher_create(DK_CONNECT_MANAGER*, DK_DATA_MANAGER*, DK_DISPATCHER** out) {
    *out = nullptr;
    return 0;
}
int dk_dispatcher_destroy(DK_DISPATCHER*) { return 0; }
int dk_dispatcher_start(DK_DISPATCHER*) {
    log("dispatcher start");
    return 0;
}
int dk_dispatcher_stop(DK_DISPATCHER*) {
    log("dispatcher stop");
    return 0;
}
int dk_dispatcher_schedule(DK_DISPATCHER*) { return 0; }
int dk_dispatcher_request_for_pipe(DK_DISPATCHER*, DK_DATA_PIPE*) { return 0; }
uint32_t dk_vod_active_count() { return 0; }
int dk_vod_get_buffered(DK_TASK*, zs_range, zs_list*) { return 0; }
void dk_vod_take_records(DK_TASK*, zs_list*, zs_list*) {}
void dk_vod_on_block_failed(DK_TASK*, zs_range) {}

// --- the layer above: resource queries and reporter ----------------------------------

namespace {

const DK_TASK_QUERY_OPS kQueries = {
    [](DK_TASK*) {
        log("queries");
        return g->query_result;
    },
    [](DK_TASK*) {
        log("cancel queries");
        return 0;
    },
    [] { return 0; },
};

int report(const char* what) {
    log(what);
    return 0;
}

const DK_REPORTER_OPS kReporter = {
    [](DK_TASK*, const int32_t*) { return report("report task stat"); },
    [](DK_TASK*) { return report("report dl fail"); },
    [](DK_TASK*) { return 0; },
    [](DK_TASK*) { return report("report insert"); },
    [](DK_TASK*) { return report("report dl stat"); },
    [](DK_TASK*) { return 0; },
    [](const char*, int32_t, int32_t) { return 0; },
    [](int32_t) { return 0; },
};

const DK_UPPER_LAYER kLayer = {&kQueries, &kReporter, nullptr};

}  // namespace

const DK_UPPER_LAYER* dk_upper_layer() { return &kLayer; }

namespace {

class TaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        g = &state_;
        state_.origin.type = DK_RESOURCE_HTTP;
        ASSERT_EQ(0, zs_settings_init());
        ASSERT_EQ(0, zs_range_init());
        ASSERT_EQ(0, dk_task_module_init());
        char dir[] = "/tmp/kcore_taskXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        dir_ = dir;
    }
    void TearDown() override {
        for (DK_TASK* task : tasks_) dk_task_destroy(task);
        dk_task_module_uninit();
        zs_range_uninit();
        zs_settings_uninit();
        std::string cmd = "rm -rf " + dir_;
        EXPECT_EQ(0, system(cmd.c_str()));
    }
    int create(int kind, const char* name, const char* url, const uint8_t* cid = nullptr, uint64_t size = 0,
               const uint8_t* gcid = nullptr, const char* cookie = nullptr) {
        DK_TASK* task = nullptr;
        uint32_t name_len = name ? static_cast<uint32_t>(std::strlen(name)) : 0;
        uint32_t url_len = url ? static_cast<uint32_t>(std::strlen(url)) : 0;
        uint32_t cookie_len = cookie ? static_cast<uint32_t>(std::strlen(cookie)) : 0;
        int result = dk_task_create(&task, kind, dir_.c_str(), static_cast<uint32_t>(dir_.size()), name, name_len, url,
                                    url_len, "", 0, cookie, cookie_len, cid, size, gcid);
        if (result == 0) tasks_.push_back(task);
        return result;
    }
    DK_TASK* last() { return tasks_.back(); }
    void touch(const std::string& file) {
        FILE* f = std::fopen((dir_ + "/" + file).c_str(), "w");
        ASSERT_NE(nullptr, f);
        std::fclose(f);
    }
    bool exists(const std::string& file) { return access((dir_ + "/" + file).c_str(), F_OK) == 0; }

    fake_state state_;
    std::string dir_;
    std::vector<DK_TASK*> tasks_;
};

const char kUrl[] = "http://files.example/dir/movie.mp4";

}  // namespace

TEST_F(TaskTest, CreationChecks) {
    uint8_t cid[20] = {7};
    uint8_t zero[20] = {};
    touch("taken.mp4");
    struct check {
        int kind;
        const char* name;
        const char* url;
        const uint8_t* cid;
        int code;
    };
    const check cases[] = {
        {DK_TASK_NEW_BY_URL, "taken.mp4", kUrl, nullptr, DK_ERR_FILE_EXISTS},
        {DK_TASK_NEW_BY_URL, "a:b", kUrl, nullptr, DK_ERR_BAD_FILE_NAME},
        {DK_TASK_NEW_BY_URL, "", "", nullptr, DK_ERR_BAD_URL},
        {DK_TASK_CONTINUE_BY_URL, "none.mp4", kUrl, nullptr, DK_ERR_NOTHING_TO_CONTINUE},
        {DK_TASK_CONTINUE_BY_CID, "none.mp4", nullptr, cid, DK_ERR_NOTHING_TO_CONTINUE},
        {DK_TASK_NEW_BY_CID, "x.mp4", nullptr, zero, DK_ERR_NO_CID},
        {DK_TASK_NEW_BY_CID, "", nullptr, cid, DK_ERR_BAD_FILE_NAME},
        {DK_TASK_CONTINUE_BY_CID, "", nullptr, cid, DK_ERR_BAD_FILE_NAME},
        {7, "", kUrl, nullptr, DK_ERR_BAD_TASK_KIND},
        {7, "y.mp4", kUrl, nullptr, DK_ERR_BAD_TASK_KIND},
    };
    for (const check& c : cases) {
        EXPECT_EQ(c.code, create(c.kind, c.name, c.url, c.cid, 0)) << c.kind << " " << c.name;
    }
    EXPECT_EQ(0, state_.closed);  // nothing was made for a refused creation
}

// A lone data file (or a lone block map) is removed and the task starts anew;
// continuing it afterwards finds nothing.
TEST_F(TaskTest, LoneLeftoverIsDeletedBeforeANewTask) {
    touch("movie.mp4.rw");
    ASSERT_EQ(0, create(DK_TASK_NEW_BY_URL, "movie.mp4", kUrl));
    EXPECT_FALSE(exists("movie.mp4.rw"));
    EXPECT_EQ(DK_ERR_NOTHING_TO_CONTINUE, create(DK_TASK_CONTINUE_BY_URL, "movie.mp4", kUrl));
    touch("clip.mp4.rw.cfg");
    uint8_t cid[20] = {1};
    ASSERT_EQ(0, create(DK_TASK_NEW_BY_CID, "clip.mp4", nullptr, cid, 100));
    EXPECT_FALSE(exists("clip.mp4.rw.cfg"));
}

TEST_F(TaskTest, NewByUrlSetsOriginCookieOnlyOriginAndKey) {
    ASSERT_EQ(0, create(DK_TASK_NEW_BY_URL, "", kUrl, nullptr, 0, nullptr, "Cookie: a=1"));
    DK_TASK* task = last();
    EXPECT_EQ(0u, task->kind);
    EXPECT_EQ(0u, task->state);
    EXPECT_EQ(0u, task->play_task);
    EXPECT_EQ(kUrl, state_.url);
    EXPECT_EQ((std::vector<std::string>{std::string("origin ") + kUrl, "cookie Cookie: a=1"}), state_.calls);
    EXPECT_EQ(&state_.origin, task->origin);
    EXPECT_EQ(1, state_.only_origin);
    uint8_t md5[16];
    unsigned int md5_len = 0;
    ASSERT_EQ(1, EVP_Digest(kUrl, std::strlen(kUrl), md5, &md5_len, EVP_md5(), nullptr));
    EXPECT_EQ(0, std::memcmp(md5, task->task_key, 16));
    for (int i = 16; i < 20; ++i) EXPECT_EQ(0, task->task_key[i]);
    EXPECT_EQ(task, task->query_context.task);
    EXPECT_EQ(-1, task->query_context.file_index);
}

TEST_F(TaskTest, LocalOriginIsMarked) {
    ASSERT_EQ(0, create(DK_TASK_NEW_BY_URL, "", "http://192.168.1.4/a.mp4"));
    EXPECT_EQ(1u, last()->lan_origin);
    ASSERT_EQ(0, create(DK_TASK_NEW_BY_URL, "b.mp4", kUrl));
    EXPECT_EQ(0u, last()->lan_origin);
}

TEST_F(TaskTest, LinkIsDecodedToItsUrl) {
    std::string wrapped = std::string("AA") + kUrl + "ZZ";
    char encoded[256] = {};
    zs_base64_encode(reinterpret_cast<const uint8_t*>(wrapped.data()), static_cast<uint32_t>(wrapped.size()), encoded);
    std::string link = std::string("trovend://") + encoded + "/";
    ASSERT_EQ(0, create(DK_TASK_NEW_BY_URL, "", link.c_str()));
    EXPECT_EQ(kUrl, state_.url);
    EXPECT_EQ(DK_ERR_BAD_URL, create(DK_TASK_NEW_BY_URL, "", "trovend://!!!"));
}

TEST_F(TaskTest, ContentUrlBecomesPlayTaskByCid) {
    const std::string gcid = "00112233445566778899AABBCCDDEEFF01234567";
    const std::string cid = "FFEEDDCCBBAA99887766554433221100FEDCBA98";
    std::string url = "http://cdn.example/part/" + gcid + "/" + cid + "/1F40/x/Clip.mp4";
    ASSERT_EQ(0, create(DK_TASK_NEW_BY_URL, "", url.c_str()));
    DK_TASK* task = last();
    EXPECT_EQ(static_cast<uint32_t>(DK_TASK_NEW_BY_CID), task->kind);
    EXPECT_EQ(1u, task->play_task);
    EXPECT_EQ(1u, task->cid_known);
    EXPECT_EQ(1u, task->gcid_known);
    EXPECT_EQ(0xFF, state_.cid[0]);
    EXPECT_EQ(0x00, state_.gcid[0]);
    EXPECT_EQ(0x1F40u, state_.size);
    EXPECT_EQ("Clip.mp4", state_.name);
    EXPECT_EQ(url, state_.url);  // a new task keeps the URL as the caller gave it
}

TEST_F(TaskTest, ContinueWithPlaceholderOriginBecomesContinueByCid) {
    touch("movie.mp4.rw");
    touch("movie.mp4.rw.cfg");
    state_.stored_url = "http://127.0.0.1";
    state_.stored_cid[0] = 9;
    ASSERT_EQ(0, create(DK_TASK_CONTINUE_BY_URL, "movie.mp4", kUrl));
    EXPECT_EQ(static_cast<uint32_t>(DK_TASK_CONTINUE_BY_CID), last()->kind);
    EXPECT_EQ(1u, last()->cid_known);
    EXPECT_EQ(dir_ + "/movie.mp4.rw.cfg", state_.cfg_path);
    state_.stored_cid[0] = 0;
    EXPECT_EQ(DK_ERR_NO_ORIGIN_URL, create(DK_TASK_CONTINUE_BY_URL, "movie.mp4", kUrl));
}

TEST_F(TaskTest, ContinueByUrlTakesTheStoredOrigin) {
    touch("movie.mp4.rw");
    touch("movie.mp4.rw.cfg");
    state_.stored_url = "http://mirror.example/movie.mp4";
    ASSERT_EQ(0, create(DK_TASK_CONTINUE_BY_URL, "movie.mp4", kUrl));
    EXPECT_EQ(1u, last()->kind);
    EXPECT_EQ(std::vector<std::string>{"origin http://mirror.example/movie.mp4"}, state_.calls);
}

TEST_F(TaskTest, ContinueByCidNeedsTheStoredCid) {
    touch("c.mp4.rw");
    touch("c.mp4.rw.cfg");
    uint8_t cid[20] = {5};
    state_.stored_cid[0] = 6;
    EXPECT_EQ(DK_ERR_CID_MISMATCH, create(DK_TASK_CONTINUE_BY_CID, "c.mp4", nullptr, cid));
    EXPECT_EQ(1, state_.closed);  // the failed creation released its record
    state_.stored_cid[0] = 5;
    ASSERT_EQ(0, create(DK_TASK_CONTINUE_BY_CID, "c.mp4", nullptr, cid));
    // A new-by-gcid creation over existing files continues them.
    uint8_t gcid[20] = {3};
    ASSERT_EQ(0, create(DK_TASK_NEW_BY_GCID, "c.mp4", nullptr, cid, 10, gcid));
    EXPECT_EQ(static_cast<uint32_t>(DK_TASK_CONTINUE_BY_CID), last()->kind);
    EXPECT_EQ(1, state_.vod_mode);
    EXPECT_EQ(1, state_.cdn_mode);
}

TEST_F(TaskTest, StartRunsDispatcherAndQueriesAndUndoesOnFailure) {
    ASSERT_EQ(0, create(DK_TASK_NEW_BY_URL, "s.mp4", kUrl));
    DK_TASK* task = last();
    state_.calls.clear();
    state_.query_result = 4321;
    EXPECT_EQ(4321, dk_task_start(task));
    EXPECT_EQ((std::vector<std::string>{"dispatcher start", "queries", "dispatcher stop"}), state_.calls);
    EXPECT_EQ(0u, task->state);
    state_.query_result = 0;
    const time_t before = time(nullptr);
    EXPECT_EQ(0, dk_task_start(task));
    EXPECT_EQ(1u, task->state);
    // The start time is a date.
    EXPECT_GE(int64_t(task->figures.start_time) + 2, int64_t(before));
    EXPECT_LE(int64_t(task->figures.start_time), int64_t(time(nullptr)) + 2);
    EXPECT_EQ(DK_ERR_NOT_CREATED_STATE, dk_task_start(task));
}

TEST_F(TaskTest, UpdateFollowsTheDataManager) {
    ASSERT_EQ(0, create(DK_TASK_NEW_BY_URL, "u.mp4", kUrl));
    DK_TASK* task = last();
    EXPECT_EQ(DK_ERR_BAD_TASK_STATE, dk_task_update(task));
    ASSERT_EQ(0, dk_task_start(task));
    state_.progress = {40, 1000, 400, 300};
    ASSERT_EQ(0, dk_task_update(task));
    EXPECT_EQ(1u, task->state);
    EXPECT_EQ(40u, task->figures.percent);
    EXPECT_EQ(400u, task->figures.received_bytes);
    state_.progress = {99, 1000, 1000, 900};
    ASSERT_EQ(0, dk_task_update(task));
    EXPECT_EQ(999u, task->figures.received_bytes);  // not all written yet
    state_.dm_state = DK_DM_STATE_VOD_COMPLETE;  // data complete, waiting for the play side
    state_.progress = {100, 1000, 1000, 1000};
    ASSERT_EQ(0, dk_task_update(task));
    EXPECT_EQ(2u, task->state);
    EXPECT_EQ(1000u, task->figures.received_bytes);
    state_.dm_state = DK_DM_STATE_RUNNING;
    ASSERT_EQ(0, dk_task_update(task));
    EXPECT_EQ(1u, task->state);  // back to running with the data manager
    state_.dm_state = 6159;
    ASSERT_EQ(0, dk_task_update(task));
    EXPECT_EQ(4u, task->state);
    EXPECT_EQ(6159u, task->error_code);
    EXPECT_EQ(DK_ERR_BAD_TASK_STATE, dk_task_update(task));
}

// An idle task fails with the failure code: its flag, the origin's error and
// the resource bits; the only server being the origin sets no server bit.
TEST_F(TaskTest, IdleTaskFailsWithItsFailureCode) {
    struct row {
        uint32_t servers, cdn, peers;
        uint32_t code;
    };
    const row rows[] = {
        {1, 0, 0, 0x80000000u | 0x0194},
        {2, 0, 0, 0x80000000u | 0x4000000u | 0x0194},
        {1, 1, 1, 0x80000000u | 0x6000000u | 0x800000u | 0x0194},
    };
    for (const row& r : rows) {
        ASSERT_EQ(0, create(DK_TASK_NEW_BY_URL, ("i" + std::to_string(&r - rows) + ".mp4").c_str(), kUrl));
        DK_TASK* task = last();
        ASSERT_EQ(0, dk_task_start(task));
        state_.idle = 1;
        state_.origin.last_error = 0x30194;  // only the low 16 bits count
        state_.counts = {r.servers, r.cdn, r.peers};
        state_.progress = {10, 1000, 100, 100};
        task->file_state = 1;
        ASSERT_EQ(0, dk_task_update(task));
        EXPECT_EQ(4u, task->state);
        EXPECT_EQ(r.code, task->error_code) << std::hex << task->error_code;
    }
}

TEST_F(TaskTest, StopReportsByState) {
    ASSERT_EQ(0, create(DK_TASK_NEW_BY_URL, "f.mp4", kUrl));
    DK_TASK* task = last();
    ASSERT_EQ(0, dk_task_start(task));
    state_.dm_state = DK_DM_STATE_FINISHED;
    ASSERT_EQ(0, dk_task_update(task));
    state_.calls.clear();
    ASSERT_EQ(0, dk_task_stop(task));
    EXPECT_EQ((std::vector<std::string>{"report task stat", "cancel queries", "dispatcher stop", "report insert",
                                        "report dl stat"}),
              state_.calls);
    EXPECT_EQ(90u, task->reported_level);
    EXPECT_EQ(1u, task->insert_sent);
    EXPECT_EQ(5u, task->state);
    EXPECT_EQ(DK_ERR_BAD_TASK_STATE, dk_task_stop(task));

    ASSERT_EQ(0, create(DK_TASK_NEW_BY_URL, "g.mp4", kUrl));
    task = last();
    ASSERT_EQ(0, dk_task_start(task));
    state_.dm_state = 77;
    ASSERT_EQ(0, dk_task_update(task));
    state_.vod_mode = 1;  // no play report while the VOD range mode is on
    state_.calls.clear();
    ASSERT_EQ(0, dk_task_stop(task));
    EXPECT_EQ((std::vector<std::string>{"cancel queries", "dispatcher stop", "report dl fail"}), state_.calls);
}

TEST_F(TaskTest, FileNameIntoBuffer) {
    ASSERT_EQ(0, create(DK_TASK_NEW_BY_URL, "name.mp4", kUrl));
    char buffer[16];
    uint32_t len = 8;
    EXPECT_EQ(DK_ERR_BUFFER_TOO_SMALL, dk_task_get_file_name(last(), buffer, &len));
    EXPECT_EQ(9u, len);
    EXPECT_EQ(0, dk_task_get_file_name(last(), buffer, &len));
    EXPECT_STREQ("name.mp4", buffer);
    ASSERT_EQ(0, create(DK_TASK_NEW_BY_URL, "", kUrl));
    EXPECT_EQ(DK_ERR_BAD_FILE_NAME, dk_task_get_file_name(last(), buffer, &len));
}
