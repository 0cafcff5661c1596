// Block map and file info: the fixtures come from make_block_map_fixtures.py,
// an independent struct-based writer of the same layout.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kernel/data/dk_block_map.h"
#include "kernel/data/dk_file_info.h"
#include "platform/zs_memory.h"
#include "platform/zs_range.h"

namespace {

// Checks how a download's state moves between a DK_FILE_INFO and the ".cfg" block map stored
// beside its data file. Most fixture tests put a stored map and a data file into a fresh
// directory, load or continue from them into fi_, and compare ranges, slots and names, or save
// again and compare bytes. Other tests cover block layout, naming, renaming and progress. The last
// one kills a forked writer at random moments and checks the surviving map against the data. The
// range pools are created once, by a global environment, before the first test runs.
class RangePools : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_EQ(0, zs_range_create_pools()); }
};
// Registration happens during static initialisation, ahead of the test run. GoogleTest takes
// ownership of the environment, so it must not be deleted here.
const auto* const kPools = ::testing::AddGlobalTestEnvironment(new RangePools);

const uint64_t kFileSize = 1000000;  // the fixtures' file: 4 blocks of 256 KiB, 123 units

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::string fixture(const char* name) { return std::string(VOD_TEST_DATA_DIR) + "/" + name; }

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Gives (first unit, number of units) pairs in list order; the second value is a length, not an
// end. Comparisons therefore also check that the list is sorted and merged as expected.
std::vector<std::pair<uint32_t, uint32_t>> ranges_of(const zs_range_list& list) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (zs_range_node* n = list.first; n; n = n->next) out.push_back({n->index, n->num});
    return out;
}

class BlockMapFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/dk_block_map_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        // Tests append file names directly to dir_, so the trailing slash must stay.
        dir_ = std::string(tmpl) + "/";
        dk_file_info_init(&fi_, nullptr);
    }
    void TearDown() override {
        dk_file_info_uninit(&fi_);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
    // Puts a fixture in place as "movie.mp4.rw.cfg" beside a data file of data_size bytes.
    std::string place(const char* name, uint64_t data_size = kFileSize) {
        std::string cfg = dir_ + "movie.mp4.rw.cfg";
        write_bytes(cfg, read_bytes(fixture(name)));
        write_bytes(dir_ + "movie.mp4.rw", std::vector<uint8_t>(data_size, 0x5A));
        return cfg;
    }
    std::string dir_;
    DK_FILE_INFO fi_;
};

TEST(BlockLayout, BlockSizeDoublesWithTheFileUpTo2MiB) {
    // The sizes sit on and just past the steps: 134217728 bytes are exactly 512 blocks of 256 KiB,
    // and one byte more doubles the block. From 2 MiB on the block stops growing, even for a 1 TiB
    // file.
    const struct { uint64_t size; uint32_t block; } cases[] = {
        {0, 262144},           {134217728, 262144},   {134217729, 524288},
        {268435457, 1048576},  {536870913, 2097152},  {1ull << 40, 2097152},
    };
    for (const auto& c : cases) EXPECT_EQ(c.block, dk_calc_block_size(c.size)) << c.size;
    // The short last block of the fixtures' file: bytes 786432..1000000 are units 96..122.
    zs_range last = dk_block_to_range(3, 262144, kFileSize);
    // 786432 / 8192 = 96. The remaining 213568 bytes fill 26 units and part of another, so the
    // count is rounded up to 27.
    EXPECT_EQ(96u, last.index);
    EXPECT_EQ(27u, last.num);
    // A file size of 0 gives no end to cut at, so the block keeps its full 262144 / 8192 = 32
    // units.
    EXPECT_EQ(32u, dk_block_to_range(3, 262144, 0).num);
}

TEST(BlockLayout, SuffixTables) {
    EXPECT_EQ(1, dk_is_known_file_suffix("a.MP4"));
    // Only the last suffix counts here, so ".rw" hides the known ".mp4". The video check below
    // looks behind ".rw" instead, and both ignore case.
    EXPECT_EQ(0, dk_is_known_file_suffix("a.mp4.rw"));
    EXPECT_EQ(0, dk_is_known_file_suffix("noext"));
    EXPECT_EQ(1, dk_is_video_file_name("clip.mkv.rw"));
    EXPECT_EQ(1, dk_is_video_file_name("clip.FLV"));
    EXPECT_EQ(0, dk_is_video_file_name("notes.txt.rw"));
}

// One stored map and the state expected after loading it. Ranges are (first unit, count) in 8 KiB
// units, whatever unit the stored version used.
struct LoadCase {
    const char* fixture;
    uint32_t storage_mode;
    std::vector<std::pair<uint32_t, uint32_t>> written;
    std::vector<std::pair<uint32_t, uint32_t>> verified;
    uint8_t bitmap;
    uint32_t cid_valid;
    const char* extra;
};

TEST_F(BlockMapFiles, LoadsEveryReadableVersion) {
    // Every row describes the same 1,000,000-byte file, so no range may end past unit 123. Inward
    // conversion keeps only whole units: bytes 12288 to 49152 start at 1.5 units, rounded up to 2,
    // and end at 6, which gives {2, 4}.
    const LoadCase cases[] = {
        // 64 KiB units scaled to 8 KiB; the range past the end is cut, the one after it dropped.
        {"block_map_v3.bin", 0, {{0, 40}, {80, 43}}, {{0, 32}, {96, 27}}, 0x09, 0, ""},
        // Blocks 0 and 1 are written, only block 0's bit is stored.
        {"block_map_v4.bin", 0, {{0, 64}}, {{0, 32}}, 0x01, 1, ""},
        // 12,288-byte units convert inward.
        {"block_map_v5.bin", 0, {{2, 4}}, {}, 0x00, 1, ""},
        {"block_map_v7_plain.bin", 0, {{0, 32}, {96, 27}}, {{0, 32}, {96, 27}}, 0x09, 1, "task-extra"},
        {"block_map_v7_stale_tail.bin", 0, {{0, 32}, {96, 27}}, {{0, 32}, {96, 27}}, 0x09, 1, "task-extra"},
        {"block_map_v7_slots.bin", 1, {{0, 32}, {96, 27}}, {{0, 32}, {96, 27}}, 0x09, 1, "task-extra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Each row starts from an empty file info, otherwise ranges and strings of the row before
        // would mix into this one.
        dk_file_info_uninit(&fi_);
        dk_file_info_init(&fi_, nullptr);
        std::string cfg = place(c.fixture);
        ASSERT_EQ(1, dk_file_info_load_cfg(&fi_, cfg.c_str()));
        EXPECT_EQ(kFileSize, fi_.file_size);
        EXPECT_STREQ("movie.mp4.rw", fi_.name);
        EXPECT_EQ(1u, fi_.temp_suffix);
        EXPECT_STREQ("http://127.0.0.1:8080/movie.mp4", fi_.origin_url);
        EXPECT_STREQ("http://127.0.0.1:8080/", fi_.ref_url);
        EXPECT_EQ(262144u, fi_.block_size);
        EXPECT_EQ(4u, fi_.block_count);
        EXPECT_EQ(c.written, ranges_of(fi_.written));
        // Loading sets received equal to written, as only data that reached the file can be
        // resumed.
        EXPECT_EQ(c.written, ranges_of(fi_.received));
        EXPECT_EQ(c.verified, ranges_of(fi_.verified));
        // One bit per block, lowest bit first: 0x09 has bits 0 and 3 set, matching verified units
        // 0 to 31 and 96 to 122.
        EXPECT_EQ(c.bitmap, fi_.verified_bitmap[0]);
        EXPECT_EQ(c.cid_valid, fi_.cid_valid);
        if (c.cid_valid) {
            EXPECT_EQ(1, fi_.cid[0]);
        }
        EXPECT_EQ(std::string(c.extra), std::string(reinterpret_cast<char*>(fi_.extra), fi_.extra_len));
        EXPECT_EQ(c.storage_mode, fi_.storage_mode);
        // Bytes already in the file at load time are booked as existing data.
        EXPECT_EQ(dk_file_info_written_bytes(&fi_), fi_.stats[DK_STAT_DOWN_EXIST]);
        if (c.storage_mode == 1) {
            ASSERT_EQ(4u, fi_.slots.count);
            EXPECT_EQ(2u, fi_.slots.used);
            // The index into entries is the slot's place in the data file, and block_index says
            // which block lies there. Here block 3 comes first and block 0 second.
            EXPECT_EQ(3u, fi_.slots.entries[0].block_index);
            EXPECT_EQ(0u, fi_.slots.entries[1].block_index);
        }
    }
}

TEST_F(BlockMapFiles, SaveWritesTheFixtureByteForByte) {
    for (const char* name : {"block_map_v7_plain.bin", "block_map_v7_slots.bin"}) {
        SCOPED_TRACE(name);
        dk_file_info_uninit(&fi_);
        dk_file_info_init(&fi_, nullptr);
        std::string cfg = place(name);
        // Return values differ between calls: continue and the setters give 0 on success, while
        // load_cfg and save_cfg give 1 on success and 0 on failure.
        ASSERT_EQ(0, dk_file_info_continue(&fi_, cfg.c_str()));
        ASSERT_EQ(4u, fi_.block_count);
        // With the placed map gone, the bytes compared below can only come from the save.
        std::remove(cfg.c_str());
        ASSERT_EQ(1, dk_file_info_save_cfg(&fi_));
        EXPECT_EQ(read_bytes(fixture(name)), read_bytes(cfg));
        EXPECT_FALSE(exists(cfg + ".tmp"));
    }
    // A map that shrank leaves no stale bytes behind: the save replaces the whole file.
    std::string cfg = place("block_map_v7_stale_tail.bin");
    dk_file_info_uninit(&fi_);
    dk_file_info_init(&fi_, nullptr);
    // The directory is set by hand because this part goes through load_cfg, and the save needs to
    // know where the map belongs.
    ASSERT_EQ(0, dk_file_info_set_names(&fi_, nullptr, dir_.c_str()));
    ASSERT_EQ(1, dk_file_info_load_cfg(&fi_, cfg.c_str()));
    ASSERT_EQ(1, dk_file_info_save_cfg(&fi_));
    EXPECT_EQ(read_bytes(fixture("block_map_v7_plain.bin")), read_bytes(cfg));
}

TEST_F(BlockMapFiles, RejectedMapsResumeFromNothingAndKeepTheDataFile) {
    for (const char* name : {"block_map_v2.bin", "block_map_v8.bin", "block_map_bad_hash_len.bin"}) {
        SCOPED_TRACE(name);
        dk_file_info_uninit(&fi_);
        dk_file_info_init(&fi_, nullptr);
        std::string cfg = place(name);
        EXPECT_EQ(0, dk_file_info_load_cfg(&fi_, cfg.c_str()));
        dk_file_info_uninit(&fi_);
        dk_file_info_init(&fi_, nullptr);
        // Here 0 means that continuing works, even though the map was refused: the download
        // restarts with size 0 and empty lists, and takes its name and directory from the cfg
        // path.
        EXPECT_EQ(0, dk_file_info_continue(&fi_, cfg.c_str()));
        EXPECT_TRUE(exists(dir_ + "movie.mp4.rw"));
        EXPECT_EQ(0u, fi_.file_size);
        EXPECT_EQ(0u, zs_range_list_size(&fi_.written));
        EXPECT_EQ(0u, zs_range_list_size(&fi_.verified));
        EXPECT_STREQ("movie.mp4.rw", fi_.name);
        EXPECT_EQ(dir_, fi_.path);
    }
}

TEST_F(BlockMapFiles, TruncatedMapsAreRejected) {
    std::vector<uint8_t> whole = read_bytes(fixture("block_map_v7_slots.bin"));
    // Tries each proper prefix, from no bytes at all up to one byte short of the whole map.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        DK_BLOCK_MAP m{};
        ASSERT_NE(0, dk_block_map_decode(whole.data(), static_cast<uint32_t>(cut), &m)) << cut;
    }
}

TEST_F(BlockMapFiles, SlotTablesInconsistentWithTheFileAreRejected) {
    std::vector<uint8_t> bytes = read_bytes(fixture("block_map_v7_slots.bin"));
    struct Case { const char* what; uint32_t count; uint32_t second_block; uint64_t data_size; bool ok; };
    // Two slots of 262144 bytes are in use, so a full data file has 524288 bytes. With 300000
    // bytes the second slot still holds 37856 bytes and passes; with 262144 it would start at the
    // end of the file and is refused.
    const Case cases[] = {
        {"as written", 4, 0, 524288, true},
        {"last slot short by less than a slot", 4, 0, 300000, true},
        {"data file short by a whole slot", 4, 0, 262144, false},
        {"one block in two slots", 4, 3, 524288, false},
        {"count differs from the file's blocks", 5, 0, 524288, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DK_BLOCK_MAP m{};
        ASSERT_EQ(0, dk_block_map_decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &m));
        std::vector<DK_SLOT_ENTRY> entries(c.count, DK_SLOT_ENTRY{0, 0});
        // Copies the decoded entries that fit; a fifth entry, if there is one, stays zero.
        for (uint32_t i = 0; i < 4 && i < c.count; ++i) entries[i] = m.slots.entries[i];
        // Slot 0 already holds block 3, so writing 3 here as well makes the duplicate case.
        entries[1].block_index = c.second_block;
        // The table is lent the vector's memory for the save. It has to be put back before
        // dk_block_map_free, which must not be handed memory owned by the vector.
        DK_SLOT_TABLE saved = m.slots;
        m.slots.count = c.count;
        m.slots.entries = entries.data();
        std::string cfg = place("block_map_v7_slots.bin", c.data_size);
        // This must follow place, which has just written the unchanged fixture to the same path.
        ASSERT_EQ(0, dk_block_map_save(cfg.c_str(), &m));
        m.slots = saved;
        dk_block_map_free(&m);
        dk_file_info_uninit(&fi_);
        dk_file_info_init(&fi_, nullptr);
        EXPECT_EQ(c.ok ? 1 : 0, dk_file_info_load_cfg(&fi_, cfg.c_str()));
    }
}

TEST_F(BlockMapFiles, AFailedSaveKeepsThePreviousMap) {
    std::string cfg = place("block_map_v7_plain.bin");
    ASSERT_EQ(0, dk_file_info_continue(&fi_, cfg.c_str()));
    // The temporary file cannot be created: the save fails and the old map stays.
    ASSERT_EQ(0, mkdir((cfg + ".tmp").c_str(), 0755));
    zs_range more{40, 8};
    // The new range touches neither {0, 32} nor {96, 27}, so a save that did get through would
    // change the bytes on disk.
    ASSERT_EQ(0, zs_range_list_add_range(&fi_.written, &more, nullptr, nullptr));
    EXPECT_EQ(0, dk_file_info_save_cfg(&fi_));
    EXPECT_EQ(read_bytes(fixture("block_map_v7_plain.bin")), read_bytes(cfg));
    rmdir((cfg + ".tmp").c_str());
    EXPECT_EQ(1, dk_file_info_save_cfg(&fi_));
    DK_FILE_INFO again;
    dk_file_info_init(&again, nullptr);
    ASSERT_EQ(1, dk_file_info_load_cfg(&again, cfg.c_str()));
    EXPECT_EQ(ranges_of(fi_.written), ranges_of(again.written));
    dk_file_info_uninit(&again);
}

TEST_F(BlockMapFiles, ContinueNeedsTheDataFile) {
    std::string cfg = place("block_map_v7_plain.bin");
    std::remove((dir_ + "movie.mp4.rw").c_str());
    // A map without its data file proves nothing, so this is an error; the map itself is not
    // deleted.
    EXPECT_EQ(DK_BLOCK_MAP_ERR_DAMAGED, dk_file_info_continue(&fi_, cfg.c_str()));
    EXPECT_TRUE(exists(cfg));
    std::remove(cfg.c_str());
    EXPECT_EQ(DK_BLOCK_MAP_ERR_DAMAGED, dk_file_info_continue(&fi_, cfg.c_str()));
    // A data file without its map is kept and downloaded again from nothing.
    write_bytes(dir_ + "movie.mp4.rw", std::vector<uint8_t>(100, 1));
    EXPECT_EQ(0, dk_file_info_continue(&fi_, cfg.c_str()));
    EXPECT_TRUE(exists(dir_ + "movie.mp4.rw"));
    EXPECT_EQ(0u, zs_range_list_size(&fi_.written));
}

TEST_F(BlockMapFiles, CfgMissingStripsOnlyTheFinalSuffix) {
    ASSERT_EQ(0, dk_file_info_set_names(&fi_, nullptr, dir_.c_str()));
    ASSERT_EQ(0, dk_file_info_set_name(&fi_, "clip.rw.part.mp4.rw"));
    write_bytes(dir_ + "clip.rw.cfg", {1});  // what cutting at the first ".rw" would find
    EXPECT_EQ(1, dk_file_info_cfg_missing(&fi_));
    write_bytes(dir_ + "clip.rw.part.mp4.rw.cfg", {1});
    EXPECT_EQ(0, dk_file_info_cfg_missing(&fi_));
    ASSERT_EQ(0, dk_file_info_set_file_mode(&fi_, 1));
    // The same cfg file no longer counts once the mode is 1, so the answer depends on the mode as
    // well as the name.
    EXPECT_EQ(1, dk_file_info_cfg_missing(&fi_));
    EXPECT_EQ(-1, dk_file_info_set_file_mode(&fi_, 2));
}

TEST_F(BlockMapFiles, FinishRenameNeverReplacesAUserFile) {
    ASSERT_EQ(0, dk_file_info_set_names(&fi_, nullptr, dir_.c_str()));
    write_bytes(dir_ + "movie.mp4", {'u', 's', 'e', 'r'});
    write_bytes(dir_ + "movie(1).mp4", {'t', 'w', 'o'});
    // In the first round "movie.mp4" and "movie(1).mp4" are both taken, so the result is number 2.
    // In the second round the plain name has been freed and is used again.
    for (const char* expected : {"movie(2).mp4", "movie.mp4"}) {
        if (std::string(expected) == "movie.mp4") {
            std::remove((dir_ + "movie.mp4").c_str());
        }
        ASSERT_EQ(0, dk_file_info_set_name(&fi_, "movie.mp4.rw"));
        // finish_rename cleared the flag and changed the name in the round before, so both are set
        // again.
        fi_.temp_suffix = 1;
        write_bytes(dir_ + "movie.mp4.rw", {'n', 'e', 'w'});
        ASSERT_EQ(0, dk_file_info_finish_rename(&fi_));
        EXPECT_STREQ(expected, fi_.name);
        EXPECT_EQ(0u, fi_.temp_suffix);
        EXPECT_EQ((std::vector<uint8_t>{'n', 'e', 'w'}), read_bytes(dir_ + expected));
        EXPECT_FALSE(exists(dir_ + "movie.mp4.rw"));
    }
    EXPECT_EQ((std::vector<uint8_t>{'t', 'w', 'o'}), read_bytes(dir_ + "movie(1).mp4"));
}

TEST_F(BlockMapFiles, FileNames) {
    ASSERT_EQ(0, dk_file_info_set_names(&fi_, "movie", dir_.c_str()));
    // The name given earlier supplies "movie", and the offered file name only adds its suffix.
    ASSERT_EQ(0, dk_file_info_make_file_name(&fi_, "x.mp4", nullptr));
    EXPECT_STREQ("movie.mp4.rw", fi_.name);
    EXPECT_EQ(1u, fi_.temp_suffix);

    // Both the finished and the temporary form of a name block it: "movie.mp4" rules out the plain
    // name and "movie_1.mp4.rw" rules out number 1, which leaves number 2.
    write_bytes(dir_ + "movie.mp4", {1});
    write_bytes(dir_ + "movie_1.mp4.rw", {1});
    ASSERT_EQ(0, dk_file_info_make_file_name(&fi_, "x.mp4", nullptr));
    EXPECT_STREQ("movie_2.mp4.rw", fi_.name);

    // A suffix reported by a resource query completes a name without a known one.
    ASSERT_EQ(0, dk_file_info_set_names(&fi_, "clip.part", nullptr));
    ASSERT_EQ(0, dk_file_info_make_file_name(&fi_, nullptr, "mkv"));
    EXPECT_STREQ("clip.mkv.rw", fi_.name);

    // A name from a server stays inside the directory.
    DK_FILE_INFO other;
    dk_file_info_init(&other, nullptr);
    ASSERT_EQ(0, dk_file_info_set_names(&other, nullptr, dir_.c_str()));
    ASSERT_EQ(0, dk_file_info_make_file_name(&other, "../../etc/passwd", nullptr));
    EXPECT_EQ(nullptr, std::strchr(other.name, '/'));
    // Nothing usable is left of "..", so the call fails and does not invent a name.
    EXPECT_EQ(DK_ERR_CANNOT_MAKE_NAME, dk_file_info_make_file_name(&other, "..", nullptr));
    dk_file_info_uninit(&other);

    // Names and URLs that are too long are reported as errors, not cut to fit.
    std::string long_name(508, 'a');
    EXPECT_EQ(DK_ERR_NAME_TOO_LONG, dk_file_info_set_name(&fi_, long_name.c_str()));
    EXPECT_EQ(DK_ERR_NAME_TOO_LONG, dk_file_info_set_names(&fi_, std::string(512, 'a').c_str(), nullptr));
    EXPECT_EQ(DK_ERR_NAME_TOO_LONG, dk_file_info_set_urls(&fi_, std::string(1024, 'a').c_str(), nullptr));
}

TEST_F(BlockMapFiles, ProgressFollowsTheLists) {
    ASSERT_EQ(0, dk_file_info_set_file_size(&fi_, kFileSize));
    EXPECT_EQ(0, dk_file_info_get_percent(&fi_));
    zs_range half{0, 61};
    zs_range all{0, 123};
    ASSERT_EQ(0, zs_range_list_add_range(&fi_.written, &half, nullptr, nullptr));
    // The exact value is 49.97, so the percentage is rounded down.
    EXPECT_EQ(49, dk_file_info_get_percent(&fi_));  // 61 x 8192 x 100 / 1,000,000
    for (zs_range_list* l : {&fi_.written, &fi_.received, &fi_.verified})
        ASSERT_EQ(0, zs_range_list_add_range(l, &all, nullptr, nullptr));
    EXPECT_EQ(1, dk_file_info_is_complete(&fi_));
    EXPECT_EQ(100, dk_file_info_get_percent(&fi_));
    // 123 units would be 1,007,616 bytes; the last unit counts only up to the end of the file.
    EXPECT_EQ(kFileSize, dk_file_info_written_bytes(&fi_));
}

// Crash safety: a child writes blocks (each flushed) and saves the map after
// every block; it starts over from an empty map and an empty data file once
// all blocks are in. It is killed at a random moment; the reloaded map may lag
// the data file but must never claim a byte that is not there.
const uint64_t kCrashFileSize = 16 * 262144;
const uint32_t kCrashExtra = 1 << 20;

// Values run from 1 to 251 and are never 0, so a hole in the file cannot pass for written data. As
// 262144 leaves a remainder of 100 when divided by 251, blocks also start at different values, and
// a block in the wrong place is noticed.
uint8_t pattern(uint64_t position) { return static_cast<uint8_t>(position % 251 + 1); }

// Runs in the forked child until it is killed. It leaves only through _exit, so no GoogleTest or
// exit handlers run twice, and each failing step has its own code for the parent to print.
[[noreturn]] void crash_child(const std::string& dir, uint32_t mode, unsigned seed) {
    std::mt19937 rng(seed);
    const std::string data = dir + "crash.bin.rw";
    std::vector<uint8_t> block(262144);
    for (;;) {
        DK_FILE_INFO fi;
        dk_file_info_init(&fi, nullptr);
        dk_file_info_set_names(&fi, nullptr, dir.c_str());
        dk_file_info_set_name(&fi, "crash.bin.rw");
        fi.temp_suffix = 1;
        dk_file_info_set_file_mode(&fi, mode);
        dk_file_info_set_file_size(&fi, kCrashFileSize);
        // A large extra block makes every save long, so kills land inside saves too.
        if (zs_malloc(kCrashExtra, reinterpret_cast<void**>(&fi.extra)) != 0) _exit(7);
        fi.extra_len = kCrashExtra;
        std::memset(fi.extra, 0x77, kCrashExtra);
        // The empty map must be on disk before the open below truncates the data file. The other
        // way round, a kill in between would leave the old map claiming bytes that are gone.
        if (dk_file_info_save_cfg(&fi) != 1) _exit(2);
        int fd = ::open(data.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) _exit(3);
        std::vector<uint32_t> order(fi.block_count);
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        // A random order makes slots and blocks differ, so a mix-up of the two shows.
        std::shuffle(order.begin(), order.end(), rng);
        for (uint32_t b : order) {
            uint64_t start = static_cast<uint64_t>(b) * fi.block_size;
            uint64_t at = start;
            if (mode == 1) {
                // In mode 1 blocks are stored in order of arrival: if block 9 comes first it takes
                // slot 0 and is written at offset 0, not at 9 x 262144.
                uint32_t slot = fi.slots.used++;
                fi.slots.entries[slot] = {b, 1};
                at = static_cast<uint64_t>(slot) * fi.block_size;
            }
            // The pattern follows the position in the finished file, not the write offset, so the
            // parent can tell which block it reads.
            for (uint32_t i = 0; i < block.size(); ++i) block[i] = pattern(start + i);
            if (pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(block.size()))
                _exit(4);
            // The data is flushed before the range is added and the map saved. This order is what
            // keeps the map from running ahead of the file.
            if (fdatasync(fd) != 0) _exit(5);
            zs_range r = dk_block_to_range(b, fi.block_size, fi.file_size);
            zs_range_list_add_range(&fi.written, &r, nullptr, nullptr);
            if (dk_file_info_save_cfg(&fi) != 1) _exit(6);
        }
        ::close(fd);
        dk_file_info_uninit(&fi);
    }
}

TEST_F(BlockMapFiles, KilledWhileSavingNeverClaimsMissingBytes) {
    // The fixed seed repeats the same delays and block orders on each test run, though the exact
    // point of the kill still depends on timing.
    std::mt19937 rng(20240601);
    for (int run = 0; run < 20; ++run) {
        const uint32_t mode = run % 2;
        SCOPED_TRACE("run " + std::to_string(run) + " mode " + std::to_string(mode));
        std::string dir = dir_ + std::to_string(run) + "/";
        ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
        unsigned seed = rng();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) crash_child(dir, mode, seed);
        // Waits between 1 ms and about 61 ms, so kills fall at different stages of the child's
        // work.
        usleep(1000 + rng() % 60000);
        ASSERT_EQ(0, kill(child, SIGKILL));
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        // Being ended by the signal shows the child was still working; a child that hit an error
        // would have exited with its own code.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);

        DK_FILE_INFO fi;
        dk_file_info_init(&fi, nullptr);
        dk_file_info_set_file_mode(&fi, mode);
        std::string cfg = dir + "crash.bin.rw.cfg";
        // The child was killed before it created the data file, so continuing has to fail and
        // there is nothing further to compare.
        if (!exists(dir + "crash.bin.rw")) {
            EXPECT_EQ(DK_BLOCK_MAP_ERR_DAMAGED, dk_file_info_continue(&fi, cfg.c_str()));
            dk_file_info_uninit(&fi);
            continue;
        }
        ASSERT_EQ(0, dk_file_info_continue(&fi, cfg.c_str()));
        // Every map that was ever on disk was whole: it loads.
        if (exists(cfg)) {
            DK_FILE_INFO check;
            dk_file_info_init(&check, nullptr);
            EXPECT_EQ(1, dk_file_info_load_cfg(&check, cfg.c_str()));
            dk_file_info_uninit(&check);
        }
        std::vector<uint8_t> file = read_bytes(dir + "crash.bin.rw");
        const uint32_t unit = zs_get_data_unit_size();
        for (uint32_t b = 0; b < fi.block_count; ++b) {
            zs_range r = dk_block_to_range(b, fi.block_size, fi.file_size);
            // Blocks without a claimed unit are skipped. The child adds whole blocks only, so a
            // block that is claimed in part is an error.
            if (zs_range_list_is_overlap(&fi.written, &r) != 1) continue;
            ASSERT_EQ(1, zs_range_list_is_include_range(&fi.written, &r)) << "block " << b;
            uint64_t at = static_cast<uint64_t>(r.index) * unit;
            if (mode == 1) {
                // UINT32_MAX stands for not found. A written block without a slot could not be
                // located in the data file.
                uint32_t slot = UINT32_MAX;
                for (uint32_t s = 0; s < fi.slots.used; ++s)
                    if (fi.slots.entries[s].used == 1 && fi.slots.entries[s].block_index == b) slot = s;
                ASSERT_NE(UINT32_MAX, slot) << "block " << b << " has no slot";
                at = static_cast<uint64_t>(slot) * fi.block_size;
            }
            uint64_t start = static_cast<uint64_t>(r.index) * unit;
            // The file is an exact multiple of the block size, so each block is full. The size
            // check comes first and keeps the read inside the vector if the file is too short.
            for (uint64_t i = 0; i < fi.block_size; ++i)
                ASSERT_TRUE(at + i < file.size() && file[at + i] == pattern(start + i))
                    << "block " << b << " byte " << i << " claimed but not in the file";
        }
        dk_file_info_uninit(&fi);
    }
}

}  // namespace
