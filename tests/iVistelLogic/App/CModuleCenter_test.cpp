/*
 * Drives the module centre with fake modules that write their factory creation, init, uninit and
 * received data into one global journal, so that order and content can be compared as plain
 * strings. The fixture builds a table of fakes from the ids of the system's own table; most tests
 * pass it to CreateInstance and then load modules through the CQNModuleManager singleton. The fake
 * configuration module hands out the global record and tab list, and the ReadMainFrame and
 * HandOver templates carry them to the catalogue fakes. Tabs are added before the configuration
 * module is loaded, and the centre is destroyed before they are freed.
 */
#include "iVistelLogic/App/CModuleCenter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QN/QNCommonKits.h"
#include "iVistelLogic/App/AppConfig.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/Setting/CSetting.h"

namespace {

using QNWX::CQNModuleManager;

// What happened, in order: "factory 3", "init 3", "uninit 3", "clear", "channel <title>", ...
std::vector<std::string> g_journal;
void Note(const std::string& event) { g_journal.push_back(event); }

// The id is a template argument, so every fake is a type of its own and can be made without
// constructor arguments. Both calls write the journal first and then yield 0 through the comma
// operator, which the tests expect LoadModule and UnloadModule to return as well.
template <int Id>
class FakeModule : public QNWX::IQNModule {
public:
    int initModule() override { return Note("init " + std::to_string(Id)), 0; }
    int uninitModule() override { return Note("uninit " + std::to_string(Id)), 0; }
};

// A std::string must not be built from a null pointer, so a buffer without text reads as "".
std::string Text(const qn_buffer& buffer) {
    const char* text = qn_buffer_get(&buffer);
    return text ? text : "";
}

// The main frame the fake configuration module holds.
// Its ads_show_counts marks the record handed over.
_APP_CONFIG_DATA MarkedConfig() {
    // Value-initialised, so the other fields are zero and only the mark tells this record from a
    // blank one, which would be noted as "app info 0".
    _APP_CONFIG_DATA config{};
    config.ads_show_counts = 42;
    return config;
}
_APP_CONFIG_DATA g_appConfig = MarkedConfig();
// The list holds owning raw pointers: AddTab allocates each record, and TearDown frees its buffers
// and then the record.
MainFrameTabList g_tabs;

// Keeps no data of its own but gives out the globals, so tabs added before the module exists are
// there once it is loaded.
class FakeApp : public FakeModule<MODULE_APP> {
public:
    const _APP_CONFIG_DATA* GetAppConfigData() const { return &g_appConfig; }
    const MainFrameTabList& GetMainFrameTabs() const { return g_tabs; }
};
class FakePoster : public FakeModule<MODULE_POSTER> {
public:
    void SetAppInfo(const _APP_CONFIG_DATA& config) { Note("app info " + std::to_string(config.ads_show_counts)); }
};
class FakeRcmmd : public FakeModule<MODULE_RCMMD> {
public:
    void SetRcmmdTab(const _MOVIE_DATA_MAIN_FRAME_TAB& tab) { Note("rcmmd " + Text(tab.title)); }
};
// Clearing and adding are separate entries, so a test sees that the clear comes before the first
// tab.
class FakeChannel : public FakeModule<MODULE_CHANNEL> {
public:
    void ClearChannelTabs() { Note("clear"); }
    void AddChannelTab(const _MOVIE_DATA_MAIN_FRAME_TAB& tab) { Note("channel " + Text(tab.title)); }
};
class FakeSearch : public FakeModule<MODULE_SEARCH> {
public:
    void AddSearchTab(const _MOVIE_DATA_MAIN_FRAME_TAB& tab) { Note("search " + Text(tab.title)); }
};
// Gets its tabs as one list in a single call, unlike the channel and search fakes. The count comes
// first, so a call with an empty list leaves "links 0" and can be told from no call at all.
class FakeLinkModules : public FakeModule<MODULE_LINKMODULES> {
public:
    void SetLinkModuleTabs(const std::list<tagLinkModuleTabInfo>& tabs) {
        std::string line = "links " + std::to_string(tabs.size());
        for (const tagLinkModuleTabInfo& tab : tabs)
            line += " " + std::to_string(tab.type) + ":" + tab.title + "," + tab.url + "," + tab.iconUrl + "," +
                    tab.iconUrlSelected;
        Note(line);
    }
};

// The table entry takes a function without arguments, so the id to be noted has to be a template
// argument. The note is written when the factory is made, which is at registration and not when a
// module is loaded.
template <class T, int Id>
QNWX::IQNModuleFactory* MakeNotedFactory() {
    Note("factory " + std::to_string(Id));
    return MakeModuleFactory<T>();
}

// A fake for every module of the system, in the system's order of registration.
ModuleCenterEntry FakeEntry(int id) {
    switch (id) {
    case MODULE_APP: return {id, MakeNotedFactory<FakeApp, MODULE_APP>, nullptr};
    // The third member is the function that hands main-frame data to the module once it is loaded;
    // modules that get none have nullptr there.
    case MODULE_POSTER: return {id, MakeNotedFactory<FakePoster, MODULE_POSTER>, HandOverPoster<FakePoster>};
    case MODULE_RCMMD: return {id, MakeNotedFactory<FakeRcmmd, MODULE_RCMMD>, HandOverRcmmd<FakeRcmmd>};
    case MODULE_CHANNEL: return {id, MakeNotedFactory<FakeChannel, MODULE_CHANNEL>, HandOverChannel<FakeChannel>};
    case MODULE_SEARCH: return {id, MakeNotedFactory<FakeSearch, MODULE_SEARCH>, HandOverSearch<FakeSearch>};
    case MODULE_LINKMODULES:
        return {id, MakeNotedFactory<FakeLinkModules, MODULE_LINKMODULES>, HandOverLinkModules<FakeLinkModules>};
    case MODULE_SHARE: return {id, MakeNotedFactory<FakeModule<MODULE_SHARE>, MODULE_SHARE>, nullptr};
    case MODULE_WIFITRANS: return {id, MakeNotedFactory<FakeModule<MODULE_WIFITRANS>, MODULE_WIFITRANS>, nullptr};
    case MODULE_LOCAL: return {id, MakeNotedFactory<FakeModule<MODULE_LOCAL>, MODULE_LOCAL>, nullptr};
    case MODULE_HISTORY: return {id, MakeNotedFactory<FakeModule<MODULE_HISTORY>, MODULE_HISTORY>, nullptr};
    case MODULE_USER: return {id, MakeNotedFactory<FakeModule<MODULE_USER>, MODULE_USER>, nullptr};
    case MODULE_DETAIL: return {id, MakeNotedFactory<FakeModule<MODULE_DETAIL>, MODULE_DETAIL>, nullptr};
    case MODULE_FEEDBACK: return {id, MakeNotedFactory<FakeModule<MODULE_FEEDBACK>, MODULE_FEEDBACK>, nullptr};
    case MODULE_REPORT: return {id, MakeNotedFactory<FakeModule<MODULE_REPORT>, MODULE_REPORT>, nullptr};
    case MODULE_FARCEL: return {id, MakeNotedFactory<FakeModule<MODULE_FARCEL>, MODULE_FARCEL>, nullptr};
    case MODULE_SETTING: return {id, MakeNotedFactory<FakeModule<MODULE_SETTING>, MODULE_SETTING>, nullptr};
    case MODULE_ADS: return {id, MakeNotedFactory<FakeModule<MODULE_ADS>, MODULE_ADS>, nullptr};
    case MODULE_MOVIENOTIFICATION:
        return {id, MakeNotedFactory<FakeModule<MODULE_MOVIENOTIFICATION>, MODULE_MOVIENOTIFICATION>, nullptr};
    }
    // An id without a case gets no factory function, so a module added to the system's table needs
    // a case above.
    return {id, nullptr, nullptr};
}

std::vector<int> SystemOrder() {
    const ModuleCenterTable& table = CModuleCenter::SystemModules();
    std::vector<int> ids;
    for (int i = 0; i < table.count; ++i) ids.push_back(table.entries[i].id);
    return ids;
}

class ModuleCenter : public ::testing::Test {
protected:
    void SetUp() override {
        g_journal.clear();
        for (int id : SystemOrder()) fakes_.push_back(FakeEntry(id));
        // The table points into fakes_, so it is set only after the last push_back, which could
        // move the elements. The vector must stay unchanged while the centre may read the table.
        table_ = {fakes_.data(), static_cast<int>(fakes_.size()), ReadMainFrame<FakeApp>};
    }
    void TearDown() override {
        // Comes first because the fake configuration module still gives out g_tabs. A test may
        // have destroyed the centre already, so this can be a second call.
        CModuleCenter::DestroyInstance();
        for (_MOVIE_DATA_MAIN_FRAME_TAB* tab : g_tabs) {
            // Deleting the record does not release the texts, so each of the five buffers that
            // AddTab fills is freed here.
            for (qn_buffer* text : {&tab->title, &tab->url, &tab->description, &tab->iconUrl, &tab->iconUrlSelected})
                qn_buffer_free(text);
            delete tab;
        }
        g_tabs.clear();
    }
    static void AddTab(int type, const char* title, const char* url, const char* icon = "", const char* iconSelected = "") {
        auto* tab = new _MOVIE_DATA_MAIN_FRAME_TAB{};
        // Taken before the push, so the first tab gets index 0.
        tab->index = static_cast<int32_t>(g_tabs.size());
        tab->type = type;
        auto set = [](qn_buffer& buffer, const char* text) {
            qn_buffer_set(&buffer, text, static_cast<uint32_t>(std::strlen(text)));
        };
        set(tab->title, title);
        set(tab->url, url);
        set(tab->description, title);
        set(tab->iconUrl, icon);
        set(tab->iconUrlSelected, iconSelected);
        g_tabs.push_back(tab);
    }
    // The journal from the given position on.
    static std::vector<std::string> Since(size_t from) { return {g_journal.begin() + from, g_journal.end()}; }

    std::vector<ModuleCenterEntry> fakes_;
    ModuleCenterTable table_{};
};

}  // namespace

TEST_F(ModuleCenter, RegistersInTheFixedOrderOnceAndCreatesNothing) {
    // Written out as numbers because the other expectations are derived from the same table and
    // would follow a change in it. The order is not numeric: 14 stands between 4 and 5.
    EXPECT_EQ(SystemOrder(), (std::vector<int>{0, 1, 2, 3, 4, 14, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 19, 20}));

    ASSERT_EQ(CModuleCenter::CreateInstance(table_), 0);
    std::vector<std::string> expected;
    for (int id : SystemOrder()) expected.push_back("factory " + std::to_string(id));
    EXPECT_EQ(g_journal, expected);  // factories only: no module was made

    CQNModuleManager& manager = CQNModuleManager::GetInstance();
    for (int id : SystemOrder()) EXPECT_NE(manager.GetModuleFactory(id), nullptr) << id;
    // These ids have no row in the table, so the manager knows no factory for them.
    for (int id : {16, 17, 18, 21}) EXPECT_EQ(manager.GetModuleFactory(id), nullptr) << id;

    EXPECT_EQ(CModuleCenter::CreateInstance(table_), 0);  // a second call registers nothing
    EXPECT_EQ(g_journal, expected);
}

TEST_F(ModuleCenter, TheSystemCentreRegistersTheSettingsModule) {
    // Without an argument the centre registers the system's own table, so the real settings module
    // is loaded here and not a fake.
    ASSERT_EQ(CModuleCenter::CreateInstance(), 0);
    CQNModuleManager& manager = CQNModuleManager::GetInstance();
    EXPECT_EQ(manager.GetModule(MODULE_SETTING), nullptr);
    ASSERT_EQ(manager.LoadModule(MODULE_SETTING), 0);  // with the engine down it keeps its defaults
    CSetting* setting = manager.GetModuleOf<CSetting>(MODULE_SETTING);
    ASSERT_NE(setting, nullptr);
    // Starts as false, so the true expected below can only have been written by GetBool.
    bool skipAds = false;
    EXPECT_TRUE(setting->GetBool("ui.player.skip.ad", skipAds));
    EXPECT_TRUE(skipAds);

    CModuleCenter::DestroyInstance();
    EXPECT_EQ(CModuleCenter::GetInstance(), nullptr);
    EXPECT_EQ(manager.GetModuleFactory(MODULE_SETTING), nullptr);
}

TEST_F(ModuleCenter, TeardownUninitialisesInIdOrderAndUnregistersEverything) {
    ASSERT_EQ(CModuleCenter::CreateInstance(table_), 0);
    CQNModuleManager& manager = CQNModuleManager::GetInstance();
    // Loaded out of order on purpose, so the ascending ids expected below are neither the load
    // order nor its reverse.
    for (int id : {19, 0, 15, 3, 14, 20}) ASSERT_EQ(manager.LoadModule(id), 0) << id;
    const size_t before = g_journal.size();

    CModuleCenter::DestroyInstance();
    std::vector<std::string> uninits;
    for (const std::string& event : Since(before))
        if (event.rfind("uninit ", 0) == 0) uninits.push_back(event);
    EXPECT_EQ(uninits, (std::vector<std::string>{"uninit 0", "uninit 3", "uninit 14", "uninit 15", "uninit 19",
                                                 "uninit 20"}));
    for (int id = 0; id <= MODULE_NONE; ++id) EXPECT_EQ(manager.GetModuleFactory(id), nullptr) << id;
    EXPECT_EQ(manager.LoadModule(MODULE_APP), -1);  // no callback target is left behind either
}

TEST_F(ModuleCenter, CatalogueModulesGetTheirShareOfTheMainFrame) {
    // Types 0, 1 and 4 go to the recommendation, channel and search modules, types 2 and 5 to the
    // link modules, and type 3 to none of those loaded below. Only the first tab of type 0 is
    // handed over, and a channel tab without a url is dropped, while a link tab such as "games" is
    // kept without one.
    AddTab(1, "movies", "http://127.0.0.1/movie");
    AddTab(0, "home", "http://127.0.0.1/home");
    AddTab(4, "find", "http://127.0.0.1/find");
    AddTab(1, "no url", "");
    AddTab(2, "apps", "http://127.0.0.1/apps", "http://127.0.0.1/a.png", "http://127.0.0.1/a1.png");
    AddTab(0, "second home", "http://127.0.0.1/home2");
    AddTab(3, "other", "http://127.0.0.1/other");
    AddTab(5, "games", "", "", "");
    AddTab(1, "series", "http://127.0.0.1/tv");
    AddTab(4, "find more", "http://127.0.0.1/find2");
    ASSERT_EQ(CModuleCenter::CreateInstance(table_), 0);
    CQNModuleManager& manager = CQNModuleManager::GetInstance();
    ASSERT_EQ(manager.LoadModule(MODULE_APP), 0);

    struct Case {
        int id;
        std::vector<std::string> given;
    } cases[] = {
        {MODULE_POSTER, {"app info 42"}},
        {MODULE_RCMMD, {"rcmmd home"}},
        {MODULE_CHANNEL, {"clear", "channel movies", "channel series"}},
        {MODULE_SEARCH, {"search find", "search find more"}},
        {MODULE_LINKMODULES,
         {"links 2 2:apps,http://127.0.0.1/apps,http://127.0.0.1/a.png,http://127.0.0.1/a1.png 5:games,,,"}},
        {MODULE_HISTORY, {}},
    };
    for (const Case& c : cases) {
        const size_t before = g_journal.size();
        ASSERT_EQ(manager.LoadModule(c.id), 0);
        std::vector<std::string> given = Since(before + 1);  // after the module's own "init"
        EXPECT_EQ(given, c.given) << c.id;
        // For the channel module the journal grows by 1 + 3 = 4 entries in the first load and by
        // none in this one.
        EXPECT_EQ(manager.LoadModule(c.id), 0);  // live already: given nothing again
        EXPECT_EQ(g_journal.size(), before + 1 + c.given.size()) << c.id;
    }

    // A channel module made afresh starts from a cleared list again.
    ASSERT_EQ(manager.UnloadModule(MODULE_CHANNEL), 0);
    // Taken after the unload, so its "uninit 3" is not part of the comparison.
    const size_t before = g_journal.size();
    ASSERT_EQ(manager.LoadModule(MODULE_CHANNEL), 0);
    EXPECT_EQ(Since(before), (std::vector<std::string>{"init 3", "clear", "channel movies", "channel series"}));
}

// The recommendation and search modules are not called at all without a tab of their type, but the
// link modules still get their one call, with an empty list.
TEST_F(ModuleCenter, AMainFrameWithoutTheirTabsLeavesRcmmdAloneAndGivesLinkModulesAnEmptyList) {
    AddTab(1, "movies", "http://127.0.0.1/movie");
    ASSERT_EQ(CModuleCenter::CreateInstance(table_), 0);
    CQNModuleManager& manager = CQNModuleManager::GetInstance();
    ASSERT_EQ(manager.LoadModule(MODULE_APP), 0);
    size_t before = g_journal.size();
    ASSERT_EQ(manager.LoadModule(MODULE_RCMMD), 0);
    ASSERT_EQ(manager.LoadModule(MODULE_LINKMODULES), 0);
    ASSERT_EQ(manager.LoadModule(MODULE_SEARCH), 0);
    EXPECT_EQ(Since(before), (std::vector<std::string>{"init 2", "init 13", "links 0", "init 8"}));
}

// MODULE_APP is registered but not loaded here. Loading another module still succeeds, and the
// "home" tab is not delivered.
TEST_F(ModuleCenter, WithoutALiveConfigurationModuleNothingIsHandedOver) {
    AddTab(0, "home", "http://127.0.0.1/home");
    ASSERT_EQ(CModuleCenter::CreateInstance(table_), 0);
    const size_t before = g_journal.size();
    ASSERT_EQ(CQNModuleManager::GetInstance().LoadModule(MODULE_RCMMD), 0);
    EXPECT_EQ(Since(before), (std::vector<std::string>{"init 2"}));
}

TEST_F(ModuleCenter, TheCentreGivesTheKitThePeerId) {
    // Takes away a source set by an earlier test, so the id read below must come through the one
    // that CreateInstance sets.
    QNCommonKits::setPeeridSource(nullptr);
    ASSERT_EQ(CModuleCenter::CreateInstance(table_), 0);
    EXPECT_EQ(QNCommonKits::getPeerid(), qn_get_peer_id());
    EXPECT_EQ(QNCommonKits::getPeerid().size(), 16u);
}
