// The play-history page on the toolkit's driver: the screen harness's
// scripted protocol centre standing in for the account and history modules
// (device records by id, the member, the cloud replies posted as the module
// posts them), the engine's settings naming the cloud service, the build's
// artwork and theme, Wi-Fi through the host's interface stand-in, the app's
// tab container keeping its own history page, and a stand-in detail page
// that records the movie it is opened for. Day groups run on the calendar
// of UTC+8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNReachability.h"
#include "QN/QNServiceHosts.h"
#include "QN/QNUI/QNUI.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/device_info.h"
#include "host/foundation/data_root.h"
#include "host/foundation/reachability.h"
#include "host/ui/layout.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/History/HistoryModels.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/History/HistoryRowTexts.h"
#include "iVistelUI/History/iPhoneHistoryTableViewController.h"
#include "iVistelUI/History/iPhoneHistoryViewController.h"
#include "iVistelUI/support/detail_stand_in.h"
#include "iVistelUI/support/history_db.h"
#include "iVistelUI/support/screen_harness.h"
#include "iVistelUI/support/tab_stack.h"

namespace {

using fnd::Value;
using Table = iPhoneHistoryTableViewController;

// 06:13:20 on 15 November 2023 at UTC+8 is the harness's wall clock at start.
constexpr int kTodayStart = 1699977600;  // 00:00 at UTC+8
constexpr int kToday = kTodayStart + 1800, kYesterday = kTodayStart - 3600, kEarlier = kTodayStart - 5 * 86400;

using screen_test::DetailStandIn;

// A device record as "getPlayHistoryInfo:" answers it: [movie, episode, name, status, finished, type, url, time].
Value LocalInfo(int movieId, int episode, const char* name, int type, int time) {
    return Value::array({Value(movieId), Value(episode), Value(name), Value("观看至10分钟"), Value(false), Value(type),
                         Value(""), Value(time)});
}

struct Cloud {
    int movieId = 0, subId = 0, episodeId = 0, videoId = 0, charge = 0, albumId = 0, timing = 0, length = 0, playTime = 0;
    const char *title = "", *type = "movie", *view = "long", *chapter = "", *device = "pc", *poster = "";
};
Value CloudRecord(const Cloud& c) {
    return Value::array({Value(c.movieId), Value(c.subId), Value(c.episodeId), Value(0), Value(c.videoId), Value(c.charge),
                         Value(c.albumId), Value(c.timing), Value(c.length), Value(0), Value(c.playTime), Value(c.title),
                         Value(c.type), Value(c.view), Value(c.chapter), Value(""), Value(c.device), Value(""), Value(""),
                         Value(c.poster)});
}

class HistoryTest : public screen_test::ScreenTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        std::vector<std::pair<std::string, Value>> table;
        for (const char* s : {"isLogined:", "getMemberInfo:", "getPlayHistoryList:", "getPlayHistoryInfo:",
                              "getVODPlayParamsFromHistory:", "getIsAboardIp:", "reqHistoryInfos:", "reqHistoryPoster:",
                              "historySetCombineResult:", "removePlayHistoryItem:", "reqDeleteServerHistory:",
                              "reqClearServerHistory:"})
            table.push_back({s, Value()});
        return table;
    }
    std::vector<std::string> CentreResponses() const override {
        return {"rspHistoryInfos:",        "rspUpdateCachedRecords:", "rspHistoryPoster:",
                "rspDeleteServerHistory:", "rspClearServerHistory:",  "rspSendHistoryRecordToServer:",
                "onNetworkChanged:",       "onAppStateChanged:"};
    }

    // The setting naming the cloud history service: a host, its port the service's own.
    virtual std::string CloudService() const { return "127.0.0.1"; }

    void SetUp() override {
        ScreenTest::SetUp();
        const char* tz = std::getenv("TZ");
        const std::string savedTz = tz ? tz : "";
        const bool hadTz = tz != nullptr;
        setenv("TZ", "CST-8", 1);
        tzset();
        AtStop([savedTz, hadTz] {
            if (hadTz) setenv("TZ", savedTz.c_str(), 1);
            else unsetenv("TZ");
            tzset();
        });
        ASSERT_NO_FATAL_FAILURE(UsePhoneScreen(QN_RESOURCES_DIR));
        std::strcpy(device.model, "iPhone 5s");
        host::set_device_info(&device);
        ASSERT_TRUE(StartEngine({"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0",
                                 "ui.service.cloud_history=" + CloudService()}));
        AtStop([] { qn_releaseGlobalClassObject(ReportManager::class_info()); });
        SetWifi(true);
        QNReachability::useInterfaceSource(wifi);
        AtStop([] { QNReachability::useInterfaceSource(nullptr); });
        delegate->objAssistLayer = AssistLayer::create();
        registerHistoryPage();
        ui::registerClassByName(DetailStandIn::class_info());
        AtStop([] {
            ui::unregisterClassByName("MovieDetailViewController");
            ui::unregisterClassByName(iPhoneHistoryViewController::class_info().name());
            DetailStandIn::opened().clear();
        });

        centre->setAnswer("isLogined:", [this](const Value&) { return Value::array({Value(signedIn ? 1 : 0), Value("")}); });
        centre->setAnswer("getMemberInfo:", [this](const Value&) {
            if (!signedIn) return Value();
            Value::Array info(12, Value(""));
            info[10] = Value("ab12");
            info[11] = Value(static_cast<unsigned long long>(4294967301ull));
            return Value::array(std::move(info));
        });
        centre->setAnswer("getPlayHistoryList:", [this](const Value&) {
            Value::Array ids;
            for (const auto& [id, info] : local) {
                if (ids.size() == 30) break;
                ids.push_back(Value(id));
            }
            return Value::array(std::move(ids));
        });
        centre->setAnswer("getPlayHistoryInfo:", [this](const Value& id) {
            auto it = local.find(id.int_value());
            return it == local.end() ? Value() : it->second;
        });
        // The module removes every record of the movie.
        centre->setAnswer("removePlayHistoryItem:", [this](const Value& movie) {
            if (keepsRecords) return Value();
            std::erase_if(local, [&](const auto& e) { return e.second.at(0).int_value() == movie.int_value(); });
            return Value();
        });
        centre->setAnswer("getVODPlayParamsFromHistory:", [this](const Value& p) {
            return p.at(0).int_value() == oldMovie ? Value()
                                                   : Value::array({Value("http://127.0.0.1/e.flv"), Value("片名"),
                                                                   Value(600), Value(1)});
        });
        centre->setAnswer("getIsAboardIp:", [this](const Value&) { return Value(abroad); });
    }
    void TearDown() override {
        ui::setRootViewController(window(), nullptr);
        driver->advance(1);  // a loading overlay let go fades out
        page.reset();
        nav.reset();
        uiLayer->setCtrlApp(nullptr);
        tabs.reset();
        delegate->objAssistLayer.reset();
        ScreenTest::TearDown();
    }

    void SetWifi(bool up) {
        if (up) wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        else wifi->set({{"lo", "127.0.0.1", true, true}});
    }
    // The tab container (with its own history page), then a page pushed on a navigation controller.
    void Open() {
        StartTabs();
        PushPage();
    }
    void StartTabs() {
        tabs = std::make_shared<iPhoneAppViewController>();
        uiLayer->setCtrlApp(tabs);
        tabs->appInit();
    }
    void PushPage() {
        // Pushed on the user centre's tab, as its row does.
        page = iPhoneHistoryViewController::create();
        nav = screen_test::MakeTabStack(window(), std::make_shared<ui::ViewController>());
        nav->pushViewController(page, false);
        driver->settle();
    }
    Table& table() { return *page->historyTableViewController(); }
    ui::TableViewCell* Cell(int row) { return table().tableView().cellForRowAtIndexPath({0, row}); }
    template <class T>
    T* Part(int row, int tag) {
        ui::TableViewCell* cell = Cell(row);
        return cell ? dynamic_cast<T*>(cell->viewWithTag(tag)) : nullptr;
    }
    std::string Title(int row) { return Part<ui::Label>(row, Table::kTagTitle)->text().utf8(); }
    std::string Status(int row) { return Part<ui::Label>(row, Table::kTagStatus)->text().utf8(); }
    // The titles of the merged rows, visible or not.
    std::vector<std::string> Titles() {
        std::vector<std::string> out;
        for (const fnd::Ref& r : table().mergedRecords()) {
            if (auto local = std::dynamic_pointer_cast<HistoryData>(r)) out.push_back(fnd::utf8_of(local->name));
            else if (auto cloud = std::dynamic_pointer_cast<ServerHistoryData>(r)) out.push_back(history_rows::cloudTitle(*cloud));
        }
        return out;
    }
    void Reply(const char* name, const std::vector<Cloud>& records, int result = 0) {
        Value::Array rows;
        for (const Cloud& c : records) rows.push_back(CloudRecord(c));
        ASSERT_TRUE(centre->respond(name, Value::array({Value(result), Value::array(std::move(rows))})));
        driver->settle();
    }
    bool Shows(const std::string& text) { return driver->dump().find(text) != std::string::npos; }
    void Dismiss() {
        ASSERT_TRUE(driver->tapText("确定"));
        driver->settle();
    }
    std::string Expected(const char* path, const std::string& tail) const {
        return std::string("http://127.0.0.1:8080") + path +
               "userid=4294967301&sessionid=ab12&bussinessid=9&logintype=Client&devicetype=iPhone%205s"
               "&deviceversion=7.0&product=iphonevistel&productversion=" +
               QNCommonKits::getAppVersion() + "&format=json&protocolver=2" + tail;
    }
    static ui::Point Center(const ui::View& v) {
        const ui::Rect b = v.bounds();
        return v.convertPointToView(ui::Point{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, nullptr);
    }
    void Tap(int row) {
        ASSERT_TRUE(driver->tapRow(table().tableView(), {0, row}));
        driver->settle();
    }

    std::map<int, Value> local;  // device records by history id, newest first by the test's ids
    bool signedIn = false;
    bool abroad = false;
    bool keepsRecords = false;  // the module keeps what it is asked to remove
    int oldMovie = -100;        // a record too old to give play parameters
    std::shared_ptr<fnd::ScriptedInterfaces> wifi = std::make_shared<fnd::ScriptedInterfaces>();
    std::shared_ptr<iPhoneAppViewController> tabs;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<iPhoneHistoryViewController> page;
};

// Signed out: the prompt shows, pull-to-refresh is off, the device's rows
// alone are listed, and neither a network change nor the app becoming
// active sends a cloud query.
TEST_F(HistoryTest, SignedOutListsTheDeviceRecordsAndNeverQueriesTheCloud) {
    local[1] = LocalInfo(500, 0, "本地电影", -1, kToday);
    local[2] = LocalInfo(600, 3, "本地剧集 第4集", 2, kEarlier);
    Open();
    EXPECT_FALSE(page->loginView->isHidden());
    EXPECT_FALSE(table().refreshHeaderEnabled());
    EXPECT_EQ(page->tablebackView->frame().origin.y,
              page->loginView->frame().origin.y + page->loginView->frame().size.height);
    EXPECT_EQ((std::vector<std::string>{"本地电影", "本地剧集 第4集"}), Titles());
    EXPECT_EQ("观看至10分钟", Status(0));
    EXPECT_TRUE(Part<ui::ImageView>(0, Table::kTagDevice)->isHidden());
    EXPECT_EQ(Table::kStatusLocal, Part<ui::Label>(0, Table::kTagStatus)->frame().origin.x);
    ASSERT_TRUE(centre->respond("onNetworkChanged:", Value::array({Value(1), Value("wifi")})));
    ASSERT_TRUE(centre->respond("onAppStateChanged:", Value::array({Value(0)})));
    driver->settle();
    EXPECT_TRUE(centre->callsOf("reqHistoryInfos:").empty());
    EXPECT_TRUE(page->getEpisodeFromHistoryRecord(500).is_nil());
    EXPECT_EQ(2u, table().mergedRecords().size());
    EXPECT_FALSE(Snapshot("history-signed-out").empty());
}

// A build whose cloud-history setting is empty can make no cloud query.
class HistoryWithoutCloudTest : public HistoryTest {
protected:
    std::string CloudService() const override { return ""; }
};

// Signed in without a cloud query, the device's records are listed all the
// same: on opening and after a pull to refresh.
TEST_F(HistoryWithoutCloudTest, SignedInTheDeviceRecordsAreListedWithoutACloudQuery) {
    signedIn = true;
    local[1] = LocalInfo(500, 0, "本地电影", -1, kToday);
    local[2] = LocalInfo(600, 3, "本地剧集 第4集", 2, kEarlier);
    Open();
    EXPECT_TRUE(page->loginView->isHidden());
    EXPECT_EQ((std::vector<std::string>{"本地电影", "本地剧集 第4集"}), Titles());
    local[3] = LocalInfo(700, 0, "新看的电影", -1, kToday + 60);
    table().refreshTableHeaderDidTriggerRefresh(*table().updateHeaderView());
    driver->settle();
    EXPECT_EQ((std::vector<std::string>{"新看的电影", "本地电影", "本地剧集 第4集"}), Titles());
    EXPECT_TRUE(centre->callsOf("reqHistoryInfos:").empty());
    EXPECT_EQ(nullptr, page->view().viewWithTag(kQNLoadingViewTag));
}

// Signed in: one query of exact bytes under the loading overlay; the reply
// merges with the device's records (a newer cloud record of the same
// episode wins, one of another episode stays beside), the cloud rows show
// their progress and device, the list goes to the module and is the page's
// cached list; the timeline groups today and earlier.
TEST_F(HistoryTest, SignedInTheCloudReplyMergesWithTheDeviceRecordsByDay) {
    signedIn = true;
    local[1] = LocalInfo(700, 2, "仙剑 第3集", 2, kToday - 60);      // the cloud's episode 3, older
    local[2] = LocalInfo(700, 4, "仙剑 第5集", 2, kEarlier + 100);  // another episode
    local[3] = LocalInfo(500, 0, "本地电影", -1, kEarlier);
    Open();
    EXPECT_TRUE(page->loginView->isHidden());
    EXPECT_TRUE(table().refreshHeaderEnabled());
    // The tab container's page queried at start-up, this page on appearing.
    const std::vector<Value> queries = centre->callsOf("reqHistoryInfos:");
    ASSERT_EQ(2u, queries.size());
    EXPECT_EQ(Expected("/query?", "&size=30"), queries[1].at(0).text());
    EXPECT_NE(nullptr, page->view().viewWithTag(kQNLoadingViewTag));

    Reply("rspHistoryInfos:", {{.movieId = 700, .subId = 3, .episodeId = 3, .timing = 3725, .length = 5400, .playTime = kToday,
                                .title = "仙剑", .type = "teleplay", .chapter = "第3集", .device = "pc"},
                               {.movieId = 9, .videoId = 801, .timing = 59, .length = 300, .playTime = kToday - 30,
                                .title = "短片", .type = "", .view = "short", .device = "iPad"}});
    EXPECT_EQ((std::vector<std::string>{"仙剑 第3集", "短片", "仙剑 第5集", "本地电影"}), Titles());
    EXPECT_EQ("观看至1小时2分钟", Status(0));
    EXPECT_EQ("观看少于1分钟", Status(1));
    EXPECT_EQ(Table::kStatusCloud, Part<ui::Label>(0, Table::kTagStatus)->frame().origin.x);
    for (int row : {0, 1}) EXPECT_FALSE(Part<ui::ImageView>(row, Table::kTagDevice)->isHidden()) << row;
    EXPECT_EQ(qn_imageNamed("pc")->bitmap().pixels, Part<ui::ImageView>(0, Table::kTagDevice)->image()->bitmap().pixels);
    EXPECT_EQ(qn_imageNamed("ipad")->bitmap().pixels, Part<ui::ImageView>(1, Table::kTagDevice)->image()->bitmap().pixels);
    EXPECT_EQ(nullptr, page->view().viewWithTag(kQNLoadingViewTag));
    EXPECT_EQ(table().mergedRecords().size(), centre->callsOf("historySetCombineResult:").back().count());
    EXPECT_EQ(&table().mergedRecords(), page->cachedRecords().get());
    // The detail page's question: the cloud's episode 3 of movie 700 is index 2 of a teleplay.
    EXPECT_EQ(Value::array({Value(true), Value("server"), Value(2)}), page->getEpisodeFromHistoryRecord(700));

    EXPECT_EQ(2, table().todayIndex());
    EXPECT_EQ(0, table().yestodayIndex());
    EXPECT_EQ(4, table().otherIndex());
    EXPECT_FALSE(Snapshot("history-merged").empty());

    // A reply with no records takes the cloud rows away.
    Reply("rspHistoryInfos:", {});
    EXPECT_EQ((std::vector<std::string>{"仙剑 第3集", "仙剑 第5集", "本地电影"}), Titles());
    // A failed reply leaves the list as it was.
    Reply("rspHistoryInfos:", {{.movieId = 1, .playTime = kToday, .title = "不会出现"}}, -1);
    EXPECT_EQ(3u, table().mergedRecords().size());
}

// A cloud row without a cached poster asks for it; the answer for that row
// and record shows the file, one for another record is ignored. A row
// whose poster is cached asks for nothing.
// A cloud record's status line stands right of its device icon; a device
// type without a picture ("PC": only the lower-case one has one) shows no
// icon, and its line starts where a device record's does, not 29 points on.
TEST_F(HistoryTest, StatusLinesLineUpUnlessADeviceIconStandsBeforeThem) {
    signedIn = true;
    local[1] = LocalInfo(500, 0, "本地电影", -1, kEarlier);
    Open();
    Reply("rspHistoryInfos:", {{.movieId = 700, .timing = 300, .length = 1200, .playTime = kToday, .title = "带图标",
                                .device = "pc"},
                               {.movieId = 701, .timing = 300, .length = 1200, .playTime = kToday - 30, .title = "无图标",
                                .device = "PC"}});
    ASSERT_EQ((std::vector<std::string>{"带图标", "无图标", "本地电影"}), Titles());
    const struct {
        int row;
        bool icon;
        float left;
    } rows[] = {{0, true, Table::kStatusCloud}, {1, false, Table::kStatusLocal}, {2, false, Table::kStatusLocal}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(r.icon, !Part<ui::ImageView>(r.row, Table::kTagDevice)->isHidden());
        EXPECT_EQ(r.left, Part<ui::Label>(r.row, Table::kTagStatus)->frame().origin.x);
    }
    page->rightBtnPressed();
    driver->settle();
    EXPECT_EQ(Table::kStatusCloudEdit, Part<ui::Label>(0, Table::kTagStatus)->frame().origin.x);
    EXPECT_EQ(Table::kStatusLocalEdit, Part<ui::Label>(1, Table::kTagStatus)->frame().origin.x);
}

TEST_F(HistoryTest, CloudPostersComeFromTheCacheOrAreAskedFor) {
    signedIn = true;
    const std::string picture = std::string(QN_RESOURCES_DIR) + "/pc@2x.png";
    const std::string cached = fnd::DataRoot::current().library() + "/Caches/tmp/history/short/802/pic/poster.jpg";
    std::filesystem::create_directories(std::filesystem::path(cached).parent_path());
    std::filesystem::copy_file(picture, cached);
    Open();
    centre->clearCalls();
    Reply("rspHistoryInfos:", {{.movieId = 701, .playTime = kToday, .title = "长片", .poster = "p701.jpg"},
                               {.movieId = 9, .videoId = 802, .playTime = kToday - 1, .title = "短片", .view = "short",
                                .poster = "p802.jpg"}});
    const std::vector<Value> asked = centre->callsOf("reqHistoryPoster:");
    ASSERT_FALSE(asked.empty());
    for (const Value& a : asked)
        EXPECT_EQ(Value::array({Value(0), Value(701), Value("p701.jpg"), Value("long"), Value(0), Value(0)}), a);
    const auto pixels = [this](int row) { return Part<ui::ImageView>(row, Table::kTagPoster)->image()->bitmap().pixels; };
    const auto expected = ui::Image::imageWithContentsOfFile(picture)->bitmap().pixels;
    EXPECT_EQ(expected, pixels(1));
    EXPECT_NE(expected, pixels(0));
    ASSERT_TRUE(centre->respond("rspHistoryPoster:", Value::array({Value(0), Value(0), Value(702), Value(picture), Value("long")})));
    driver->settle();
    EXPECT_NE(expected, pixels(0));
    ASSERT_TRUE(centre->respond("rspHistoryPoster:", Value::array({Value(0), Value(0), Value(701), Value(picture), Value("long")})));
    driver->settle();
    EXPECT_EQ(expected, pixels(0));
}

// Signing in from the page's prompt: the form is pushed, a success pops it,
// and the page, showing again, queries the cloud without another tap.
TEST_F(HistoryTest, SigningInFromThePromptLoadsTheCloudOnReturn) {
    Open();
    ASSERT_FALSE(page->loginView->isHidden());
    const size_t queries = centre->callsOf("reqHistoryInfos:").size();
    // The form has its title and a way back to the history.
    ASSERT_TRUE(driver->tapText("登录"));
    driver->settle();
    ASSERT_TRUE(dynamic_cast<iPhoneLoginViewController*>(nav->topViewController()));
    screen_test::ExpectTitleAndWayBack(*driver, *nav, window(), "用户登录");
    EXPECT_EQ(page.get(), nav->topViewController());
    ASSERT_TRUE(driver->tapText("登录"));
    driver->settle();
    ASSERT_TRUE(dynamic_cast<iPhoneLoginViewController*>(nav->topViewController()));
    signedIn = true;
    page->onLoginFinished(true, iPhoneLoginViewController::kDefaultTag);
    driver->settle();
    EXPECT_EQ(page.get(), nav->topViewController());
    EXPECT_TRUE(page->loginView->isHidden());
    EXPECT_EQ(queries + 1, centre->callsOf("reqHistoryInfos:").size());
}

// Two rows today, none yesterday, three earlier: the earlier pin at
// 2 x 92 + 13 and its line down to the foot of the 460-point column.
TEST_F(HistoryTest, TheTimelineColumnSpansTheRowsOfEachDay) {
    local[1] = LocalInfo(1, 0, "a", 1, kToday + 60);
    local[2] = LocalInfo(2, 0, "b", 1, kToday);
    local[3] = LocalInfo(3, 0, "c", 1, kEarlier + 2);
    local[4] = LocalInfo(4, 0, "d", 1, kEarlier + 1);
    local[5] = LocalInfo(5, 0, "e", 1, kEarlier);
    Open();
    const std::shared_ptr<ui::View>& column = table().timeContentView();
    ASSERT_TRUE(column);
    EXPECT_EQ(&table().tableView(), column->superview().get());
    EXPECT_EQ(ui::Rect(0, 0, 26, 460), column->frame());
    std::vector<const ui::View*> pins, lines;
    for (const auto& v : column->subviews())
        if (auto* image = dynamic_cast<ui::ImageView*>(v.get())) (image->frame().size.width < 5 ? lines : pins).push_back(image);
    ASSERT_EQ(2u, pins.size());
    EXPECT_EQ(13, pins[0]->frame().origin.y);
    EXPECT_EQ(197, pins[1]->frame().origin.y);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(184, lines[0]->frame().origin.y + lines[0]->frame().size.height);
    EXPECT_EQ(460, lines[1]->frame().origin.y + lines[1]->frame().size.height);

    // A record of yesterday joins: its own group between the two.
    local[6] = LocalInfo(6, 0, "f", 1, kYesterday);
    table().refresh();
    EXPECT_EQ(2, table().todayIndex());
    EXPECT_EQ(3, table().yestodayIndex());
    EXPECT_EQ(6, table().otherIndex());
}

// Taps: a record of type -1 plays at once, another opens the detail page;
// abroad the notice clip plays whatever the row; cloud rows open by their
// view type, a membership row only tells why not; without a network, an
// alert; a record too old to play, an alert.
TEST_F(HistoryTest, ATapPlaysOpensOrExplains) {
    signedIn = true;
    local[1] = LocalInfo(500, 1, "直接播放", -1, kToday);
    local[2] = LocalInfo(600, 0, "详情", 2, kToday - 10);
    oldMovie = 650;
    local[3] = LocalInfo(oldMovie, 0, "旧记录", -1, kToday - 15);
    Open();
    Reply("rspHistoryInfos:", {{.movieId = 701, .subId = 8, .episodeId = 2, .playTime = kToday - 20, .title = "综艺", .type = "tv"},
                               {.movieId = 702, .videoId = 802, .playTime = kToday - 30, .title = "短片", .view = "short"},
                               {.movieId = 703, .albumId = 903, .playTime = kToday - 40, .title = "专辑", .view = "music"},
                               {.movieId = 704, .charge = 1, .playTime = kToday - 50, .title = "会员片"}});
    ASSERT_EQ((std::vector<std::string>{"直接播放", "详情", "旧记录", "综艺", "短片", "专辑", "会员片"}), Titles());

    Tap(0);
    ASSERT_TRUE(facade());
    EXPECT_EQ(Value::array({Value(11), Value(500), Value(1), Value("http://127.0.0.1/e.flv"), Value("片名"), Value(600),
                            Value(1), Value(0)}),
              facade()->params);
    facade()->end(Value());
    driver->settle();

    struct Opened {
        int row, movieId, movieType, subId;
    };
    for (const Opened& o : {Opened{1, 600, 2, 0}, Opened{3, 701, 3, 8}, Opened{4, 802, 102, 0}, Opened{5, 903, 103, 0}}) {
        SCOPED_TRACE(o.row);
        DetailStandIn::opened().clear();
        Tap(o.row);
        ASSERT_EQ(1u, DetailStandIn::opened().size());
        EXPECT_EQ(o.movieId, DetailStandIn::opened()[0]->movieId);
        EXPECT_EQ(o.movieType, DetailStandIn::opened()[0]->movieType);
        EXPECT_EQ(o.subId, DetailStandIn::opened()[0]->tv_subid);
        QNCommonKits::dismissModalViewController(nullptr);
        driver->settle();
    }
    Tap(6);
    EXPECT_TRUE(Shows("暂不支持影视VIP影片的播放，我们正在全力赶工！"));
    driver->advance(3);
    Tap(2);
    EXPECT_TRUE(Shows("该播放记录版本过旧,无法播放,建议将其删除!"));
    Dismiss();

    abroad = true;
    Tap(6);
    ASSERT_TRUE(facade());
    EXPECT_EQ(7, facade()->params.at(0).int_value());
    EXPECT_EQ("仅限中国大陆地区使用", facade()->params.at(2).text());
    facade()->end(Value());
    driver->settle();

    SetWifi(false);
    DetailStandIn::opened().clear();
    Tap(1);
    EXPECT_TRUE(Shows("网络未连接,请检查网络!"));
    EXPECT_TRUE(DetailStandIn::opened().empty());
    Dismiss();
}

// Offline, a pushed page shows a copy of the tab container's list: deleting
// a row here leaves the tab container's list whole.
TEST_F(HistoryTest, OfflineAPushedPageCopiesTheTabPagesList) {
    signedIn = true;
    local[1] = LocalInfo(500, 0, "本地电影", 1, kToday);
    StartTabs();
    auto tabPage = std::dynamic_pointer_cast<iPhoneHistoryViewController>(tabs->historyCtrl());
    ASSERT_TRUE(tabPage);
    Reply("rspHistoryInfos:", {{.movieId = 9, .playTime = kToday - 5, .title = "云端"}});
    ASSERT_EQ(2u, tabPage->cachedRecords()->size());

    SetWifi(false);
    PushPage();
    EXPECT_TRUE(Shows("网络未连接,请检查网络后重试!"));
    Dismiss();
    EXPECT_EQ((std::vector<std::string>{"本地电影", "云端"}), Titles());
    EXPECT_NE(tabPage->cachedRecords().get(), &table().mergedRecords());
    table().cellHistoryDeleteBtnClicked(*Cell(1)->viewWithTag(Table::kTagDelete));
    driver->settle();
    EXPECT_EQ(2u, tabPage->cachedRecords()->size());
}

// Edit mode: marks reset with every change of mode; one ticked cloud row
// sends one delete of its kind; a swipe opens one row's button and a touch
// elsewhere closes it; every row ticked clears the cloud once and every
// device record, also beyond the 30 listed.
TEST_F(HistoryTest, EditingTicksSwipesAndDeletes) {
    signedIn = true;
    for (int i = 1; i <= 45; ++i) local[i] = LocalInfo(1000 + i, 0, ("本地" + std::to_string(i)).c_str(), 1, kToday - i);
    Open();
    Reply("rspHistoryInfos:", {{.movieId = 701, .subId = 2, .episodeId = 2, .playTime = kToday, .title = "云端长片"},
                               {.movieId = 9, .videoId = 802, .charge = 0, .playTime = kToday - 1, .title = "云端短片",
                                .view = "short"}});
    ASSERT_EQ(30u, table().mergedRecords().size());
    ASSERT_EQ("云端长片", Title(0));

    page->rightBtnPressed();
    driver->settle();
    EXPECT_TRUE(page->isEditStyle());
    EXPECT_FALSE(page->editView->isHidden());
    EXPECT_FALSE(Part<ui::Button>(0, Table::kTagCheck)->isHidden());
    EXPECT_EQ(Table::kStatusCloudEdit, Part<ui::Label>(0, Table::kTagStatus)->frame().origin.x);
    EXPECT_EQ("删除(0)", page->_delBtn->titleForState(ui::ControlStateNormal)->utf8());
    EXPECT_FALSE(page->_delBtn->isEnabled());
    Tap(2);
    Tap(3);
    EXPECT_EQ(2u, table().delCount());
    EXPECT_EQ("删除(2)", page->_delBtn->titleForState(ui::ControlStateNormal)->utf8());
    EXPECT_EQ(ui::Color::rgba255(255, 86, 98), page->_delBtn->titleColorForState(ui::ControlStateNormal));
    // Leaving and entering again starts unmarked.
    page->rightBtnPressed();
    driver->settle();
    page->rightBtnPressed();
    driver->settle();
    EXPECT_EQ(0u, table().delCount());
    EXPECT_EQ(std::vector<bool>(30, false), table().marks());
    driver->tap(Center(*Part<ui::Button>(1, Table::kTagCheck)));
    driver->settle();
    EXPECT_EQ("删除(1)", page->_delBtn->titleForState(ui::ControlStateNormal)->utf8());
    page->onDelBtnClick();
    driver->settle();
    EXPECT_FALSE(page->isEditStyle());
    const std::vector<Value> deletes = centre->callsOf("reqDeleteServerHistory:");
    ASSERT_EQ(1u, deletes.size());
    EXPECT_EQ(Expected("/delete?", "&videoid=802&viewtype=short&charge=0"), deletes[0].at(0).text());
    EXPECT_EQ("云端长片", Title(0));
    EXPECT_EQ("本地1", Title(1));

    // A swipe in edit mode does nothing; outside it the row's button shows
    // behind the catcher, and a tap elsewhere puts the row back.
    ui::TableViewCell* row = Cell(1);
    const float titleX = row->viewWithTag(Table::kTagTitle)->frame().origin.x;
    const ui::Point middle = Center(*row);
    driver->swipe({middle.x + 80, middle.y}, {middle.x - 40, middle.y});
    driver->settle();
    EXPECT_FALSE(row->viewWithTag(Table::kTagDelete)->isHidden());
    EXPECT_EQ(titleX - 60, row->viewWithTag(Table::kTagTitle)->frame().origin.x);
    driver->tap(ui::Point{100, 400});
    driver->settle();
    EXPECT_TRUE(row->viewWithTag(Table::kTagDelete)->isHidden());
    EXPECT_EQ(titleX, row->viewWithTag(Table::kTagTitle)->frame().origin.x);
    // The mask stays a little longer than the slide back.
    EXPECT_FALSE(row->viewWithTag(Table::kTagMask)->isHidden());
    driver->advance(0.3);
    EXPECT_TRUE(row->viewWithTag(Table::kTagMask)->isHidden());
    EXPECT_EQ(45u, local.size());

    // Every row ticked: one clear, no delete, the device emptied.
    page->rightBtnPressed();
    driver->settle();
    page->onSelectAllBtnClick();
    driver->settle();
    EXPECT_EQ("取消全选", page->_selectAllBtn->titleForState(ui::ControlStateNormal)->utf8());
    EXPECT_EQ("删除(30)", page->_delBtn->titleForState(ui::ControlStateNormal)->utf8());
    EXPECT_FALSE(Snapshot("history-edit").empty());
    page->onDelBtnClick();
    driver->settle();
    EXPECT_EQ(1u, centre->callsOf("reqDeleteServerHistory:").size());
    const std::vector<Value> clears = centre->callsOf("reqClearServerHistory:");
    ASSERT_EQ(1u, clears.size());
    EXPECT_EQ(Expected("/clear?", ""), clears[0].at(0).text());
    EXPECT_TRUE(local.empty());
    EXPECT_TRUE(table().mergedRecords().empty());
    EXPECT_TRUE(page->_rightBtn->isHidden());
    ASSERT_TRUE(table().noContentTip());
    EXPECT_EQ(page->tablebackView.get(), table().noContentTip()->superview() ? table().noContentTip()->superview()->superview().get() : nullptr);
}

// A module that keeps the records it is asked to remove: the clear stops
// after the pass that found them unchanged, instead of asking forever.
TEST_F(HistoryTest, TheLocalClearStopsWhenAPassRemovesNothing) {
    for (int i = 1; i <= 3; ++i) local[i] = LocalInfo(1000 + i, 0, "留下", 1, kToday - i);
    keepsRecords = true;
    Open();
    centre->clearCalls();
    table().clearLoaclHistory();
    EXPECT_EQ(2u, centre->callsOf("getPlayHistoryList:").size());
    EXPECT_EQ(3u, centre->callsOf("removePlayHistoryItem:").size());
}

// The member signed in, as the account module answers once a login has
// succeeded; every other operation is the app's own protocol centre.
class SignedInCentre : public fnd::Subclass<SignedInCentre, ZVProtoCenter> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<SignedInCentre, ZVProtoCenter>("SignedInCentre", [](auto& ops) {
            ops.def("isLogined:", [](SignedInCentre&) { return Value::array({Value(1), Value("老王")}); });
            ops.def("getMemberInfo:", [](SignedInCentre&) {
                Value::Array info(12, Value(""));
                info[10] = Value("kinds");  // the sample service's list of every kind
                info[11] = Value(7);
                return Value::array(std::move(info));
            });
        });
        return cls;
    }
};

const ModuleCenterEntry kHistoryModules[] = {{MODULE_HISTORY, MakeModuleFactory<CHistory>, nullptr}};
const ModuleCenterTable kHistoryTable = {kHistoryModules, 1, nullptr};

// The page over the real history module (its database in the test's data
// root) and the sample service as the cloud history service.
class RealHistoryTest : public HistoryTest {
protected:
    std::string CloudService() const override { return "127.0.0.1:" + std::to_string(service.port()); }
    void SetUp() override {
        ASSERT_TRUE(service.start()) << service.error();
        // The rows' posters come from the service too, never from a host of no name.
        QNServiceHosts hosts;
        hosts.picture_host = hosts.movie_picture_host = "127.0.0.1:" + std::to_string(service.port());
        QNSetServiceHosts(hosts);
        HistoryTest::SetUp();
        ASSERT_TRUE(InitKits());
        std::filesystem::create_directories(CQNLogicKits::getCacheDir());
        StartClient(driver->loop());
        logic_test::LogicHome::centre = std::make_shared<SignedInCentre>();
        InstallCentre();
        CreateModules(kHistoryTable);
        ASSERT_TRUE(qn_loadLogicModule(kHistoryModule));
    }
    void Seed(int from, int to) {
        for (int i = from; i <= to; ++i)
            ASSERT_EQ(0, screen_test::StoreOnlinePlay(2000 + i, "本地" + std::to_string(i)));
    }
    std::string Count() const { return screen_test::CountHistoryRows("vod_history_table"); }
    void TearDown() override {
        HistoryTest::TearDown();
        QNSetServiceHosts({});
    }

    static constexpr int kHistoryModule = 7;
    test_support::SampleService service;
};

// One ticked cloud row sends one "/delete?" to the service; every row ticked
// sends one "/clear?" and no delete, and the 45 device records (more than
// the module lists at once) are all gone from the database.
TEST_F(RealHistoryTest, DeletionsReachTheServiceAndTheDatabase) {
    Seed(1, 2);
    Open();
    driver->loop().run_until([&] { return !table().serverRecords().empty(); });
    driver->settle();
    ASSERT_EQ(5u, table().mergedRecords().size());
    int cloudRow = -1;
    for (int r = 0; r < 5 && cloudRow < 0; ++r)
        if (std::dynamic_pointer_cast<ServerHistoryData>(table().mergedRecords()[size_t(r)])) cloudRow = r;
    ASSERT_GE(cloudRow, 0);
    page->rightBtnPressed();
    driver->settle();
    ASSERT_TRUE(driver->tapRow(table().tableView(), {0, cloudRow}));
    driver->settle();
    page->onDelBtnClick();
    WaitServed(driver->loop(), service, "/delete");
    EXPECT_EQ(1u, service.request_count("/delete"));
    EXPECT_EQ(4u, table().mergedRecords().size());

    Seed(3, 45);
    ASSERT_EQ("45\n", Count());
    table().refresh();
    ASSERT_EQ(30u, table().mergedRecords().size());
    page->rightBtnPressed();
    driver->settle();
    page->onSelectAllBtnClick();
    page->onDelBtnClick();
    WaitServed(driver->loop(), service, "/clear");
    EXPECT_EQ(1u, service.request_count("/clear"));
    EXPECT_EQ(1u, service.request_count("/delete"));
    EXPECT_EQ("0\n", Count());
    EXPECT_TRUE(table().mergedRecords().empty());
}

}  // namespace
