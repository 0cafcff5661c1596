// The platform port of the logic modules: disk sizes, threads, the app's
// directories, device and system facts, the client's MAC address and peer
// id, main-loop timers and a few text helpers. Everything runs on the
// caller's thread; the MAC address and the peer id are found once per run.
//
// The peer id is 12 upper-case hex digits of the MAC address and "003V",
// or "XXXXXXXXXXXX003V" when no interface has a usable address.
#pragma once

#include <pthread.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#define QN_DEFAULT_THREAD_STACK 65536u  // a stack size of 0 means this
#define QN_ERR_SOCKET_ZERO 1734         // the system handed out descriptor 0 twice
#define QN_PEER_ID_SUFFIX "003V"

using QNMacAddress = std::array<uint8_t, 6>;
using qn_thread_entry = void* (*)(void* argument);
using qn_timer_callback = void (*)(unsigned timer_number, void* user_value);

uint64_t qn_get_disk_total_size();  // the file system of the Documents directory; 0 when unreadable
uint64_t qn_get_disk_free_size();
// The system's result of creating the thread (0 on success).
int qn_create_thread(qn_thread_entry entry, size_t stack_size, void* argument, pthread_t* out_thread);

std::string qn_safe_str(const char* text);   // "" for null
void qn_append_slash(std::string& path);     // "/" at the end unless there is one
std::string qn_get_file_name(const std::string& path);
bool qn_is_ip_valid(const char* text);       // a dotted IPv4 address

std::optional<QNMacAddress> qn_get_mac_address();  // none when no interface qualifies
std::string qn_get_peer_id();
// The choice behind both: the first address whose first three bytes are not
// all zero and that is not 00:50:56:C0:00:01.
std::optional<QNMacAddress> qn_pick_mac_address(const QNMacAddress* addresses, size_t count);
std::string qn_peer_id_from_mac(const std::optional<QNMacAddress>& mac);

std::string qn_get_app_version();   // the bundle's "CFBundleVersion"
std::string qn_get_device_type();   // "iPhone" (iPhone, iPod), "iPad", else the model with blanks as "%20"
std::string qn_get_os_version();
std::string qn_get_bundle_path();   // with a trailing "/"
std::string qn_get_home_dir();      // the data root, with a trailing "/"
// The part of a path below the home directory ("" for the home itself); a
// path that does not begin with the home directory's components as it stands.
std::string qn_path_relative_to_home(const std::string& path);

// Numbered timers on the main run loop (a QNCTimer table of the port's own):
// a number in use is restarted, a fired one-shot frees its number. A timer
// without a main loop logs and does not start.
void qn_set_timer(unsigned timer_number, double interval, bool repeats, qn_timer_callback callback,
                  void* user_value);
void qn_kill_timer(unsigned timer_number);

bool qn_get_file_size(const std::string& path, uint64_t* out_size);
bool qn_is_retina();         // screen scale above 1
bool qn_is_iphone5_screen();  // iPad: retina; phone: a 640 by 1136 pixel screen
std::string qn_int_to_string(int value);

// Sockets of the MAC address search: 0, QN_ERR_SOCKET_ZERO or the system's error.
int qn_create_nonblocking_socket(int family, int type, int protocol, int* out_fd);
void qn_close_socket(int fd);
// The host's back-end: the link-layer addresses of its interfaces, in
// interface order, asked through the socket.
std::vector<QNMacAddress> qn_read_link_addresses(int socket_fd);
