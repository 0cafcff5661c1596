// Content ids and gcids of downloaded files against an independent writer
// (data/make_dataside_ids.py, Python's hashlib), and the sample ranges.
#include "kernel/data/dk_block_verify.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "download_engine/kernel/dataside_harness.h"
#include "platform/zs_id.h"

using namespace dataside;

namespace {

// One row of dataside_ids.txt, with its fields in column order; both ids are hex text.
struct IdCase {
    uint64_t size;
    uint32_t block_size;
    std::string cid, gcid;
};

// Reading stops at the end of the file or at the first row that does not parse. A file that cannot
// be opened gives an empty vector, which the caller's check on the number of cases catches.
std::vector<IdCase> load_cases() {
    std::vector<IdCase> out;
    std::ifstream in(std::string(VOD_TEST_DATA_DIR) + "/dataside_ids.txt");
    IdCase c;
    while (in >> c.size >> c.block_size >> c.cid >> c.gcid) out.push_back(c);
    return out;
}

// 20 bytes make 40 hex digits, and the 41st char holds the terminator.
std::string hex(const uint8_t id[20]) {
    char text[41];
    zs_cid2hex(id, text);
    return text;
}

TEST(BlockVerify, CidAndGcidOfDownloadedFilesMatchHashlib) {
    ASSERT_EQ(0, zs_range_create_pools());
    ASSERT_EQ(0, dk_data_manager_module_init());
    DK_DATA_IO io = fake_io();
    dk_data_set_io(&io);
    // Static because the manager keeps a pointer to the hooks rather than a copy.
    static DK_DATA_MANAGER_HOOKS hooks;
    hooks = fake_hooks();
    auto cases = load_cases();
    ASSERT_EQ(6u, cases.size());
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        FakeRes origin;
        auto content = make_content(c.size, 7);
        auto* dm = new DK_DATA_MANAGER;
        dk_data_manager_init(dm, nullptr, &hooks);
        dk_data_manager_set_origin_resource(dm, as_res(&origin));
        ASSERT_EQ(0, dk_data_manager_set_names(dm, "f.bin", dir.path.c_str(), nullptr, nullptr));
        ASSERT_EQ(0, dk_data_manager_set_file_size(dm, c.size));
        // The gcid is the SHA-1 of the blocks' digests, so it can match the data file only if the
        // manager cuts the file into blocks of the same size.
        EXPECT_EQ(c.block_size, dk_data_manager_get_block_size(dm));
        Feeder feed;
        feed.content = &content;
        feed.choose = [&](uint32_t) { return &origin; };
        feed.run(dm);
        EXPECT_EQ(DK_DM_STATE_FINISHED, dm->state);
        uint8_t id[20];
        ASSERT_EQ(1, dk_data_manager_get_cid(dm, id));
        EXPECT_EQ(c.cid, hex(id));
        ASSERT_EQ(1, dk_data_manager_get_gcid(dm, id));
        EXPECT_EQ(c.gcid, hex(id));
        dk_data_manager_stop(dm);
        // Callbacks still queued in the loop may refer to dm, so they run before it is deleted.
        loop().run_all();
        delete dm;
    }
    dk_data_manager_module_uninit();
}

TEST(BlockVerify, SampleRangesCoverTheHashedBytes) {
    ASSERT_EQ(0, zs_range_create_pools());
    const uint32_t u = unit();
    zs_range_list list;
    zs_range_list_init(&list);
    // 61440 is three samples of 20480 bytes, so up to this size the whole file is one range, its
    // last unit counted even if partly filled: 8 units of 8192 bytes.
    dk_block_verify_cid_sample_ranges(61440, &list);
    ASSERT_EQ(1u, zs_range_list_size(&list));
    EXPECT_EQ(0u, list.first->index);
    EXPECT_EQ((61440 + u - 1) / u, list.first->num);
    // One byte more and the samples are taken apart, at 0, 20480 and 40961. Ranges are whole
    // units, so neighbouring samples can share one; hence the test for inclusion, not equality.
    const uint64_t size = 61441;
    dk_block_verify_cid_sample_ranges(size, &list);
    for (uint64_t off : {uint64_t{0}, size / 3, size - 20480}) {
        zs_range r;
        zs_pos_length_to_range(&r, off, 20480, size);
        EXPECT_TRUE(zs_range_list_is_include_range(&list, &r)) << off;
    }
    zs_range_list_clear(&list);
}

TEST(BlockVerify, InMemoryBlocksAgainstTheHashList) {
    ASSERT_EQ(0, zs_range_create_pools());
    ASSERT_EQ(0, dk_data_buffer_init());
    DK_FILE_INFO fi;
    dk_file_info_init(&fi, nullptr);
    const uint64_t size = 300000;  // two blocks, the second of 37,856 bytes
    auto content = make_content(size, 1);
    ASSERT_EQ(0, dk_file_info_set_file_size(&fi, size));
    zs_list records;
    zs_list_init(&records);
    const uint32_t u = unit();
    std::vector<DK_RANGE_DATA_BUFFER> recs;
    // Only block 1 gets records: four full units and a last one of 5088 bytes.
    for (uint64_t pos = 262144; pos < size; pos += u) {
        DK_RANGE_DATA_BUFFER r{};
        r.range = {static_cast<uint32_t>(pos / u), 1};
        r.data_length = static_cast<uint32_t>(std::min<uint64_t>(u, size - pos));
        r.buffer_length = u;
        // The records point into content, so the byte flipped further down reaches them without
        // rebuilding.
        r.buffer = content.data() + pos;
        recs.push_back(r);
    }
    // The list holds pointers into recs, so it is filled only once recs has stopped growing and
    // can no longer move its elements.
    for (auto& r : recs) zs_list_push(&records, &r);
    EXPECT_EQ(DK_ERR_BLOCK_INDEX, dk_block_verify_verify_block_in_memory(&fi, 2, &records, 0));
    // Block 0 exists, unlike block 2 above, but none of its units are among the records.
    EXPECT_EQ(DK_ERR_BLOCK_NOT_IN_MEMORY, dk_block_verify_verify_block_in_memory(&fi, 0, &records, 0));
    ASSERT_EQ(0, dk_block_verify_verify_block_in_memory(&fi, 1, &records, 0));  // no hash list: stored
    // Copied out, as setting a hash list below replaces the file's block hashes.
    std::vector<uint8_t> stored(fi.block_hashes + 20, fi.block_hashes + 40);
    EXPECT_EQ(1, dk_block_verify_is_block_verified(&fi, 1));
    std::vector<uint8_t> list(40, 0);
    std::memcpy(list.data() + 20, stored.data(), 20);
    ASSERT_EQ(0, dk_block_verify_set_block_hashes(&fi, size, 1, list.data(), 2, 262144));
    EXPECT_EQ(0, dk_block_verify_is_block_verified(&fi, 1)) << "a new hash list clears the bitmap";
    EXPECT_EQ(0, dk_block_verify_verify_block_in_memory(&fi, 1, &records, 0));
    content[262144 + 5] ^= 1;
    EXPECT_EQ(DK_ERR_BLOCK_DIGEST, dk_block_verify_verify_block_in_memory(&fi, 1, &records, 0));
    zs_list_clear(&records);
    dk_file_info_uninit(&fi);
    dk_data_buffer_uninit();
}

}  // namespace
