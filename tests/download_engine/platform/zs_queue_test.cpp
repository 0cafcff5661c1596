// zs_queue against std::deque, its capacity rules, and zs_notice_queue
// handing items between two threads (suite names ZsQueueThreads* run under
// the thread checker too).
#include "platform/zs_queue.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include "platform/zs_result.h"
#include "platform/zs_sem.h"

namespace {

void* item(uintptr_t value) { return reinterpret_cast<void*>(value); }

uint32_t room(const zs_queue& q) { return static_cast<uint16_t>(q.nodes_added - q.nodes_freed); }
uint32_t capacity(const zs_queue& q) { return static_cast<uint16_t>(q.capacity_top - q.capacity_base); }

// The ring holds room + 2 nodes; the items run from the node after the spent
// node up to the write node, in order.
void expect_ring(const zs_queue& q, const std::deque<uintptr_t>& model) {
    ASSERT_EQ(zs_queue_size(const_cast<zs_queue*>(&q)), model.size());
    ASSERT_LE(model.size(), room(q));
    size_t nodes = 1;
    for (const zs_queue_node* n = q.read->next; n != q.read; n = n->next) {
        ++nodes;
        ASSERT_LE(nodes, room(q) + 2u);
    }
    EXPECT_EQ(nodes, room(q) + 2u);
    const zs_queue_node* node = q.read->next;  // spent
    for (uintptr_t value : model) {
        node = node->next;
        EXPECT_EQ(node->data, item(value));
    }
    EXPECT_EQ(node, q.write);
}

TEST(ZsQueue, RandomOperationsMatchStdDeque) {
    std::mt19937 rng(1124);
    zs_queue q;
    ASSERT_EQ(zs_queue_init(&q, 4), 0);
    std::deque<uintptr_t> model;
    uintptr_t next_value = 1;
    for (int step = 0; step < 30000; ++step) {
        int op = static_cast<int>(rng() % 10);
        if (op <= 2) {
            ASSERT_EQ(zs_queue_push(&q, item(next_value)), 0);
            model.push_back(next_value++);
        } else if (op == 3) {
            bool full = model.size() >= room(q);
            int result = zs_queue_push_no_alloc(&q, item(next_value));
            ASSERT_EQ(result, full ? ZS_ERR_QUEUE_FULL : 0);
            if (!full) model.push_back(next_value++);
        } else if (op <= 6) {
            void* data = item(1);
            if (op == 6) {
                uint32_t before = room(q);
                zs_queue_pop_keep(&q, &data);
                EXPECT_EQ(room(q), before);
            } else {
                zs_queue_pop(&q, &data);
            }
            if (model.empty()) {
                EXPECT_EQ(data, nullptr);
            } else {
                EXPECT_EQ(data, item(model.front()));
                model.pop_front();
            }
        } else if (op == 7) {
            zs_queue_adjust(&q);
        } else if (op == 8) {
            zs_queue_shrink_check(&q);
        } else if (rng() % 20 == 0) {
            uint32_t n = rng() % 40;
            ASSERT_EQ(zs_queue_reserve(&q, n), 0);
            EXPECT_GE(room(q), n < 2 ? 2u : n);
            EXPECT_EQ(capacity(q), n < 2 ? 2u : n);
        } else {
            zs_queue_free_surplus(&q);
            EXPECT_LE(room(q), std::max<uint32_t>(capacity(q), model.size()));
        }
        if (step % 101 == 0) expect_ring(q, model);
    }
    expect_ring(q, model);
    zs_queue_uninit(&q);
}

TEST(ZsQueue, EmptyPopAndTailNode) {
    zs_queue q;
    ASSERT_EQ(zs_queue_init(&q, 16), 0);
    void* data = item(3);
    zs_queue_pop(&q, &data);
    EXPECT_EQ(data, nullptr);
    zs_queue_push(&q, item(8));
    zs_queue_node* tail = nullptr;
    zs_queue_get_tail_node(&q, &tail);
    EXPECT_EQ(tail->data, item(8));
    // A cancelled request is marked in place through its node.
    tail->data = item(static_cast<uintptr_t>(-1));
    zs_queue_pop(&q, &data);
    EXPECT_EQ(data, item(static_cast<uintptr_t>(-1)));
    zs_queue_uninit(&q);
}

// Pushing three and popping three leaves as many nodes as the capacity allows.
TEST(ZsQueue, CapacityBelowTwoBehavesAsTwo) {
    struct Case {
        uint32_t capacity;
        uint32_t room_after;
    };
    for (Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 3}}) {
        SCOPED_TRACE(c.capacity);
        zs_queue q;
        ASSERT_EQ(zs_queue_init(&q, c.capacity), 0);
        EXPECT_EQ(capacity(q), std::max(c.capacity, 2u));
        for (uintptr_t v = 1; v <= 3; ++v) zs_queue_push(&q, item(v));
        EXPECT_EQ(room(q), 3u);
        void* data = nullptr;
        for (int i = 0; i < 3; ++i) zs_queue_pop(&q, &data);
        EXPECT_EQ(room(q), c.room_after);
        expect_ring(q, {});
        zs_queue_uninit(&q);
    }
}

TEST(ZsQueue, PushNoAllocOnAFullRing) {
    zs_queue q;
    ASSERT_EQ(zs_queue_init(&q, 16), 0);
    ASSERT_EQ(zs_queue_reserve(&q, 16), 0);
    EXPECT_EQ(room(q), 16u);
    for (uintptr_t v = 1; v <= 16; ++v) ASSERT_EQ(zs_queue_push_no_alloc(&q, item(v)), 0);
    EXPECT_EQ(zs_queue_push_no_alloc(&q, item(17)), ZS_ERR_QUEUE_FULL);
    EXPECT_EQ(zs_queue_size(&q), 16u);
    EXPECT_EQ(room(q), 16u);
    void* data = nullptr;
    zs_queue_pop_keep(&q, &data);
    EXPECT_EQ(data, item(1));
    EXPECT_EQ(zs_queue_push_no_alloc(&q, item(17)), 0);
    std::deque<uintptr_t> model;
    for (uintptr_t v = 2; v <= 17; ++v) model.push_back(v);
    expect_ring(q, model);
    zs_queue_uninit(&q);
}

// A completion queue of room 16 that stays nearly full grows by half on the
// twelfth check in a row, and not before.
TEST(ZsQueue, SustainedNearlyFullGrowsTheRoomByHalf) {
    zs_queue q;
    ASSERT_EQ(zs_queue_init(&q, 16), 0);
    ASSERT_EQ(zs_queue_reserve(&q, 16), 0);
    uintptr_t v = 1;
    for (; v <= 16; ++v) ASSERT_EQ(zs_queue_push_no_alloc(&q, item(v)), 0);
    void* data = nullptr;
    for (int check = 1; check <= 12; ++check) {
        zs_queue_pop_keep(&q, &data);
        zs_queue_adjust(&q);
        EXPECT_EQ(room(q), check < 12 ? 16u : 24u) << "check " << check;
        ASSERT_EQ(zs_queue_push_no_alloc(&q, item(v++)), 0);
    }
    EXPECT_EQ(capacity(q), 24u);
    EXPECT_EQ(q.grow_streak, 0);
    zs_queue_uninit(&q);
}

TEST(ZsQueue, AnInterruptedStreakStartsOver) {
    zs_queue q;
    ASSERT_EQ(zs_queue_init(&q, 16), 0);
    ASSERT_EQ(zs_queue_reserve(&q, 16), 0);
    for (uintptr_t v = 1; v <= 15; ++v) zs_queue_push(&q, item(v));
    for (int i = 0; i < 11; ++i) zs_queue_adjust(&q);
    void* data = nullptr;
    for (int i = 0; i < 5; ++i) zs_queue_pop(&q, &data);  // 10 of 16: neither rule
    zs_queue_adjust(&q);
    for (int i = 0; i < 5; ++i) zs_queue_push(&q, item(100));
    for (int i = 0; i < 11; ++i) zs_queue_adjust(&q);
    EXPECT_EQ(room(q), 16u);
    zs_queue_adjust(&q);
    EXPECT_EQ(room(q), 24u);
    zs_queue_uninit(&q);
}

TEST(ZsQueue, SustainedUnderHalfShrinks) {
    // After pushes: the shrink check halves the capacity and frees at once.
    zs_queue q;
    ASSERT_EQ(zs_queue_init(&q, 16), 0);
    ASSERT_EQ(zs_queue_reserve(&q, 16), 0);
    zs_queue_push(&q, item(1));
    for (int i = 0; i < 11; ++i) zs_queue_shrink_check(&q);
    EXPECT_EQ(room(q), 16u);
    zs_queue_shrink_check(&q);
    EXPECT_EQ(capacity(q), 8u);
    EXPECT_EQ(room(q), 8u);
    expect_ring(q, {1});
    zs_queue_uninit(&q);

    // After pops: adjust only lowers the capacity; later pops free the spent nodes.
    ASSERT_EQ(zs_queue_init(&q, 16), 0);
    ASSERT_EQ(zs_queue_reserve(&q, 16), 0);
    for (uintptr_t v = 1; v <= 3; ++v) zs_queue_push(&q, item(v));
    for (int i = 0; i < 12; ++i) zs_queue_adjust(&q);
    EXPECT_EQ(capacity(q), 8u);
    EXPECT_EQ(room(q), 16u);
    void* data = nullptr;
    zs_queue_pop(&q, &data);
    EXPECT_EQ(room(q), 15u);
    expect_ring(q, {2, 3});

    // A tiny ring never goes below 2.
    zs_queue small;
    ASSERT_EQ(zs_queue_init(&small, 2), 0);
    ASSERT_EQ(zs_queue_reserve(&small, 3), 0);
    for (int i = 0; i < 12; ++i) zs_queue_shrink_check(&small);
    EXPECT_EQ(capacity(small), 2u);
    EXPECT_EQ(room(small), 2u);
    zs_queue_uninit(&small);
    zs_queue_uninit(&q);
}

TEST(ZsQueue, WorksFromThePool) {
    ASSERT_EQ(zs_queue_pool_init(), 0);
    zs_queue q;
    ASSERT_EQ(zs_queue_init(&q, 16), 0);
    std::deque<uintptr_t> model;
    for (uintptr_t v = 1; v <= 600; ++v) {  // more nodes than the pool holds
        zs_queue_push(&q, item(v));
        model.push_back(v);
    }
    expect_ring(q, model);
    zs_queue_uninit(&q);
    EXPECT_EQ(zs_queue_pool_uninit(), 0);
}

bool pipe_is_empty(int fd) {
    char byte;
    return read(fd, &byte, 1) < 0 && errno == EAGAIN;
}

TEST(ZsQueueThreads, NoticeQueueHandsItemsAcrossThreads) {
    zs_notice_queue q;
    ASSERT_EQ(zs_notice_queue_init(&q, 16), 0);
    constexpr uintptr_t kItems = 20000;
    std::thread producer([&] {
        for (uintptr_t v = 1; v <= kItems; ++v) zs_notice_queue_push(&q, item(v));
    });
    uintptr_t expected = 1;
    while (expected <= kItems) {
        struct pollfd p = {q.read_fd, POLLIN, 0};
        ASSERT_GE(poll(&p, 1, 5000), 1) << "no notice for item " << expected;
        void* data = nullptr;
        zs_notice_queue_pop(&q, &data);
        // A byte is only written after its item is queued, so a readable pipe means an item.
        ASSERT_EQ(data, item(expected));
        ++expected;
    }
    producer.join();
    void* data = item(1);
    zs_notice_queue_pop(&q, &data);
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(pipe_is_empty(q.read_fd));  // one byte per item, no more
    zs_notice_queue_uninit(&q);
}

// The operation channel's completion pattern: a bounded ring, a worker that
// waits on a wake-up record while the ring is full, an owner that posts it
// after each pop.
TEST(ZsQueueThreads, BoundedRingWithWaitingProducer) {
    zs_notice_queue q;
    ASSERT_EQ(zs_notice_queue_init(&q, 16), 0);
    ASSERT_EQ(zs_queue_reserve(&q.queue, 16), 0);
    zs_sem room_sem{};
    ASSERT_EQ(zs_sem_create(&room_sem), 0);
    constexpr uintptr_t kItems = 5000;
    std::thread worker([&] {
        for (uintptr_t v = 1; v <= kItems; ++v) {
            while (zs_notice_queue_push_no_alloc(&q, item(v)) == ZS_ERR_QUEUE_FULL) zs_sem_wait(&room_sem);
        }
    });
    uintptr_t expected = 1;
    while (expected <= kItems) {
        struct pollfd p = {q.read_fd, POLLIN, 0};
        ASSERT_GE(poll(&p, 1, 5000), 1) << "stalled at item " << expected;
        void* data = nullptr;
        zs_notice_queue_pop_keep(&q, &data);
        ASSERT_EQ(data, item(expected));
        ++expected;
        zs_sem_post(&room_sem);
    }
    worker.join();
    EXPECT_EQ(room(q.queue), 16u);
    EXPECT_TRUE(pipe_is_empty(q.read_fd));
    zs_sem_destroy(&room_sem);
    zs_notice_queue_uninit(&q);
}

}  // namespace
