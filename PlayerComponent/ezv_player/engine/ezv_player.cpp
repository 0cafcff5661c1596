// The engine's process-wide state, its three instance slots and the public
// operations. The slot lock keeps a slot's lookup and use apart from its
// release by the control thread; no callback runs under it.
#include <inttypes.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/ezv_instance.h"

// Finds an instance by id under the slot lock, then either queues a command for its control thread
// or reads figures from it. Commands answer once queued and are carried out later. Getters that
// need the decoder or source also take the instance's mutex, after the slot lock. Global init
// comes first, then create, open and the other commands; after a close the control thread clears
// the slot, and that thread is joined by the next create in the slot, by shutdown or at exit. The
// words declared first are shared by the whole process, not kept per instance.
int ezv_app_active = 1;
int ezv_output_format = 0;
// Set once by global init, after its correction of some reported sizes.
int ezv_screen_long_side = 0;
float ezv_effect_values[4];
// Raised by a close and lowered by the next open, for the process as a whole rather than for one
// instance.
int ezv_read_abort = 0;
// The result of the latest operation that went through set_last, whichever thread or instance it
// came from.
int ezv_last_result = 0;
ezv_play_summary ezv_summary;

namespace {

constexpr int kSlots = 3;
// The limit for one condition, not for a whole call: ezv_player_set_app_active waits for several
// conditions and slots in turn, so its total can be a multiple of 2 s.
constexpr int64_t kBackgroundWaitUs = 2000000;

std::mutex g_slot_lock;
// With the slot lock. Never destroyed: a control thread nobody joined (a
// program ending without the engine's shutdown) may still signal it while
// the program's statics go.
std::condition_variable& g_slot_released = *new std::condition_variable;
// A slot with id 0 is free. Its other fields mean nothing then, and create clears them before use.
ezv_player_instance g_slots[kSlots];
// The control thread of each slot's last instance, ended or ending, until it is joined.
ezv_thread* g_ended_controls[kSlots];
std::once_flag g_reap_at_exit;

// Joins the control threads that have given their slots back (they are at
// their end), with the slot lock held.
void join_ended_controls() {
    // A control thread enters this table inside the guard of ezv_engine_release_slot, so whoever
    // sees it here with the lock held knows that it has left that guard. Empty places are null,
    // which the join ignores.
    for (ezv_thread*& control : g_ended_controls) {
        ezv_thread_join(control, nullptr);
        control = nullptr;
    }
}

// At the program's end, without the engine's shutdown: the instances closing
// are let finish (a close is short; at most kReapWait), then the ended control
// threads are joined, so none is left behind unjoined. An instance still open
// keeps its thread, waiting for commands.
constexpr auto kReapWait = std::chrono::seconds(5);
void reap_ended_controls() {
    std::unique_lock<std::mutex> lock(g_slot_lock);
    // Waiting lets go of the slot lock, without which the closing threads could not release their
    // slots. With nothing closing, the condition holds at the first test and no time passes.
    g_slot_released.wait_for(lock, kReapWait, [] {
        for (ezv_player_instance& slot : g_slots)
            if (ezv_load(&slot.id) != 0 && ezv_load(&slot.closing)) return false;
        return true;
    });
    join_ended_controls();
}
// The last id handed out. Ids go up rather than being reused with the slot, so an old id does not
// reach the slot's next instance.
int g_id_counter = 0;
// 1 from the create that starts a control thread until ezv_engine_mark_ended; while it stands,
// further creates are refused.
int g_control_running = 0;
int g_control_ended = 0;
int g_create_waits = 0;
// Static, because ezv_decoder_init is given its address.
ezv_source_ops g_source_ops;

// Hands the result back, so a return statement can record and answer in one step.
int set_last(int result) {
    ezv_store(&ezv_last_result, result);
    return result;
}

// The slot holding id; the slot lock is held.
ezv_player_instance* find(int id) {
    if (id == 0) return nullptr;
    for (ezv_player_instance& slot : g_slots)
        if (ezv_load(&slot.id) == id) return &slot;
    return nullptr;
}

// Runs op on the instance of id under the slot lock; 1 for an unknown id.
template <typename Op>
int with_instance(int id, Op op) {
    // The lock is not recursive and is held through op, so op must not call a public operation
    // that takes it. Functions needing two such steps finish the first before starting the second.
    std::lock_guard<std::mutex> lock(g_slot_lock);
    ezv_player_instance* inst = find(id);
    return set_last(inst == nullptr ? EZV_FAILED : op(inst));
}

// The message belongs to the queue once pushed and is freed here if there is no room. What arg
// points to stays the caller's on failure. The command queue allows one producer at a time;
// callers hold the slot lock, which makes threads take turns.
int post(ezv_player_instance* inst, int code, intptr_t arg) {
    ezv_msg* msg = static_cast<ezv_msg*>(ezv_calloc(1, sizeof(ezv_msg)));
    if (msg == nullptr) return EZV_FAILED;
    msg->code = code;
    msg->arg = arg;
    if (ezv_queue_push(inst->commands, msg) != 0) {
        ezv_free(msg);
        return EZV_FAILED;
    }
    // Recorded only for a command that really entered the queue.
    ezv_store(&inst->last_posted, code);
    return EZV_OK;
}

// The source behind the instance, looked up by URL once it exists (mutex held).
// The control and worker threads read the handle without the mutex.
void* source_of(ezv_player_instance* inst) {
    void* source = ezv_load_ptr(&inst->source);
    // A found handle is stored and not looked up again; while nothing is found, each call tries
    // anew.
    if (source == nullptr && (source = ezv_source_find(inst->url)) != nullptr) ezv_store_ptr(&inst->source, source);
    return source;
}

// The URL's instance is closing or gone when no live instance plays the URL.
// An instance that closed keeps its slot, URL and closing mark for a moment
// after its close was reported: the next open of the same URL in another
// slot must not take that mark for its own.
int closing_check(const char* url) {
    std::lock_guard<std::mutex> lock(g_slot_lock);
    // With slot 0 closing on a URL and slot 1 newly opened on the same one, slot 1 makes the
    // answer 0. A URL that no slot holds gives 1.
    for (ezv_player_instance& slot : g_slots)
        if (ezv_load(&slot.id) != 0 && strcmp(slot.url, url) == 0 && !ezv_load(&slot.closing)) return 0;
    return 1;
}

void task_failed(void* source, void*) {
    ezv_player_instance* failed = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_slot_lock);
        // The null test matters: without it a null source would match an instance that has no
        // source yet.
        for (ezv_player_instance& slot : g_slots)
            if (ezv_load(&slot.id) != 0 && ezv_load_ptr(&slot.source) == source && source != nullptr) failed = &slot;
    }
    // Raised after the guard has ended, since a callback that calls a public operation would
    // otherwise wait for the lock its own thread holds.
    if (failed != nullptr) ezv_raise(failed, EZV_CB_IO_TASK_FAILED, EZV_ERR_IO_TASK_FAILED);
}

// Polls cond under the slot lock every 500 us for at most 2 s; 0 on time-out.
template <typename Cond>
int wait_for(ezv_player_instance* inst, Cond cond, const char* what) {
    int64_t start = ezv_time_us();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(g_slot_lock);
            // A released slot counts as success, as nothing is left to wait for. The lock is held
            // only for the test, so the control thread can work between polls.
            if (ezv_load(&inst->id) == 0 || cond(inst)) return 1;
        }
        // The condition has been tested at least once by now. Running out of time is logged and
        // left to the caller, who goes on in either case.
        if (ezv_time_us() - start > kBackgroundWaitUs) {
            ezv_log("ezv_player_set_app_active: %s not seen within 2 s (state %s)\n", what,
                    ezv_state_name(ezv_load(&inst->state)));
            return 0;
        }
        ezv_usleep(500);
    }
}

int slot_state(ezv_player_instance* inst) { return ezv_load(&inst->state); }

}  // namespace

const char* ezv_state_name(int state) {
    switch (state) {
        case EZV_STATE_NONE: return "NONE";
        case EZV_STATE_READY: return "READY";
        case EZV_STATE_PLAYING: return "PLAYING";
        case EZV_STATE_PAUSED: return "PAUSED";
        case EZV_STATE_OPENING: return "OPENING";
        case EZV_STATE_BUFFERING: return "BUFFERING";
        case EZV_STATE_ENDED: return "ENDED";
        case EZV_STATE_CLOSING: return "CLOSING";
        case EZV_STATE_SEEKING: return "SEEKING";
        case EZV_STATE_CLOSED: return "CLOSED";
    }
    // Any value outside the list gets a printable text, so logs need no check first.
    return "?";
}

// prev_state is stored first: a thread that sees the new state then also sees the one before it.
// Setting the same state twice makes both equal.
void ezv_set_state(ezv_player_instance* inst, int state) {
    int old = ezv_load(&inst->state);
    ezv_store(&inst->prev_state, old);
    ezv_store(&inst->state, state);
}

// Stores the result even when no callback is registered, so it can still be read from the
// instance. index is not checked and must lie inside the table.
void ezv_raise(ezv_player_instance* inst, int index, int result) {
    ezv_store(&inst->last_result, result);
    ezv_store(&inst->callback_result, result);
    ezv_callback* cb = &inst->command_callbacks[index];
    // fn is loaded before user, the reverse of the order in set_callback, so a newly registered
    // function is not called with the user pointer still unset.
    ezv_command_fn fn = reinterpret_cast<ezv_command_fn>(ezv_load_ptr(&cb->fn));
    if (fn != nullptr) fn(ezv_load_ptr(&cb->user), ezv_load(&inst->id), result);
}

// Same loading order as ezv_raise, but nothing is stored in the instance: without a callback the
// record goes unseen.
void ezv_render(ezv_player_instance* inst, int index, void* record) {
    ezv_callback* cb = &inst->render_callbacks[index];
    ezv_render_fn fn = reinterpret_cast<ezv_render_fn>(ezv_load_ptr(&cb->fn));
    if (fn != nullptr) fn(ezv_load_ptr(&cb->user), ezv_load(&inst->id), record);
}

// The decoder once its open has succeeded, else null: the control thread
// opens it without the mutex, so its figures are not read before.
void* ezv_opened_decoder(ezv_player_instance* inst) {
    return ezv_load(&inst->decoder_opened) ? inst->decoder : nullptr;
}

// Does nothing once ezv_engine_drop_locks has taken the mutex away. The mutex keeps
// ezv_engine_set_handles from changing the decoder during the call, so the caller must not hold it
// already.
void ezv_control_decoder(ezv_player_instance* inst, int code) {
    if (inst->mutex == nullptr) return;
    ezv_mutex_lock(inst->mutex);
    if (inst->decoder != nullptr) ezv_decoder_control(inst->decoder, code, 0);
    ezv_mutex_unlock(inst->mutex);
}

// Takes the instance's mutex itself, so it cannot be called from with_locked. -1 stands for a
// missing mutex or source; the source is not looked up by URL here.
int ezv_set_read_chunk(ezv_player_instance* inst, int bytes) {
    if (inst->mutex == nullptr) return -1;
    ezv_mutex_lock(inst->mutex);
    void* source = ezv_load_ptr(&inst->source);
    int answer = source != nullptr ? ezv_source_set_chunk_size(source, bytes) : -1;
    ezv_mutex_unlock(inst->mutex);
    return answer;
}

// The control thread's last step for its slot. inst must point into g_slots, as its index is
// computed from the address.
void ezv_engine_release_slot(ezv_player_instance* inst, ezv_thread* control) {
    std::lock_guard<std::mutex> lock(g_slot_lock);
    // Has to precede the clearing, which wipes the only pointer to the buffer.
    ezv_free(inst->subtitle_text);
    memset(static_cast<void*>(inst), 0, sizeof(*inst));
    // Create has joined and cleared this place before reusing the slot, so no unjoined thread is
    // overwritten.
    g_ended_controls[inst - g_slots] = control;
    g_slot_released.notify_all();
}

// The slot keeps its id for now, so public calls can still find it. Since the pointers become null
// under the slot lock, those calls see a missing mutex and give up instead of locking a destroyed
// one. The caller must hold none of the three locks.
void ezv_engine_drop_locks(ezv_player_instance* inst) {
    std::lock_guard<std::mutex> lock(g_slot_lock);
    ezv_mutex_destroy(inst->mutex);
    inst->mutex = nullptr;
    ezv_mutex_destroy(inst->subtitle_mutex);
    inst->subtitle_mutex = nullptr;
    memset(&inst->record, 0, sizeof(inst->record));
    inst->has_record = 0;
    ezv_source_unregister_record(inst->record_token);
    inst->record_token = 0;
}

// Under the slot lock because the subtitle operations test this pointer while holding it.
void ezv_engine_set_subtitle_mutex(ezv_player_instance* inst, ezv_mutex* mutex) {
    std::lock_guard<std::mutex> lock(g_slot_lock);
    inst->subtitle_mutex = mutex;
}

// Taking and clearing in one locked step gives the thread to a single caller, who then has to join
// it; others get null. Afterwards a new search may start.
ezv_thread* ezv_engine_take_search_thread(ezv_player_instance* inst) {
    std::lock_guard<std::mutex> lock(g_slot_lock);
    ezv_thread* t = inst->search_thread;
    inst->search_thread = nullptr;
    return t;
}

void ezv_engine_mark_ended(void) {
    // Set before g_control_running drops, so a create that already finds the way free does not see
    // the previous end unmarked.
    if (!ezv_load(&g_control_ended)) ezv_store(&g_control_ended, 1);
    ezv_store(&g_control_running, 0);
}

// Matches either handle of an instance; null is refused because it would match an instance that
// has none yet. The lock is let go before the return, so the caller must itself know that the
// instance outlives the use.
ezv_player_instance* ezv_engine_find_by_handle(void* handle) {
    if (handle == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(g_slot_lock);
    for (ezv_player_instance& slot : g_slots)
        if (ezv_load(&slot.id) != 0 && (ezv_load_ptr(&slot.source) == handle || slot.decoder == handle)) return &slot;
    return nullptr;
}

// A text too long for the field is cut. closing_check compares the URLs under the same lock and so
// does not see one half written.
void ezv_engine_set_url(ezv_player_instance* inst, const char* url) {
    std::lock_guard<std::mutex> lock(g_slot_lock);
    snprintf(inst->url, sizeof(inst->url), "%s", url);
}

void ezv_engine_set_handles(ezv_player_instance* inst, void* decoder, void* source) {
    std::lock_guard<std::mutex> lock(g_slot_lock);
    // Slot lock first, instance mutex second, as in with_locked; the opposite order in one place
    // could deadlock with it. The holder of either lock sees both handles change together.
    ezv_mutex_lock(inst->mutex);
    inst->decoder = decoder;
    ezv_store_ptr(&inst->source, source);
    ezv_mutex_unlock(inst->mutex);
}

// The owner passes 8 once before global init; nothing depends on it.
int ezv_player_preinit(int) { return 1; }

int ezv_player_global_init(const char* dir) {
    int side = ezv_get_screen_long_side();
    // Three reported sizes are replaced, 320 by 480, 640 by 960 and 768 by 1024; any other is kept
    // as it is.
    if (side == 320) side = 480;
    else if (side == 640) side = 960;
    else if (side == 768) side = 1024;
    ezv_store(&ezv_screen_long_side, side);
    g_id_counter = 0;
    // Filled before the decoder is given the table. If the net or decoder init fails, the handlers
    // and effect values below are not set.
    ezv_source_fill_ops(&g_source_ops);
    if (!ezv_net_global_init(dir) || !ezv_decoder_init(&g_source_ops)) return set_last(EZV_FAILED);
    // This handler and the next check both take the slot lock, so the source layer must not call
    // them from inside a call made with that lock held.
    ezv_source_set_failure_handler(task_failed, nullptr);
    ezv_source_set_abort_check(closing_check);
    ezv_subtitle_global_init();
    const float effects[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    memcpy(ezv_effect_values, effects, sizeof(effects));
    return set_last(EZV_OK);
}

// Changes the flag alone, without pausing or seeking. A later ezv_player_set_app_active with the
// same value then finds nothing to change and returns at once.
int ezv_player_set_app_active_flag(int active) {
    ezv_store(&ezv_app_active, active);
    return EZV_OK;
}

int ezv_player_is_app_active(void) { return ezv_load(&ezv_app_active); }

// Works in two passes: first every slot's video output is told and awaited, then each live
// instance is paused, or sought and set going again. It blocks the caller while it waits.
int ezv_player_set_app_active(int active) {
    if (active == ezv_load(&ezv_app_active)) return EZV_OK;
    ezv_store(&ezv_app_active, active);
    {
        std::lock_guard<std::mutex> lock(g_slot_lock);
        // All slots are marked before the first is awaited, so their outputs can respond side by
        // side.
        for (ezv_player_instance& slot : g_slots) {
            ezv_store(&slot.render_allowed, active);
            ezv_store(&slot.ack, 1);
        }
    }
    for (ezv_player_instance& slot : g_slots) {
        // An instance without a video output thread passes at once, since nobody would answer for
        // it.
        wait_for(&slot, [](ezv_player_instance* s) {
            return s->workers[EZV_W_VIDEO_OUTPUT].thread == nullptr || ezv_load(&s->ack) == 0;
        }, "video output acknowledge");
        std::lock_guard<std::mutex> lock(g_slot_lock);
        ezv_store(&slot.ack, 0);
        // Written again after the wait, because an open in between sets render_allowed to 1 in all
        // slots.
        ezv_store(&slot.render_allowed, active);
    }
    for (ezv_player_instance& slot : g_slots) {
        int id, state;
        int64_t duration = 0;
        {
            std::lock_guard<std::mutex> lock(g_slot_lock);
            id = ezv_load(&slot.id);
            state = slot_state(&slot);
            // Taken before the pause below; afterwards the state would no longer tell that the
            // instance had been playing.
            if (!active) slot.background_state = state;
        }
        if (id == 0) continue;
        if (!active) {
            if (state == EZV_STATE_PLAYING) {
                // Outside the slot lock, which the call takes itself. It only queues the command,
                // hence the wait for the state to change.
                ezv_player_pause(id);
                wait_for(&slot, [](ezv_player_instance* s) { return slot_state(s) != EZV_STATE_PLAYING; },
                         "pause");
            }
            wait_for(&slot, [](ezv_player_instance* s) { return ezv_load(&s->rendering_now) == 0; }, "render end");
            ezv_log("p_dec_obj->current_video_renderring : %d\n", 0);
            continue;
        }
        if (state != EZV_STATE_PLAYING && state != EZV_STATE_PAUSED) continue;
        // An instance shorter than 60 s, or standing at position 0, is left as it is.
        if (ezv_player_get_duration(id, &duration) != EZV_OK || duration < 60) continue;
        int64_t position = 0;
        ezv_player_get_position(id, &position);
        if (position <= 0) continue;
        ezv_player_seek(id, static_cast<int>(position));
        int remembered;
        {
            std::lock_guard<std::mutex> lock(g_slot_lock);
            remembered = slot.background_state;
            // Reset once used, so a repeated activation does not apply an old state again.
            slot.background_state = EZV_STATE_READY;
        }
        // Queued behind the seek, so it is taken up after it. An instance that played before going
        // to the background is PAUSED by now, but PLAYING is remembered, so it gets seek and then
        // play.
        if (remembered == EZV_STATE_PAUSED) ezv_player_pause(id);
        else if (remembered == EZV_STATE_PLAYING) ezv_player_play(id);
    }
    return EZV_OK;
}

// On success the id is usable at once, though the instance has nothing open. A refused call may
// simply be repeated later.
int ezv_player_create(int* out_id) {
    if (ezv_load(&g_control_running)) {
        // One instance lives at a time, however long the previous one takes to end.
        if (ezv_load(&g_control_ended)) {
            __atomic_add_fetch(&g_create_waits, 1, __ATOMIC_RELAXED);
            ezv_usleep(1000);
        }
        // Fails even after the short sleep; the caller has to try again.
        return set_last(EZV_FAILED);
    }
    std::lock_guard<std::mutex> lock(g_slot_lock);
    ezv_player_instance* inst = nullptr;
    for (ezv_player_instance& slot : g_slots)
        if (slot.id == 0) {
            inst = &slot;
            break;
        }
    if (inst == nullptr) {
        *out_id = 0;
        return set_last(EZV_FAILED);
    }
    // Registered at the first create that finds a free slot, and once only, however many follow.
    std::call_once(g_reap_at_exit, [] { atexit(reap_ended_controls); });
    // The slot's previous control thread has given the slot back: it is at its end.
    const size_t index = static_cast<size_t>(inst - g_slots);
    // Must come before the new control thread is recorded, or the old one would be lost unjoined.
    // For a slot used the first time the entry is null and this does nothing.
    ezv_thread_join(g_ended_controls[index], nullptr);
    g_ended_controls[index] = nullptr;
    memset(static_cast<void*>(inst), 0, sizeof(*inst));
    inst->mutex = ezv_mutex_create();
    inst->commands = ezv_queue_create(100);
    // Each worker gets a way back to its instance and an inbox of its own.
    for (int kind = 0; kind < EZV_WORKERS; ++kind) {
        inst->workers[kind].kind = kind;
        inst->workers[kind].instance = inst;
        inst->workers[kind].inbox = ezv_queue_create(100);
    }
    // The numbers are upper bounds in items. A push onto a full queue fails and leaves the item
    // with the producer, so they limit how far one stage can run ahead of the next.
    inst->video_packets = ezv_queue_create(200);
    inst->audio_packets = ezv_queue_create(3000);
    inst->subtitle_packets = ezv_queue_create(400);
    inst->video_frames = ezv_queue_create(10);
    inst->audio_buffers = ezv_queue_create(50);
    // Tested together after all have been tried, so one failure path below serves every
    // combination.
    int complete = inst->mutex != nullptr && inst->commands != nullptr && inst->video_packets != nullptr &&
                   inst->audio_packets != nullptr && inst->subtitle_packets != nullptr &&
                   inst->video_frames != nullptr && inst->audio_buffers != nullptr;
    for (ezv_worker& w : inst->workers) complete = complete && w.inbox != nullptr;
    if (complete) {
        inst->drop_limit = 1;
        // Passes over 0, which marks a free slot, and ids still in use: if the counter is back at
        // 0 while id 1 lives, the new instance gets 2.
        int id = g_id_counter + 1;
        while (id == 0 || find(id) != nullptr) ++id;
        g_id_counter = id;
        // Set before the thread starts. Set afterwards, they could overwrite what a quickly ending
        // control thread had marked.
        ezv_store(&g_control_running, 1);
        ezv_store(&g_control_ended, 0);
        ezv_store(&g_create_waits, 0);
        inst->control = ezv_thread_set_priority(ezv_thread_create(ezv_control_main, inst), 3);
        if (inst->control != nullptr) {
            // Published last, after the thread exists: until then no lookup finds the half-built
            // instance, and the failure path can clear it freely.
            ezv_store(&inst->id, id);
            *out_id = id;
            return set_last(EZV_OK);
        }
        // Without this, one failed start would block every later create.
        ezv_store(&g_control_running, 0);
    }
    ezv_free_queues(inst);
    ezv_mutex_destroy(inst->mutex);
    memset(static_cast<void*>(inst), 0, sizeof(*inst));
    return set_last(EZV_FAILED);
}

int ezv_player_open(int id, const char* url) {
    // A URL that does not fit the slot's field with its terminator is refused instead of cut.
    if (url == nullptr || strlen(url) >= sizeof(g_slots[0].url)) return set_last(EZV_FAILED);
    return with_instance(id, [&](ezv_player_instance* inst) -> int {
        // Lowers the mark left by an earlier close before the open command can be taken up.
        ezv_store(&ezv_read_abort, 0);
        for (ezv_player_instance& slot : g_slots) {
            ezv_store(&slot.render_allowed, 1);
            ezv_store(&slot.ack, 0);
        }
        // The command runs after this call has returned, when the caller's string may be gone. The
        // copy travels with the message and is freed here only if it could not be queued.
        char* copy = static_cast<char*>(ezv_calloc(1, 1024));
        if (copy == nullptr) return EZV_FAILED;
        strcpy(copy, url);
        int result = post(inst, EZV_CMD_OPEN, reinterpret_cast<intptr_t>(copy));
        if (result != EZV_OK) ezv_free(copy);
        return result;
    });
}

// A record with neither cookie nor task id is opened by its plain URL. Otherwise the instance
// keeps a copy, and the URL that is opened merely names that copy.
int ezv_player_open_with_record(int id, const ezv_open_record* record) {
    if (record == nullptr) return set_last(EZV_FAILED);
    char url[1024];
    int result = with_instance(id, [&](ezv_player_instance* inst) -> int {
        if (record->cookie[0] == '\0' && record->task_id == 0) {
            // The array must contain a terminator, or the copy on the next line would run past its
            // end.
            if (memchr(record->url, '\0', sizeof(record->url)) == nullptr) return EZV_FAILED;
            strcpy(url, record->url);
            return EZV_OK;
        }
        // The copy is named by a token, never by its address.
        inst->record = *record;
        inst->has_record = 1;
        // An instance keeps at most one token registered, so the earlier one goes before the new
        // one is made.
        if (inst->record_token != 0) ezv_source_unregister_record(inst->record_token);
        inst->record_token = ezv_source_register_record(&inst->record);
        if (inst->record_token == 0) return EZV_FAILED;
        // Token 7 and a record of 2048 bytes end the address in "/7l/2048/"; the letter l is a
        // fixed character after the token.
        snprintf(url, sizeof(url), "http://%s/%" PRIu64 "l/%zu/", EZV_RECORD_HOST, inst->record_token,
                 sizeof(ezv_open_record));
        return EZV_OK;
    });
    // Called once with_instance has let go of the slot lock, which ezv_player_open takes again.
    return result == EZV_OK ? ezv_player_open(id, url) : result;
}

// EZV_OK means that the command is queued, not that playback has begun; the state changes when the
// control thread gets to it. Pause, suspend and resume answer the same way.
int ezv_player_play(int id) {
    return with_instance(id, [](ezv_player_instance* inst) -> int { return post(inst, EZV_CMD_PLAY, 0); });
}

int ezv_player_pause(int id) {
    return with_instance(id, [](ezv_player_instance* inst) -> int { return post(inst, EZV_CMD_PAUSE, 0); });
}

// seconds is the absolute position to go to. The marks and the target are set before the command
// is queued, so ezv_player_get_position answers with the target from now on, not with the old
// place.
int ezv_player_seek(int id, int seconds) {
    return with_instance(id, [&](ezv_player_instance* inst) -> int {
        ezv_control_decoder(inst, EZV_CTL_INTERRUPT);
        ezv_store(&inst->seek_in_progress, 1);
        ezv_store(&inst->seek_pending, 1);
        ezv_store64(&inst->seek_target, seconds);
        // Counted because seeks can overlap: with two requested and one completed, the position
        // still shows the newest target.
        __atomic_add_fetch(&inst->seeks_requested, 1, __ATOMIC_ACQ_REL);
        int result = post(inst, EZV_CMD_SEEK, seconds);
        if (result != EZV_OK) __atomic_sub_fetch(&inst->seeks_requested, 1, __ATOMIC_ACQ_REL);
        return result;
    });
}

int ezv_player_suspend(int id) {
    return with_instance(id, [](ezv_player_instance* inst) -> int { return post(inst, EZV_CMD_SUSPEND, 0); });
}

int ezv_player_resume(int id) {
    return with_instance(id, [](ezv_player_instance* inst) -> int { return post(inst, EZV_CMD_RESUME, 0); });
}

// Only starts the close. The id stays valid until the control thread releases the slot, and
// meanwhile closing keeps a subtitle search from starting.
int ezv_player_close(int id) {
    return with_instance(id, [](ezv_player_instance* inst) -> int {
        // Queued ahead of the close, so the control thread meets the resume first.
        post(inst, EZV_CMD_RESUME, 0);
        ezv_subtitle_stop_search(inst);
        ezv_control_decoder(inst, EZV_CTL_INTERRUPT);
        ezv_store(&inst->closing, 1);
        ezv_store(&ezv_read_abort, 1);
        if (inst->mutex != nullptr) {
            ezv_mutex_lock(inst->mutex);
            // Under the mutex, so that ezv_engine_set_handles cannot exchange the source during
            // the call.
            ezv_source_stop(ezv_load_ptr(&inst->source));
            ezv_mutex_unlock(inst->mutex);
        }
        ezv_store(&inst->initial_buffering, 0);
        return post(inst, EZV_CMD_CLOSE, 0);
    });
}

// Returns when all slots are free, with no time limit. The control thread must not call it, as it
// would wait for the release of its own slot.
int ezv_player_shutdown(void) {
    int ids[kSlots] = {};
    {
        std::lock_guard<std::mutex> lock(g_slot_lock);
        // Instances already closing keep 0 in ids: they are not closed a second time, but the wait
        // below still covers them.
        for (int i = 0; i < kSlots; ++i)
            if (!ezv_load(&g_slots[i].closing)) ids[i] = ezv_load(&g_slots[i].id);
    }
    // The ids were gathered first because ezv_player_close takes the slot lock itself.
    for (int id : ids)
        if (id != 0) ezv_player_close(id);
    std::unique_lock<std::mutex> lock(g_slot_lock);
    g_slot_released.wait(lock, [] {
        for (ezv_player_instance& slot : g_slots)
            if (ezv_load(&slot.id) != 0) return false;
        return true;
    });
    join_ended_controls();
    return set_last(EZV_OK);
}

int ezv_player_reopen_audio(int id) {
    return with_instance(id, [](ezv_player_instance* inst) -> int { return post(inst, EZV_CMD_REOPEN_AUDIO, 0); });
}

int ezv_player_reopen_audio_all(int flag) {
    if (flag == 0) return EZV_OK;
    int ids[kSlots];
    {
        std::lock_guard<std::mutex> lock(g_slot_lock);
        for (int i = 0; i < kSlots; ++i) ids[i] = ezv_load(&g_slots[i].id);
    }
    // An instance released since the ids were gathered is no longer found; its failed result is
    // ignored.
    for (int id : ids)
        if (id != 0) ezv_player_reopen_audio(id);
    return EZV_OK;
}

// Runs op on the instance under its mutex; 1 for an unknown id or a released mutex.
template <typename Op>
int with_locked(int id, Op op) {
    return with_instance(id, [&](ezv_player_instance* inst) -> int {
        // The mutex is missing between ezv_engine_drop_locks and the release of the slot, while
        // the id can still be found.
        if (inst->mutex == nullptr) return EZV_FAILED;
        ezv_mutex_lock(inst->mutex);
        // op runs with both locks held and must not call anything that takes either one again. It
        // should also be short, since it holds up the operations of all instances.
        int result = op(inst);
        ezv_mutex_unlock(inst->mutex);
        return result;
    });
}

// Has no return value, so a caller learns of a failure only through ezv_player_last_result.
void ezv_player_start_vod_task(int id, int* out) {
    with_locked(id, [&](ezv_player_instance* inst) -> int {
        if (out == nullptr) return EZV_FAILED;
        *out = ezv_source_get_task_id(source_of(inst));
        return EZV_OK;
    });
}

void ezv_player_set_reader_active(int id, int active) {
    with_locked(id, [&](ezv_player_instance* inst) -> int {
        ezv_source_set_active(source_of(inst), active);
        return EZV_OK;
    });
}

// Takes the slot lock directly, not through with_locked, because ezv_set_read_chunk locks the
// instance's mutex itself. The answer does not enter the last result.
int ezv_player_set_read_chunk(int id, int bytes) {
    std::lock_guard<std::mutex> lock(g_slot_lock);
    ezv_player_instance* inst = find(id);
    return inst == nullptr ? -1 : ezv_set_read_chunk(inst, bytes);
}

namespace {

// The shared registration behind the four setters: table names the array inside the instance and
// count its length. A null fn removes the callback together with its user pointer.
template <typename Fn>
int set_callback(int id, int index, int count, ezv_callback* (*table)(ezv_player_instance*), Fn fn, void* user) {
    return with_instance(id, [&](ezv_player_instance* inst) -> int {
        if (index < 0 || index >= count) return EZV_FAILED;
        ezv_callback* cb = table(inst) + index;
        // user is stored before fn: a thread that already sees a newly registered function then
        // also sees the pointer that belongs to it.
        ezv_store_ptr(&cb->user, fn != nullptr ? user : nullptr);
        ezv_store_ptr(&cb->fn, reinterpret_cast<void*>(fn));
        return EZV_OK;
    });
}

}  // namespace

int ezv_player_set_command_callback(int id, int index, ezv_command_fn fn, void* user) {
    return set_callback(id, index, EZV_COMMAND_CALLBACKS,
                        [](ezv_player_instance* i) { return i->command_callbacks; }, fn, user);
}

// A single callback passes as a table of length 1, at index 0.
int ezv_player_set_buffering_callback(int id, ezv_buffering_fn fn, void* user) {
    return set_callback(id, 0, 1, [](ezv_player_instance* i) { return &i->buffering_callback; }, fn, user);
}

int ezv_player_set_render_callback(int id, int index, ezv_render_fn fn, void* user) {
    return set_callback(id, index, EZV_RENDER_CALLBACKS,
                        [](ezv_player_instance* i) { return i->render_callbacks; }, fn, user);
}

int ezv_player_set_subtitle_callback(int id, int index, ezv_subtitle_fn fn, void* user) {
    return set_callback(id, index, EZV_SUBTITLE_CALLBACKS,
                        [](ezv_player_instance* i) { return i->subtitle_callbacks; }, fn, user);
}

int ezv_player_get_state(int id, int* out) {
    return with_instance(id, [&](ezv_player_instance* inst) -> int {
        *out = ezv_load(&inst->state);
        return EZV_OK;
    });
}

// Until the decoder's open has succeeded the answer is EZV_ERR_NOT_AVAILABLE and out keeps its old
// value.
int ezv_player_get_duration(int id, int64_t* out) {
    return with_locked(id, [&](ezv_player_instance* inst) -> int {
        void* decoder = ezv_opened_decoder(inst);
        if (decoder == nullptr) return static_cast<int>(EZV_ERR_NOT_AVAILABLE);
        *out = ezv_decoder_get_duration(decoder);
        // Kept for ezv_buffered_position_locked, which needs the total length to turn a share of
        // bytes into time.
        ezv_store64(&inst->duration, *out);
        return static_cast<int>(EZV_OK);
    });
}

// Answers in whole seconds: the target while a seek is outstanding, a clock while there is
// something to play, otherwise 0. After the end the duration takes its place.
int ezv_player_get_position(int id, int64_t* out) {
    if (out == nullptr) return set_last(EZV_ERR_NOT_AVAILABLE);
    int ended = 0;
    int result = with_instance(id, [&](ezv_player_instance* inst) -> int {
        int64_t target = ezv_load64(&inst->seek_target);
        if (ezv_load(&inst->seek_in_progress) ||
            ezv_load(&inst->seeks_completed) < ezv_load(&inst->seeks_requested)) {
            *out = target;
            return EZV_OK;
        }
        int state = ezv_load(&inst->state);
        if (state == EZV_STATE_PLAYING || state == EZV_STATE_PAUSED || state == EZV_STATE_BUFFERING ||
            state == EZV_STATE_CLOSING) {
            // Without video the audio clock leads. The division drops the fraction, so 2900000 us
            // gives 2.
            int64_t us = ezv_load(&inst->no_video) ? ezv_load64(&inst->audio_clock) : ezv_load64(&inst->video_position);
            *out = us / 1000000;
            // Within a second of zero the clock is replaced by the last seek target: after a seek
            // to 90 with the clock still at 0, the answer is 90. Only for audio codec id 86024
            // does the audio clock count instead.
            if (us > -1000000 && us < 1000000) {
                int wma2 = 0;
                if (inst->mutex != nullptr) {
                    ezv_mutex_lock(inst->mutex);
                    void* context = ezv_decoder_get_ffmpeg_context(ezv_opened_decoder(inst));
                    wma2 = context != nullptr && ezv_decoder_audio_codec_id(context) == 86024;
                    ezv_mutex_unlock(inst->mutex);
                }
                *out = wma2 ? ezv_load64(&inst->audio_clock) / 1000000 : target;
            }
        } else if (state == EZV_STATE_SEEKING) {
            *out = target;
        } else {
            *out = 0;
        }
        ended = ezv_load(&inst->ended);
        return EZV_OK;
    });
    if (result != EZV_OK) {
        *out = 0;
        return set_last(EZV_ERR_NOT_AVAILABLE);
    }
    // Done after with_instance has returned, since ezv_player_get_duration takes the slot lock
    // again.
    if (ended) {
        int64_t duration = 0;
        if (ezv_player_get_duration(id, &duration) == EZV_OK) *out = duration;
        // The duration query may have recorded a failure of its own; the position is still valid,
        // so the last result is set back to success.
        set_last(EZV_OK);
    }
    return EZV_OK;
}

int ezv_player_get_video_frame_info(int id, ezv_video_frame_info* out) {
    return with_locked(id, [&](ezv_player_instance* inst) -> int {
        void* decoder = ezv_opened_decoder(inst);
        // Before the decoder is open this counts as success and leaves out untouched, so the
        // caller should fill the record beforehand.
        if (decoder == nullptr) return static_cast<int>(EZV_OK);
        return ezv_decoder_query(decoder, EZV_QUERY_FRAME_INFO, out) == 0 ? static_cast<int>(EZV_OK)
                                                                                : static_cast<int>(EZV_ERR_NOT_AVAILABLE);
    });
}

namespace {

// The common body of the four getters below. Without an opened decoder it answers EZV_OK and does
// not write out.
int decoder_int(int id, int* out, int (*get)(void*)) {
    return with_locked(id, [&](ezv_player_instance* inst) -> int {
        if (void* decoder = ezv_opened_decoder(inst)) *out = get(decoder);
        return EZV_OK;
    });
}

}  // namespace

int ezv_player_get_video_width(int id, int* out) { return decoder_int(id, out, ezv_decoder_get_video_width); }
int ezv_player_get_video_height(int id, int* out) { return decoder_int(id, out, ezv_decoder_get_video_height); }
int ezv_player_get_audio_frequency(int id, int* out) {
    return decoder_int(id, out, ezv_decoder_get_audio_sample_rate);
}
int ezv_player_get_audio_channels(int id, int* out) { return decoder_int(id, out, ezv_decoder_get_audio_channels); }

int ezv_player_get_video_format(int* out) {
    *out = ezv_load(&ezv_output_format);
    return EZV_OK;
}

int ezv_player_get_decoder_status(int* out) {
    // Asked without a decoder handle, so it needs neither an id nor a lock.
    ezv_decoder_query(nullptr, EZV_QUERY_STATUS, out);
    return EZV_OK;
}

int ezv_player_get_download_rate(int id, int* out) {
    return with_locked(id, [&](ezv_player_instance* inst) -> int {
        void* source = source_of(inst);
        *out = source != nullptr ? ezv_source_get_rate(source) / 8 : 0;
        return EZV_OK;
    });
}

// Needs the instance's mutex held. The value does not fall while the two marks stand: after 70, a
// newly measured 40 is still answered as 70.
int ezv_buffered_percent_locked(ezv_player_instance* inst) {
    void* source = source_of(inst);
    void* decoder = ezv_opened_decoder(inst);
    int value;
    if (source == nullptr) {
        value = decoder != nullptr ? ezv_decoder_get_buffered_percent(decoder) : 0;
    } else {
        int p;
        if (ezv_load(&inst->hardware_open)) {
            p = ezv_source_is_complete(source) ? 100 : ezv_source_get_block_percent(source);
            // The mean of the source's and the decoder's share: 80 and 40 give 60.
            p = (p + (decoder != nullptr ? ezv_decoder_get_buffered_percent(decoder) : 0)) / 2;
        } else if (ezv_load(&inst->initial_buffering)) {
            p = ezv_source_get_block_percent(source);
        } else {
            // 150 queued packets count as full, so 75 give 50. The queue holds up to 200, hence
            // the cap at 100 below.
            p = ezv_queue_count(inst->video_packets) * 100 / 150;
        }
        // A completely loaded source counts as 100, however few packets are queued just then.
        if (ezv_source_is_complete(source)) p = 100;
        if (p > 100) p = 100;
        int mark1 = ezv_load(&inst->buffered_mark1);
        if (p > mark1) ezv_store(&inst->buffered_mark1, p);
        value = p > mark1 ? p : mark1;
    }
    int mark2 = ezv_load(&inst->buffered_mark2);
    if (value > mark2) ezv_store(&inst->buffered_mark2, value);
    return value > mark2 ? value : mark2;
}

int ezv_player_get_buffered_percent(int id, int* out) {
    return with_locked(id, [&](ezv_player_instance* inst) -> int {
        *out = ezv_buffered_percent_locked(inst);
        return EZV_OK;
    });
}

// Needs the instance's mutex held. Estimates in seconds how far playback could go with what has
// been downloaded; 0 when there is no basis for it.
int64_t ezv_buffered_position_locked(ezv_player_instance* inst, int use_bitrate) {
    void* source = source_of(inst);
    // 18 is the length of the whole prefix, colon included, so any address beginning this way gets
    // 0.
    if (strncmp(inst->url, "http://vidiradevi:", 18) == 0 || source == nullptr) return 0;
    int64_t downloaded = ezv_source_get_download_pos(source);
    // Stored even if no decoder is open and the function gives up just below.
    ezv_store64(&inst->downloaded, downloaded);
    void* decoder = ezv_opened_decoder(inst);
    if (decoder == nullptr) return 0;
    int64_t t = ezv_decoder_time_of_offset(decoder, static_cast<uint32_t>(downloaded));
    int64_t answer = 0;
    void* context = ezv_decoder_get_ffmpeg_context(decoder);
    int64_t size = context != nullptr ? ezv_decoder_input_size(context) : 0;
    // The ways are tried in order. -2 gives the full duration, and any time other than -1 is
    // divided by 1000, so 42500 becomes 42. For -1 the share of bytes is used: 30 million of 120
    // million with a stored duration of 600 gives 150. The bitrate comes last and only on request.
    if (t == -2) answer = ezv_decoder_get_duration(decoder);
    else if (t != -1) answer = t / 1000;
    else if (size > 0) answer = downloaded * ezv_load64(&inst->duration) / size;
    else if (use_bitrate && ezv_source_get_bitrate(source) > 0) answer = downloaded / ezv_source_get_bitrate(source);
    ezv_store64(&inst->buffered_position, answer);
    return answer;
}

int ezv_player_get_buffered_position(int id, int64_t* out) {
    return with_locked(id, [&](ezv_player_instance* inst) -> int {
        *out = ezv_buffered_position_locked(inst, 0);
        return EZV_OK;
    });
}

int ezv_player_is_downloaded(int id, int* out) {
    return with_locked(id, [&](ezv_player_instance* inst) -> int {
        // Reads the handle as it stands, without a lookup by URL, so a source not yet known counts
        // as not downloaded.
        void* source = ezv_load_ptr(&inst->source);
        if (out != nullptr) *out = source != nullptr ? ezv_source_is_complete(source) : 0;
        return EZV_OK;
    });
}

int ezv_player_last_result(void) { return ezv_load(&ezv_last_result); }
// Gives the address of the shared record itself, so its contents can change after the call.
const ezv_play_summary* ezv_player_play_summary(void) { return &ezv_summary; }

namespace {

// Everything the search thread needs, copied so that it does not depend on the caller's stack or
// on a later change of the URL. The thread frees it.
struct SearchRequest {
    ezv_player_instance* instance;
    int id;
    char name[1024];
    int arg;
};

void* search_main(void* raw) {
    SearchRequest* request = static_cast<SearchRequest*>(raw);
    FoundSubtitleList* found = static_cast<FoundSubtitleList*>(ezv_calloc(1, sizeof(FoundSubtitleList)));
    // Runs without the slot lock, so the instance has to stay in place until this thread has been
    // joined.
    if (found != nullptr) ezv_subtitle_discover(request->instance, request->name, request->arg, found);
    ezv_callback* cb = &request->instance->subtitle_callbacks[EZV_SUB_FOUND];
    ezv_subtitle_fn fn = reinterpret_cast<ezv_subtitle_fn>(ezv_load_ptr(&cb->fn));
    // The list is freed right after the callback, which must copy what it wants to keep. If memory
    // for the list is missing, no callback comes at all.
    if (fn != nullptr && found != nullptr) fn(ezv_load_ptr(&cb->user), request->id, found);
    ezv_free(found);
    ezv_free(request);
    return nullptr;
}

// Under the subtitle mutex: hands the caller the frame's text in the
// instance's own buffer, which stays as it is until the next frame request
// or the close; the item it came from may be freed by the subtitle thread
// (a seek's flush, another file) as soon as the mutex is let go. 1 when
// the record has content, 0 when memory is missing (then it has none).
int hold_subtitle_text(ezv_player_instance* inst, ezv_subtitle_frame* out) {
    const char* text = static_cast<const char*>(out->content);
    const size_t size = ezv_strlen(text) + 1;
    // The buffer only grows: after a text of 40 bytes, one of 20 reuses it.
    if (size > static_cast<size_t>(inst->subtitle_text_size)) {
        // Sizes beyond the range of int are refused, because subtitle_text_size could not hold
        // them.
        char* grown = size <= 0x7fffffff ? static_cast<char*>(ezv_malloc(size)) : nullptr;
        if (grown == nullptr) {
            out->content = nullptr;
            out->status = EZV_SUB_NOTHING;
            return 0;
        }
        // The old buffer goes only after the new one has been obtained, so a failed allocation
        // leaves the instance's buffer intact.
        ezv_free(inst->subtitle_text);
        inst->subtitle_text = grown;
        inst->subtitle_text_size = static_cast<int>(size);
    }
    ezv_memcpy(inst->subtitle_text, text, size);
    out->content = inst->subtitle_text;
    return 1;
}

}  // namespace

int ezv_player_start_subtitle_search(int id, int arg) {
    return with_instance(id, [&](ezv_player_instance* inst) -> int {
        // search_thread stays set after the search has ended, until someone takes the thread to
        // join it; until then another start is refused.
        if (inst->search_thread != nullptr || ezv_load(&inst->closing)) return EZV_FAILED;
        SearchRequest* request = static_cast<SearchRequest*>(ezv_calloc(1, sizeof(SearchRequest)));
        if (request == nullptr) return EZV_FAILED;
        request->instance = inst;
        request->id = inst->id;
        request->arg = arg;
        // The name from the record is preferred; without one the search goes by the URL.
        const char* name = inst->has_record && inst->record.name[0] != '\0' ? inst->record.name : inst->url;
        snprintf(request->name, sizeof(request->name), "%s", name);
        inst->search_thread = ezv_thread_create(search_main, request);
        if (inst->search_thread == nullptr) {
            // The thread never ran, so the request is still owned here.
            ezv_free(request);
            return EZV_FAILED;
        }
        return EZV_OK;
    });
}

int ezv_player_load_subtitle(int id, const ezv_subtitle_selection* selection) {
    return with_instance(id, [&](ezv_player_instance* inst) -> int {
        if (selection == nullptr || inst->subtitle_mutex == nullptr) return EZV_FAILED;
        // The running search is stopped before the subtitle mutex is taken.
        ezv_subtitle_stop_search(inst);
        ezv_mutex_lock(inst->subtitle_mutex);
        // The selection and its pending mark change under one lock, so a reader holding that mutex
        // does not see the mark with half a selection.
        inst->subtitle_selection = *selection;
        inst->subtitle_request_pending = 1;
        inst->subtitle_output = 1;
        ezv_mutex_unlock(inst->subtitle_mutex);
        ezv_subtitle_output(inst, 1);
        return EZV_OK;
    });
}

// Turns the output off but leaves the last selection in the instance. It also succeeds when there
// is no subtitle mutex.
int ezv_player_unload_subtitle(int id) {
    return with_instance(id, [](ezv_player_instance* inst) -> int {
        if (inst->subtitle_mutex != nullptr) {
            ezv_mutex_lock(inst->subtitle_mutex);
            inst->subtitle_output = 0;
            ezv_mutex_unlock(inst->subtitle_mutex);
        }
        ezv_subtitle_output(inst, 0);
        return EZV_OK;
    });
}

// The style is accepted and ignored; only an unknown id makes the call fail.
int ezv_player_set_subtitle_style(int id, const void*) {
    return with_instance(id, [](ezv_player_instance*) -> int { return EZV_OK; });
}

int ezv_player_get_subtitle_frame(int id, ezv_subtitle_frame* out) {
    return with_instance(id, [&](ezv_player_instance* inst) -> int {
        if (out == nullptr) return EZV_FAILED;
        if (inst->subtitle_mutex == nullptr) {
            out->status = 0;
            out->content = nullptr;
            return EZV_OK;
        }
        ezv_mutex_lock(inst->subtitle_mutex);
        int shown = ezv_subtitle_frame_at(inst, ezv_load64(&inst->video_position), out);
        // A picture stays in the caller's own record. Text points into an item of the subtitle
        // list, so it is copied while the mutex still protects that item.
        if (shown && out->content != out->picture) shown = hold_subtitle_text(inst, out);
        ezv_mutex_unlock(inst->subtitle_mutex);
        // The result runs opposite to the other getters: EZV_FAILED says that the record has
        // something to show, EZV_OK that it has nothing.
        return shown ? EZV_FAILED : EZV_OK;
    });
}

// Answers 0 for an unknown id and leaves the last result alone.
int ezv_player_get_subtitle_type(int id) {
    std::lock_guard<std::mutex> lock(g_slot_lock);
    ezv_player_instance* inst = find(id);
    return inst == nullptr ? 0 : ezv_load(&inst->subtitle_kind);
}
