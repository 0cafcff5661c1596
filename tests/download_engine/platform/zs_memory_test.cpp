#include "platform/zs_memory.h"

#include "platform/zs_urgent_log.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPage = 4096;

// Class indices of the arena: 4 << i bytes up to class 10 (4,096 bytes).
enum { C4 = 0, C8 = 1, C16 = 2, C32 = 3, C4096 = 10 };

// One arena of its own per test, built from (class, count) pairs.
class Arena : public ::testing::Test {
protected:
    void TearDown() override {
        if (arena_) {
            EXPECT_EQ(0, zs_mpool_destroy(arena_));
        }
    }

    void create(uint32_t pages, std::initializer_list<std::pair<uint32_t, uint16_t>> classes,
                uint32_t class_count = 14) {
        std::vector<uint16_t> counts(class_count, 0);
        for (auto [index, count] : classes) counts[index] = count;
        pages_ = pages;
        ASSERT_EQ(0, zs_mpool_create(pages, class_count, counts.data(), &arena_));
    }

    void* alloc(uint32_t size) {
        void* block = nullptr;
        EXPECT_EQ(0, zs_mpool_alloc(arena_, size, &block));
        EXPECT_NE(nullptr, block);
        if (block) std::memset(block, 0xA5, size);  // the block must be writable in full
        return block;
    }

    void release(void* block) { EXPECT_EQ(0, zs_mpool_free(arena_, block)); }

    bool in_arena(void* block) const {
        auto* at = static_cast<uint8_t*>(block);
        auto* base = reinterpret_cast<uint8_t*>(arena_);
        return at >= base && at < base + uint64_t{pages_} * kPage;
    }

    // Frees a block of one size and asks for another: the freed block comes
    // back exactly when both sizes share a class.
    bool same_class(uint32_t first, uint32_t second) {
        void* block = alloc(first);
        release(block);
        void* again = alloc(second);
        release(again);
        return again == block;
    }

    zs_mpool* arena_ = nullptr;
    uint32_t pages_ = 0;
};

TEST_F(Arena, RequestsGoToTheSmallestFittingClass) {
    create(64, {{C4, 1024}, {C8, 512}, {C16, 256}, {9, 2}, {C4096, 2}});
    EXPECT_TRUE(same_class(1, 4));
    EXPECT_FALSE(same_class(4, 5));
    EXPECT_TRUE(same_class(5, 8));
    EXPECT_FALSE(same_class(8, 9));
    EXPECT_TRUE(same_class(4095, 2049));
    EXPECT_FALSE(same_class(2048, 2049));

    void* block = alloc(4095);
    EXPECT_TRUE(in_arena(block));
    release(block);
    block = alloc(4096);
    EXPECT_FALSE(in_arena(block));
    release(block);

    void* none = &none;
    EXPECT_EQ(0, zs_mpool_alloc(arena_, 0, &none));
    EXPECT_EQ(nullptr, none);
}

TEST_F(Arena, BlocksAreAlignedAndDistinct) {
    create(64, {{C4, 1024}, {C8, 512}, {C32, 128}, {C4096, 2}, {11, 1}});
    std::vector<void*> blocks;
    for (uint32_t size : {1u, 3u, 8u, 24u, 32u, 33u, 100u, 3000u}) {
        for (int i = 0; i < 3; ++i) blocks.push_back(alloc(size));
        uintptr_t alignment = size >= 16 ? 16 : size > 4 ? 8 : 4;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(blocks.back()) % alignment) << size;
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t j = i + 1; j < blocks.size(); ++j) EXPECT_NE(blocks[i], blocks[j]);
    for (void* block : blocks) release(block);
}

TEST_F(Arena, EmptySmallClassBorrowsALargerBlockAndGivesItBack) {
    create(16, {{C16, 256}, {C4096, 1}});
    std::vector<void*> small;
    for (int i = 0; i < 256; ++i) small.push_back(alloc(16));
    void* borrowed = alloc(16);
    void* other = alloc(4000);  // the only 4,096-byte block is taken
    EXPECT_NE(borrowed, other);
    release(other);
    release(borrowed);
    void* large = alloc(4000);
    EXPECT_EQ(borrowed, large);
    release(large);
    for (void* block : small) release(block);
    EXPECT_EQ(small.back(), alloc(16));  // freed small blocks return to their own class
}

TEST_F(Arena, CarvePointerMovesBackForTheNewestBlock) {
    create(8, {}, 11);
    void* first = alloc(100);
    void* second = alloc(100);
    EXPECT_TRUE(in_arena(first));
    EXPECT_GT(second, first);
    release(second);
    EXPECT_EQ(second, alloc(120));  // same class, same space
    release(first);                 // not the newest: kept on its class's list
    EXPECT_EQ(first, alloc(100));
}

TEST_F(Arena, ExhaustedArenaFallsBackToTheSystem) {
    create(2, {}, 11);
    std::vector<void*> blocks;
    bool reached_system = false;
    for (int i = 0; i < 100 && !reached_system; ++i) {
        blocks.push_back(alloc(256));
        reached_system = !in_arena(blocks.back());
    }
    EXPECT_TRUE(reached_system);
    for (void* block : blocks) release(block);
}

TEST(ArenaCreate, RefusesBadShapes) {
    zs_mpool* arena = reinterpret_cast<zs_mpool*>(1);
    std::vector<uint16_t> counts(14, 0);
    EXPECT_EQ(1028, zs_mpool_create(1, 14, counts.data(), &arena));
    EXPECT_EQ(nullptr, arena);
    counts[C32] = 64;  // 2,048 bytes: less than a page
    EXPECT_EQ(1027, zs_mpool_create(16, 14, counts.data(), &arena));
    counts[C32] = 0;
    counts[C4096] = 2;  // two 4,096-byte items and their headers do not fit one item page
    EXPECT_EQ(1025, zs_mpool_create(2, 14, counts.data(), &arena));
    std::vector<uint16_t> too_many(2000, 0);
    EXPECT_EQ(1025, zs_mpool_create(16, 2000, too_many.data(), &arena));
}

TEST(ProcessMemory, WorksWithoutTheArena) {
    void* block = nullptr;
    ASSERT_EQ(0, zs_malloc(100, &block));
    ASSERT_NE(nullptr, block);
    std::memset(block, 0, 100);
    EXPECT_EQ(0, zs_free(block));
    EXPECT_EQ(0, zs_free(nullptr));
}

TEST(ProcessMemory, DefaultArenaServesAndFreesEveryKind) {
    ASSERT_EQ(0, zs_memory_init());
    EXPECT_EQ(3672, zs_memory_init());
    std::vector<void*> blocks;
    for (uint32_t size : {1u, 16u, 100u, 4095u, 4096u, 20000u, 70000u}) {
        void* block = nullptr;
        ASSERT_EQ(0, zs_malloc(size, &block));
        std::memset(block, 1, size);
        blocks.push_back(block);
    }
    for (void* block : blocks) EXPECT_EQ(0, zs_free(block));
    EXPECT_EQ(0, zs_memory_uninit());
}

// The region must be unmapped with the size it was mapped with: whatever is
// mapped right behind a small arena survives zs_memory_uninit.
TEST(ProcessMemory, UninitUnmapsOnlyTheArena) {
    const uint32_t pages = 4;
    std::vector<uint16_t> counts(11, 0);
    ASSERT_EQ(0, zs_memory_init_ex(pages, 11, counts.data()));
    void* carved = nullptr;
    ASSERT_EQ(0, zs_malloc(8, &carved));
    // With no preset classes the first carved block sits right after the
    // header page.
    auto* region = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(carved) / kPage * kPage) - kPage;
    uint8_t* behind = region + pages * kPage;
    unsigned char resident;
    bool mapped_before = mincore(behind, kPage, &resident) == 0;
    EXPECT_EQ(0, zs_free(carved));
    EXPECT_EQ(0, zs_memory_uninit());
    EXPECT_NE(0, mincore(region, kPage, &resident)) << "the arena is still mapped";
    if (!mapped_before) GTEST_SKIP() << "nothing is mapped behind the arena";
    EXPECT_EQ(0, mincore(behind, kPage, &resident)) << "the mapping behind the arena was unmapped";
}

class Slab : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint16_t> counts(11, 0);
        counts[C16] = 256;
        ASSERT_EQ(0, zs_memory_init_ex(16, 11, counts.data()));
    }
    void TearDown() override { EXPECT_EQ(0, zs_memory_uninit()); }
};

TEST_F(Slab, DrySlabServesFromTheArenaAndFreesBackThere) {
    zs_slab* slab = nullptr;
    ASSERT_EQ(0, zs_create_slab(16, 4, 0, &slab));
    void* items[4];
    for (void*& item : items) {
        ASSERT_EQ(0, zs_slab_alloc(slab, &item));
        std::memset(item, 0xEE, 16);
    }
    void* spill = nullptr;
    ASSERT_EQ(0, zs_slab_alloc(slab, &spill));
    for (void* item : items) EXPECT_NE(spill, item);
    EXPECT_EQ(0, zs_slab_free(slab, spill));
    void* from_arena = nullptr;
    ASSERT_EQ(0, zs_malloc(16, &from_arena));
    EXPECT_EQ(spill, from_arena);  // the spilled item went back to the arena
    EXPECT_EQ(0, zs_free(from_arena));

    EXPECT_EQ(0, zs_slab_free(slab, items[2]));
    void* again = nullptr;
    ASSERT_EQ(0, zs_slab_alloc(slab, &again));
    EXPECT_EQ(items[2], again);
    for (void* item : items) EXPECT_EQ(0, zs_slab_free(slab, item));
    EXPECT_EQ(0, zs_destroy_slab(slab));
}

TEST_F(Slab, LargeItemsSpillToTheSystem) {
    zs_slab* slab = nullptr;
    ASSERT_EQ(0, zs_create_slab(46687, 1, 0, &slab));
    void* first = nullptr;
    void* spill = nullptr;
    ASSERT_EQ(0, zs_slab_alloc(slab, &first));
    ASSERT_EQ(0, zs_slab_alloc(slab, &spill));
    std::memset(first, 1, 46687);
    std::memset(spill, 2, 46687);
    EXPECT_EQ(0, zs_slab_free(slab, spill));
    EXPECT_EQ(0, zs_slab_free(slab, first));
    EXPECT_EQ(0, zs_destroy_slab(slab));
}

// A slab of large items costs memory only for the items in use: the pages of
// items never handed out stay untouched (the reserved slabs are 14 MB).
TEST_F(Slab, ItemsNeverHandedOutStayUntouched) {
    constexpr uint32_t kItems = 256;
    zs_slab* slab = nullptr;
    ASSERT_EQ(0, zs_create_slab(46687, kItems, 0, &slab));
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(0, zs_slab_alloc(slab, &first));
    ASSERT_EQ(0, zs_slab_alloc(slab, &second));
    const uintptr_t stride = reinterpret_cast<uintptr_t>(second) - reinterpret_cast<uintptr_t>(first);
    ASSERT_GE(stride, 46687u);
    // The page of each later item's first byte.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uint32_t touched = 0;
    for (uint32_t k = 2; k < kItems; ++k) {
        const uintptr_t at = (reinterpret_cast<uintptr_t>(first) + k * stride) & ~(page - 1);
        unsigned char resident = 0;
        ASSERT_EQ(0, mincore(reinterpret_cast<void*>(at), page, &resident));
        touched += resident & 1;
    }
    EXPECT_LT(touched, kItems / 8) << touched << " of " << kItems - 2 << " unused items resident";
    // Freed items come back first, then the untouched ones in order.
    EXPECT_EQ(0, zs_slab_free(slab, second));
    void* again = nullptr;
    ASSERT_EQ(0, zs_slab_alloc(slab, &again));
    EXPECT_EQ(second, again);
    void* third = nullptr;
    ASSERT_EQ(0, zs_slab_alloc(slab, &third));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) + 2 * stride, reinterpret_cast<uintptr_t>(third));
    EXPECT_EQ(0, zs_slab_free(slab, third));
    EXPECT_EQ(0, zs_slab_free(slab, again));
    EXPECT_EQ(0, zs_slab_free(slab, first));
    EXPECT_EQ(0, zs_destroy_slab(slab));
}

TEST_F(Slab, ReservedSlabsComeAndGo) {
    EXPECT_EQ(0, zs_init_reserved_slabs());
    EXPECT_EQ(0, zs_init_reserved_slabs());
    EXPECT_EQ(0, zs_uninit_reserved_slabs());
    EXPECT_EQ(0, zs_uninit_reserved_slabs());
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CriticalError, RegisterKeepsTheCodeAndLogsIt) {
    char directory[] = "/tmp/zs_memory_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(directory));
    std::string path = std::string(directory) + "/" + ZS_URGENT_FILE_NAME;
    ASSERT_EQ(0, zs_set_urgent_file_path((std::string(directory) + "/config").c_str()));

    EXPECT_EQ(0, get_critical_error());
    EXPECT_EQ(0, set_critical_error(0));
    EXPECT_EQ("", read_text(path));  // nothing is logged while no error is set

    EXPECT_EQ(0, set_critical_error(1029));
    std::string after_set = read_text(path);
    EXPECT_NE(std::string::npos, after_set.find("set_critical_error:1029 ZS_ERR_NO_CALLBACK_CRITICAL\n"));
    EXPECT_NE(std::string::npos, after_set.find("print_strace start"));
    EXPECT_EQ(std::string::npos, after_set.find("CRITICAL ERROR!!"));
    EXPECT_EQ(1029, get_critical_error());
    EXPECT_NE(std::string::npos, read_text(path).find("CRITICAL ERROR!! get_critical_error:1029 ZS_ERR_NO_CALLBACK_CRITICAL\n"));

    EXPECT_EQ(0, set_critical_error(0));
    EXPECT_EQ(0, get_critical_error());
    std::remove(path.c_str());
    rmdir(directory);
}

}  // namespace
