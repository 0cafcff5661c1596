#include "iVistelLogic/Kits/qn_platform_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "QN/QNCTimer.h"
#include "QN/qnzv_log.h"
#include "host/device_info.h"
#include "host/foundation/data_root.h"
#include "host/foundation/plist.h"
#include "host/foundation/resources.h"
#include "host/foundation/run_loop.h"

namespace {

std::mutex g_mutex;
std::optional<QNMacAddress> g_mac;
std::string g_peer_id;
// The numbered timers, one table for the main loop it was made on (call with
// g_mutex held). A table of an earlier main loop is let go without touching
// that loop, which may be gone; the table itself is never destroyed, so the
// end of the process touches no loop either.
QNCTimer& TimerTable(fnd::RunLoop* loop) {
    static std::shared_ptr<QNCTimer>* table = new std::shared_ptr<QNCTimer>();
    static fnd::RunLoop* madeFor = nullptr;
    if (!*table || madeFor != loop) {
        if (*table) (*table)->forgetTimers();
        *table = std::make_shared<QNCTimer>();
        madeFor = loop;
    }
    return **table;
}

const QNMacAddress kSkippedAddress = {0x00, 0x50, 0x56, 0xC0, 0x00, 0x01};

bool disk_stats(struct statvfs* out) {
    return statvfs(fnd::DataRoot::current().documents().c_str(), out) == 0;
}

bool has_prefix(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The MAC address search itself; call with g_mutex held.
std::optional<QNMacAddress> find_mac_locked() {
    if (g_mac) return g_mac;
    int fd = -1;
    if (qn_create_nonblocking_socket(AF_INET, SOCK_DGRAM, 0, &fd) != 0) return std::nullopt;
    std::vector<QNMacAddress> addresses = qn_read_link_addresses(fd);
    qn_close_socket(fd);
    g_mac = qn_pick_mac_address(addresses.data(), addresses.size());
    return g_mac;
}

}  // namespace

uint64_t qn_get_disk_total_size() {
    struct statvfs st;
    if (!disk_stats(&st)) return 0;
    return static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
}

uint64_t qn_get_disk_free_size() {
    struct statvfs st;
    if (!disk_stats(&st)) return 0;
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

int qn_create_thread(qn_thread_entry entry, size_t stack_size, void* argument, pthread_t* out_thread) {
    pthread_attr_t attr;
    int result = pthread_attr_init(&attr);
    if (result != 0) return result;
    size_t stack = stack_size == 0 ? QN_DEFAULT_THREAD_STACK : stack_size;
    result = pthread_attr_setstacksize(&attr, std::max<size_t>(stack, PTHREAD_STACK_MIN));
    // A thread nobody can join cleans up after itself.
    if (result == 0 && out_thread == nullptr) result = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (result == 0) result = pthread_create(&thread, &attr, entry, argument);
    pthread_attr_destroy(&attr);
    if (result == 0 && out_thread != nullptr) *out_thread = thread;
    return result;
}

std::string qn_safe_str(const char* text) { return text != nullptr ? text : ""; }

void qn_append_slash(std::string& path) {
    if (path.empty() || path.back() != '/') path += '/';
}

std::string qn_get_file_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool qn_is_ip_valid(const char* text) {
    if (text == nullptr) return false;
    in_addr address;
    return inet_pton(AF_INET, text, &address) == 1;
}

std::optional<QNMacAddress> qn_pick_mac_address(const QNMacAddress* addresses, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const QNMacAddress& a = addresses[i];
        if (a[0] == 0 && a[1] == 0 && a[2] == 0) continue;
        if (a == kSkippedAddress) continue;
        return a;
    }
    return std::nullopt;
}

std::string qn_peer_id_from_mac(const std::optional<QNMacAddress>& mac) {
    if (!mac) return "XXXXXXXXXXXX" QN_PEER_ID_SUFFIX;
    char hex[13];
    std::snprintf(hex, sizeof(hex), "%02X%02X%02X%02X%02X%02X", (*mac)[0], (*mac)[1], (*mac)[2], (*mac)[3],
                  (*mac)[4], (*mac)[5]);
    return std::string(hex) + QN_PEER_ID_SUFFIX;
}

std::optional<QNMacAddress> qn_get_mac_address() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return find_mac_locked();
}

std::string qn_get_peer_id() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_peer_id.empty()) g_peer_id = qn_peer_id_from_mac(find_mac_locked());
    return g_peer_id;
}

std::string qn_get_app_version() {
    std::optional<fnd::Value> info = fnd::plist::read_file(fnd::ResourceBundle::main().directory() + "/Info.plist");
    return info ? (*info)["CFBundleVersion"].text() : std::string();
}

std::string qn_get_device_type() {
    std::string model = host::device_info().model;
    if (has_prefix(model.c_str(), "iPhone") || has_prefix(model.c_str(), "iPod")) return "iPhone";
    if (has_prefix(model.c_str(), "iPad")) return "iPad";
    std::string out;
    for (char c : model) out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

std::string qn_get_os_version() { return host::device_info().system_version; }

std::string qn_get_bundle_path() {
    std::string path = fnd::ResourceBundle::main().directory();
    qn_append_slash(path);
    return path;
}

std::string qn_get_home_dir() {
    std::string path = fnd::DataRoot::current().root();
    qn_append_slash(path);
    return path;
}

std::string qn_path_relative_to_home(const std::string& path) {
    const std::string home = qn_get_home_dir();  // with its "/": only whole leading components match
    if (path.compare(0, home.size(), home) == 0) return path.substr(home.size());
    if (path.size() + 1 == home.size() && home.compare(0, path.size(), path) == 0) return std::string();
    return path;
}

void qn_set_timer(unsigned timer_number, double interval, bool repeats, qn_timer_callback callback,
                  void* user_value) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (loop == nullptr || callback == nullptr) {
        QNZV_LOG(PAGE_APP, "timer %u not started: %s", timer_number, loop == nullptr ? "no main loop" : "no callback");
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    TimerTable(loop).setTimer(timer_number, interval, repeats, callback, user_value);
}

void qn_kill_timer(unsigned timer_number) {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (loop == nullptr) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    TimerTable(loop).killTimer(timer_number);
}

bool qn_get_file_size(const std::string& path, uint64_t* out_size) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (out_size != nullptr) *out_size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool qn_is_retina() { return host::device_info().screen_scale > 1; }

bool qn_is_iphone5_screen() {
    host::DeviceInfo info = host::device_info();
    if (has_prefix(info.model, "iPad")) return info.screen_scale > 1;
    if (info.screen_scale <= 0) return false;
    int32_t w = info.frame_width * info.screen_scale;
    int32_t h = info.frame_height * info.screen_scale;
    return (w == 640 && h == 1136) || (w == 1136 && h == 640);
}

std::string qn_int_to_string(int value) { return std::to_string(value); }

int qn_create_nonblocking_socket(int family, int type, int protocol, int* out_fd) {
    int fd = socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd == 0) {
        int second = socket(family, type | SOCK_CLOEXEC, protocol);
        qn_close_socket(fd);
        if (second == 0) return QN_ERR_SOCKET_ZERO;
        fd = second;
    }
    if (fd < 0) return errno;
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        int error = errno;
        std::printf("set non-block failed:%d, so close the new socket(id:%d)\n", error, fd);
        qn_close_socket(fd);
        if (out_fd != nullptr) *out_fd = -1;
        return error;
    }
    std::printf("success to create socket(id:%d)\n", fd);
    if (out_fd != nullptr) *out_fd = fd;
    return 0;
}

void qn_close_socket(int fd) {
    // Linux frees the descriptor even when close is interrupted; a second
    // close could hit a descriptor another thread has just been given.
    close(fd);
}
