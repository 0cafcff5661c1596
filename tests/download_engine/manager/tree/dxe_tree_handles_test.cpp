// The first trees opened in a process: handles from 0x80000001, node ids
// from 2, and the bytes of a new file. A file of its own, so that no other
// test opens a tree first in the same process.
#include <strings.h>

#include <algorithm>
#include <cctype>

#include "tree_store_harness.h"

TEST_F(TreeStoreTest, FirstHandlesNodeIdsAndTheNewFile) {
    std::string file = path();
    ASSERT_EQ(0, dxe_tree_file_create(file.c_str()));
    EXPECT_TRUE(same_bytes(expected("new"), read(file)));
    EXPECT_EQ(77u, read(file).size());

    int32_t first = open(file);
    EXPECT_EQ(0x80000001u, static_cast<uint32_t>(first));
    EXPECT_TRUE(same_bytes(expected("opened"), masked(read(file))));
    EXPECT_EQ(2u, create(first, first, "a", "x"));
    EXPECT_EQ(2u, u32_at(read(file), 8));

    int32_t second = open(path("other.dat"));
    EXPECT_EQ(0x80000002u, static_cast<uint32_t>(second));
    std::string upper = file;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(first, open(upper));

    EXPECT_EQ(0, em_tree_close(first));
    EXPECT_EQ(std::vector<uint32_t>{2}, children(first, first));  // still open: one more close
    EXPECT_EQ(0, em_tree_close(first));
    EXPECT_EQ(DXE_ERR_NO_SUCH_TREE, em_tree_close(first));
    EXPECT_EQ(0, em_tree_close(second));

    // A file opened again after its last close gets a new handle.
    int32_t again = open(file);
    EXPECT_EQ(0x80000003u, static_cast<uint32_t>(again));
    EXPECT_EQ(std::vector<uint32_t>{2}, children(again, again));
    EXPECT_EQ(3u, create(again, again, "b", ""));
}
