// The player's main-thread glue: results posted to a host object by
// operation name, and timers set through that object's timer registry.
//
// post_to_owner and call_owner copy the caller's bytes into a data Value
// (nil for no bytes), so the caller may reuse its record at once; the owner's
// operation gets the Value and only reads it. Both answer -1 when the owner
// or the name is missing, or the owner has no operation of that name, and
// then call nothing; else 0.
//
// SetTimer and KillTimer post "setTimer:" and "killTimer:" to the owner (a
// PlayerAdapter). On the main thread they act at once; from another thread
// they post without waiting: the main queue keeps set, kill and later
// results in order, and a waiting engine thread would deadlock with a main
// thread that waits for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/foundation/object.h"

// The record posted with most result names: engine instance id, value and a
// third word that carries a pointer where a result says so.
struct PostedResult {
    int32_t engineId;
    int32_t value;
    intptr_t third;
};

using PlayerTimerFunc = void (*)(unsigned int timerId, void* userData);

// The record of "setTimer:": id, seconds (milliseconds / 1000.0), repeats
// (0 or 1), callback and user data.
struct PlayerTimerRecord {
    uint32_t timerId;
    double interval;
    int32_t repeats;
    PlayerTimerFunc callback;
    void* userData;
};

// The record of "killTimer:".
struct PlayerKillRecord {
    uint32_t timerId;
};

// Runs the operation on the main loop; with wait set, returns after it has
// run (at once on the main thread). -1 as well when no main loop is installed.
int post_to_owner(const fnd::Ref& owner, const char* name, const void* bytes, size_t count, bool wait);
// Runs the operation at once on the caller's thread.
int call_owner(const fnd::Ref& owner, const char* name, const void* bytes, size_t count);

// Reads a posted record back out of its data Value; false when the sizes differ.
template <class T>
bool player_read_record(const fnd::Value& data, T* out);

void SetTimer(const fnd::Ref& owner, uint32_t timerId, uint32_t milliseconds, bool repeats,
              PlayerTimerFunc callback, void* userData);
void KillTimer(const fnd::Ref& owner, uint32_t timerId);

template <class T>
bool player_read_record(const fnd::Value& data, T* out) {
    if (data.data().size() != sizeof(T)) return false;
    std::memcpy(out, data.data().data(), sizeof(T));
    return true;
}
