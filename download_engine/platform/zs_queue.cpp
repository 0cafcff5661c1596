// Self-sizing FIFO rings and notice queues. One process-wide mutex guards
// every queue; the notice byte is written after a push and read after a pop,
// outside it.
#include "platform/zs_queue.h"

#include <pthread.h>

#include <cstring>

#include "platform/zs_memory.h"
#include "platform/zs_pipe.h"
#include "platform/zs_result.h"

namespace {

constexpr uint32_t kPoolNodes = 256;
constexpr uint32_t kMinCapacity = 2;
constexpr uint32_t kMaxRoom = 0xFFFF;  // the ring's counts are 16-bit
constexpr uint16_t kStreakLength = 12;

zs_slab* g_node_slab = nullptr;
pthread_mutex_t g_queue_mutex = PTHREAD_MUTEX_INITIALIZER;

class queue_lock {
public:
    queue_lock() { pthread_mutex_lock(&g_queue_mutex); }
    ~queue_lock() { pthread_mutex_unlock(&g_queue_mutex); }
    queue_lock(const queue_lock&) = delete;
    queue_lock& operator=(const queue_lock&) = delete;
};

int alloc_node(zs_queue_node** out_node) {
    void* block = nullptr;
    int result = g_node_slab != nullptr ? zs_slab_alloc(g_node_slab, &block)
                                        : zs_malloc(sizeof(zs_queue_node), &block);
    if (result != 0) return result;
    if (block == nullptr) return ZS_ERR_NO_MEMORY;
    *out_node = static_cast<zs_queue_node*>(block);
    (*out_node)->data = nullptr;
    return 0;
}

void free_node(zs_queue_node* node) {
    if (g_node_slab != nullptr) {
        zs_slab_free(g_node_slab, node);
    } else {
        zs_free(node);
    }
}

inline uint32_t items(const zs_queue* q) { return static_cast<uint16_t>(q->push_count - q->pop_count); }
inline uint32_t extra(const zs_queue* q) { return static_cast<uint16_t>(q->nodes_added - q->nodes_freed); }
inline uint32_t capacity(const zs_queue* q) { return static_cast<uint16_t>(q->capacity_top - q->capacity_base); }
inline void set_capacity(zs_queue* q, uint32_t value) {
    q->capacity_top = static_cast<uint16_t>(q->capacity_base + value);
}
inline uint32_t clamp_room(uint32_t value) {
    if (value < kMinCapacity) return kMinCapacity;
    return value > kMaxRoom ? kMaxRoom : value;
}

// Adds one free node right after the write node.
int add_free_node(zs_queue* q) {
    if (extra(q) >= kMaxRoom) return ZS_ERR_NO_MEMORY;
    zs_queue_node* node = nullptr;
    int result = alloc_node(&node);
    if (result != 0) return result;
    node->next = q->write->next;
    q->write->next = node;
    ++q->nodes_added;
    return 0;
}

int push_locked(zs_queue* q, void* data, bool may_allocate) {
    if (items(q) >= extra(q)) {
        if (!may_allocate) return ZS_ERR_QUEUE_FULL;
        int result = add_free_node(q);
        if (result != 0) return result;
    }
    zs_queue_node* node = q->write->next;
    node->data = data;
    q->write = node;
    ++q->push_count;
    return 0;
}

bool pop_locked(zs_queue* q, void** out_data, bool keep_nodes) {
    uint32_t before = items(q);
    if (before == 0) {
        *out_data = nullptr;
        return false;
    }
    zs_queue_node* spent = q->read->next;
    zs_queue_node* node = spent->next;
    *out_data = node->data;
    ++q->pop_count;
    uint32_t cap = capacity(q);
    if (!keep_nodes && (before > cap || extra(q) > cap)) {
        // The ring is above its capacity: drop the spent node.
        q->read->next = node;
        free_node(spent);
        ++q->nodes_freed;
    } else {
        q->read = spent;
    }
    return true;
}

int reserve_locked(zs_queue* q, uint32_t count) {
    uint32_t room = clamp_room(count);
    while (extra(q) < room) {
        int result = add_free_node(q);
        if (result != 0) return result;
    }
    set_capacity(q, room);
    return 0;
}

void free_surplus_locked(zs_queue* q) {
    uint32_t target = capacity(q) > items(q) ? capacity(q) : items(q);
    while (extra(q) > target) {
        zs_queue_node* node = q->write->next;  // a free node: extra > items
        q->write->next = node->next;
        free_node(node);
        ++q->nodes_freed;
    }
}

uint32_t half_room(const zs_queue* q) {
    uint32_t half = extra(q) / 2;
    return half < kMinCapacity ? kMinCapacity : half;
}

}  // namespace

int zs_queue_init(zs_queue* queue, uint32_t capacity_hint) {
    std::memset(queue, 0, sizeof(*queue));
    set_capacity(queue, clamp_room(capacity_hint));
    queue_lock lock;
    zs_queue_node* first = nullptr;
    zs_queue_node* second = nullptr;
    int result = alloc_node(&first);
    if (result != 0) return result;
    result = alloc_node(&second);
    if (result != 0) {
        free_node(first);
        return result;
    }
    first->next = second;
    second->next = first;
    queue->read = first;
    queue->write = second;
    return 0;
}

int zs_queue_uninit(zs_queue* queue) {
    queue_lock lock;
    if (queue->read == nullptr) return 0;
    zs_queue_node* start = queue->read;
    zs_queue_node* node = start->next;
    while (node != start) {
        zs_queue_node* next = node->next;
        free_node(node);
        node = next;
    }
    free_node(start);
    std::memset(queue, 0, sizeof(*queue));
    return 0;
}

uint32_t zs_queue_size(zs_queue* queue) {
    queue_lock lock;
    return items(queue);
}

int zs_queue_push(zs_queue* queue, void* data) {
    queue_lock lock;
    return push_locked(queue, data, true);
}

int zs_queue_push_no_alloc(zs_queue* queue, void* data) {
    queue_lock lock;
    return push_locked(queue, data, false);
}

int zs_queue_pop(zs_queue* queue, void** out_data) {
    queue_lock lock;
    pop_locked(queue, out_data, false);
    return 0;
}

int zs_queue_pop_keep(zs_queue* queue, void** out_data) {
    queue_lock lock;
    pop_locked(queue, out_data, true);
    return 0;
}

int zs_queue_get_tail_node(zs_queue* queue, zs_queue_node** out_node) {
    queue_lock lock;
    *out_node = queue->write;
    return 0;
}

int zs_queue_reserve(zs_queue* queue, uint32_t count) {
    queue_lock lock;
    return reserve_locked(queue, count);
}

int zs_queue_free_surplus(zs_queue* queue) {
    queue_lock lock;
    free_surplus_locked(queue);
    return 0;
}

int zs_queue_adjust(zs_queue* queue) {
    queue_lock lock;
    uint32_t room = extra(queue);
    uint32_t queued = items(queue);
    if (room == 0 || queued >= room - 1) {
        queue->shrink_streak = 0;
        if (++queue->grow_streak >= kStreakLength) {
            uint32_t grown = room * 3 / 2;
            if (grown <= room) grown = room + 1;
            queue->grow_streak = 0;
            return reserve_locked(queue, grown);
        }
        return 0;
    }
    queue->grow_streak = 0;
    if (queued * 2 < room) {
        if (++queue->shrink_streak >= kStreakLength) {
            set_capacity(queue, half_room(queue));
            queue->shrink_streak = 0;
        }
    } else {
        queue->shrink_streak = 0;
    }
    return 0;
}

int zs_queue_shrink_check(zs_queue* queue) {
    queue_lock lock;
    if (items(queue) * 2 < extra(queue)) {
        if (++queue->shrink_streak >= kStreakLength) {
            set_capacity(queue, half_room(queue));
            free_surplus_locked(queue);
            queue->shrink_streak = 0;
        }
    } else {
        queue->shrink_streak = 0;
    }
    return 0;
}

int zs_notice_queue_init(zs_notice_queue* queue, uint32_t capacity_hint) {
    queue->write_fd = -1;
    queue->read_fd = -1;
    int result = zs_queue_init(&queue->queue, capacity_hint);
    if (result != 0) return result;
    result = zs_create_pipe(&queue->write_fd, &queue->read_fd);
    if (result != 0) {
        zs_queue_uninit(&queue->queue);
        queue->write_fd = -1;
        queue->read_fd = -1;
    }
    return result;
}

int zs_notice_queue_uninit(zs_notice_queue* queue) {
    if (queue->write_fd >= 0 || queue->read_fd >= 0) zs_close_pipe(queue->write_fd, queue->read_fd);
    queue->write_fd = -1;
    queue->read_fd = -1;
    return zs_queue_uninit(&queue->queue);
}

// A queued item always gets its notice byte; a failed write (a full pipe) is
// not a failed push, since the item is already in the queue.
int zs_notice_queue_push(zs_notice_queue* queue, void* data) {
    int result = zs_queue_push(&queue->queue, data);
    if (result == 0) zs_notice_pipe_signal(queue->write_fd);
    return result;
}

int zs_notice_queue_push_no_alloc(zs_notice_queue* queue, void* data) {
    int result = zs_queue_push_no_alloc(&queue->queue, data);
    if (result == 0) zs_notice_pipe_signal(queue->write_fd);
    return result;
}

int zs_notice_queue_pop(zs_notice_queue* queue, void** out_data) {
    bool got;
    {
        queue_lock lock;
        got = pop_locked(&queue->queue, out_data, false);
    }
    if (got) zs_notice_pipe_consume(queue->read_fd);
    return 0;
}

int zs_notice_queue_pop_keep(zs_notice_queue* queue, void** out_data) {
    bool got;
    {
        queue_lock lock;
        got = pop_locked(&queue->queue, out_data, true);
    }
    if (got) zs_notice_pipe_consume(queue->read_fd);
    return 0;
}

int zs_notice_queue_push_batched(zs_notice_queue* queue, void* data, zs_queue_node** out_node) {
    bool first;
    int result;
    {
        queue_lock lock;
        first = items(&queue->queue) == 0;
        result = push_locked(&queue->queue, data, true);
        if (result == 0 && out_node != nullptr) *out_node = queue->queue.write;
    }
    if (result == 0 && first) zs_notice_pipe_signal(queue->write_fd);
    return result;
}

int zs_notice_queue_push_batched_no_alloc(zs_notice_queue* queue, void* data) {
    bool first;
    int result;
    {
        queue_lock lock;
        first = items(&queue->queue) == 0;
        result = push_locked(&queue->queue, data, false);
    }
    if (result == 0 && first) zs_notice_pipe_signal(queue->write_fd);
    return result;
}

int zs_queue_pool_init() {
    queue_lock lock;
    if (g_node_slab != nullptr) return 0;
    zs_slab* slab = nullptr;
    int result = zs_create_slab(sizeof(zs_queue_node), kPoolNodes, 0, &slab);
    if (result == 0) g_node_slab = slab;
    return result;
}

int zs_queue_pool_uninit() {
    queue_lock lock;
    if (g_node_slab == nullptr) return 0;
    int result = zs_destroy_slab(g_node_slab);
    g_node_slab = nullptr;
    return result;
}
