// The episode and related-movie list on the screens' harness, its parent a
// recording panel and its download marks answered by the scripted centre:
// grid rows and slots, trailer badges and split titles, download alpha and
// disabled extras, the selection by style, grid taps and the select images,
// scrolling to the selected row, the pull zones' texts and the fallback
// that ends a load the parent does not page, related posters of the rows on
// screen only, download progress, and snapshots for people.
#include "PlayerComponent/VistelEpisodeViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PlayerComponent/VistelEpisodeCell.h"
#include "host/ui/controls.h"
#include "host/ui/label.h"
#include "iVistelUI/Common/VistelMovieData.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

using ui::Point;
using ui::Rect;

// The offsets in the tests below rest on the 400-point height. Twenty rows of 45 make 900 points
// of content, so the table scrolls no further than 900 - 400 = 500.
const Rect kListFrame(20, 40, 280, 400);

// A panel that answers every optional operation and writes what it hears.
class Panel : public fnd::Subclass<Panel>, public EpisodeViewDelegate {
public:
    // The operations registered here have empty bodies: they make the class answer to these names,
    // while the recording is done by the virtual overrides below. An operation taken out of this
    // list turns the panel into one that does not offer it, as QuietPanel shows.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Panel>("Panel", [](auto& ops) {
            for (const char* name : {"movieListCtrl:movieDidSelected:aIndex:", "movieListCtrlBackPreviousPage:",
                                     "movieListCtrlForwardNextPage:", "scrollViewDidScroll:"})
                ops.def(name, [](Panel&) {});
        });
        return cls;
    }
    std::vector<fnd::Ref> movieListCtrl(VistelEpisodeViewController&) override { return items; }
    // An index outside items, -1 included, gives null. The size is cast to int so that the
    // comparison with a negative index stays signed.
    fnd::Ref movieListCtrlAIndex(VistelEpisodeViewController&, int i) override {
        return i >= 0 && i < int(items.size()) ? items[i] : nullptr;
    }
    void movieListCtrlMovieDidSelected(VistelEpisodeViewController&, const fnd::Ref&, int i) override {
        log.push_back("selected " + std::to_string(i));
    }
    void onDownloadItemClick(int episode) override { log.push_back("download " + std::to_string(episode)); }
    // The related-movie style passes a movie id here, not a row: row 10 of the poster test is
    // heard as "poster 110". The episode variant below has its own prefix, so the two cannot be
    // mistaken for each other in the log.
    void reqRelativePoster(int id) override { log.push_back("poster " + std::to_string(id)); }
    void reqEpisodePoster(int i) override { log.push_back("episode poster " + std::to_string(i)); }
    void movieListCtrlBackPreviousPage(VistelEpisodeViewController&) override { log.push_back("previous page"); }
    void movieListCtrlForwardNextPage(VistelEpisodeViewController&) override { log.push_back("next page"); }

    // What the list shows. MakeList fills it before reloadData, because the list reads its rows
    // from the panel through movieListCtrl.
    std::vector<fnd::Ref> items;
    // Calls in the order they came. Tests compare the whole vector, so an extra, missing or
    // misplaced call fails as well as a wrong one.
    std::vector<std::string> log;
};

// One whose class lists none of them: it never pages nor hears a choice.
class QuietPanel : public fnd::Subclass<QuietPanel, Panel> {
public:
    // The overrides and the log are still inherited from Panel. A list that called them without
    // asking the class first would therefore leave entries in the log, and an empty log proves
    // that it asked.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<QuietPanel>("QuietPanel");
        return cls;
    }
};

// i counts from 0 while the texts count from 1: Episode(0) has the title "第1集", the text "片段1" and
// the label "1". Chapter 1 is a regular episode, 2 a trailer and 3 another extra. The null checks
// are needed because a std::string must not be built from a null pointer.
std::shared_ptr<VistelEpisodeData> Episode(int i, const char* lable = nullptr, int chapter = 1, const char* title = nullptr) {
    auto e = std::make_shared<VistelEpisodeData>();
    e->movieId = 7;
    e->episodeIndex = i;
    e->title = fnd::UString(title ? std::string(title) : "第" + std::to_string(i + 1) + "集");
    e->breif = fnd::UString("片段" + std::to_string(i + 1));
    e->lable = fnd::UString(lable ? std::string(lable) : std::to_string(i + 1));
    e->chapterType = chapter;
    return e;
}

std::vector<fnd::Ref> Episodes(int n) {
    std::vector<fnd::Ref> out;
    for (int i = 0; i < n; ++i) out.push_back(Episode(i));
    return out;
}

// Each test scripts the centre if it needs tasks, builds a list with MakeList and then looks at
// cells, offsets and the panel's log. The list draws from the panel and the centre, so what they
// answer must be set before the rows are laid out if it is to show in them.
class EpisodeListTest : public screen_test::ScreenTest {
protected:
    // Until a test scripts something else, the query gets an empty value, which the list reads as
    // an episode without a task.
    std::vector<std::pair<std::string, fnd::Value>> CentreTable() const override {
        return {{"getLocalMovieInfo:", fnd::Value()}};
    }
    void SetUp() override {
        // The bundle and the named-image cache are shared by the whole process. Both are set
        // before the base builds its screen, so that images are looked up in this folder and not
        // taken from what an earlier test left.
        fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
        ui::Image::clear_named_cache();
        ScreenTest::SetUp();
        // A dark panel over the shell, where the side panels put their lists.
        backdrop = std::make_shared<ui::View>(window().bounds());
        backdrop->setBackgroundColor(ui::Color::rgba255(24, 27, 33));
        window().addSubview(backdrop);
    }
    void TearDown() override {
        // The list goes while the window and the driver are still up. Left to the member's
        // destructor it would outlive the base's TearDown, since a fixture is destroyed after that
        // has run.
        list.reset();
        ScreenTest::TearDown();
    }
    // A list of that style over the panel's items, laid into the window.
    VistelEpisodeViewController& MakeList(int type, std::vector<fnd::Ref> items, bool download = false,
                                          std::shared_ptr<Panel> owner = nullptr) {
        // Without an owner each call makes a fresh panel, so the log starts empty even for the
        // second list of a test.
        panel = owner ? owner : std::make_shared<Panel>();
        panel->items = std::move(items);
        list = std::make_shared<VistelEpisodeViewController>();
        list->setParent(panel);
        // Style and download mode are set before view() is first asked for, and the data is loaded
        // once the view has its frame and its place in the window.
        list->setType(type);
        list->setIsDownload(download);
        list->view().setFrame(kListFrame);
        backdrop->addSubview(list->viewRef());
        list->reloadData();
        // Cells are there to be inspected only after this layout; GridRow and Row look at the rows
        // the table shows.
        driver->settle();
        // The reference is to the object held by list. The next MakeList replaces that object, so
        // a test that builds a second list goes on through list and not through its old reference.
        return *list;
    }
    // The cell of a four-slot row, item n being in row n / 4 and slot n % 4. Null when the row has
    // no cell on screen or the style uses the other cell class.
    VistelEpisodeCell1* GridRow(int row) {
        return dynamic_cast<VistelEpisodeCell1*>(list->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, row}));
    }
    VistelEpisodeCell2* Row(int row) {
        return dynamic_cast<VistelEpisodeCell2*>(list->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, row}));
    }
    // The download marks: episodes in the set have a task of that size.
    void AnswerDownloads(std::vector<int> episodes, uint64_t total = 100, uint64_t done = 40) {
        // The answer runs long after this function has returned, so it captures copies of the
        // episodes and sizes. The query is [5, movie, episode]; only the episode, at position 2,
        // is looked at. The reply holds the total third and the finished part fourth.
        centre->setAnswer("getLocalMovieInfo:", [=](const fnd::Value& p) {
            for (int e : episodes)
                if (p.at(2).int_value() == e)
                    return fnd::Value::array({fnd::Value("/p.jpg"), fnd::Value("片"), fnd::Value(total), fnd::Value(done)});
            return fnd::Value();
        });
    }
    // A zone without the tagged label gives "", so the comparison fails instead of the test
    // crashing. The end-of-list notices are labels themselves and are cast directly by the tests.
    std::string ZoneText(const std::shared_ptr<ui::View>& zone) {
        auto* label = dynamic_cast<ui::Label*>(zone->viewWithTag(VistelEpisodeViewController::kZoneLabelTag));
        return label ? label->text().utf8() : "";
    }

    std::shared_ptr<ui::View> backdrop;
    std::shared_ptr<Panel> panel;
    std::shared_ptr<VistelEpisodeViewController> list;
};

TEST_F(EpisodeListTest, NineItemsMakeThreeGridRowsTheLastWithOneSlot) {
    VistelEpisodeViewController& l = MakeList(VistelEpisodeTextOneLine, Episodes(9));
    ui::TableView& table = *l.tableView();
    // Four slots a row: nine items fill two rows and begin a third, which holds item 8 alone.
    ASSERT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_FLOAT_EQ(table.rectForRowAtIndexPath(ui::IndexPath{0, 0}).size.height, 55);
    EXPECT_EQ(ui::ScrollView::IndicatorStyle::white, table.indicatorStyle());  // over the dark player
    VistelEpisodeCell1* last = GridRow(2);
    ASSERT_NE(last, nullptr);
    // The cell's tag is its row and a button's tag is its item: row 2, slot 0 gives 2 * 4 + 0 = 8,
    // whose label is "9".
    EXPECT_EQ(last->tag(), 2);
    EXPECT_FALSE(last->titleLabels[0]->isHidden());
    EXPECT_EQ(last->titleLabels[0]->tag(), 8);
    EXPECT_EQ(last->titleLabels[0]->titleForState(ui::ControlStateNormal), fnd::UString("9"));
    for (int slot = 1; slot < 4; ++slot) {
        EXPECT_TRUE(last->titleLabels[slot]->isHidden()) << slot;
        EXPECT_TRUE(last->prevueViews[slot]->isHidden()) << slot;
    }
    // The one-item styles: one row an item, at their heights and texts.
    struct Case {
        int type;
        float height;
        const char* text;
    };
    // The two-line style joins title and short text with a space; the short-movie style shows the
    // title alone.
    for (const Case& c : {Case{VistelEpisodeTextTwoLine, 45, "第1集 片段1"}, Case{VistelEpisodeShortMovie, 36, "第1集"}}) {
        SCOPED_TRACE(c.type);
        MakeList(c.type, Episodes(9));
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 9);
        EXPECT_FLOAT_EQ(list->tableView()->rectForRowAtIndexPath(ui::IndexPath{0, 0}).size.height, c.height);
        ASSERT_NE(Row(0), nullptr);
        EXPECT_EQ(Row(0)->titleLabel->text().utf8(), c.text);
    }
}

TEST_F(EpisodeListTest, TrailerBadgesAndTheUnnumberedTrailersSplitTitle) {
    // Three cases side by side. A trailer labelled "0" has no number, so it shows its title,
    // broken after four characters, and no badge. A trailer labelled "5" shows the number with a
    // badge. A regular episode shows its number without one.
    MakeList(VistelEpisodePopupGrid, {Episode(0, "0", 2, "ABCDEFG"), Episode(1, "5", 2), Episode(2, "3", 1)});
    VistelEpisodeCell1* row = GridRow(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleLabels[0]->titleForState(ui::ControlStateNormal), fnd::UString("ABCD\nEFG"));
    EXPECT_TRUE(row->prevueViews[0]->isHidden());
    EXPECT_EQ(row->titleLabels[1]->titleForState(ui::ControlStateNormal), fnd::UString("5"));
    EXPECT_FALSE(row->prevueViews[1]->isHidden());
    EXPECT_TRUE(row->prevueViews[2]->isHidden());
    EXPECT_EQ(row->titleLabels[0]->titleLabel().numberOfLines(), 0);
    // The row's cell, reused further down, shows plain labels on one line again.
    std::vector<fnd::Ref> many = Episodes(80);
    many[0] = Episode(0, "0", 2, "ABCDEFG");
    MakeList(VistelEpisodePopupGrid, many);
    // The button's address serves as the identity of row 0's cell, to recognise the same cell when
    // another row uses it.
    ui::Button* split = GridRow(0)->titleLabels[0].get();
    list->tableView()->setContentOffset(Point{0, 600}, false);
    driver->settle();
    ASSERT_EQ(GridRow(0), nullptr);
    // The checks in the loop run only if the old cell turns up again. Without this flag the test
    // would pass unseen when no visible cell matched.
    bool reused = false;
    for (ui::TableViewCell* cell : list->tableView()->visibleCells()) {
        auto* grid = dynamic_cast<VistelEpisodeCell1*>(cell);
        if (grid && grid->titleLabels[0].get() == split) {
            reused = true;
            EXPECT_EQ(split->titleLabel().numberOfLines(), 1);
            // Slot 0 of row r holds item 4r, labelled 4r + 1: in row 12 that is item 48 with the
            // label "49".
            EXPECT_EQ(split->titleForState(ui::ControlStateNormal), fnd::UString(std::to_string(grid->tag() * 4 + 1)));
        }
    }
    EXPECT_TRUE(reused);
    struct Case {
        const char* in;
        const char* out;
    };
    // Exactly four characters get no break, and an empty label stays empty. Characters are
    // counted, not bytes: the Chinese sample takes three UTF-8 bytes a character and still breaks
    // after the fourth.
    for (const Case& c : {Case{"ABCD", "ABCD"}, Case{"预告片花絮", "预告片花\n絮"}, Case{"", ""}})
        EXPECT_EQ(VistelEpisodeViewController::formatLable(fnd::UString(c.in)), fnd::UString(c.out)) << c.in;
}

TEST_F(EpisodeListTest, DownloadModeMarksTasksAndDisablesExtras) {
    // Set before MakeList because the rows ask for their tasks while they are drawn. Episode index
    // 1, the second row, is the one with a task.
    AnswerDownloads({1});
    MakeList(VistelEpisodeTextTwoLine, Episodes(3), true);
    EXPECT_FLOAT_EQ(Row(0)->titleLabel->textColor().alpha, 1.0f);
    EXPECT_FLOAT_EQ(Row(1)->titleLabel->textColor().alpha, 0.2f);
    // Asked of the local library as VOD episode downloads: [5, movie, episode].
    std::vector<fnd::Value> asked = centre->callsOf("getLocalMovieInfo:");
    ASSERT_FALSE(asked.empty());
    // The first query comes from the first row, hence episode 0; movie 7 is the id Episode gives.
    EXPECT_EQ(asked.front(), fnd::Value::array({fnd::Value(5), fnd::Value(7), fnd::Value(0)}));

    // The centre still answers for episode 1. The grid marks a task by the button's selected
    // state, where the row style dims the text.
    MakeList(VistelEpisodeTextOneLine, {Episode(0), Episode(1), Episode(2, "花絮", 3)}, true);
    VistelEpisodeCell1* row = GridRow(0);
    EXPECT_FALSE(row->titleLabels[0]->isSelected());
    EXPECT_TRUE(row->titleLabels[1]->isSelected());  // marked: it has a task
    EXPECT_TRUE(row->titleLabels[0]->isEnabled());
    EXPECT_FALSE(row->titleLabels[2]->isEnabled());  // only regular episodes download
    driver->tapText("2");
    // The label "2" belongs to index 1. In download mode a tap goes to onDownloadItemClick and no
    // "selected" entry appears, even for an episode that already has a task.
    EXPECT_EQ(panel->log, std::vector<std::string>{"download 1"});
}

TEST_F(EpisodeListTest, DownloadProgressIsZeroWithoutAnAnswerOrATotal) {
    VistelEpisodeViewController& l = MakeList(VistelEpisodeTextTwoLine, Episodes(2));
    EXPECT_FLOAT_EQ(l.getDownloadProgressWithMovieId(7, 0, 5), 0);
    AnswerDownloads({0}, 200, 50);
    // 50 of 200 is 0.25. The list was built before this answer was set, so the progress is asked
    // for at each call and not remembered from the drawing.
    EXPECT_FLOAT_EQ(l.getDownloadProgressWithMovieId(7, 0, 5), 0.25f);
    EXPECT_TRUE(l.hasDownloadTaskWithMovieId(7, 0, 5));
    // A task whose total is not known yet must give 0 and not a division by zero.
    AnswerDownloads({0}, 0, 50);
    EXPECT_FLOAT_EQ(l.getDownloadProgressWithMovieId(7, 0, 5), 0);
}

TEST_F(EpisodeListTest, SetSelectIndexInTheOneItemStyles) {
    VistelEpisodeViewController& l = MakeList(VistelEpisodeTextTwoLine, Episodes(20));
    ui::TableView& table = *l.tableView();
    struct Step {
        int index;
        std::optional<ui::IndexPath> selected;
        float offset;
    };
    // From none: selected scrolled to the top (as far as the content goes,
    // 900 - 400); one on screen: no scrolling; the same again: nothing; -1:
    // only the old one deselected.
    const Step steps[] = {{12, ui::IndexPath{0, 12}, 500}, {14, ui::IndexPath{0, 14}, 500},
                          {14, ui::IndexPath{0, 14}, 500}, {-1, std::nullopt, 500}};
    // The steps build on each other. Row 12 starts at 540 and is capped at 500; from there rows 11
    // to 19 are in sight, so going to row 14 moves nothing.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.index);
        l.setSelectIndex(s.index);
        driver->settle();
        EXPECT_EQ(l.selectIndex(), s.index);
        EXPECT_EQ(table.indexPathForSelectedRow(), s.selected);
        EXPECT_FLOAT_EQ(table.contentOffset().y, s.offset);
    }
    // The colour follows the index.
    l.setSelectIndex(13);
    driver->settle();
    // Row 14 was selected two steps earlier and must be back in the plain colour; a row that kept
    // its old colour would show two selections.
    EXPECT_EQ(Row(13)->titleLabel->textColor(), ui::Color::rgba255(0x2c, 0xa1, 0xf1));
    EXPECT_EQ(Row(14)->titleLabel->textColor(), ui::Color::rgba255(0xb9, 0xba, 0xba));
    // Before the view exists the index is kept and drawn when it loads.
    auto early = std::make_shared<VistelEpisodeViewController>();
    early->setParent(panel);
    early->setType(VistelEpisodeTextTwoLine);
    early->setSelectIndex(3);
    EXPECT_EQ(early->selectIndex(), 3);
    // The view is loaded by now although the test has not called view() itself, so the index was
    // set before there was a frame or a window.
    EXPECT_TRUE(early->isViewLoaded());
    early->view().setFrame(kListFrame);
    backdrop->addSubview(early->viewRef());
    driver->settle();
    auto* row = dynamic_cast<VistelEpisodeCell2*>(early->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, 3}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleLabel->textColor(), ui::Color::rgba255(0x2c, 0xa1, 0xf1));
}

TEST_F(EpisodeListTest, GridTapsSelectAndMoveTheHoverImage) {
    VistelEpisodeViewController& l = MakeList(VistelEpisodePopupGrid, Episodes(14));
    ASSERT_TRUE(l.imageSelectHover() && l.imageSelectNormal());
    l.setSelectIndex(5);
    driver->settle();
    EXPECT_TRUE(GridRow(1)->titleLabels[1]->isHighlighted());  // playing
    ASSERT_TRUE(driver->tapText("11"));
    driver->settle();
    // The earlier setSelectIndex(5) left no entry: the panel hears of taps, not of selections made
    // by code.
    EXPECT_EQ(panel->log, std::vector<std::string>{"selected 10"});
    EXPECT_EQ(l.selectIndex(), 10);
    // The selected item has the hover picture, every other the normal one.
    for (int c : {5, 9, 10, 11}) {
        // Item 5 is the selection just left, 9 and 11 are the neighbours of the new one in row 2.
        // Moving the hover picture has to restore the old button as well as change the new one.
        ui::Button& b = *GridRow(c / 4)->titleLabels[c % 4];
        EXPECT_EQ(b.backgroundImageForState(ui::ControlStateNormal), c == 10 ? l.imageSelectHover() : l.imageSelectNormal()) << c;
    }
    EXPECT_TRUE(GridRow(2)->titleLabels[2]->isHighlighted());
    EXPECT_FALSE(GridRow(1)->titleLabels[1]->isHighlighted());
    // A type without select images has none.
    l.setType(VistelEpisodeTextOneLine);
    EXPECT_FALSE(l.imageSelectHover());
}

TEST_F(EpisodeListTest, ScrollsToSelectRowPutsTheRowInTheMiddle) {
    VistelEpisodeViewController& l = MakeList(VistelEpisodeTextOneLine, Episodes(60));
    // At this height half the table is 50 points, and its 15 rows make 825 points of content, so
    // neither target below is cut off by the end of the content.
    l.view().setFrame(Rect(20, 40, 280, 100));
    driver->settle();
    l.setSelectIndex(9);
    l.scrollsToSelectRow();
    driver->settle();
    // Row 2 (items 8-11) in the middle: its centre 137.5 at the table's half height.
    EXPECT_FLOAT_EQ(l.tableView()->contentOffset().y, 2 * 55 + 27.5f - 50);
    // Item 40 is in row 10, whose centre is at 577.5; less 50 gives 527.5.
    l.setSelectIndex(40);
    l.scrollsToSelectRow();
    driver->settle();
    EXPECT_FLOAT_EQ(l.tableView()->contentOffset().y, 10 * 55 + 27.5f - 50);
    l.resetSelectIndex();
    l.scrollsToSelectRow();  // none selected: stays
    EXPECT_FLOAT_EQ(l.tableView()->contentOffset().y, 10 * 55 + 27.5f - 50);
}

TEST_F(EpisodeListTest, ScrollingHelpersBringTheSelectionIntoSight) {
    VistelEpisodeViewController& l = MakeList(VistelEpisodeTextTwoLine, Episodes(20));
    ui::TableView& table = *l.tableView();
    // Selecting row 15 has already scrolled the table, so the return to the top below is a real
    // move.
    l.setSelectIndex(15);
    l.scrollViewToTop(false);
    EXPECT_FLOAT_EQ(table.contentOffset().y, 0);
    EXPECT_FLOAT_EQ(l.lastOffy(), 0);
    l.letSelectRowVisible();  // row 15 is off screen: it comes to the top, as far as the content goes
    EXPECT_FLOAT_EQ(table.contentOffset().y, 500);
    table.setContentOffset(Point{0, 300}, false);
    // At 300 the table shows 300 to 700, and row 15 spans 675 to 720. A row that is partly in
    // sight counts as visible and is not scrolled.
    l.letSelectRowVisible();  // on screen now: stays
    EXPECT_FLOAT_EQ(table.contentOffset().y, 300);
    l.scrollsToTop();
    EXPECT_FLOAT_EQ(table.contentOffset().y, 0);
    l.setSelectIndex(-1);
    table.setContentOffset(Point{0, 300}, false);
    l.letSelectRowVisible();  // nothing selected: nothing
    EXPECT_FLOAT_EQ(table.contentOffset().y, 300);
}

TEST_F(EpisodeListTest, AViewMadeAgainGetsItsZonesAndSelectionBack) {
    VistelEpisodeViewController& l = MakeList(VistelEpisodeTextTwoLine, Episodes(20));
    l.setRefreshFooterEnabled(true);
    l.setSelectIndex(3);
    driver->settle();
    // Taken out of the window first, the view is given up at the memory warning while the
    // controller and its settings live on. The next viewRef() builds a new view from them.
    l.view().removeFromSuperview();
    driver->memoryWarning();
    ASSERT_FALSE(l.isViewLoaded());
    backdrop->addSubview(l.viewRef());
    l.view().setFrame(kListFrame);
    driver->settle();
    // Fetched only now, because the earlier table went with the old view.
    VistelRefreshTableView& table = *l.tableView();
    EXPECT_TRUE(table.refreshFooterEnabled());
    ASSERT_TRUE(table.refreshFooter());
    EXPECT_NE(table.refreshFooter()->viewWithTag(VistelEpisodeViewController::kZoneLabelTag), nullptr);
    // The header was never enabled, so its place is taken by the notice, a label itself.
    auto* notice = dynamic_cast<ui::Label*>(table.refreshHeader().get());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text().utf8(), "已经是第一页...");
    EXPECT_EQ(table.indexPathForSelectedRow(), (ui::IndexPath{0, 3}));
}

TEST_F(EpisodeListTest, PullZonesShowTheirTextsAndAskForPages) {
    VistelEpisodeViewController& l = MakeList(VistelEpisodeTextTwoLine, Episodes(12));
    l.setRefreshHeaderEnabled(true);
    l.setRefreshFooterEnabled(false);
    VistelRefreshTableView& table = *l.tableView();
    // An enabled zone means there is a page on that side: header on is not the first page, footer
    // off is the last.
    EXPECT_FALSE(l.firstPage());
    EXPECT_TRUE(l.lastPage());
    auto* notice = dynamic_cast<ui::Label*>(table.refreshFooter().get());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text().utf8(), "已经是最后一页...");
    EXPECT_FLOAT_EQ(notice->frame().size.height, 100);
    std::shared_ptr<ui::View> header = table.refreshHeader();
    EXPECT_TRUE(header->viewWithTag(VistelEpisodeViewController::kZoneSpinnerTag)->isHidden());
    struct Step {
        float y;
        const char* text;
    };
    // The release point lies between 20 and 70 points of pull. Going from -70 back to -20 also
    // shows that the text returns to its first form when the pull slackens.
    for (const Step& s : {Step{-70, "释放加载上一页"}, Step{-20, "下拉返回上一页"}}) {
        table.setContentOffset(Point{0, s.y}, false);
        EXPECT_EQ(ZoneText(header), s.text) << s.y;
    }
    table.setContentOffset(Point{0, -70}, false);
    // Setting the offset is not a drag, so the end of one is reported by hand; false says that no
    // deceleration follows.
    table.scrollViewDidEndDragging(table, false);
    EXPECT_EQ(ZoneText(header), "正在加载上一页");
    EXPECT_TRUE(header->viewWithTag(VistelEpisodeViewController::kZoneArrowTag)->isHidden());
    auto* spinner = dynamic_cast<ui::ActivityIndicatorView*>(header->viewWithTag(VistelEpisodeViewController::kZoneSpinnerTag));
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(panel->log, std::vector<std::string>{"previous page"});
    EXPECT_TRUE(l.isLoading());
    // The panel's page is in: it stops the loading, and nothing else does.
    driver->advance(VistelEpisodeViewController::kLoadingFallback + 1);
    // This panel's class lists the paging operation, so the fallback does not apply and loading
    // goes on until stopLoading.
    EXPECT_TRUE(l.isLoading());
    l.stopLoading();
    EXPECT_FALSE(l.isLoading());
    EXPECT_EQ(ZoneText(header), "下拉返回上一页");
    EXPECT_FALSE(spinner->isAnimating());
}

TEST_F(EpisodeListTest, AParentThatDoesNotPageSeesTheZoneFallBackAfterTwoSeconds) {
    VistelEpisodeViewController& l = MakeList(VistelEpisodeTextTwoLine, Episodes(3), false, std::make_shared<QuietPanel>());
    l.setRefreshFooterEnabled(true);
    VistelRefreshTableView& table = *l.tableView();
    driver->dragScrollView(table, Point{0, 140});
    EXPECT_EQ(ZoneText(table.refreshFooter()), "正在加载下一页");
    const double started = driver->now();
    // Checked 0.05 s before the limit and then 0.05 s after it, which pins the fallback from both
    // sides.
    driver->advance(VistelEpisodeViewController::kLoadingFallback - 0.05);
    EXPECT_TRUE(l.isLoading());
    driver->advance(0.1);
    EXPECT_FALSE(l.isLoading());
    EXPECT_EQ(ZoneText(table.refreshFooter()), "上拉进入下一页");
    EXPECT_LT(driver->now() - started, VistelEpisodeViewController::kLoadingFallback + 0.1);
    EXPECT_TRUE(panel->log.empty());
    // Rows chosen are not reported to a panel that does not answer.
    driver->settle();
    ASSERT_TRUE(driver->tapRow(table, ui::IndexPath{0, 1}));
    driver->settle();
    // The list's own selection moves even though the choice is reported to nobody.
    EXPECT_EQ(l.selectIndex(), 1);
    EXPECT_TRUE(panel->log.empty());
}

TEST_F(EpisodeListTest, RelatedPostersAreAskedForTheRowsOnScreenOnly) {
    std::vector<fnd::Ref> movies;
    for (int i = 0; i < 30; ++i)
        movies.push_back(VistelMovieData::fromRelatedMovie(
            fnd::Value::array({fnd::Value(100 + i), fnd::Value("相关" + std::to_string(i)), fnd::Value(""),
                               fnd::Value(""), fnd::Value(8.5)})));
    VistelEpisodeViewController& l = MakeList(VistelEpisodeRelative, movies);
    EXPECT_EQ(Row(0)->titleLabel->text().utf8(), "相关0");
    // The log compared below has no entry for rows 0 to 8, shown at the start, nor for rows passed
    // on the way: posters are asked for where the scrolling ends.
    driver->dragScrollView(*l.tableView(), Point{0, 450});
    driver->settle();
    // At 450 in rows of 45 on a 400-point table: rows 10 to 18.
    std::vector<std::string> expected;
    // Row 18 spans 810 to 855 and the table ends at 850, so a row partly in sight is asked for
    // too.
    for (int i = 10; i < 19; ++i) expected.push_back("poster " + std::to_string(100 + i));
    EXPECT_EQ(panel->log, expected);
    // Not in the other styles.
    MakeList(VistelEpisodeTextTwoLine, Episodes(30));
    driver->dragScrollView(*list->tableView(), Point{0, 450});
    driver->settle();
    EXPECT_TRUE(panel->log.empty());
}

TEST_F(EpisodeListTest, Snapshots) {
    std::vector<fnd::Ref> items = Episodes(14);
    // A numbered trailer in the last slot used, so that the picture includes a badge.
    items[13] = Episode(13, "5", 2, "预告片");
    MakeList(VistelEpisodePopupGrid, items);
    list->setSelectIndex(5);
    driver->settle();
    // The check asks that a picture was made; its content is not compared.
    EXPECT_FALSE(Snapshot("episode_grid").empty());

    MakeList(VistelEpisodeTextTwoLine, Episodes(12));
    list->setSelectIndex(2);
    list->setRefreshHeaderEnabled(false);
    list->setRefreshFooterEnabled(true);
    driver->settle();
    VistelRefreshTableView& table = *list->tableView();
    EXPECT_EQ(dynamic_cast<ui::Label*>(table.refreshHeader().get())->text().utf8(), "已经是第一页...");
    // The finger holds the content pushed past the footer.
    ui::Rect r = table.convertRectToView(table.bounds(), nullptr);
    // The finger starts 20 points above the table's lower edge and ends 360 higher, still 20
    // points inside its upper edge. Twelve rows leave 140 points to scroll, so the rest of the way
    // pulls past the end.
    ui::TouchSet finger = driver->touchDown({Point{r.mid_x(), r.max_y() - 20}});
    for (float dy = 20; dy <= 360; dy += 20) {
        driver->touchMove(finger, {Point{r.mid_x(), r.max_y() - 20 - dy}});
        driver->advance(1.0 / 60);
    }
    // The finger is still down here: the zone offers to load but no page has been asked for.
    // Lifting it starts the loading.
    EXPECT_EQ(ZoneText(table.refreshFooter()), "释放加载下一页");
    EXPECT_FALSE(Snapshot("episode_rows_paging").empty());
    driver->touchUp(finger);
    driver->advance(0.15);
    // The panel records the request and never calls stopLoading, so the loading state holds while
    // the picture is taken.
    EXPECT_EQ(ZoneText(table.refreshFooter()), "正在加载下一页");
    EXPECT_FALSE(Snapshot("episode_rows_loading").empty());
    EXPECT_EQ(panel->log, std::vector<std::string>{"next page"});
}

}  // namespace
