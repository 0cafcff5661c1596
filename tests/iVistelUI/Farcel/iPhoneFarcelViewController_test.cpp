// The cloud space on the driver over the scripted protocol centre: the task
// list and its rows, a BT task's page, the notices, pictures that come late,
// playback and downloads with their address answers matched to the request
// that asked, the download-add results; the size texts and the space bar.
#include "iVistelUI/Farcel/iPhoneFarcelViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "QN/QNReachability.h"
#include "QN/QNServiceHosts.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/optional_text.h"
#include "host/foundation/secret_store.h"
#include "host/foundation/reachability.h"
#include "host/ui/alert_view.h"
#include "host/ui/renderer.h"
#include "host/ui/text.h"
#include "host/ui/text_view.h"
#include "host/ui/navigation.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/ZVPopPanalController.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/Farcel/CFarcel.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Local/CLocal.h"
#include "iVistelLogic/Local/LocalTaskInfo.h"
#include "iVistelLogic/User/CUser.h"
#include "iVistelLogic/User/member_fake.h"
#include "iVistelUI/support/screen_harness.h"
#include "manager/dxe_interface.h"
#include "support/fake_cloud.h"
#include "support/kernel_loop.h"
#include "support/test_servers.h"
#include "PlayerControl/PlayerMovieInfo.h"

namespace {

using fnd::Value;
using List = iPhoneFarcelTableViewController;
using Page = iPhoneFarcelViewController;
using namespace farcel_cell;

// Unsigned 64-bit, so that sizes such as 4000 * MiB are computed without passing through a 32-bit
// int.
constexpr unsigned long long MiB = 1ull << 20;

// Ids and sizes go through here on both sides of a comparison, so a recorded request and the
// expected one are built from the same integer type.
Value U64(unsigned long long v) { return Value(v); }

Value Ids(std::initializer_list<unsigned long long> ids) {
    Value::Array items;
    for (unsigned long long id : ids) items.push_back(U64(id));
    return Value::array(std::move(items));
}

// A play-address answer of the file.
Value Address(unsigned long long id, const std::string& high = "http://h/high.mp4") {
    // By position: 0 is the result (0 for success), 2 the file's id, 4 a title, 5 and 6 the normal
    // and high addresses, 7 and 8 their sizes in the same order, 9 the cookie header. The title
    // differs from the row names in tasks, so a test can tell which of the two was used.
    return Value::array({Value(0), Value(0), U64(id), Value(std::string(40, 'C')), Value("片名"),
                         Value("http://h/normal.mp4"), Value(high), U64(70 * MiB), U64(90 * MiB),
                         Value("Cookie: userid=42\r\n")});
}

class FarcelScreen : public screen_test::PhoneOnWifiTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        // The defaults are a signed-in member in the region with 1000 MiB free, which is enough
        // for either size in Address. Tests replace single answers with setAnswer.
        std::vector<std::pair<std::string, Value>> table = {
            {"isLogined:", Value::array({Value(1), Value("alice")})}, {"isVip:", Value(1)},
            {"getIsAboardIp:", Value(false)}, {"getRemainSpaceSize:", U64(1000 * MiB)}};
        // These requests get an empty value at once and are only recorded; the real answer is sent
        // later by the test under one of the names in CentreResponses.
        for (const char* s : {"reqFarcelTaskList:", "reqFarcelFileList:", "reqFarcelFilePicture:", "reqFarcelUrl:",
                              "reqFarcelDownloadFile:", "getFarcelTaskInfo:", "logout:"})
            table.push_back({s, Value()});
        return table;
    }
    std::vector<std::string> CentreResponses() const override {
        return {"rspRequestFarcelTaskList:", "rspRequestFarcelFileList:", "rspGetFarcelFilePoster:", "rspReqFarcelUrl:",
                "rspReqFarcelDownloadFile:"};
    }
    void SetUp() override {
        PhoneOnWifiTest::SetUp();
        // The map is looked up at the time of the call, so a test may add tasks until its list
        // answer arrives. An id that is not in the map gets an empty value.
        centre->setAnswer("getFarcelTaskInfo:", [this](const Value& id) {
            auto it = tasks.find(id.uint64_value());
            return it == tasks.end() ? Value() : it->second;
        });
        // Name, kind, size in bytes, then two texts left empty. Kind 5 is drawn as a BT task and
        // opens a page of its own; 200 and 300 are files that play.
        tasks[100] = Value::array({Value("整季打包"), Value(5), U64(4000 * MiB), Value(""), Value("")});
        tasks[200] = Value::array({Value("电影.mkv"), Value(1), U64(1000 * MiB), Value(""), Value("")});
        tasks[300] = Value::array({Value("第一集.mp4"), Value(0), U64(1001 * MiB), Value(""), Value("")});
        // 2^31 bytes is one more than a signed 32-bit integer holds, so a size narrowed on its way
        // to the row would show up in the text.
        tasks[301] = Value::array({Value("第二集.mp4"), Value(0), U64(1ull << 31), Value(""), Value("")});
    }
    void TearDown() override {
        // The window lets go of the stack before the fixture drops its own reference, and both
        // happen while the base fixture is still up.
        ui::setRootViewController(window(), nullptr);
        navigation.reset();
        PhoneOnWifiTest::TearDown();
    }

    // A navigation stack with a root page and the cloud space pushed on it.
    void Open() {
        // The plain page underneath gives the cloud space something to pop to: a stack of one
        // controller afterwards means the page has left. Calling Open again builds a new stack and
        // a new page.
        navigation = ui::NavigationController::withRoot(std::make_shared<ui::ViewController>());
        navigation->setNavigationBarHidden(true);
        ui::setRootViewController(window(), navigation);
        driver->settle();
        page = std::make_shared<Page>();
        navigation->pushViewController(page, false);
        driver->settle();
    }
    // The task list answered with the ids.
    void Tasks(const Value& ids) {
        // The answer carries ids only; the rows' names and sizes come from getFarcelTaskInfo:.
        // Unlike Respond, the return value is not checked here.
        centre->respond("rspRequestFarcelTaskList:", Value::array({Value(0), Value(0), ids}));
        driver->settle();
    }
    // The list of the page that Open made, even when a BT task's page lies on top of it; TopPage
    // finds that one. The pointer is null when the page was opened signed out, so don't call this
    // then.
    List& Top() { return *page->farcelTableViewController(); }
    // Null when the controller on top is not a cloud page, such as the plain root.
    Page* TopPage() { return dynamic_cast<Page*>(navigation->topViewController()); }
    ui::TableViewCell* Cell(List& list, int row) { return list.tableView().cellForRowAtIndexPath({0, row}); }
    // Gives null for a missing cell, an unknown tag or a view of another class, so a caller that
    // dereferences the result relies on the row being drawn.
    template <class T>
    T* Part(ui::TableViewCell* cell, int tag) { return cell ? dynamic_cast<T*>(cell->viewWithTag(tag)) : nullptr; }
    // A failed ASSERT in this helper leaves only the helper; the calling test goes on to its next
    // line.
    void TapRow(List& list, int row) {
        ui::TableViewCell* cell = Cell(list, row);
        ASSERT_NE(cell, nullptr);
        ui::Rect r = cell->convertRectToView(cell->bounds(), nullptr);
        // Aims near the left end of the row, since the download button in the same cell starts a
        // different request and has TapDownload for it.
        driver->tap({r.origin.x + 60, r.origin.y + r.size.height / 2});
        driver->settle();
    }
    void TapDownload(List& list, int row) {
        auto* button = Part<ui::Button>(Cell(list, row), kDownload);
        ASSERT_NE(button, nullptr);
        ui::Rect r = button->convertRectToView(button->bounds(), nullptr);
        driver->tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
        driver->settle();
    }
    void Respond(const char* name, const Value& value) {
        // Fails the test when the centre reports that the response was not taken, so a misspelt
        // name can't pass as an answer that changed nothing.
        ASSERT_TRUE(centre->respond(name, value));
        driver->settle();
    }
    // Looks in the first page's view only; a BT task's page has its own view.
    bool Loading() { return page->view().viewWithTag(kQNLoadingViewTag) != nullptr; }
    // The message of the alert shown, which is closed; "" with none.
    std::string TakeAlert() {
        // Reading an alert also closes it, so a second call in a row reports only a new one. An
        // alert without a message gives "" too, just as no alert does.
        std::shared_ptr<ui::AlertView> alert = QNSystemAlertView::sharedView().av();
        if (!alert || !alert->isVisible()) return "";
        const std::string text = alert->message() ? alert->message()->utf8() : "";
        alert->buttonTapped(0);
        driver->settle();
        return text;
    }
    bool Shows(ui::View& host, const std::shared_ptr<ui::ImageView>& tip) {
        // Climbs from the notice to its ancestors, so the notice may sit at any depth below host.
        // A null notice counts as not shown.
        for (ui::View* v = tip.get(); v; v = v->superview().get())
            if (v == &host) return true;
        return false;
    }

    std::map<uint64_t, Value> tasks;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<Page> page;
};

// Follows one path through both page levels: empty list, filled list, BT task opened, then a late
// and a failed answer while the second page is on top.
TEST_F(FarcelScreen, TheTaskListShowsItsRowsAndABtTaskOpensItsFiles) {
    Open();
    EXPECT_EQ(page->titleLabel->text().utf8(), "离线空间");
    // Opening the page is enough to send the request; the loading view stays until the answer.
    ASSERT_EQ(centre->callsOf("reqFarcelTaskList:").size(), 1u);
    EXPECT_TRUE(Loading());

    // An empty list shows the no-file notice; a later one with tasks takes it away.
    Tasks(Ids({}));
    EXPECT_FALSE(Loading());
    EXPECT_EQ(page->shownTip(), Page::kNoFile);
    EXPECT_TRUE(Shows(Top().view(), page->noFileTipView));
    Tasks(Ids({100, 200}));
    EXPECT_EQ(page->shownTip(), Page::kNoTip);
    EXPECT_FALSE(Shows(Top().view(), page->noFileTipView));
    ASSERT_EQ(Top().dataArray().size(), 2u);

    ui::TableViewCell* bt = Cell(Top(), 0);
    ui::TableViewCell* file = Cell(Top(), 1);
    ASSERT_NE(bt, nullptr);
    ASSERT_NE(file, nullptr);
    // The two kinds use separate reuse identifiers, so a cell laid out for a BT task is not handed
    // to a file's row.
    EXPECT_EQ(bt->reuseIdentifier(), kBtIdentifier);
    EXPECT_EQ(file->reuseIdentifier(), kMovieIdentifier);
    EXPECT_EQ(Part<ui::Label>(bt, kName)->text().utf8(), "整季打包");
    EXPECT_EQ(Part<ui::Label>(file, kSize)->text().utf8(), "1000.00MB");
    EXPECT_EQ(fnd::utf8_of(Part<ui::Button>(file, kDownload)->titleForState(ui::ControlStateNormal)), "1");
    // Only a file asks for its picture, once however often it is drawn.
    Top().tableView().reloadData();
    driver->settle();
    // The request names the row and the file's id. The answer repeats both, which is what lets the
    // list notice that its rows have changed since.
    EXPECT_EQ(centre->callsOf("reqFarcelFilePicture:"), std::vector<Value>{Value::array({Value(1), U64(200)})});
    EXPECT_FALSE(Snapshot("farcel-list").empty());

    TapRow(Top(), 0);
    // The row's name becomes the title of the pushed page, which asks for the files of task 100 on
    // its own.
    Page* folder = TopPage();
    ASSERT_NE(folder, page.get());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->titleLabel->text().utf8(), "整季打包");
    EXPECT_EQ(centre->callsOf("reqFarcelFileList:"), std::vector<Value>{U64(100)});
    Respond("rspRequestFarcelFileList:", Value::array({Value(0), Value(0), Ids({300, 301})}));
    List& files = *folder->farcelTableViewController();
    ASSERT_EQ(files.dataArray().size(), 2u);
    EXPECT_EQ(Part<ui::Label>(Cell(files, 0), kSize)->text().utf8(), "1.00GB");
    EXPECT_EQ(Part<ui::Label>(Cell(files, 1), kSize)->text().utf8(), "2.05GB");
    // A task list that arrives late leaves the BT task's files alone.
    Tasks(Ids({200}));
    // Both pages are alive and the response reaches the first one although it is covered: its list
    // drops to 200 while the files stay 300 and 301.
    EXPECT_EQ(files.taskIds(), (std::vector<uint64_t>{300, 301}));
    EXPECT_EQ(page->farcelTableViewController()->taskIds(), (std::vector<uint64_t>{200}));
    EXPECT_FALSE(Snapshot("farcel-bt").empty());

    // A failed file list keeps the rows and says so.
    files.refreshTaskList();
    Respond("rspRequestFarcelFileList:", Value::array({Value(-2), Value(0)}));
    EXPECT_EQ(TakeAlert(), "拉取BT文件列表失败，请检查网络后重试");
    EXPECT_EQ(files.dataArray().size(), 2u);
}

TEST_F(FarcelScreen, PicturesFillTheirOwnRowOnly) {
    Open();
    Tasks(Ids({200, 300}));
    const std::string shot = root + "/shot.png";
    // An app image written out as a file serves as the downloaded picture, so its width can later
    // be compared with what the row draws.
    ASSERT_TRUE(ui::writePng(qn_imageNamed("farcel")->bitmap(), shot));
    // Rows rebuilt in between: the answer for row 0 names 300, which row 0 no longer holds.
    Respond("rspGetFarcelFilePoster:", Value::array({Value(0), Value(0), Value(0), U64(300), Value(""), Value(shot)}));
    // In these answers position 0 is the result, 2 the row, 3 the file's id and 5 the picture's
    // path. Row 7 is beyond the two rows, so it must be dropped before the row is looked up.
    Respond("rspGetFarcelFilePoster:", Value::array({Value(0), Value(0), Value(7), U64(200), Value(""), Value(shot)}));
    // Row and id match here, but the result is a failure, so the path must not be used.
    Respond("rspGetFarcelFilePoster:", Value::array({Value(-1), Value(3), Value(1), U64(300), Value(""), Value(shot)}));
    EXPECT_FALSE(Top().dataArray()[0]->thumbnailPath);
    EXPECT_FALSE(Top().dataArray()[1]->thumbnailPath);
    // Only this one has a good result and a row that still holds the id it names: row 1 holds 300.
    Respond("rspGetFarcelFilePoster:", Value::array({Value(0), Value(0), Value(1), U64(300), Value(""), Value(shot)}));
    EXPECT_EQ(Top().dataArray()[1]->thumbnailPath, shot);
    EXPECT_FALSE(Top().dataArray()[0]->thumbnailPath);
    const ui::Image* first = Part<ui::ImageView>(Cell(Top(), 0), kPoster)->image().get();
    const ui::Image* second = Part<ui::ImageView>(Cell(Top(), 1), kPoster)->image().get();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->bitmap().width, qn_imageNamed("farcel")->bitmap().width);
    EXPECT_EQ(first->bitmap().width, qn_imageNamed("default_poster_230_140.png")->bitmap().width);
}

TEST_F(FarcelScreen, ANonMemberSeesTheNoticeAndNoRowsEvenAfterAPull) {
    // Set before Open, because the page decides between the notice and the request while it opens.
    centre->setAnswer("isVip:", Value(0));
    Open();
    EXPECT_EQ(page->shownTip(), Page::kNotVip);
    EXPECT_TRUE(Shows(Top().view(), page->notVipTipView));
    EXPECT_FALSE(Loading());
    EXPECT_TRUE(centre->callsOf("reqFarcelTaskList:").empty());
    EXPECT_FALSE(Snapshot("farcel-not-vip").empty());

    // A pull still sends the request for a non-member, without the loading view. The answer's two
    // tasks are then discarded, but it must end the refresh, or the header would stay in its
    // pulled state.
    Top().refreshTableHeaderDidTriggerRefresh(*Top().updateHeaderView());
    EXPECT_EQ(centre->callsOf("reqFarcelTaskList:").size(), 1u);
    EXPECT_FALSE(Loading());
    Tasks(Ids({100, 200}));
    EXPECT_TRUE(Top().dataArray().empty());
    EXPECT_EQ(page->shownTip(), Page::kNotVip);
    EXPECT_FALSE(Top().isRefreshing());
}

TEST_F(FarcelScreen, LongNamesGetTheMoreButtonAndItsTipKeepsItsOwnTime) {
    // Names just under and at three widths of the name label.
    const float limit = 3 * 150;
    std::string under = "x";
    while (ui::sizeWithFont(fnd::UString(under + "x"), ui::Font::system(15)).width < limit) under += "x";
    const std::string over = under + "x";
    tasks[201] = Value::array({Value(under), Value(1), U64(MiB), Value(""), Value("")});
    tasks[202] = Value::array({Value(over), Value(1), U64(MiB), Value(""), Value("")});
    tasks[203] = Value::array({Value(over + "y"), Value(1), U64(MiB), Value(""), Value("")});
    Open();
    // Row 0 holds over, row 1 under, row 2 over with a "y" added, and row 3 the short name. The
    // two long names differ, so the tip's text tells which row it belongs to.
    Tasks(Ids({202, 201, 203, 200}));
    EXPECT_TRUE(Cell(Top(), 1)->viewWithTag(kMore)->isHidden());
    EXPECT_TRUE(Cell(Top(), 3)->viewWithTag(kMore)->isHidden());
    ASSERT_FALSE(Cell(Top(), 0)->viewWithTag(kMore)->isHidden());
    ASSERT_FALSE(Cell(Top(), 2)->viewWithTag(kMore)->isHidden());

    auto tapMore = [&](int row) {
        ui::View* more = Cell(Top(), row)->viewWithTag(kMore);
        const ui::Rect r = more->convertRectToView(more->bounds(), nullptr);
        driver->tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
        driver->advance(0.5);  // faded in
    };
    // Gives "" both when no tip is up and when the tip has no text view.
    auto shownText = [&] {
        auto* text = Top().tipView() ? dynamic_cast<ui::TextView*>(Top().tipView()->viewWithTag(List::kTipTextTag))
                                     : nullptr;
        return text ? text->text().utf8() : std::string();
    };
    tapMore(2);
    EXPECT_EQ(shownText(), over + "y");
    ASSERT_NE(Top().tipView(), nullptr);
    EXPECT_EQ(Top().tipView()->superview().get(), &page->view());
    // Keeps the first tip alive after the list has replaced it, so that its missing superview can
    // still be checked.
    std::shared_ptr<ui::View> first = Top().tipView();

    // A second tip before the first's four seconds are up keeps its own four.
    driver->advance(2);
    // Counted from the first tap, this one comes at about 2.5 s: half a second inside tapMore and
    // two more. The first tip's removal falls at about 4 s and must not touch the second, which
    // the next check sees at 5 s; the second goes at about 6.5 s, before the check at 7 s.
    tapMore(0);
    EXPECT_EQ(shownText(), over);
    EXPECT_EQ(first->superview(), nullptr);
    driver->advance(2);  // the first tip's removal is due now
    EXPECT_EQ(shownText(), over);
    driver->advance(2);
    EXPECT_EQ(Top().tipView(), nullptr);

    // Selecting a row while a tip shows only takes the tip away.
    tapMore(0);
    ASSERT_NE(Top().tipView(), nullptr);
    // The same tap would start playback if no tip were up, hence the check below that no address
    // was requested.
    TapRow(Top(), 3);
    EXPECT_EQ(Top().tipView(), nullptr);
    EXPECT_TRUE(centre->callsOf("reqFarcelUrl:").empty());
}

TEST_F(FarcelScreen, SignedOutThePagePopsToTheRoot) {
    Open();
    // The page leaves as soon as sign-out is requested; the scripted centre sends no confirmation.
    page->logoutButtonClicked();
    driver->settle();
    EXPECT_EQ(centre->callsOf("logout:").size(), 1u);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // Now the page finds itself signed out while opening: it leaves the stack again and has made
    // no list.
    centre->setAnswer("isLogined:", Value::array({Value(0), Value("")}));
    Open();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(page->farcelTableViewController(), nullptr);
}

TEST_F(FarcelScreen, AFailedTaskListAlertsOnlyWhileTheListIsEmpty) {
    Open();
    // The failure alone shows nothing yet; the alert is put off by kFailedAlertDelay on the
    // driver's clock, which the advance below runs through.
    centre->respond("rspRequestFarcelTaskList:", Value::array({Value(-1), Value(0)}));
    driver->settle();
    EXPECT_EQ(TakeAlert(), "");
    driver->advance(List::kFailedAlertDelay);
    EXPECT_EQ(TakeAlert(), "拉取文件列表失败");
    Tasks(Ids({200}));
    centre->respond("rspRequestFarcelTaskList:", Value::array({Value(-1), Value(0)}));
    // Goes a little past the delay, so an alert wrongly scheduled would have appeared by the time
    // it is looked for.
    driver->advance(List::kFailedAlertDelay + 0.1);
    EXPECT_EQ(TakeAlert(), "");
    EXPECT_EQ(Top().dataArray().size(), 1u);
}

TEST_F(FarcelScreen, PlayHandsTheAddressesAndCookieToThePlayerAndAbroadTheNoticeClip) {
    Open();
    Tasks(Ids({200, 300}));
    TapRow(Top(), 0);
    EXPECT_EQ(centre->callsOf("reqFarcelUrl:"), std::vector<Value>{U64(200)});
    EXPECT_TRUE(Loading());
    // An answer for a file this list did not ask about changes nothing.
    Respond("rspReqFarcelUrl:", Address(300));
    EXPECT_EQ(facade(), nullptr);
    EXPECT_EQ(Top().requestType(), List::kRequestPlay);
    Respond("rspReqFarcelUrl:", Address(200));
    ASSERT_NE(facade(), nullptr);
    // The player gets the title from the answer, not the row's name, and both addresses, with the
    // normal one first.
    EXPECT_EQ(facade()->params, Value::array({Value(int(PLAY_TYPE_FARCEL)), Value("http://h/normal.mp4"),
                                              Value("http://h/high.mp4"), Value("片名"), Value("Cookie: userid=42\r\n")}));
    EXPECT_EQ(Top().requestType(), List::kRequestIdle);
    EXPECT_FALSE(Loading());
    // A repeated answer finds no request.
    std::shared_ptr<shell_test::RecordingPlayerFacade> first = facade();
    Respond("rspReqFarcelUrl:", Address(200));
    EXPECT_EQ(facade(), first);
    first->end(Value());
    driver->settle();

    // Transcoding not finished.
    TapRow(Top(), 1);
    // A non-zero result ends the request as well as raising the alert; left open, it would block
    // the next tap.
    Respond("rspReqFarcelUrl:", Value::array({Value(3), Value(9), U64(300)}));
    EXPECT_EQ(TakeAlert(), "转码未完成");
    EXPECT_EQ(Top().requestType(), List::kRequestIdle);

    // Abroad: the region notice clip on the service's host, and no request.
    const QNServiceHosts hosts = QNGetServiceHosts();
    QNServiceHosts service = hosts;
    service.api_host = "127.0.0.1:9";
    QNSetServiceHosts(service);
    AtStop([hosts] { QNSetServiceHosts(hosts); });
    centre->setAnswer("getIsAboardIp:", Value(true));
    // Forgets the requests made by the earlier taps, so the empty list below speaks of the tap
    // abroad alone.
    centre->clearCalls();
    TapRow(Top(), 0);
    EXPECT_TRUE(centre->callsOf("reqFarcelUrl:").empty());
    ASSERT_NE(facade(), first);
    ASSERT_NE(facade(), nullptr);
    // Asserted before the positions are read. The notice clip is passed with its play type,
    // address and title only; there is no cookie or second address.
    ASSERT_EQ(facade()->params.count(), 3u);
    EXPECT_EQ(facade()->params.at(0), Value(int(PLAY_TYPE_FARCEL_HELP)));
    EXPECT_EQ(facade()->params.at(1), Value("http://127.0.0.1:9/vistel_demo/vistel_350.flv"));
    EXPECT_EQ(facade()->params.at(2), Value("仅限中国大陆地区使用"));
}

TEST_F(FarcelScreen, ADownloadTakesTheHighAddressUnlessThereIsNoneAndChecksTheSpace) {
    Open();
    Tasks(Ids({200, 300}));
    TapDownload(Top(), 0);
    TapDownload(Top(), 0);  // the second tap waits for the first answer
    EXPECT_EQ(centre->callsOf("reqFarcelUrl:"), std::vector<Value>{U64(200)});
    // A download waits for its address without the loading view, where playing shows it.
    EXPECT_FALSE(Loading());
    Respond("rspReqFarcelUrl:", Address(200));
    // The high address goes with the high size, 90 MiB, and the name is the row's own rather than
    // the title in the answer.
    EXPECT_EQ(centre->callsOf("reqFarcelDownloadFile:"),
              std::vector<Value>{Value::array({U64(200), Value("http://h/high.mp4"), U64(90 * MiB), Value("电影.mkv")})});

    // Without a high address the normal one and its size; the space check uses that size.
    struct Case {
        unsigned long long space;
        bool added;
    };
    // The limit is inclusive: exactly 70 MiB free takes the 70 MiB file, one byte less refuses it.
    // A check against the high size of 90 MiB would refuse both.
    for (const Case c : {Case{70 * MiB, true}, Case{70 * MiB - 1, false}}) {
        SCOPED_TRACE(c.space);
        centre->setAnswer("getRemainSpaceSize:", U64(c.space));
        centre->clearCalls();
        TapDownload(Top(), 1);
        Respond("rspReqFarcelUrl:", Address(300, ""));
        std::vector<Value> adds = centre->callsOf("reqFarcelDownloadFile:");
        EXPECT_EQ(TakeAlert(), c.added ? "" : "剩余空间不足！");
        // Must hold before adds[0] is read below. A refused download stops before the add is sent.
        ASSERT_EQ(adds.size(), c.added ? 1u : 0u);
        if (c.added)
            EXPECT_EQ(adds[0], Value::array({U64(300), Value("http://h/normal.mp4"), U64(70 * MiB), Value("第一集.mp4")}));
        // The request is over once the address has been answered and dealt with, in either case;
        // the add is followed separately, and no answer to it is sent here.
        EXPECT_EQ(Top().requestType(), List::kRequestIdle);
    }

    // Abroad a download is refused before any request; with no network the alert says so.
    centre->clearCalls();
    centre->setAnswer("getIsAboardIp:", Value(true));
    TapDownload(Top(), 0);
    EXPECT_EQ(TakeAlert(), "本视频仅限中国大陆范围播放!");
    // The region answer is still "abroad" for the next tap, yet the network alert appears, so the
    // network is checked first.
    wifi->set({});
    driver->settle();
    TapDownload(Top(), 0);
    EXPECT_EQ(TakeAlert(), "网络未连接,请检查网络后重试!");
    EXPECT_TRUE(centre->callsOf("reqFarcelUrl:").empty());
}

// Covers the last step of a download, from the add's result to the alert, the timed panel and the
// row's mark.
TEST_F(FarcelScreen, DownloadAddResults) {
    Open();
    Tasks(Ids({200}));
    struct Case {
        Value result;
        const char* alert;
        bool panel;
    };
    // An empty value is a failure and not the same as 0, the only result here that brings the
    // panel. An unlisted code such as 7 passes without a message. The success comes last because
    // it marks the row as downloaded, and the cases before it expect the mark to be absent.
    for (const Case& c : {Case{Value(102409), "任务已经存在", false},
                          Case{Value(102444), "文件名过长，下载任务添加失败！", false},
                          Case{Value(), "下载任务添加失败！", false}, Case{Value(7), "", false},
                          Case{Value(0), "", true}}) {
        SCOPED_TRACE(c.result.description());
        // The steps are repeated for every case, since an add's result counts only while an add of
        // this list is under way.
        TapDownload(Top(), 0);
        Respond("rspReqFarcelUrl:", Address(200));
        Respond("rspReqFarcelDownloadFile:", c.result);
        EXPECT_EQ(TakeAlert(), c.alert);
        EXPECT_EQ(page->view().viewWithTag(ZVPopPanalController::kTimedPanelTag) != nullptr, c.panel);
        EXPECT_EQ(Top().dataArray()[0]->downloadStatus, c.panel);
    }
    // An answer with no add of this list under way changes nothing.
    Respond("rspReqFarcelDownloadFile:", Value(102409));
    EXPECT_EQ(TakeAlert(), "");
}

// The screens over the real account, local and cloud modules: signed
// in through the member fake, the cloud client talking to its loopback
// stand-in (which checks every command's bytes), downloads from nginx, which
// serves only requests that carry the member's cookie.
const ModuleCenterEntry kModules[] = {
    {MODULE_USER, MakeModuleFactory<CUser>, nullptr},
    {MODULE_LOCAL, MakeModuleFactory<CLocal>, nullptr},
    {MODULE_FARCEL, MakeModuleFactory<CFarcel>, nullptr},
};
// The count is taken from the array, so a module added above is included without a second edit.
const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], nullptr};

// The navigation and tap helpers of FarcelScreen are used as they are, but answers are arranged
// through Mode and come from the running services, so a test waits with Until instead of calling
// Respond. The services start before the engine, whose settings hold their ports.
class FarcelOverModules : public FarcelScreen {
protected:
    void SetUp() override {
        FarcelScreen::SetUp();
        // A skip in SetUp keeps the test body from running, but TearDown still runs, with the
        // members below not yet started.
        if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
        const std::string cookie = "userid=" + std::to_string(user_test::kUserId);
        test_support::NginxOptions options;
        // Requests without the member's cookie get a 403, so a completed download also shows that
        // the cookie was passed along.
        options.extra_server = "if ($http_cookie !~ \"" + cookie + "\") { return 403; }";
        ASSERT_TRUE(nginx.start(options)) << nginx.error();

        work = root + "/cloud";
        ASSERT_TRUE(cloud.start(work));
        AtStop([this] { cloud.stop(); });
        // The member the account module signs in, as the cloud service knows it.
        ASSERT_TRUE(test_support::write_file(
            work + "/user", std::to_string(user_test::kUserId) + "\nalice\n\n3\n" + user_test::kSession + "\n"));

        ASSERT_TRUE(member.start());
        secrets = std::make_unique<fnd::SecretStore>(root + "/test-secrets.plist");
        // The account module is given a bare pointer while the fixture owns the store, so the
        // pointer is cleared at the stop, before the store goes away.
        CUser::UseSecretStore(secrets.get());
        AtStop([] { CUser::UseSecretStore(nullptr); });
        ASSERT_TRUE(InitKits());
        // The engine's download path and the directory where the test looks for the finished file
        // must be this same one.
        downloads = std::string(CQNLogicKits::getConfigDir()) + LOCAL_DOWNLOAD_DIR;
        std::filesystem::create_directories(downloads);
        std::filesystem::create_directories(CQNLogicKits::getCacheDir());
        std::vector<std::string> settings = {"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0",
                                             "system.tick_interval_ms=50", "ui.failed_auto_restart=0",
                                             "system.download_path=" + downloads, "farcel_setting.server_host=127.0.0.1",
                                             "farcel_setting.server_port=" + cloud.port()};
        // The member fake supplies its settings as text, one per line; they are split and added to
        // the engine's list.
        std::istringstream lines(member.settings());
        for (std::string line; std::getline(lines, line);) settings.push_back(line);
        ASSERT_TRUE(StartEngine(settings));
        dxe_set_iap_id(static_cast<uint32_t>(-1));
        // The engine answers DXE_ERR_LOADING until its stored tasks are read. The modules are made
        // only after that, so the local one does not ask too early.
        ASSERT_TRUE(test_support::wait_until([] {
            uint32_t count = 0;
            return dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING;
        }));
        InstallCentre();
        CreateModules(kTable);
        for (int module : {MODULE_USER, MODULE_LOCAL, MODULE_FARCEL}) ASSERT_TRUE(qn_loadLogicModule(module));
        // True means only that the sign-in was accepted for sending; the outcome arrives later and
        // is waited for below.
        ASSERT_EQ(qn_protoCallReq("reqLogin:", Value::array({Value("alice"), Value("pw"), Value(true), Value(false)})),
                  Value(true));
        ASSERT_TRUE(Until([] { return qn_protoCallGet("isLogined:", Value()).at(0) == Value(1); })) << "not signed in";
        // Membership can arrive after the sign-in itself. A page opened before it would show the
        // non-member notice and send no request for the list.
        ASSERT_TRUE(Until([] { return qn_protoCallGet("isVip:", Value()).bool_value(); })) << "not a member";
    }
    void Mode(const std::string& command, const std::string& text) {
        ASSERT_TRUE(test_support::write_file(work + "/mode." + command, text));
    }
    std::string Mismatch() { return test_support::read_file(work + "/mismatch.txt"); }
    // Turns the loop until the condition holds; false when it does not
    // within the wait's limit (a fault, not a timing).
    bool Until(const std::function<bool()>& done) {
        // Two clocks are involved: the wait runs in real time, since the services answer from
        // outside the loop, and each turn also moves the driver's clock on by 10 ms.
        const bool held = test_support::wait_until([&] {
            driver->advance(0.01);  // the modules' delayed steps run on the virtual clock
            return done();
        });
        driver->settle();
        return held;
    }

    test_support::NginxServer nginx;
    user_test::MemberFake member;
    std::unique_ptr<fnd::SecretStore> secrets;
    test_support::FakeCloud cloud;
    std::string work, downloads;
};

TEST_F(FarcelOverModules, ListsPlayAndDownloadAgainstTheServices) {
    Mode("farceltasklist_req", "tasks");
    Mode("screenshot_req", "shot " + std::string(40, 'B'));
    Open();
    ASSERT_TRUE(Until([&] { return Top().dataArray().size() == 2; })) << Mismatch();
    EXPECT_EQ(Mismatch(), "");
    EXPECT_EQ(Top().dataArray()[0]->cellName, "bt set");
    EXPECT_EQ(Top().dataArray()[0]->cellType, FarcelCelldata::kBtTask);
    // The file's row asks for its picture, which comes to that row.
    ASSERT_TRUE(Until([&] { return Top().dataArray()[1]->thumbnailPath.has_value(); }));
    // The picture is stored under the 40-character text given in the screenshot mode above, so the
    // path shows that this answer reached this row.
    EXPECT_EQ(*Top().dataArray()[1]->thumbnailPath,
              std::string(CQNLogicKits::getCacheDir()) + FARCEL_POSTER_DIR + std::string(40, 'B') + ".jpg");
    EXPECT_FALSE(Top().dataArray()[0]->thumbnailPath);

    // The BT task's page lists its files.
    Mode("getbtlist_req", "bt");
    TapRow(Top(), 0);
    Page* folder = TopPage();
    ASSERT_NE(folder, page.get());
    List& files = *folder->farcelTableViewController();
    ASSERT_TRUE(Until([&] { return files.dataArray().size() == 2; })) << Mismatch();
    EXPECT_EQ(files.taskIds(), (std::vector<uint64_t>{300, 301})) << Mismatch();

    // Playing a file hands its addresses and the member's cookie to the player.
    const std::string file = " cid=" + std::string(40, 'A') + " filesize=5";
    Mode("getplayurl_req", "play 1" + file);
    TapRow(files, 0);
    ASSERT_TRUE(Until([&] { return facade() != nullptr; })) << Mismatch();
    const std::string cookie = "Cookie: userid=" + std::to_string(user_test::kUserId) + "\r\n";
    // This mode supplies no high address, which reaches the player as an empty text in its usual
    // position.
    EXPECT_EQ(facade()->params, Value::array({Value(int(PLAY_TYPE_FARCEL)), Value("http://n/play_url"), Value(""),
                                              Value("f300.mkv"), Value(cookie)}));
    facade()->end(Value());
    driver->settle();

    // A download from nginx lands as a cloud task of the local library.
    const std::string content = test_support::make_content(30000, 11);
    // The file has to be in place before the tap, since the address answer sends the engine
    // straight to it. The size in that answer is taken from the same content.
    ASSERT_TRUE(test_support::write_file(nginx.root() + "/f301.mkv", content));
    Mode("getplayurl_req", "play_at 1 " + nginx.url("/f301.mkv") + " " + std::to_string(content.size()) + file);
    TapDownload(files, 1);
    ASSERT_TRUE(Until([&] { return files.dataArray()[1]->downloadStatus; })) << Mismatch();
    // The panel belongs to the page whose list asked, here the BT task's page and not the first
    // one.
    EXPECT_NE(folder->view().viewWithTag(ZVPopPanalController::kTimedPanelTag), nullptr);
    EXPECT_EQ(qn_protoCallGet("getLocalMovieList:", Value::array({Value(7), Value(0)})).count(), 1u);
    // The row is marked once the task is added, which may be well before its bytes are complete,
    // so the file is compared until it matches or the wait gives up.
    EXPECT_TRUE(test_support::wait_until([&] { return test_support::read_file(downloads + "f301.mkv") == content; }))
        << "the download did not complete";
}

TEST(FarcelTexts, SizesAndTheSpaceBar) {
    struct Size {
        uint64_t bytes;
        const char* text;
    };
    // Megabytes are counted in 1024s but gigabytes as 1000 of those: 2^31 bytes are 2048 MB, shown
    // as 2.05GB, and 1001 MB are 1.001, shown as 1.00GB. Exactly 1000 MB stays in MB, and so does
    // a size three bytes above it.
    for (const Size& s : {Size{1000 * MiB, "1000.00MB"}, Size{1000 * MiB + 3, "1000.00MB"}, Size{1001 * MiB, "1.00GB"},
                          Size{1ull << 31, "2.05GB"}, Size{0, "0.00MB"}})
        EXPECT_EQ(List::getSuitableSizeStringFromNumber(s.bytes), s.text) << s.bytes;
    auto bar = ZVFarcelSpaceProgressView::create(ui::Rect(0, 0, 320, 12));
    struct Bar {
        float progress;
        float width;
    };
    // The filled width is cut to whole points: 0.999 of 320 is 319.68 and gives 319, so the bar
    // looks full only at 1. The height stays that of the bar.
    for (const Bar& b : {Bar{0.5f, 160}, Bar{0.999f, 319}, Bar{1, 320}, Bar{0, 0}}) {
        bar->setProgress(b.progress);
        EXPECT_EQ(bar->leftImageView->frame().size.width, b.width) << b.progress;
        EXPECT_EQ(bar->leftImageView->frame().size.height, 12);
    }
}

}  // namespace
