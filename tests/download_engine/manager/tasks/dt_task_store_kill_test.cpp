// A process killed at any point while it saves a store of 1,000 tasks leaves
// a store that loads the same 1,000 tasks: fixed parts rewritten in place,
// names changed (a new copy, the old one marked deleted), the order list
// rewritten, backups refreshed and the store compacted, each cut short by
// SIGKILL at points drawn from a fixed seed.
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <random>
#include <vector>

#include "task_store_harness.h"

namespace {

constexpr uint32_t kTasks = 1000;
constexpr int kRounds = 64;

// What every task must still be after any kill.
struct Expected {
    uint8_t key[20];
    uint32_t file_key;
    uint32_t kind;
};

// The child: loads the store, says so on ready_fd, and saves until killed.
[[noreturn]] void save_forever(const std::string& dir, uint32_t seed, int ready_fd) {
    std::mt19937 rng(seed);
    DT_LIST_OPTIONS options = {dir.c_str(), 8, 3, 1};
    if (dt_init(&options) != 0 || dt_load() != 0) _exit(2);
    char ready = 1;
    if (write(ready_fd, &ready, 1) != 1) _exit(3);
    for (uint32_t step = 0;; ++step) {
        uint32_t what = step == 0 && seed % 4 == 0 ? 9 : rng() % 10;
        DT_TASK* task = dt_find_task(1 + rng() % kTasks);
        if (task == nullptr) _exit(4);
        if (what <= 5) {
            for (int i = 0; i < 20; ++i) {
                DT_TASK* t = dt_find_task(1 + rng() % kTasks);
                dt_set_downloaded(t, rng(), 1);
                dt_set_state(t, rng() % 2 ? DT_STATE_PAUSED : DT_STATE_FAILED);
                dt_set_fail_code(t, rng() % 200);
            }
            if (dt_save_changes(nullptr, nullptr) != 0) _exit(5);
        } else if (what <= 7) {
            char name[64];
            int n = snprintf(name, sizeof(name), "re%04u-%u.bin", task->record->task_id, static_cast<uint32_t>(rng() % 100000));
            if (dt_store_replace_name(task, name, static_cast<uint32_t>(n)) != 0) _exit(6);
        } else if (what == 8) {
            dt_queue_remove(task);
            dt_queue_push(task);
            if (dt_save_run_queue() != 0) _exit(7);
        } else {
            // The list stops for the compaction and loads the compacted store.
            dt_free_all_tasks();
            dt_store_close(1);
            if (dt_store_compact() != 0 || dt_load() != 0) _exit(8);
        }
    }
}

}  // namespace

TEST_F(TaskStoreTest, KilledWhileSavingTheSameTasksReload) {
    write_scenario("many");
    start();
    ASSERT_EQ(kTasks, dt_task_count());
    std::vector<Expected> expected(kTasks + 1);
    for (uint32_t id = 1; id <= kTasks; ++id) {
        DT_TASK* task = dt_find_task(id);
        ASSERT_NE(nullptr, task);
        memcpy(expected[id].key, task->record->identity_key, 20);
        expected[id].file_key = task->record->file_key;
        expected[id].kind = dt_task_kind(task);
    }
    dt_uninit();
    initialised_ = false;

    std::mt19937 rng(20261226);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(0, pipe(ready));
        // Every fourth child starts with a compaction (about 10 ms here): its
        // kill points fall inside it.
        uint32_t delay_us = round % 4 == 0 ? rng() % 12000 : rng() % 40000;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            save_forever(dir_, static_cast<uint32_t>(round), ready[1]);
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(1, ::read(ready[0], &byte, 1)) << "the child did not load the store";
        close(ready[0]);
        usleep(delay_us);  // the kill point
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with " << WEXITSTATUS(status);

        start();
        ASSERT_EQ(kTasks, dt_task_count());
        ASSERT_EQ(kTasks, zs_list_size(&dt_list()->run_queue));
        for (uint32_t id = 1; id <= kTasks; ++id) {
            DT_TASK* task = dt_find_task(id);
            ASSERT_NE(nullptr, task) << id;
            ASSERT_EQ(0, memcmp(expected[id].key, task->record->identity_key, 20)) << id;
            ASSERT_EQ(expected[id].file_key, task->record->file_key) << id;
            ASSERT_EQ(expected[id].kind, dt_task_kind(task)) << id;
            char number[8];
            snprintf(number, sizeof(number), "%04u", id);
            const char* name = dt_get_name(task);
            ASSERT_NE(nullptr, name) << id;
            ASSERT_NE(nullptr, strstr(name, number)) << id << " " << name;
            ASSERT_STREQ("/data/dl", dt_get_path(task)) << id;
        }
        dt_set_downloaded(dt_find_task(1), 1, 1);
        ASSERT_EQ(0, dt_save_changes(nullptr, nullptr));  // store and list agree
        dt_uninit();
        initialised_ = false;
    }
}
