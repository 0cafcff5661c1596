// A computer's file list on the view toolkit's driver, with the share page
// beneath it on the navigation stack: first over the screen harness's
// scripted protocol centre, which plays the share module (the list, the
// files' facts, pictures, play sources and downloads) and the free space;
// then over the real modules and a share host in a network namespace.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PlayerComponent/PlayerControl/PlayerMovieInfo.h"
#include "QN/QNReachability.h"
#include "host/foundation/reachability.h"
#include "host/ui/alert_view.h"
#include "host/ui/image_view.h"
#include "host/ui/renderer.h"
#include "host/ui/label.h"
#include "host/ui/navigation.h"
#include "host/ui/text_view.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/Share/ShareFileListController.h"
#include "iVistelUI/Share/ShareFileListTableViewController.h"
#include "iVistelUI/Share/iPhoneShareViewController.h"
#include "iVistelUI/Share/share_hosts_fixture.h"
#include "iVistelUI/support/screen_harness.h"
#include "support/test_servers.h"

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
    std::string RowText(int row, int tag) { return share_test::RowLabel(list().tableView(), row, tag); }
    ui::Button* Download(int row) { return share_test::RowView<ui::Button>(list().tableView(), row, Files::kTagDownload); }
    static std::vector<std::string> TakeAlerts() { return share_test::TakeAlertTexts(); }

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
    Snapshot("share-files-scripted");

    // A tap plays the file from the source the module gives.
    centre->setAnswer("playShareHostFile:", Value("http://10.200.0.3:1562/C1"));
    driver->tapRow(list().tableView(), ui::IndexPath{0, 0});
    driver->runPosted();
    ASSERT_NE(facade(), nullptr);
    EXPECT_EQ(facade()->params, Value::array({Value(PLAY_TYPE_SHARE_FILE), Value("http://10.200.0.3:1562/C1"),
                                              Value("first.mp4"), Value("C1")}));
}

// A row shows the picture the module fetched from the computer, and its
// download button draws its arrow: white strokes on the accent blue.
TEST_F(FileList, ARowShowsTheHostsPictureAndTheDownloadArrow) {
    Share({{"C1", "first.mp4", 1024, 0}, {"C2", "second.mkv", 1536, 0}});
    Open();
    Answer(kHost, 0);
    driver->settle();
    const std::string picture = QN_RESOURCES_DIR "/host_enable@2x.png";
    ASSERT_TRUE(centre->respond("rspGotShareFilePoster:", Value::array({Value(kHost), Value("C1"), Value(picture), Value(0)})));
    driver->runPosted();
    driver->settle();
    auto* shown = share_test::RowView<ui::ImageView>(list().tableView(), 0, Files::kTagPicture);
    auto* fallback = share_test::RowView<ui::ImageView>(list().tableView(), 1, Files::kTagPicture);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(fallback, nullptr);
    ASSERT_NE(shown->image(), nullptr);
    ASSERT_NE(fallback->image(), nullptr);
    EXPECT_EQ(shown->image()->size(), ui::Image::imageWithContentsOfFile(picture)->size());
    EXPECT_EQ(fallback->image()->size(), ui::Size(115, 70));  // the default picture

    ui::Button* download = Download(0);
    ASSERT_NE(download, nullptr);
    ASSERT_NE(download->imageForState(ui::ControlStateNormal), nullptr);
    std::shared_ptr<ui::Bitmap> drawn = ui::Renderer::renderWindow(window(), 2);
    const ui::Rect button = download->convertRectToView(download->bounds(), nullptr);
    auto at = [&](float x, float y) {
        return drawn->pixel(int((button.origin.x + x) * 2), int((button.origin.y + y) * 2));
    };
    EXPECT_EQ(at(22, 16), 0xFFFFFFFFu);  // the arrow's shaft
    EXPECT_EQ(at(6, 20), 0xFF2CA1F1u);   // the blue beside it
    Snapshot("share-files-pictures");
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

// A name longer than two widths of its label opens its full name over the
// list; the next tip replaces it at once, and four seconds after the first
// opening the tip showing fades.
TEST_F(FileList, ALongNameOpensItsFullNameTip) {
    const std::string longName = std::string(60, 'W') + ".mp4";
    Share({{"C1", "short.mp4", 10, 0}, {"C2", longName, 10, 0}, {"C3", "2" + longName, 10, 0}});
    Open();
    Answer(kHost, 0);
    driver->settle();
    auto overlay = [&](int row) -> ui::View* {
        auto* cell = list().tableView().cellForRowAtIndexPath(ui::IndexPath{0, row});
        return cell ? cell->viewWithTag(Files::kTagOverlay) : nullptr;
    };
    auto tap = [&](ui::View* view) {
        ASSERT_NE(view, nullptr);
        const ui::Rect r = view->convertRectToView(view->bounds(), nullptr);
        driver->tap(ui::Point{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
        driver->runPosted();
    };
    auto tipText = [&]() -> std::string {
        const std::shared_ptr<ui::View>& tip = list().tipView();
        auto* text = tip ? dynamic_cast<ui::TextView*>(tip->viewWithTag(Files::kTipTextTag)) : nullptr;
        return text ? text->text().utf8() : "<none>";
    };
    ASSERT_NE(overlay(0), nullptr);
    EXPECT_TRUE(overlay(0)->isHidden());
    EXPECT_FALSE(overlay(1)->isHidden());

    tap(overlay(1));
    ASSERT_NE(list().tipView(), nullptr);
    std::shared_ptr<ui::View> first = list().tipView();
    EXPECT_EQ(first->superview(), list().tableView().superview());
    EXPECT_EQ(tipText(), longName);
    EXPECT_FLOAT_EQ(first->frame().origin.x, 10);
    driver->advance(1);
    tap(overlay(2));
    EXPECT_EQ(first->superview(), nullptr);  // the next tip takes its place at once
    EXPECT_EQ(tipText(), "2" + longName);
    // The first removal that comes due closes whichever tip shows.
    std::shared_ptr<ui::View> second = list().tipView();
    driver->advance(Files::kTipDuration - 1 - 0.1);
    EXPECT_NE(second->superview(), nullptr);
    driver->advance(0.1 + Files::kTipFade + 0.1);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(list().tipView(), nullptr);
}

// ---- over the real modules and a share host --------------------------------

using test_support::kShareHostA;
using test_support::kShareHostB;

class RealFileList : public share_test::ShareHostsTest {
protected:
    // Host B's files: each entry [CID, name, file under files/, size, picture under pic/].
    void Share(const std::vector<std::tuple<std::string, std::string, std::string, size_t, std::string>>& files) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><filelist><total>" +
                          std::to_string(files.size()) + "</total>";
        const std::string base = std::string("http://") + kShareHostB + ":1562/";
        for (const auto& [cid, name, file, size, pic] : files)
            xml += "<file><name>" + name + "</name><cid>" + cid + "</cid><size>" + std::to_string(size) +
                   "</size><url>" + base + "files/" + file + "</url><pic>" + base + "pic/" + pic + "</pic></file>";
        b->Write("filelist.xml", xml + "</filelist>");
    }
    // The share page's search, host B's password in its dialog, and B's
    // file list on top with its first answer handled.
    void OpenHostB() {
        ASSERT_NO_FATAL_FAILURE(OpenSharePage());
        ASSERT_NO_FATAL_FAILURE(TapHost(kShareHostB));
        ASSERT_NO_FATAL_FAILURE(Confirm(share_test::kSecretB));
        ASSERT_TRUE(Until([&] {
            files = dynamic_cast<ShareFileListController*>(nav->topViewController());
            return files && files->list() && Heard("rspShareHostFileList:") == 1 && !files->list()->loading();
        }));
        driver->settle();
    }
    Files& list() { return *files->list(); }
    std::string RowText(int row, int tag) { return share_test::RowLabel(list().tableView(), row, tag); }
    ui::Button* Download(int row) { return share_test::RowView<ui::Button>(list().tableView(), row, Files::kTagDownload); }

    ShareFileListController* files = nullptr;
};

TEST_F(RealFileList, FilesShowPlayFromTheHostAndDownloadIntoACopyOfTheHostsFile) {
    const std::string movie = test_support::make_content(1024 * 1024, 5);
    const std::string movieCid = test_support::sha1_hex(movie);
    const std::string second = test_support::make_content(1536, 6);
    const std::string secondCid = test_support::sha1_hex(second);
    const std::string picture = test_support::read_file(QN_RESOURCES_DIR "/host_enable@2x.png");
    ASSERT_FALSE(picture.empty());
    b->Write("files/movie.mp4", movie);
    b->Write("files/second.mkv", second);
    b->Write("pic/m.png", picture);
    b->Write("pic/s.png", picture);
    Share({{movieCid, "movie.mp4", "movie.mp4", movie.size(), "m.png"},
           {secondCid, "second.mkv", "second.mkv", second.size(), "s.png"}});
    ASSERT_NO_FATAL_FAILURE(OpenHostB());

    ASSERT_EQ(list().tableView().numberOfRowsInSection(0), 2);
    EXPECT_EQ(RowText(0, Files::kTagName), "movie.mp4");
    EXPECT_EQ(RowText(0, Files::kTagSize), "1.00MB");
    EXPECT_EQ(RowText(1, Files::kTagName), "second.mkv");
    EXPECT_EQ(RowText(1, Files::kTagSize), "1.50KB");
    EXPECT_EQ(files->noFileImageView->superview(), nullptr);

    // Each picture is fetched once, however often its row is shown.
    ASSERT_TRUE(Until([&] {
        for (const auto& file : list().fileListData())
            if (file->filePath.empty()) return false;
        return true;
    }));
    for (int i = 0; i < 2; ++i) {
        list().reloadData();
        list().tableView().layoutIfNeeded();
        driver->runPosted();
    }
    EXPECT_EQ(b->Requests("/pic/m.png").size(), 1u);
    EXPECT_EQ(b->Requests("/pic/s.png").size(), 1u);
    // Each row shows the host's picture (100 points square), not the default one.
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        auto* shown = share_test::RowView<ui::ImageView>(list().tableView(), row, Files::kTagPicture);
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(shown->image(), nullptr);
        EXPECT_EQ(shown->image()->size(), ui::Size(100, 100));
    }

    // Another computer's list leaves this one as it is.
    const std::vector<std::shared_ptr<ShareFileData>> shown = list().fileListData();
    qn_protoCallReq("reqShareHostFileList:", Value::array({Value(kShareHostA), Value("")}));
    ASSERT_TRUE(Until([&] { return Heard("rspShareHostFileList:") == 2; }));
    EXPECT_EQ(observer->of("rspShareHostFileList:")[1].at(0), Value(kShareHostA));
    EXPECT_EQ(list().fileListData(), shown);

    // The download becomes the local module's share-file task; its file
    // ends as the host's, byte for byte.
    ASSERT_NE(Download(0), nullptr);
    Download(0)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    driver->runPosted();
    EXPECT_TRUE(TakeAlerts().empty());
    EXPECT_EQ(RowText(0, Files::kTagState), "已创建任务");
    EXPECT_TRUE(Download(0)->isHidden());
    CLocal* local = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CLocal>(MODULE_LOCAL);
    ASSERT_NE(local, nullptr);
    std::vector<_LOCAL_DOWNLOAD_TASK_INFO> tasks;
    local->GetFileTaskList(LOCAL_KIND_SHARE_FILE, tasks);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].name, "movie.mp4");
    const uint32_t task = tasks[0].taskId;
    ASSERT_TRUE(Wait([task] {
        DXE_TASK_INFO info = {};
        return dxe_get_task_info(task, &info) == 0 && info.state == DXE_STATE_FINISHED;
    }));
    EXPECT_EQ(test_support::sha1_hex(test_support::read_file(downloads + "movie.mp4")), movieCid);
    driver->advance(5);  // the toast goes
    driver->settle();
    Snapshot("share-files");

    // A tap plays a file not downloaded from the host, with its password.
    driver->tapRow(list().tableView(), ui::IndexPath{0, 1});
    driver->runPosted();
    ASSERT_NE(facade(), nullptr);
    EXPECT_EQ(facade()->params,
              Value::array({Value(PLAY_TYPE_SHARE_FILE), Value("http://vidiradevi:Secret9@10.200.0.3:1562/files/second.mkv"),
                            Value("second.mkv"), Value(secondCid)}));
}

TEST_F(RealFileList, AListTheHostRefusesSendsTheSharePageSearchingAgain) {
    ASSERT_NO_FATAL_FAILURE(OpenHostB());
    b->Write("password.txt", "Changed1");
    list().refresh();
    ASSERT_TRUE(Until([] { return !ui::shownAlerts().empty(); }));
    ASSERT_EQ(ui::shownAlerts().size(), 1u);
    EXPECT_EQ(ui::shownAlerts()[0]->message()->utf8(), "请求失败，请刷新主机列表再重试！");
    EXPECT_EQ(list().host()->connectStatusNumber, ShareHostData::kLocked);
    driver->settle();
    ASSERT_NO_FATAL_FAILURE(Search([&] {
        ASSERT_TRUE(driver->tapText("确定"));
        driver->settle();
        EXPECT_EQ(nav->topViewController(), page.get());
    }));
    ASSERT_TRUE(Until([&] {
        const int row = RowOf(kShareHostB);
        return row >= 0 && HostText(row, List::kTagState) == "未连接";
    }));
}

}  // namespace
