// FIFO of untyped pointers on a self-sizing ring of nodes, and the same with
// a notice pipe beside it for cross-thread hand-over. Every operation on
// every queue runs under one process-wide queue mutex, so one thread may push
// while another pops. The queue owns its nodes, never the data.
//
// Ring of extra + 2 nodes: read node, spent node (the one after it), the
// items up to the write node, then the free nodes back to the read node.
#pragma once

#include <cstdint>

struct zs_queue_node {
    void* data;           // the item, or stale data in a spent or free node
    zs_queue_node* next;  // next node of the ring
};

struct zs_queue {
    zs_queue_node* read;     // read node; the node after it is spent
    zs_queue_node* write;    // node holding the newest item (the spent node when empty)
    uint16_t push_count;     // items = push_count - pop_count
    uint16_t pop_count;
    uint16_t nodes_added;    // extra nodes = nodes_added - nodes_freed, the room for items
    uint16_t nodes_freed;
    uint16_t capacity_top;   // capacity = capacity_top - capacity_base
    uint16_t capacity_base;
    uint16_t shrink_streak;  // consecutive checks that found the ring under half full
    uint16_t grow_streak;    // consecutive checks that found the ring nearly full
};

struct zs_notice_queue {
    zs_queue queue;  // the items
    int write_fd;    // notice pipe, one byte "0" per queued item
    int read_fd;     // pollable: readable while items are queued
};

// Capacity below 2 counts as 2; creates the two fixed nodes.
int zs_queue_init(zs_queue* queue, uint32_t capacity);
int zs_queue_uninit(zs_queue* queue);  // frees every node
uint32_t zs_queue_size(zs_queue* queue);  // items queued
int zs_queue_push(zs_queue* queue, void* data);          // adds a node when the ring is full; ZS_ERR_NO_MEMORY
int zs_queue_push_no_alloc(zs_queue* queue, void* data); // ZS_ERR_QUEUE_FULL when the ring is full
int zs_queue_pop(zs_queue* queue, void** out_data);      // null when empty; may free a node
int zs_queue_pop_keep(zs_queue* queue, void** out_data); // null when empty; never frees a node
// The write node, that is the node holding the item just pushed.
int zs_queue_get_tail_node(zs_queue* queue, zs_queue_node** out_node);
// Adds nodes until the ring has room for max(count, 2) items; capacity = that number.
int zs_queue_reserve(zs_queue* queue, uint32_t count);
// Frees free nodes until the room is max(capacity, items).
int zs_queue_free_surplus(zs_queue* queue);
// Capacity rules: adjust after the owner pops (grows after 12 nearly-full
// checks in a row, halves the capacity after 12 under-half checks), shrink
// check after a push (halves the capacity and frees the surplus after 12
// under-half checks).
int zs_queue_adjust(zs_queue* queue);
int zs_queue_shrink_check(zs_queue* queue);

int zs_notice_queue_init(zs_notice_queue* queue, uint32_t capacity);  // queue and pipe
int zs_notice_queue_uninit(zs_notice_queue* queue);  // closes the pipe, frees the nodes
int zs_notice_queue_push(zs_notice_queue* queue, void* data);          // push, then a notice byte
int zs_notice_queue_pop(zs_notice_queue* queue, void** out_data);      // pop; one notice byte per item
int zs_notice_queue_push_no_alloc(zs_notice_queue* queue, void* data); // ZS_ERR_QUEUE_FULL when full, no byte then
int zs_notice_queue_pop_keep(zs_notice_queue* queue, void** out_data); // pop_keep; one notice byte per item

// Batched hand-over on the same queue: a push writes its notice byte only
// when it finds the queue empty, so one wake-up covers every item queued
// before the consumer looks. The consumer drains the pipe
// (zs_notice_pipe_drain) before it pops, and pops with zs_queue_pop or
// zs_queue_pop_keep until the queue is empty before it waits again.
// *out_node (may be null) receives the node holding the item.
int zs_notice_queue_push_batched(zs_notice_queue* queue, void* data, zs_queue_node** out_node);
int zs_notice_queue_push_batched_no_alloc(zs_notice_queue* queue, void* data);  // ZS_ERR_QUEUE_FULL when full

// Process-wide node pool (256 nodes); without it nodes come from zs_malloc.
int zs_queue_pool_init();
int zs_queue_pool_uninit();
