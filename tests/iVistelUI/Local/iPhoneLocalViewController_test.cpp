// The local library tab on the driver, inside the app's tab container, over
// a scripted local module: rows in list order with their cells by type and
// state, the spacer row, folder badges and episode names, the once-a-second
// refresh on the virtual clock (sizes, cover, speed, finishing, items that
// vanish), pause and resume taps with a refused resume, the USB folder level
// and its leaving, the space bar, the rows a tick estimates, the title tip,
// and the poster lookup over a home directory.
#include "iVistelUI/Local/iPhoneLocalViewController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <future>
#include <map>
#include <thread>
#include <tuple>
#include <utility>

#include <unistd.h>

#include "host/foundation/data_root.h"
#include "host/foundation/http_client.h"
#include "host/foundation/reachability.h"
#include "host/ui/device.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/text_view.h"
#include "host/usage_analytics.h"
#include "QN/QNCommonKits.h"
#include "QN/QNReachability.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "host/ui/alert_view.h"
#include "iVistelUI/Common/IZVNavigationController.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Local/CFileDownloadLocal.h"
#include "iVistelLogic/Local/CLocal.h"
#include "iVistelLogic/Local/LocalTaskInfo.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelLogic/WifiTrans/CWifiTrans.h"
#include "iVistelUI/support/screen_harness.h"
#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "support/test_servers.h"

namespace {

using fnd::Value;
using VC = iPhoneLocalViewController;
using Key = std::tuple<int, int, int>;  // list type, id, episode

// The 64-bit type carries through the products, so sizes such as 16 * GiB, far above the 32-bit
// limit of 4294967295, keep their value when they go into a Value.
constexpr uint64_t KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;

// One item as getLocalMovieInfo: answers it.
Value Info(const std::string& name, uint64_t total, uint64_t done, int status, uint32_t rate = 0, bool seen = false,
           int count = 0) {
    // The position of an element is its meaning: 1 name, 2 total bytes, 3 bytes done, 4 status, 5
    // watched, 6 the number a later playback test finds in the player's parameters, 7 folder path,
    // 9 file count, 10 rate. Tests that need another number or path spell the array out, so a
    // change of order here has to be made there as well.
    return Value::array({Value(""), Value(name), Value(total), Value(done), Value(status), Value(seen), Value(7u),
                         Value("/d/"), Value(false), Value(count), Value(rate)});
}

// The picture is the bundle's image of that name, pixel for pixel.
bool SameImage(const std::shared_ptr<const ui::Image>& image, const char* name) {
    // A missing bundle image counts as a mismatch, not as equal to a missing picture, so a lost
    // resource fails the test. The width is compared beside the pixels because the same run of
    // pixels could belong to a picture of another shape.
    std::shared_ptr<ui::Image> expected = qn_imageNamed(name);
    return image && expected && image->bitmap().width == expected->bitmap().width &&
           image->bitmap().pixels == expected->bitmap().pixels;
}

// The app's tab container on the driver with this screen as its local tab.
class LocalTabTest : public screen_test::ScreenTest {
protected:
    // The base comes first because it provides the driver and window used later. The screen's
    // class is entered under its name before ShowTabs builds the container, and TearDown takes the
    // name out again so that it does not outlast the test.
    void SetUp() override {
        ScreenTest::SetUp();
        UseTheme(QN_RESOURCES_DIR);
        ui::registerClassByName(VC::class_info());
    }
    void TearDown() override {
        // The screen goes with the test: its keep-alive loop's player waits
        // there for its engine instance to close, not while the process ends.
        if (tabs) {
            // The window and the UI layer each hold the container, so both let go before the
            // fixture drops its own two references. With one left behind, the screen would outlive
            // the test. The guard covers a test that ends without having made the container.
            ui::setRootViewController(window(), nullptr);
            uiLayer->setCtrlApp(nullptr);
        }
        screen.reset();
        tabs.reset();
        ui::unregisterClassByName(VC::class_info().name());
        ScreenTest::TearDown();
    }
    // The tab container with the local tab shown.
    void ShowTabs() {
        // The container is handed to the UI layer before appInit and to the window after it. The
        // loop settles once with the first tab shown and again after the switch, so the local
        // screen has appeared and listed its rows by the time the cast fetches it. The cast also
        // proves that the tab really holds this screen class.
        tabs = std::make_shared<iPhoneAppViewController>();
        uiLayer->setCtrlApp(tabs);
        tabs->appInit();
        ui::setRootViewController(window(), tabs);
        driver->settle();
        tabs->showLocalViewCtrl();
        driver->settle();
        screen = std::dynamic_pointer_cast<VC>(tabs->localCtrl());
        ASSERT_NE(screen, nullptr);
    }
    // The screen on top of the local tab's stack.
    VC* Top() { return dynamic_cast<VC*>(tabs->pages().at(2)->topViewController()); }
    // A left swipe across the row's cell.
    void SwipeLeft(VC& s, ui::IndexPath path) {
        // The table returns a cell just for a row it has laid out, so the caller scrolls the row
        // into view first. The assertion leaves this helper alone and not the test that called it.
        ui::TableViewCell* cell = s.tableView()->cellForRowAtIndexPath(path);
        ASSERT_NE(cell, nullptr);
        // Touches are given in window coordinates, hence the conversion to the null view. The
        // stroke runs 190 points to the left, from 250 to 60 points inside the cell, at half the
        // row's height so that it stays within one row.
        const ui::Rect r = cell->convertRectToView(cell->bounds(), nullptr);
        const float y = r.origin.y + r.size.height / 2;
        driver->swipe({r.origin.x + 250, y}, {r.origin.x + 60, y});
        driver->settle();
    }

    // Both pointers own their object. TearDown resets them while the driver still exists, and does
    // not leave it to the fixture's destructor.
    std::shared_ptr<iPhoneAppViewController> tabs;
    std::shared_ptr<VC> screen;
};

// The fixture replaces the local module with answers computed from the maps below. The answers
// look the maps up at call time, so a test changes what the module reports by editing a map and
// then refreshing or advancing the clock. No separate notification is needed.
class LocalScreenTest : public LocalTabTest {
protected:
    // The application-state event the screen registers for.
    std::vector<std::string> CentreResponses() const override { return {"onAppStateChanged:"}; }
    // Selectors start with an empty answer, and SetUp or a test then replaces those it cares about
    // through setAnswer. Those left alone, such as synchronize_file: and pauseAllTasks:, matter
    // for the calls they record, not for what they return.
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        std::vector<std::pair<std::string, Value>> table;
        for (const char* s : {"getLocalMovieList:", "getLocalMovieInfo:", "getLocalQNFolderInfo:",
                              "getLocalTaskFilesTotalSize:", "synchronize_file:", "changeLocalMovieStatus:",
                              "openTransferFolder:", "leaveTransferFolder:", "returnFromLocalFolder:",
                              "getRemainSpaceSize:", "getTotalSpaceSize:", "getLocalTaskNumber", "getDownloadingTaskNumber",
                              "getIsTheRightFile:", "removeLocalQNFolder:", "removeLocalTransferFolder:",
                              "removeLocalMovie:", "reqIsBgDownloadEnabled", "pauseAllTasks:",
                              "getWaitingRuningTaskNumber"})
            table.push_back({s, Value()});
        return table;
    }

    // The answers capture the fixture and not copies of its data, so they follow later changes to
    // the lists, the next status and the space figures.
    void SetUp() override {
        LocalTabTest::SetUp();
        // The parameter is a list type and a folder id, with 0 as the id at the root. A pair the
        // test has not filled in gives an empty array, which reads as a list without rows and not
        // as a failure.
        centre->setAnswer("getLocalMovieList:", [this](const Value& p) {
            auto it = lists.find({p.at(0).int_value(), p.at(1).int_value()});
            return it == lists.end() ? Value::array({}) : it->second;
        });
        // The key is type, id and episode, so two episodes of one series are separate entries. An
        // absent key gives a null Value, which is how a test makes an item vanish: it erases the
        // entry and lets the next tick ask.
        centre->setAnswer("getLocalMovieInfo:", [this](const Value& p) {
            auto it = infos.find({p.at(0).int_value(), p.at(1).int_value(), p.at(2).int_value()});
            return it == infos.end() ? Value() : it->second;
        });
        // This query takes a bare folder id, where the item queries take an array. An unknown
        // folder still answers with four elements, so code that indexes name, count and state
        // finds something at each position.
        centre->setAnswer("getLocalQNFolderInfo:", [this](const Value& p) {
            auto it = folders.find(p.int_value());
            return it == folders.end() ? Value::array({Value(""), Value(""), Value(0), Value(0)}) : it->second;
        });
        // The first three elements echo the request's type, id and episode, and the fourth is the
        // state the module settled on. It need not be the one asked for: a value such as 3173
        // there stands for a refusal.
        centre->setAnswer("changeLocalMovieStatus:", [this](const Value& p) {
            if (nextStatus == kNoAnswer) return Value();  // the module missing
            return Value::array({p.at(0), p.at(1), p.at(2), Value(nextStatus)});
        });
        // One download is reported by default, so a badge poll in a test that scripts nothing else
        // finds something to count and keeps polling.
        centre->setAnswer("getDownloadingTaskNumber", Value(1));
        centre->setAnswer("getRemainSpaceSize:", [this](const Value&) { return Value(remain); });
        centre->setAnswer("getTotalSpaceSize:", [this](const Value&) { return Value(total); });
        // One answer serves the three kinds of removal. During a batch it runs on the worker, so
        // waiting on the shared future blocks that thread and leaves the main loop free for the
        // test. A test that sets holdRemovals has to fulfil releaseRemovals before it waits for
        // the deletion to end.
        for (const char* removal : {"removeLocalQNFolder:", "removeLocalTransferFolder:", "removeLocalMovie:"})
            centre->setAnswer(removal, [this](const Value&) {
                if (holdRemovals) removalsReleased.wait();
                return Value(removalAnswer.load());
            });
    }
    // A button without a title for the state gives an empty string here, so a missing title shows
    // up as a failed comparison and not as access to an empty optional.
    std::string DelTitle(VC& s) { return s.delBtn()->titleForState(ui::ControlStateNormal).value_or(fnd::UString()).utf8(); }
    std::string AllTitle(VC& s) { return s.allBtn()->titleForState(ui::ControlStateNormal).value_or(fnd::UString()).utf8(); }
    // Runs what the main loop gets until the batch deletion has ended (10 s at most).
    bool WaitDeletion(VC& s) {
        // The worker runs in real time, so the loop sleeps a real millisecond a turn, 10000 turns
        // at most, and does not move the virtual clock. The posted work has to run in each turn
        // because the end of the batch reaches the screen through the main loop. The result is
        // false when the limit was hit.
        for (int i = 0; i < 10000 && !s.deletingFinished(); ++i) {
            driver->runPosted();
            if (!s.deletingFinished()) usleep(1000);
        }
        driver->settle();
        return s.deletingFinished();
    }
    // The result is null for a row that is scrolled out of sight, since just laid-out rows have
    // cells. Cells are also reused, so fetch the cell again after scrolling.
    ui::TableViewCell* Cell(VC& s, int section, int row) { return s.tableView()->cellForRowAtIndexPath({section, row}); }
    // A null cell, an unknown tag and a view of another class all come back as null. SizeText and
    // SpeedText below dereference the result at once and therefore need a visible row.
    template <class T>
    T* Part(ui::TableViewCell* cell, int tag) { return cell ? dynamic_cast<T*>(cell->viewWithTag(tag)) : nullptr; }
    std::string SizeText(ui::TableViewCell* cell) { return Part<ui::Label>(cell, VC::kTagSize)->text().utf8(); }
    std::string SpeedText(ui::TableViewCell* cell) { return Part<ui::Label>(cell, VC::kTagSpeed)->text().utf8(); }
    // Reads are counted by id alone, whatever the type or episode, so ids have to differ between
    // the lists of a test that uses this. Comparing the count before and after a tick shows
    // whether the tick touched the row.
    size_t ReadsOf(int id) const {
        const std::vector<screen_test::ProtoCall> calls = centre->calls();
        return std::count_if(calls.begin(), calls.end(), [id](const auto& c) {
            return c.selector == "getLocalMovieInfo:" && c.param.at(1).int_value() == id;
        });
    }
    bool Hidden(ui::TableViewCell* cell, int tag) { return cell->viewWithTag(tag)->isHidden(); }

    // A full library: a series of 120 episodes, a running and a paused
    // download, a finished one, a Wi-Fi file reported running, a USB folder
    // and file, a local-network and a cloud download.
    void FillLibrary() {
        // Entries differ by list type. Type 3 has id, flag and movie type; type 5 has id, episode
        // and flag; the other lists here have id and flag. For type 0 a true flag marks a folder,
        // so 31 lands in the folder list and 32 among the items.
        lists[{3, 0}] = Value::array({Value::array({Value(42), Value(false), Value(2)})});
        folders[42] = Value::array({Value(""), Value("仙剑奇侠传"), Value(120), Value(1)});
        lists[{5, 0}] = Value::array({Value::array({Value(11), Value(0), Value(false)}),
                                      Value::array({Value(12), Value(0), Value(false)}),
                                      Value::array({Value(13), Value(0), Value(false)})});
        // The statuses in use are 1 for running, 2 for paused and 3 for finished. At 512 of 1024
        // KiB the first download is exactly half done, which makes the expected bar and cover
        // simple fractions.
        infos[{5, 11, 0}] = Info("正在下载的电影", MiB, 512 * KiB, 1, 100);
        infos[{5, 12, 0}] = Info("暂停的电影", MiB, 256 * KiB, 2);
        infos[{5, 13, 0}] = Info("看完的电影", 700 * MiB, 700 * MiB, 3, 0, true);
        lists[{1, 0}] = Value::array({Value::array({Value(21), Value(false)})});
        // This entry claims to be running with 1 KiB of 3 MiB. It checks that a received file is
        // shown as finished whatever the module reports about its progress.
        infos[{1, 21, 0}] = Info("wifi.mp4", 3 * MiB, KiB, 1);
        lists[{0, 0}] = Value::array({Value::array({Value(31), Value(true)}), Value::array({Value(32), Value(false)})});
        // A USB folder has no folder query of its own. Its file count is element 9 of the ordinary
        // item answer, here 2, and the row shows it as "2个文件".
        infos[{0, 31, 0}] = Value::array({Value(""), Value("电视剧"), Value(5 * MiB), Value(0ull), Value(3), Value(false),
                                          Value(0u), Value("/Documents/"), Value(false), Value(2), Value(0u)});
        infos[{0, 32, 0}] = Info("usb.mkv", 2 * MiB, 0, 0);
        lists[{6, 0}] = Value::array({Value::array({Value(41), Value(false)})});
        infos[{6, 41, 0}] = Info("share.avi", 10 * MiB, 10 * MiB, 3);
        lists[{7, 0}] = Value::array({Value::array({Value(51), Value(false)})});
        infos[{7, 51, 0}] = Info("cloud.rmvb", 20 * MiB, 5 * MiB, 0);
    }

    // The list key is type and folder id, the item key is type, id and episode, and a folder is
    // found by its id alone.
    std::map<std::pair<int, int>, Value> lists;
    std::map<Key, Value> infos;
    std::map<int, Value> folders;
    // The value lies outside the states and error numbers the tests use, so it cannot be mistaken
    // for an answer of the module.
    static constexpr int kNoAnswer = -1000;  // nextStatus: the module gives no answer
    int nextStatus = 2;
    std::atomic<int> removalAnswer{0};  // read on the batch's worker
    // With holdRemovals the removals wait (on the batch's worker) until the test releases them.
    bool holdRemovals = false;
    // A promise can be fulfilled once, so a test can hold and release its removals a single time.
    // The future below is initialised from this member and has to stay declared after it.
    std::promise<void> releaseRemovals;
    std::shared_future<void> removalsReleased = releaseRemovals.get_future().share();
    // The figures are chosen for an easy fraction: 6 of 16 GiB used. The answers read them at call
    // time, so a test may change them before a refresh.
    uint64_t remain = 10 * GiB, total = 16 * GiB;
};

TEST_F(LocalScreenTest, RowsFollowTheListOrderWithCellsByTypeAndState) {
    FillLibrary();
    ShowTabs();
    // Lists are asked in the order 3, 5, 1, 0, 6, 7, each after the two re-scans.
    std::vector<int> asked;
    // Just the first element of each request is kept, the list type. Showing the tab may refresh
    // more than once, so the checks ask for at least six requests and compare the first six.
    for (const Value& p : centre->callsOf("getLocalMovieList:")) asked.push_back(p.at(0).int_value());
    ASSERT_GE(asked.size(), 6u);
    EXPECT_EQ(std::vector<int>(asked.begin(), asked.begin() + 6), (std::vector<int>{3, 5, 1, 0, 6, 7}));
    EXPECT_EQ(centre->callsOf("synchronize_file:").at(0), Value(0));
    EXPECT_EQ(centre->callsOf("synchronize_file:").at(1), Value(1));

    // The two folders come from different lists, the series from type 3 and the USB folder from
    // type 0. The USB file 32 goes to the movie list instead, between the Wi-Fi file and the
    // network share, because type 0 is asked after type 1 and before type 6.
    ASSERT_EQ(screen->folderList().size(), 2u);
    EXPECT_EQ(screen->folderList()[0]->type, 3);
    EXPECT_EQ(screen->folderList()[0]->movieType, 2);
    EXPECT_EQ(screen->folderList()[1]->type, 0);
    std::vector<std::pair<int, int>> movies;
    for (const auto& m : screen->movieList()) movies.push_back({m->type, m->movieId});
    EXPECT_EQ(movies, (std::vector<std::pair<int, int>>{{5, 11}, {5, 12}, {5, 13}, {1, 21}, {0, 32}, {6, 41}, {7, 51}}));

    ui::TableView& table = *screen->tableView();
    // Section 0 holds folders, section 1 items, and section 2 the single spacer row, which has a
    // height of its own.
    EXPECT_EQ(table.numberOfRowsInSection(2), 1);
    EXPECT_EQ(table.rectForRowAtIndexPath({2, 0}).size.height, VC::kSpacerHeight);
    EXPECT_EQ(table.rectForRowAtIndexPath({1, 0}).size.height, VC::kRowHeight);

    // The series folder: "99+", the file count, its running mark.
    ui::TableViewCell* series = Cell(*screen, 0, 0);
    ASSERT_NE(series, nullptr);
    // The badge is capped while the line below it is not: 120 files give "99+" on the badge and
    // the full "120个文件" in the text.
    EXPECT_EQ(Part<ui::Button>(series, VC::kTagCountBadge)->titleForState(ui::ControlStateNormal)->utf8(), "99+");
    EXPECT_EQ(SizeText(series), "120个文件");
    EXPECT_FALSE(Hidden(series, VC::kTagState));
    EXPECT_EQ(Part<ui::Label>(Cell(*screen, 0, 1), VC::kTagSize)->text().utf8(), "2个文件");

    // One line describes a whole cell. The finished flag decides five things together: the bar,
    // the state button and the cover are hidden, the title is wider, and the size is a single
    // figure instead of done/total.
    struct Row {
        int row;
        const char* size;
        bool finished;       // no bar, no state button, no cover, 140-wide title
        const char* image;   // the state button's picture
        bool seen;
    };
    const Row rows[] = {
        {0, "512.00KB/1.00MB", false, "local_task_running_normal", false},
        {1, "256.00KB/1.00MB", false, "local_stop_task_btn_normal", false},
        {2, "700.00MB", true, nullptr, true},
        {3, "3.00MB", true, nullptr, false},  // a Wi-Fi file reported running
    };
    // Rows further down may not be laid out yet, so each one is scrolled to the top before its
    // cell is fetched. This also runs the cells through reuse, where a bar or cover left over from
    // the previous row would show up as a wrong hidden flag.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        screen->tableView()->scrollToRowAtIndexPath({1, r.row}, ui::TableViewScrollPosition::top, false);
        driver->settle();
        ui::TableViewCell* cell = Cell(*screen, 1, r.row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(SizeText(cell), r.size);
        EXPECT_EQ(Hidden(cell, VC::kTagProgress), r.finished);
        EXPECT_EQ(Hidden(cell, VC::kTagState), r.finished);
        EXPECT_EQ(Hidden(cell, VC::kTagCover), r.finished);
        EXPECT_EQ(Hidden(cell, VC::kTagSeen), !r.seen);
        EXPECT_EQ(cell->viewWithTag(VC::kTagTitle)->frame().size.width,
                  r.finished ? VC::kFinishedTitleWidth : VC::kTitleWidth);
        EXPECT_EQ(cell->viewWithTag(VC::kTagTitle)->frame().size.height, VC::kTitleHeight);
        if (r.image) {
            EXPECT_TRUE(SameImage(Part<ui::Button>(cell, VC::kTagState)->imageForState(ui::ControlStateNormal), r.image));
        }
    }
    // The module's status 1 for the Wi-Fi file has been replaced in the screen's own copy, not
    // just in the drawing. That keeps the row out of the running rows that hold the refresh timer.
    EXPECT_EQ(screen->movieList()[3]->status, kLocalFinished);
    // The loop left the table scrolled to its last row. Going back to the top lays rows 0 and 1
    // out again for the checks that follow.
    screen->tableView()->setContentOffset(ui::Point(0, 0), false);
    driver->settle();
    // Running at half: the cover hides the upper half of the poster; paused: all of it.
    ui::TableViewCell* running = Cell(*screen, 1, 0);
    const float posterHeight = running->viewWithTag(VC::kTagPoster)->frame().size.height;
    // The bar shows the share that is done, 512/1024 = 0.5, and the cover the share that is
    // missing, (1 - 0.5) of the poster's height. The paused row is covered completely although a
    // quarter of it is there, so its cover follows the state and not the progress.
    EXPECT_FLOAT_EQ(Part<ui::ProgressView>(running, VC::kTagProgress)->progress(), 0.5f);
    EXPECT_FLOAT_EQ(running->viewWithTag(VC::kTagCover)->frame().size.height, posterHeight / 2);
    EXPECT_FLOAT_EQ(Cell(*screen, 1, 1)->viewWithTag(VC::kTagCover)->frame().size.height, posterHeight);

    // 10 GB free of 16: the bar fills 6/16 of its track.
    EXPECT_FLOAT_EQ(screen->spaceBlueView()->frame().size.width, screen->spaceGrayView()->frame().size.width * 6 / 16);
    EXPECT_EQ(screen->titleLabel()->text().utf8(), "剩余空间:10.00GB/总空间:16.00GB");
    // The downloads at half, paused and finished, and the Wi-Fi file under the space bar.
    screen->tableView()->scrollToRowAtIndexPath({1, 0}, ui::TableViewScrollPosition::top, false);
    driver->settle();
    EXPECT_FALSE(Snapshot("local-root").empty());
}

// The tab's badge counts the download while the rows show it running and
// clears on the tick that sees it finish (the badge's own polls come only
// every 10 s after a change, too late for a short download).
TEST_F(LocalScreenTest, TheTabBadgeShowsARunningDownloadAndClearsWhenItEnds) {
    // With a single download in the list, the row's state and the scripted count can be moved
    // together and the badge has just one number to show.
    lists[{5, 0}] = Value::array({Value::array({Value(11), Value(0), Value(false)})});
    infos[{5, 11, 0}] = Info("下载中", MiB, 256 * KiB, 1, 100);
    // The count is asked for off the main thread while the test changes it, so it is atomic. The
    // shared pointer is held by the answer as well, which keeps the number alive for as long as
    // the answer is installed.
    auto downloading = std::make_shared<std::atomic<int>>(1);
    centre->setAnswer("getDownloadingTaskNumber", [downloading](const Value&) { return Value(downloading->load()); });
    ShowTabs();
    ASSERT_TRUE(tabs->localBadge()->isHidden());
    // A title means waiting until the badge is visible, and null means waiting until it is hidden,
    // for about 10 real seconds at most. The posted work has to run meanwhile, because the count
    // read elsewhere reaches the badge through the main loop. A visible badge must then also carry
    // the expected title.
    auto badgeShows = [&](const char* title) {
        for (int i = 0; i < 10000 && (title ? tabs->localBadge()->isHidden() : !tabs->localBadge()->isHidden()); ++i) {
            driver->runPosted();
            usleep(1000);
        }
        if (!title) return tabs->localBadge()->isHidden();
        return !tabs->localBadge()->isHidden() &&
               tabs->localBadge()->titleForState(ui::ControlStateNormal).value_or(fnd::UString()).utf8() == title;
    };
    infos[{5, 11, 0}] = Info("下载中", MiB, 512 * KiB, 1, 1000);
    driver->advance(1.0);  // the first tick sees it running
    EXPECT_TRUE(badgeShows("1")) << "the running download is counted on the tab";
    infos[{5, 11, 0}] = Info("下载中", MiB, MiB, 3, 0);
    // Both the item and the count are changed before the clock moves. The tick that sees the item
    // finish triggers the recount, and a count still at 1 then would leave the badge standing.
    downloading->store(0);
    driver->advance(1.0);  // the tick that sees it finish
    EXPECT_TRUE(badgeShows(nullptr)) << "nothing left downloading: no badge";
    EXPECT_EQ(0, tabs->localBadgeNumber());
}

// With nothing scripted, each list answers with an empty array. The spacer row stays even so,
// which means that a table with rows is no proof of content; the two lists are what decides. No
// running row also means no refresh timer.
TEST_F(LocalScreenTest, AnEmptyRootShowsThePictureAndTheSpacer) {
    ShowTabs();
    EXPECT_TRUE(screen->folderList().empty() && screen->movieList().empty());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(2), 1);
    ASSERT_NE(screen->noContentTip(), nullptr);
    EXPECT_NE(screen->noContentTip()->window(), nullptr);
    EXPECT_FALSE(screen->progressTimerRunning());
    EXPECT_FALSE(Snapshot("local-empty").empty());
}

TEST_F(LocalScreenTest, TicksFollowARunningDownloadUntilItFinishes) {
    lists[{5, 0}] = Value::array({Value::array({Value(11), Value(0), Value(false)}),
                                  Value::array({Value(12), Value(0), Value(false)})});
    infos[{5, 11, 0}] = Info("下载中", MiB, 256 * KiB, 1, 100);
    infos[{5, 12, 0}] = Info("暂停", MiB, 256 * KiB, 2);
    ShowTabs();
    // The pointer is kept across the ticks on purpose. A tick updates the laid-out cell in place,
    // so the later checks read this same cell and do not fetch a new one.
    ui::TableViewCell* cell = Cell(*screen, 1, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(SizeText(cell), "256.00KB/1.00MB");

    // The baseline is taken after showing, because the listing itself reads each item once or
    // more. From here on, any further read of id 12 would have to come from a tick.
    const size_t pausedReads = ReadsOf(12);
    // The first tick comes a second after the refresh and keeps the timer.
    infos[{5, 11, 0}] = Info("下载中", MiB, 512 * KiB, 1, 1000);
    // One virtual second is one tick. The test changes the scripted answer first and advances
    // afterwards, so the tick reads the new numbers.
    driver->advance(1.0);
    EXPECT_TRUE(screen->progressTimerRunning());
    EXPECT_EQ(SizeText(cell), "512.00KB/1.00MB");
    EXPECT_FLOAT_EQ(Part<ui::ProgressView>(cell, VC::kTagProgress)->progress(), 0.5f);
    const float posterHeight = cell->viewWithTag(VC::kTagPoster)->frame().size.height;
    EXPECT_FLOAT_EQ(cell->viewWithTag(VC::kTagCover)->frame().size.height, posterHeight / 2);
    // The shown speed is smoothed. With 100 from the listing and 1000 from this tick it is 0.25 *
    // 100 + 0.75 * 1000 = 25 + 750 = 775 bytes a second.
    EXPECT_EQ(SpeedText(cell), "775B/s") << "a quarter of the first rate, three quarters of the fresh one";
    // The paused row is left alone, fully covered.
    ui::TableViewCell* paused = Cell(*screen, 1, 1);
    EXPECT_EQ(SizeText(paused), "256.00KB/1.00MB");
    EXPECT_FLOAT_EQ(paused->viewWithTag(VC::kTagCover)->frame().size.height, posterHeight);
    EXPECT_EQ(ReadsOf(12), pausedReads) << "no tick reads the paused row";

    // Finished: button, bar and speed go; the next tick stops the timer.
    infos[{5, 11, 0}] = Info("下载中", MiB, MiB, 3, 0);
    driver->advance(1.0);
    EXPECT_TRUE(Hidden(cell, VC::kTagState));
    EXPECT_TRUE(Hidden(cell, VC::kTagProgress));
    EXPECT_TRUE(Hidden(cell, VC::kTagCover)) << "the tick that sees it finish uncovers the whole poster";
    EXPECT_EQ(SpeedText(cell), "");
    EXPECT_EQ(SizeText(cell), "1.00MB");
    EXPECT_EQ(cell->viewWithTag(VC::kTagTitle)->frame().size.width, VC::kFinishedTitleWidth);
    // A tick decides about the timer by the rows that were running when it began. The row that
    // finishes during the tick still counts, so the timer lives for one more second and the
    // following tick, which finds no running row, stops it.
    EXPECT_TRUE(screen->progressTimerRunning()) << "the tick that saw it finish was a running row";
    driver->advance(1.0);
    EXPECT_FALSE(screen->progressTimerRunning());
    // The badge poll was asked for: its count read (off the main thread) finds a download and polls on.
    for (int i = 0; i < 10000 && uiLayer->badgeTimerInterval() == 0; ++i) {
        driver->runPosted();
        usleep(1000);
    }
    EXPECT_GT(uiLayer->badgeTimerInterval(), 0);
}

TEST_F(LocalScreenTest, AnItemThatVanishesKeepsNoTimerAlive) {
    lists[{5, 0}] = Value::array({Value::array({Value(11), Value(0), Value(false)})});
    infos[{5, 11, 0}] = Info("下载中", MiB, 256 * KiB, 1, 100);
    ShowTabs();
    // Erasing the entry makes the module answer the next read with null while the row is still in
    // the screen's list. Unlike a download that finishes, such a row does not count as running, so
    // a single tick is enough to stop the timer.
    infos.erase({5, 11, 0});
    driver->advance(1.0);
    EXPECT_FALSE(screen->progressTimerRunning());
    driver->advance(5.0);
    // Checking the flag alone would miss a timer that was started again later. The number of reads
    // is therefore compared over five more virtual seconds.
    const size_t reads = centre->callsOf("getLocalMovieInfo:").size();
    driver->advance(5.0);
    EXPECT_EQ(centre->callsOf("getLocalMovieInfo:").size(), reads) << "no more ticks";
}

TEST_F(LocalScreenTest, TapsPauseAndResumeAndARefusedResumeStaysResumable) {
    // The episode is 3 and not 0, so the test can tell that a tap passes on the episode as well as
    // the type and id.
    lists[{5, 0}] = Value::array({Value::array({Value(11), Value(3), Value(false)})});
    infos[{5, 11, 3}] = Info("下载中", MiB, 256 * KiB, 1, 100);
    ShowTabs();
    ui::TableView& table = *screen->tableView();
    struct Step {
        int answer;    // the module's element 3
        int sent;      // the state the tap sends
        int shown;     // the row's state afterwards
        const char* image;
    };
    // The steps form a chain: the state a tap sends is the one the previous step left on the row.
    // Sent 1, 2, 4, 1 follows from the start state 1 and then shown 2, 4, 1. Reordering or
    // dropping a step breaks the ones after it.
    const Step steps[] = {
        {2, 1, 2, "local_stop_task_btn_normal"},
        {3173, 2, 4, "local_task_failed_normal"},  // no room to resume
        {1, 4, 1, "local_task_running_normal"},    // the next tap resumes again
        {kNoAnswer, 1, 4, "local_task_failed_normal"},  // no module to answer: failed, not waiting
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.answer);
        nextStatus = s.answer;
        // The answer for the step is set before the tap, as the request goes out while the tap is
        // handled. The posted work then runs so that the row shows the result.
        ASSERT_TRUE(driver->tapRow(table, {1, 0}));
        driver->runPosted();
        // The calls add up over the steps, so the last one belongs to this tap.
        const Value sent = centre->callsOf("changeLocalMovieStatus:").back();
        EXPECT_EQ(sent, Value::array({Value(5), Value(11), Value(3), Value(s.sent)}));
        EXPECT_EQ(screen->movieList()[0]->status, s.shown);
        EXPECT_TRUE(SameImage(Part<ui::Button>(Cell(*screen, 1, 0), VC::kTagState)->imageForState(ui::ControlStateNormal),
                              s.image));
    }
}

TEST_F(LocalScreenTest, FolderLevelsListTheirItemsAndTellTheModuleWhenLeft) {
    FillLibrary();
    lists[{4, 42}] = Value::array({Value::array({Value(1), Value(false)}), Value::array({Value(2), Value(false)})});
    // The first name starts with the series' name and a space, the second does not. Both have to
    // end up as the bare episode name, which checks that a prefix is removed when present and that
    // nothing is cut when it is absent.
    infos[{4, 42, 1}] = Info("仙剑奇侠传 第1集", MiB, MiB, 3);
    infos[{4, 42, 2}] = Info("第2集", MiB, MiB, 3);
    // A name with a space in it at the root shows that the shortening belongs to the series level:
    // here the part before the space must stay.
    infos[{5, 11, 0}] = Info("英雄 本色", MiB, 512 * KiB, 2);
    // The record is shared by the process, so it is emptied before the screen first appears.
    // Otherwise views from earlier tests would be taken for this one's.
    host::usage_analytics_reset();
    ShowTabs();
    // Showing begins the page (the load's own appearance and the tab's may both).
    const std::vector<std::string> shown = host::usage_analytics_record().page_views;
    ASSERT_FALSE(shown.empty());
    for (const std::string& view : shown) EXPECT_EQ(view, "begin PageLocal");
    // At the top level the whole name shows.
    EXPECT_EQ(Part<ui::TextView>(Cell(*screen, 1, 0), VC::kTagTitle)->text().utf8(), "英雄 本色");
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), {0, 0}));
    driver->settle();
    VC& series = *Top();
    ASSERT_NE(&series, screen.get());
    // The new level gets its identity from the tapped row: id 42 and movie type 2 from the list
    // entry, folder type 3 from the list it stood in.
    EXPECT_EQ(series.folderId, 42);
    EXPECT_EQ(series.folderType, 3);
    EXPECT_EQ(series.movieType, 2);
    EXPECT_EQ(Part<ui::TextView>(Cell(series, 1, 0), VC::kTagTitle)->text().utf8(), "第1集");
    EXPECT_EQ(Part<ui::TextView>(Cell(series, 1, 1), VC::kTagTitle)->text().utf8(), "第2集");
    EXPECT_TRUE(centre->callsOf("openTransferFolder:").empty());
    // The record keeps growing, so the entries seen before the tap are cut off the front. What
    // remains is what the push itself added.
    std::vector<std::string> pushed = host::usage_analytics_record().page_views;
    pushed.erase(pushed.begin(), pushed.begin() + std::ptrdiff_t(shown.size()));
    EXPECT_EQ(pushed, (std::vector<std::string>{"begin PageLocal", "end PageLocal"}))
        << "the folder level begins its page, the level it covers ends its own";
    EXPECT_FALSE(Snapshot("local-folder").empty());
    // Re-selecting the local tab pops to the top; the series level returns its folder.
    ASSERT_TRUE(driver->tapTag(3));
    // The tab's button carries tag 3 while its page has index 2 in the container, the index Top
    // uses. Tapping it while the local tab is already showing pops the stack to the root.
    driver->settle();
    EXPECT_EQ(Top(), screen.get());
    ASSERT_EQ(centre->callsOf("returnFromLocalFolder:").size(), 1u);
    EXPECT_EQ(centre->callsOf("returnFromLocalFolder:")[0], Value(42));

    // A USB folder opens with openTransferFolder: and leaves with leaveTransferFolder:.
    lists[{0, 0}] = Value::array({Value::array({Value(61), Value(false)})});
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), {0, 1}));
    driver->settle();
    ASSERT_EQ(centre->callsOf("openTransferFolder:").size(), 1u);
    // The request names both the type and the folder, {0, 31}. On leaving, the module is told just
    // the type, {0}, because it keeps one open folder for it. A series folder is returned by its
    // bare id 42 instead.
    EXPECT_EQ(centre->callsOf("openTransferFolder:")[0], Value::array({Value(0), Value(31)}));
    EXPECT_EQ(Top()->folderType, 0);
    // Another tab leaves the stack and the open folder alone.
    ASSERT_TRUE(driver->tapTag(1));
    driver->settle();
    EXPECT_TRUE(centre->callsOf("leaveTransferFolder:").empty());
    // Coming back from another tab takes two taps to reach the root. The first one just shows the
    // tab again with the folder still open, and the second, made on the tab already selected, pops
    // the folder and sends the leave request.
    ASSERT_TRUE(driver->tapTag(3));
    driver->settle();
    EXPECT_TRUE(centre->callsOf("leaveTransferFolder:").empty());
    EXPECT_NE(Top(), screen.get());
    ASSERT_TRUE(driver->tapTag(3));
    driver->settle();
    EXPECT_EQ(Top(), screen.get());
    ASSERT_EQ(centre->callsOf("leaveTransferFolder:").size(), 1u);
    EXPECT_EQ(centre->callsOf("leaveTransferFolder:")[0], Value::array({Value(0)}));
}

TEST_F(LocalScreenTest, ABadgeOfNinetyNinePlusAndTheFileCount) {
    lists[{3, 0}] = Value::array({Value::array({Value(42), Value(false), Value(2)}),
                                  Value::array({Value(43), Value(false), Value(2)})});
    // The counts stand on both sides of the limit: 99 is still written out and anything above
    // becomes "99+". The fourth element is 3 in both, not the 1 that marks a folder with a running
    // download, so the state mark stays hidden.
    folders[42] = Value::array({Value(""), Value("一百二十集的电视剧"), Value(120), Value(3)});
    folders[43] = Value::array({Value(""), Value("九十九集"), Value(99), Value(3)});
    ShowTabs();
    const struct {
        int row;
        const char* badge;
        const char* count;
    } cases[] = {{0, "99+", "120个文件"}, {1, "99", "99个文件"}};
    for (const auto& c : cases) {
        ui::TableViewCell* cell = Cell(*screen, 0, c.row);
        EXPECT_EQ(Part<ui::Button>(cell, VC::kTagCountBadge)->titleForState(ui::ControlStateNormal)->utf8(), c.badge);
        EXPECT_EQ(SizeText(cell), c.count);
        EXPECT_TRUE(Hidden(cell, VC::kTagState)) << "no download runs in it";
    }
    EXPECT_FALSE(Snapshot("local-badges").empty());
}

TEST_F(LocalScreenTest, WithoutVisibleRowsATickEstimatesThemFromTheOffset) {
    for (int id = 1; id <= 5; ++id) {
        lists[{3, 0}] = Value::array({});
    }
    Value series = Value::array({});
    Value::Array items;
    // Five folders and four items give the estimate a boundary to cross, since the visible range
    // starts inside section 0 and ends inside section 1.
    for (int id = 1; id <= 5; ++id) items.push_back(Value::array({Value(id), Value(false), Value(2)}));
    lists[{3, 0}] = Value::array(items);
    Value::Array movies;
    for (int id = 11; id <= 14; ++id) movies.push_back(Value::array({Value(id), Value(0), Value(false)}));
    lists[{5, 0}] = Value::array(movies);
    ShowTabs();
    // A table that has laid out no cells yet.
    screen->tableView()->setDataSource({});
    // Without a data source the reload leaves the table with no cells, while the screen keeps its
    // own lists. The estimate therefore has to come from the scroll offset and the lengths of
    // those lists.
    screen->tableView()->reloadData();
    screen->tableView()->setContentOffset(ui::Point(0, 200), false);
    ASSERT_TRUE(screen->tableView()->indexPathsForVisibleRows().empty());
    // An offset of 200 points skips the first two folder rows. The remaining folders 2 to 4 fill
    // part of the height, and the count then goes on with rows 0 and 1 of the items.
    EXPECT_EQ(screen->tableIndexPathsForVisibleRows(),
              (std::vector<ui::IndexPath>{{0, 2}, {0, 3}, {0, 4}, {1, 0}, {1, 1}}));
}

TEST_F(LocalScreenTest, TitleTipsOpenAboveNearTheBottomAndKeepTheirOwnThreeSeconds) {
    Value::Array movies;
    const std::string longName(60, 'x');
    for (int id = 11; id <= 14; ++id) {
        movies.push_back(Value::array({Value(id), Value(0), Value(false)}));
        // The names are long enough to need three lines, which is what brings up the marks that
        // open a tip. The id at the end keeps the four titles distinct.
        infos[{5, id, 0}] = Info("很长的名字很长的名字很长的名字很长的名字很长的名字很长的名字" + std::to_string(id), MiB, MiB, 3);
    }
    lists[{5, 0}] = Value::array(movies);
    ShowTabs();
    ui::View* firstMark = Cell(*screen, 1, 0)->viewWithTag(VC::kTagRightMark);
    ui::View* lastMark = Cell(*screen, 1, 3)->viewWithTag(VC::kTagRightMark);
    ASSERT_FALSE(firstMark->isHidden()) << "a title of three lines shows its marks";
    // The point is in window coordinates, as the driver's taps need it. It is worked out at the
    // time of the tap, so it holds for the scroll position of that moment.
    auto centreOf = [](ui::View* v) {
        ui::Rect r = v->convertRectToView(v->bounds(), nullptr);
        return ui::Point(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    };
    // The box is the first subview of the tip. It is looked up on each call because a later tap
    // replaces the tip.
    auto boxOf = [&] { return screen->tipView()->subviews().front()->frame(); };
    auto markTop = [](ui::View* v) { return v->convertRectToView(v->bounds(), nullptr).origin.y + v->frame().origin.y; };

    driver->tap(centreOf(firstMark));
    driver->advance(0.2);
    ASSERT_NE(screen->tipView(), nullptr);
    EXPECT_FLOAT_EQ(boxOf().origin.y, markTop(firstMark)) << "opens below a mark high on the screen";
    EXPECT_NE(screen->tipView()->viewWithTag(VC::kTipTextTag), nullptr);
    // A weak pointer follows the first tip without keeping it alive. The tip counts as gone either
    // when it has been destroyed or when it has merely left its window, since a pending removal
    // may still hold the view.
    std::weak_ptr<fnd::Object> first = screen->tipView()->weak_from_this();
    auto gone = [](const std::weak_ptr<fnd::Object>& tip) {
        auto view = std::dynamic_pointer_cast<ui::View>(tip.lock());
        return !view || !view->window();
    };

    // Dragging the list takes the tip away at once; its removal stays due.
    driver->advance(2.0);
    screen->scrollViewWillBeginDragging(*screen->tableView());
    EXPECT_EQ(screen->tipView(), nullptr);
    EXPECT_TRUE(gone(first));
    driver->tap(centreOf(lastMark));
    driver->advance(0.2);
    ASSERT_NE(screen->tipView(), nullptr);
    EXPECT_NE(screen->tipView()->weak_from_this().lock(), first.lock());
    // Near the bottom the box's lower edge sits at the mark's reference height, where for the high
    // mark it was the upper edge. The box thus grows away from the nearer end of the screen.
    EXPECT_FLOAT_EQ(boxOf().origin.y + boxOf().size.height, markTop(lastMark)) << "opens above near the bottom";
    driver->advance(0.5);  // faded in
    EXPECT_FALSE(Snapshot("local-tip").empty());
    driver->advance(1.0);  // the first tip's removal time has passed
    // Counted from the first tap, the drag and second tap come at about 2.2 seconds and this check
    // at about 3.9. The first tip's removal was due at 3.0 and must not have touched the second
    // tip, whose own time runs to about 5.2.
    EXPECT_NE(screen->tipView(), nullptr);
    // This moves the clock to about 5.9 seconds, past the second tip's own three seconds, so now
    // it has to be gone.
    driver->advance(2.0);
    EXPECT_EQ(screen->tipView(), nullptr);
}

// Poster lookup over a home directory: stored files, relocated ones, the
// candidates' order, the types without a cached poster.
TEST_F(LocalScreenTest, PosterLookup) {
    // The expected paths are built from the same home path the screen uses, so the table holds
    // wherever the test's data root lies.
    const std::string home = VC::getHomePath();
    // The helper makes the missing folders and a one-byte file and returns the full path. The
    // lookup goes by names and existence, so the content need not be a picture.
    auto touch = [&](const std::string& rel) {
        std::filesystem::create_directories(std::filesystem::path(home + "/" + rel).parent_path());
        std::ofstream(home + "/" + rel) << "x";
        return home + "/" + rel;
    };
    const std::string stored = touch("Library/Caches/tmp/movie/5/pic/h_poster.jpg");
    // This folder holds both candidates, so the case that falls back to it shows the order:
    // poster.png is taken before poster_detail.png. Movies 8 and 9 below have one of them each.
    touch("Library/Caches/tmp/old/poster_detail.png");
    touch("Library/Caches/tmp/old/poster.png");
    touch("Library/Caches/tmp/movie/8/pic/poster_detail.png");
    touch("Library/Caches/tmp/movie/9/pic/poster.png");
    // No file is made under this name. With an empty stored path the lookup returns the cached
    // location without checking that it exists, so the caller gets a path where a poster may still
    // be missing.
    const std::string cached5 = home + "/Library/Caches/tmp/movie/5/pic/poster.jpg";
    // The path lies under another home, as after a move of the application's container. The part
    // from Library/Caches/tmp on is put behind the present home and then found: the expected
    // result is the h_poster.jpg made above.
    const std::string moved = "/var/mobile/Applications/OLD/Library/Caches/tmp/movie/5/pic/h_poster.jpg";
    const struct {
        std::string stored;
        int id, type;
        std::optional<std::string> expected;
    } cases[] = {
        {"", 5, 5, cached5},
        {"", 5, 4, cached5},
        {"", 5, 3, cached5},
        {"", 5, 0, std::nullopt},
        {"", 5, 1, std::nullopt},
        {"", 5, 2, std::nullopt},
        {"", 5, 6, std::nullopt},
        {"", 5, 7, std::nullopt},
        {stored, 5, 5, stored},
        {moved, 5, 5, stored},
        {"/elsewhere/Library/Caches/tmp/old/gone.png", 1, 5, home + "/Library/Caches/tmp/old/poster.png"},
        {"/elsewhere/Library/Caches/tmp/none/gone.png", 8, 5, home + "/Library/Caches/tmp/movie/8/pic/poster_detail.png"},
        {"/elsewhere/Library/Caches/tmp/none/gone.png", 9, 5, home + "/Library/Caches/tmp/movie/9/pic/poster.png"},
        {"/elsewhere/Library/Caches/tmp/none/gone.png", 10, 5, std::nullopt},
        {"/elsewhere/Library/Caches/tmp/old/noext", 1, 5, std::nullopt},
        {"/somewhere/else/poster.jpg", 1, 5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored + " " + std::to_string(c.type));
        // The table runs through the steps of the lookup. A stored path that exists wins, then its
        // relocated form, then the posters beside it, then those in the movie's own pic folder,
        // then nothing. A name without an extension or a path outside Library/Caches/tmp ends
        // without a result.
        EXPECT_EQ(VC::getPosterPath(c.stored, c.id, c.type), c.expected);
    }
    EXPECT_EQ(VC::getPosterPath("", 5), cached5) << "the two-argument form always has a cached poster";

    // The list's poster size: only a whole last component "poster.jpg" changes.
    const std::pair<const char*, const char*> sizes[] = {
        {"/a/pic/poster.jpg", "/a/pic/h_poster.jpg"},
        {"/a/pic/h_poster.jpg", "/a/pic/h_poster.jpg"},
        {"/a/poster.jpg/x.png", "/a/poster.jpg/x.png"},
        {"/a/pic/my_poster.jpg", "/a/pic/my_poster.jpg"},
        {"poster.jpg", "h_poster.jpg"},
    };
    for (const auto& [path, expected] : sizes) EXPECT_EQ(VC::hPosterPath(path), expected) << path;
}

TEST_F(LocalScreenTest, EditModeCountsTheTicksAndSelectsAll) {
    FillLibrary();
    ShowTabs();
    // Buttons are pressed through their visible titles, so the test also depends on the title
    // being the right one at that moment.
    ASSERT_TRUE(driver->tapText("编辑"));
    driver->settle();
    EXPECT_TRUE(screen->isEditing());
    EXPECT_TRUE(tabs->tabbar()->isHidden());
    EXPECT_FALSE(screen->editView()->isHidden());
    EXPECT_EQ(DelTitle(*screen), "删除(0)");
    EXPECT_FALSE(screen->delBtn()->isEnabled());
    EXPECT_EQ(screen->delBtn()->titleColorForState(ui::ControlStateNormal), ui::Color::rgba255(253, 201, 200));
    // A row's tap ticks it; the spacer ticks nothing.
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), {1, 0}));
    // The item and the folder are ticked in different sections, yet one counter covers both. The
    // spacer's selection goes straight to the delegate method and must leave the count at 2.
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), {0, 1}));
    screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {2, 0});
    driver->settle();
    EXPECT_EQ(DelTitle(*screen), "删除(2)");
    EXPECT_TRUE(screen->delBtn()->isEnabled());
    EXPECT_EQ(screen->delBtn()->titleColorForState(ui::ControlStateNormal), ui::Color::rgba255(255, 86, 98));
    EXPECT_FALSE(Cell(*screen, 1, 0)->viewWithTag(VC::kTagCheck)->isHidden());
    EXPECT_TRUE(dynamic_cast<ui::Button*>(Cell(*screen, 1, 0)->viewWithTag(VC::kTagCheck))->isSelected());
    EXPECT_FALSE(Snapshot("local-edit").empty());

    // Select all and back, as a table of presses: title after, rows ticked.
    const struct {
        const char* title;
        int ticked;
    } presses[] = {{"取消全选", 9}, {"全选", 0}, {"取消全选", 9}};
    for (const auto& p : presses) {
        ASSERT_TRUE(driver->tapText(AllTitle(*screen)));
        driver->settle();
        EXPECT_EQ(AllTitle(*screen), p.title);
        EXPECT_EQ(DelTitle(*screen), "删除(" + std::to_string(p.ticked) + ")");
    }
    // Leaving edit mode unticks everything and brings the bars back.
    ASSERT_TRUE(driver->tapText("取消"));
    driver->settle();
    EXPECT_FALSE(screen->isEditing());
    EXPECT_FALSE(tabs->tabbar()->isHidden());
    EXPECT_EQ(AllTitle(*screen), "全选");
    for (const auto& m : screen->movieList()) EXPECT_FALSE(m->bChecked);
    EXPECT_TRUE(Cell(*screen, 1, 0)->viewWithTag(VC::kTagCheck)->isHidden());
}

TEST_F(LocalScreenTest, ASwipedDeleteRemovesTheRowAndARefusedOneComesBack) {
    FillLibrary();
    ShowTabs();
    // The library has seven items. The count is kept because the row deleted first has to be back
    // among them after the refused deletion.
    const size_t movies = screen->movieList().size();
    SwipeLeft(*screen, {1, 1});
    // The pointer is used again after the second swipe, which closes the row without rebuilding
    // its cell.
    ui::View* del = Cell(*screen, 1, 1)->viewWithTag(VC::kTagDelete);
    ASSERT_FALSE(del->isHidden()) << "the swipe uncovers the delete button";
    EXPECT_FALSE(Snapshot("local-swipe").empty());
    // A second swipe lands on the catcher and closes the row.
    SwipeLeft(*screen, {1, 1});
    EXPECT_TRUE(del->isHidden());

    // Deleted: the row goes without a new listing.
    SwipeLeft(*screen, {1, 1});
    // The number of listings is noted just before the deletion, which separates the two outcomes:
    // a successful removal takes the row out in place and the number stays, a refused one
    // refreshes and raises it.
    const size_t listings = centre->callsOf("getLocalMovieList:").size();
    ASSERT_TRUE(driver->tapText("删除"));
    driver->settle();
    ASSERT_EQ(centre->callsOf("removeLocalMovie:").size(), 1u);
    EXPECT_EQ(centre->callsOf("removeLocalMovie:")[0], Value::array({Value(5), Value(12), Value(0)}));
    EXPECT_EQ(screen->movieList().size(), movies - 1);
    EXPECT_EQ(centre->callsOf("getLocalMovieList:").size(), listings);

    // Refused: the module kept the files, the refresh lists the row again.
    removalAnswer = 5;
    // Any answer other than 0 counts as a refusal here. The refresh that follows also brings back
    // item 12, since the scripted lists were never shortened: 7 rows before, 6 after the first
    // deletion, 7 again now.
    SwipeLeft(*screen, {1, 0});
    ASSERT_TRUE(driver->tapText("删除"));
    driver->settle();
    EXPECT_EQ(screen->movieList().size(), movies) << "both rows are listed again: the scripted module kept them";
    EXPECT_GT(centre->callsOf("getLocalMovieList:").size(), listings);
}

TEST_F(LocalScreenTest, ABatchDeletesFoldersThenItemsAndDropsARefreshMeanwhile) {
    FillLibrary();
    ShowTabs();
    ASSERT_TRUE(driver->tapText("编辑"));
    driver->settle();
    // The ticked rows are the folders 42 and 31 and the items 11, 21 and 51, so the batch has to
    // use all three removal requests. The folders are ticked in list order, which is also the
    // order expected from the module calls.
    for (ui::IndexPath path : std::vector<ui::IndexPath>{{0, 0}, {0, 1}, {1, 0}, {1, 3}, {1, 6}})
        ASSERT_TRUE(driver->tapRow(*screen->tableView(), path));
    EXPECT_EQ(DelTitle(*screen), "删除(5)");
    // Each refresh starts with synchronize_file:, so an unchanged count proves that the refresh
    // was dropped entirely and not just left without a new listing.
    const size_t syncs = centre->callsOf("synchronize_file:").size();
    // This has to be set before the tap. Otherwise the worker could finish the batch before the
    // test looks at the state in between.
    holdRemovals = true;
    ASSERT_TRUE(driver->tapText("删除(5)"));
    EXPECT_FALSE(screen->deletingFinished());
    screen->refresh(Value());  // the app became active meanwhile
    EXPECT_EQ(centre->callsOf("synchronize_file:").size(), syncs) << "no refresh while deleting";
    releaseRemovals.set_value();
    // The removals run on the worker, so the recorded calls and the lists are examined after it
    // has ended and its result has arrived on the main loop.
    ASSERT_TRUE(WaitDeletion(*screen));
    std::vector<std::string> order;
    for (const auto& c : centre->calls())
        if (c.selector.rfind("removeLocal", 0) == 0) order.push_back(c.selector + c.param.description());
    ASSERT_EQ(order.size(), 5u);
    // The two folder requests differ in shape: a series folder is removed by its bare id, a USB
    // folder by its type and id.
    EXPECT_EQ(centre->callsOf("removeLocalQNFolder:"), (std::vector<Value>{Value(42)}));
    EXPECT_EQ(centre->callsOf("removeLocalTransferFolder:"), (std::vector<Value>{Value::array({Value(0), Value(31)})}));
    EXPECT_EQ(order[0].rfind("removeLocalQNFolder:", 0), 0u) << "folders first, in list order";
    EXPECT_EQ(order[1].rfind("removeLocalTransferFolder:", 0), 0u);
    std::vector<int> ids;
    for (const Value& p : centre->callsOf("removeLocalMovie:")) ids.push_back(p.at(1).int_value());
    EXPECT_EQ(ids, (std::vector<int>{11, 21, 51}));
    EXPECT_TRUE(screen->folderList().empty());
    // Four of seven items remain: 12, 13, 32 and 41. The scripted lists still contain the removed
    // ones, so this count also shows that the rows were taken out in place without a new listing.
    EXPECT_EQ(screen->movieList().size(), 4u);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 4);
    EXPECT_FALSE(screen->isEditing());
    EXPECT_EQ(DelTitle(*screen), "删除(0)");
}

// Stand-ins by class name: the episode picker a series folder makes, and
// the audio page a music file opens. They record what the screen asks.
struct StandIns {
    // The screen makes its picker and pages itself, by class name, so a test cannot hand them a
    // recorder. This single shared object takes that place, and the fixture assigns a fresh one
    // before each test.
    static StandIns& get() {
        static StandIns s;
        return s;
    }
    std::vector<std::string> pickerCalls;
    // This is the total the picker reports for the series. The folder compares it with the
    // episodes it holds to decide whether to show the header.
    int episodes = 10;
    bool buttonEnabled = true;
    std::shared_ptr<ui::View> header = MakeHeader();
    std::vector<std::string> musicPaths;

    // A bar like the picker's, so the picture shows where it goes.
    static std::shared_ptr<ui::View> MakeHeader() {
        auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 44));
        bar->setBackgroundColor(ui::Color::rgba255(38, 42, 49));
        auto label = std::make_shared<ui::Label>(ui::Rect(10, 6, 300, 32));
        label->setText(fnd::UString("添加剧集"));
        label->setTextColor(ui::Color::white());
        label->setBackgroundColor(ui::Color::rgba255(44, 161, 241));
        label->setTextAlignment(ui::TextAlignment::center);
        bar->addSubview(label);
        return bar;
    }
};

// The class takes the picker's place for the screen, which talks to it through selectors. The
// operations below write down what was asked, and answer() plays the moment the episode list has
// arrived.
class PickerStandIn : public fnd::Subclass<PickerStandIn, ui::ViewController> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<PickerStandIn, ui::ViewController>("LocalEpisodeViewController", [](auto& ops) {
            ops.def("initWithMovieData:", [](PickerStandIn&, const Value& v) {
                auto movie = v.object_as<MovieData>();
                StandIns::get().pickerCalls.push_back("init " + std::to_string(movie->movieId) + " " +
                                                      std::to_string(movie->movieType));
            });
            // Null is a valid argument and means that the folder has dropped its picker. The two
            // cases are recorded under different words so that a test can check the release.
            ops.def("setParent:", [](PickerStandIn& p, const Value& v) {
                p.parent = v.object_as<ui::ViewController>();
                StandIns::get().pickerCalls.push_back(p.parent ? "parent" : "no parent");
            });
            ops.def("reqDetailEpisodes", [](PickerStandIn&) { StandIns::get().pickerCalls.push_back("request"); });
            ops.def("headerView", [](PickerStandIn&) { return Value(fnd::Ref(StandIns::get().header)); });
            ops.def("episodesCount", [](PickerStandIn&) { return Value(unsigned(StandIns::get().episodes)); });
            ops.def("updateAddButton:", [](PickerStandIn&, const Value& v) { StandIns::get().buttonEnabled = v.bool_value(); });
        });
        return cls;
    }
    // The picker's answer: the episode list came, the header is loaded.
    void answer() { parent->perform("canDownloadEpisode:", Value(shared_from_this())); }
    // This is an owning reference back to the folder, while the folder holds the picker. The cycle
    // ends when the folder calls setParent: with null; without that call neither would be
    // destroyed.
    std::shared_ptr<ui::ViewController> parent;
};

class MusicPageStandIn : public fnd::Subclass<MusicPageStandIn, ui::ViewController> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<MusicPageStandIn, ui::ViewController>(
            "LocalMusicPlayerViewController", [](auto& ops) {
                ops.def("startPlayMusicAtPath:",
                        [](MusicPageStandIn&, const Value& v) { StandIns::get().musicPaths.push_back(v.text()); });
            });
        return cls;
    }
};

class LocalStandInTest : public LocalScreenTest {
protected:
    // The keep-alive loop sounds on OpenAL Soft's device that plays nowhere.
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 1); }
    void SetUp() override {
        LocalScreenTest::SetUp();
        // Assigning a new object clears the recorded calls and also makes a new header view, so no
        // header stays attached to a table of the previous test.
        StandIns::get() = StandIns();
        // The tests start on Wi-Fi. The source is installed before any screen exists, so the first
        // look at the network already sees the scripted interfaces and not those of the host.
        wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        QNReachability::useInterfaceSource(wifi);
        delegate->objAssistLayer = AssistLayer::create();
        ui::registerClassByName(PickerStandIn::class_info());
        ui::registerClassByName(MusicPageStandIn::class_info());
    }
    void TearDown() override {
        ui::unregisterClassByName("LocalEpisodeViewController");
        ui::unregisterClassByName("LocalMusicPlayerViewController");
        delegate->objAssistLayer.reset();
        QNReachability::useInterfaceSource(nullptr);
        LocalScreenTest::TearDown();
    }
    std::shared_ptr<fnd::ScriptedInterfaces> wifi = std::make_shared<fnd::ScriptedInterfaces>();
    // The series folder of n downloaded episodes, opened from the root.
    VC& OpenSeries(int downloaded) {
        // The folder row, its count and its episodes are scripted to agree with each other, and
        // each episode is finished. Whether any are missing then depends on the total the picker
        // reports alone.
        lists[{3, 0}] = Value::array({Value::array({Value(42), Value(false), Value(2)})});
        folders[42] = Value::array({Value(""), Value("仙剑奇侠传"), Value(downloaded), Value(0)});
        Value::Array episodes;
        for (int i = 1; i <= downloaded; ++i) {
            episodes.push_back(Value::array({Value(i), Value(false)}));
            infos[{4, 42, i}] = Info("第" + std::to_string(i) + "集", MiB, MiB, 3);
        }
        lists[{4, 42}] = Value::array(std::move(episodes));
        ShowTabs();
        // An ASSERT needs a function that returns void, so this uses EXPECT and goes on. The
        // returned reference is valid while the folder level stays on the local tab's stack.
        EXPECT_TRUE(driver->tapRow(*screen->tableView(), {0, 0}));
        driver->settle();
        return *Top();
    }
    PickerStandIn* Picker(VC& s) { return dynamic_cast<PickerStandIn*>(s.episodePicker().get()); }
};

TEST_F(LocalStandInTest, AFolderMissingEpisodesShowsThePickersHeader) {
    VC& series = OpenSeries(3);
    ASSERT_NE(Picker(series), nullptr) << "the folder makes its picker";
    // The order matters as much as the calls: the picker gets its movie, then the parent it
    // reports to, and then the request is sent. An answer can thus reach the folder.
    EXPECT_EQ(StandIns::get().pickerCalls, (std::vector<std::string>{"init 42 2", "parent", "request"}));
    EXPECT_EQ(series.tableView()->tableHeaderView(), nullptr) << "no header before the picker's answer";
    // A failed fetch sends no answer: the next refresh asks again.
    series.refresh(Value());
    EXPECT_EQ(StandIns::get().pickerCalls.back(), "request");
    EXPECT_EQ(std::count(StandIns::get().pickerCalls.begin(), StandIns::get().pickerCalls.end(), "request"), 2);
    // The answer passes a shared reference to the picker itself, so the object lives through the
    // call even if the folder drops it there.
    Picker(series)->answer();
    EXPECT_EQ(series.tableView()->tableHeaderView(), StandIns::get().header) << "3 of 10";
    EXPECT_TRUE(StandIns::get().buttonEnabled);
    EXPECT_FALSE(Snapshot("local-episode-header").empty());
    // Edit mode greys the add button; leaving it brings the button back.
    series.editBtnClicked();
    EXPECT_FALSE(StandIns::get().buttonEnabled);
    series.refresh(Value());
    EXPECT_FALSE(StandIns::get().buttonEnabled) << "a refresh in edit mode keeps it grey";
    series.cancelBtnClicked();
    EXPECT_TRUE(StandIns::get().buttonEnabled);
    // Offline, the add button goes grey.
    delegate->objAssistLayer.reset();
    series.refresh(Value());
    EXPECT_FALSE(StandIns::get().buttonEnabled);

    // The user queued the missing seven and came back: the header goes with the picker.
    Value::Array episodes;
    // The queued episodes have status 0 and no bytes yet. They count as held all the same, because
    // the comparison goes by the number of entries: 10 listed against 10 in the series.
    for (int i = 1; i <= 10; ++i) {
        episodes.push_back(Value::array({Value(i), Value(false)}));
        infos[{4, 42, i}] = Info("第" + std::to_string(i) + "集", MiB, 0, 0);
    }
    lists[{4, 42}] = Value::array(std::move(episodes));
    PickerStandIn* picker = Picker(series);
    // The picker is passed along by a shared reference. The folder lists its items anew, finds
    // none missing and releases the picker during this very call.
    series.perform("finishDownloadEpisode:", Value(picker->shared_from_this()));
    EXPECT_EQ(series.movieList().size(), 10u);
    EXPECT_EQ(series.tableView()->tableHeaderView(), nullptr);
    EXPECT_EQ(series.episodePicker(), nullptr);
    EXPECT_EQ(StandIns::get().pickerCalls.back(), "no parent") << "the dropped picker lets its parent go";
    EXPECT_TRUE(series.hasDownloadAllEpisodes());
}

TEST_F(LocalStandInTest, AFolderHoldingEveryEpisodeMakesOnePickerOnce) {
    StandIns::get().episodes = 10;
    VC& series = OpenSeries(10);
    ASSERT_NE(Picker(series), nullptr);
    // With 10 of 10 the answer makes the folder drop the picker at once. The folder remembers that
    // it is complete, which is why the two refreshes below neither make a new picker nor ask
    // again.
    Picker(series)->answer();
    EXPECT_EQ(series.episodePicker(), nullptr);
    EXPECT_EQ(series.tableView()->tableHeaderView(), nullptr);
    EXPECT_TRUE(series.hasDownloadAllEpisodes());
    series.refresh(Value());
    series.refresh(Value());
    EXPECT_EQ(std::count(StandIns::get().pickerCalls.begin(), StandIns::get().pickerCalls.end(), "init 42 2"), 1);
    EXPECT_EQ(std::count(StandIns::get().pickerCalls.begin(), StandIns::get().pickerCalls.end(), "request"), 1);
    // Other folders and the root never make one.
    EXPECT_EQ(screen->episodePicker(), nullptr);
}

TEST_F(LocalStandInTest, TheBackgroundPausesDownloadsOnACellularNetwork) {
    // The two networks differ in the interface beside loopback: wlan0 for Wi-Fi and pdp_ip0 for
    // cellular. Switching between the lists is what moves a case from one network to the other.
    const std::vector<fnd::NetworkInterface> wlan = {{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}};
    const std::vector<fnd::NetworkInterface> cellular = {{"lo", "127.0.0.1", true, true}, {"pdp_ip0", "10.1.2.3", true, false}};
    ShowTabs();
    const struct {
        int state;
        bool enabled, onCellular, folderOnTop;
        bool pauses;
    } cases[] = {
        {3, true, true, false, true},    // background download on cellular: pause
        {3, true, false, false, false},  // on Wi-Fi the downloads go on
        {3, false, true, false, true},   // disabled, cellular, the screen on top
        {3, false, true, true, false},   // disabled, cellular, a folder above the root screen
        {3, false, false, false, false},
        {0, true, true, false, false},   // other states pause nothing
        {1, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + (c.enabled ? " enabled" : " disabled") + (c.onCellular ? " cellular" : " wifi"));
        wifi->set(c.onCellular ? cellular : wlan);
        driver->settle();
        centre->setAnswer("reqIsBgDownloadEnabled", Value(c.enabled ? 1 : 0));
        // The folder is opened through a refresh and a real tap so that another screen truly lies
        // above the root one. For a disabled background download this decides the outcome: the
        // pause happens when the root screen is on top and not when it is covered.
        if (c.folderOnTop) {
            lists[{0, 0}] = Value::array({Value::array({Value(31), Value(true)})});
            screen->refresh(Value());
            ASSERT_TRUE(driver->tapRow(*screen->tableView(), {0, 0}));
            driver->settle();
        }
        // Opening the folder has made calls of its own. They are cleared here so that the counts
        // belong to the state change alone.
        centre->clearCalls();
        screen->onAppStateChanged(Value(c.state));
        EXPECT_EQ(centre->callsOf("reqIsBgDownloadEnabled").size(), 1u) << "asked for every state";
        EXPECT_EQ(centre->callsOf("pauseAllTasks:").size(), c.pauses ? 1u : 0u);
        if (c.folderOnTop) {
            // The folder is closed again so that the next case starts with the root screen on top.
            Top()->backBtnClicked();
            driver->settle();
        }
    }
    // State 2 comes from a worker: its question goes out on the main loop.
    centre->clearCalls();
    std::thread::id askedOn;
    centre->setAnswer("reqIsBgDownloadEnabled", [&askedOn](const Value&) {
        askedOn = std::this_thread::get_id();
        return Value(1);
    });
    // After the join the worker has surely finished, so an empty record at this point means that
    // the question was posted and not asked on the worker. It appears once the main loop runs, and
    // the recorded thread id confirms where it was asked.
    std::thread([this] { screen->onAppStateChanged(Value(2)); }).join();
    EXPECT_TRUE(centre->callsOf("reqIsBgDownloadEnabled").empty());
    driver->runPosted();
    ASSERT_EQ(centre->callsOf("reqIsBgDownloadEnabled").size(), 1u);
    EXPECT_EQ(askedOn, std::this_thread::get_id());
}

// Made by the tab container, the screen hears the background before the
// user first opens its tab: its observers, its application-state handler and
// its prepared keep-alive loop come with its creation, not with its view.
TEST_F(LocalStandInTest, TheBackgroundIsHeardBeforeTheTabIsFirstOpened) {
    // ShowTabs is not used here because it opens the local tab and thereby loads the screen's
    // view, and the point is the state before that.
    tabs = std::make_shared<iPhoneAppViewController>();
    uiLayer->setCtrlApp(tabs);
    tabs->appInit();
    ui::setRootViewController(window(), tabs);
    driver->settle();  // the home tab shows
    screen = std::dynamic_pointer_cast<VC>(tabs->localCtrl());
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->isViewLoaded());
    ASSERT_NE(screen->musicPlayer(), nullptr);
    EXPECT_FALSE(screen->musicPlayer()->isPlaying());
    centre->setAnswer("reqIsBgDownloadEnabled", Value(1));
    centre->setAnswer("getWaitingRuningTaskNumber", Value(2));
    centre->clearCalls();
    // The event goes through the centre and not straight to the method, as in the other tests.
    // This succeeds just when the screen has registered its handler without a view.
    ASSERT_TRUE(centre->respond("onAppStateChanged:", Value(3)));
    driver->runPosted();
    EXPECT_EQ(centre->callsOf("reqIsBgDownloadEnabled").size(), 1u);
    EXPECT_TRUE(screen->musicPlayer()->isPlaying()) << "the keep-alive loop plays";
    EXPECT_FALSE(screen->isViewLoaded());
    screen->onAppStateChanged(Value(0));  // back in front: the loop pauses
    EXPECT_FALSE(screen->musicPlayer()->isPlaying());
}

TEST_F(LocalStandInTest, TheKeepAliveLoopPlaysInTheBackgroundWhileDownloadsRun) {
    const std::vector<fnd::NetworkInterface> wlan = {{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}};
    const std::vector<fnd::NetworkInterface> cellular = {{"lo", "127.0.0.1", true, true}, {"pdp_ip0", "10.1.2.3", true, false}};
    ShowTabs();
    host::AudioPlayer* loop = screen->musicPlayer();
    ASSERT_NE(loop, nullptr) << "the silent resource opens";
    // A loop count of -1 repeats the sound until it is paused. The silence therefore does not end
    // by itself and needs the listener's ticks to stop it.
    EXPECT_EQ(loop->numberOfLoops(), -1);
    EXPECT_FALSE(loop->isPlaying()) << "prepared: played and paused again";
    EXPECT_FALSE(screen->playerTimerRunning());
    int running = 0;
    // The answer reads the local variable by reference, so a case can set one number for entering
    // the background and another for the tick.
    centre->setAnswer("getWaitingRuningTaskNumber", [&running](const Value&) { return Value(running); });
    const struct {
        const char* what;
        bool enabled, onCellular, video;
        bool loops;           // the loop plays at volume 0 with its listener
        size_t pauses;        // pauseAllTasks: on entering the background
        int runningAtTick;    // running downloads the next tick finds
        bool loopsAfterTick;
    } cases[] = {
        {"Wi-Fi, downloads go on", true, false, false, true, 0, 2, true},
        {"Wi-Fi, the downloads end", true, false, false, true, 0, 0, false},
        {"cellular pauses every task", true, true, false, true, 1, 1, false},
        {"cellular, nothing left", true, true, false, true, 1, 0, false},
        {"a video plays", true, false, true, false, 0, 2, false},
        {"disabled on Wi-Fi", false, false, false, false, 0, 2, false},
        {"disabled on cellular, the screen on top", false, true, false, false, 1, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wifi->set(c.onCellular ? cellular : wlan);
        driver->settle();
        centre->setAnswer("reqIsBgDownloadEnabled", Value(c.enabled ? 1 : 0));
        if (c.video) SetPlayerPlaying(true);
        running = 2;
        centre->clearCalls();
        screen->onAppStateChanged(Value(3));
        EXPECT_EQ(loop->isPlaying(), c.loops);
        EXPECT_EQ(screen->playerTimerRunning(), c.loops);
        if (c.loops) {
            EXPECT_FLOAT_EQ(loop->volume(), 0);
        }
        EXPECT_EQ(centre->callsOf("pauseAllTasks:").size(), c.pauses);
        running = c.runningAtTick;
        // The first tick decides whether the loop is still needed. On Wi-Fi it goes on while
        // downloads remain, so 2 keeps it and 0 ends it. On cellular it ends even with one still
        // reported, as in the third case.
        driver->advance(1.0);
        EXPECT_EQ(loop->isPlaying(), c.loopsAfterTick);
        EXPECT_EQ(screen->playerTimerRunning(), c.loopsAfterTick);
        // Becoming active pauses the loop and ends its listener.
        centre->setAnswer("reqIsBgDownloadEnabled", Value(1));
        // The return to the foreground is part of each case: it stops the loop and its timer, so
        // the next case starts from the same silence.
        screen->onAppStateChanged(Value(0));
        EXPECT_FALSE(loop->isPlaying());
        EXPECT_FALSE(screen->playerTimerRunning());
        if (c.video) SetPlayerPlaying(false);
        driver->settle();
    }
}

TEST_F(LocalStandInTest, FinishedItemsPlayByTheirType) {
    lists[{5, 0}] = Value::array({Value::array({Value(11), Value(0), Value(false)})});
    // The arrays are written out where the number in element 6 or the folder in element 7 matters.
    // These are what a tap passes on to the player.
    infos[{5, 11, 0}] = Value::array({Value(""), Value("英雄"), Value(MiB), Value(MiB), Value(3), Value(false), Value(7u),
                                      Value("/d/"), Value(false), Value(0), Value(0u)});
    lists[{1, 0}] = Value::array({Value::array({Value(21), Value(false)}), Value::array({Value(22), Value(false)})});
    // A received file plays with status 0 and no bytes done, since the Wi-Fi type counts as
    // finished. Its path is put together from the folder and the name: "/w/RWWifi/" and
    // "clip.mp4".
    infos[{1, 21, 0}] = Value::array({Value(""), Value("clip.mp4"), Value(MiB), Value(0ull), Value(0), Value(false),
                                      Value(0u), Value("/w/RWWifi/"), Value(false), Value(0), Value(0u)});
    infos[{1, 22, 0}] = Value::array({Value(""), Value("Song.MP3"), Value(MiB), Value(0ull), Value(0), Value(false),
                                      Value(0u), Value("/w/RWWifi/"), Value(false), Value(0), Value(0u)});
    lists[{0, 0}] = Value::array({Value::array({Value(32), Value(false)})});
    infos[{0, 32, 0}] = Value::array({Value(""), Value("notes.txt"), Value(KiB), Value(0ull), Value(0), Value(false),
                                      Value(0u), Value("/u/"), Value(false), Value(0), Value(0u)});
    lists[{6, 0}] = Value::array({Value::array({Value(41), Value(false)})});
    infos[{6, 41, 0}] = Info("share.avi", MiB, MiB, 3);
    lists[{7, 0}] = Value::array({Value::array({Value(51), Value(false)})});
    // The number is larger than 2147483647, the limit of a signed 32-bit integer. It has to reach
    // the player as 4000000000 and would turn negative if it passed through an int on the way.
    infos[{7, 51, 0}] = Value::array({Value(""), Value("cloud.rmvb"), Value(MiB), Value(MiB), Value(3), Value(false),
                                      Value(4000000000u), Value("/c/"), Value(false), Value(0), Value(0u)});
    // The scripted check refuses names ending in .txt and those of four characters or fewer. It
    // stands for the module's view of which files can be played.
    centre->setAnswer("getIsTheRightFile:", [](const Value& name) {
        const std::string n = name.text();
        return Value(n.size() > 4 && n.substr(n.size() - 4) != ".txt");
    });
    ShowTabs();
    // Rows: 英雄, clip.mp4, Song.MP3, notes.txt, share.avi, cloud.rmvb.
    const struct {
        int row;
        Value params;
    } videos[] = {
        {0, Value::array({Value(1), Value(7), Value("英雄")})},
        {1, Value::array({Value(2), Value("/w/RWWifi/clip.mp4"), Value("clip.mp4")})},
        {4, Value::array({Value(4), Value(7), Value("share.avi")})},
        {5, Value::array({Value(10), Value(4000000000u), Value("cloud.rmvb")})},
    };
    // Back from playing, only the played row is read again and shows its watched mark.
    const size_t shareReads = ReadsOf(41);
    // The first parameter depends on the row's type: 1 for type 5, 2 for type 1, 4 for type 6 and
    // 10 for type 7. The second is the number from element 6, or the file's full path for a Wi-Fi
    // file.
    for (const auto& v : videos) {
        SCOPED_TRACE(v.row);
        if (v.row == 0)
            infos[{5, 11, 0}] = Value::array({Value(""), Value("英雄"), Value(MiB), Value(MiB), Value(3), Value(true),
                                              Value(7u), Value("/d/"), Value(false), Value(0), Value(0u)});
        ASSERT_TRUE(driver->tapRow(*screen->tableView(), {1, v.row}));
        driver->settle();
        const Value& params = player->callBackVideoParams();
        ASSERT_GE(params.count(), 3u);
        // The player's parameters may have more elements than three. The comparison cuts them to
        // the part this test defines.
        EXPECT_EQ(Value::array(Value::Array(params.items().begin(), params.items().begin() + 3)), v.params);
        SetPlayerPlaying(false);  // the player closes, the list shows again
        driver->settle();
        if (v.row == 0) {
            // The list appears again and reads the played item anew, now with the watched flag
            // set. The unchanged count for the share shows that the other rows were not read
            // again.
            screen->viewWillAppear(true);  // the list shows again
            EXPECT_FALSE(Cell(*screen, 1, 0)->viewWithTag(VC::kTagSeen)->isHidden());
            EXPECT_EQ(ReadsOf(41), shareReads);
        }
    }
    EXPECT_TRUE(StandIns::get().musicPaths.empty());
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), {1, 2}));
    driver->settle();
    // The extension is matched without regard to case, so Song.MP3 goes to the audio page although
    // the video rows around it open the player.
    EXPECT_EQ(StandIns::get().musicPaths, (std::vector<std::string>{"/w/RWWifi/Song.MP3"}));
    EXPECT_EQ(ui::statusBarOrientation(), ui::InterfaceOrientation::landscape_right);
    ASSERT_NE(dynamic_cast<MusicPageStandIn*>(tabs->presentedViewController()), nullptr) << "presented by the tab container";
    tabs->dismissViewControllerAnimated(false);
    // The orientation of the status bar belongs to the whole application. It is put back by hand
    // because the audio page was opened in landscape and the following taps expect the portrait
    // layout.
    ui::setStatusBarOrientation(ui::InterfaceOrientation::portrait);
    driver->settle();

    // A file of another format alerts and plays nothing.
    const Value before = player->callBackVideoParams();
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), {1, 3}));
    driver->settle();
    const std::shared_ptr<ui::AlertView>& alert = QNSystemAlertView::sharedView().av();
    ASSERT_TRUE(alert && alert->isVisible());
    EXPECT_EQ(fnd::utf8_of(alert->message()), "不支持该格式文件的播放。");
    // The alert alone would not prove that nothing was played, so the player's parameters are
    // compared with those from before the tap.
    EXPECT_EQ(player->callBackVideoParams(), before);

    // The last extension decides, in any case of letters. A bare "mp3" has no dot and fails,
    // "g.mp3.txt" counts as txt, and "mid" is refused although "midi" is accepted.
    for (const char* name : {"a.mp3", "b.WAV", "c.m4a", "d.Midi"}) EXPECT_TRUE(VC::checkIsShouldUseLocalMusicPlayer(name)) << name;
    for (const char* name : {"mp3", "e.mp4", "f.mid", "g.mp3.txt"}) EXPECT_FALSE(VC::checkIsShouldUseLocalMusicPlayer(name)) << name;
}

// The screen over the real local, Wi-Fi and history modules and the
// download engine on the test's data root, with files received over Wi-Fi
// and put in the USB folder.
const ModuleCenterEntry kRealModules[] = {
    {MODULE_WIFITRANS, MakeModuleFactory<CWifiTrans>, nullptr},
    {MODULE_LOCAL, MakeModuleFactory<CLocal>, nullptr},
    {MODULE_HISTORY, MakeModuleFactory<CHistory>, nullptr},
};
// The entry count is worked out from the array, so a module added above is included without
// touching this line.
const ModuleCenterTable kRealTable = {kRealModules, sizeof kRealModules / sizeof kRealModules[0], nullptr};

// This version is for the fixtures over the real modules, which do not inherit the template of the
// scripted fixture. It returns a text view, as titles need it; size and speed labels are cast
// where they are used. A null cell gives null.
ui::TextView* Part(ui::TableViewCell* cell, int tag) {
    return cell ? dynamic_cast<ui::TextView*>(cell->viewWithTag(tag)) : nullptr;
}

// Here the rows come from files on disk and from the download engine, so real threads are
// involved. The helpers below combine short real sleeps with posted work or steps of the virtual
// clock until the expected state is there.
class RealLocalTest : public LocalTabTest {
protected:
    void SetUp() override {
        LocalTabTest::SetUp();
        // The directories below are asked from the kits, so these have to be ready first. The
        // engine follows once its download folder exists, and the modules come last because they
        // build on the engine, the main loop and the centre.
        ASSERT_TRUE(InitKits());
        wifiDir = std::string(CQNLogicKits::getConfigDir()) + "RWWifi/";
        documents = std::string(CQNLogicKits::getDocumentsDir()) + "/";
        std::filesystem::create_directories(wifiDir);
        std::filesystem::create_directories(CQNLogicKits::getCacheDir());
        // Downloads land in the module's folder under the data root, never in the working directory.
        const std::string downloads = std::string(CQNLogicKits::getConfigDir()) + LOCAL_DOWNLOAD_DIR;
        std::filesystem::create_directories(downloads);
        // The path is added before the engine starts, as the settings are handed over at that
        // moment. A derived fixture adds its own ones even earlier, before it calls this SetUp.
        settings.push_back("system.download_path=" + downloads);
        ASSERT_TRUE(StartEngine(settings));
        // The engine loads its stored tasks in the background and answers with a loading error
        // until then. Passing no buffer asks for the count alone. The wait is about 10 real
        // seconds at most, and any other result ends it.
        for (int i = 0; i < 10000; ++i) {
            uint32_t count = 0;
            if (dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING) break;
            usleep(1000);
        }
        UseMainLoop(driver->loop());
        InstallCentre();
        CreateModules(kRealTable);
    }
    static void Write(const std::string& path, size_t size) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'v');
    }
    // Refreshes until the folder monitor has seen the files (30 s at most).
    bool RefreshUntil(VC& s, size_t folders, size_t movies) {
        // The folders are watched in real time, so one refresh is not enough: each turn asks anew
        // and then sleeps a millisecond. Both counts have to match in the same turn, as files may
        // turn up one after another.
        for (int i = 0; i < 30000; ++i) {
            s.refresh(Value());
            driver->runPosted();
            if (s.folderList().size() == folders && s.movieList().size() == movies) return true;
            usleep(1000);
        }
        return false;
    }
    // Whether the module's copy of the row has reached a state (30 s of ticks at most).
    bool TickUntil(const iPhoneLocalMovieData& movie, int status) {
        // The virtual clock moves a tenth of a second a turn, so ten turns make one tick, while
        // the real sleep gives the engine time to work. The row is held by reference, so the loop
        // ticks and does not refresh, which could replace the list's entries.
        for (int i = 0; i < 30000 && movie.status != status; ++i) {
            driver->advance(0.1);
            usleep(1000);
        }
        return movie.status == status;
    }
    std::vector<std::string> settings = {"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0",
                                         "ui.local.is_update_to_2.1=1"};
    std::string wifiDir, documents;
};

TEST_F(RealLocalTest, ReceivedFilesAndAUsbFolderFromTheModules) {
    Write(wifiDir + "wifi.mp4", 3000);
    Write(documents + "usb.mkv", 2000);
    Write(documents + "电视剧/第1集.mp4", 1000);
    ShowTabs();
    // One folder and two loose files are expected. The file inside the USB folder does not appear
    // at the root.
    ASSERT_TRUE(RefreshUntil(*screen, 1, 2));
    // The USB folder in section 0; the Wi-Fi file before the USB file in section 1.
    EXPECT_EQ(screen->folderList()[0]->type, 0);
    EXPECT_EQ(screen->movieList()[0]->type, 1);
    EXPECT_EQ(screen->movieList()[1]->type, 0);
    ui::TableView& table = *screen->tableView();
    EXPECT_EQ(Part(table.cellForRowAtIndexPath({0, 0}), VC::kTagTitle)->text().utf8(), "电视剧");
    ui::TableViewCell* wifi = table.cellForRowAtIndexPath({1, 0});
    ASSERT_NE(wifi, nullptr);
    EXPECT_EQ(Part(wifi, VC::kTagTitle)->text().utf8(), "wifi.mp4");
    // The file has 3000 bytes, and 3000 / 1024 = 2.93 rounded to two places. The single figure,
    // without a done/total pair, shows that the row counts as finished.
    EXPECT_EQ(dynamic_cast<ui::Label*>(wifi->viewWithTag(VC::kTagSize))->text().utf8(), "2.93KB");
    EXPECT_TRUE(wifi->viewWithTag(VC::kTagProgress)->isHidden());
    EXPECT_TRUE(wifi->viewWithTag(VC::kTagState)->isHidden());

    // The folder level lists the folder's file through the module's open folder.
    ASSERT_TRUE(driver->tapRow(table, {0, 0}));
    driver->settle();
    VC* folder = Top();
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(folder, screen.get());
    // The folder's level has no folders and one file. It is polled like the root, since its
    // listing depends on the same watching of the disk.
    ASSERT_TRUE(RefreshUntil(*folder, 0, 1));
    EXPECT_EQ(folder->movieList()[0]->name, "第1集.mp4");
    // Re-selecting the tab leaves the folder; the top level lists the root again.
    ASSERT_TRUE(driver->tapTag(3));
    driver->settle();
    ASSERT_TRUE(RefreshUntil(*screen, 1, 2));
}

TEST_F(RealLocalTest, SwipedDeletesRemoveTheFilesAndTheLastRowLeavesTheEmptyPicture) {
    Write(wifiDir + "wifi.mp4", 3000);
    Write(documents + "电视剧/第1集.mp4", 1000);
    ShowTabs();
    ASSERT_TRUE(RefreshUntil(*screen, 1, 1));
    ui::TableView& table = *screen->tableView();
    // The assertions leave just this lambda, not the test. The swipe has to uncover the button
    // before the title is tapped, because the tap looks for the visible text.
    auto swipeAndDelete = [&](ui::IndexPath path) {
        SwipeLeft(*screen, path);
        ASSERT_FALSE(table.cellForRowAtIndexPath(path)->viewWithTag(VC::kTagDelete)->isHidden());
        ASSERT_TRUE(driver->tapText("删除"));
        driver->settle();
    };
    swipeAndDelete({1, 0});
    EXPECT_FALSE(std::filesystem::exists(wifiDir + "wifi.mp4"));
    EXPECT_TRUE(screen->movieList().empty());
    EXPECT_EQ(screen->noContentTip()->window(), nullptr) << "the folder is still there";
    swipeAndDelete({0, 0});
    // Deleting the row removes the directory together with the file in it.
    EXPECT_FALSE(std::filesystem::exists(documents + "电视剧"));
    EXPECT_TRUE(screen->isEmpty());
    ASSERT_NE(screen->noContentTip(), nullptr);
    EXPECT_NE(screen->noContentTip()->window(), nullptr) << "the last root row leaves the empty picture";
    // Nothing comes back: the module removed what it listed.
    screen->refresh(Value());
    // The removed entries are looked for once more after a refresh. A module that had merely
    // hidden them would list them again here.
    driver->runPosted();
    EXPECT_TRUE(screen->isEmpty());
}

TEST_F(RealLocalTest, ADownloadHeldAtHalfShowsItsProgress) {
    // The server sends 512 KiB of a 1 MiB movie and holds the connection
    // until the test releases the rest.
    test_support::FaultServer server;
    // The gate is declared after the server and so is destroyed before it. If an assertion ends
    // the test early, the destructor opens the gate, the held connection finishes, and the server
    // can shut down.
    struct Gate {
        std::promise<void> promise;
        std::shared_future<void> opened = promise.get_future().share();
        bool done = false;
        void open() {
            // A second set_value on a promise throws. The flag lets the test open the gate and the
            // destructor call open again without harm.
            if (!std::exchange(done, true)) promise.set_value();
        }
        ~Gate() { open(); }  // before the server's end, which waits for its connections
    } gate;
    server.set_handler([&gate](const test_support::SeenRequest& request, test_support::ScriptedReply* reply) {
        if (request.path.rfind("/held", 0) != 0) return false;
        // The header promises 1048576 bytes and the first part carries 524288, exactly half, so
        // the client goes on waiting for the rest.
        reply->bytes = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1048576\r\n\r\n" +
                       std::string(512 * 1024, 'm');
        // The future is copied into the callback, so the server's thread waits on its own handle
        // and does not reach into the gate.
        reply->then = [opened = gate.opened] {
            opened.wait();
            return std::string(512 * 1024, 'm');
        };
        return true;
    });
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(qn_loadLogicModule(MODULE_LOCAL));
    // The false near the end means that the movie does not belong to a series folder, so it is
    // expected as a single item at the root: no folders and one row.
    ASSERT_EQ(qn_protoCallGet("reqDownloadMovieEpisode:",
                              Value::array({Value(5), Value(1), Value("英雄"), Value(""), Value(""),
                                            Value::array({Value(server.url("/held/a.mp4"))}), Value(false), Value(1)})),
              Value(true));
    ShowTabs();
    ASSERT_TRUE(RefreshUntil(*screen, 0, 1));
    // The ticks follow what the engine has stored (it keeps the unfinished
    // tail of the held response in its buffer): wait until it stands still near half.
    const iPhoneLocalMovieData& movie = *screen->movieList()[0];
    uint64_t last = 0;
    int still = 0;
    // A tick comes every ten turns, so an unchanged size in one turn proves nothing. Twenty still
    // turns in a row span two virtual seconds and thus two ticks. Counting starts at 448 KiB, so a
    // pause at the beginning of the transfer is not taken for the hold.
    for (int i = 0; i < 30000 && still < 20; ++i) {
        driver->advance(0.1);
        usleep(1000);
        still = movie.downloadSize == last && last >= 448 * KiB ? still + 1 : 0;
        last = movie.downloadSize;
    }
    ASSERT_GE(movie.downloadSize, 448 * KiB);
    ASSERT_LE(movie.downloadSize, 512 * KiB);
    EXPECT_EQ(movie.totalSize, MiB);
    EXPECT_EQ(movie.status, kLocalRunning);
    ui::TableViewCell* cell = screen->tableView()->cellForRowAtIndexPath({1, 0});
    ASSERT_NE(cell, nullptr);
    // The exact amount differs from run to run, so the text, the bar and the cover are checked
    // against the size the row has now. At 480 KiB, for example, the bar would stand at 0.46875
    // and the cover would hide 0.53125 of the poster.
    const double share = double(movie.downloadSize) / double(MiB);
    EXPECT_EQ(dynamic_cast<ui::Label*>(cell->viewWithTag(VC::kTagSize))->text().utf8(),
              QNCommonKits::stringWithFileSize(movie.downloadSize) + "/1.00MB");
    EXPECT_FLOAT_EQ(dynamic_cast<ui::ProgressView*>(cell->viewWithTag(VC::kTagProgress))->progress(), float(share));
    EXPECT_FLOAT_EQ(cell->viewWithTag(VC::kTagCover)->frame().size.height,
                    float(1 - share) * cell->viewWithTag(VC::kTagPoster)->frame().size.height);
    EXPECT_TRUE(screen->progressTimerRunning());

    // Released: the finished row drops its button, bar and speed; the next
    // tick stops the timer and asks for the badge, which the count clears.
    tabs->setLocalBadgeNumber(5);
    // The badge was set to 5 before, a number the count cannot give here. Reaching 0 below thus
    // proves a new count and not a badge that had been empty all along.
    gate.open();
    ASSERT_TRUE(TickUntil(movie, kLocalFinished));
    EXPECT_EQ(movie.downloadSize, MiB);
    EXPECT_TRUE(cell->viewWithTag(VC::kTagState)->isHidden());
    EXPECT_TRUE(cell->viewWithTag(VC::kTagProgress)->isHidden());
    EXPECT_EQ(dynamic_cast<ui::Label*>(cell->viewWithTag(VC::kTagSpeed))->text().utf8(), "");
    EXPECT_EQ(dynamic_cast<ui::Label*>(cell->viewWithTag(VC::kTagSize))->text().utf8(), "1.00MB");
    // The tick that saw the download finish still kept the timer, so it takes another second of
    // virtual time for it to stop.
    driver->advance(1.0);
    EXPECT_FALSE(screen->progressTimerRunning());
    for (int i = 0; i < 10000 && tabs->localBadgeNumber() != 0; ++i) {
        driver->runPosted();
        usleep(1000);
    }
    EXPECT_EQ(tabs->localBadgeNumber(), 0);
    EXPECT_TRUE(tabs->localBadge()->isHidden());
}

// A library filled from loopback servers: a series of two episodes and a
// slow single movie from nginx, a cloud-kind file download, a Wi-Fi file
// and a USB folder with a file; the statistics requests go to the sample
// service.
class RealContentTest : public RealLocalTest {
protected:
    void SetUp() override {
        // The skip comes before anything is started. It ends SetUp, and the test body does not
        // run.
        if (!test_support::have_nginx()) GTEST_SKIP() << "nginx is not installed";
        test_support::NginxOptions options;
        // At 64 KiB a second the 8 MiB movie takes about 128 seconds over one connection, so it is
        // still under way when the test looks at it. The two episodes and the cloud file lie
        // outside /slow/ and arrive without this limit.
        options.extra_server = "location /slow/ { limit_rate 64k; }\n";
        ASSERT_TRUE(nginx.start(options)) << nginx.error();
        std::filesystem::create_directories(nginx.root() + "/slow");
        std::filesystem::create_directories(nginx.root() + "/series");
        ASSERT_TRUE(test_support::write_file(nginx.root() + "/slow/hero.mp4", test_support::make_content(8 * MiB, 2)));
        ASSERT_TRUE(test_support::write_file(nginx.root() + "/series/1.mp4", test_support::make_content(64 * KiB, 3)));
        ASSERT_TRUE(test_support::write_file(nginx.root() + "/series/2.mp4", test_support::make_content(64 * KiB, 4)));
        ASSERT_TRUE(test_support::write_file(nginx.root() + "/cloud.mkv", test_support::make_content(96 * KiB, 5)));
        ASSERT_TRUE(service.start()) << service.error();
        // The service is started first because its address is known just then, and the setting has
        // to be in the list before the base SetUp starts the engine with it.
        settings.push_back("ui.service.stat=" + service.url(""));
        RealLocalTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone. Without this check
        // the lines below would go on with a fixture that is half set up.
        if (HasFatalFailure()) return;
        // Statistics leave one at a time, so a later request's answer means
        // every earlier one has reached the service.
        fnd::HttpClientOptions http;
        http.loop = &driver->loop();
        http.cache_dir = root + "/http";
        http.max_running = 1;
        client = std::make_unique<fnd::HttpClient>(http);
        wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        // The old manager is released before the interface source and client are set. When the
        // test stops, the same order holds in reverse dependence: the manager goes first, then its
        // client is detached, and the client itself is destroyed last.
        qn_releaseGlobalClassObject(ReportManager::class_info());
        ReportManager::useInterfaceSource(wifi);
        ReportManager::useHttpClient(client.get());
        AtStop([this] {
            qn_releaseGlobalClassObject(ReportManager::class_info());
            ReportManager::useHttpClient(nullptr);
            ReportManager::useInterfaceSource(nullptr);
            client.reset();
        });
    }
    bool Episode(int movie, int episode, const std::string& name, const std::string& title, const std::string& path,
                 bool inFolder, int movieType) {
        // Comparing with Value(true) makes an empty answer, as from a module that is not loaded,
        // count as failure as well.
        return qn_protoCallGet("reqDownloadMovieEpisode:",
                               Value::array({Value(movie), Value(episode), Value(name), Value(title), Value(""),
                                             Value::array({Value(nginx.url(path))}), Value(inFolder),
                                             Value(movieType)})) == Value(true);
    }
    // The "use_usb" statistics the service has got once every request sent so far has arrived.
    size_t UsbReports() {
        bool answered = false;
        fnd::HttpRequest marker;
        marker.url = service.url("/marker");
        // The marker joins the queue of the same client, which runs one request at a time. When
        // its answer arrives, the reports sent before it have been served. The callback writes to
        // a local variable, so the function has to stay in the loop until the answer is there.
        client->start(std::move(marker), [&answered](const fnd::HttpResponse&) { answered = true; });
        while (!answered) {
            driver->runPosted();
            usleep(1000);
        }
        size_t n = 0;
        for (const std::string& target : Targets(service, "/"))
            n += target.find("u=iphone_action") != std::string::npos && target.find("&u7=use_usb&") != std::string::npos;
        return n;
    }

    test_support::NginxServer nginx;
    test_support::SampleService service;
    std::shared_ptr<fnd::ScriptedInterfaces> wifi = std::make_shared<fnd::ScriptedInterfaces>();
    std::unique_ptr<fnd::HttpClient> client;
};

TEST_F(RealContentTest, RowsInListOrderWithUsbStatisticsAndEpisodeNames) {
    Write(wifiDir + "wifi.mp4", 3000);
    Write(documents + "电视剧/第1集.mp4", 1000);
    ASSERT_TRUE(qn_loadLogicModule(MODULE_LOCAL));
    // Both episodes have movie id 77 and belong to a folder, so they appear as one row of type 3.
    // Movie 78 does not, so it becomes a single item of type 5.
    ASSERT_TRUE(Episode(77, 1, "仙剑奇侠传", "第1集", "/series/1.mp4", true, 2));
    ASSERT_TRUE(Episode(77, 2, "仙剑奇侠传", "第2集", "/series/2.mp4", true, 2));
    ASSERT_TRUE(Episode(78, 1, "英雄 本色", "", "/slow/hero.mp4", false, 1));
    CLocal* local = QNWX::CQNModuleManager::GetInstance().GetModuleOf<CLocal>(MODULE_LOCAL);
    ASSERT_NE(local, nullptr);
    _LOCAL_FILE_TASK_PARAM cloud;
    cloud.fileName = "cloud.mkv";
    cloud.fileSize = 96 * KiB;
    cloud.url = nginx.url("/cloud.mkv");
    // A result of 0 means that the task was added. This kind of file goes to the module directly
    // and not through a selector call, and appears in the list of type 7.
    ASSERT_EQ(local->AddLocalTask(LOCAL_KIND_CLOUD_FILE, &cloud), 0);

    ShowTabs();
    ASSERT_TRUE(RefreshUntil(*screen, 2, 3));
    // Folders: the series, then the USB folder; items: the single movie, the Wi-Fi file, the cloud file.
    EXPECT_EQ(screen->folderList()[0]->type, 3);
    EXPECT_EQ(screen->folderList()[0]->movieType, 2);
    EXPECT_EQ(screen->folderList()[1]->type, 0);
    std::vector<int> types;
    for (const auto& m : screen->movieList()) types.push_back(m->type);
    EXPECT_EQ(types, (std::vector<int>{5, 1, 7}));
    ui::TableView& table = *screen->tableView();
    EXPECT_EQ(table.rectForRowAtIndexPath({2, 0}).size.height, VC::kSpacerHeight);
    EXPECT_EQ(Part(table.cellForRowAtIndexPath({1, 0}), VC::kTagTitle)->text().utf8(), "英雄 本色");
    EXPECT_NE(screen->movieList()[0]->status, kLocalFinished) << "the slow movie is still on its way";

    // One "use_usb" statistic a refresh that finds USB entries.
    const size_t before = UsbReports();
    EXPECT_GE(before, 1u);
    screen->refresh(Value());
    screen->refresh(Value());
    // The count is compared with the one before, since showing the tab and the polling have
    // already sent an unknown number of reports. Two refreshes add exactly two.
    EXPECT_EQ(UsbReports(), before + 2);

    // Inside the series the episode names lose the series' name.
    ASSERT_TRUE(driver->tapRow(table, {0, 0}));
    driver->settle();
    VC* series = Top();
    ASSERT_NE(series, nullptr);
    ASSERT_NE(series, screen.get());
    ASSERT_TRUE(RefreshUntil(*series, 0, 2));
    // The tasks were queued with the series' name and the episode's title as separate arguments.
    // The row at this level shows the title alone, while at the root the single movie kept its
    // whole name, space included.
    EXPECT_EQ(Part(series->tableView()->cellForRowAtIndexPath({1, 0}), VC::kTagTitle)->text().utf8(), "第1集");
    EXPECT_EQ(Part(series->tableView()->cellForRowAtIndexPath({1, 1}), VC::kTagTitle)->text().utf8(), "第2集");
    EXPECT_EQ(series->tableView()->rectForRowAtIndexPath({2, 0}).size.height, VC::kSpacerHeight);
}

}  // namespace
