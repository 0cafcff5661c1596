// The wheel's chains: within a slot the buckets are in order of expiry and
// each turn count is relative to the bucket before it.
#include "platform/zs_timer.h"

#include <cstring>

#include "platform/zs_memory.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

constexpr uint32_t kBucketSlabItems = 256;

int new_bucket(zs_timer_wheel* wheel, uint32_t turns, zs_timer_bucket** out) {
    void* block = nullptr;
    int result = zs_slab_alloc(wheel->bucket_slab, &block);
    if (result != 0) return result;
    if (block == nullptr) return ZS_ERR_NO_MEMORY;
    zs_timer_bucket* bucket = static_cast<zs_timer_bucket*>(block);
    bucket->turns = turns;
    bucket->next = nullptr;
    zs_list_init(&bucket->msgs);
    *out = bucket;
    return 0;
}

void free_bucket(zs_timer_wheel* wheel, zs_timer_bucket* bucket) {
    zs_list_clear(&bucket->msgs);
    zs_slab_free(wheel->bucket_slab, bucket);
}

// Expires slot with an allowance of the given turns.
void expire_slot(zs_timer_wheel* wheel, uint32_t slot, uint32_t allowance, zs_list* out) {
    zs_timer_bucket* bucket = wheel->slots[slot];
    while (bucket != nullptr) {
        if (allowance < bucket->turns || (allowance == bucket->turns && allowance > 0)) {
            bucket->turns -= allowance;
            break;
        }
        zs_list_cat_and_clear(out, &bucket->msgs);
        zs_timer_bucket* next = bucket->next;
        allowance -= bucket->turns;
        free_bucket(wheel, bucket);
        bucket = next;
    }
    wheel->slots[slot] = bucket;
}

// Removes the first accepted message of one chain; frees a bucket left empty.
zs_op_msg* remove_from_slot(zs_timer_wheel* wheel, uint32_t slot, const zs_op_msg* wanted, zs_timer_match match) {
    zs_timer_bucket** link = &wheel->slots[slot];
    for (zs_timer_bucket* bucket = *link; bucket != nullptr; link = &bucket->next, bucket = bucket->next) {
        for (zs_list_node* node = bucket->msgs.head.next; node != &bucket->msgs.head; node = node->next) {
            zs_op_msg* candidate = static_cast<zs_op_msg*>(node->data);
            if (match(wanted, candidate) != 0) continue;
            zs_list_erase(&bucket->msgs, node);
            if (zs_list_size(&bucket->msgs) == 0) {
                if (bucket->next != nullptr) bucket->next->turns += bucket->turns;
                *link = bucket->next;
                free_bucket(wheel, bucket);
            }
            return candidate;
        }
    }
    return nullptr;
}

zs_op_msg* remove_from_list(zs_list* list, const zs_op_msg* wanted, zs_timer_match match) {
    for (zs_list_node* node = list->head.next; node != &list->head; node = node->next) {
        zs_op_msg* candidate = static_cast<zs_op_msg*>(node->data);
        if (match(wanted, candidate) != 0) continue;
        zs_list_erase(list, node);
        return candidate;
    }
    return nullptr;
}

}  // namespace

int zs_timer_wheel_init(zs_timer_wheel* wheel) {
    if (wheel == nullptr) return ZS_ERR_BAD_ARGUMENT;
    std::memset(wheel, 0, sizeof(*wheel));
    int result = zs_create_slab(sizeof(zs_timer_bucket), kBucketSlabItems, 0, &wheel->bucket_slab);
    if (result != 0) return result;
    zs_time_ms(&wheel->last_update);
    zs_list_init(&wheel->no_timeout);
    return 0;
}

int zs_timer_wheel_uninit(zs_timer_wheel* wheel) {
    if (wheel == nullptr || wheel->bucket_slab == nullptr) return 0;
    for (uint32_t slot = 0; slot < ZS_TIMER_SLOTS; ++slot) {
        zs_timer_bucket* bucket = wheel->slots[slot];
        while (bucket != nullptr) {
            zs_timer_bucket* next = bucket->next;
            free_bucket(wheel, bucket);
            bucket = next;
        }
        wheel->slots[slot] = nullptr;
    }
    zs_list_clear(&wheel->no_timeout);
    zs_destroy_slab(wheel->bucket_slab);
    wheel->bucket_slab = nullptr;
    return 0;
}

int zs_timer_wheel_update(zs_timer_wheel* wheel) {
    uint32_t now = 0;
    zs_time_ms(&now);
    return zs_timer_wheel_update_to(wheel, now);
}

int zs_timer_wheel_update_to(zs_timer_wheel* wheel, uint32_t now_ms) {
    uint32_t last = wheel->last_update;
    if (zs_time_after(now_ms, last)) {
        // Boundaries of 10 ms crossed on the way from last to now.
        uint32_t elapsed = now_ms - last;
        wheel->pending_ticks += (last % ZS_TIMER_TICK_MS + elapsed) / ZS_TIMER_TICK_MS;
    }
    if (now_ms != last) wheel->last_update = now_ms;
    return 0;
}

int zs_timer_wheel_add(zs_timer_wheel* wheel, uint32_t timeout_ms, zs_op_msg* msg, int32_t* out_slot) {
    if (timeout_ms == ZS_TIMER_NO_TIMEOUT) {
        int result = zs_list_push(&wheel->no_timeout, msg);
        if (result == 0 && out_slot != nullptr) *out_slot = ZS_TIMER_SLOT_NONE;
        return result;
    }
    uint64_t ticks = wheel->pending_ticks + (static_cast<uint64_t>(timeout_ms) + wheel->last_update % ZS_TIMER_TICK_MS) /
                                                ZS_TIMER_TICK_MS;
    uint32_t slot = static_cast<uint32_t>((wheel->cursor + ticks) % ZS_TIMER_SLOTS);
    uint32_t turns = static_cast<uint32_t>(ticks / ZS_TIMER_SLOTS);

    zs_timer_bucket** link = &wheel->slots[slot];
    zs_timer_bucket* bucket = *link;
    while (bucket != nullptr && bucket->turns < turns) {
        turns -= bucket->turns;
        link = &bucket->next;
        bucket = bucket->next;
    }
    if (bucket == nullptr || bucket->turns != turns) {
        zs_timer_bucket* fresh = nullptr;
        int result = new_bucket(wheel, turns, &fresh);
        if (result != 0) return result;
        if (bucket != nullptr) bucket->turns -= turns;
        fresh->next = bucket;
        *link = fresh;
        bucket = fresh;
    }
    int result = zs_list_push(&bucket->msgs, msg);
    if (result != 0) {
        if (zs_list_size(&bucket->msgs) == 0) {
            if (bucket->next != nullptr) bucket->next->turns += bucket->turns;
            *link = bucket->next;
            free_bucket(wheel, bucket);
        }
        return result;
    }
    if (out_slot != nullptr) *out_slot = static_cast<int32_t>(slot);
    return 0;
}

int zs_timer_wheel_pop_expired(zs_timer_wheel* wheel, zs_list* out) {
    uint32_t p = wheel->pending_ticks;
    uint32_t k = p % ZS_TIMER_SLOTS;
    uint32_t cursor = wheel->cursor;
    uint32_t new_cursor = (cursor + p) % ZS_TIMER_SLOTS;
    for (uint32_t i = 0; i < k; ++i) expire_slot(wheel, (cursor + i) % ZS_TIMER_SLOTS, p / ZS_TIMER_SLOTS + 1, out);
    if (p < ZS_TIMER_SLOTS) {
        expire_slot(wheel, new_cursor, 0, out);
    } else {
        for (uint32_t i = 0; i < ZS_TIMER_SLOTS - k; ++i) {
            expire_slot(wheel, (new_cursor + i) % ZS_TIMER_SLOTS, p / ZS_TIMER_SLOTS, out);
        }
    }
    wheel->cursor = new_cursor;
    wheel->pending_ticks = 0;
    return 0;
}

int zs_timer_wheel_remove(zs_timer_wheel* wheel, const zs_op_msg* wanted, zs_timer_match match, int32_t slot,
                          zs_op_msg** out_found) {
    if (out_found != nullptr) *out_found = nullptr;
    zs_op_msg* found = nullptr;
    if (slot == ZS_TIMER_SLOT_NONE) {
        found = remove_from_list(&wheel->no_timeout, wanted, match);
    } else if (slot == ZS_TIMER_SLOT_ANY) {
        for (uint32_t s = 0; s < ZS_TIMER_SLOTS; ++s) {
            zs_op_msg* hit = remove_from_slot(wheel, s, wanted, match);
            if (hit != nullptr && found == nullptr) found = hit;
            if (found != nullptr && out_found != nullptr) break;
        }
        if (found == nullptr || out_found == nullptr) {
            zs_op_msg* hit = remove_from_list(&wheel->no_timeout, wanted, match);
            if (found == nullptr) found = hit;
        }
    } else if (slot >= 0 && slot < ZS_TIMER_SLOTS) {
        found = remove_from_slot(wheel, static_cast<uint32_t>(slot), wanted, match);
    } else {
        return ZS_ERR_TIMER_BAD_SLOT;
    }
    if (out_found != nullptr) *out_found = found;
    return 0;
}

uint32_t zs_timer_wheel_last_tick(const zs_timer_wheel* wheel) { return wheel->last_update; }

int zs_msg_id_compare(const zs_op_msg* wanted, const zs_op_msg* candidate) {
    return wanted->msg_id == candidate->msg_id ? 0 : 1;
}
