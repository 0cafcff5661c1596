// Sliding-window speed over ten 500 ms slots of the tick clock.
#include "platform/zs_speed.h"

#include <cstring>

#include "platform/zs_thread.h"

namespace {

constexpr uint32_t kHalfRange = ZS_SPEED_SLOT_MODULO / 2;

uint32_t slot_of(uint32_t now_ms) { return (now_ms / ZS_SPEED_SLOT_MS) % ZS_SPEED_SLOT_MODULO; }

// Slots ahead of from up to to, modulo the slot range.
uint32_t slot_distance(uint32_t from, uint32_t to) {
    return to >= from ? to - from : to + ZS_SPEED_SLOT_MODULO - from;
}

uint32_t slot_add(uint32_t slot, uint32_t n) { return (slot + n) % ZS_SPEED_SLOT_MODULO; }

void start_window(zs_speed_calculator* calc, uint32_t slot) {
    std::memset(calc->counts, 0, sizeof(calc->counts));
    calc->first_slot = slot;
    calc->end_slot = slot_add(slot, 1);
}

void advance(zs_speed_calculator* calc, uint32_t now_ms) {
    uint32_t slot = slot_of(now_ms);
    uint32_t new_end = slot_add(slot, 1);
    uint32_t ahead = slot_distance(calc->end_slot, new_end);
    if (ahead >= kHalfRange) {
        // The clock went back (or the tick wrapped): start over at this slot.
        start_window(calc, slot);
        return;
    }
    uint32_t clear = ahead < ZS_SPEED_SLOT_COUNT ? ahead : ZS_SPEED_SLOT_COUNT;
    for (uint32_t i = 0; i < clear; ++i) calc->counts[slot_add(calc->end_slot, i) % ZS_SPEED_SLOT_COUNT] = 0;
    calc->end_slot = new_end;
    if (slot_distance(calc->first_slot, new_end) > ZS_SPEED_SLOT_COUNT) {
        calc->first_slot = (new_end + ZS_SPEED_SLOT_MODULO - ZS_SPEED_SLOT_COUNT) % ZS_SPEED_SLOT_MODULO;
    }
}

uint32_t now() {
    uint32_t ms = 0;
    zs_time_ms(&ms);
    return ms;
}

}  // namespace

int zs_speed_calculator_init_at(zs_speed_calculator* calc, uint32_t now_ms) {
    start_window(calc, slot_of(now_ms));
    return 0;
}

int zs_speed_calculator_add_bytes_at(zs_speed_calculator* calc, uint32_t bytes, uint32_t now_ms) {
    advance(calc, now_ms);
    uint32_t current = (calc->end_slot + ZS_SPEED_SLOT_MODULO - 1) % ZS_SPEED_SLOT_MODULO;
    calc->counts[current % ZS_SPEED_SLOT_COUNT] += bytes;
    return 0;
}

int zs_speed_calculator_get_speed_at(zs_speed_calculator* calc, uint32_t now_ms, uint32_t* out_speed) {
    advance(calc, now_ms);
    uint32_t slots = slot_distance(calc->first_slot, calc->end_slot);
    if (slots == 0 || slots > ZS_SPEED_SLOT_COUNT) return 0;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < slots; ++i) sum += calc->counts[slot_add(calc->first_slot, i) % ZS_SPEED_SLOT_COUNT];
    *out_speed = static_cast<uint32_t>(sum * 1000 / (static_cast<uint64_t>(slots) * ZS_SPEED_SLOT_MS));
    return 0;
}

int zs_speed_calculator_init(zs_speed_calculator* calc, uint32_t unused_slots, uint32_t unused_slot_ms) {
    (void)unused_slots;
    (void)unused_slot_ms;
    return zs_speed_calculator_init_at(calc, now());
}

int zs_speed_calculator_uninit(zs_speed_calculator* calc) {
    (void)calc;
    return 0;
}

int zs_speed_calculator_add_bytes(zs_speed_calculator* calc, uint32_t bytes) {
    return zs_speed_calculator_add_bytes_at(calc, bytes, now());
}

int zs_speed_calculator_get_speed(zs_speed_calculator* calc, uint32_t* out_speed) {
    return zs_speed_calculator_get_speed_at(calc, now(), out_speed);
}
