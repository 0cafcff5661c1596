// The statistics record file read back by the test's own parser: the head of
// a new file, every field of a record, the size limits, the start and exit
// records, and writers on four threads that never interleave.
#include "p2p/dk_stat_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/zs_identity.h"
#include "platform/zs_result.h"
#include "platform/zs_thread.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Record {
    int32_t version, sequence, length, command;
    std::string version_text;
    std::string peer_slot;
    uint32_t time;
    int32_t event, source;
    std::string payload;
    int32_t partner;
    size_t offset;  // where it starts in the file
    size_t size;    // bytes it took
};

// Reads the file field by field; fails the test on anything malformed.
struct Parsed {
    uint64_t head_size = 0, head_zero = 1;
    std::vector<Record> records;
};

uint32_t le32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint64_t le64(const Bytes& b, size_t at) { return le32(b, at) | static_cast<uint64_t>(le32(b, at + 4)) << 32; }

Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Parsed parse(const Bytes& b) {
    Parsed p;
    EXPECT_GE(b.size(), 16u);
    if (b.size() < 16) return p;
    p.head_size = le64(b, 0);
    p.head_zero = le64(b, 8);
    size_t at = 16;
    auto need = [&](size_t n) { return at + n <= b.size(); };
    auto i32 = [&] {
        const int32_t v = static_cast<int32_t>(le32(b, at));
        at += 4;
        return v;
    };
    auto str = [&] {
        const uint32_t n = le32(b, at);
        at += 4;
        EXPECT_TRUE(need(n));
        std::string s(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
        at += n;
        return s;
    };
    while (at < b.size()) {
        Record r{};
        r.offset = at;
        if (!need(16)) {
            ADD_FAILURE() << "cut record at " << at;
            break;
        }
        r.version = i32();
        r.sequence = i32();
        r.length = i32();
        r.command = i32();
        r.version_text = str();
        r.peer_slot = str();
        r.time = static_cast<uint32_t>(i32());
        r.event = i32();
        r.source = i32();
        r.payload = str();
        r.partner = i32();
        r.size = at - r.offset;
        EXPECT_EQ(static_cast<int32_t>(r.size) - 12, r.length) << "record at " << r.offset;
        p.records.push_back(r);
    }
    return p;
}

class StatFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/stat_file_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        ASSERT_EQ(0, dk_stat_file_set_stat_dir(dir_.c_str(), static_cast<uint32_t>(dir_.size())));
        dk_stat_file_set_partner_id(0);
        // "1.9.1.7_" and 32 characters: a version text of 40 characters.
        ASSERT_EQ(0, zs_set_version("abcdefghijklmnopqrstuvwxyz012345"));
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path() const { return dir_ + "/uac"; }
    std::string dir_;
};

TEST_F(StatFileTest, FirstRecordCreatesTheHeadAndReadsBackFieldByField) {
    uint32_t before = 0, after = 0;
    zs_time(&before);
    ASSERT_EQ(0, dk_stat_file_write_stat_record(DK_STAT_SOURCE_PLAYER, DK_STAT_EVENT_SOURCE_OPENED, nullptr, 0));
    dk_stat_file_set_partner_id(4321);
    const std::string payload = "source=clip.flv";
    ASSERT_EQ(0, dk_stat_file_write_stat_record(DK_STAT_SOURCE_PLAYER, DK_STAT_EVENT_SOURCE_CLOSED, payload.data(),
                                                static_cast<uint32_t>(payload.size())));
    zs_time(&after);

    const Bytes file = read_all(path());
    const Parsed p = parse(file);
    EXPECT_EQ(16u, p.head_size);
    EXPECT_EQ(0u, p.head_zero);
    ASSERT_EQ(2u, p.records.size());
    const Record& r = p.records[0];
    EXPECT_EQ(16u, r.offset);
    EXPECT_EQ(100u, r.size);
    EXPECT_EQ(88, r.length);
    EXPECT_EQ(1, r.version);
    EXPECT_EQ(0, r.sequence);
    EXPECT_EQ(9101, r.command);
    EXPECT_EQ("1.9.1.7_abcdefghijklmnopqrstuvwxyz012345", r.version_text);
    EXPECT_EQ(std::string(16, '\0'), r.peer_slot);
    EXPECT_GE(r.time, before);
    EXPECT_LE(r.time, after);
    EXPECT_EQ(1, r.event);
    EXPECT_EQ(1, r.source);
    EXPECT_EQ("", r.payload);
    EXPECT_EQ(0, r.partner);

    const Record& s = p.records[1];
    EXPECT_EQ(116u, s.offset);
    EXPECT_EQ(100u + payload.size(), s.size);
    EXPECT_EQ(2, s.event);
    EXPECT_EQ(payload, s.payload);
    EXPECT_EQ(4321, s.partner);
    EXPECT_EQ(116u + s.size, file.size());
}

TEST_F(StatFileTest, RefusedArguments) {
    EXPECT_EQ(-1, dk_stat_file_write_stat_record(0, 2, nullptr, 5));
    // 100 bytes of fixed fields and version text: a payload of 1,947 bytes is the longest.
    const std::string longest(1947, 'p'), too_long(1948, 'p');
    EXPECT_EQ(-1, dk_stat_file_write_stat_record(1, 1, too_long.data(), static_cast<uint32_t>(too_long.size())));
    EXPECT_FALSE(fs::exists(path()));
    EXPECT_EQ(0, dk_stat_file_write_stat_record(1, 1, longest.data(), static_cast<uint32_t>(longest.size())));
    const Parsed p = parse(read_all(path()));
    ASSERT_EQ(1u, p.records.size());
    EXPECT_EQ(2047u, p.records[0].size);

    const std::string dir492(492, 'd'), dir493(493, 'd');
    EXPECT_EQ(0, dk_stat_file_set_stat_dir(dir492.c_str(), 492));
    char out[DK_STAT_PATH_SIZE];
    ASSERT_EQ(0, dk_stat_file_get_record_path(out, sizeof out));
    EXPECT_EQ(dir492 + "/uac", out);
    EXPECT_EQ(-1, dk_stat_file_set_stat_dir(dir493.c_str(), 493));
    ASSERT_EQ(0, dk_stat_file_get_record_path(out, sizeof out));
    EXPECT_EQ(dir492 + "/uac", out);
}

TEST_F(StatFileTest, FullFileRefusesFurtherRecords) {
    struct Case {
        uint64_t size;
        int expected;
    };
    for (const Case c : {Case{1023999, 0}, Case{1024000, ZS_ERR_END_OF_FILE}}) {
        SCOPED_TRACE(c.size);
        fs::remove(path());
        { std::ofstream(path(), std::ios::binary); }
        fs::resize_file(path(), c.size);
        EXPECT_EQ(c.expected, dk_stat_file_write_stat_record(0, 2, nullptr, 0));
        EXPECT_EQ(c.expected == 0 ? c.size + 100 : c.size, fs::file_size(path()));
    }
}

TEST_F(StatFileTest, StartAndExitRecords) {
    ASSERT_EQ(0, dk_stat_file_write_start_records(0));  // new file: first start, then start
    ASSERT_EQ(0, dk_stat_file_write_start_records(0));  // existing file: start only
    ASSERT_EQ(0, dk_stat_file_write_start_records(1));  // new version: first start again
    ASSERT_EQ(0, dk_stat_file_write_exit_record());
    const Parsed p = parse(read_all(path()));
    std::vector<int32_t> events;
    for (const Record& r : p.records) {
        EXPECT_EQ(0, r.source);
        events.push_back(r.event);
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2, 2, 1, 2, 3}), events);
}

TEST_F(StatFileTest, WritersOnFourThreadsNeverInterleave) {
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                // Lengths vary so that a torn record would shift every later field.
                const std::string payload = std::to_string(t) + ":" + std::to_string(i) + std::string(i % 37, 'x');
                EXPECT_EQ(0, dk_stat_file_write_stat_record(1, 1 + t % 2, payload.data(),
                                                            static_cast<uint32_t>(payload.size())));
            }
        });
    }
    for (std::thread& t : threads) t.join();
    const Parsed p = parse(read_all(path()));
    ASSERT_EQ(static_cast<size_t>(kThreads * kEach), p.records.size());
    std::vector<int> next(kThreads, 0);
    for (const Record& r : p.records) {
        const int t = std::stoi(r.payload.substr(0, r.payload.find(':')));
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        const int i = next[static_cast<size_t>(t)]++;
        EXPECT_EQ(std::to_string(t) + ":" + std::to_string(i) + std::string(i % 37, 'x'), r.payload);
        EXPECT_EQ(1 + t % 2, r.event);
        EXPECT_EQ(9101, r.command);
    }
}

}  // namespace
