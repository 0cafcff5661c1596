// Sliding-window transfer speed: ten slots of 500 ms of the millisecond tick
// clock (5 s, the current partial slot included). Used from one thread each.
#pragma once

#include <cstdint>

#define ZS_SPEED_SLOT_COUNT 10
#define ZS_SPEED_SLOT_MS 500
// Slots are numbered (ms / 500) modulo this, the largest multiple of 10 below 2^32 / 500.
#define ZS_SPEED_SLOT_MODULO 8589920u

struct zs_speed_calculator {
    uint32_t first_slot;                   // oldest slot of the window
    uint32_t end_slot;                     // one past the newest slot
    uint32_t counts[ZS_SPEED_SLOT_COUNT];  // bytes per slot, indexed by slot mod 10
};

// The two sizing arguments are ignored: always 10 slots of 500 ms.
int zs_speed_calculator_init(zs_speed_calculator* calc, uint32_t unused_slots, uint32_t unused_slot_ms);
int zs_speed_calculator_uninit(zs_speed_calculator* calc);
int zs_speed_calculator_add_bytes(zs_speed_calculator* calc, uint32_t bytes);
// Bytes per second over the window; *out_speed is left alone when the window is empty.
int zs_speed_calculator_get_speed(zs_speed_calculator* calc, uint32_t* out_speed);

// The same at a given tick (zs_time_ms), for callers that already read the clock.
int zs_speed_calculator_init_at(zs_speed_calculator* calc, uint32_t now_ms);
int zs_speed_calculator_add_bytes_at(zs_speed_calculator* calc, uint32_t bytes, uint32_t now_ms);
int zs_speed_calculator_get_speed_at(zs_speed_calculator* calc, uint32_t now_ms, uint32_t* out_speed);
