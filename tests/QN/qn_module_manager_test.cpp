#include "QN/QNModuleManager.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QN/QNFramework.h"

namespace {

using QNWX::CQNModuleFactory;
using QNWX::CQNModuleManager;

// What the modules and the callback target did, in order.
std::vector<std::string> events;

template <int Tag>
class Module : public QNWX::IQNModule {
public:
    static inline int refuse = 0;  // how many of the next initModule calls refuse
    static inline bool found_while_starting = false;

    Module() { events.push_back("construct " + std::to_string(Tag)); }
    ~Module() override { events.push_back("delete " + std::to_string(Tag)); }
    int initModule() override {
        found_while_starting = CQNModuleManager::GetInstance().GetModule(Tag) == this;
        events.push_back("init " + std::to_string(Tag));
        if (refuse > 0) {
            --refuse;
            return 7;
        }
        return 0;
    }
    int uninitModule() override {
        events.push_back("uninit " + std::to_string(Tag));
        return 0;
    }
};

class Recorder : public QNWX::IQNModuleManagerCBTarget {
public:
    void OnModuleLoaded(int id) override { events.push_back("loaded " + std::to_string(id)); }
    void OnModuleUnloaded(int id) override { events.push_back("unloaded " + std::to_string(id)); }
};

class ModuleManager : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        manager.SetCallBackTarget(&recorder);
        manager.RegisterModuleFactory(MODULE_APP, &app);
        manager.RegisterModuleFactory(MODULE_CHANNEL, &channel);
    }
    void TearDown() override {
        manager.UnregisterModuleFactory(MODULE_APP);
        manager.UnregisterModuleFactory(MODULE_CHANNEL);
        manager.SetCallBackTarget(nullptr);
    }
    CQNModuleManager& manager = CQNModuleManager::GetInstance();
    Recorder recorder;
    CQNModuleFactory<Module<MODULE_APP>> app;
    CQNModuleFactory<Module<MODULE_CHANNEL>> channel;
};

TEST_F(ModuleManager, LoadsOnceAndHandsOutTheLiveModule) {
    EXPECT_EQ(manager.GetModule(MODULE_APP), nullptr);  // registered, not created
    EXPECT_TRUE(events.empty());

    ASSERT_EQ(manager.LoadModule(MODULE_APP), 0);
    EXPECT_TRUE(Module<MODULE_APP>::found_while_starting);
    auto* live = manager.GetModuleOf<Module<MODULE_APP>>(MODULE_APP);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(manager.GetModule(MODULE_APP), live);
    EXPECT_EQ(manager.GetModuleOf<Module<MODULE_CHANNEL>>(MODULE_APP), nullptr);  // not the id's class

    EXPECT_EQ(manager.LoadModule(MODULE_APP), 0);
    EXPECT_TRUE(qn_loadLogicModule(MODULE_APP));
    EXPECT_EQ(manager.GetModule(MODULE_APP), live);
    EXPECT_EQ(events, (std::vector<std::string>{"construct 0", "init 0", "loaded 0"}));

    events.clear();
    EXPECT_EQ(manager.UnloadModule(MODULE_APP), 0);
    EXPECT_EQ(manager.GetModule(MODULE_APP), nullptr);
    EXPECT_EQ(manager.UnloadModule(MODULE_APP), -1);
    qn_unloadLogicModule(MODULE_APP);
    EXPECT_EQ(events, (std::vector<std::string>{"uninit 0", "delete 0", "unloaded 0"}));
}

TEST_F(ModuleManager, IdsWithoutAFactoryFailWithTheirLine) {
    for (int id : {16, int(MODULE_NONE), int(MODULE_SEARCH)}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(manager.LoadModule(id), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "CQNModuleManager LoadModule failed! nModuleID=" + std::to_string(id) + "\n");
        EXPECT_EQ(manager.UnloadModule(id), -1);
        EXPECT_EQ(manager.GetModule(id), nullptr);
    }
    testing::internal::CaptureStdout();
    EXPECT_FALSE(qn_loadLogicModule(17));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(events.empty());
}

TEST_F(ModuleManager, AModuleThatRefusesToStartIsDeletedAndTriedAgainFromScratch) {
    Module<MODULE_CHANNEL>::refuse = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.LoadModule(MODULE_CHANNEL), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CQNModuleManager LoadModule failed! nModuleID=3\n");
    EXPECT_EQ(manager.GetModule(MODULE_CHANNEL), nullptr);
    EXPECT_EQ(manager.UnloadModule(MODULE_CHANNEL), -1);
    EXPECT_EQ(events, (std::vector<std::string>{"construct 3", "init 3", "delete 3"}));  // no uninit, no callback

    events.clear();
    EXPECT_EQ(manager.LoadModule(MODULE_CHANNEL), 0);
    EXPECT_NE(manager.GetModule(MODULE_CHANNEL), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"construct 3", "init 3", "loaded 3"}));
    manager.UnloadModule(MODULE_CHANNEL);
}

TEST_F(ModuleManager, RegistrationReplacesWithoutDeletingAndRefusesNull) {
    EXPECT_EQ(manager.RegisterModuleFactory(MODULE_DETAIL, nullptr), -1);
    EXPECT_EQ(manager.GetModuleFactory(MODULE_DETAIL), nullptr);

    ASSERT_EQ(manager.LoadModule(MODULE_APP), 0);
    CQNModuleFactory<Module<MODULE_APP>> second;
    EXPECT_EQ(manager.RegisterModuleFactory(MODULE_APP, &second), 0);
    EXPECT_EQ(manager.GetModuleFactory(MODULE_APP), &second);
    EXPECT_EQ(manager.GetModule(MODULE_APP), nullptr);  // the new factory has no instance
    EXPECT_NE(app.GetModule(), nullptr);               // the first one keeps its module

    manager.UnregisterModuleFactory(MODULE_APP);
    EXPECT_EQ(manager.GetModuleFactory(MODULE_APP), nullptr);
    EXPECT_NE(app.GetModule(), nullptr);
}

TEST(ModuleFactory, DestroysItsLiveModuleWithItself) {
    events.clear();
    {
        CQNModuleFactory<Module<MODULE_USER>> factory;
        EXPECT_EQ(factory.DestroyModule(), -1);
        void* first = factory.CreateModule();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(factory.CreateModule(), first);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"construct 9", "init 9", "uninit 9", "delete 9"}));
}

}  // namespace
