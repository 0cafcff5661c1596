// A block map is read back from disk, where anyone may have written it: its
// size and its stored name are checked before the file info takes them. A map
// that fails is damaged: the data file stays, nothing in it counts as proven.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/data/dk_block_map.h"
#include "kernel/data/dk_file_info.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"

namespace fs = std::filesystem;

namespace {

class RangePools : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_EQ(0, zs_range_create_pools());
        ASSERT_EQ(0, zs_settings_init());
    }
};
const auto* const kPools = ::testing::AddGlobalTestEnvironment(new RangePools);

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::string fixture(const char* name) { return std::string(VOD_TEST_DATA_DIR) + "/" + name; }

// Peak resident set of this process so far, in bytes.
uint64_t peak_rss() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

class UntrustedBlockMap : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dk_map_trust_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        root_ = tmpl;
        dir_ = root_ + "/task/";
        fs::create_directories(dir_);
        dk_file_info_init(&fi_, nullptr);
    }
    void TearDown() override {
        dk_file_info_uninit(&fi_);
        fs::remove_all(root_);
    }
    // A data file "movie.mp4.rw" of 1,000,000 bytes beside its map.
    std::string place(const std::vector<uint8_t>& map) {
        const std::string cfg = dir_ + "movie.mp4.rw.cfg";
        write_bytes(cfg, map);
        write_bytes(dir_ + "movie.mp4.rw", std::vector<uint8_t>(1000000, 0x5A));
        return cfg;
    }
    // Continues from the map and expects it treated as damaged.
    void expect_damaged(const std::string& cfg) {
        EXPECT_EQ(0, dk_file_info_load_cfg(&fi_, cfg.c_str()));
        dk_file_info_uninit(&fi_);
        dk_file_info_init(&fi_, nullptr);
        ASSERT_EQ(0, dk_file_info_continue(&fi_, cfg.c_str()));
        EXPECT_TRUE(fs::exists(dir_ + "movie.mp4.rw"));
        EXPECT_STREQ("movie.mp4.rw", fi_.name);
        EXPECT_EQ(dir_, fi_.path);
        EXPECT_EQ(0u, fi_.file_size);
        EXPECT_EQ(0u, zs_range_list_size(&fi_.written));
        EXPECT_EQ(0u, zs_range_list_size(&fi_.verified));
    }
    std::string root_, dir_;
    DK_FILE_INFO fi_;
};

TEST_F(UntrustedBlockMap, AMapClaiming450TerabytesIsDamagedAndCostsNoMemory) {
    const std::vector<uint8_t> map = read_bytes(fixture("block_map_v7_450tb.bin"));
    ASSERT_EQ(77u, map.size());
    const uint64_t before = peak_rss();
    expect_damaged(place(map));
    // Taken at its word the map would size a hash list of about 4 GB.
    EXPECT_LT(peak_rss() - before, 64u << 20);
}

TEST_F(UntrustedBlockMap, TheSizeBoundComesFromTheSettings) {
    // 1 GiB: a map of 1,000,000 bytes passes, one of 2 GiB is damaged.
    ASSERT_EQ(0, zs_settings_set_int(DK_FILE_SIZE_MAX_KEY, 1));
    const std::string cfg = place(read_bytes(fixture("block_map_v7_plain.bin")));
    EXPECT_EQ(1, dk_file_info_load_cfg(&fi_, cfg.c_str()));
    EXPECT_EQ(1000000u, fi_.file_size);
    EXPECT_EQ(DK_ERR_FILE_TOO_BIG, dk_file_info_set_file_size(&fi_, 2ull << 30));
    EXPECT_EQ(1000000u, fi_.file_size);  // a refused size changes nothing
    ASSERT_EQ(0, zs_settings_set_int(DK_FILE_SIZE_MAX_KEY, DK_FILE_SIZE_MAX_GIB));
    EXPECT_EQ(4ull << 40, dk_file_size_limit());
}

// The stored name becomes the data file's name; only the map's own file name
// without ".cfg" is taken, as the map is saved under that name.
TEST_F(UntrustedBlockMap, AMapNamingAnotherFileIsDamaged) {
    DK_BLOCK_MAP good{};
    ASSERT_EQ(0, dk_block_map_load(fixture("block_map_v7_plain.bin").c_str(), &good));
    const struct {
        const char* name;
        bool taken;
    } rows[] = {
        {"movie.mp4.rw", true},        {"movie.mp4", false},
        {"../escaped.mp4.rw", false},  {"../movie.mp4.rw", false},
        {"sub/movie.mp4.rw", false},   {"movie.mp4.rw\r\n", false},
        {"other.mp4.rw", false},       {"..", false},
        {".", false},                  {"movie.mp4.rw.rw", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dk_file_info_uninit(&fi_);
        dk_file_info_init(&fi_, nullptr);
        DK_BLOCK_MAP m = good;
        m.name_len = static_cast<uint32_t>(std::strlen(row.name));
        std::memcpy(m.name, row.name, m.name_len + 1);
        const std::string cfg = place({});
        ASSERT_EQ(0, dk_block_map_save(cfg.c_str(), &m));
        if (!row.taken) {
            expect_damaged(cfg);
            continue;
        }
        ASSERT_EQ(1, dk_file_info_load_cfg(&fi_, cfg.c_str()));
        EXPECT_STREQ(row.name, fi_.name);
        EXPECT_EQ(1000000u, fi_.file_size);
    }
    dk_block_map_free(&good);
}

TEST_F(UntrustedBlockMap, AContinuedFileNamedOutsideItsFolderStaysInside) {
    DK_BLOCK_MAP m{};
    ASSERT_EQ(0, dk_block_map_load(fixture("block_map_v7_plain.bin").c_str(), &m));
    const char* escape = "../escaped.mp4.rw";
    m.name_len = static_cast<uint32_t>(std::strlen(escape));
    std::memcpy(m.name, escape, m.name_len + 1);
    const std::string cfg = place({});
    ASSERT_EQ(0, dk_block_map_save(cfg.c_str(), &m));
    dk_block_map_free(&m);

    ASSERT_EQ(0, dk_file_info_continue(&fi_, cfg.c_str()));
    fi_.temp_suffix = 1;
    ASSERT_EQ(0, dk_file_info_finish_rename(&fi_));
    EXPECT_TRUE(fs::exists(dir_ + "movie.mp4"));
    std::vector<std::string> outside;
    for (const auto& entry : fs::directory_iterator(root_)) outside.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"task"}, outside);
}

}  // namespace
