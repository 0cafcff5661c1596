// The home page over the app's own protocol centre and recommendation module
// on the sample service: shown, it asks for the recommendation document, and
// the reply's blocks, rows and rolling posters appear.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "QN/QNReachability.h"
#include "QN/QNServiceHosts.h"
#include "host/foundation/reachability.h"
#include "host/ui/driver.h"
#include "host/ui/image_view.h"
#include "host/ui/renderer.h"
#include "iVistelLogic/Ads/CAds.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Rcmmd/CRcmmd.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/Common/IZVNavigationController.h"
#include "iVistelUI/Rcmmd/iPhoneRcmmdViewController.h"
#include "support/logic_home.h"
#include "support/sample_service.h"

namespace {

using fnd::Value;

// The page talks to the real CRcmmd built from this table, so no reply in this test is scripted by
// hand at the protocol centre.
const ModuleCenterEntry kModules[] = {
    {MODULE_RCMMD, MakeModuleFactory<CRcmmd>, nullptr},
    {MODULE_ADS, MakeModuleFactory<CAds>, nullptr},
};
// The count comes from the array itself, 2 here, so a module added above needs no second change.
const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], nullptr};

// A fatal assertion in SetUp skips the test body but TearDown still runs, so its steps must cope
// with a page, navigation controller or delegate that was never made.
class RcmmdEndToEnd : public ::testing::Test, protected logic_test::LogicHome {
protected:
    void SetUp() override {
        // The driver comes first because StartClient below is handed its loop.
        driver = std::make_unique<ui::Driver>();
        ASSERT_TRUE(service.start()) << service.error();
        test_support::SampleReply dated;
        dated.date = "Tue, 14 Nov 2023 22:13:20 GMT";  // inside the first block's display window
        service.set_reply("/json3_6/rcmmd.json", dated);
        ASSERT_TRUE(MakeRoot("rcmmd-e2e"));
        ASSERT_TRUE(InitKits());
        std::filesystem::create_directories(root + "/Library/Caches/tmp/");
        ASSERT_TRUE(StartEngine({}));
        // The port can be read only once the service has started; all four host entries then lead
        // to this one local service.
        const std::string host = "127.0.0.1:" + std::to_string(service.port());
        QNSetServiceHosts({host, host, host, host});
        StartClient(driver->loop());
        InstallCentre();
        CreateModules(kTable);
        ASSERT_TRUE(qn_loadLogicModule(MODULE_RCMMD));
        CRcmmd* rcmmd = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CRcmmd>(MODULE_RCMMD);
        ASSERT_NE(rcmmd, nullptr);
        // The braces zero the struct, so the url buffer starts out empty before the assign. It is
        // freed as soon as SetRcmmdTab returns, so nothing may go on using this buffer afterwards.
        _MOVIE_DATA_MAIN_FRAME_TAB tab{};
        const std::string url = service.url("/json3_6/rcmmd.json");
        qn_buffer_assign(&tab.url, url.c_str(), static_cast<uint32_t>(url.size()));
        rcmmd->SetRcmmdTab(tab);
        qn_buffer_free(&tab.url);

        // The interfaces are scripted before the reachability source and the assist layer are set
        // up, so the page starts out on Wi-Fi whatever network the machine has.
        wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        QNReachability::useInterfaceSource(wifi);
        delegate = std::make_shared<AppDelegate>();
        delegate->objAssistLayer = AssistLayer::create();
        ui::setApplicationDelegate(delegate);
        // The test makes its page by class name, which needs this registration; TearDown takes the
        // name out again for later tests.
        registerRcmmdScreen();
    }
    void TearDown() override {
        // The window lets go of the controllers first, then the test drops its own references.
        // Advancing a second lets work that is already due run while the delegate, the engine and
        // the loop still exist; the driver goes last because the client was started on its loop.
        ui::setRootViewController(driver->window(), nullptr);
        nav.reset();
        page.reset();
        driver->advance(1);
        ui::setApplicationDelegate(nullptr);
        delegate.reset();
        QNReachability::useInterfaceSource(nullptr);
        ui::unregisterClassByName("iPhoneRcmmdViewController");
        StopHome();
        QNSetServiceHosts({});
        service.stop();
        driver.reset();
    }

    std::unique_ptr<ui::Driver> driver;
    test_support::SampleService service;
    std::shared_ptr<fnd::ScriptedInterfaces> wifi = std::make_shared<fnd::ScriptedInterfaces>();
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<iPhoneRcmmdViewController> page;
    std::shared_ptr<IZVNavigationController> nav;
};

TEST_F(RcmmdEndToEnd, TheSampleServicesBlocksShow) {
    page = std::dynamic_pointer_cast<iPhoneRcmmdViewController>(makePageOfClass("iPhoneRcmmdViewController"));
    ASSERT_NE(page, nullptr);
    nav = IZVNavigationController::initWithRootViewController(page);
    ui::setRootViewController(driver->window(), nav);
    // The service answers on its own thread: the loop turns until the page has its blocks.
    for (int i = 0; i < 10000 && page->state() != QNNetStateLoaded; ++i) {
        // Each turn runs what has been posted to the loop, then sleeps 1 ms of real time for the
        // service's thread. 10000 turns give it at least 10 s before the state check below fails.
        driver->runPosted();
        usleep(1000);
    }
    driver->settle();
    // Fatal on purpose: the next line dereferences the table controller, which a page that never
    // loaded may not have.
    ASSERT_EQ(page->state(), QNNetStateLoaded);
    RecommendTableController& table = *page->tableViewController();
    std::vector<std::string> titles;
    for (const auto& tab : table.tabInfos()) titles.push_back(fnd::utf8_of(tab->name));
    EXPECT_EQ(titles, (std::vector<std::string>{"精选", "电影", "晚会"}));
    EXPECT_EQ(table.tableView().numberOfRowsInSection(0), 4);
    ASSERT_EQ(table.posterListData().size(), 2u);
    EXPECT_EQ(table.posterListData()[0]->movieId, -7);
    const std::string shown = driver->dump();
    for (const char* text : {"精选", "熊猫", "轮播一"}) EXPECT_NE(shown.find(text), std::string::npos) << text;

    // The rows' posters (熊猫 and 失联, the films row's 负; 老友's address
    // leads nowhere) draw the service's pictures, 120 by 168 on this screen.
    std::function<int(const ui::View&)> posters = [&](const ui::View& v) {
        // A std::function captured by reference can call itself for the subviews, which a plain
        // auto lambda could not do by name. The cast gives null for other views, and the && chain
        // then stops before the picture is touched.
        auto* image = dynamic_cast<const ui::ImageView*>(&v);
        const bool poster = image && v.frame().size.width == 96 && image->image() &&
                            image->image()->size() == ui::Size(120, 168);
        int n = poster ? 1 : 0;
        for (const auto& sub : v.subviews()) n += posters(*sub);
        return n;
    };
    for (int i = 0; i < 10000 && posters(driver->window()) < 3; ++i) {
        driver->runPosted();
        // Unlike the first wait, this one also moves the driver's clock, 0.01 s a turn, so timed
        // work comes due while the pictures arrive.
        driver->advance(0.01);
        usleep(1000);
    }
    driver->settle();
    // The wait ends at the third poster; counting again after settling also catches a fourth that
    // should not be there.
    EXPECT_EQ(posters(driver->window()), 3) << "熊猫, 失联 and the films row's 负";
    std::shared_ptr<ui::Bitmap> drawn = ui::Renderer::renderWindow(driver->window(), 2);
    EXPECT_FALSE(ui::writeSnapshot(*drawn, "rcmmd_e2e_posters").empty());
}

}  // namespace
