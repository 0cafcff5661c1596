// The episode adding page of a downloaded series on the driver, over a
// scripted detail and local module, under a parent that plays the library's
// series level: the episode request and its reply (its own session only;
// a failure alerts and hands out no header), the parent's three operations,
// the paging bar of numbered pages, the variety groups and their key, the
// definition bar, ticking with sizes, and a start in which one task is
// refused, closed 0.4 s later.
#include "iVistelUI/Local/LocalEpisodeViewController.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "QN/QNReachability.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/QNSegmentedControl.h"
#include "host/foundation/reachability.h"
#include "host/ui/alert_view.h"
#include "host/ui/controls.h"
#include "host/ui/label.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/EpisodeData.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/support/screen_harness.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Local/CLocal.h"
#include "iVistelUI/Detail/detail_page_fixture.h"

namespace {

using fnd::Value;
using Page = LocalEpisodeViewController;

// The scripted centre hands this id to the page, so a reply carrying 40 is the page's own and one
// carrying 41 is another session's.
constexpr int kSession = 40;
constexpr int kMovie = 321;
// The 64-bit type matters: 16 * GiB, used below for the disk size, does not fit in 32 bits.
constexpr uint64_t MiB = 1024 * 1024, GiB = 1024 * MiB;

// The library's series level as the page sees it: it lays the panel over
// its own view and records what it heard.
class SeriesLevel : public fnd::Subclass<SeriesLevel, ui::ViewController> {
public:
    // The operations are reached by their names. Each handler appends its own name to heard, so
    // the list shows both which calls came and in what order.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<SeriesLevel, ui::ViewController>("SeriesLevelStandIn", [](auto& ops) {
            ops.def("canDownloadEpisode:", [](SeriesLevel& s) { s.heard.push_back("canDownloadEpisode:"); });
            ops.def("willShowDownloadEpisodeViewController:", [](SeriesLevel& s, const Value& v) {
                s.heard.push_back("willShowDownloadEpisodeViewController:");
                if (auto page = v.object_as<ui::ViewController>()) {
                    // The page's view becomes a child of this one, so it takes the bounds (the
                    // parent's own coordinates) and not the parent's frame.
                    page->view().setFrame(s.view().bounds());
                    // addSubview is given shared ownership, but view() yields a reference; the
                    // owning pointer is recovered from the object and cast back to ui::View.
                    s.view().addSubview(std::static_pointer_cast<ui::View>(page->view().shared_from_this()));
                }
            });
            // The handler only records the call and leaves the view tree alone. When a test then
            // finds the panel without a superview, the page itself has removed it.
            ops.def("finishDownloadEpisode:", [](SeriesLevel& s) { s.heard.push_back("finishDownloadEpisode:"); });
        });
        return cls;
    }
    // Nothing clears this list, so tests compare the whole of it to check the order, or back() for
    // the latest call.
    std::vector<std::string> heard;
};

// One scripted row for getEpisodeData:. Its position in the episodes vector is the 0-based index
// that the requests use, while titles and labels count from 1.
struct Episode {
    std::string title, brief, label;
    int kind = 1;  // above 1: a trailer
};

class LocalEpisodePageTest : public screen_test::ScreenTest {
protected:
    // Fixed answers by call name. SetUp replaces those that depend on the episode asked for; the
    // session id and the two space figures stay as they are here, and the 10 GiB left reappears in
    // the space label.
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        return {{"getGeneratedSessionId:", Value(kSession)},
                {"reqDetailEpisodes:", Value()},
                {"removeDetailSession:", Value()},
                {"getEpisodeData:", Value()},
                {"getDetailEpisodeDownloadUrls:", Value()},
                {"getVODMovieDownloadInfo:", Value::array({Value(false)})},
                {"getFileSizeFromUrls:", Value::array({Value(0ull)})},
                {"getTotalSpaceSize:", Value(16 * GiB)},
                {"getRemainSpaceSize:", Value(10 * GiB)},
                {"reqDownloadMovieEpisode:", Value(true)}};
    }
    // The reply name that Reply() later sends through the centre.
    std::vector<std::string> CentreResponses() const override { return {"rspDetailEpisodes:"}; }

    // The base set-up runs first, because the lines below work on the inherited centre, delegate
    // and driver.
    void SetUp() override {
        ScreenTest::SetUp();
        UseTheme(QN_RESOURCES_DIR);
        registerLocalEpisodePage();
        // A loopback and one wlan0 address, so that what the page learns about the network does
        // not depend on the machine running the test.
        wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        QNReachability::useInterfaceSource(wifi);
        delegate->objAssistLayer = AssistLayer::create();
        centre->setAnswer("getEpisodeData:", [this](const Value& p) {
            const size_t at = p.at(1).uint_value();
            // A reply may announce more episodes than were scripted; an index past the end gets an
            // empty Value, not an out-of-range read.
            if (at >= episodes.size()) return Value();
            const Episode& e = episodes[at];
            return Value::array({Value(int(at)), Value(e.title), Value(e.brief), Value(e.label), Value(e.kind), Value(0)});
        });
        // Every episode offers all four definitions; definition d of episode i is i + d MiB.
        centre->setAnswer("getDetailEpisodeDownloadUrls:", [](const Value& p) {
            const int index = p.at(1).int_value();
            Value::Dictionary part;
            // The path ends in /index/definition, and the size answer below parses the two numbers
            // back. No size table is needed, and a test can work out any size in its head.
            for (int d = 1; d <= 4; ++d) part[std::to_string(d)] = Value("http://127.0.0.1/" + std::to_string(index) + "/" + std::to_string(d));
            return Value::array({Value::dictionary(std::move(part))});
        });
        centre->setAnswer("getFileSizeFromUrls:", [](const Value& urls) {
            uint64_t total = 0;
            for (const Value& url : urls.items()) {
                const std::string text = url.text();
                // The second search starts one character before the last slash so that it finds
                // the previous one. For a path ending in /30/3 the two pieces are 30 and 3, which
                // gives 33 MiB. Both pieces must be numeric, since std::stoull throws on anything
                // else.
                const size_t slash = text.rfind('/'), before = text.rfind('/', slash - 1);
                total += (std::stoull(text.substr(before + 1, slash - before - 1)) +
                          std::stoull(text.substr(slash + 1))) * MiB;
            }
            return Value::array({Value(total)});
        });
        centre->setAnswer("getVODMovieDownloadInfo:", [this](const Value& p) {
            // The set is read at each call, so a test can fill downloaded after SetUp and the page
            // still sees it. Argument 1 is the 0-based episode index, here and in the download
            // answer below.
            return Value::array({Value(downloaded.count(p.at(1).int_value()) > 0)});
        });
        centre->setAnswer("reqDownloadMovieEpisode:", [this](const Value& p) {
            return Value(refused.count(p.at(1).int_value()) == 0);
        });
        parent = std::make_shared<SeriesLevel>();
        // As the root controller the parent is in the window, so a header or panel laid over its
        // view can be tapped by its text.
        ui::setRootViewController(window(), parent);
        driver->settle();
    }
    void TearDown() override {
        // The page goes first: its destruction sends removeDetailSession: to the centre, which
        // must still be there to take the call.
        page.reset();
        parent.reset();
        delegate->objAssistLayer.reset();
        // The source was installed through a static call and would otherwise outlast this fixture
        // into the next test.
        QNReachability::useInterfaceSource(nullptr);
        ScreenTest::TearDown();
    }

    // The page made by class name for the series, as the library makes it.
    Page& Make(const char* name = "仙剑奇侠传") {
        MovieData movie;
        movie.movieId = kMovie;
        movie.movieType = 2;
        movie.name = fnd::UString(name);
        std::shared_ptr<ui::ViewController> made = makePageOfClass("LocalEpisodeViewController");
        page = std::dynamic_pointer_cast<Page>(made);
        EXPECT_NE(page, nullptr) << "the class is not registered by name";
        // The calls go by name, in a fixed order: the series, then the parent, then the request.
        // The parent must be set before a reply arrives, since a successful reply makes the page
        // call it.
        made->perform("initWithMovieData:", Value(MovieData::movieDataCopy(&movie)));
        made->perform("setParent:", Value(fnd::Ref(parent)));
        made->perform("reqDetailEpisodes");
        return *page;
    }
    // The reply: [sid, result, count, trailers, -, title, display type, -].
    void Reply(int count, int trailers, int displayType, int session = kSession, int result = 0) {
        // The count includes the trailers: 32 with 2 trailers leaves 30 episodes to show. The
        // defaults describe a successful reply to the page's own session; result 1 makes it a
        // failure. A failed ASSERT returns from this helper only, not from the test that called
        // it.
        ASSERT_TRUE(centre->respond("rspDetailEpisodes:",
                                    Value::array({Value(session), Value(result), Value(count), Value(trailers), Value(1),
                                                  Value("仙剑奇侠传"), Value(displayType), Value(0)})));
        driver->settle();
    }
    // The header under the parent's view and the panel opened from its add button.
    void Open() {
        ASSERT_NE(page->headerView(), nullptr);
        // The page only hands out the header. Until someone puts it into the view tree, there is
        // no add button on screen for tapText to find.
        parent->view().addSubview(page->headerView());
        ASSERT_TRUE(driver->tapText("添加剧集"));
        driver->settle();
        ASSERT_NE(page->downloadView(), nullptr);
    }
    static std::vector<Episode> Numbered(int n) {
        std::vector<Episode> out;
        // Index i is titled i + 1, so index 30 is 第31集 with the label 31. The brief stays empty
        // and the kind keeps its default of 1, an ordinary episode.
        for (int i = 0; i < n; ++i) out.push_back({"第" + std::to_string(i + 1) + "集", "", std::to_string(i + 1)});
        return out;
    }
    static std::vector<std::string> Titles(const QNSegmentedControl& bar) {
        std::vector<std::string> out;
        // A segment without a title is listed as an empty string, so the list keeps one entry per
        // segment and a comparison shows the gap.
        for (const auto& s : bar.segments()) out.push_back(s->titleForState(ui::ControlStateNormal).value_or(fnd::UString()).utf8());
        return out;
    }
    void TapCell(int row, int column) {
        // The grid's selection handler is called directly, without a touch, so the result does not
        // depend on where the cell lies on screen.
        page->gridViewDidSelectCellAtRowColumn(*page->downloadGridView, row, column);
        driver->settle();
    }
    // Gives null both when there is no alert and when the last one is no longer visible. The
    // pointer is borrowed from the shared alert view.
    ui::AlertView* ShownAlert() {
        const std::shared_ptr<ui::AlertView>& alert = QNSystemAlertView::sharedView().av();
        return alert && alert->isVisible() ? alert.get() : nullptr;
    }
    std::string StartTitle() const {
        return page->startDownloadButton->titleForState(ui::ControlStateNormal).value_or(fnd::UString()).utf8();
    }

    std::vector<Episode> episodes;
    // Both sets hold 0-based episode indexes: those the local module reports as downloaded, and
    // those whose download request it turns down.
    std::set<int> downloaded, refused;
    std::shared_ptr<fnd::ScriptedInterfaces> wifi = std::make_shared<fnd::ScriptedInterfaces>();
    std::shared_ptr<SeriesLevel> parent;
    std::shared_ptr<Page> page;
};

TEST(LocalVarietyKey, DropsTheLastFourCharactersWithoutSplittingAPair) {
    // Lengths count in UTF-16 units, where the emoji takes two. In the fourth case 2 + 2 + 3 = 7
    // units less 4 leaves 3, which falls inside the pair, so the key shrinks to 2 units. In the
    // fifth, 8 less 4 leaves 4 and the emoji stays whole. Exactly four characters leave an empty
    // key.
    const std::pair<const char*, const char*> cases[] = {
        {"快乐大本营20140301", "快乐大本营2014"},
        {"快乐大本营", "快"},
        {"abcd", ""},
        {"ab\xF0\x9F\x98\x80xyz", "ab"},       // the cut falls inside the pair: the whole character goes
        {"ab\xF0\x9F\x98\x80wxyz", "ab\xF0\x9F\x98\x80"},
    };
    for (const auto& [title, key] : cases) EXPECT_EQ(localVarietyKey(fnd::UString(title)).utf8(), key) << title;
}

TEST_F(LocalEpisodePageTest, TheParentHearsItsOperationsInOrderAndTheSessionEnds) {
    episodes = Numbered(3);
    Make();
    ASSERT_EQ(centre->callsOf("reqDetailEpisodes:").size(), 1u);
    // The expected address comes from the same helper with the movie's id and type. This checks
    // which series was asked for, not how the address is spelled.
    EXPECT_EQ(centre->callsOf("reqDetailEpisodes:")[0],
              Value::array({Value(kSession), Value(qn_constructEpisodeUrl(kMovie, 2))}));
    EXPECT_EQ(page->headerView(), nullptr);
    // Another session's reply is dropped.
    Reply(3, 0, 1, kSession + 1);
    EXPECT_EQ(page->headerView(), nullptr);
    EXPECT_TRUE(parent->heard.empty());
    Reply(3, 0, 1);
    EXPECT_EQ(page->episodesCount(), 3u);
    // A good reply alone offers the add button; the panel is announced to the parent only once
    // that button is tapped.
    EXPECT_EQ(parent->heard, (std::vector<std::string>{"canDownloadEpisode:"}));
    page->updateAddButton(false);
    EXPECT_FALSE(page->addButton->isEnabled());
    // Open() taps this button, so it has to be enabled again first.
    page->updateAddButton(true);
    Open();
    EXPECT_EQ(page->downloadTitleLabel->text().utf8(), "仙剑奇侠传");
    ASSERT_TRUE(driver->tapText("返回"));
    driver->settle();
    EXPECT_EQ(page->view().superview(), nullptr) << "the panel is gone";
    EXPECT_EQ(parent->heard, (std::vector<std::string>{"canDownloadEpisode:", "willShowDownloadEpisodeViewController:",
                                                       "finishDownloadEpisode:"}));
    // The session ends with the page object, not with its panel. A single removal call here also
    // shows that nothing else keeps the page alive after it closed.
    page.reset();
    ASSERT_EQ(centre->callsOf("removeDetailSession:").size(), 1u);
    EXPECT_EQ(centre->callsOf("removeDetailSession:")[0], Value(kSession));
}

TEST_F(LocalEpisodePageTest, AFailedReplyAlertsAndOffersNoHeader) {
    Make();
    Reply(0, 0, 1, kSession, 1);
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "获取子集信息失败！");
    EXPECT_EQ(page->headerView(), nullptr);
    EXPECT_FALSE(page->episodesLoaded());
    // The parent is never told that episodes can be added, so a failed request leaves the series
    // level as it was.
    EXPECT_TRUE(parent->heard.empty());
}

// With 61 episodes the pages hold 30, 30 and 1, and the last title names its single episode at
// both ends. Type 3 lists its 4 episodes without pages, while types 0 and 5 show no cells although
// 20 episodes came. The bar is hidden only in the case of 30 numbered episodes, which fit on one
// page.
TEST_F(LocalEpisodePageTest, PagesOfThirtyAndNoEpisodesForOtherDisplayTypes) {
    const struct {
        int count, trailers, displayType;
        std::vector<std::string> pages;
        bool barHidden;
        int cells;
    } cases[] = {
        {61, 0, 1, {"1-30", "31-60", "61-61"}, false, 30},
        {32, 2, 1, {}, true, 30},  // 30 shown: the trailers do not count
        {20, 0, 0, {}, false, 0},
        {20, 0, 5, {}, false, 0},
        {4, 0, 3, {}, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " of type " + std::to_string(c.displayType));
        episodes = Numbered(c.count);
        // Trailers take the last places: with 32 episodes and 2 trailers they are indexes 31 and
        // 30.
        for (int i = 0; i < c.trailers; ++i) episodes[size_t(c.count - 1 - i)].kind = 2;
        Make();
        Reply(c.count, c.trailers, c.displayType);
        Open();
        EXPECT_EQ(Titles(*page->downloadEpisodeSegment), c.pages);
        EXPECT_EQ(page->downloadEpisodeSegment->isHidden(), c.barHidden);
        EXPECT_EQ(page->numberCellsInGridView(*page->downloadGridView), c.cells);
        if (c.pages.empty()) {
            const ui::Rect bar = page->definitionSegment->frame();
            EXPECT_EQ(page->downloadGridView->frame().origin.y, bar.origin.y + bar.size.height)
                << "without pages the grid moves up to the definition bar";
        }
        // The panel is closed and the page released before the next case makes its own, because
        // the parent's view is shared by all the cases.
        page->onBackButtonClick();
        page.reset();
    }
}

// Indexes 0 and 1 share the key 快乐大本营2014. Index 2 is shorter than four characters, and index 3
// has a matching title but is a trailer. Index 4 starts a second group, and index 5 a third,
// although its key equals the first one's.
TEST_F(LocalEpisodePageTest, VarietyIssuesGroupByTheirTitleLessFourCharacters) {
    episodes = {{"快乐大本营20140301", "一", ""}, {"快乐大本营20140308", "二", ""}, {"短", "", ""},
                {"快乐大本营20140308", "花絮", "", 2}, {"天天向上20140301", "三", ""}, {"快乐大本营20140315", "四", ""}};
    Make();
    Reply(6, 1, 2);
    Open();
    EXPECT_EQ(Titles(*page->downloadEpisodeSegment),
              (std::vector<std::string>{"快乐大本营2014", "天天向上2014", "快乐大本营2014"}))
        << "groups are consecutive runs; short titles and trailers join none";
    ASSERT_EQ(page->varietyGroups().size(), 3u);
    EXPECT_EQ(page->varietyGroups()[0].size(), 2u);
    // The first group is the one on show, so the grid has its two issues and not all six rows of
    // the reply.
    EXPECT_EQ(page->numberCellsInGridView(*page->downloadGridView), 2);
}

TEST_F(LocalEpisodePageTest, TicksSumSizesAndAStartWithARefusalClosesAfterFourTenths) {
    episodes = Numbered(61);
    downloaded = {1};
    refused = {30};
    Make();
    Reply(61, 0, 1);
    Open();
    // All four definitions: the highest on the left, 高清 selected.
    EXPECT_EQ(Titles(*page->definitionSegment), (std::vector<std::string>{"超清", "高清", "标清", "流畅"}));
    // Segments run from the highest definition down, so with all four on offer the definition is 4
    // less the segment's index: index 1 is definition 3, index 0 is definition 4.
    EXPECT_EQ(page->definitionSegment->selectedSegmentIndex(), 1);
    EXPECT_EQ(page->currentDefinition(), 3);
    // Select all ticks the page but the downloaded episode; again, it unticks them.
    ASSERT_TRUE(driver->tapText("全选"));
    driver->settle();
    // The first page has 30 cells, and index 1 is already downloaded, which leaves 29. The other
    // pages are not ticked.
    EXPECT_EQ(page->selectedEpisodes().size(), 29u);
    EXPECT_EQ(StartTitle(), "开始下载(29)");
    ASSERT_TRUE(driver->tapText("取消全选"));
    driver->settle();
    EXPECT_TRUE(page->selectedEpisodes().empty());
    EXPECT_EQ(page->needSpace(), 0u);
    // A downloaded episode shows its mark and ignores the tap.
    ASSERT_NE(page->downloadGridView->cellForRow(0, 1), nullptr);
    EXPECT_FALSE(page->downloadGridView->cellForRow(0, 1)->viewWithTag(Page::kDownloadedMark)->isHidden());
    TapCell(0, 1);
    EXPECT_TRUE(page->selectedEpisodes().empty());
    // Episode i at definition 3 is i + 3 MiB.
    TapCell(0, 0);
    TapCell(0, 2);
    // Index 0 needs 0 + 3 and index 2 needs 2 + 3, together 8 MiB. The second tap on index 0 below
    // unticks it and takes its 3 MiB off again.
    EXPECT_EQ(page->needSpace(), 8 * MiB);
    TapCell(0, 0);
    EXPECT_EQ(page->needSpace(), 5 * MiB);
    EXPECT_EQ(StartTitle(), "开始下载(1)");
    // The label's units are steps of 1024: 5 MiB reads as 5.00MB and 10 GiB as 10.00GB.
    EXPECT_EQ(page->spaceLabel->text().utf8(), "当前下载所需:5.00MB,剩余空间:10.00GB");
    // Another definition recomputes the ticked ones.
    page->definitionSegment->setSelectedSegmentIndex(0);
    driver->settle();
    // Only index 2 is still ticked, so definition 4 gives 2 + 4 = 6 MiB.
    EXPECT_EQ(page->needSpace(), 6 * MiB);
    // Back to definition 3, which the download address checked further down relies on.
    page->definitionSegment->setSelectedSegmentIndex(1);
    driver->settle();

    // The second page, 31-60, for the picture; then three episodes started, one refused.
    page->downloadEpisodeSegment->setSelectedSegmentIndex(1);
    driver->settle();
    TapCell(0, 0);  // episode 30
    TapCell(0, 1);  // episode 31
    ui::View* cell = page->downloadGridView->cellForRow(0, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->viewWithTag(Page::kCheckMark)->isHidden());
    // The cell shows the 1-based label, so index 30 reads 31. A cell without this view compares as
    // an empty string, and the test fails instead of dereferencing null.
    EXPECT_EQ(cell->viewWithTag(Page::kMainText) ? dynamic_cast<ui::Label*>(cell->viewWithTag(Page::kMainText))->text().utf8()
                                                 : "",
              "31");
    EXPECT_FALSE(Snapshot("local_add_episodes").empty());
    // Earlier calls are dropped so that the checks below see only what the start button sent.
    centre->clearCalls();
    ASSERT_TRUE(driver->tapText("开始下载(3)"));
    driver->settle();
    const std::vector<Value> requests = centre->callsOf("reqDownloadMovieEpisode:");
    ASSERT_EQ(requests.size(), 3u);
    std::vector<int> indexes;
    for (const Value& r : requests) indexes.push_back(r.at(1).int_value());
    // Requests go out in index order, and the refusal of 30 does not stop 31 from being asked for.
    EXPECT_EQ(indexes, (std::vector<int>{2, 30, 31}));
    // In order: series id, episode index, series name, episode title, its empty brief and the
    // addresses of the chosen definition, followed by two fixed values.
    EXPECT_EQ(requests[1], Value::array({Value(kMovie), Value(30), Value("仙剑奇侠传"), Value("第31集"), Value(""),
                                         Value::array({Value("http://127.0.0.1/30/3")}), Value(true), Value(2)}));
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "下载失败！");
    // One refusal is enough for the failure alert, yet the ticks are cleared for all three
    // episodes and the count leaves the button.
    EXPECT_TRUE(page->selectedEpisodes().empty());
    EXPECT_EQ(StartTitle(), "开始下载");
    EXPECT_EQ(page->view().superview().get(), &parent->view()) << "the panel stays until 0.4 s have passed";
    // Moving the virtual clock by the page's own delay fires the close, without any real waiting.
    driver->advance(Page::kCloseDelay);
    EXPECT_EQ(page->view().superview(), nullptr) << "the panel is gone";
    EXPECT_EQ(parent->heard.back(), "finishDownloadEpisode:");
}

// On the sample service ------------------------------------------------------------------------

const ModuleCenterEntry kDetailAndLocal[] = {{MODULE_DETAIL, MakeModuleFactory<CDetail>, nullptr},
                                             {MODULE_LOCAL, MakeModuleFactory<CLocal>, nullptr}};
// The 2 is the number of rows in kDetailAndLocal and has to change along with them.
const ModuleCenterTable kDetailAndLocalTable = {kDetailAndLocal, 2, nullptr};

// The page over the real detail and local modules and the sample service's
// series 120 (three episodes at 流畅 and 标清, the third at 流畅 only), under
// the library's series level.
class LocalEpisodesOnTheService : public detail_page_test::DetailPageOnTheService {
protected:
    const ModuleCenterTable& Modules() const override { return kDetailAndLocalTable; }
    void SetUp() override {
        DetailPageOnTheService::SetUp();
        registerLocalEpisodePage();
        // Both folders are made before the local module is loaded, so that they exist when it
        // starts. Folders already there are no error.
        std::filesystem::create_directories(std::string(CQNLogicKits::getConfigDir()) + "RWWifi/");
        std::filesystem::create_directories(CQNLogicKits::getCacheDir());
        ASSERT_TRUE(qn_loadLogicModule(MODULE_LOCAL));
        level = std::make_shared<SeriesLevel>();
        // Presented without animation, the level is on screen at once and its add button can be
        // tapped.
        host->presentViewController(level, false);
        driver->settle();
    }
    void TearDown() override {
        // The page is released while the real modules still run, because it ends its detail
        // session as it goes.
        adding.reset();
        level.reset();
        DetailPageOnTheService::TearDown();
    }
    // A page for the series with its panel opened from the header's add button.
    Page& OpenPanel() {
        MovieData movie;
        movie.movieId = 120;
        movie.movieType = 2;
        movie.name = fnd::UString("熊猫一家续集");
        adding = std::dynamic_pointer_cast<Page>(makePageOfClass("LocalEpisodeViewController"));
        EXPECT_NE(adding, nullptr);
        if (!adding) return *adding;
        adding->perform("initWithMovieData:", Value(MovieData::movieDataCopy(&movie)));
        adding->perform("setParent:", Value(fnd::Ref(level)));
        adding->perform("reqDetailEpisodes");
        // The reply comes from a real request here, so the test waits for the header to appear,
        // where the scripted tests send the reply themselves.
        Until([&] { return adding->headerView() != nullptr; });
        EXPECT_EQ(adding->episodesCount(), 3u);
        level->view().addSubview(adding->headerView());
        EXPECT_TRUE(driver->tapText("添加剧集"));
        driver->settle();
        EXPECT_NE(adding->downloadView(), nullptr);
        return *adding;
    }
    std::vector<std::string> Definitions() const {
        std::vector<std::string> out;
        for (const auto& s : adding->definitionSegment->segments())
            out.push_back(s->titleForState(ui::ControlStateNormal).value_or(fnd::UString()).utf8());
        return out;
    }
    // A missing cell counts as unmarked, so a false result alone does not prove that the cell is
    // there. In the first row the column equals the episode index.
    bool Marked(int column) {
        ui::View* cell = adding->downloadGridView->cellForRow(0, column);
        return cell && !cell->viewWithTag(Page::kDownloadedMark)->isHidden();
    }

    std::shared_ptr<SeriesLevel> level;
    std::shared_ptr<Page> adding;
};

TEST_F(LocalEpisodesOnTheService, ATickedEpisodeBecomesALibraryTaskAndKeepsItsMark) {
    // The reference points at the page held in adding. The second OpenPanel() below replaces that
    // page, so first must not be used after it.
    Page& first = OpenPanel();
    ASSERT_NE(first.downloadView(), nullptr);
    EXPECT_EQ(Definitions(), (std::vector<std::string>{"标清", "流畅"}));
    EXPECT_FALSE(Marked(0));
    first.gridViewDidSelectCellAtRowColumn(*first.downloadGridView, 0, 0);
    driver->settle();
    ASSERT_EQ(first.selectedEpisodes().size(), 1u);
    ASSERT_TRUE(driver->tapText("开始下载(1)"));
    // The checks that follow need the panel still up with its message; it closes at the clock
    // advance further down.
    driver->runPosted();
    driver->runPosted();
    EXPECT_EQ(ShownAlert(), nullptr);
    EXPECT_TRUE(ShowsText(first.view(), "添加任务成功！"));
    // The local module is asked directly, past the page: the task exists for index 0 and not for
    // its neighbour, index 1.
    EXPECT_TRUE(qn_protoCallGet("getVODMovieDownloadInfo:", Value::array({Value(120), Value(0)})).at(0).bool_value())
        << "the library holds the episode's task";
    EXPECT_FALSE(qn_protoCallGet("getVODMovieDownloadInfo:", Value::array({Value(120), Value(1)})).at(0).bool_value());
    // The mark appears in the panel that is still open, without the page being made again.
    EXPECT_TRUE(Marked(0));
    driver->advance(Page::kCloseDelay);
    EXPECT_EQ(first.view().superview(), nullptr) << "the panel closed";
    EXPECT_EQ(level->heard.back(), "finishDownloadEpisode:");

    // A later page of the series shows the episode downloaded, and a tap leaves it unticked.
    Page& again = OpenPanel();
    ASSERT_NE(again.downloadView(), nullptr);
    // This page is new and took no part in the download, so the mark comes from what the local
    // module holds and not from the page's own state.
    EXPECT_TRUE(Marked(0));
    EXPECT_FALSE(Marked(1));
    again.gridViewDidSelectCellAtRowColumn(*again.downloadGridView, 0, 0);
    driver->settle();
    EXPECT_TRUE(again.selectedEpisodes().empty());
}

}  // namespace
