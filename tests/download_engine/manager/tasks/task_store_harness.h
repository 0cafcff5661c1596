// Shared by the task list and task store tests: a temporary work directory,
// store files from the independent writer (fixtures/write_task_store.py),
// the list's life cycle, and resident records built by hand.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "manager/tasks/dt_task_list.h"
#include "manager/tasks/dt_task_store.h"
#include "platform/zs_file.h"
#include "platform/zs_memory.h"

class TaskStoreTest : public ::testing::Test {
public:
    void SetUp() override {
        char pattern[] = "/tmp/dt_store_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        ASSERT_EQ(0, dt_create_pools());
    }

    void TearDown() override {
        if (initialised_) dt_uninit();
        dt_destroy_pools();
        zs_delete_path(dir_.c_str());
    }

    // Writes the scenario's files into the work directory.
    void write_scenario(const char* scenario) {
        std::string command = std::string("python3 ") + VOD_TEST_DATA_DIR + "/write_task_store.py " + scenario +
                              " " + dir_;
        ASSERT_EQ(0, system(command.c_str())) << command;
    }

    // A second directory with the scenario's files, for byte comparisons.
    std::string expected(const char* scenario, const char* file = DT_STORE_FILE_NAME) {
        std::string other = dir_ + "/expected";
        zs_mkdir(other.c_str());
        std::string command =
            std::string("python3 ") + VOD_TEST_DATA_DIR + "/write_task_store.py " + scenario + " " + other;
        EXPECT_EQ(0, system(command.c_str())) << command;
        return read(other + "/" + file);
    }

    int init(int auto_start = 1) {
        if (initialised_) dt_uninit();
        DT_LIST_OPTIONS options = {dir_.c_str(), 8, 3, auto_start};
        int result = dt_init(&options);
        initialised_ = result == 0;
        return result;
    }

    // A fresh start of the engine: the list is initialised and loaded.
    void start(int auto_start = 1) {
        ASSERT_EQ(0, init(auto_start));
        ASSERT_EQ(0, dt_load());
    }

    std::string path(const char* suffix = "") const { return dir_ + "/" + DT_STORE_FILE_NAME + suffix; }

    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Byte equality of two files' contents, reporting the first difference only.
    static ::testing::AssertionResult same_bytes(const std::string& a, const std::string& b) {
        if (a == b) return ::testing::AssertionSuccess();
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at "
                                             << at;
    }

    static bool exists(const std::string& file) { return access(file.c_str(), F_OK) == 0; }

    static std::string name_of(uint32_t id) {
        DT_TASK* task = dt_find_task(id);
        const char* name = task != nullptr ? dt_get_name(task) : nullptr;
        return name != nullptr ? name : "<none>";
    }

    static char* dup(const std::string& text) {
        char* copy = nullptr;
        dt_part_dup(text.data(), static_cast<uint32_t>(text.size()), &copy);
        return copy;
    }

    // A non-torrent resident record; parts that are empty stay absent.
    static DT_TASK_RECORD* url_resident(uint32_t kind, const std::string& dir, const std::string& name,
                                        const std::string& url, const uint8_t key[20], uint32_t file_key = 0) {
        DT_TASK_RECORD* r = nullptr;
        EXPECT_EQ(0, dt_new_resident(&r));
        auto* rr = reinterpret_cast<DT_RESIDENT_RECORD*>(r);
        r->flags |= static_cast<uint16_t>(kind);
        r->dir_length = static_cast<uint8_t>(dir.size());
        r->name_length = static_cast<uint8_t>(name.size());
        r->url_length = static_cast<uint16_t>(url.size());
        rr->dir = dup(dir);
        rr->name = dup(name);
        rr->url = dup(url);
        memcpy(r->identity_key, key, 20);
        r->file_key = file_key;
        return r;
    }

    static void key_of(uint32_t n, uint8_t key[20]) {
        memset(key, 0, 20);
        memcpy(key, &n, sizeof(n));
        key[19] = 0xA5;
    }

    std::string dir_;
    bool initialised_ = false;
};
