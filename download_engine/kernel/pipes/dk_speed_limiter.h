// Socket speed limiter: every limited send and receive of the socket proxy
// waits in one of two queues (receives, sends) until its direction's byte
// budget lets it go to the reactor. A 200 ms timer and each new arrival pump
// the queues; once a second each budget is renewed from the measured speed
// and the limit. Operations leave strictly in arrival order; one held for 10
// pumps goes regardless of the budget. Kernel thread only.
#pragma once

#include <cstdint>

#include "platform/zs_device_op.h"

#define DK_SPEED_NO_LIMIT 0xFFFFFFFFu  // limit of a direction without one
#define DK_SPEED_TIMER_MS 200
#define DK_SPEED_RENEW_STEPS 5         // timer steps between budget renewals (1 s)
#define DK_SPEED_MAX_WAITS 10          // pumps an operation is held before it goes anyway
#define DK_SPEED_POOL_ITEMS 32

// Completion of a TCP send or receive, or a UDP send: (result, operations
// still pending on the socket, buffer, bytes moved, user).
typedef void (*dk_proxy_io_callback)(int result, uint32_t pending, char* buffer, uint32_t bytes, void* user);
// Completion of a UDP receive; sender is null when nothing was received.
typedef void (*dk_proxy_recvfrom_callback)(int result, uint32_t pending, char* buffer, uint32_t bytes,
                                           const zs_sockaddr* sender, void* user);

// One queued operation.
struct DK_SPEED_OP {
    int32_t sock;                 // the socket
    uint16_t device_type;         // ZS_DEVICE_TCP or ZS_DEVICE_UDP
    uint8_t cancelled;            // 1: report -2 at the next pump instead of issuing
    uint8_t partial;              // receives: 1 finishes after the first data (TCP)
    uint8_t is_send;              // 1 on the send queue
    uint8_t has_addr;             // sends: 1 for a UDP sendto to addr
    uint8_t owned;                // TCP sends: the buffer goes with the operation should the kernel stop
    char* buffer;                 // data to send or room to receive
    uint32_t length;              // bytes to move
    zs_sockaddr addr;             // destination of a UDP sendto
    dk_proxy_io_callback io_callback;              // TCP, and UDP sends
    dk_proxy_recvfrom_callback recvfrom_callback;  // UDP receives
    void* user;                   // caller's pointer
};

// One direction's budget.
struct DK_SPEED_DIRECTION {
    uint32_t limit;       // bytes per second, DK_SPEED_NO_LIMIT for none
    uint32_t budget;      // bytes that may still be issued in this second
    uint32_t last_total;  // byte total of the device layer at the last renewal
    uint32_t waits;       // pumps the queue head has been held
};

// Replaceable surroundings (a null field keeps the default).
struct DK_SPEED_LIMIT_HOOKS {
    uint32_t (*clock_ms)();    // tick for the speed calculators (zs_time_ms)
    uint32_t (*recv_total)();  // bytes received by all sockets (TCP + UDP counters)
    uint32_t (*send_total)();  // bytes sent by all sockets
    int (*issue)(const DK_SPEED_OP* op);  // hands a released operation on (the socket proxy's do_ calls)
    int (*pending_count)(int32_t sock, uint16_t device_type, uint32_t* out);  // the proxy's peek
    int manual_timer;          // 1: init starts no timer; the caller runs dk_speed_limit_timer_step
};

// Call before init; null restores every default.
void dk_speed_limit_set_hooks(const DK_SPEED_LIMIT_HOOKS* hooks);

// Pools, queues, the 200 ms timer, the limits of "system.download_limit_speed"
// and "system.upload_limit_speed" (KB/s, -1 none); the timer's failure is returned.
int dk_speed_limit_init();
// Frees every queued operation without calling back; cancels the timer.
int dk_speed_limit_uninit();

// Limits in bytes per second (DK_SPEED_NO_LIMIT for none); both budgets become the limits.
int dk_speed_limit_set_limits(uint32_t download, uint32_t upload);
int dk_speed_limit_get_direction(int is_send, DK_SPEED_DIRECTION* out);

// Append an operation; the caller then pumps that queue. ZS_ERR_NO_MEMORY when no item can be had.
int dk_speed_limit_queue_recv(int32_t sock, uint16_t device_type, char* buffer, uint32_t length,
                              dk_proxy_io_callback io_callback, dk_proxy_recvfrom_callback recvfrom_callback,
                              void* user, int partial);
int dk_speed_limit_queue_send(int32_t sock, uint16_t device_type, const char* buffer, uint32_t length,
                              const zs_sockaddr* addr, dk_proxy_io_callback callback, void* user);
// A TCP send of a zs_malloc'd buffer that goes with its operation should the kernel stop.
int dk_speed_limit_queue_owned_send(int32_t sock, char* buffer, uint32_t length, dk_proxy_io_callback callback,
                                    void* user);
// Operations of the socket and device type in both queues.
int dk_speed_limit_count_ops(int32_t sock, uint16_t device_type, uint32_t* out_count);
// Marks them cancelled; each is reported with -2 at the next pump.
int dk_speed_limit_cancel_ops(int32_t sock, uint16_t device_type);
int dk_speed_limit_pump_recv();
int dk_speed_limit_pump_send();
// One 200 ms step: every fifth renews both budgets, then both queues are pumped.
int dk_speed_limit_timer_step();
// The timer's callback (a cancel does nothing).
int dk_speed_limit_on_timer(zs_device_op* op, int result, int repeat, uint32_t elapsed_ms, uint32_t msg_id);
