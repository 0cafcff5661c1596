// The data manager and its data receiver, driven through a file manager double
// (dataside_harness.h) that writes a real data file in either storage mode.
#include "kernel/data/dk_data_manager.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <openssl/sha.h>
#include <sys/stat.h>

#include "download_engine/kernel/dataside_harness.h"
#include "kernel/data/dk_block_verify.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"

using namespace dataside;

namespace {

std::vector<uint8_t> sha1(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> d(20);
    SHA1(data.data(), data.size(), d.data());
    return d;
}

std::vector<uint8_t> block_hashes(const std::vector<uint8_t>& data, uint32_t bs) {
    std::vector<uint8_t> out;
    for (size_t off = 0; off < data.size(); off += bs) {
        uint8_t d[20];
        SHA1(data.data() + off, std::min<size_t>(bs, data.size() - off), d);
        out.insert(out.end(), d, d + 20);
    }
    return out;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class DataManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, zs_range_create_pools());
        ASSERT_EQ(0, dk_data_manager_module_init());
        DK_DATA_IO io = fake_io();
        dk_data_set_io(&io);
        static DK_DATA_MANAGER_HOOKS hooks;
        hooks = fake_hooks();
        DK_RESOURCE_OPS ops = fake_resource_ops();
        dk_correct_set_resource_ops(&ops);
        task_record() = TaskRecord();
        fm() = FakeFm();
        loop().queue.clear();
        dm_ = new DK_DATA_MANAGER;
        dk_data_manager_init(dm_, nullptr, &hooks);
        dk_data_manager_set_origin_resource(dm_, as_res(&origin_));
        peer_.type = DK_RESOURCE_TYPE_PEER;
        peer_.kind = 1;
    }
    void TearDown() override {
        int closed = task_record().files_closed;
        dk_data_manager_stop(dm_);
        loop().run_all();
        EXPECT_EQ(closed + 1, task_record().files_closed);
        delete dm_;
        EXPECT_EQ(0u, loop().queue.size());
        dk_data_manager_module_uninit();
    }

    void start(const char* user_name, uint64_t size, bool with_hash_list, uint32_t mode) {
        content_ = make_content(size, 99);
        ASSERT_EQ(0, dk_data_manager_set_names(dm_, user_name, dir_.path.c_str(), "http://127.0.0.1/f", nullptr));
        ASSERT_EQ(0, dk_file_info_set_file_mode(&dm_->file, mode));
        uint32_t bs = dk_calc_block_size(size);
        if (with_hash_list) {
            auto hashes = block_hashes(content_, bs);
            ASSERT_EQ(0, dk_data_manager_set_hash_list(dm_, 1, hashes.data(), static_cast<uint32_t>(hashes.size() / 20),
                                                       bs, size));
        } else {
            ASSERT_EQ(0, dk_data_manager_set_file_size(dm_, size));
        }
    }

    std::string final_path(const char* name) { return dir_.path + name; }

    // Hands the manager units [index, index + count) of the content in one
    // pool buffer, from the origin or the peer; spoil >= 0 spoils the byte
    // at that offset of the piece.
    void deliver_piece(uint32_t index, uint32_t count, bool from_peer, int spoil = -1) {
        uint8_t* buf = nullptr;
        uint32_t blen = count * unit();
        ASSERT_EQ(0, dk_data_manager_alloc_buffer(dm_, &buf, &blen));
        ASSERT_EQ(count * unit(), blen);
        std::memcpy(buf, content_.data() + static_cast<size_t>(index) * unit(), blen);
        if (spoil >= 0) buf[spoil] ^= 0x5A;
        FakeRes* from = from_peer ? &peer_ : &origin_;
        ASSERT_EQ(0, dk_data_manager_put_data(dm_, zs_range{index, count}, &buf, blen, blen, as_res(from)));
    }

    TempDir dir_;
    DK_DATA_MANAGER* dm_ = nullptr;
    FakeRes origin_;
    FakeRes peer_;
    std::vector<uint8_t> content_;
};

// 20 MiB and a partial last unit, delivered in random order with overlaps
// and duplicates, in both storage modes, with and without a hash list.
struct WholeFileCase {
    uint32_t mode;
    bool hash_list;
};

class WholeFile : public DataManager, public ::testing::WithParamInterface<WholeFileCase> {};

TEST_P(WholeFile, RandomOverlappingDeliveryEndsWithTheExactFile) {
    const uint64_t size = 20ull * 1048576 + 1234;
    start("movie.bin", size, GetParam().hash_list, GetParam().mode);
    Feeder feed;
    feed.content = &content_;
    feed.choose = [&](uint32_t) { return feed.rng() % 2 ? &origin_ : &peer_; };
    feed.run(dm_);
    ASSERT_TRUE(finished(dm_));
    EXPECT_GT(dm_->file.stats[DK_STAT_OVERLAP_BYTES], 0u) << "duplicates must have been dropped";
    EXPECT_LE(dk_data_buffer_total(), 2097152u);
    EXPECT_EQ(1, task_record().file_state);
    const uint32_t bs = dm_->file.block_size;
    if (GetParam().mode == 0) {
        EXPECT_EQ(DK_DM_STATE_FINISHED, dm_->state);
        EXPECT_STREQ("movie.bin", dm_->file.name);
        EXPECT_FALSE(exists(final_path("movie.bin.rw.cfg")));
        EXPECT_FALSE(exists(final_path("movie.bin.rw")));
        EXPECT_EQ(sha1(content_), sha1(read_back(final_path("movie.bin"), 0, size, bs)));
    } else {
        EXPECT_EQ(1u, dm_->file.complete_in_slots);
        EXPECT_EQ(DK_DM_STATE_RUNNING, dm_->state);
        EXPECT_TRUE(exists(final_path("movie.bin.rw.cfg")));
        EXPECT_EQ(sha1(content_), sha1(read_back(final_path("movie.bin.rw"), 1, size, bs)));
    }
    uint8_t gcid[20];
    ASSERT_EQ(1, dk_data_manager_get_gcid(dm_, gcid));
    auto digests = block_hashes(content_, bs);
    EXPECT_EQ(sha1(digests), std::vector<uint8_t>(gcid, gcid + 20));
    EXPECT_GT(task_record().status_posts, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, WholeFile,
                         ::testing::Values(WholeFileCase{0, true}, WholeFileCase{1, true}, WholeFileCase{0, false},
                                           WholeFileCase{1, false}));

TEST_F(DataManager, ACorruptBlockIsFetchedAgainAndTheFileEndsCorrect) {
    const uint64_t size = 3ull * 1048576 + 77;
    start("data.bin", size, true, 0);
    int bad_deliveries = 0;
    Feeder feed;
    feed.content = &content_;
    feed.align_to_blocks = true;
    // Block 5 comes from the peer, which corrupts it the first two times.
    feed.choose = [&](uint32_t block) { return block == 5 ? &peer_ : &origin_; };
    feed.corrupt = [&](uint32_t block, FakeRes* res) {
        if (block != 5 || res != &peer_ || bad_deliveries >= 2 * 32) return false;
        ++bad_deliveries;
        return true;
    };
    feed.run(dm_);
    EXPECT_EQ(DK_DM_STATE_FINISHED, dm_->state);
    EXPECT_GE(peer_.retries, 1u) << "the peer that delivered the bad block is penalised";
    EXPECT_GT(dm_->file.stats[DK_STAT_ERR_BY_PEER], 0u);
    EXPECT_EQ(sha1(content_), sha1(read_back(final_path("data.bin"), 0, size, dm_->file.block_size)));
}

// A block that never arrives intact from a task without an origin (with one,
// the fourth failure sends the block to the origin instead): a video file
// lets it pass for playback but the task ends unverified; any other file ends
// in 102. Never 100.
struct StaysCorruptCase {
    const char* name;
    uint32_t mode;
    uint32_t state;
};

class StaysCorrupt : public DataManager, public ::testing::WithParamInterface<StaysCorruptCase> {};

TEST_P(StaysCorrupt, NeverEndsComplete) {
    const uint64_t size = 2ull * 1048576 + 5;
    start(GetParam().name, size, true, GetParam().mode);
    dk_data_manager_set_origin_resource(dm_, nullptr);
    Feeder feed;
    feed.content = &content_;
    feed.align_to_blocks = true;
    feed.choose = [&](uint32_t block) { return block == 3 ? &peer_ : &origin_; };
    feed.corrupt = [&](uint32_t block, FakeRes* res) { return block == 3 && res == &peer_; };
    feed.run(dm_);
    EXPECT_EQ(GetParam().state, dm_->state);
    EXPECT_EQ(0u, dm_->file.complete_in_slots);
    EXPECT_EQ(DK_RESOURCE_STATE_ABANDONED, peer_.state) << "four bad blocks abandon a peer";
    EXPECT_NE(DK_DM_STATE_FINISHED, dk_data_manager_get_state(dm_));
}

INSTANTIATE_TEST_SUITE_P(Files, StaysCorrupt,
                         ::testing::Values(StaysCorruptCase{"clip.mp4", 0, DK_DM_STATE_UNVERIFIED},
                                           StaysCorruptCase{"clip.mp4", 1, DK_DM_STATE_UNVERIFIED},
                                           StaysCorruptCase{"archive.zip", 0, DK_DM_STATE_CORRECT_FAILED}));

TEST_F(DataManager, TheOriginDeliveringBadDataDistrustsTheHashList) {
    const uint64_t size = 1048576 + 11;
    start("data.bin", size, true, 0);
    // A hash list that disagrees with the origin on block 2.
    auto hashes = block_hashes(content_, dm_->file.block_size);
    hashes[2 * 20] ^= 1;
    std::memcpy(dm_->file.block_hashes, hashes.data(), hashes.size());
    Feeder feed;
    feed.content = &content_;
    feed.align_to_blocks = true;
    feed.choose = [&](uint32_t) { return &origin_; };
    feed.run(dm_);
    EXPECT_EQ(1u, dm_->data_reset);
    EXPECT_EQ(0u, dm_->file.hash_list_valid);
    EXPECT_GE(task_record().keep_only, 1);
    EXPECT_EQ(DK_DM_STATE_FINISHED, dm_->state);
    EXPECT_EQ(sha1(content_), sha1(read_back(final_path("data.bin"), 0, size, dm_->file.block_size)));
}

TEST_F(DataManager, ASizeChangeMidDownloadResetsAndOnlyTheOriginCounts) {
    start("data.bin", 3ull * 1048576, false, 0);
    Feeder feed;
    feed.content = &content_;
    feed.choose = [&](uint32_t) { return &origin_; };
    feed.run(dm_, 40);
    ASSERT_EQ(DK_DM_STATE_RUNNING, dm_->state);
    ASSERT_GT(zs_range_list_get_total_num(&dm_->file.received), 0u);

    const uint64_t size = 5ull * 1048576 + 3;
    content_ = make_content(size, 4242);
    ASSERT_EQ(0, dk_data_manager_set_file_size(dm_, size));
    EXPECT_EQ(1u, dm_->data_reset);
    EXPECT_EQ(0u, zs_range_list_get_total_num(&dm_->file.received));
    EXPECT_EQ(1, fm().resizes);

    // A peer's data is now dropped.
    uint8_t* buf = nullptr;
    uint32_t blen = unit();
    ASSERT_EQ(0, dk_data_manager_alloc_buffer(dm_, &buf, &blen));
    std::memcpy(buf, content_.data(), blen);
    uint64_t overlap = dm_->file.stats[DK_STAT_OVERLAP_BYTES];
    ASSERT_EQ(0, dk_data_manager_put_data(dm_, zs_range{0, 1}, &buf, blen, blen, as_res(&peer_)));
    EXPECT_EQ(nullptr, buf);
    EXPECT_EQ(overlap + blen, dm_->file.stats[DK_STAT_OVERLAP_BYTES]);

    feed.run(dm_);
    EXPECT_EQ(DK_DM_STATE_FINISHED, dm_->state);
    EXPECT_EQ(sha1(content_), sha1(read_back(final_path("data.bin"), 0, size, dm_->file.block_size)));
}

TEST_F(DataManager, SizeRules) {
    EXPECT_EQ(DK_ERR_BAD_FILE_SIZE, dk_data_manager_set_file_size(dm_, 0));
    EXPECT_EQ(DK_ERR_SMALL_SIZE, dk_data_manager_set_file_size(dm_, 4000));
    ASSERT_EQ(0, dk_data_manager_set_file_size(dm_, 2 * 1048576));
    EXPECT_EQ(0, dk_data_manager_set_file_size(dm_, 2 * 1048576));
    EXPECT_EQ(0u, dm_->data_reset);
    EXPECT_EQ(DK_ERR_SIZE_SHRINK, dk_data_manager_set_file_size(dm_, 4000));
    // The content-id samples lead the priority ranges while no cid is known.
    EXPECT_TRUE(zs_range_list_is_include_list(&dm_->correct.priority, &dm_->cid_samples));

    DK_DATA_MANAGER other;
    dk_data_manager_init(&other, nullptr, dm_->hooks);
    dk_data_manager_confirm_size(&other);
    EXPECT_EQ(0, dk_data_manager_set_file_size(&other, 4000));
    dk_data_manager_stop(&other);
    loop().run_all();
}

TEST_F(DataManager, DataIsCutToWholeUnitsUnlessItEndsTheFile) {
    start("data.bin", 100000, false, 0);
    dm_->file.no_disk = 0;
    auto put = [&](uint32_t index, uint32_t units, uint32_t n) {
        uint8_t* buf = nullptr;
        uint32_t blen = units * unit();
        EXPECT_EQ(0, dk_data_manager_alloc_buffer(dm_, &buf, &blen));
        std::memcpy(buf, content_.data() + static_cast<size_t>(index) * unit(), n);
        EXPECT_EQ(0, dk_data_manager_put_data(dm_, zs_range{index, units}, &buf, n, blen, as_res(&origin_)));
    };
    put(0, 2, 9000);  // cut to one unit
    EXPECT_EQ(1u, zs_range_list_get_total_num(&dm_->file.received));
    const uint32_t last = 100000 / unit();  // unit 12 holds the last 1,696 bytes
    put(last, 1, 100000 - last * unit());
    EXPECT_EQ(1, dk_data_manager_is_range_received(dm_, zs_range{last, 1}));
    uint64_t overlap = dm_->file.stats[DK_STAT_OVERLAP_BYTES];
    put(0, 1, unit());  // already received
    EXPECT_EQ(overlap + unit(), dm_->file.stats[DK_STAT_OVERLAP_BYTES]);
    loop().run_all();
}

TEST_F(DataManager, WritePolicyWaitsFor128UnitsThenWritesWholeBlocks) {
    start("data.bin", 8ull * 1048576, false, 0);
    loop().run_all();  // nothing to open yet
    auto put = [&](uint32_t index) {
        uint8_t* buf = nullptr;
        uint32_t blen = unit();
        ASSERT_EQ(0, dk_data_manager_alloc_buffer(dm_, &buf, &blen));
        std::memcpy(buf, content_.data() + static_cast<size_t>(index) * unit(), blen);
        ASSERT_EQ(0, dk_data_manager_put_data(dm_, zs_range{index, 1}, &buf, blen, blen, as_res(&origin_)));
        loop().run_all();
    };
    // Blocks of 32 units: fill blocks 0..2 (96 units) and 31 scattered units.
    for (uint32_t i = 0; i < 96; ++i) put(i);
    for (uint32_t i = 0; i < 31; ++i) put(200 + 2 * i);
    EXPECT_EQ(127u, zs_range_list_get_total_num(&dm_->receiver.in_memory));
    EXPECT_EQ(0, fm().writes);
    put(300);  // 128: the whole blocks go, the scattered units stay
    EXPECT_EQ(32u, zs_range_list_get_total_num(&dm_->receiver.in_memory));
    EXPECT_EQ(96u, zs_range_list_get_total_num(&dm_->file.written));
    EXPECT_EQ(96u, zs_range_list_get_total_num(&dm_->file.verified)) << "verified from memory before writing";
    EXPECT_EQ(0, fm().reads) << "no block was read back";
}

// Units of two blocks arriving by turns (two sources) are hashed side by
// side while they arrive: the good block is verified from memory, the block
// with a unit the peer corrupted fails and leaves memory and the received
// list, and once it comes again intact it passes; nothing is read back from
// the file.
TEST_F(DataManager, BlocksArrivingByTurnsAreVerifiedFromMemory) {
    start("data.bin", 8ull * 1048576, true, 0);
    loop().run_all();
    ASSERT_EQ(32u, dm_->file.units_per_block);
    auto put = [&](uint32_t index, bool corrupt) {
        uint8_t* buf = nullptr;
        uint32_t blen = unit();
        ASSERT_EQ(0, dk_data_manager_alloc_buffer(dm_, &buf, &blen));
        std::memcpy(buf, content_.data() + static_cast<size_t>(index) * unit(), blen);
        if (corrupt) buf[100] ^= 0x5A;
        FakeRes* from = index / 32 == 1 ? &peer_ : &origin_;
        ASSERT_EQ(0, dk_data_manager_put_data(dm_, zs_range{index, 1}, &buf, blen, blen, as_res(from)));
        loop().run_all();
    };
    auto verified = [&](uint32_t block) { return dk_block_verify_is_block_verified(&dm_->file, block) != 0; };
    for (uint32_t k = 0; k < 32; ++k) {
        put(k, false);            // block 0
        put(32 + k, k == 20);     // block 1, one unit corrupted
    }
    EXPECT_TRUE(verified(0));
    EXPECT_FALSE(verified(1));
    const zs_range block1 = {32, 32};
    EXPECT_FALSE(zs_range_list_is_overlap(&dm_->file.received, &block1)) << "the bad block is fetched again";
    for (uint32_t k = 0; k < 32; ++k) {
        put(32 + k, false);       // block 1 again, now by turns with block 2
        put(64 + k, false);
    }
    EXPECT_TRUE(verified(1));
    EXPECT_TRUE(verified(2));
    for (uint32_t k = 0; k < 32; ++k) put(96 + k, false);  // block 3 alone, in order
    EXPECT_TRUE(verified(3));
    EXPECT_EQ(128u, zs_range_list_get_total_num(&dm_->file.verified));
    // Blocks 4..8 by turns past 128 units held with no block whole: all of
    // it is written, the bytes waiting for a partner hashed first, so the
    // blocks still pass from memory when their last units come.
    const int writes_before = fm().writes;
    for (uint32_t k = 0; k < 31; ++k)
        for (uint32_t block = 4; block < 9; ++block) put(block * 32 + k, false);
    EXPECT_GT(fm().writes, writes_before) << "the partial blocks were written";
    for (uint32_t block = 4; block < 9; ++block) put(block * 32 + 31, false);
    for (uint32_t block = 4; block < 9; ++block) EXPECT_TRUE(verified(block)) << block;
    EXPECT_EQ(0, fm().reads) << "no block was read back";
}

// A piece that ends block 0 and starts block 1 is written with block 0 (the
// block it starts in) while block 2 is still being fetched: block 1's first
// bytes are hashed before they leave memory, so block 1 passes from memory.
TEST_F(DataManager, APieceIntoTheNextBlockIsHashedBeforeItIsWritten) {
    start("data.bin", 8ull * 1048576, true, 0);
    loop().run_all();
    ASSERT_EQ(32u, dm_->file.units_per_block);
    auto put = [&](uint32_t index, uint32_t count) {
        uint8_t* buf = nullptr;
        uint32_t blen = count * unit();
        ASSERT_EQ(0, dk_data_manager_alloc_buffer(dm_, &buf, &blen));
        ASSERT_EQ(count * unit(), blen);
        std::memcpy(buf, content_.data() + static_cast<size_t>(index) * unit(), blen);
        ASSERT_EQ(0, dk_data_manager_put_data(dm_, zs_range{index, count}, &buf, blen, blen, as_res(&origin_)));
        loop().run_all();
    };
    for (uint32_t k = 0; k < 32; ++k) put(3 * 32 + k, 1);  // blocks 3 and 5 whole, held
    for (uint32_t k = 0; k < 32; ++k) put(5 * 32 + k, 1);
    for (uint32_t k = 0; k < 31; ++k) {                     // blocks 0 and 2 by turns
        put(k, 1);
        put(2 * 32 + k, 1);
    }
    EXPECT_EQ(0, fm().writes);
    put(31, 4);  // block 0's last unit and block 1's first three: whole blocks are written
    EXPECT_GT(fm().writes, 0);
    const zs_range head = {32, 1};
    EXPECT_FALSE(zs_range_list_is_overlap(&dm_->receiver.in_memory, &head)) << "the piece left memory";
    for (uint32_t k = 35; k < 64; ++k) put(k, 1);
    put(2 * 32 + 31, 1);
    for (uint32_t block = 0; block < 6; ++block) {
        if (block != 4) {
            EXPECT_TRUE(dk_block_verify_is_block_verified(&dm_->file, block)) << block;
        }
    }
    EXPECT_EQ(0, fm().reads) << "no block was read back";
}

// One source delivering in order: a whole block waits for the next block's
// first piece and the two are hashed side by side, so a block is verified
// when the next one is; a block the next piece does not pair with (it lies
// elsewhere) is hashed alone on that piece, and the bytes still waiting when
// 128 units are held are hashed before they are written. A corrupted block
// fails beside its partner, which passes. Nothing is read back from the file.
TEST_F(DataManager, InOrderBlocksArePairedByTwosAndVerifiedFromMemory) {
    start("data.bin", 8ull * 1048576, true, 0);
    loop().run_all();
    ASSERT_EQ(32u, dm_->file.units_per_block);
    const uint32_t piece = 4;
    // corrupt: from the peer (a peer's bad block is its own fault), one byte spoilt
    auto put = [&](uint32_t index, bool corrupt) {
        deliver_piece(index, piece, corrupt, corrupt && index % 32 == 8 ? static_cast<int>(piece * unit() - 1) : -1);
        loop().run_all();
    };
    const uint32_t skipped = 20 * 32 + 8;  // delivered out of turn below
    auto put_block = [&](uint32_t block, bool corrupt) {
        for (uint32_t k = 0; k < 32; k += piece)
            if (block * 32 + k != skipped) put(block * 32 + k, corrupt);
    };
    auto verified = [&](uint32_t block) { return dk_block_verify_is_block_verified(&dm_->file, block) != 0; };
    put_block(0, false);
    EXPECT_FALSE(verified(0)) << "the whole block waits for the next one";
    put(32, false);
    EXPECT_FALSE(verified(0)) << "paired with a block still coming";
    for (uint32_t k = 32 + piece; k < 64; k += piece) put(k, false);
    EXPECT_TRUE(verified(0));
    EXPECT_TRUE(verified(1));
    put_block(2, false);
    put_block(3, true);
    EXPECT_TRUE(verified(2));
    EXPECT_FALSE(verified(3));
    const zs_range block3 = {96, 32};
    EXPECT_FALSE(zs_range_list_is_overlap(&dm_->file.received, &block3)) << "the bad block is fetched again";
    EXPECT_EQ(0, fm().writes);
    put_block(3, false);  // 128 units held: block 3 is hashed alone, then written
    EXPECT_TRUE(verified(3));
    EXPECT_EQ(128u, zs_range_list_get_total_num(&dm_->file.written));
    put_block(4, false);
    EXPECT_FALSE(verified(4));
    put(skipped, false);
    EXPECT_TRUE(verified(4)) << "the next piece did not pair with it";
    for (uint32_t block = 5; block < 32; ++block) put_block(block, false);
    for (uint32_t block = 0; block < 32; ++block) EXPECT_TRUE(verified(block)) << block;
    EXPECT_EQ(0, fm().reads) << "no block was read back";
    loop().run_all();
    EXPECT_EQ(DK_DM_STATE_FINISHED, dm_->state);
    EXPECT_EQ(sha1(content_), sha1(read_back(final_path("data.bin"), 0, content_.size(), dm_->file.block_size)));
}

// The bulk download's settings: a piece is hashed from the loop once the
// receive returned (the pipe's next receive is under way meanwhile), and what
// is hashed goes to the file in batches of 8 units, long before 128 units are
// held. In order from one source, a block still waits for the next one to pair
// with, so at most a block, a batch and a piece are held; a block corrupted by
// the peer fails beside its partner and passes when it comes again; pieces
// delivered faster than the loop runs (more than the receiver defers at once)
// are hashed all the same. Nothing is read back from the file.
// The receiver's bulk settings for one test: pieces hashed from the loop,
// hashed batches of `hashed` units, the flush point at `flush` units.
struct BulkReceiverSettings {
    BulkReceiverSettings(int hashed, int flush) {
        zs_settings_init();
        set(1, hashed, flush);
    }
    ~BulkReceiverSettings() {
        set(0, 0, 128);
        zs_settings_uninit();
    }
    static void set(int in_loop, int hashed, int flush) {
        zs_settings_set_int("data_receiver.hash_in_loop", in_loop);
        zs_settings_set_int("data_receiver.hashed_flush_unit_num", hashed);
        zs_settings_set_int("data_receiver.max_flush_unit_num", flush);
        dk_data_receiver_read_settings();
    }
};

TEST_F(DataManager, PiecesHashedFromTheLoopAreWrittenAsSoonAsTheyAreHashed) {
    BulkReceiverSettings settings(8, 128);
    start("data.bin", 8ull * 1048576, true, 0);
    loop().run_all();
    ASSERT_EQ(32u, dm_->file.units_per_block);
    const uint32_t piece = 4;
    uint64_t most_held = 0;
    auto deliver = [&](uint32_t index, bool corrupt) {
        deliver_piece(index, piece, corrupt, corrupt && index % 32 == 8 ? 7 : -1);
    };
    auto put = [&](uint32_t index, bool corrupt) {
        deliver(index, corrupt);
        loop().run_all();
        most_held = std::max<uint64_t>(most_held, zs_range_list_get_total_num(&dm_->receiver.in_memory));
    };
    auto put_block = [&](uint32_t block, bool corrupt) {
        for (uint32_t k = 0; k < 32; k += piece) put(block * 32 + k, corrupt);
    };
    auto verified = [&](uint32_t block) { return dk_block_verify_is_block_verified(&dm_->file, block) != 0; };
    put_block(0, false);
    for (uint32_t k = 32; k < 60; k += piece) put(k, false);
    EXPECT_GT(fm().writes, 0) << "hashed pieces were written below the flush point";
    deliver(60, false);  // completes block 1, and with it block 0
    EXPECT_FALSE(verified(0)) << "hashed from the loop, not within the receive";
    loop().run_all();
    EXPECT_TRUE(verified(0));
    EXPECT_TRUE(verified(1));
    put_block(2, false);
    put_block(3, true);
    EXPECT_TRUE(verified(2));
    EXPECT_FALSE(verified(3));
    const zs_range block3 = {96, 32};
    EXPECT_FALSE(zs_range_list_is_overlap(&dm_->file.received, &block3)) << "the bad block is fetched again";
    put_block(3, false);
    for (uint32_t block = 4; block < 8; ++block) put_block(block, false);
    EXPECT_LE(most_held, 32u + 8u + piece) << "a waiting block, a batch and a piece";
    // Blocks 8..13 by turns, 48 pieces before the loop runs once.
    for (uint32_t k = 0; k < 32; k += piece)
        for (uint32_t block = 8; block < 14; ++block) deliver(block * 32 + k, false);
    loop().run_all();
    for (uint32_t block = 14; block < 32; ++block) put_block(block, false);
    for (uint32_t block = 0; block < 32; ++block) EXPECT_TRUE(verified(block)) << block;
    EXPECT_EQ(0, fm().reads) << "no block was read back";
    loop().run_all();
    EXPECT_EQ(DK_DM_STATE_FINISHED, dm_->state);
    EXPECT_EQ(sha1(content_), sha1(read_back(final_path("data.bin"), 0, content_.size(), dm_->file.block_size)));
}

// Whole blocks past the flush point arrive before the loop hashes any of
// their pieces: their records stay until they are hashed, so the blocks are
// verified from memory and none is read back from the file.
TEST_F(DataManager, NoRecordIsWrittenBeforeItsPieceIsHashed) {
    BulkReceiverSettings settings(8, 32);
    start("data.bin", 4ull * 1048576, true, 0);
    loop().run_all();
    ASSERT_EQ(32u, dm_->file.units_per_block);
    for (uint32_t index = 0; index < 64; index += 4) deliver_piece(index, 4, false);
    loop().run_all();
    EXPECT_NE(0, dk_block_verify_is_block_verified(&dm_->file, 0));
    EXPECT_NE(0, dk_block_verify_is_block_verified(&dm_->file, 1));
    for (uint32_t index = 64; index < 512; index += 4) {
        deliver_piece(index, 4, false);
        loop().run_all();
    }
    EXPECT_EQ(0, fm().reads) << "no block was read back";
    EXPECT_EQ(DK_DM_STATE_FINISHED, dm_->state);
    EXPECT_EQ(sha1(content_), sha1(read_back(final_path("data.bin"), 0, content_.size(), dm_->file.block_size)));
}

TEST_F(DataManager, WithoutASizeEverythingIsWrittenAtOnce) {
    ASSERT_EQ(0, dk_data_manager_set_names(dm_, "x.bin", dir_.path.c_str(), nullptr, nullptr));
    int writes = fm().writes;
    uint8_t* buf = nullptr;
    uint32_t blen = unit();
    ASSERT_EQ(0, dk_data_manager_alloc_buffer(dm_, &buf, &blen));
    ASSERT_EQ(0, dk_data_manager_put_data(dm_, zs_range{3, 1}, &buf, blen, blen, as_res(&origin_)));
    loop().run_all();
    EXPECT_EQ(writes + 1, fm().writes);
    EXPECT_EQ(1, dk_data_manager_is_range_written(dm_, zs_range{3, 1}));
}

TEST_F(DataManager, VodWindowsAndTheWaitingState) {
    start("clip.mp4", 40ull * 8192 * 256, false, 0);  // 10,240 units
    zs_range_list ranges, out;
    zs_range_list_init(&ranges);
    zs_range_list_init(&out);
    zs_range r = {1000, 10};
    zs_range_list_add_range(&ranges, &r, nullptr, nullptr);
    dk_data_manager_set_vod_ranges(dm_, &ranges);
    EXPECT_EQ(0, dk_data_manager_ranges_to_download(dm_, &out));
    ASSERT_NE(nullptr, out.first);
    EXPECT_EQ(1010u, out.first->index);
    EXPECT_EQ(256u, out.first->num);
    // The first window arrives: the next one is twice as long.
    for (uint32_t i = 1010; i < 1266; i += 4) {
        uint8_t* buf = nullptr;
        uint32_t blen = 4 * unit();
        ASSERT_EQ(0, dk_data_manager_alloc_buffer(dm_, &buf, &blen));
        ASSERT_EQ(0, dk_data_manager_put_data(dm_, zs_range{i, 4}, &buf, blen, blen, as_res(&origin_)));
        loop().run_all();
    }
    EXPECT_EQ(1, dk_data_manager_ranges_to_download(dm_, &out));
    EXPECT_EQ(1266u, out.first->index);
    EXPECT_EQ(512u, out.first->num);
    zs_range_list_clear(&ranges);
    zs_range_list_clear(&out);

    Feeder feed;
    feed.content = &content_;
    feed.choose = [&](uint32_t) { return &origin_; };
    feed.run(dm_);
    EXPECT_EQ(DK_DM_STATE_VOD_COMPLETE, dm_->state);
    dk_data_manager_retry(dm_);
    EXPECT_EQ(DK_DM_STATE_VOD_COMPLETE, dm_->state) << "waits while the range mode is on";
    dk_data_manager_set_vod_range_mode(dm_, 0);
    dk_data_manager_retry(dm_);
    loop().run_all();
    EXPECT_EQ(DK_DM_STATE_FINISHED, dm_->state);
}

TEST_F(DataManager, ARecheckReadErrorBecomesTheState) {
    start("data.bin", 1048576, false, 0);
    DK_DATA_IO io = fake_io();
    io.read = [](DK_FM_FILE* file, DK_RANGE_DATA_BUFFER* rec, dk_fm_read_callback cb, void* user) {
        loop().queue.push_back([=] { cb(file, user, rec, 5, 0); });
        return 0;
    };
    dk_data_set_io(&io);
    // Block 0 is written before it is whole, so it must be read back.
    for (uint32_t i = 0; i < 31; ++i) {
        uint8_t* buf = nullptr;
        uint32_t blen = unit();
        ASSERT_EQ(0, dk_data_manager_alloc_buffer(dm_, &buf, &blen));
        ASSERT_EQ(0, dk_data_manager_put_data(dm_, zs_range{i, 1}, &buf, blen, blen, as_res(&origin_)));
    }
    dk_data_receiver_write_policy(&dm_->receiver, 1);
    loop().run_all();
    uint8_t* buf = nullptr;
    uint32_t blen = unit();
    ASSERT_EQ(0, dk_data_manager_alloc_buffer(dm_, &buf, &blen));
    ASSERT_EQ(0, dk_data_manager_put_data(dm_, zs_range{31, 1}, &buf, blen, blen, as_res(&origin_)));
    dk_data_receiver_write_policy(&dm_->receiver, 1);
    loop().run_all();
    EXPECT_EQ(5u, dm_->state);
    DK_DATA_IO back = fake_io();
    dk_data_set_io(&back);
}

// An open that fails: a full disk (the free-space check, or a growth write
// the device refused) is state 112, any other failure state 107.
int g_open_result = 0;
dk_fm_open_callback g_open_callback = nullptr;
int failing_open(const char* name, const char* dir, uint64_t size, void* owner, dk_fm_open_callback cb,
                 DK_FM_FILE** out, uint32_t mode) {
    g_open_callback = cb;
    return fm_open(name, dir, size, owner,
                   [](DK_FM_FILE* f, void* o, int r) { g_open_callback(f, o, r != 0 ? r : g_open_result); }, out,
                   mode);
}

class DataManagerOpen : public DataManager, public ::testing::WithParamInterface<std::pair<int, uint32_t>> {};

TEST_P(DataManagerOpen, AFailedOpenBecomesTheState) {
    start("data.bin", 1048576, false, 0);
    g_open_result = GetParam().first;
    DK_DATA_IO io = fake_io();
    io.open = failing_open;
    dk_data_set_io(&io);
    uint8_t* buf = nullptr;
    uint32_t blen = unit();
    ASSERT_EQ(0, dk_data_manager_alloc_buffer(dm_, &buf, &blen));
    ASSERT_EQ(0, dk_data_manager_put_data(dm_, zs_range{0, 1}, &buf, blen, blen, as_res(&origin_)));
    dk_data_receiver_write_policy(&dm_->receiver, 1);
    loop().run_all();
    EXPECT_EQ(GetParam().second, dm_->state);
    DK_DATA_IO back = fake_io();
    dk_data_set_io(&back);
}

INSTANTIATE_TEST_SUITE_P(Codes, DataManagerOpen,
                         ::testing::Values(std::make_pair(static_cast<int>(ZS_ERR_NO_SPACE), 112u),
                                           std::make_pair(ENOSPC, 112u), std::make_pair(EIO, 107u)));

}  // namespace
