/*
 * Answers small questions about the device and its folders, builds level-to-URL maps, and drives
 * tasks of the download engine. Device limits come from matching the machine text against a prefix
 * table, where no match means no limit. Each map builder adds one part to the caller's list.
 * Starting or resuming a preload first looks the task up by URL, so a URL the engine already knows
 * is not given a second task.
 */
#include "PlayerControl/PlayerSupport.h"

#include <cstring>
#include <mutex>

#include "QN/qnzv_log.h"
#include "host/device_info.h"
#include "host/foundation/data_root.h"
#include "host/foundation/run_loop.h"
#include "host/player_env.h"
#include "manager/dxe_interface.h"
#include "platform/zs_file.h"
#include "platform/zs_string.h"

namespace {

// One row of the display-level rules: the first matching prefix decides.
struct LevelRule {
    const char* prefix;
    bool level3;
    bool level4;
};

constexpr LevelRule kLevelRules[] = {
    {"iPod1", false, false},   {"iPod2", false, false},  {"iPod3", false, false},
    {"iPod4", false, false},   {"iPod5", true, false},   {"iPhone1", false, false},
    {"iPhone2", false, false}, {"iPhone3", true, false}, {"iPhone4", true, false},
    {"iPhone5", true, true},   {"iPad1", false, false},
};

// Null means that no row applies, which the callers read as both levels allowed. "iPhone4,1" meets
// the iPhone4 row and gets level 3 but not 4; "iPad2,1" meets no row and gets both.
const LevelRule* RuleOf(const char* machine) {
    if (!machine) return nullptr;
    for (const LevelRule& rule : kLevelRules)
        if (std::strncmp(machine, rule.prefix, std::strlen(rule.prefix)) == 0) return &rule;
    return nullptr;
}

// A null list answers -1 and adds nothing; the map builders pass that answer on.
int AppendMap(PlayerPartUrls* parts, std::map<int, std::string> map) {
    if (!parts) return -1;
    parts->push_back(std::move(map));
    return 0;
}

constexpr int kDiskLow = DXE_ERR_DISK_FULL;
constexpr const char* kNoPeerId = "000000000000000V";  // dxe_get_peerid without an id

}  // namespace

void player_get_screen_size(int out[2]) {
    host::DeviceInfo info = host::device_info();
    int w = info.frame_width, h = info.frame_height;
    // A 320 by 480 frame is reported as 480, 320.
    if (w < h) std::swap(w, h);
    out[0] = w;
    out[1] = h;
}

void player_get_screen_scale(int out[2]) {
    int scale = host::device_info().screen_scale;
    out[0] = out[1] = scale > 0 ? scale : 1;
}

const char* player_get_os_version() {
    static char buffer[100];
    // Clearing comes before the check, so a pointer kept from an earlier call reads as empty text
    // once a later call finds no version.
    std::memset(buffer, 0, sizeof(buffer));
    host::PlayerEnv env = host::player_env();
    if (env.os_version[0] == '\0') return nullptr;
    // At most 99 bytes: the buffer keeps its terminator.
    zs_strncpy(buffer, env.os_version, sizeof(buffer) - 1);
    return buffer;
}

// Only the characters are tested, not the number's form: "1.5" and a lone "." give 1, "12a" gives
// 0.
int is_episode_number_text(const char* text) {
    if (!text || !*text) return 0;
    for (const char* p = text; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.')) return 0;
    return 1;
}

int player_get_cache_tmp_dir(char* buffer, size_t size) {
    const std::string library = fnd::DataRoot::current().library();
    if (library.empty() || !buffer) return -1;
    const std::string dir = library + "/Caches/tmp/";
    if (!zs_dir_exists(dir.c_str()) && zs_mkdir(dir.c_str()) != 0) return -1;
    // The terminator needs a byte too, so a 30-character path needs a size of at least 31. The
    // folder has been made by now and stays even when the buffer is too small.
    if (dir.size() >= size) return -1;
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return 0;
}

int machine_allows_level3(const char* machine) {
    const LevelRule* rule = RuleOf(machine);
    return !rule || rule->level3 ? 1 : 0;
}

int machine_allows_level4(const char* machine) {
    const LevelRule* rule = RuleOf(machine);
    return !rule || rule->level4 ? 1 : 0;
}

int device_allows_level3() { return machine_allows_level3(host::device_info().machine); }
int device_allows_level4() { return machine_allows_level4(host::device_info().machine); }

int is_main_thread() {
    // Without a main loop the answer is 0 on every thread, so the timer calls then take the
    // posting route, which post_to_owner refuses.
    fnd::RunLoop* loop = fnd::RunLoop::main();
    return loop && loop->on_loop_thread() ? 1 : 0;
}

void get_cached_peer_id(std::string* out) {
    // The lock covers the engine query and the copy to the caller, so no thread reads the text
    // while another is storing it.
    static std::mutex mu;
    static std::string cached;
    std::lock_guard<std::mutex> lock(mu);
    // The engine's placeholder for "none yet" is not kept: a later call may
    // get the real id.
    if (cached.empty())
        if (const char* id = dxe_get_peerid(); id && std::strcmp(id, kNoPeerId) != 0) cached = id;
    if (out) *out = cached;
}

int make_local_file_url_map(const PlayerUrlSource& src, PlayerPartUrls* parts) {
    return AppendMap(parts, {{2, src.url}});
}
int make_share_file_url_map(const PlayerUrlSource& src, PlayerPartUrls* parts) {
    return AppendMap(parts, {{2, src.url}});
}
int make_carousel_url_map(const PlayerUrlSource& src, PlayerPartUrls* parts) {
    return AppendMap(parts, {{2, src.url}});
}
// An empty URL leaves its level out: with only url2 set the map is {3: url2}. With both empty an
// empty map is still appended, so the part count grows by one either way.
int make_farcel_url_map(const PlayerUrlSource& src, PlayerPartUrls* parts) {
    std::map<int, std::string> map;
    if (!src.url.empty()) map[2] = src.url;
    if (!src.url2.empty()) map[3] = src.url2;
    return AppendMap(parts, std::move(map));
}
int make_farcel_help_url_map(const PlayerUrlSource& src, PlayerPartUrls* parts) {
    return AppendMap(parts, {{2, src.url}});
}
int make_web_url_map(const PlayerUrlSource& src, PlayerPartUrls* parts) {
    return AppendMap(parts, {{2, src.url}});
}

namespace {

int FindTask(const char* url, uint32_t* id) {
    DXE_TASK_KEY key{};
    key.type = DXE_TASK_URL;
    key.url = url;
    key.url_len = static_cast<uint32_t>(std::strlen(url));
    return dxe_get_task_id_by_url(&key, id);
}

int CreateVodTask(const char* url, uint32_t* id) {
    DXE_CREATE_VOD_TASK req{};
    req.url = url;
    req.url_len = static_cast<uint32_t>(std::strlen(url));
    return dxe_create_vod_task(&req, id);
}

}  // namespace

int preload_start_task(const char* url, uint32_t* taskId) {
    if (!url || !taskId) return DXE_ERR_INVALID_ARG;
    uint32_t id = 0;
    // A lookup that succeeds but yields id 0 counts as no task.
    const bool exists = FindTask(url, &id) == 0 && id != 0;
    // The choice between start and create is fixed before the first try, so the retry repeats the
    // same call. The id is captured by reference, which lets a create fill it in for the code
    // below.
    auto attempt = [&] { return exists ? dxe_start_task(id) : CreateVodTask(url, &id); };
    int result = attempt();
    if (result == kDiskLow) {
        dxe_clear_vod_cache();
        result = attempt();
    }
    *taskId = id;
    qnzv_log(__FILE__, __LINE__, __func__, PAGE_PLAYER, "preload url:%s task:%u result:%d",
             {fnd::Value(url), fnd::Value(id), fnd::Value(result)});
    if (result == kDiskLow) return kDiskLow;
    // A task that could not be made has nothing to run: its own error.
    if (id == 0) return result != 0 ? result : DXE_ERR_INVALID_ARG;
    // With an id at hand, any start error other than disk low is dropped, and the run decides the
    // answer.
    return dxe_run_task(id);
}

int preload_resume_task(const char* url, uint32_t* taskId) {
    if (!url || !taskId) return 1;
    uint32_t id = 0;
    // Without a task nothing is created and the caller's taskId stays as it was.
    if (FindTask(url, &id) != 0 || id == 0) return 1;
    int result = dxe_resume_task(id);
    *taskId = id;
    if (result != kDiskLow) dxe_run_task(id);
    return 1;
}

int preload_stop_task(uint32_t taskId) { return dxe_stop_task(taskId); }

int ad_create_task(const char* url, uint32_t* taskId) {
    if (!url || !taskId) return DXE_ERR_INVALID_ARG;
    DXE_CREATE_TASK req{};
    req.url = url;
    req.url_len = static_cast<uint32_t>(std::strlen(url));
    req.create_paused = 1;
    uint32_t id = 0;
    int result = dxe_create_task(&req, &id);
    // The caller's id is written only on success, so a failed create leaves its old value.
    if (result == 0) *taskId = id;
    return result;
}
