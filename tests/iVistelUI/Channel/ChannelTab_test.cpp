// The channel tab over the app's own protocol centre and channel module on
// the sample service: the picker over the first show, "电影" filled from its
// first page (whose cache file appears), a pull-up adding page 2, the filter
// panel with its two bars and a year without films. Each state is also a
// snapshot with its tree dump for people to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "QN/QNServiceHosts.h"
#include "host/ui/navigation.h"
#include "iVistelLogic/Channel/CChannel.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/Channel/channel_fixture.h"
#include "iVistelUI/Channel/iPhoneChannelViewController.h"
#include "support/sample_service.h"

namespace {

using fnd::Value;

const ModuleCenterEntry kModules[] = {
    {MODULE_HISTORY, MakeModuleFactory<CHistory>, nullptr},
    {MODULE_CHANNEL, MakeModuleFactory<CChannel>, nullptr},
};
const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], nullptr};

// The screen harness's home with the real centre and modules in place of the scripted centre.
class ChannelTab : public channel_test::ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        ASSERT_TRUE(service.start()) << service.error();
        ASSERT_TRUE(InitKits());
        std::filesystem::create_directories(root + "/Library/Caches/tmp/");
        ASSERT_TRUE(StartEngine({}));
        const std::string host = "127.0.0.1:" + std::to_string(service.port());
        QNServiceHosts hosts;
        hosts.data_host = hosts.picture_host = hosts.movie_picture_host = host;
        QNSetServiceHosts(hosts);
        StartClient(driver->loop());
        InstallCentre();
        CreateModules(kTable);
        ASSERT_TRUE(qn_loadLogicModule(MODULE_HISTORY));
        ASSERT_TRUE(qn_loadLogicModule(MODULE_CHANNEL));
        AddTab("电影", "movie");
        AddTab("电视剧", "tv");

        ASSERT_NO_FATAL_FAILURE(MakeScreen());
    }
    void TearDown() override {
        ChannelTest::TearDown();
        QNSetServiceHosts({});
        service.stop();
    }
    void AddTab(const std::string& title, const std::string& key) {
        const std::string url = service.url("/json3_6/channel/" + key + "/act,0/");
        _MOVIE_DATA_MAIN_FRAME_TAB tab{};
        tab.type = 1;
        qn_buffer_assign(&tab.title, title.c_str(), uint32_t(title.size()));
        qn_buffer_assign(&tab.url, url.c_str(), uint32_t(url.size()));
        qn_buffer_assign(&tab.description, key.c_str(), uint32_t(key.size()));
        Channel()->AddChannelTab(tab);
        qn_buffer_free(&tab.title);
        qn_buffer_free(&tab.url);
        qn_buffer_free(&tab.description);
    }
    static CChannel* Channel() { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CChannel>(MODULE_CHANNEL); }
    // Turns the loop until the condition holds (the service answers on its
    // own thread), at most some 30 s; false when it never did.
    template <class Done>
    bool WaitFor(Done done) {
        for (int turns = 0; !done(); ++turns) {
            if (turns == 30000) return false;
            driver->advance(0.05);
            if (!done()) usleep(1000);
        }
        driver->settle();
        return true;
    }
    void Shoot(const std::string& name, const std::vector<std::string>& texts) {
        driver->settle();
        const std::string dump = driver->dump();
        for (const std::string& text : texts) EXPECT_NE(dump.find(text), std::string::npos) << name << ": " << text;
        EXPECT_FALSE(Snapshot(name).empty()) << name;
    }
    std::vector<std::string> Names(const ChannelContentController& grid) const {
        std::vector<std::string> names;
        for (const auto& m : grid.channelContextData()) names.push_back(fnd::utf8_of(m->name));
        return names;
    }

    test_support::SampleService service;
};

TEST_F(ChannelTab, TheFirstChannelFillsPagesAndFilters) {
    ui::setRootViewController(window(), nav);
    driver->settle();
    ASSERT_NE(screen->channelTypeController(), nullptr);
    Shoot("channel_picker", {"电影", "电视剧"});
    screen->onTypeBackgroundOneFingerOneTap();

    ChannelContentController& grid = *screen->gridOfChannel(0);
    WaitFor([&] { return grid.channelContextData().size() == 9; });
    EXPECT_EQ(Names(grid).front(), "熊猫一家");
    EXPECT_TRUE(std::filesystem::exists(fnd::DataRoot::current().tmp() + "/movie-area_all-order_hits-1.json"));
    // Posters of the cells shown arrive from the gallery.
    WaitFor([&] {
        for (size_t i = 0; i < 6; ++i)
            if (!grid.channelContextData()[i]->thumbnailImage) return false;
        return true;
    });
    Shoot("channel_grid", {"熊猫一家", "山城故事", "最热", "最新"});

    grid.gridViewRefreshStateDidChangedOnFooter(*grid.channelContentGridView(), QNRefreshGridBeyond);
    grid.gridViewRefreshStateDidChangedOnFooter(*grid.channelContentGridView(), QNRefreshGridRefreshing);
    WaitFor([&] { return grid.channelContextData().size() == 12; });
    EXPECT_EQ(Names(grid).back(), "小城之春");
    EXPECT_EQ(grid.currentPageIndex(), 2);

    grid.onFilterButtonClicked();
    driver->settle();
    ASSERT_NE(grid.channelFilterBackground(), nullptr);
    Shoot("channel_filters", {"全部", "美国", "2013"});

    grid.orderSegmentedBar()->setSelectedSegmentIndex(0);  // back to the top of the grid
    driver->runPosted();
    grid.hideFilterButtonPlanel();
    grid.onFilterButtonClicked();
    driver->settle();
    QNSegmentedControl* year = grid.channelFilters().at(1).filterBar.lock().get();
    ASSERT_NE(year, nullptr);
    year->setSelectedSegmentIndex(1);
    WaitFor([&] { return grid.noResultLabel() != nullptr; });
    EXPECT_TRUE(grid.channelContextData().empty());
    grid.hideFilterButtonPlanel();
    Shoot("channel_no_result", {ChannelContentController::kNoResultText});
}

// Back from a year without films to no year chosen, the grid shows its
// cache at once and asks for page 1 again; a pull-up before that page has
// come waits for it (the page count known until then is the empty year's),
// then brings page 2.
TEST_F(ChannelTab, APullUpBeforeTheFirstPageOfTheFiltersWaitsForIt) {
    ui::setRootViewController(window(), nav);
    driver->settle();
    screen->onTypeBackgroundOneFingerOneTap();
    ChannelContentController& grid = *screen->gridOfChannel(0);
    ASSERT_TRUE(WaitFor([&] { return grid.channelContextData().size() == 9; }));
    grid.onFilterButtonClicked();
    driver->settle();
    QNSegmentedControl* year = grid.channelFilters().at(1).filterBar.lock().get();
    ASSERT_NE(year, nullptr);
    year->setSelectedSegmentIndex(1);
    ASSERT_TRUE(WaitFor([&] { return grid.noResultLabel() != nullptr; }));
    ASSERT_EQ(grid.totalPageCount(), 0);

    year->setSelectedSegmentIndex(-1);
    driver->runPosted();
    ASSERT_EQ(grid.channelContextData().size(), 9u);
    grid.hideFilterButtonPlanel();
    grid.gridViewRefreshStateDidChangedOnFooter(*grid.channelContentGridView(), QNRefreshGridBeyond);
    grid.gridViewRefreshStateDidChangedOnFooter(*grid.channelContentGridView(), QNRefreshGridRefreshing);
    auto* status = dynamic_cast<ui::Label*>(
        grid.channelContentGridView()->refreshFooter()->viewWithTag(channel_grid::kFooterStatus));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(fnd::utf8_of(status->text()), ChannelContentController::kLoadingText);
    ASSERT_TRUE(WaitFor([&] { return grid.channelContextData().size() == 12; }))
        << "page 2 never came; page " << grid.currentPageIndex();
    EXPECT_EQ(Names(grid).front(), "熊猫一家");
    EXPECT_EQ(Names(grid).back(), "小城之春");
    EXPECT_EQ(grid.currentPageIndex(), 2);
}

}  // namespace
