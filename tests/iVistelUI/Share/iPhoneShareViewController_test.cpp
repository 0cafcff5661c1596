// The share page and its host list on the view toolkit's driver: first over
// the screen harness's scripted protocol centre, which plays the share
// module (host facts by address, searches, adds and connects it is asked
// for) while the host's interface stand-in gives Wi-Fi or cellular and the
// test posts the module's answers; then over the real modules searching two
// share hosts in network namespaces.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNReachability.h"
#include "host/foundation/reachability.h"
#include "host/ui/alert_view.h"
#include "host/ui/label.h"
#include "host/ui/navigation.h"
#include "host/ui/text_field.h"
#include "host/usage_analytics.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Share/ShareFileListController.h"
#include "iVistelUI/Share/iPhoneShareTableViewController.h"
#include "iVistelUI/Share/iPhoneShareViewController.h"
#include "iVistelUI/Share/share_hosts_fixture.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

using fnd::Value;
using List = iPhoneShareTableViewController;
using Page = iPhoneShareViewController;

// Tests that use these three report them in the order A, B, C, and new hosts go to the end of the
// list, so A is row 0, B is row 1 and C is row 2.
const char kHostA[] = "10.200.0.2";
const char kHostB[] = "10.200.0.3";
const char kHostC[] = "10.200.0.4";

// Requests the screens make are recorded by the scripted centre and read back with callsOf.
// Answers go the other way through respond and are handled when the driver runs its posted work,
// so a helper that answers also calls runPosted before the test looks at the page.
class SharePage : public screen_test::ScreenTest {
protected:
    // The requests the centre takes, each with its default answer. The empty array for
    // getShareHostInfo: stands for an unknown host and is replaced by a lookup in SetUp.
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        return {{"reqSearchShareHost:", Value()},   {"stopSearchShareHost:", Value()},
                {"reqAddShareHost:", Value()},      {"getShareHostInfo:", Value::array({})},
                {"reqConnectToShareHost:", Value()}};
    }
    std::vector<std::string> CentreResponses() const override {
        return {"rspSearchShareHosts:", "rspSearchShareFinished:", "rspCheckSharePass:", "onNetworkChanged:",
                "onAppStateChanged:"};
    }

    // The base SetUp comes first because the lines after it use the delegate and centre. Wi-Fi is
    // set before any page exists, since the page decides on opening whether it may search; a test
    // that wants cellular calls UseWifi(false) before Open.
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UsePhoneScreen(QN_RESOURCES_DIR));
        UseWifi(true);
        QNReachability::useInterfaceSource(interfaces);
        delegate->objAssistLayer = AssistLayer::create();
        // The module's host facts: [name, password, state, file count].
        hosts[kHostA] = Value::array({Value("alpha"), Value(""), Value(0), Value(0)});
        // The facts sit on the edges of what a row shows: 99 files appear as "99" while the 100 of
        // host C become "99+", and the empty name of C becomes the unknown-device text. State 1 is
        // the locked one; 0 and 2 both read as connected.
        hosts[kHostB] = Value::array({Value("电脑B"), Value(""), Value(1), Value(99)});
        hosts[kHostC] = Value::array({Value(""), Value(""), Value(2), Value(100)});
        // The map is read at the moment of the request, so a test may add or erase a host after
        // SetUp and the next lookup sees it. An address without an entry gets an empty array.
        centre->setAnswer("getShareHostInfo:", [this](const Value& ip) {
            auto it = hosts.find(ip.text());
            return it == hosts.end() ? Value::array({}) : it->second;
        });
    }
    // The page's owners are let go while the driver still exists, because the overlay's fade needs
    // its clock moved on. The interface source is set through a static call, so it is cleared here
    // to keep this test's interfaces out of the next one.
    void TearDown() override {
        ui::resetAlertWindow();
        ui::setRootViewController(window(), nullptr);
        nav.reset();
        page.reset();
        driver->advance(1);  // a loading overlay let go fades out
        delegate->objAssistLayer.reset();
        QNReachability::useInterfaceSource(nullptr);
        ScreenTest::TearDown();
    }

    // Replaces the whole interface list with loopback and one other interface, so Wi-Fi and
    // cellular are never both present.
    void UseWifi(bool wifi) {
        interfaces->set({{"lo", "127.0.0.1", true, true},
                         wifi ? fnd::NetworkInterface{"wlan0", "192.168.1.20", true, false}
                              : fnd::NetworkInterface{"rmnet0", "10.64.0.7", true, false}});
    }
    // Settling runs the page's first load, so on Wi-Fi one search has already been requested when
    // this returns.
    void Open() {
        page = Page::create();
        nav = std::make_shared<ui::NavigationController>();
        nav->pushViewController(page, false);
        ui::setRootViewController(window(), nav);
        driver->settle();
    }
    List& list() { return *page->shareTableViewController(); }
    size_t Searches() const { return centre->callsOf("reqSearchShareHost:").size(); }
    // The module reports a host found, and the answer is handled.
    void Found(const char* ip, const char* response = "rspSearchShareHosts:") {
        // The answer carries just the address; name, state and count come from the hosts map
        // through getShareHostInfo:. A host must therefore be in the map before this call, or no
        // row appears for it.
        ASSERT_TRUE(centre->respond(response, Value::array({Value(ip)})));
        driver->runPosted();
    }
    void Finished() {
        ASSERT_TRUE(centre->respond("rspSearchShareFinished:"));
        driver->runPosted();
    }
    // Taking the alerts also drops them, so each later check sees only what was shown since the
    // last one.
    static std::vector<std::string> TakeAlerts() { return share_test::TakeAlertTexts(); }
    std::string RowText(int row, int tag) { return share_test::RowLabel(list().tableView(), row, tag); }
    // False also when the row or its badge view does not exist, so a false result alone does not
    // prove that the row is there.
    bool RowBadgeShown(int row) {
        ui::View* badge = share_test::RowView<ui::View>(list().tableView(), row, List::kTagBadge);
        return badge && !badge->isHidden();
    }
    void Confirm(const std::string& text) { share_test::ConfirmDialog(list(), *driver, text); }
    void TapRow(int row) {
        driver->settle();
        ASSERT_TRUE(driver->tapRow(list().tableView(), ui::IndexPath{0, row}));
        driver->settle();
    }
    // The event is sent straight to the button instead of through a finger tap, so the enabled
    // state is asserted first. The tag tells an add dialog from a password dialog, which matters
    // because an open dialog is reused.
    void OpenAddDialog() {
        ASSERT_TRUE(page->addButton->isEnabled());
        page->addButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        ASSERT_NE(list().msgView(), nullptr);
        EXPECT_EQ(list().msgView()->tag(), List::kAddPurpose);
    }
    // A finished search that found A, B and C.
    void OpenWithHosts() {
        Open();
        Found(kHostA);
        Found(kHostB);
        Found(kHostC);
        Finished();
        // Later steps index rows 0 to 2, so a missing host is caught here.
        ASSERT_EQ(list().hostListData().size(), 3u);
    }

    // Created with the fixture, so that SetUp can fill it and hand it to QNReachability.
    std::shared_ptr<fnd::ScriptedInterfaces> interfaces = std::make_shared<fnd::ScriptedInterfaces>();
    // Keyed by address text; the value is the four-part array laid out in SetUp.
    std::map<std::string, Value> hosts;
    std::shared_ptr<Page> page;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(SharePage, TheFirstLoadOnWifiSearchesAndListsEachHostOnce) {
    Open();
    EXPECT_EQ(Searches(), 1u);
    EXPECT_TRUE(page->isRefreshing());
    EXPECT_FALSE(page->addButton->isEnabled());
    // The animation is found by its tag in the list's own view, and has to be both present and
    // visible while the search runs.
    ASSERT_NE(list().view().viewWithTag(Page::kSearchAnimationTag), nullptr);
    EXPECT_FALSE(list().view().viewWithTag(Page::kSearchAnimationTag)->isHidden());

    Found(kHostA);
    Found(kHostB);
    Found(kHostA, "rspCheckSharePass:");  // a remembered password checked: the same row
    Found(kHostC);
    // The list keeps the facts it took when C was reported: with C gone from the map, its row is
    // still expected below with the count "99+".
    hosts.erase(kHostC);
    Found("10.200.0.9");  // the module knows no such host
    // An answer that holds no address at all must be ignored too, leaving the three rows as they
    // were.
    ASSERT_TRUE(centre->respond("rspSearchShareHosts:", Value::array({})));
    driver->runPosted();
    Finished();
    EXPECT_FALSE(page->isRefreshing());
    EXPECT_TRUE(page->addButton->isEnabled());
    EXPECT_EQ(page->shareHostCount(), 3);
    // The end of the search must also cancel the timer that would otherwise stop it after a
    // minute.
    EXPECT_FALSE(list().searchTimerPending());

    struct Row {
        const char *name, *state, *count;
        bool badge;
    };
    // Expected rows in order of first report. A count of 0 hides the badge, and the count text is
    // compared only where a badge shows, so the "0" of the first row is not checked.
    const Row rows[] = {{"alpha", "已连接", "0", false}, {"电脑B", "未连接", "99", true}, {"未知设备", "已连接", "99+", true}};
    ASSERT_EQ(list().tableView().numberOfRowsInSection(0), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(RowText(i, List::kTagName), rows[i].name);
        EXPECT_EQ(RowText(i, List::kTagState), rows[i].state);
        EXPECT_EQ(RowBadgeShown(i), rows[i].badge);
        if (rows[i].badge) EXPECT_EQ(RowText(i, List::kTagCount), rows[i].count);
    }
    EXPECT_EQ(list().hostListData()[0]->hostIp, kHostA);
    driver->settle();
    Snapshot("share-hosts-scripted");
}

TEST_F(SharePage, AppearingSearchesAgainOnlyAfterFiveMinutes) {
    Open();
    // With the first search ended, elapsed time is what decides whether appearing starts another
    // one.
    Finished();
    ASSERT_EQ(Searches(), 1u);
    // The two advances put the checks one second before and one second after the limit: for 300
    // seconds that is 299 and then 301. The exact limit itself is not tested.
    driver->advance(List::kSearchAgainAfter - 1);
    page->viewWillAppear(false);
    driver->runPosted();
    EXPECT_EQ(Searches(), 1u);
    driver->advance(2);
    page->viewWillAppear(false);
    driver->runPosted();
    EXPECT_EQ(Searches(), 2u);
    // A pull while a search runs starts no second one.
    page->refreshComputerList();
    driver->runPosted();
    EXPECT_EQ(Searches(), 2u);
}

TEST_F(SharePage, ASearchTheModuleNeverEndsStopsAfterAMinute) {
    Open();
    Found(kHostA);
    // The two advances add up to exactly kSearchTimeout: one second short of it the search is
    // still running and no stop was requested, and the last second ends it.
    driver->advance(List::kSearchTimeout - 1);
    EXPECT_TRUE(page->isRefreshing());
    EXPECT_TRUE(centre->callsOf("stopSearchShareHost:").empty());
    driver->advance(1);
    EXPECT_FALSE(page->isRefreshing());
    EXPECT_TRUE(page->addButton->isEnabled());
    EXPECT_EQ(centre->callsOf("stopSearchShareHost:").size(), 1u);
    // Stopping on the timer keeps the hosts found so far.
    EXPECT_EQ(list().hostListData().size(), 1u);
}

TEST_F(SharePage, CellularShowsTheNoNetworkTipAndSearchesNothing) {
    UseWifi(false);
    Open();
    EXPECT_EQ(Searches(), 0u);
    // The page asks the module to stop even though it started no search itself.
    EXPECT_EQ(centre->callsOf("stopSearchShareHost:").size(), 1u);
    EXPECT_EQ(TakeAlerts(),
              std::vector<std::string>{"很抱歉, 当前正在使用3G网络, 诺维共享不可用, 请连接到WiFi网络后重试"});
    EXPECT_NE(page->noNetworkTipView->superview(), nullptr);
    // Without Wi-Fi the add button answers with its own alert and opens no dialog. The earlier
    // alert was already taken, so only the new one is compared.
    page->addButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"当前网络不可用，无法添加电脑，请连接到WiFi网络后重试"});
    EXPECT_EQ(list().msgView(), nullptr);
    driver->settle();
    Snapshot("share-empty");
}

TEST_F(SharePage, TheAddDialogTakesOnlyAFourPartAddressNotListedYet) {
    OpenWithHosts();
    OpenAddDialog();
    driver->settle();
    Snapshot("share-add");
    struct Case {
        const char *text, *alert;
    };
    // Each entry fails in its own way: empty, five parts, four parts that are all empty, three
    // parts, a part above 255, and a valid address already in the list. The "..." case shows that
    // counting the dots is not enough.
    const Case refused[] = {{"", "IP地址不能为空"},
                            {"1.2.3.4.5", "IP地址格式不正确"},
                            {"...", "IP地址格式不正确"},
                            {"1.2.3", "IP地址格式不正确"},
                            {"1.2.3.256", "IP地址格式不正确"},
                            {kHostA, "电脑已经存在列表中"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        // A refusal leaves the dialog open, so the next case types into the same one.
        Confirm(c.text);
        EXPECT_EQ(TakeAlerts(), std::vector<std::string>{c.alert});
        EXPECT_NE(list().msgView(), nullptr);
    }
    EXPECT_TRUE(centre->callsOf("reqAddShareHost:").empty());

    // No computer answers: the search's end tells so, and the dialog stays.
    Confirm("10.200.0.9");
    EXPECT_EQ(centre->callsOf("reqAddShareHost:"), std::vector<Value>{Value("10.200.0.9")});
    // The list stays in the adding action until an answer comes. It decides what that answer
    // means: a search end without a host is a failed add, a reported host a successful one.
    EXPECT_EQ(list().action(), List::kAdding);
    Finished();
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"添加电脑失败！"});
    EXPECT_EQ(list().action(), List::kIdle);

    // The same dialog is used again after the failure. This time the host is known before it is
    // reported, and the report alone brings the success alert and closes the dialog without
    // waiting for the search to end.
    hosts["10.200.0.5"] = Value::array({Value("delta"), Value(""), Value(0), Value(3)});
    Confirm("10.200.0.5");
    Found("10.200.0.5");
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"添加电脑成功！"});
    EXPECT_EQ(list().msgView(), nullptr);
    EXPECT_EQ(list().hostListData().size(), 4u);
}

TEST_F(SharePage, APasswordConnectsAndAFailureLocksTheHost) {
    OpenWithHosts();
    // An open host connects with its known password at once.
    TapRow(0);
    driver->runPosted();
    // The request is the address followed by the password. Host A is open, so its known password
    // is the empty string and no dialog is needed.
    EXPECT_EQ(centre->callsOf("reqConnectToShareHost:").back(), Value::array({Value(kHostA), Value("")}));
    // The answer holds address, password, result code and message. The codes used in this test are
    // -1 for a closed service, 401 for a wrong password and 0 for success.
    ASSERT_TRUE(centre->respond("rspCheckSharePass:",
                                Value::array({Value(kHostA), Value(""), Value(-1), Value("closed")})));
    driver->runPosted();
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"主机共享服务已关闭"});
    EXPECT_EQ(RowText(0, List::kTagState), "未连接");
    // No value means the password is not known, unlike the empty string that was sent for this
    // host above.
    EXPECT_FALSE(list().hostListData()[0]->password.has_value());

    // A locked host asks for its password.
    centre->clearCalls();
    TapRow(1);
    ASSERT_NE(list().msgView(), nullptr);
    EXPECT_EQ(list().msgView()->tag(), List::kPasswordPurpose);
    // These are refused before any request is made. The last one contains a letter outside ASCII,
    // which does not count as a letter here.
    const std::pair<const char*, const char*> refused[] = {{"", "密码不能为空，请输入密码"},
                                                           {"a b", "密码只能为数字或字母"},
                                                           {"pässword", "密码只能为数字或字母"}};
    for (const auto& [text, alert] : refused) {
        SCOPED_TRACE(text);
        Confirm(text);
        EXPECT_EQ(TakeAlerts(), std::vector<std::string>{alert});
    }
    EXPECT_TRUE(centre->callsOf("reqConnectToShareHost:").empty());
    Confirm("wrong1");
    ASSERT_TRUE(centre->respond("rspCheckSharePass:",
                                Value::array({Value(kHostB), Value("wrong1"), Value(401), Value("bad")})));
    driver->runPosted();
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"密码错误"});
    EXPECT_EQ(RowText(1, List::kTagState), "未连接");
    // The dialog stays after a wrong password so that another can be typed, as the next step does.
    EXPECT_NE(list().msgView(), nullptr);

    Confirm("Secret9");
    EXPECT_EQ(centre->callsOf("reqConnectToShareHost:").back(), Value::array({Value(kHostB), Value("Secret9")}));
    ASSERT_TRUE(
        centre->respond("rspCheckSharePass:", Value::array({Value(kHostB), Value("Secret9"), Value(0), Value()})));
    driver->runPosted();
    EXPECT_EQ(list().msgView(), nullptr);
    // Success is written back to the list's own entry: the host becomes unlocked and the accepted
    // password is kept with it.
    EXPECT_EQ(list().hostListData()[1]->connectStatusNumber, ShareHostData::kUnlocked);
    EXPECT_EQ(list().hostListData()[1]->password, "Secret9");
    EXPECT_EQ(RowText(1, List::kTagState), "已连接");
    EXPECT_TRUE(TakeAlerts().empty());
}

// The password dialog still open when the add button is tapped: the same
// view asks for an address, and what is typed is taken as one, never sent
// as the password.
TEST_F(SharePage, AReusedDialogServesTheCallThatReopenedIt) {
    OpenWithHosts();
    TapRow(1);
    // Holding the pointer keeps the first dialog alive, so the comparison below cannot be met by a
    // new view that happens to get the same address.
    std::shared_ptr<ui::View> dialog = list().msgView();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->tag(), List::kPasswordPurpose);
    ASSERT_NO_FATAL_FAILURE(OpenAddDialog());
    EXPECT_EQ(list().msgView(), dialog);
    hosts["10.200.0.5"] = Value::array({Value("delta"), Value(""), Value(0), Value(3)});
    Confirm("10.200.0.5");
    // Taken as a password, the dots of this address would have been refused with an alert, so
    // silence here shows that the dialog's new purpose is in force.
    EXPECT_TRUE(TakeAlerts().empty());
    EXPECT_TRUE(centre->callsOf("reqConnectToShareHost:").empty());
    EXPECT_EQ(centre->callsOf("reqAddShareHost:"), std::vector<Value>{Value("10.200.0.5")});
}

// The tab container shortens a list dragged to its end by the tab bar.
TEST_F(SharePage, TheTabContainerFollowsTheHostListsScrolling) {
    // The container is set before the page opens, so that it is there when the list starts to
    // scroll.
    auto tabs = std::make_shared<iPhoneAppViewController>();
    uiLayer->setCtrlApp(tabs);
    Open();
    for (int i = 10; i < 20; ++i) {
        const std::string ip = "10.200.1." + std::to_string(i);
        hosts[ip] = Value::array({Value("pc" + std::to_string(i)), Value(""), Value(0), Value(1)});
        Found(ip.c_str());
    }
    Finished();
    driver->settle();
    ui::TableView& table = list().tableView();
    const float height = table.frame().size.height;
    ASSERT_GT(table.contentSize().height, height + 100);
    // Aims 20 points short of the largest offset. With content of 800 and a table of 400, that is
    // 380 out of 400, close enough to the end for the table to lose 54 points of height.
    driver->dragScrollView(table, ui::Point{0, table.contentSize().height - height - 20});
    driver->settle();
    EXPECT_FLOAT_EQ(table.frame().size.height, height - 54);
    page.reset();  // the list lets the container go with it
    // The navigation controller and the window hold the page as well, so all three references are
    // dropped before the container is cleared.
    nav.reset();
    ui::setRootViewController(window(), nullptr);
    uiLayer->setCtrlApp(nullptr);
}

TEST_F(SharePage, TheAnalyticsHearThePageBeginAndEnd) {
    // The analytics record is shared by the whole process, so it is emptied before the test and
    // again after it.
    host::usage_analytics_reset();
    Open();
    EXPECT_EQ(host::usage_analytics_record().page_views, std::vector<std::string>{"begin PageShare"});
    // Covering the page with another controller makes it disappear, which is what sends the end
    // event.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver->settle();
    EXPECT_EQ(host::usage_analytics_record().page_views,
              (std::vector<std::string>{"begin PageShare", "end PageShare"}));
    host::usage_analytics_reset();
}

// ---- over the real modules and two share hosts -----------------------------

using test_support::kShareHostA;
using test_support::kShareHostB;
using RealSharePage = share_test::ShareHostsTest;

TEST_F(RealSharePage, ASearchListsEachHostOnceWithItsNameStateAndCount) {
    for (int round = 0; round < 2; ++round) {  // the first search, then a pull's
        SCOPED_TRACE(round);
        if (round == 0) {
            ASSERT_NO_FATAL_FAILURE(OpenSharePage());
        } else {
            ASSERT_NO_FATAL_FAILURE(Search([&] { page->refreshComputerList(); }));
        }
        ASSERT_EQ(hosts().tableView().numberOfRowsInSection(0), 2);
        // Real hosts may answer in either order, so rows are looked up by address and not assumed.
        const int rowA = RowOf(kShareHostA), rowB = RowOf(kShareHostB);
        ASSERT_GE(rowA, 0);
        ASSERT_GE(rowB, 0);
        // Host A describes itself with an empty name and no files, host B as locked with 100
        // files, which gives the unknown-device text, the hidden badge and "99+".
        EXPECT_EQ(HostText(rowA, List::kTagName), "未知设备");
        EXPECT_EQ(HostText(rowA, List::kTagState), "已连接");
        EXPECT_FALSE(BadgeShown(rowA));
        EXPECT_EQ(HostText(rowB, List::kTagName), "电脑B");
        EXPECT_EQ(HostText(rowB, List::kTagState), "未连接");
        EXPECT_TRUE(BadgeShown(rowB));
        EXPECT_EQ(HostText(rowB, List::kTagCount), "99+");
        EXPECT_EQ(page->shareHostCount(), 2);
    }
    Snapshot("share-hosts");
}

// A search range keeps host B out of the search; adding it by address finds
// it, an address where nothing answers does not.
TEST_F(RealSharePage, ARangeLimitsTheSearchAndAnAddressAddsTheHostOutsideIt) {
    // The range starts and ends at host A's address. It has to be set before the page opens,
    // because opening starts the first search.
    ASSERT_EQ(dxe_settings_set_str(SHARE_SEARCH_RANGE_SETTING, "10.200.0.2-10.200.0.2"), 0);
    ASSERT_NO_FATAL_FAILURE(OpenSharePage());
    ASSERT_EQ(hosts().hostListData().size(), 1u);
    EXPECT_EQ(RowOf(kShareHostA), 0);
    // Host B must not have been asked at all; its absence from the list alone would not show that.
    EXPECT_TRUE(b->Requests("/qn_server_info").empty());

    page->addButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    Confirm("10.200.0.9");
    // Confirm runs just the work already posted, so the add is still under way here; its outcome
    // is awaited on the next line.
    EXPECT_EQ(hosts().action(), List::kAdding);
    EXPECT_EQ(AwaitAlerts(), std::vector<std::string>{"添加电脑失败！"});
    EXPECT_EQ(hosts().action(), List::kIdle);
    ASSERT_NE(hosts().msgView(), nullptr);

    Confirm(kShareHostB);
    EXPECT_EQ(AwaitAlerts(), std::vector<std::string>{"添加电脑成功！"});
    EXPECT_EQ(hosts().msgView(), nullptr);
    // The added host goes after the one already listed, so A keeps row 0.
    ASSERT_EQ(RowOf(kShareHostB), 1);
    EXPECT_EQ(HostText(1, List::kTagName), "电脑B");

    // A listed address asks nothing.
    const size_t probes = a->Requests("/qn_server_info").size();
    page->addButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    Confirm(kShareHostA);
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"电脑已经存在列表中"});
    EXPECT_EQ(hosts().action(), List::kIdle);
    EXPECT_EQ(a->Requests("/qn_server_info").size(), probes);
}

TEST_F(RealSharePage, TheHostChecksThePasswordAndTheRightOneOpensItsFilesOnce) {
    ASSERT_NO_FATAL_FAILURE(OpenSharePage());
    TapHost(kShareHostB);
    ASSERT_NE(hosts().msgView(), nullptr);
    EXPECT_EQ(hosts().msgView()->tag(), List::kPasswordPurpose);
    Confirm("wrong1");
    EXPECT_EQ(AwaitAlerts(), std::vector<std::string>{"密码错误"});
    EXPECT_EQ(HostText(RowOf(kShareHostB), List::kTagState), "未连接");
    ASSERT_NE(hosts().msgView(), nullptr);
    // A password is checked by asking the host for its file list, so this count tells how many
    // passwords were really sent. It stays at 1 after "a b", which is refused on the device.
    EXPECT_EQ(b->Requests("/filelist.xml").size(), 1u);

    Confirm("a b");
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"密码只能为数字或字母"});
    EXPECT_EQ(b->Requests("/filelist.xml").size(), 1u);

    Confirm(share_test::kSecretB);
    // The file list is pushed when the host's answer arrives, so the loop is run until the page is
    // no longer on top.
    ASSERT_TRUE(Until([&] { return nav->topViewController() != page.get(); }));
    EXPECT_NE(dynamic_cast<ShareFileListController*>(nav->topViewController()), nullptr);
    EXPECT_EQ(hosts().msgView(), nullptr);
    const auto& hostB = hosts().hostListData().at(RowOf(kShareHostB));
    EXPECT_EQ(hostB->connectStatusNumber, ShareHostData::kUnlocked);
    EXPECT_EQ(hostB->password, share_test::kSecretB);
    EXPECT_TRUE(TakeAlerts().empty());

    // A second accepted answer for the host pushes nothing more.
    qn_protoCallReq("reqConnectToShareHost:", Value::array({Value(kShareHostB), Value(share_test::kSecretB)}));
    // The third answer heard: the first was for "wrong1", the second for the right password, and
    // this one for the request made directly to the module.
    ASSERT_TRUE(Until([&] { return Heard("rspCheckSharePass:") == 3; }));
    driver->settle();
    // Two controllers are the share page and a single file list; a second push would make three.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST(SharePasswordText, OnlyAsciiLettersAndDigitsPass) {
    // The empty text passes this check, so the dialog has to refuse an empty password itself, with
    // its own alert. The last two cases hold characters outside ASCII.
    const std::pair<const char*, bool> cases[] = {{"", true},     {"abcXYZ019", true}, {"a b", false},
                                                  {"a-b", false}, {"密码", false},     {"pä", false}};
    for (const auto& [text, valid] : cases) EXPECT_EQ(List::checkPasswordIfValid(text), valid) << text;
}

}  // namespace
