// Network record and the cached device texts. The network record is written
// by the manager's thread and read by the kernel's, so its words are atomic;
// the device caches are filled under a mutex by whichever thread asks first.
#include "platform/zs_network.h"

#include <cstring>
#include <mutex>

#include "host/device_info.h"
#include "platform/zs_format.h"
#include "platform/zs_string.h"

namespace {

// Moves from idle to connecting in zs_init_network and from connecting to connected in
// zs_activate_network; zs_uninit_network puts it back to idle from any state.
int32_t g_state = ZS_NETWORK_IDLE;
uint32_t g_type = 0;
int32_t g_activated = 0;
int32_t g_iap_id = 0;
uint32_t g_host_type = 0;  // the type activation found: Wi-Fi when an interface is up
zs_network_status_callback g_callback = nullptr;

// The comparison is strict: exactly 300,000,000 bytes still gives the model suffix "1".
constexpr uint64_t kLargeMemory = 300000000ULL;
// Fifteen characters and the NUL fill g_device_id exactly; a longer id needs a larger array there.
const char kDeviceId[] = "123456789012345";

struct device_cache {
    bool filled;
    host::DeviceInfo info;
    char os_version[ZS_DEVICE_TEXT_SIZE];
    char model[ZS_DEVICE_TEXT_SIZE];
    int32_t screen_width;
    int32_t screen_height;
};

// Guards g_cache and g_device_id. Getters hold it until their copy is done, so a refresh cannot
// make the texts change under them.
std::mutex g_cache_mutex;
device_cache g_cache = {};
char g_device_id[16] = {};

// Acquire pairs with the release in store: a thread that sees a new word also sees everything
// written before it.
template <typename T>
T load(const T* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }
template <typename T>
void store(T* word, T value) { __atomic_store_n(word, value, __ATOMIC_RELEASE); }

// Exact names only. Class 3 has no row because class_of matches it by prefix.
const struct {
    const char* machine;
    int device_class;
} kMachines[] = {
    {"i386", 1},      {"x86_64", 1},     {"iPad1,1", 2},   {"iPhone1,1", 4}, {"iPod1,1", 5},  {"iPod2,1", 6},
    {"iPhone1,2", 7}, {"iPod3,1", 8},    {"iPhone2,1", 9}, {"iPhone3,1", 10}, {"iPod4,1", 11}, {"iPhone4,1", 12},
};

// The prefix test covers a whole family, so "iPad3,4" gives 3, while a name such as "iPad2,1"
// matches no row and gives 0.
int class_of(const char* machine) {
    if (std::strncmp(machine, "iPad3", 5) == 0) return 3;
    for (const auto& row : kMachines) {
        if (std::strcmp(machine, row.machine) == 0) return row.device_class;
    }
    return 0;
}

// The cache, filled on first use; call with the mutex held.
const device_cache& cache() {
    if (g_cache.filled) return g_cache;
    device_cache& c = g_cache;
    c.info = host::device_info();
    zs_snprintf(c.os_version, sizeof(c.os_version), "%s_%s", c.info.model, c.info.system_version);
    zs_snprintf(c.model, sizeof(c.model), "%s%s", c.info.model, c.info.physical_memory > kLargeMemory ? "2" : "1");
    int32_t scale = c.info.screen_scale;
    if (class_of(c.info.machine) == 3) scale = 2;
    // Tests the reported scale, not the adjusted one, so an unknown scale gives a 0 x 0 screen
    // even for class 3.
    if (c.info.screen_scale == 0) {
        c.screen_width = 0;
        c.screen_height = 0;
    } else if (c.info.portrait) {
        c.screen_width = c.info.frame_width * scale;
        c.screen_height = c.info.frame_height * scale;
    } else {
        // Frame sizes are given for portrait, so the sides swap here: a 320 x 480 frame at scale 2
        // becomes 960 x 640.
        c.screen_width = c.info.frame_height * scale;
        c.screen_height = c.info.frame_width * scale;
    }
    c.filled = true;
    return c;
}

// Copies at most size - 1 and at most limit characters, NUL-terminated.
void copy_cut(char* buffer, uint32_t size, const char* text, uint32_t limit) {
    // Size 0 must leave here, since size - 1 would wrap to a huge length below.
    if (buffer == nullptr || size == 0) return;
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    if (length > size - 1) length = size - 1;
    if (length > limit) length = limit;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// Once activated, the queries also complete the activation's settings.
void settle_activation() {
    uint32_t zero = 0;
    // Fills the type only while it is still 0, so a type already set is kept and repeated calls
    // change nothing.
    __atomic_compare_exchange_n(&g_type, &zero, load(&g_host_type), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    store(&g_state, static_cast<int32_t>(ZS_NETWORK_CONNECTED));
}

}  // namespace

int zs_init_network(int iap_id, zs_network_status_callback callback) {
    store(&g_iap_id, static_cast<int32_t>(iap_id));
    // Outside idle only the access-point id is replaced; the earlier callback and type stay. The
    // state is stored last, so a thread that finds it connecting also finds the callback in place.
    if (load(&g_state) == ZS_NETWORK_IDLE) {
        store(&g_type, 0u);
        __atomic_store_n(&g_callback, callback, __ATOMIC_RELEASE);
        store(&g_state, static_cast<int32_t>(ZS_NETWORK_CONNECTING));
    }
    return 0;
}

int zs_uninit_network() {
    store(&g_state, static_cast<int32_t>(ZS_NETWORK_IDLE));
    store(&g_type, 0u);
    store(&g_activated, 0);
    return 0;
}

int zs_get_network_status() {
    // Before activation the raw state is returned and nothing is settled.
    if (!load(&g_activated)) return load(&g_state);
    settle_activation();
    return ZS_NETWORK_CONNECTED;
}

int zs_check_network_activated() {
    if (!load(&g_activated)) return 0;
    settle_activation();
    return 1;
}

int zs_activate_network() {
    int32_t connecting = ZS_NETWORK_CONNECTING;
    // Only the caller that moves the state out of 1 activates, so the
    // callback runs once however many threads race here.
    if (!__atomic_compare_exchange_n(&g_state, &connecting, static_cast<int32_t>(ZS_NETWORK_CONNECTED), false,
                                     __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        return 0;
    }
    // A Linux host reaches the network directly whenever an interface is up;
    // it never sits behind an operator gateway.
    store(&g_host_type, host::device_info().network_up ? static_cast<uint32_t>(ZS_NETWORK_WIFI) : 0u);
    store(&g_activated, 1);
    // Settling before the callback lets it receive the final network type.
    settle_activation();
    zs_network_status_callback callback = __atomic_load_n(&g_callback, __ATOMIC_ACQUIRE);
    if (callback != nullptr) callback(load(&g_iap_id), 0, load(&g_type));
    return 0;
}

uint32_t zs_get_network_type() { return load(&g_type); }

int zs_get_device_type() {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    return class_of(cache().info.machine);
}

int zs_get_os_version(char* buffer, uint32_t size) {
    // The full 64 bytes are required because the memset below clears that many whatever size says.
    if (buffer == nullptr || size < ZS_DEVICE_TEXT_SIZE) return -1;
    std::memset(buffer, 0, ZS_DEVICE_TEXT_SIZE);
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    copy_cut(buffer, size, cache().os_version, ZS_DEVICE_TEXT_SIZE - 1);
    return 0;
}

int zs_get_device_name(char* buffer, uint32_t size) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    // A null buffer or size 0 copies nothing and still returns 0, unlike zs_get_os_version.
    copy_cut(buffer, size, cache().info.device_name, ZS_DEVICE_TEXT_SIZE - 1);
    return 0;
}

int zs_get_device_model(char* buffer, uint32_t size) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    copy_cut(buffer, size, cache().model, ZS_DEVICE_TEXT_SIZE - 1);
    return 0;
}

int zs_get_screen_size(int32_t* out_width, int32_t* out_height) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    const device_cache& c = cache();
    if (out_width != nullptr) *out_width = c.screen_width;
    if (out_height != nullptr) *out_height = c.screen_height;
    return 0;
}

int zs_is_darwin_10_3() {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    const host::DeviceInfo& info = cache().info;
    // Only the first four characters of the release count, so "10.3.1" matches too.
    return zs_stricmp(info.kernel_name, "Darwin") == 0 && std::strncmp(info.kernel_release, "10.3", 4) == 0 ? 1 : 0;
}

const char* zs_get_device_id() {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    if (g_device_id[0] == '\0') std::memcpy(g_device_id, kDeviceId, sizeof(kDeviceId));
    // Points to static storage, so the caller must not free it; it stays valid after
    // zs_device_info_refresh, which leaves the id alone.
    return g_device_id;
}

void zs_device_info_refresh() {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    // Nothing is read from the host here; the next getter refills the whole cache.
    g_cache.filled = false;
}
