// A computer's file list on the view toolkit's driver over the screen
// harness's scripted protocol centre, which plays the share module (the
// list, the files' facts, pictures, play sources and downloads) and the
// free space; the share page lies beneath it on the navigation stack.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PlayerComponent/PlayerControl/PlayerMovieInfo.h"
#include "QN/QNReachability.h"
#include "host/foundation/reachability.h"
#include "host/ui/alert_view.h"
#include "host/ui/label.h"
#include "host/ui/navigation.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/Share/ShareFileListController.h"
#include "iVistelUI/Share/ShareFileListTableViewController.h"
#include "iVistelUI/Share/iPhoneShareViewController.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

using fnd::Value;
using Files = ShareFileListTableViewController;

const char kHost[] = "10.200.0.3";
const char kOther[] = "10.200.0.2";

class FileList : public screen_test::ScreenTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        return {{"reqShareHostFileList:", Value()},
                {"getShareHostFileListNameAndCID:", Value::array({})},
                {"getShareHostFileInfo:", Value::array({})},
                {"reqDownloadShareHostFilePicture:", Value()},
                {"playShareHostFile:", Value()},
                {"getDownloadShareHostFile:", Value()},
                {"getRemainSpaceSize:", Value(uint64_t{1000})},
                {"reqSearchShareHost:", Value()},
                {"stopSearchShareHost:", Value()},
                {"getShareHostInfo:", Value::array({})}};
    }
    std::vector<std::string> CentreResponses() const override {
        return {"rspShareHostFileList:", "rspGotShareFilePoster:", "rspDownloadShareHostFile:", "onAppStateChanged:",
                "onNetworkChanged:",     "rspSearchShareHosts:",   "rspSearchShareFinished:",   "rspCheckSharePass:"};
    }

    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UsePhoneScreen(QN_RESOURCES_DIR));
        interfaces->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        QNReachability::useInterfaceSource(interfaces);
        delegate->objAssistLayer = AssistLayer::create();
        centre->setAnswer("getShareHostFileInfo:", [this](const Value& p) {
            auto it = info.find(p.at(1).text());
            return it == info.end() ? Value::array({}) : it->second;
        });
        centre->setAnswer("getShareHostFileListNameAndCID:", [this](const Value&) { return listed; });
        host = std::make_shared<ShareHostData>();
        host->hostIp = kHost;
        host->hostName = "电脑B";
        host->password = "Secret9";
        host->connectStatusNumber = ShareHostData::kUnlocked;
    }
    void TearDown() override {
        ui::resetAlertWindow();
        ui::setRootViewController(window(), nullptr);
        nav.reset();
        page.reset();
        sharePage.reset();
        driver->advance(1);
        delegate->objAssistLayer.reset();
        QNReachability::useInterfaceSource(nullptr);
        ScreenTest::TearDown();
    }

    // The share page, with its search ended, and the file list above it.
    void Open() {
        sharePage = iPhoneShareViewController::create();
        nav = std::make_shared<ui::NavigationController>();
        nav->pushViewController(sharePage, false);
        ui::setRootViewController(window(), nav);
        driver->settle();
        ASSERT_TRUE(centre->respond("rspSearchShareFinished:"));
        driver->runPosted();
        page = ShareFileListController::create(host);
        nav->pushViewController(page, false);
        driver->settle();
    }
    Files& list() { return *page->list(); }
    size_t Requests() const { return centre->callsOf("reqShareHostFileList:").size(); }
    void Answer(const char* ip, int result) {
        ASSERT_TRUE(centre->respond("rspShareHostFileList:",
                                    Value::array({Value(ip), Value::array({}), Value(result), Value("")})));
        driver->runPosted();
    }
    // Files of the computer: CID, name, size, state.
    void Share(const std::vector<std::tuple<std::string, std::string, uint64_t, int>>& files) {
        std::vector<Value> entries;
        for (const auto& [cid, name, size, state] : files) {
            entries.push_back(Value::array({Value(cid), Value(name)}));
            info[cid] = Value::array({Value(""), Value("http://" + std::string(kHost) + ":1562/" + cid), Value(size),
                                      Value(state)});
        }
        listed = Value::array(entries);
    }
    std::string RowText(int row, int tag) {
        auto* cell = list().tableView().cellForRowAtIndexPath(ui::IndexPath{0, row});
        auto* label = cell ? dynamic_cast<ui::Label*>(cell->viewWithTag(tag)) : nullptr;
        return label ? label->text().utf8() : "<none>";
    }
    ui::Button* Download(int row) {
        auto* cell = list().tableView().cellForRowAtIndexPath(ui::IndexPath{0, row});
        return cell ? dynamic_cast<ui::Button*>(cell->viewWithTag(Files::kTagDownload)) : nullptr;
    }
    std::vector<std::string> TakeAlerts() {
        std::vector<std::string> texts;
        for (const auto& a : ui::shownAlerts())
            texts.push_back((a->title() ? a->title()->utf8() + ": " : "") + (a->message() ? a->message()->utf8() : ""));
        ui::resetAlertWindow();
        return texts;
    }

    std::shared_ptr<fnd::ScriptedInterfaces> interfaces = std::make_shared<fnd::ScriptedInterfaces>();
    std::map<std::string, Value> info;
    Value listed = Value::array({});
    std::shared_ptr<ShareHostData> host;
    std::shared_ptr<iPhoneShareViewController> sharePage;
    std::shared_ptr<ShareFileListController> page;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(FileList, RowsShowTheFilesAndAskForEachPictureOnce) {
    Share({{"C1", "first.mp4", 1024 * 1024, 0}, {"C2", "second.mkv", 1536, 1}});
    Open();
    EXPECT_EQ(centre->callsOf("reqShareHostFileList:"),
              std::vector<Value>{Value::array({Value(kHost), Value("Secret9")})});
    EXPECT_TRUE(list().loading());
    Answer(kOther, 0);  // another computer's list
    EXPECT_TRUE(list().loading());
    EXPECT_TRUE(list().fileListData().empty());
    Answer(kHost, 0);
    EXPECT_FALSE(list().loading());
    ASSERT_EQ(list().tableView().numberOfRowsInSection(0), 2);
    EXPECT_EQ(RowText(0, Files::kTagName), "first.mp4");
    EXPECT_EQ(RowText(0, Files::kTagSize), "1.00MB");
    EXPECT_EQ(RowText(0, Files::kTagState), "");
    EXPECT_EQ(RowText(1, Files::kTagState), "已创建任务");
    ASSERT_NE(Download(1), nullptr);
    EXPECT_TRUE(Download(1)->isHidden());
    EXPECT_EQ(page->noFileImageView->superview(), nullptr);

    list().reloadData();
    list().tableView().layoutIfNeeded();
    EXPECT_EQ(centre->callsOf("reqDownloadShareHostFilePicture:"),
              (std::vector<Value>{Value::array({Value(kHost), Value("C1")}), Value::array({Value(kHost), Value("C2")})}));
    ASSERT_TRUE(centre->respond("rspGotShareFilePoster:",
                                Value::array({Value(kHost), Value("C2"), Value("/tmp/none.jpg"), Value(0)})));
    driver->runPosted();
    EXPECT_EQ(list().fileListData()[1]->filePath, "/tmp/none.jpg");
    driver->settle();
    Snapshot("share-files");

    // A tap plays the file from the source the module gives.
    centre->setAnswer("playShareHostFile:", Value("http://10.200.0.3:1562/C1"));
    driver->tapRow(list().tableView(), ui::IndexPath{0, 0});
    driver->runPosted();
    ASSERT_NE(facade(), nullptr);
    EXPECT_EQ(facade()->params, Value::array({Value(PLAY_TYPE_SHARE_FILE), Value("http://10.200.0.3:1562/C1"),
                                              Value("first.mp4"), Value("C1")}));
}

TEST_F(FileList, AnEmptyListShowsItsPicture) {
    Open();
    Answer(kHost, 0);
    EXPECT_NE(page->noFileImageView->superview(), nullptr);
}

TEST_F(FileList, DownloadsAreCheckedThenAdded) {
    const std::string n248(248, 'n'), n249(249, 'n');
    Share({{"C1", "ok.mp4", 1000, 0},
           {"C2", n248, 10, 0},
           {"C3", n249, 10, 0},
           {"C4", "big.mp4", 1001, 0},
           {"C5", "done.mp4", 10, 1}});
    Open();
    Answer(kHost, 0);
    struct Case {
        int row;
        Value answer;  // of getDownloadShareHostFile:
        std::vector<std::string> alerts;
        bool asked;
    };
    const Case cases[] = {
        {2, Value(), {"文件名过长"}, false},
        {3, Value(), {"保存失败，磁盘剩余不足"}, false},
        {4, Value(), {"任务已经创建: done.mp4"}, false},
        {1, Value(), {"下载任务添加失败！"}, true},
        {1, Value::array({Value(kHost), Value("C2"), Value(Files::kNameTooLong)}), {"文件名过长，下载任务添加失败！"}, true},
        {0, Value::array({Value(kHost), Value("C1"), Value(0)}), {}, true},  // the size equals the free space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        centre->clearCalls();
        centre->setAnswer("getDownloadShareHostFile:", c.answer);
        ASSERT_NE(Download(c.row), nullptr);
        Download(c.row)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        driver->runPosted();
        EXPECT_EQ(TakeAlerts(), c.alerts);
        EXPECT_EQ(centre->callsOf("getDownloadShareHostFile:").size(), c.asked ? 1u : 0u);
    }
    EXPECT_EQ(RowText(0, Files::kTagState), "已创建任务");
    EXPECT_TRUE(Download(0)->isHidden());

    // The free space is read at the tap: one byte less now refuses the same size.
    centre->setAnswer("getRemainSpaceSize:", Value(uint64_t{9}));
    centre->clearCalls();
    Download(1)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(TakeAlerts(), std::vector<std::string>{"保存失败，磁盘剩余不足"});
    EXPECT_TRUE(centre->callsOf("getDownloadShareHostFile:").empty());
}

TEST_F(FileList, ARefusedListSendsTheSharePageSearching) {
    for (int result : {9, -1}) {
        SCOPED_TRACE(result);
        host->connectStatusNumber = ShareHostData::kUnlocked;
        Open();
        const size_t searches = centre->callsOf("reqSearchShareHost:").size();
        Answer(kHost, result);
        std::vector<std::shared_ptr<ui::AlertView>> alerts = ui::shownAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->message()->utf8(), "请求失败，请刷新主机列表再重试！");
        EXPECT_EQ(host->connectStatusNumber, result == -1 ? ShareHostData::kUnlocked : ShareHostData::kLocked);
        driver->settle();
        ASSERT_TRUE(driver->tapText("确定"));
        driver->settle();
        EXPECT_EQ(nav->topViewController(), sharePage.get());
        EXPECT_EQ(centre->callsOf("reqSearchShareHost:").size(), searches + 1);
        ui::resetAlertWindow();
        ui::setRootViewController(window(), nullptr);
        page.reset();
        nav.reset();
        sharePage.reset();
        driver->runPosted();
    }
}

TEST_F(FileList, AListNeverAnsweredEndsAfterHalfAMinute) {
    Open();
    ASSERT_EQ(Requests(), 1u);
    list().refresh();
    driver->runPosted();
    EXPECT_EQ(Requests(), 1u);  // one at a time
    driver->advance(Files::kListTimeout - 1);
    EXPECT_TRUE(list().loading());
    driver->advance(1);
    EXPECT_FALSE(list().loading());
    list().refresh();
    driver->runPosted();
    EXPECT_EQ(Requests(), 2u);
}

}  // namespace
