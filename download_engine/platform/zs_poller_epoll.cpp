// Poller back-end on epoll. An entry is in the epoll set only while it has
// an interest: epoll always reports hang-up and error, and an entry without
// interest must stay silent. Each epoll event carries its entry index.
#include <errno.h>
#include <stdio.h>
#include <sys/epoll.h>
#include <unistd.h>

#include "platform/zs_memory.h"
#include "platform/zs_poller.h"
#include "platform/zs_result.h"

namespace {

uint16_t stored_interest(int interest) {
    uint16_t flags = 0;
    if (interest & ZS_POLL_WANT_READ) flags |= ZS_POLL_READ;
    if (interest & ZS_POLL_WANT_WRITE) flags |= ZS_POLL_WRITE;
    if (interest & ZS_POLL_WANT_ONE_WAITER) flags |= ZS_POLL_ONE_WAITER;
    return flags;
}

uint32_t epoll_mask(uint16_t interest) {
    uint32_t events = 0;
    if (interest & ZS_POLL_READ) events |= EPOLLIN | EPOLLRDHUP;
    if (interest & ZS_POLL_WRITE) events |= EPOLLOUT;
    // The system takes no hang-up interest beside an exclusive wake-up.
    if (interest & ZS_POLL_ONE_WAITER) events = (events & ~static_cast<uint32_t>(EPOLLRDHUP)) | EPOLLEXCLUSIVE;
    return events;
}

// Moves the epoll registration of entry index from interest old_flags to new_flags.
int apply(zs_poller* poller, int32_t index, uint16_t old_flags, uint16_t new_flags) {
    int fd = poller->entries[index].fd;
    struct epoll_event event = {};
    event.events = epoll_mask(new_flags);
    event.data.u32 = static_cast<uint32_t>(index);
    int op;
    if (old_flags == 0 && new_flags == 0) return 0;
    if (old_flags == 0) {
        op = EPOLL_CTL_ADD;
    } else if (new_flags == 0) {
        op = EPOLL_CTL_DEL;
    } else {
        op = EPOLL_CTL_MOD;
    }
    if (epoll_ctl(poller->backend_fd, op, fd, &event) != 0) return errno;
    return 0;
}

int find_entry(const zs_poller* poller, int32_t index, int fd) {
    if (index >= 0) {
        if (index <= poller->highest && poller->entries[index].fd == fd && fd >= 0) return index;
        return -1;
    }
    for (int32_t i = 0; i <= poller->highest; ++i) {
        if (poller->entries[i].fd == fd) return i;
    }
    return -1;
}

}  // namespace

int zs_poll_create(int32_t capacity, zs_poller** out_poller) {
    if (out_poller == nullptr || capacity <= 0) return ZS_ERR_BAD_ARGUMENT;
    void* block = nullptr;
    int result = zs_malloc(sizeof(zs_poller), &block);
    if (result != 0) return result;
    zs_poller* poller = static_cast<zs_poller*>(block);
    void* entries = nullptr;
    void* user_data = nullptr;
    void* events = nullptr;
    result = zs_malloc(static_cast<uint32_t>(capacity) * sizeof(zs_poll_entry), &entries);
    if (result == 0) result = zs_malloc(static_cast<uint32_t>(capacity) * sizeof(void*), &user_data);
    if (result == 0) result = zs_malloc(static_cast<uint32_t>(capacity) * sizeof(struct epoll_event), &events);
    int backend = -1;
    if (result == 0) {
        backend = epoll_create1(EPOLL_CLOEXEC);
        if (backend < 0) result = errno;
    }
    if (result != 0) {
        if (events != nullptr) zs_free(events);
        if (user_data != nullptr) zs_free(user_data);
        if (entries != nullptr) zs_free(entries);
        zs_free(block);
        return result;
    }
    poller->backend_fd = backend;
    poller->capacity = capacity;
    poller->next_free = 0;
    poller->highest = -1;
    poller->entries = static_cast<zs_poll_entry*>(entries);
    poller->user_data = static_cast<void**>(user_data);
    poller->backend_events = events;
    for (int32_t i = 0; i < capacity; ++i) {
        poller->entries[i] = {-1, 0, 0};
        poller->user_data[i] = nullptr;
    }
    *out_poller = poller;
    return 0;
}

int zs_poll_destroy(zs_poller* poller) {
    if (poller == nullptr) return 0;
    close(poller->backend_fd);
    zs_free(poller->backend_events);
    zs_free(poller->user_data);
    zs_free(poller->entries);
    zs_free(poller);
    return 0;
}

int zs_poll_add(zs_poller* poller, int fd, int interest, void* user_data) {
    int32_t index = poller->next_free;
    if (index >= poller->capacity) return ZS_ERR_POLLER_FULL;
    zs_poll_entry* entry = &poller->entries[index];
    uint16_t flags = stored_interest(interest);
    entry->fd = fd;
    int result = apply(poller, index, 0, flags);
    if (result != 0) {
        entry->fd = -1;
        return result;
    }
    entry->interest = flags;
    entry->ready = 0;
    poller->user_data[index] = user_data;
    if (index > poller->highest) poller->highest = index;
    int32_t next = index + 1;
    while (next < poller->capacity && poller->entries[next].fd != -1) ++next;
    poller->next_free = next;
    return 0;
}

int zs_poll_modify(zs_poller* poller, int32_t index, int fd, int interest, void* user_data) {
    int32_t at = find_entry(poller, index, fd);
    if (at < 0) return ZS_ERR_POLLER_NOT_REGISTERED;
    zs_poll_entry* entry = &poller->entries[at];
    uint16_t flags = stored_interest(interest);
    int result = apply(poller, at, entry->interest, flags);
    if (result != 0) return result;
    entry->interest = flags;
    poller->user_data[at] = user_data;
    return 0;
}

int zs_poll_remove(zs_poller* poller, int32_t index, int fd) {
    int32_t at = find_entry(poller, index, fd);
    if (at < 0) return ZS_ERR_POLLER_NOT_REGISTERED;
    zs_poll_entry* entry = &poller->entries[at];
    // A descriptor closed before its removal has already left the epoll set.
    apply(poller, at, entry->interest, 0);
    *entry = {-1, 0, 0};
    poller->user_data[at] = nullptr;
    if (at < poller->next_free) poller->next_free = at;
    if (at == poller->highest) {
        int32_t highest = at - 1;
        while (highest >= 0 && poller->entries[highest].fd == -1) --highest;
        poller->highest = highest;
    }
    return 0;
}

int zs_poll_wait(zs_poller* poller, int32_t timeout_ms) {
    int wanted = 0;
    for (int32_t i = 0; i <= poller->highest; ++i) {
        poller->entries[i].ready = 0;
        if (poller->entries[i].fd != -1 && poller->entries[i].interest != 0) ++wanted;
    }
    struct epoll_event* events = static_cast<struct epoll_event*>(poller->backend_events);
    int room = wanted > 0 ? wanted : 1;  // epoll needs room for one; nothing can be reported then
    int count = epoll_wait(poller->backend_fd, events, room, timeout_ms);
    if (count < 0) return -errno;
    for (int e = 0; e < count; ++e) {
        uint32_t index = events[e].data.u32;
        if (index >= static_cast<uint32_t>(poller->capacity)) continue;
        zs_poll_entry* entry = &poller->entries[index];
        if (entry->interest == 0) {
            fprintf(stdout, "an empty event, fd:%d\n", entry->fd);
            continue;
        }
        uint32_t got = events[e].events;
        bool broken = (got & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
        if (entry->interest & ZS_POLL_READ) {
            if (broken) {
                entry->ready |= ZS_POLL_ERROR;
            } else if (got & EPOLLIN) {
                entry->ready |= ZS_POLL_READABLE;
            }
        }
        if (entry->interest & ZS_POLL_WRITE) {
            if (got & (EPOLLOUT | EPOLLHUP | EPOLLERR)) entry->ready |= ZS_POLL_WRITABLE;
            if (got & (EPOLLHUP | EPOLLERR)) entry->ready |= ZS_POLL_ERROR;
        }
    }
    return count;
}

int zs_poll_next_ready(zs_poller* poller, int32_t* index) {
    int32_t i = *index < -1 ? 0 : *index + 1;
    for (; i <= poller->highest; ++i) {
        if (poller->entries[i].fd >= 1 && poller->entries[i].ready != 0) {
            *index = i;
            return 0;
        }
    }
    return ZS_ERR_POLLER_NO_READY;
}

int zs_poll_has_error(const zs_poller* poller, int32_t index) {
    return poller->entries[index].ready & ZS_POLL_ERROR_MASK;
}

int zs_poll_is_readable(const zs_poller* poller, int32_t index) {
    return poller->entries[index].ready & ZS_POLL_READABLE;
}

int zs_poll_is_writable(const zs_poller* poller, int32_t index) {
    return poller->entries[index].ready & ZS_POLL_WRITABLE;
}

void* zs_poll_user_data(const zs_poller* poller, int32_t index) { return poller->user_data[index]; }

int zs_poller_create(zs_poller** out_poller) { return zs_poll_create(ZS_POLLER_DEFAULT_CAPACITY, out_poller); }

int zs_poller_add_fd(zs_poller* poller, int fd) {
    return zs_poll_add(poller, fd, ZS_POLL_WANT_READ, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
}

int zs_poller_wait(zs_poller* poller, int32_t max_count, int32_t* out_fds, int32_t* out_count,
                   int32_t timeout_ms) {
    int32_t filled = 0;
    if (zs_poll_wait(poller, timeout_ms) > 0) {
        int32_t index = -1;
        while (filled < max_count && zs_poll_next_ready(poller, &index) == 0) {
            out_fds[filled++] = static_cast<int32_t>(reinterpret_cast<intptr_t>(poller->user_data[index]));
        }
    }
    if (out_count != nullptr) *out_count = filled;
    return 0;
}

int zs_poller_destroy(zs_poller* poller) { return zs_poll_destroy(poller); }
