// Hashed timing wheel of the kernel frame: 100 slots of 10 ms (one turn is a
// second), longer time-outs counted in whole turns. Holds operation messages;
// a message with time-out 0xFFFFFFFF sits on a list that never expires, so it
// can still be found and removed. Kernel thread only; no lock.
#pragma once

#include <cstdint>

#include "platform/zs_device_op.h"
#include "platform/zs_list.h"

#define ZS_TIMER_SLOTS 100
#define ZS_TIMER_TICK_MS 10
#define ZS_TIMER_NO_TIMEOUT 0xFFFFFFFFu
#define ZS_TIMER_SLOT_NONE (-1)  // the list without time-out
#define ZS_TIMER_SLOT_ANY (-2)   // every slot, then the list without time-out

struct zs_slab;

struct zs_timer_bucket {
    uint32_t turns;         // whole turns after the bucket before it (the first: after now)
    zs_list msgs;           // messages due together, in the order added
    zs_timer_bucket* next;  // next bucket of the slot's chain, null at the end
};

struct zs_timer_wheel {
    zs_timer_bucket* slots[ZS_TIMER_SLOTS];  // chain heads in order of expiry
    uint32_t cursor;                         // slot of the current tick
    uint32_t pending_ticks;                  // ticks passed since the last expiry pass
    uint32_t last_update;                    // millisecond clock at the last update
    zs_list no_timeout;                      // messages that never expire
    zs_slab* bucket_slab;                    // 256 buckets, further ones from the arena
};

// 0 when msg is the one wanted (the frame compares message ids).
typedef int (*zs_timer_match)(const zs_op_msg* wanted, const zs_op_msg* candidate);

int zs_timer_wheel_init(zs_timer_wheel* wheel);
int zs_timer_wheel_uninit(zs_timer_wheel* wheel);  // the messages are not touched
int zs_timer_wheel_update(zs_timer_wheel* wheel);  // counts the 10 ms boundaries crossed since the last update
int zs_timer_wheel_update_to(zs_timer_wheel* wheel, uint32_t now_ms);  // the same with a given clock
int zs_timer_wheel_add(zs_timer_wheel* wheel, uint32_t timeout_ms, zs_op_msg* msg, int32_t* out_slot);  // ZS_ERR_NO_MEMORY
int zs_timer_wheel_pop_expired(zs_timer_wheel* wheel, zs_list* out);  // appends every expired message
// Removes the first message of slot (or -1, -2) that match accepts; ZS_ERR_TIMER_BAD_SLOT for
// another slot outside 0..99. Slot -2 without out_found removes the first
// match of every slot.
int zs_timer_wheel_remove(zs_timer_wheel* wheel, const zs_op_msg* wanted, zs_timer_match match, int32_t slot,
                          zs_op_msg** out_found);
uint32_t zs_timer_wheel_last_tick(const zs_timer_wheel* wheel);
int zs_msg_id_compare(const zs_op_msg* wanted, const zs_op_msg* candidate);
