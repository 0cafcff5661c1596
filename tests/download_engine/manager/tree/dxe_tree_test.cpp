// The tree store against files of the independent writer: the records it
// writes, what it reads back, data changes in place and moved, deletion,
// buffers, recovery from damage, the legacy format, backups, idle closing
// and compaction.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>

#include "tree_store_harness.h"

namespace {

const std::vector<uint32_t> kThree = {2, 3, 4};

// Writes bytes at offset of file, as damage from outside would.
void overwrite(const std::string& file, size_t offset, const std::string& bytes) {
    int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), pwrite(fd, bytes.data(), bytes.size(), offset));
    ::close(fd);
}

}  // namespace

TEST_F(TreeStoreTest, WritesTheRecordsOfTheIndependentWriterAndReadsThemBack) {
    std::string file = path();
    int32_t tree = open(file);
    EXPECT_EQ(2u, create(tree, tree, "first", "alpha"));
    EXPECT_EQ(3u, create(tree, static_cast<uint32_t>(tree), "second", "beta-beta"));
    EXPECT_EQ(4u, create(tree, 0x80000000u + 77, "third", ""));  // any id above 0x80000000 is the root
    ASSERT_EQ(0, dxe_tree_maintain_all(now()));
    EXPECT_TRUE(same_bytes(masked(expected("three", tree)), masked(read(file))));
    EXPECT_EQ(0, em_tree_close(tree));

    tree = open(file);
    EXPECT_EQ(kThree, children(tree, tree));
    EXPECT_EQ("first", name(tree, 2));
    EXPECT_EQ("alpha", data(tree, 2));
    EXPECT_EQ("beta-beta", data(tree, 3));
    EXPECT_EQ("", data(tree, 4));
    EXPECT_EQ(file, name(tree, tree));  // the root's name is the file's path
    uint32_t id = 0;
    ASSERT_EQ(0, em_tree_get_first_child(tree, tree, &id));
    std::vector<uint32_t> walked;
    while (id != 0) {
        walked.push_back(id);
        ASSERT_EQ(0, dxe_tree_get_next_sibling(tree, id, &id));
    }
    EXPECT_EQ(kThree, walked);
    EXPECT_EQ(0, critical);
}

TEST_F(TreeStoreTest, ReadsAFileOfTheIndependentWriter) {
    write("three", path());
    int32_t tree = open(path());
    EXPECT_EQ(kThree, children(tree, tree));
    EXPECT_EQ("second", name(tree, 3));
    EXPECT_EQ("third", name(tree, 4));
    EXPECT_EQ("beta-beta", data(tree, 3));
    EXPECT_EQ(std::vector<uint32_t>{}, children(tree, 2));
    // Nothing was changed: the first flush checks the file and leaves it as it was.
    ASSERT_EQ(0, dxe_tree_maintain_all(now()));
    EXPECT_TRUE(same_bytes(expected("three"), read(path())));
    EXPECT_EQ(5u, create(tree, 3, "grandchild", "g"));
    EXPECT_EQ(std::vector<uint32_t>{5}, children(tree, 3));
}

TEST_F(TreeStoreTest, DataOfTheSameLengthStaysInPlaceOtherLengthsMove) {
    write("three", path());
    int32_t tree = open(path());
    size_t size = read(path()).size();
    // Read from the file: the first change moves the record, even at the same length.
    ASSERT_EQ(0, em_tree_set_node_data(tree, 2, "ALPHA", 5));
    EXPECT_EQ(1, dead_records(read(path())));
    size_t moved = read(path()).size();
    EXPECT_EQ(size + 92 + 5 + 5, moved);
    // Now in memory: the same length is rewritten in place, twice.
    ASSERT_EQ(0, em_tree_set_node_data(tree, 2, "omega", 5));
    ASSERT_EQ(0, em_tree_set_node_data(tree, 2, "delta", 5));
    EXPECT_EQ(moved, read(path()).size());
    EXPECT_EQ(1, dead_records(read(path())));
    // Another length leaves one more dead record behind.
    ASSERT_EQ(0, em_tree_set_node_data(tree, 2, "a longer value", 14));
    EXPECT_EQ(2, dead_records(read(path())));
    ASSERT_EQ(0, em_tree_set_node_data(tree, 3, nullptr, 0));  // cleared
    EXPECT_EQ(0, em_tree_close(tree));

    tree = open(path());
    EXPECT_EQ("a longer value", data(tree, 2));
    EXPECT_EQ("first", name(tree, 2));  // the name moved with the record
    EXPECT_EQ("", data(tree, 3));
    EXPECT_EQ("second", name(tree, 3));
    EXPECT_EQ(kThree, children(tree, tree));
    EXPECT_EQ(0, critical);
}

TEST_F(TreeStoreTest, AnswersForBuffersNamesAndUnknowns) {
    write("three", path());
    int32_t tree = open(path());
    char buffer[8] = {};
    uint32_t length = 2;
    EXPECT_EQ(DXE_ERR_BUFFER_TOO_SMALL, em_tree_get_node_data(tree, 2, buffer, &length));
    EXPECT_EQ(5u, length);
    uint32_t ids[3] = {};
    uint32_t count = 1;
    EXPECT_EQ(DXE_ERR_BUFFER_TOO_SMALL, em_tree_get_children(tree, tree, ids, &count));
    EXPECT_EQ(3u, count);

    uint32_t nameless = create(tree, tree, "", "data");
    char out[DXE_TREE_NAME_SIZE];
    EXPECT_EQ(DXE_ERR_NODE_NO_NAME, em_tree_get_node_name(tree, nameless, out));

    uint32_t id = 0;
    std::string long_name(512, 'n');
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, em_tree_create_node(tree, tree, long_name.data(), 512, "", 0, &id));
    uint32_t longest = create(tree, tree, long_name.substr(0, 511), "");
    EXPECT_EQ(long_name.substr(0, 511), name(tree, longest));

    EXPECT_EQ(DXE_ERR_NO_SUCH_TREE, em_tree_create_node(tree + 1, tree, "x", 1, "", 0, &id));
    EXPECT_EQ(DXE_ERR_NO_SUCH_PARENT, em_tree_create_node(tree, 99, "x", 1, "", 0, &id));
    EXPECT_EQ(DXE_ERR_NO_SUCH_NODE, em_tree_set_node_data(tree, 99, "x", 1));
    EXPECT_EQ(DXE_ERR_NO_SUCH_NODE, em_tree_delete_node(tree, 99));
    EXPECT_EQ(ZS_ERR_BAD_ARGUMENT, em_tree_delete_node(tree, 0x80000000u + 9));  // the root stays
    EXPECT_EQ(0, em_tree_close(tree));

    tree = open(path());
    EXPECT_EQ(long_name.substr(0, 511), name(tree, longest));
    EXPECT_EQ("data", data(tree, nameless));
}

TEST_F(TreeStoreTest, DeletingANodeRemovesItsSubtree) {
    int32_t tree = open(path());
    uint32_t a = create(tree, tree, "a", "1");
    uint32_t b = create(tree, a, "b", "2");
    create(tree, b, "c", "3");
    uint32_t d = create(tree, tree, "d", "4");
    ASSERT_EQ(0, em_tree_delete_node(tree, a));
    EXPECT_EQ(std::vector<uint32_t>{d}, children(tree, tree));
    EXPECT_EQ(DXE_ERR_NO_SUCH_NODE, em_tree_set_node_data(tree, b, "x", 1));
    EXPECT_EQ(3, dead_records(read(path())));
    EXPECT_EQ(0, em_tree_close(tree));

    tree = open(path());
    EXPECT_EQ(std::vector<uint32_t>{d}, children(tree, tree));
    EXPECT_EQ("4", data(tree, d));
    EXPECT_EQ(0, critical);
}

TEST_F(TreeStoreTest, TenThousandChildrenSurviveAReopen) {
    int32_t tree = open(path());
    std::vector<uint32_t> made;
    for (int i = 0; i < 10000; ++i) made.push_back(create(tree, tree, "n" + std::to_string(i), std::to_string(i * 7)));
    ASSERT_EQ(0, dxe_tree_maintain_all(now()));
    EXPECT_EQ(0, em_tree_close(tree));

    tree = open(path());
    ASSERT_EQ(made, children(tree, tree));
    for (int i : {0, 1, 4999, 9999}) {
        EXPECT_EQ("n" + std::to_string(i), name(tree, made[i]));
        EXPECT_EQ(std::to_string(i * 7), data(tree, made[i]));
    }
    EXPECT_EQ(0, critical);
}

TEST_F(TreeStoreTest, ATruncatedFileKeepsItsGoodPrefixAndTheDamagedFileAsOld) {
    write("truncated", path());
    std::string damaged = read(path());
    int32_t tree = open(path());
    EXPECT_EQ((std::vector<uint32_t>{2, 3}), children(tree, tree));
    EXPECT_EQ("beta-beta", data(tree, 3));
    EXPECT_TRUE(same_bytes(damaged, read(path("t.dat", ".old"))));
    ASSERT_EQ(0, dxe_tree_maintain_all(now()));  // the mended links pass the check
    EXPECT_EQ(5u, create(tree, tree, "fifth", "5"));
    EXPECT_EQ(0, em_tree_close(tree));

    tree = open(path());
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 5}), children(tree, tree));
    EXPECT_EQ("5", data(tree, 5));
    ASSERT_EQ(0, dxe_tree_maintain_all(now()));
    EXPECT_EQ(0, critical);
    EXPECT_TRUE(same_bytes(damaged, read(path("t.dat", ".old"))));  // a clean load keeps no new copy
}

TEST_F(TreeStoreTest, NodesWhoseParentIsLostAreDropped) {
    write("orphan", path());
    int32_t tree = open(path());
    EXPECT_EQ(std::vector<uint32_t>{2}, children(tree, tree));
    uint32_t id = 0;
    EXPECT_EQ(DXE_ERR_NO_SUCH_NODE, em_tree_get_first_child(tree, 3, &id));
    EXPECT_TRUE(zs_file_exists(path("t.dat", ".old").c_str()));
    ASSERT_EQ(0, dxe_tree_maintain_all(now()));
    EXPECT_EQ(0, critical);
}

// What a crash between two writes leaves: a node whose links were not yet
// written, a moved record whose old copy is still live.
TEST_F(TreeStoreTest, CrashLeftoversAreMendedOnLoad) {
    struct Case {
        const char* scenario;
        uint32_t node;
        const char* data;
    };
    for (const Case& c : {Case{"unlinked_tail", 4, ""}, Case{"duplicate", 2, "newer"}}) {
        SCOPED_TRACE(c.scenario);
        std::string file = path(c.scenario);
        write(c.scenario, file);
        int32_t tree = open(file);
        EXPECT_EQ(kThree, children(tree, tree));
        EXPECT_EQ(c.data, data(tree, c.node));
        ASSERT_EQ(0, dxe_tree_maintain_all(now()));
        EXPECT_EQ(0, em_tree_close(tree));
        std::string mended = read(file);
        tree = open(file);
        EXPECT_EQ(kThree, children(tree, tree));
        EXPECT_EQ(c.data, data(tree, c.node));
        EXPECT_EQ(0, em_tree_close(tree));
        EXPECT_TRUE(same_bytes(mended, read(file)));  // loaded clean: nothing to mend again
    }
    EXPECT_EQ(0, critical);
}

TEST_F(TreeStoreTest, DamageWithNothingToKeepFallsBackToTheBackup) {
    write("garbage_with_bak", path());
    std::string damaged = read(path());
    int32_t tree = open(path());
    EXPECT_EQ(kThree, children(tree, tree));
    EXPECT_TRUE(same_bytes(damaged, read(path("t.dat", ".old"))));
    ASSERT_EQ(0, dxe_tree_maintain_all(now()));
    EXPECT_EQ(0, critical);
}

TEST_F(TreeStoreTest, AnUnreadableHeaderIsSetAsideForTheBackup) {
    struct Case {
        const char* scenario;
        std::vector<uint32_t> children;
    };
    for (const Case& c : {Case{"bad_header_with_bak", kThree}, Case{"bad_header", {}}, Case{"version0", {}}}) {
        SCOPED_TRACE(c.scenario);
        std::string file = path(c.scenario);
        write(c.scenario, file);
        std::string damaged = read(file);
        int32_t tree = open(file);
        EXPECT_EQ(c.children, children(tree, tree));
        EXPECT_TRUE(same_bytes(damaged, read(file + ".old")));
        EXPECT_EQ(2, static_cast<uint8_t>(read(file)[2]));
        EXPECT_EQ(0, em_tree_close(tree));
    }
    EXPECT_EQ(0, critical);
}

TEST_F(TreeStoreTest, ALegacyFileIsConverted) {
    write("legacy", path());
    int32_t tree = open(path());
    EXPECT_EQ((std::vector<uint32_t>{2, 4}), children(tree, tree));
    EXPECT_EQ("old", name(tree, 2));
    EXPECT_EQ("v1-data", data(tree, 2));
    EXPECT_EQ("kept", name(tree, 4));
    std::string converted = read(path());
    EXPECT_EQ(2, converted[2]);
    EXPECT_EQ(4u, u32_at(converted, 8));
    EXPECT_EQ(0, dead_records(converted));
    EXPECT_FALSE(zs_file_exists(path("t.dat", ".cur").c_str()));
    EXPECT_FALSE(zs_file_exists(path("t.dat", ".old").c_str()));
    ASSERT_EQ(0, dxe_tree_maintain_all(now()));
    EXPECT_EQ(5u, create(tree, 2, "new", ""));
    EXPECT_EQ(0, em_tree_close(tree));
    tree = open(path());
    EXPECT_EQ(std::vector<uint32_t>{5}, children(tree, 2));
    EXPECT_EQ(0, critical);
}

TEST_F(TreeStoreTest, NodeIdsStartAgainAt2AfterTheLastOneSkippingIdsInUse) {
    write("counter_max", path());
    int32_t tree = open(path());
    EXPECT_EQ(3u, create(tree, tree, "after the last", ""));
    EXPECT_EQ(3u, u32_at(read(path()), 8));
    EXPECT_EQ((std::vector<uint32_t>{0x7FFFFFFFu, 2, 3}), children(tree, tree));
}

TEST_F(TreeStoreTest, ALegacyFileCutShortIsConvertedAndKeptAsOld) {
    write("legacy_cut", path());
    std::string legacy = read(path());
    int32_t tree = open(path());
    EXPECT_EQ(std::vector<uint32_t>{2}, children(tree, tree));  // no root record: the open adds one
    EXPECT_EQ("v1-data", data(tree, 2));
    EXPECT_TRUE(same_bytes(legacy, read(path("t.dat", ".old"))));
    ASSERT_EQ(0, dxe_tree_maintain_all(now()));
    EXPECT_EQ(0, critical);
}

TEST_F(TreeStoreTest, TheBackupIsTakenAtTheEleventhFlush) {
    int32_t tree = open(path());
    uint32_t node = create(tree, tree, "n", "0");
    ASSERT_EQ(0, dxe_tree_maintain_all(now()));  // flush 1: the open left the tree dirty
    for (int i = 2; i <= 10; ++i) ASSERT_EQ(0, em_tree_set_node_data(tree, node, std::to_string(i).c_str(), 1));
    ASSERT_EQ(0, dxe_tree_maintain_all(now()));  // nothing changed: no flush
    EXPECT_FALSE(zs_file_exists(path("t.dat", ".bak").c_str()));
    ASSERT_EQ(0, em_tree_set_node_data(tree, node, "X", 1));  // flush 11
    ASSERT_TRUE(zs_file_exists(path("t.dat", ".bak").c_str()));
    EXPECT_TRUE(same_bytes(read(path()), read(path("t.dat", ".bak"))));
    EXPECT_FALSE(zs_file_exists(path("t.dat", ".tmp").c_str()));
}

TEST_F(TreeStoreTest, AnIdleFileIsClosedAndThenCompacted) {
    write("dead", path());
    int32_t tree = open(path());
    uint32_t before = now();
    // A tick whose time was read before its own flush touched the file: not idle.
    ASSERT_EQ(0, dxe_tree_maintain_all(before - 1));
    ASSERT_EQ(0, dxe_tree_maintain_all(before + DXE_TREE_COMPACT_IDLE_MS));
    EXPECT_EQ(50, dead_records(read(path())));
    // At most 600,000 ms after the last use the file stays open, so nothing is compacted
    // 300,001 ms later; that step finds it idle and closes it.
    ASSERT_EQ(0, dxe_tree_maintain_all(before + DXE_TREE_IDLE_CLOSE_MS));
    uint32_t closed = before + DXE_TREE_IDLE_CLOSE_MS + DXE_TREE_COMPACT_IDLE_MS + 1;
    ASSERT_EQ(0, dxe_tree_maintain_all(closed));
    EXPECT_EQ(50, dead_records(read(path())));
    ASSERT_EQ(0, dxe_tree_maintain_all(closed + DXE_TREE_COMPACT_IDLE_MS));
    EXPECT_EQ(50, dead_records(read(path())));
    ASSERT_EQ(0, dxe_tree_maintain_all(closed + DXE_TREE_COMPACT_IDLE_MS + 1));  // compacted
    EXPECT_TRUE(same_bytes(expected("dead_compacted"), read(path())));
    EXPECT_FALSE(zs_file_exists(path("t.dat", ".tmp").c_str()));
    EXPECT_EQ((std::vector<uint32_t>{2, 3}), children(tree, tree));
    EXPECT_EQ("live-two", data(tree, 3));
    EXPECT_EQ(61u, create(tree, tree, "after", ""));
    ASSERT_EQ(0, dxe_tree_maintain_all(now()));
    EXPECT_EQ(0, critical);
}

TEST_F(TreeStoreTest, TheLastCloseCompactsAFileThatWantsIt) {
    write("dead", path());
    int32_t tree = open(path());
    int32_t again = open(path());
    EXPECT_EQ(0, em_tree_close(again));
    EXPECT_EQ(50, dead_records(read(path())));  // the file is still open once
    EXPECT_EQ(0, em_tree_close(tree));
    EXPECT_TRUE(same_bytes(expected("dead_compacted"), read(path())));
}

TEST_F(TreeStoreTest, AFileOutOfStepWithMemoryRaisesTheCriticalError) {
    write("three", path());
    int32_t tree = open(path());
    ASSERT_EQ(0, dxe_tree_maintain_all(now()));
    std::vector<Record> all = records(read(path()));
    ASSERT_EQ(4u, all.size());
    overwrite(path(), all[2].offset, std::string(2, '\0'));  // node 3's record made dead behind the store's back
    EXPECT_EQ(0, em_tree_set_node_data(tree, 4, "x", 1));
    EXPECT_EQ(DXE_ERR_TREE_CHECK, critical);
}

TEST_F(TreeStoreTest, BareNamesLandInTheWorkDirectory) {
    EXPECT_EQ(0, em_tree_exist("report.data"));
    int32_t tree = open("report.data");
    EXPECT_EQ(path("report.data"), name(tree, tree));
    create(tree, tree, "", "http://127.0.0.1/report");
    EXPECT_EQ(1, em_tree_exist("report.data"));
    EXPECT_EQ(1, em_tree_exist(path("report.data").c_str()));
    write("three", path("report.data", ".bak"));
    EXPECT_EQ(0, em_tree_destroy("report.data"));  // closed whatever its opens
    EXPECT_EQ(DXE_ERR_NO_SUCH_TREE, em_tree_close(tree));
    EXPECT_EQ(0, em_tree_exist("report.data"));
    EXPECT_FALSE(zs_file_exists(path("report.data", ".bak").c_str()));

    dxe_tree_uninit();
    ASSERT_EQ(0, dxe_tree_init(nullptr, nullptr));
    int32_t handle = 0;
    EXPECT_EQ(DXE_ERR_BAD_PATH, em_tree_open("report.data", 1, &handle));
    EXPECT_EQ(0, em_tree_exist("report.data"));
}

// A fixed run of random creations, deletions and data changes against a
// model of the tree; after every hundred steps, and after a reopen, the
// store holds exactly the model and its file passes the check.
TEST_F(TreeStoreTest, RandomChangesMatchAModelAcrossReopens) {
    struct Model {
        uint32_t parent;
        std::string name, data;
        std::vector<uint32_t> children;
    };
    std::map<uint32_t, Model> model;
    int32_t tree = open(path());
    uint32_t root = static_cast<uint32_t>(tree);
    model[root] = {};
    std::mt19937 random(29);
    auto pick = [&]() {
        auto it = model.begin();
        std::advance(it, random() % model.size());
        return it->first;
    };
    auto check = [&](int32_t handle) {
        for (auto& [id, m] : model) {
            uint32_t node = id == root ? static_cast<uint32_t>(handle) : id;
            ASSERT_EQ(m.children, children(handle, node)) << id;
            if (id == root) continue;
            EXPECT_EQ(m.data, data(handle, node)) << id;
            EXPECT_EQ(m.name.empty() ? "<" + std::to_string(DXE_ERR_NODE_NO_NAME) + ">" : m.name, name(handle, node));
        }
    };
    for (int step = 1; step <= 1500; ++step) {
        uint32_t node = pick();
        int action = random() % 10;
        if (action < 5 || model.size() < 3) {
            std::string name = random() % 4 ? "n" + std::to_string(step) : "";
            std::string value(random() % 40, static_cast<char>('a' + step % 26));
            uint32_t id = create(tree, node, name, value);
            model[id] = {node, name, value, {}};
            model[node].children.push_back(id);
        } else if (action < 7 && node != root) {
            ASSERT_EQ(0, em_tree_delete_node(tree, node));
            std::vector<uint32_t> gone(1, node);
            for (size_t i = 0; i < gone.size(); ++i) {
                for (uint32_t c : model[gone[i]].children) gone.push_back(c);
            }
            auto& siblings = model[model[node].parent].children;
            siblings.erase(std::find(siblings.begin(), siblings.end(), node));
            for (uint32_t id : gone) model.erase(id);
        } else if (node != root) {
            std::string value(random() % 3 ? model[node].data.size() : random() % 40, static_cast<char>('A' + step % 26));
            ASSERT_EQ(0, em_tree_set_node_data(tree, node, value.data(), static_cast<uint32_t>(value.size())));
            model[node].data = value;
        }
        if (step % 100 == 0) {
            ASSERT_EQ(0, dxe_tree_maintain_all(now()));
            check(tree);
        }
        if (step % 500 == 0) {
            EXPECT_EQ(0, em_tree_close(tree));
            tree = open(path());
            check(tree);
        }
        ASSERT_EQ(0, critical) << step;
    }
}
