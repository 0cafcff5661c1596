// The task list: ids, the id and key maps, states, creation and its undoing,
// the run queue's limit, saving with notification, and a thousand tasks.
#include <vector>

#include "manager/dxe_types.h"
#include "platform/zs_result.h"
#include "task_store_harness.h"

namespace {

// Makes a task from one number: n gives the identity key, the name and the file key, so different
// numbers never collide and a repeated one does so on purpose. A DT_KIND_CID task gets an empty
// URL. The task can come back null on failure, so callers check it before use.
DT_TASK* create(uint32_t n, uint32_t kind = DT_KIND_URL, int hidden = 0, int paused = 0) {
    uint8_t key[20];
    TaskStoreTest::key_of(n, key);
    std::string name = "t" + std::to_string(n);
    DT_TASK* task = nullptr;
    int result = dt_create_task(
        TaskStoreTest::url_resident(kind, "/d", name, kind == DT_KIND_CID ? "" : "http://127.0.0.1/" + name, key, n),
        0, hidden, paused, &task);
    EXPECT_EQ(0, result) << n;
    return task;
}

// Save callback that notes the ids in the order they are told. The user pointer must be a vector
// of uint32_t.
void count_saved(DT_TASK* task, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(task->record->task_id); }

}  // namespace

TEST_F(TaskStoreTest, IdsWrapAndTheStoreKeepsTheLastNumber) {
    start();
    EXPECT_EQ(1u, dt_next_task_id());
    EXPECT_EQ(0x80000002u, dt_next_hidden_task_id());  // one counter for both kinds
    // Undone in reverse order, the counter goes from 2 to 1 and then to 0. At 0 nothing is left to
    // take back, and the third undo fails.
    ASSERT_EQ(0, dt_undo_hidden_task_id());
    ASSERT_EQ(0, dt_undo_task_id());
    EXPECT_EQ(static_cast<int>(DXE_ERR_NO_SUCH_TASK), dt_undo_task_id());

    // Numbers end at 0x3FFFFFFF, and the next one is 1 because 0 is never handed out. The store
    // follows each step, so it holds 1 after the wrap.
    dt_list()->last_number = 0x3FFFFFFE;
    EXPECT_EQ(0x3FFFFFFFu, dt_next_task_id());
    EXPECT_EQ(1u, dt_next_task_id());
    uint32_t stored = 0;
    ASSERT_EQ(0, dt_store_read_last_id(&stored));
    EXPECT_EQ(1u, stored);

    // The largest number in the list counts even when the counter lags behind it.
    dt_list()->last_number = 0;
    DT_TASK* task = create(1);
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(1u, task->record->task_id);
    dt_list()->last_number = 0;
    // The counter says 0 but task 1 is in the list, so the larger of the two, 1, is raised to 2.
    // Going by the counter alone would hand out 1 a second time.
    EXPECT_EQ(2u, dt_next_task_id());

    // Once the task is gone the numbering goes on in this run; a start that
    // loads no task begins again at 1.
    dt_key_remove_by_kind(task);
    dt_file_key_remove(task);
    dt_queue_remove(task);
    dt_unindex_task(task);
    dt_store_mark_deleted(task);
    dt_free_task(task);
    EXPECT_EQ(3u, dt_next_task_id());
    start();
    EXPECT_EQ(0u, dt_task_count());
    EXPECT_EQ(1u, dt_next_task_id());
}

TEST_F(TaskStoreTest, HiddenAndVisibleTaskOfOneNumberShareTheIdKey) {
    start();
    DT_TASK_RECORD* a = nullptr;
    DT_TASK_RECORD* b = nullptr;
    ASSERT_EQ(0, dt_new_record(&a));
    ASSERT_EQ(0, dt_new_record(&b));
    // The ids are set by hand because dt_create_task draws both kinds from one counter and would
    // not give 5 to two tasks in a row.
    a->task_id = 5;
    b->task_id = 0x80000005;
    DT_TASK* visible = nullptr;
    DT_TASK* hidden = nullptr;
    ASSERT_EQ(0, dt_new_task(a, &visible));
    ASSERT_EQ(0, dt_new_task(b, &hidden));
    ASSERT_EQ(0, dt_index_task(visible));
    EXPECT_EQ(static_cast<int>(ZS_ERR_ALREADY_PRESENT), dt_index_task(hidden));
    // The lookup ignores the top bit, so asking for the hidden id returns the visible task. The
    // number must be released before the other task can be indexed.
    EXPECT_EQ(visible, dt_find_task(0x80000005));
    ASSERT_EQ(0, dt_unindex_task(visible));
    ASSERT_EQ(0, dt_index_task(hidden));
    // Indexing is what counts a hidden task. The count is 1 and not 2, so the refused attempt
    // above left it alone.
    EXPECT_EQ(1u, dt_list()->hidden_count);
    EXPECT_TRUE(dt_is_hidden_vod(hidden));
    ASSERT_EQ(0, dt_unindex_task(hidden));
    EXPECT_EQ(0u, dt_list()->hidden_count);
    dt_free_task(visible);
    dt_free_task(hidden);
}

TEST_F(TaskStoreTest, StatesAndDirtyBits) {
    start();
    DT_TASK* task = create(1);
    ASSERT_NE(nullptr, task);
    ASSERT_EQ(0, dt_save_changes(nullptr, nullptr));
    EXPECT_EQ(0u, task->dirty);
    EXPECT_EQ(1, dt_list()->all_saved);

    // Set by hand to see which change clears it: recycling a task leaves it set, while a move to
    // waiting resets it, since there may be something to start again.
    dt_list()->queue_exhausted = 1;
    dt_set_state(task, DT_STATE_RECYCLED);
    EXPECT_EQ(static_cast<uint32_t>(DT_STATE_RECYCLED), dt_get_state(task));
    EXPECT_EQ(static_cast<uint32_t>(DT_DIRTY_RECYCLED), task->dirty);
    EXPECT_EQ(0, dt_list()->all_saved);
    EXPECT_EQ(1, dt_list()->queue_exhausted);
    // The call does its work on the queue flag although the state read back does not change.
    dt_set_state(task, DT_STATE_WAITING);
    EXPECT_EQ(static_cast<uint32_t>(DT_STATE_RECYCLED), dt_get_state(task));  // the recycled flag wins
    EXPECT_EQ(0, dt_list()->queue_exhausted);

    // With 0 as the last argument the new amount does not mark the task for saving. With 1, as
    // below, it does.
    dt_set_downloaded(task, 10, 0);
    EXPECT_EQ(0u, task->dirty & DT_DIRTY_DOWNLOADED);
    dt_set_downloaded(task, 20, 1);
    dt_set_file_size(task, 30);
    dt_set_start_time(task, 40);
    dt_set_finish_time(task, 50);
    dt_set_fail_code(task, 112);
    // The bits add up until the next save: those from the two state changes above are still there
    // beside the ones from the setters. The name is the one thing not touched, so its bit is
    // missing.
    EXPECT_EQ(0xFFu & ~static_cast<uint32_t>(DT_DIRTY_NAME), task->dirty);
    ASSERT_EQ(0, dt_save_changes(nullptr, nullptr));

    start();
    task = dt_find_task(1);
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(static_cast<uint32_t>(DT_STATE_RECYCLED), dt_get_state(task));
    EXPECT_EQ(20u, task->record->downloaded);
    EXPECT_EQ(30u, task->record->file_size);
    EXPECT_EQ(50u, task->record->stop_time);
    EXPECT_EQ(112u, task->record->fail_code);
    EXPECT_TRUE(zs_list_size(&dt_list()->run_queue) == 0);  // a recycled task stays out of the queue
}

TEST_F(TaskStoreTest, CreationByKind) {
    start();
    DT_TASK* waiting = create(1);
    DT_TASK* paused = create(2, DT_KIND_URL, 0, 1);
    DT_TASK* local = create(3, DT_KIND_LOCAL_FILE);
    DT_TASK* cid_url = create(4, DT_KIND_CID_URL);
    DT_TASK* hidden = create(5, DT_KIND_URL, 1);
    ASSERT_TRUE(waiting && paused && local && cid_url && hidden);
    EXPECT_EQ(static_cast<uint32_t>(DT_STATE_WAITING), dt_get_state(waiting));
    EXPECT_EQ(static_cast<uint32_t>(DT_STATE_PAUSED), dt_get_state(paused));
    EXPECT_EQ(static_cast<uint32_t>(DT_STATE_FINISHED), dt_get_state(local));
    EXPECT_NE(0u, local->record->start_time);
    // A local file has nothing to download, so it is finished at birth and starts and stops at the
    // same moment.
    EXPECT_EQ(local->record->start_time, local->record->stop_time);
    // Four numbers are already taken, so the hidden task gets number 5 with the top bit set.
    EXPECT_EQ(0x80000005u, hidden->record->task_id);
    EXPECT_EQ(1u, dt_list()->hidden_count);
    EXPECT_EQ(1u, dt_list()->cid_url_waiting);
    // The four are tasks 1, 2, 4 and 5: paused and hidden tasks have a place in the queue as well.
    EXPECT_EQ(4u, zs_list_size(&dt_list()->run_queue));  // the local file never queues
    EXPECT_EQ(1, dt_file_key_exists(3));
    EXPECT_STREQ("t2", dt_get_name(paused));  // from the resident record
    ASSERT_EQ(0, dt_save_changes(nullptr, nullptr));
    // The order of the queue is saved apart from the tasks, so both calls are needed before a
    // restart.
    ASSERT_EQ(0, dt_save_run_queue());

    start();
    EXPECT_EQ(5u, dt_task_count());
    EXPECT_EQ(static_cast<uint32_t>(DT_STATE_FINISHED), dt_get_state(dt_find_task(3)));
    EXPECT_STREQ("t2", dt_get_name(dt_find_task(2)));  // now from the store
}

TEST_F(TaskStoreTest, FailedCreationLeavesNothingBehind) {
    start();
    ASSERT_NE(nullptr, create(1));
    std::string before = read(path());

    // Same identity key as task 1, other file key: the key map refuses it.
    uint8_t key[20];
    key_of(1, key);
    // File key 99 is free, so the identity key must be the cause. The kind differs from that of
    // task 1, which shows that ED2K and URL tasks are checked against the same keys.
    EXPECT_EQ(static_cast<int>(ZS_ERR_ALREADY_PRESENT),
              dt_create_task(url_resident(DT_KIND_ED2K, "/d", "x", "ed2k://x", key, 99), 0, 0, 0, nullptr));
    // Other identity key, same file key as task 1.
    key_of(2, key);
    EXPECT_EQ(static_cast<int>(ZS_ERR_ALREADY_PRESENT),
              dt_create_task(url_resident(DT_KIND_URL, "/d", "y", "http://127.0.0.1/y", key, 1), 0, 0, 0, nullptr));

    EXPECT_EQ(1u, dt_task_count());
    // Each refused creation gives its number back, so the next task would get 2.
    EXPECT_EQ(1u, dt_list()->last_number);
    EXPECT_EQ(0, dt_file_key_exists(99));
    uint32_t id = 0;
    key_of(1, key);
    // The result is 1 for a key that was found, not 0 as for the calls that report success.
    ASSERT_EQ(1, dt_key_find_by_kind(DT_KIND_URL, key, &id));
    EXPECT_EQ(1u, id);  // the earlier task keeps its key
    EXPECT_EQ(1u, zs_list_size(&dt_list()->run_queue));
    EXPECT_EQ(0, dt_save_changes(nullptr, nullptr));  // the refused records are marked deleted

    start();
    EXPECT_EQ(1u, dt_task_count());
    EXPECT_EQ("t1", name_of(1));
}

TEST_F(TaskStoreTest, FullRunQueueDropsFailedThenPausedThenWaiting) {
    start();
    // Tasks outside the store: the queue only looks at their states.
    std::vector<DT_TASK*> tasks;
    auto make = [&](uint32_t state) {
        DT_TASK_RECORD* r = nullptr;
        DT_TASK* t = nullptr;
        EXPECT_EQ(0, dt_new_record(&r));
        EXPECT_EQ(0, dt_new_task(r, &t));
        // The state sits in the flags from bit 4 up. Writing it directly avoids the side effects
        // of dt_set_state, such as the dirty bits and the cleared all_saved.
        r->flags = static_cast<uint16_t>(state << 4);
        tasks.push_back(t);
        return t;
    };
    for (uint32_t i = 0; i < DT_MAX_QUEUE; ++i) {
        // Puts one failed task at 100 and one paused task at 200 among running ones, with waiting
        // tasks from 300 on. DT_MAX_QUEUE must be above 300, or the entry for the first waiting
        // task would not exist.
        uint32_t state = i == 100 ? DT_STATE_FAILED : i == 200 ? DT_STATE_PAUSED : i < 300 ? DT_STATE_RUNNING : DT_STATE_WAITING;
        ASSERT_EQ(0, dt_queue_push(make(state)));
    }
    DT_TASK* failed = tasks[100];
    DT_TASK* paused = tasks[200];
    DT_TASK* waiting = tasks[300];
    // Every push into the full queue drops one task, which becomes recycled. Among the waiting
    // ones it is the one nearest the head, number 300, and not the new arrival.
    ASSERT_EQ(0, dt_queue_push(make(DT_STATE_WAITING)));
    EXPECT_EQ(static_cast<uint32_t>(DT_STATE_RECYCLED), dt_get_state(failed));
    EXPECT_EQ(static_cast<int>(DXE_ERR_TASK_NOT_FOUND), dt_queue_remove(failed));
    ASSERT_EQ(0, dt_queue_push(make(DT_STATE_WAITING)));
    EXPECT_EQ(static_cast<uint32_t>(DT_STATE_RECYCLED), dt_get_state(paused));
    ASSERT_EQ(0, dt_queue_push(make(DT_STATE_WAITING)));
    EXPECT_EQ(static_cast<uint32_t>(DT_STATE_RECYCLED), dt_get_state(waiting));
    EXPECT_EQ(DT_MAX_QUEUE, zs_list_size(&dt_list()->run_queue));

    // Nothing but running tasks: nothing can go.
    dt_queue_clear();
    // Tasks 100 and 200 were recycled above and go in again beside the running ones; they cannot
    // be dropped either. From 300 on task 0 is pushed repeatedly, as the queue does not refuse
    // duplicates.
    for (uint32_t i = 0; i < DT_MAX_QUEUE; ++i) ASSERT_EQ(0, dt_queue_push(tasks[i < 300 ? i : 0]));
    EXPECT_EQ(static_cast<int>(DXE_ERR_PLAY_TASK_RUNNING), dt_queue_push(make(DT_STATE_WAITING)));
    // The queue points at the tasks, so it is emptied before they are freed. They were never
    // indexed or stored, so nothing else has to be undone.
    dt_queue_clear();
    for (DT_TASK* t : tasks) dt_free_task(t);
}

TEST_F(TaskStoreTest, SaveTellsStateChangesOfFinishedTasksOrEveryTaskWithNotifyAll) {
    start();
    DT_TASK* a = create(1);
    DT_TASK* b = create(2);
    ASSERT_EQ(0, dt_save_changes(nullptr, nullptr));

    std::vector<uint32_t> told;
    dt_set_state(a, DT_STATE_PAUSED);
    dt_set_state(b, DT_STATE_FINISHED);
    ASSERT_EQ(0, dt_save_changes(count_saved, &told));
    // Both changes are saved, but without notify_all the callback hears of the finished task and
    // not of the paused one.
    EXPECT_EQ((std::vector<uint32_t>{2}), told);

    told.clear();
    dt_list()->notify_all = 1;
    dt_set_state(a, DT_STATE_WAITING);
    dt_set_downloaded(b, 5, 1);  // no state change: saved, not told
    ASSERT_EQ(0, dt_save_changes(count_saved, &told));
    EXPECT_EQ((std::vector<uint32_t>{1}), told);
    EXPECT_EQ(0, dt_save_changes(count_saved, &told));  // all saved: nothing to do
    EXPECT_EQ(1u, told.size());
}

TEST_F(TaskStoreTest, RunningIdsAndRunQueueAreSavedWhenTheyChanged) {
    start();
    DT_TASK* a = create(1);
    DT_TASK* b = create(2, DT_KIND_URL, 1);
    // The slots are filled by hand in place of a running kernel. The gap between 0 and 3 shows
    // that a slot keeps its position when saved.
    dt_list()->running[0] = {1, 11, a, {}, 0};
    dt_list()->running[3] = {b->record->task_id, 12, b, {}, 0};
    dt_list()->running_changed = 1;
    // Returning 0 here does not mean that anything was written. The changed flag has to stay set,
    // or the next call would find nothing to save.
    ASSERT_EQ(0, dt_save_running_ids(0, 0));  // the kernel is not running: nothing to save
    EXPECT_EQ(0u, dt_store_read_running_ids()[0]);
    ASSERT_EQ(0, dt_save_running_ids(1, 0));
    const uint32_t* ids = dt_store_read_running_ids();
    EXPECT_EQ(1u, ids[0]);
    EXPECT_EQ(0u, ids[3]);  // hidden VOD tasks are not restarted
    EXPECT_EQ(0, dt_list()->running_changed);

    // Removing and pushing again moves task 1 behind the hidden task, so the saved order differs
    // from the order of creation. Unlike the running ids, the saved queue does include the hidden
    // task.
    ASSERT_EQ(0, dt_queue_remove(a));
    ASSERT_EQ(0, dt_queue_push(a));
    ASSERT_EQ(0, dt_save_run_queue());
    std::vector<uint32_t> order(dt_store_read_queue_count());
    ASSERT_EQ(0, dt_store_read_queue(order.data(), static_cast<uint32_t>(order.size())));
    EXPECT_EQ((std::vector<uint32_t>{b->record->task_id, 1}), order);
    dt_list()->running[0] = {};
    dt_list()->running[3] = {};
}

TEST_F(TaskStoreTest, AThousandTasksSurviveARestart) {
    start();
    // Odd numbers become URL tasks and even ones CID tasks, so the load has to fill the key maps
    // for both kinds.
    for (uint32_t n = 1; n <= 1000; ++n) ASSERT_NE(nullptr, create(n, n % 2 ? DT_KIND_URL : DT_KIND_CID)) << n;
    ASSERT_EQ(0, dt_save_changes(nullptr, nullptr));
    ASSERT_EQ(0, dt_save_run_queue());

    start();
    ASSERT_EQ(1000u, dt_task_count());
    // This needs a DT_MAX_QUEUE of at least 1000, as a smaller limit would drop waiting tasks.
    EXPECT_EQ(1000u, zs_list_size(&dt_list()->run_queue));
    // Checks ten tasks: 1, 112, 223 and so on up to 1000. The step is odd, so the two kinds take
    // turns and the first and last tasks are both included.
    for (uint32_t n = 1; n <= 1000; n += 111) {
        EXPECT_EQ("t" + std::to_string(n), name_of(n));
        uint8_t key[20];
        key_of(n, key);
        uint32_t id = 0;
        EXPECT_EQ(1, dt_key_find_by_kind(n % 2 ? DT_KIND_URL : DT_KIND_CID, key, &id));
        EXPECT_EQ(n, id);
    }
    EXPECT_EQ(0, dt_save_changes(nullptr, nullptr));
    // The numbering goes on from the largest id that was loaded.
    EXPECT_EQ(1001u, dt_next_task_id());
}
