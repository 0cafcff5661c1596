// Shared by the task creation and extra-data tests: the task list started in
// a temporary work directory with the settings table, the torrent reader,
// creation requests and the reference script fixtures/task_keys.py.
#pragma once

#include <deque>
#include <string>

#include "manager/links/dxe_torrent.h"
#include "manager/dxe_types.h"
#include "manager/tasks/dt_task_create.h"
#include "manager/tasks/dt_task_create.h"
#include "platform/zs_platform.h"
#include "platform/zs_settings.h"
#include "task_store_harness.h"

#define TEST_CLOUD_HOST "dl.cloud.test"

class TaskCreateTest : public TaskStoreTest {
public:
    void SetUp() override {
        TaskStoreTest::SetUp();
        // The engine starts the platform before the manager: its pools then
        // outlive a kernel started and stopped by a test.
        ASSERT_EQ(0, zs_platform_init((dir_ + "/platform.log").c_str()));
        ASSERT_EQ(0, zs_settings_init());
        ASSERT_EQ(0, zs_settings_set_str(DT_CLOUD_HOST_KEY, TEST_CLOUD_HOST));
        ASSERT_EQ(0, dxe_torrent_init());
        start();
    }

    void TearDown() override {
        TaskStoreTest::TearDown();
        dxe_torrent_uninit();
        zs_settings_uninit();
        zs_platform_uninit();
    }

    // Texts of requests live as long as the test.
    const char* keep(const std::string& text) { return texts_.emplace_back(text).c_str(); }

    DXE_CREATE_TASK request(uint32_t kind, const std::string& url, const std::string& name = "",
                            const std::string& dir = "") {
        DXE_CREATE_TASK r = {};
        r.type = kind;
        const std::string& d = dir.empty() ? dir_ : dir;
        r.dir = keep(d);
        r.dir_len = static_cast<uint32_t>(d.size());
        if (!url.empty()) {
            r.url = keep(url);
            r.url_len = static_cast<uint32_t>(url.size());
        }
        if (!name.empty()) {
            r.name = keep(name);
            r.name_len = static_cast<uint32_t>(name.size());
        }
        return r;
    }

    // Builds and creates; the new task's id, or the existing one on DXE_ERR_TASK_EXIST.
    static int create(const DXE_CREATE_TASK& r, uint32_t* id = nullptr, int hidden = 0) {
        DT_TASK_RECORD* record = nullptr;
        uint32_t existing = 0;
        int result = dt_build_resident(&r, &record, &existing);
        if (result == DXE_ERR_TASK_EXIST && id != nullptr) *id = existing;
        if (result != 0) return result;
        DT_TASK* task = nullptr;
        result = dt_create_task(record, 0, hidden, r.create_paused, &task);
        if (result == 0 && id != nullptr) *id = task->record->task_id;
        return result;
    }

    // Restarts the list on the same store.
    void restart() {
        dt_uninit();
        initialised_ = false;
        start();
    }

    std::string fixtures(const char* command) {
        std::string out = dir_ + "/" + command;
        zs_mkdir(out.c_str());
        std::string line = std::string("python3 ") + VOD_TEST_DATA_DIR + "/task_keys.py " + command + " " + out;
        EXPECT_EQ(0, system(line.c_str())) << line;
        return out;
    }

    static std::string bytes(const uint8_t* data, uint32_t length) {
        return std::string(reinterpret_cast<const char*>(data), length);
    }

    static uint32_t cache_size() { return zs_list_size(&dt_list()->resident_cache); }

    std::deque<std::string> texts_;
};
