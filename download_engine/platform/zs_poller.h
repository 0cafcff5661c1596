// Readiness poller over a fixed table of descriptors. Each entry has an
// interest (read, write) and, after zs_poll_wait, ready flags. Result codes:
// ZS_ERR_POLLER_FULL no free entry, ZS_ERR_POLLER_NOT_REGISTERED descriptor
// not registered, ZS_ERR_POLLER_NO_READY no further ready entry. The host
// back-end lives in its own file (zs_poller_epoll.cpp).
#pragma once

#include <cstdint>

// Interest argument of zs_poll_add and zs_poll_modify.
#define ZS_POLL_WANT_READ 1
#define ZS_POLL_WANT_WRITE 2
// With zs_poll_add only: of several pollers that wait for the same
// descriptor, one is woken per event (the entry cannot be modified later).
#define ZS_POLL_WANT_ONE_WAITER 4

// Interest flags as stored in an entry, and ready flags.
#define ZS_POLL_READ 1
#define ZS_POLL_WRITE 4
#define ZS_POLL_READABLE 1
#define ZS_POLL_WRITABLE 4
#define ZS_POLL_ERROR 8       // error or end of file
#define ZS_POLL_ERROR_MASK 0x38
#define ZS_POLL_ONE_WAITER 0x40  // stored: one waiter woken per event

#define ZS_POLLER_DEFAULT_CAPACITY 64

struct zs_poll_entry {
    int32_t fd;         // descriptor, -1 when the entry is free
    uint16_t interest;  // ZS_POLL_READ | ZS_POLL_WRITE
    uint16_t ready;     // ZS_POLL_READABLE | ZS_POLL_WRITABLE | ZS_POLL_ERROR
};

struct zs_poller {
    int backend_fd;          // the host's readiness descriptor
    int32_t capacity;        // entries in the table
    int32_t next_free;       // lowest free entry (capacity when none)
    int32_t highest;         // highest used entry, -1 when none
    zs_poll_entry* entries;  // capacity entries
    void** user_data;        // one pointer per entry
    void* backend_events;    // the back-end's event buffer, room for capacity events
};

int zs_poll_create(int32_t capacity, zs_poller** out_poller);
int zs_poll_destroy(zs_poller* poller);
// interest: ZS_POLL_WANT_READ | ZS_POLL_WANT_WRITE. ZS_ERR_POLLER_FULL when the table is full.
int zs_poll_add(zs_poller* poller, int fd, int interest, void* user_data);
// index, or -1 to search by fd; ZS_ERR_POLLER_NOT_REGISTERED when fd is not registered.
int zs_poll_modify(zs_poller* poller, int32_t index, int fd, int interest, void* user_data);
int zs_poll_remove(zs_poller* poller, int32_t index, int fd);
// Clears every ready flag and waits (timeout ms, -1 for none). Returns the
// number of events, 0 on time-out, the negative system result on failure.
int zs_poll_wait(zs_poller* poller, int32_t timeout_ms);
// From *index (start with -1) to the next entry with fd >= 1 and a ready flag; ZS_ERR_POLLER_NO_READY when none.
int zs_poll_next_ready(zs_poller* poller, int32_t* index);
int zs_poll_has_error(const zs_poller* poller, int32_t index);    // ready & 0x38
int zs_poll_is_readable(const zs_poller* poller, int32_t index);  // ready & 1
int zs_poll_is_writable(const zs_poller* poller, int32_t index);  // ready & 4
void* zs_poll_user_data(const zs_poller* poller, int32_t index);

// Simple form: 64 entries, read interest, user data = descriptor.
int zs_poller_create(zs_poller** out_poller);
int zs_poller_add_fd(zs_poller* poller, int fd);
// Waits, then stores the descriptors of up to max_count ready entries and
// their number (0 when the wait failed) in *out_count when it is not null. Always 0.
int zs_poller_wait(zs_poller* poller, int32_t max_count, int32_t* out_fds, int32_t* out_count,
                   int32_t timeout_ms);
int zs_poller_destroy(zs_poller* poller);
