// Shared by the tree store tests: a temporary work directory with the store
// started in it, tree files from the independent writer
// (fixtures/write_tree.py), and readers of the files and of the trees.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "manager/tree/dxe_tree.h"
#include "platform/zs_file.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

class TreeStoreTest : public ::testing::Test {
public:
    static int critical;  // the last code handed to the critical-error callback

    void SetUp() override {
        char pattern[] = "/tmp/dxe_tree_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        critical = 0;
        ASSERT_EQ(0, dxe_tree_init(dir_.c_str(), [](int code) { critical = code; }));
    }

    void TearDown() override {
        dxe_tree_uninit();
        zs_delete_path(dir_.c_str());
    }

    std::string path(const char* name = "t.dat", const char* suffix = "") const {
        return dir_ + "/" + name + suffix;
    }

    // Writes the scenario's file (and its companions) at file.
    static void write(const char* scenario, const std::string& file, uint32_t root = 0x80000001) {
        std::string command = std::string("python3 ") + VOD_TEST_DATA_DIR + "/write_tree.py " + scenario + " " +
                              file + " " + std::to_string(root);
        ASSERT_EQ(0, system(command.c_str())) << command;
    }

    // The scenario's main file as bytes.
    std::string expected(const char* scenario, uint32_t root = 0x80000001) {
        std::string file = dir_ + "/expected." + scenario;
        write(scenario, file, root);
        std::string bytes = read(file);
        zs_delete_file(file.c_str());
        return bytes;
    }

    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static uint32_t u32_at(const std::string& bytes, size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
        return v;
    }

    // Offsets of the records from 76, walked by their lengths, with their kinds.
    struct Record {
        size_t offset;
        int kind;
        uint32_t id;
    };
    static std::vector<Record> records(const std::string& bytes) {
        std::vector<Record> out;
        for (size_t at = 76; at + 92 <= bytes.size();) {
            int kind = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
            out.push_back({at, kind, u32_at(bytes, at + 8)});
            at += 8 + u32_at(bytes, at + 4);
        }
        return out;
    }

    static int dead_records(const std::string& bytes) {
        int dead = 0;
        for (const Record& r : records(bytes)) dead += r.kind == 0;
        return dead;
    }

    // The bytes with every record's creation and modification time zeroed.
    static std::string masked(std::string bytes) {
        for (const Record& r : records(bytes)) memset(&bytes[r.offset + 64], 0, 8);
        return bytes;
    }

    static ::testing::AssertionResult same_bytes(const std::string& a, const std::string& b) {
        if (a == b) return ::testing::AssertionSuccess();
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size()
                                             << ", first difference at " << at;
    }

    int32_t open(const std::string& file) {
        int32_t handle = 0;
        EXPECT_EQ(0, em_tree_open(file.c_str(), 1, &handle));
        return handle;
    }

    static uint32_t create(int32_t tree, uint32_t parent, const std::string& name, const std::string& data) {
        uint32_t id = 0;
        EXPECT_EQ(0, em_tree_create_node(tree, parent, name.data(), static_cast<uint32_t>(name.size()), data.data(),
                                         static_cast<uint32_t>(data.size()), &id));
        return id;
    }

    static std::vector<uint32_t> children(int32_t tree, uint32_t node) {
        uint32_t count = 0;
        int result = em_tree_get_children(tree, node, nullptr, &count);
        if (count == 0) {
            EXPECT_EQ(0, result);
            return {};
        }
        std::vector<uint32_t> ids(count);
        EXPECT_EQ(0, em_tree_get_children(tree, node, ids.data(), &count));
        ids.resize(count);
        return ids;
    }

    static std::string data(int32_t tree, uint32_t node) {
        uint32_t length = 0;
        em_tree_get_node_data(tree, node, nullptr, &length);
        std::string out(length, '\0');
        EXPECT_EQ(0, em_tree_get_node_data(tree, node, out.data(), &length));
        return out;
    }

    static std::string name(int32_t tree, uint32_t node) {
        char out[DXE_TREE_NAME_SIZE];
        int result = em_tree_get_node_name(tree, node, out);
        return result == 0 ? std::string(out) : "<" + std::to_string(result) + ">";
    }

    static uint32_t now() {
        uint32_t ms = 0;
        zs_time_ms(&ms);
        return ms;
    }

    std::string dir_;
};

inline int TreeStoreTest::critical = 0;
