// Row, dialog and alert readers of the share screens' tests, and the share
// screens over the real share and local modules and the download engine, on the test support's network of namespaces: the engine searches
// from the bridge at 10.200.0.1/28, where share host A (10.200.0.2, no
// password) and host B (10.200.0.3, password "Secret9") answer. The host's
// interface stand-in gives the screens Wi-Fi. Skipped where namespaces
// cannot be made.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNReachability.h"
#include "host/foundation/reachability.h"
#include "host/ui/alert_view.h"
#include "host/ui/label.h"
#include "host/ui/navigation.h"
#include "host/ui/text_field.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Local/CLocal.h"
#include "iVistelLogic/Share/CShare.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/Share/iPhoneShareTableViewController.h"
#include "iVistelUI/Share/iPhoneShareViewController.h"
#include "iVistelUI/support/screen_harness.h"
#include "manager/dxe_interface.h"
#include "platform/zs_local_addr.h"
#include "support/share_net.h"

namespace share_test {

constexpr char kSecretB[] = "Secret9";

inline const ModuleCenterEntry kShareModules[] = {
    {MODULE_SHARE, MakeModuleFactory<CShare>, nullptr},
    {MODULE_LOCAL, MakeModuleFactory<CLocal>, nullptr},
};
inline const ModuleCenterTable kShareModuleTable = {kShareModules, sizeof kShareModules / sizeof kShareModules[0],
                                                     nullptr};

// The label with the tag in the row's cell: its text, "<none>" without one.
inline std::string RowLabel(ui::TableView& table, int row, int tag) {
    auto* cell = table.cellForRowAtIndexPath(ui::IndexPath{0, row});
    auto* label = cell ? dynamic_cast<ui::Label*>(cell->viewWithTag(tag)) : nullptr;
    return label ? label->text().utf8() : "<none>";
}

template <class T>
T* RowView(ui::TableView& table, int row, int tag) {
    auto* cell = table.cellForRowAtIndexPath(ui::IndexPath{0, row});
    return cell ? dynamic_cast<T*>(cell->viewWithTag(tag)) : nullptr;
}

// The host list's dialog given the text in its field and its confirm button tapped.
inline void ConfirmDialog(iPhoneShareTableViewController& list, ui::Driver& driver, const std::string& text) {
    using List = iPhoneShareTableViewController;
    ASSERT_NE(list.msgView(), nullptr);
    auto* field = dynamic_cast<ui::TextField*>(list.msgView()->viewWithTag(List::kTagField));
    ASSERT_NE(field, nullptr);
    field->setText(fnd::UString(text));
    auto* confirm = dynamic_cast<ui::Control*>(list.msgView()->viewWithTag(List::kTagConfirm));
    ASSERT_NE(confirm, nullptr);
    confirm->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    driver.runPosted();
}

// The texts of the alerts showing, oldest first ("title: message", or the
// message alone); they are dropped.
inline std::vector<std::string> TakeAlertTexts() {
    std::vector<std::string> texts;
    for (const auto& shown : ui::shownAlerts())
        texts.push_back((shown->title() ? shown->title()->utf8() + ": " : "") +
                        (shown->message() ? shown->message()->utf8() : ""));
    ui::resetAlertWindow();
    return texts;
}

// The share module's answers, as the screens hear them too.
struct ShareAnswers {
    static constexpr const char* kClassName = "ShareScreensObserver";
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names = {"rspCheckSharePass:", "rspShareHostFileList:",
                                                       "rspSearchShareFinished:"};
        return names;
    }
};

class ShareHostsTest : public screen_test::ScreenTest {
protected:
    using List = iPhoneShareTableViewController;

    void SetUp() override {
        if (!test_support::share_net_unavailable().empty()) GTEST_SKIP() << test_support::share_net_unavailable();
        started_ = true;
        ScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UsePhoneScreen(QN_RESOURCES_DIR));
        interfaces->set({{"lo", "127.0.0.1", true, true}, {"wlan0", test_support::kShareSearchAddress, true, false}});
        QNReachability::useInterfaceSource(interfaces);
        delegate->objAssistLayer = AssistLayer::create();

        ASSERT_TRUE(InitKits());
        downloads = std::string(CQNLogicKits::getConfigDir()) + "RWDownload/";
        std::filesystem::create_directories(downloads);
        std::filesystem::create_directories(CQNLogicKits::getCacheDir());
        zs_set_local_ip(0);  // the engine searches the namespace's /28 only
        ASSERT_EQ(zs_get_local_ip(), inet_addr(test_support::kShareSearchAddress));

        a = std::make_unique<test_support::FakeShareHost>("a", test_support::kShareHostA, root + "/hosts/a");
        b = std::make_unique<test_support::FakeShareHost>("b", test_support::kShareHostB, root + "/hosts/b");
        ASSERT_TRUE(a->ready() && b->ready()) << "the share hosts did not start";
        // Peer ids of this test: the secret store outlives a test's data root.
        const std::string tag = std::to_string(getpid()) + Tag();
        a->Describe("", ("PA" + tag).substr(0, 23), false, 0);
        b->Describe("电脑B", ("PB" + tag).substr(0, 23), true, 100);
        b->Write("password.txt", kSecretB);
        a->Write("filelist.xml", "<filelist><total>0</total></filelist>");
        b->Write("filelist.xml", "<filelist><total>0</total></filelist>");

        ASSERT_TRUE(StartEngine({"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0", "system.tick_interval_ms=50",
                                 "ui.failed_auto_restart=0", "system.download_path=" + downloads}));
        ASSERT_EQ(dxe_set_iap_id(static_cast<uint32_t>(-1)), 0);
        ASSERT_TRUE(Wait([] {
            uint32_t count = 0;
            return dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING;
        }));
        UseMainLoop(driver->loop());
        InstallCentre();
        Listen(observer);
        CreateModules(kShareModuleTable);
        ASSERT_TRUE(qn_loadLogicModule(MODULE_LOCAL));
    }
    void TearDown() override {
        if (!started_) return;
        ui::resetAlertWindow();
        if (uiLayer) ui::setRootViewController(window(), nullptr);
        nav.reset();
        page.reset();
        if (driver) driver->advance(1);  // a loading overlay let go fades out
        if (delegate) delegate->objAssistLayer.reset();
        QNReachability::useInterfaceSource(nullptr);
        a.reset();
        b.reset();
        ScreenTest::TearDown();
    }

    static std::string Tag() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // Waits without the loop (for the engine's own threads); false after a minute.
    static bool Wait(const std::function<bool()>& done) { return test_support::share_wait(done); }
    // Runs what the modules post to the main loop until done; false after a minute.
    bool Until(const std::function<bool()>& done) {
        return test_support::share_wait(done, [this] {
            driver->runPosted();
            usleep(1000);
        });
    }

    // The share page on a navigation stack, its first search run to its end.
    void OpenSharePage() {
        ASSERT_NO_FATAL_FAILURE(Search([&] {
            page = iPhoneShareViewController::create();
            nav = std::make_shared<ui::NavigationController>();
            nav->pushViewController(page, false);
            ui::setRootViewController(window(), nav);
            driver->settle();
        }));
    }
    // A search that start begins, run to its end. Host A holds its answer
    // until the page has been seen searching with its add button off.
    void Search(const std::function<void()>& start) {
        a->Write("hold-info", "");
        const size_t probes = a->Requests("/qn_server_info").size();
        start();
        ASSERT_TRUE(Until([&] { return a->Requests("/qn_server_info").size() > probes; })) << "host A was not probed";
        EXPECT_TRUE(page->isRefreshing());
        EXPECT_FALSE(page->addButton->isEnabled());
        a->Remove("hold-info");
        ASSERT_TRUE(Until([&] { return !page->isRefreshing(); })) << "the search did not end";
        EXPECT_TRUE(page->addButton->isEnabled());
        driver->settle();
    }
    List& hosts() { return *page->shareTableViewController(); }
    // The row of the host's address; -1 when it has none.
    int RowOf(const char* ip) {
        const auto& data = hosts().hostListData();
        for (size_t i = 0; i < data.size(); ++i)
            if (data[i]->hostIp == ip) return static_cast<int>(i);
        return -1;
    }
    std::string HostText(int row, int tag) { return RowLabel(hosts().tableView(), row, tag); }
    bool BadgeShown(int row) {
        ui::View* badge = RowView<ui::View>(hosts().tableView(), row, List::kTagBadge);
        return badge && !badge->isHidden();
    }
    void Confirm(const std::string& text) { ConfirmDialog(hosts(), *driver, text); }
    void TapHost(const char* ip) {
        const int row = RowOf(ip);
        ASSERT_GE(row, 0) << ip << " is not listed";
        driver->settle();
        ASSERT_TRUE(driver->tapRow(hosts().tableView(), ui::IndexPath{0, row}));
        driver->settle();
    }
    static std::vector<std::string> TakeAlerts() { return TakeAlertTexts(); }
    // Waits for an alert to show and takes the alerts.
    std::vector<std::string> AwaitAlerts() {
        EXPECT_TRUE(Until([] { return !ui::shownAlerts().empty(); })) << "no alert";
        return TakeAlerts();
    }

    size_t Heard(const std::string& name) const { return observer->of(name).size(); }

    std::shared_ptr<fnd::ScriptedInterfaces> interfaces = std::make_shared<fnd::ScriptedInterfaces>();
    std::shared_ptr<logic_test::AnswerRecorder<ShareAnswers>> observer =
        std::make_shared<logic_test::AnswerRecorder<ShareAnswers>>();
    std::unique_ptr<test_support::FakeShareHost> a, b;
    std::string downloads;
    std::shared_ptr<iPhoneShareViewController> page;
    std::shared_ptr<ui::NavigationController> nav;

private:
    bool started_ = false;
};

}  // namespace share_test
