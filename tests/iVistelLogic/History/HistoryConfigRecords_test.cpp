// The record-file template over real tree files, and the history module's
// player configuration and ad records on it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "history_harness.h"
#include "iVistelLogic/History/HistoryConfigRecords.h"
#include "iVistelLogic/Kits/CRecord.h"

namespace {

class RecordFiles : public HistoryHome {
protected:
    std::string File(const char* name) const { return root_ + "/" + name; }

    // Appends raw data as an unnamed child of the root.
    static void AddRaw(const std::string& path, const std::vector<uint8_t>& data) {
        int tree = 0;
        ASSERT_EQ(dxe_tree_open(path.c_str(), ZS_OPEN_CREATE, &tree), 0);
        uint32_t id = 0;
        ASSERT_EQ(dxe_tree_create_node(tree, static_cast<uint32_t>(tree), nullptr, 0, data.data(),
                                       static_cast<uint32_t>(data.size()), &id), 0);
        dxe_tree_close(tree);
    }

    // Every child's data in order.
    static std::vector<std::vector<uint8_t>> Children(const std::string& path) {
        std::vector<std::vector<uint8_t>> out;
        int tree = 0;
        if (dxe_tree_open(path.c_str(), ZS_OPEN_CREATE, &tree) != 0) return out;
        uint32_t ids[64];
        uint32_t count = 64;
        if (dxe_tree_get_children(tree, static_cast<uint32_t>(tree), ids, &count) == 0)
            for (uint32_t i = 0; i < count; ++i) {
                std::vector<uint8_t> data(64);
                uint32_t length = 64;
                dxe_tree_get_node_data(tree, ids[i], data.data(), &length);
                data.resize(length);
                out.push_back(data);
            }
        dxe_tree_close(tree);
        return out;
    }

    static std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
        std::vector<uint8_t> out;
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
        return out;
    }
};

struct RecordCase {
    const char* name;
    std::function<void(const std::string& path)> prepare;
    int get;     // getUniqueRecord of key 1 (positive: some node id)
    int value;   // the value it copies out
    int exists;  // isExistInRecord of key 1 (positive: some node id)
    int count;
    int add;     // addUniqueRecord of {2, 20}
    int delFirst;  // after the add
};

TEST_F(RecordFiles, OperationsOnMissingEmptyRepeatedAndForeignFiles) {
    const std::vector<RecordCase> cases = {
        {"missing", [](const std::string&) {}, -1, 0, 0, 0, 0, 0},
        {"empty", [](const std::string& p) { int t = 0; ASSERT_EQ(dxe_tree_open(p.c_str(), ZS_OPEN_CREATE, &t), 0);
             dxe_tree_close(t); }, -1, 0, 0, 0, 0, 0},
        {"last equal wins", [](const std::string& p) { AddRaw(p, Words({1, 7})); AddRaw(p, Words({3, 9}));
             AddRaw(p, Words({1, 8})); }, 1, 8, 1, 3, 0, 0},
        {"another size", [](const std::string& p) { AddRaw(p, Words({1, 7})); AddRaw(p, Words({1, 7, 0})); },
         -1, 0, -1, -1, -1, -1},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File((std::string(c.name) + ".dat").c_str());
        c.prepare(path);
        CRecord<_PLayerConfigRecord> file(path);
        _PLayerConfigRecord key{1, 0};
        const int got = file.getUniqueRecord(key);
        if (c.get > 0) EXPECT_GT(got, 0); else EXPECT_EQ(got, c.get);
        EXPECT_EQ(key.value, c.value);
        const int exists = file.isExistInRecord({1, 0});
        if (c.exists > 0) EXPECT_EQ(exists, got); else EXPECT_EQ(exists, c.exists);
        EXPECT_EQ(file.getRecordsCount(), c.count);
        EXPECT_EQ(file.addUniqueRecord({2, 20}), c.add);
        EXPECT_EQ(file.addUniqueRecord({2, 21}), -1);  // equal key present, or unusable
        EXPECT_EQ(file.delFirstRecord(), c.delFirst);
    }
}

TEST_F(RecordFiles, RemoveCallsTheFunctorOnlyAfterADeletion) {
    const std::string path = File("remove.dat");
    CRecord<_PLayerConfigRecord> file(path);
    ASSERT_EQ(file.addUniqueRecord({1, 5}), 0);
    ASSERT_EQ(file.addUniqueRecord({2, 6}), 0);
    std::vector<int> removed;
    auto note = [](const _PLayerConfigRecord& r, void* user) { static_cast<std::vector<int>*>(user)->push_back(r.value); };
    EXPECT_EQ(file.removeUniqueRecord({9, 0}, note, &removed), 0);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(file.removeUniqueRecord({1, 0}, note, &removed), 0);
    EXPECT_EQ(removed, std::vector<int>{5});
    std::vector<int> seen;
    EXPECT_EQ(file.forEachNodeAction(note, &seen), 0);
    EXPECT_EQ(seen, std::vector<int>{6});
    EXPECT_EQ(Children(path), (std::vector<std::vector<uint8_t>>{Words({2, 6})}));
}

TEST_F(RecordFiles, PlayerConfigIsKeptOnePerKeyInTheConfigurationDirectory) {
    CHistory& history = Open();
    _PLayerConfigRecord level{1, 0};
    EXPECT_EQ(history.GetPlayerConfig(&level), -1);  // no file yet: the player keeps its level
    _PLayerConfigRecord set{1, 3};
    EXPECT_EQ(history.SetPlayerConfig(&set), 0);
    set.value = 4;
    EXPECT_EQ(history.SetPlayerConfig(&set), 0);
    EXPECT_EQ(history.GetPlayerConfig(&level), 0);
    EXPECT_EQ(level.value, 4);
    _PLayerConfigRecord other{2, 99};
    EXPECT_EQ(history.GetPlayerConfig(&other), 0);
    EXPECT_EQ(other.value, 0);
    EXPECT_EQ(Children(std::string(CQNLogicKits::getConfigDir()) + ".player_config.dat"),
              (std::vector<std::vector<uint8_t>>{Words({1, 4})}));
}

TEST_F(RecordFiles, TwelveAdsKeepTheLastElevenAndARepeatIsNotAdded) {
    CHistory& history = Open();
    for (uint32_t id = 1; id <= 12; ++id) {
        _AdRecord ad{id, 3, 100 + id, 7, 7};  // the two last words are written as 0
        EXPECT_EQ(history.AddAdRecord(&ad), 0);
    }
    _AdRecord again{5, 3, 999, 0, 0};
    EXPECT_EQ(history.AddAdRecord(&again), 0);
    std::vector<std::vector<uint8_t>> expected;
    for (uint32_t id = 2; id <= 12; ++id) expected.push_back(Words({id, 3, 100 + id, 0, 0}));
    EXPECT_EQ(Children(Cache() + "ads/adNewList.dat"), expected);
}

}  // namespace
