// The search page over the app's own protocol centre and search module on
// the sample service: typing "熊猫" brings its suggestions, the return key
// its results with their type tabs, rows filled from the module.
#include <gtest/gtest.h>

#include <unistd.h>

#include "QN/QNServiceHosts.h"
#include "host/foundation/defaults.h"
#include "host/ui/driver.h"
#include "host/ui/navigation.h"
#include "iVistelLogic/catalogue_harness.h"
#include "iVistelUI/Search/SearchTableController.h"
#include "iVistelUI/Search/iPhoneSearchViewControllerList.h"

namespace {

using fnd::Value;

// Drives the real page, modules and engine against a sample service on this machine. SetUp builds
// from the bottom up, service and engine first, then client, centre and modules, and the page
// last; TearDown starts from the page again. A test acts through the driver and calls WaitFor
// before it reads what a reply has changed.
class SearchEndToEnd : public ::testing::Test, protected logic_test::LogicHome {
protected:
    void SetUp() override {
        // Made first because TearDown uses the driver in any case: a failed ASSERT below ends
        // SetUp and skips the test body, but TearDown still runs.
        driver = std::make_unique<ui::Driver>();
        ASSERT_TRUE(service.start()) << service.error();
        ASSERT_TRUE(MakeRoot("search-e2e"));
        ASSERT_TRUE(InitKits());
        std::filesystem::create_directories(root + "/Library/Caches/tmp/");
        ASSERT_TRUE(StartEngine({"ui.service.search=" + service.url(""), "ui.service.suggest=" + service.url("")}));
        QNServiceHosts hosts;
        hosts.data_host = hosts.picture_host = hosts.movie_picture_host = "127.0.0.1:" + std::to_string(service.port());
        QNSetServiceHosts(hosts);
        StartClient(driver->loop());
        InstallCentre();
        CreateModules(catalogue_test::kTable);
        ASSERT_TRUE(qn_loadLogicModule(MODULE_HISTORY));  // loaded at launch in the app
        // Cleared before the page is created, so that no stored keyword can switch its keyword
        // table to the history.
        fnd::UserDefaults::standard().remove(iPhoneSearchViewControllerList::kHistoryKey);

        nav = std::make_shared<ui::NavigationController>();
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        ui::setRootViewController(driver->window(), nav);
        page = iPhoneSearchViewControllerList::create();
        nav->pushViewController(page, false);
        driver->settle();
    }
    void TearDown() override {
        // The page, the navigation controller and the window's root go while the client and the
        // driver still exist. The driver is reset last, since StartClient was given its loop.
        page.reset();
        nav.reset();
        ui::setRootViewController(driver->window(), nullptr);
        driver->advance(1);
        StopHome();
        QNSetServiceHosts({});
        service.stop();
        driver.reset();
    }
    // Turns the loop until the condition holds (the service answers on its own thread).
    template <class Done>
    void WaitFor(Done done) {
        // The condition is tried again after the posted work, so the 1 ms sleep is taken only when
        // that work has not met it. Nothing but the condition ends the loop, so it must be one
        // that a reply makes true.
        while (!done()) {
            driver->runPosted();
            if (!done()) usleep(1000);
        }
        // Settling once more lets the page draw what the reply changed; result rows get their
        // names only when drawn, so a test can read them right after WaitFor.
        driver->settle();
    }

    std::unique_ptr<ui::Driver> driver;
    test_support::SampleService service;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<iPhoneSearchViewControllerList> page;
};

TEST_F(SearchEndToEnd, APandaSearchBringsSuggestionsResultsAndTabs) {
    ui::TextField& field = *page->searchText();
    field.becomeFirstResponder();
    ASSERT_TRUE(driver->type("熊猫"));
    WaitFor([&] { return !page->hotSearchResultsArray().empty(); });
    std::vector<std::string> suggestions;
    for (const fnd::UString& s : page->hotSearchResultsArray()) suggestions.push_back(s.utf8());
    EXPECT_EQ(suggestions, (std::vector<std::string>{"熊猫", "熊猫外传"}));
    EXPECT_EQ(page->keywordTable()->numberOfRowsInSection(0), 2);

    ASSERT_TRUE(driver->pressReturn());
    SearchTableController& results = *page->searchCtrl();
    WaitFor([&] { return !results.tableView().isHidden(); });
    ASSERT_EQ(results.movieListData().size(), 3u);
    EXPECT_EQ(fnd::utf8_of(results.movieListData()[0]->name), "功夫熊猫");  // drawn, so filled from the module
    EXPECT_EQ(results.hotMovieDataList().size(), 1u);
    QNSegmentedControl& tabs = *page->tabbar();
    ASSERT_EQ(tabs.numberOfSegments(), 3);
    EXPECT_EQ(tabs.segmentAtIndex(0)->titleForState(ui::ControlStateNormal)->utf8(), "全部(3)");
    EXPECT_EQ(tabs.segmentAtIndex(1)->titleForState(ui::ControlStateNormal)->utf8(), "电影(1)");
    EXPECT_EQ(tabs.segmentAtIndex(2)->titleForState(ui::ControlStateNormal)->utf8(), "综艺(2)");

    // Index 2 is the third tab, 综艺(2), so the three rows must shrink to the two its title counts.
    tabs.setSelectedSegmentIndex(2);
    driver->settle();
    ASSERT_EQ(results.movieListData().size(), 2u);
    EXPECT_EQ(results.movieListData()[0]->movieId, 11);
    EXPECT_EQ(results.movieListData()[1]->movieId, 13);
}

}  // namespace
