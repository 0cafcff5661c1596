/*
 * Hands a named operation and a copy of the caller's bytes to an owner object, either at once on
 * the calling thread or as a task for the main loop. The timer calls fill a fixed record and let
 * the current thread decide between the two routes. Both routes first check that the owner
 * responds to the name, so an unknown operation runs nothing.
 */
#include "PlayerControl/PlayerGlue.h"

#include <cstdio>

#include "PlayerControl/PlayerSupport.h"
#include "QN/qnzv_log.h"
#include "host/foundation/dispatch.h"

namespace {

fnd::Value CopyBytes(const void* bytes, size_t count) {
    if (!bytes || count == 0) return fnd::Value();
    return fnd::Value::bytes(bytes, count);
}

// Whether the owner has an operation of that name.
bool Resolvable(const fnd::Ref& owner, const char* name) {
    return owner && name && owner->responds_to(name);
}

// On the main thread at once, else posted without waiting.
void PostTimerRecord(const fnd::Ref& owner, const char* name, const void* record, size_t size) {
    if (is_main_thread())
        call_owner(owner, name, record, size);
    else
        post_to_owner(owner, name, record, size, false);
}

}  // namespace

int post_to_owner(const fnd::Ref& owner, const char* name, const void* bytes, size_t count, bool wait) {
    if (!owner || !name) return -1;
    qnzv_log(__FILE__, __LINE__, __func__, PAGE_PLAYER, "owner:%d adapter:%p sel:%p",
             {fnd::Value(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(owner.get()))),
              fnd::Value(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(owner.get()))),
              fnd::Value(name)});
    if (!Resolvable(owner, name) || !fnd::RunLoop::main()) return -1;
    fnd::Value data = CopyBytes(bytes, count);
    std::string selector(name);
    // The task holds its own reference, name and data, because without wait it may run after this
    // function has returned, when the caller's name and record may be gone.
    fnd::Task task = [owner, selector, data] { owner->perform(selector, data); };
    bool posted = wait ? fnd::dispatch_main_sync(task) : fnd::dispatch_main_async(std::move(task));
    return posted ? 0 : -1;
}

int call_owner(const fnd::Ref& owner, const char* name, const void* bytes, size_t count) {
    // Unlike post_to_owner this needs no main loop, since the operation runs on the calling
    // thread.
    if (!Resolvable(owner, name)) return -1;
    owner->perform(name, CopyBytes(bytes, count));
    return 0;
}

void SetTimer(const fnd::Ref& owner, uint32_t timerId, uint32_t milliseconds, bool repeats,
              PlayerTimerFunc callback, void* userData) {
    if (!owner) return;
    PlayerTimerRecord record{};
    record.timerId = timerId;
    // Dividing by 1000.0 keeps the fraction: 250 milliseconds become 0.25 seconds, where an
    // integer division would give 0.
    record.interval = milliseconds / 1000.0;
    record.repeats = repeats ? 1 : 0;
    record.callback = callback;
    record.userData = userData;
    PostTimerRecord(owner, "setTimer:", &record, sizeof(record));
}

void KillTimer(const fnd::Ref& owner, uint32_t timerId) {
    if (!owner) return;
    std::printf("KillTimer() m_owner:%d\n\n", static_cast<int>(reinterpret_cast<uintptr_t>(owner.get())));
    PlayerKillRecord record{timerId};
    PostTimerRecord(owner, "killTimer:", &record, sizeof(record));
}
