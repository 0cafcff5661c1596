// The definition and subtitle pickers on the screens' harness, the screen
// landscape 480 x 320, their delegate a recording player screen: the level
// rows the flags give and the content view shown for them, the current
// level closing and another asking for its level, the title colours, the
// view placed by the delegate's view, the pad's layouts; the subtitle rows'
// colours by selection, the selection moved once, taps on rows and around
// the list; snapshots for people.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PlayerComponent/VistelSubtileViewController.h"
#include "PlayerComponent/VistelVideoTypeViewController.h"
#include "host/device_info.h"
#include "host/foundation/resources.h"
#include "host/ui/controls.h"
#include "host/ui/label.h"
#include "iVistelUI/support/landscape_screen.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

using ui::Point;
using ui::Rect;
using Log = std::vector<std::string>;

// The player screen's side: a controller whose class answers both operations.
class PlayerScreen : public fnd::Subclass<PlayerScreen, ui::ViewController>, public VistelTableViewDelegate {
public:
    // The function-local static is built on the first call and shared afterwards. The two
    // registered handlers are empty: registering the names is what makes the class answer them,
    // while the log is written by the virtual overrides below.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<PlayerScreen, ui::ViewController>("PlayerScreen", [](auto& ops) {
            ops.def("tableView:selectRow:", [](PlayerScreen&) {});
            ops.def("tableViewControllerDidDismissPopover:", [](PlayerScreen&) {});
        });
        return cls;
    }
    // The number is whatever the picker reports: a level from the level picker, a row from the
    // subtitle picker.
    void tableViewSelectRow(ui::ViewController&, int value) override { log.push_back("select " + std::to_string(value)); }
    void tableViewControllerDidDismissPopover(ui::ViewController&) override { log.push_back("dismiss"); }
    Log log;
};

// One whose class answers neither: its overrides are never called.
class DeafScreen : public fnd::Subclass<DeafScreen, ui::ViewController>, public VistelTableViewDelegate {
public:
    // Made without any operations, so the picker finds nothing to call although the overrides
    // exist and would log.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<DeafScreen, ui::ViewController>("DeafScreen");
        return cls;
    }
    void tableViewSelectRow(ui::ViewController&, int value) override { log.push_back("select " + std::to_string(value)); }
    void tableViewControllerDidDismissPopover(ui::ViewController&) override { log.push_back("dismiss"); }
    Log log;
};

// The components run from 0 to 1 here, so green is written as 194 / 255; the grey below goes
// through rgba255, which takes 0 to 255.
const ui::Color kBlue = ui::Color::rgba(0, 194 / 255.f, 1);
const ui::Color kDarkGrey = ui::Color::rgba255(66, 66, 66);

// Owns the player screen and the picker under test. OpenLevels and OpenSubtitles each put a new
// picker into the screen's view and let the driver settle, so a test starts from a picker that is
// laid out and ready for taps.
class PlayerPickersTest : public screen_test::ScreenTest {
protected:
    void SetUp() override {
        // The resource directory is set and the named pictures dropped before the harness starts,
        // so layouts and pictures come from this directory and not from what an earlier test had
        // cached.
        fnd::ResourceBundle::set_main(QN_RESOURCES_DIR);
        ui::Image::clear_named_cache();
        ScreenTest::SetUp();
        screen = std::make_shared<PlayerScreen>();
        // The pickers are added to this view, so it must fill the window for taps at window points
        // to reach them.
        screen->view().setFrame(window().bounds());
        screen->view().setBackgroundColor(ui::Color::rgba255(10, 12, 16));
        window().addSubview(screen->viewRef());
    }
    void TearDown() override {
        // The pickers go before the harness is taken down, while the window and driver they worked
        // with are still there.
        levels.reset();
        subtitles.reset();
        ScreenTest::TearDown();
    }

    // The caller's order: frame, delegate, flags, level, then the view into the screen's.
    VistelVideoTypeViewController& OpenLevels(std::vector<unsigned> flags, unsigned current,
                                              std::shared_ptr<VistelTableViewDelegate> d = nullptr) {
        // This lets go of the fixture's previous picker, so a reference returned by an earlier
        // call must not be used after the next one. The old view is not removed here; a test that
        // opens several in turn removes it or has it closed first.
        levels = VistelVideoTypeViewController::init();
        levels->setLevelButtonFrame(Rect(380, 280, 50, 30));
        // Without a delegate of its own a test gets the recording screen, whose log it can then
        // read.
        levels->setDelegate(d ? d : screen);
        // The flags run from the highest level to the lowest: the first stands for level 4 and the
        // last for level 1. {1, 0, 1, 0} therefore gives rows for levels 4 and 2.
        levels->setMovieLevelsArray(std::move(flags));
        levels->setMovieLevel(current);
        screen->view().addSubview(levels->viewRef());
        driver->settle();
        return *levels;
    }
    // The titles and their colours of a level table's rows, top down.
    static std::vector<std::pair<std::string, ui::Color>> Rows(ui::TableView& table) {
        std::vector<std::pair<std::string, ui::Color>> out;
        for (int r = 0; r < table.numberOfRowsInSection(0); ++r) {
            ui::TableViewCell* cell = table.cellForRowAtIndexPath({0, r});
            ui::Button* button = cell ? vistel_pickerRowButton(*cell) : nullptr;
            // A row without a cell or button is entered as "?" in clear, so the result keeps one
            // entry per row and a comparison fails at that row instead of crashing.
            if (!button) {
                out.emplace_back("?", ui::Color::clear());
                continue;
            }
            out.emplace_back(button->titleForState(ui::ControlStateNormal).value_or(fnd::UString()).utf8(),
                             button->titleColorForState(ui::ControlStateNormal).value_or(ui::Color::clear()));
        }
        return out;
    }
    // The caller's order: nib, delegate, view, tracks, selection, then into the screen's view.
    VistelSubtileViewController& OpenSubtitles(int selected, std::shared_ptr<VistelTableViewDelegate> d = nullptr) {
        // A new picker replaces the previous one here as well, with the same limit on references
        // returned earlier.
        subtitles = VistelSubtileViewController::initWithNibName("VistelSubtitleView");
        subtitles->setDelegate(d ? d : screen);
        subtitles->view().setFrame(window().bounds());
        subtitles->setSubtitlesArray({fnd::UString("中文"), fnd::UString("English"), fnd::UString("中英双语"),
                                      fnd::UString("关闭字幕")});
        // A value of -1 stands for no selection; otherwise it is a row counted from 0.
        subtitles->setSelectIndex(selected);
        screen->view().addSubview(subtitles->viewRef());
        driver->settle();
        return *subtitles;
    }
    // Taps the row's button in the table shown for the picker's rows.
    void TapLevelRow(int row) {
        // The picker has one table for each possible row count, so the count chooses the table:
        // three rows are shown in tableView(3). The ASSERTs below return from this helper only,
        // and the calling test goes on after it.
        ui::TableView* table = levels->tableView(int(levels->levelDatasArray().size()));
        ASSERT_NE(nullptr, table);
        ui::TableViewCell* cell = table->cellForRowAtIndexPath({0, row});
        ASSERT_NE(nullptr, cell);
        ui::Button* button = vistel_pickerRowButton(*cell);
        ASSERT_NE(nullptr, button);
        // The button's centre is converted to window coordinates, where the driver taps, so the
        // touch has to find the button the way a finger would.
        driver->tap(button->convertPointToView(Point{button->bounds().mid_x(), button->bounds().mid_y()}, nullptr));
        driver->settle();
    }
    // Rows without a cell are skipped, so a missing cell makes the list shorter and a comparison
    // with the full list fails.
    static std::vector<ui::Color> Colours(ui::TableView& table) {
        std::vector<ui::Color> out;
        for (int r = 0; r < table.numberOfRowsInSection(0); ++r)
            if (ui::TableViewCell* cell = table.cellForRowAtIndexPath({0, r})) out.push_back(cell->textLabel().textColor());
        return out;
    }

    // Declared first among the members, it outlasts the screen and both pickers when the fixture
    // is destroyed.
    screen_test::LandscapeScreen landscape{480, 300};  // the application frame under the status bar: a 480 x 320 screen
    std::shared_ptr<PlayerScreen> screen;
    std::shared_ptr<VistelVideoTypeViewController> levels;
    std::shared_ptr<VistelSubtileViewController> subtitles;
};

// Level picker

TEST_F(PlayerPickersTest, TheLevelFlagsGiveTheRowsAndTheContentViewShown) {
    // One expected row: its title and the level it asks for.
    struct Row {
        const char* name;
        int level;
    };
    // The flags given and the rows expected, top down, highest level first.
    struct Case {
        std::vector<unsigned> flags;
        std::vector<Row> rows;
    };
    // In the last case 256 has a low byte of 0, so level 4 is off, and 257 has a low byte of 1, so
    // level 3 is on; one row is left.
    const Case cases[] = {
        {{0, 1, 1, 1}, {{"高清(720p)", 3}, {"标清(480p)", 2}, {"流畅(320p)", 1}}},
        {{1, 0, 1, 0}, {{"超清(1080p)", 4}, {"标清(480p)", 2}}},
        {{1, 1, 1, 1}, {{"超清(1080p)", 4}, {"高清(720p)", 3}, {"标清(480p)", 2}, {"流畅(320p)", 1}}},
        // A flag counts by its low byte only.
        {{256, 257, 0, 0}, {{"高清(720p)", 3}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.flags));
        VistelVideoTypeViewController& picker = OpenLevels(k.flags, 1);
        ASSERT_EQ(k.rows.size(), picker.levelDatasArray().size());
        for (size_t i = 0; i < k.rows.size(); ++i) {
            const MovieLevelData& row = *picker.levelDatasArray()[i];
            EXPECT_EQ(k.rows[i].name, row.name.utf8());
            EXPECT_EQ(k.rows[i].level, row.movieLevel);
            // The index is the position in the list and leaves no gaps: for {1, 0, 1, 0} level 2
            // has index 1, although its flag stands third.
            EXPECT_EQ(int(i), row.indexTableView);
            EXPECT_TRUE(row.available);
        }
        // Content view n is the one for n rows. With three rows only contentView(3) is visible,
        // yet all four tables report three rows, since they share the picker's data.
        for (int n = 1; n <= 4; ++n) {
            ASSERT_NE(nullptr, picker.contentView(n));
            EXPECT_EQ(n != int(k.rows.size()), picker.contentView(n)->isHidden()) << "content view " << n;
            EXPECT_EQ(int(k.rows.size()), picker.tableView(n)->numberOfRowsInSection(0));
            EXPECT_FALSE(picker.tableView(n)->isScrollEnabled());
        }
        // Taken out so that the next case's picker is alone in the screen's view.
        picker.view().removeFromSuperview();
    }
    // No level at all: every content view keeps the visibility it had.
    VistelVideoTypeViewController& none = OpenLevels({0, 0, 0, 0}, 1);
    EXPECT_TRUE(none.levelDatasArray().empty());
    // Nothing has hidden a view on this new picker yet, so all four are still visible.
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(none.contentView(n)->isHidden()) << n;
    // Only the number of entries counts here, not what they point to: two null entries bring up
    // content view 2.
    none.updateViewByArray({nullptr, nullptr});
    // There is no fifth content view, so five entries change nothing, and the loop below still
    // finds view 2 as the only visible one.
    none.updateViewByArray(std::vector<std::shared_ptr<MovieLevelData>>(5));
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(n != 2, none.contentView(n)->isHidden()) << n;
}

TEST_F(PlayerPickersTest, TheCurrentLevelClosesAndAnotherIsAskedForByItsLevel) {
    // Three flags are on and level 2 is current, so the rows are levels 3, 2, 1 in tableView(3)
    // and the current one is row 1.
    VistelVideoTypeViewController& picker = OpenLevels({0, 1, 1, 1}, 2);
    ui::TableView& table = *picker.tableView(3);
    // The current level in blue, the others white, in both states.
    const std::vector<std::pair<std::string, ui::Color>> rows = Rows(table);
    EXPECT_EQ((std::vector<std::pair<std::string, ui::Color>>{
                  {"高清(720p)", ui::Color::white()}, {"标清(480p)", kBlue}, {"流畅(320p)", ui::Color::white()}}),
              rows);
    // Reused cells (their buttons tagged with their rows by now) draw the same.
    table.reloadData();
    // The layout is forced now so that the cells are rebuilt before Rows asks for them.
    table.layoutIfNeeded();
    EXPECT_EQ(rows, Rows(table));
    ui::Button* current = vistel_pickerRowButton(*table.cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(nullptr, current);
    // The tag carries the row, not the level: the button of level 2 in row 1 has tag 1.
    EXPECT_EQ(1, current->tag());
    EXPECT_EQ(kBlue, current->titleColorForState(ui::ControlStateHighlighted));

    // Another row asks for its level (not its row) and the picker stays.
    TapLevelRow(0);
    // Row 0 holds level 3, so the report is 3 and not 0.
    EXPECT_EQ((Log{"select 3"}), screen->log);
    EXPECT_TRUE(picker.view().superview());
    // The current one only closes: the view goes before the delegate hears it.
    TapLevelRow(1);
    EXPECT_EQ((Log{"select 3", "dismiss"}), screen->log);
    // The controller itself is still held by the fixture, which is why it can be asked after its
    // view has gone.
    EXPECT_EQ(nullptr, picker.view().superview());
}

TEST_F(PlayerPickersTest, TheBackgroundClosesAndADeafDelegateHearsNothing) {
    VistelVideoTypeViewController& picker = OpenLevels({1, 1, 1, 1}, 4);
    // A point on the picker's background, clear of the level list.
    driver->tap(Point{100, 100});
    driver->settle();
    EXPECT_EQ((Log{"dismiss"}), screen->log);
    EXPECT_EQ(nullptr, picker.view().superview());

    auto deaf = std::make_shared<DeafScreen>();
    VistelVideoTypeViewController& quiet = OpenLevels({1, 1, 1, 1}, 4, deaf);
    // With all four levels on, row 3 is level 1, which is not current: the picker would only ask
    // for it, so with a deaf delegate nothing happens at all.
    TapLevelRow(3);
    EXPECT_TRUE(quiet.view().superview());
    // Row 0 is level 4, the current one. The picker takes its view away by itself and does not
    // need the delegate to answer for that.
    TapLevelRow(0);
    EXPECT_EQ(nullptr, quiet.view().superview());
    EXPECT_TRUE(deaf->log.empty());
}

TEST_F(PlayerPickersTest, TheViewIsPlacedByTheDelegatesViewOrKeepsItsLayoutsFrame) {
    screen->view().setFrame(Rect(0, 10, 480, 310));
    // The y of 10 and the size 480 x 310 are those of the screen's view. The x of -44 equals (480
    // - 568) / 2, where 568 is the width the layout has on its own, as the plain delegate below
    // shows.
    EXPECT_EQ(Rect(-44, 10, 480, 310), OpenLevels({1, 1, 1, 1}, 4).view().frame());
    // A delegate that is no controller has no view to go by.
    class Plain : public fnd::Subclass<Plain>, public VistelTableViewDelegate {
    public:
        // The class is not derived from ui::ViewController, so the picker can tell that there is
        // no view to ask for. Both operations keep the bodies the interface gives them.
        static const fnd::Class& class_info() {
            static const fnd::Class cls = fnd::Class::make<Plain>("PlainPickerDelegate");
            return cls;
        }
    };
    // Without a delegate's view the frame stays as loaded, 568 x 320, even though the screen is
    // 480 wide.
    EXPECT_EQ(Rect(0, 0, 568, 320), OpenLevels({1, 1, 1, 1}, 4, std::make_shared<Plain>()).view().frame());
    // The button's frame comes back exactly as OpenLevels gave it; placing the view does not
    // change it.
    EXPECT_EQ(Rect(380, 280, 50, 30), levels->levelButtonFrame());
    EXPECT_TRUE(levels->isIphoneDevice());
}

TEST_F(PlayerPickersTest, ThePadLoadsItsOwnLayoutsAndTheClassTablesRunByLevel) {
    // The real facts are copied and only the frame and the model are changed, so the other fields
    // stay plausible.
    host::DeviceInfo info = host::read_host_device_info();
    info.frame_width = 1024;
    info.frame_height = 768;
    // strncpy fills the rest of the copied range with zeros, so nothing of a longer model name is
    // left behind "iPad".
    std::strncpy(info.model, "iPad", sizeof info.model - 1);
    // The pad's facts hold from here until the nullptr call below, so the picker has to be made
    // and its layout loaded between the two.
    host::set_device_info(&info);
    auto pad = VistelVideoTypeViewController::init();
    pad->setMovieLevelsArray({1, 1, 0, 0});
    pad->setMovieLevel(4);
    EXPECT_FALSE(pad->isIphoneDevice());
    EXPECT_EQ("VistelVideoTypeViewController", pad->layoutName());
    EXPECT_EQ(Rect(0, 0, 1024, 768), pad->view().frame());
    // Levels 4 and 3 are on, which makes two rows and so the table of content view 2.
    ui::TableView& table = *pad->tableView(2);
    table.layoutIfNeeded();
    ASSERT_NE(nullptr, table.cellForRowAtIndexPath({0, 0}));
    EXPECT_EQ("MovieTypeTableCellView", table.cellForRowAtIndexPath({0, 0})->reuseIdentifier());
    host::set_device_info(nullptr);
    // With the host's own facts back, a new picker chooses the phone's layout again.
    EXPECT_EQ("VistelVideoTypeViewController_iPhone", VistelVideoTypeViewController::init()->layoutName());

    // These tables run from level 1 up, so level n is at n - 1. That is the reverse of the flags,
    // where the highest level comes first.
    const std::vector<std::string> titles{"流畅", "标清", "高清", "超清"};
    for (int level = 1; level <= 4; ++level)
        EXPECT_EQ(titles[size_t(level - 1)], VistelVideoTypeViewController::buttonTitles()[size_t(level - 1)].utf8());
    EXPECT_EQ((std::vector<std::string>{"movie_low_normal", "movie_standard_normal", "movie_high_normal",
                                        "movie_super_high_normal"}),
              VistelVideoTypeViewController::enableNormalImageNames());
    EXPECT_EQ((std::vector<std::string>{"movie_low_hover", "movie_standard_hover", "movie_high_hover",
                                        "movie_super_high_hover"}),
              VistelVideoTypeViewController::enableHighlightImageNames());
    EXPECT_EQ((std::vector<std::string>{"movie_low_no", "movie_standard_no", "movie_high_no", "movie_super_high_no"}),
              VistelVideoTypeViewController::disableImageNames());
    // The same name as the entry for level 2 in the list above.
    EXPECT_EQ("movie_standard_no", VistelVideoTypeViewController::disableStandardImageName());
    // Equal addresses show that the titles are one shared table returned by reference, not a list
    // built anew for each call.
    EXPECT_EQ(&VistelVideoTypeViewController::buttonTitles(), &VistelVideoTypeViewController::buttonTitles());
    // Every level image is drawn in both player bundles.
    for (const char* bundle : {"VistelPlayer_iPhone.bundle", "VistelPlayer.bundle"})
        for (const auto* names : {&VistelVideoTypeViewController::enableNormalImageNames(),
                                  &VistelVideoTypeViewController::enableHighlightImageNames(),
                                  &VistelVideoTypeViewController::disableImageNames()})
            for (const std::string& name : *names)
                EXPECT_TRUE(std::filesystem::exists(std::string(QN_RESOURCES_DIR) + "/" + bundle + "/" + name + ".png"))
                    << bundle << " " << name;
}

// Subtitle picker

TEST_F(PlayerPickersTest, SubtitleRowsAreGreyUntilOneIsSelectedThenBlueAndWhite) {
    VistelSubtileViewController& picker = OpenSubtitles(-1);
    ui::TableView& table = *picker.tableView();
    ASSERT_EQ(4, table.numberOfRowsInSection(0));
    // With no selection all four rows have the same grey, none of them white.
    EXPECT_EQ(std::vector<ui::Color>(4, kDarkGrey), Colours(table));
    EXPECT_EQ(ui::ScrollView::IndicatorStyle::white, table.indicatorStyle());
    ui::TableViewCell& cell = *table.cellForRowAtIndexPath({0, 1});
    EXPECT_EQ("English", cell.textLabel().text().utf8());
    EXPECT_EQ(ui::Font::system(14), cell.textLabel().font());
    EXPECT_EQ(2, cell.textLabel().numberOfLines());
    EXPECT_EQ(ui::TextAlignment::left, cell.textLabel().textAlignment());
    EXPECT_EQ(ui::TableViewCellSelectionStyle::none, cell.selectionStyle());
    EXPECT_EQ("SubtitleTableCellView", cell.reuseIdentifier());

    picker.setSelectIndex(2);
    EXPECT_EQ(ui::IndexPath({0, 2}), table.indexPathForSelectedRow());
    // The rows are rebuilt before their colours are read. A row's colour depends on two things:
    // whether anything is selected, which turns grey to white, and whether it is the selected row
    // itself, which is blue.
    table.reloadData();
    table.layoutIfNeeded();
    EXPECT_EQ((std::vector<ui::Color>{ui::Color::white(), ui::Color::white(), kBlue, ui::Color::white()}), Colours(table));
    // The same value changes nothing, not even a selection the table lost meanwhile.
    table.deselectRowAtIndexPath({0, 2}, false);
    picker.setSelectIndex(2);
    // The row stays unselected because the picker compares the new value with the one it holds,
    // not with the table's state.
    EXPECT_FALSE(table.indexPathForSelectedRow());
    picker.setSelectIndex(3);
    EXPECT_EQ(ui::IndexPath({0, 3}), table.indexPathForSelectedRow());
    // Going back to -1 takes the table's selection away as well.
    picker.setSelectIndex(-1);
    EXPECT_FALSE(table.indexPathForSelectedRow());
    EXPECT_EQ(unsigned(ui::InterfaceOrientationMaskPortrait), picker.supportedInterfaceOrientations());
}

TEST_F(PlayerPickersTest, SubtitleTapsReportTheRowAndAroundTheListAClose) {
    VistelSubtileViewController& picker = OpenSubtitles(1);
    ui::TableView& table = *picker.tableView();
    // The selected row reports too; the picker neither closes nor moves its mark.
    ASSERT_TRUE(driver->tapRow(table, {0, 1}));
    ASSERT_TRUE(driver->tapRow(table, {0, 3}));
    driver->settle();
    // A tap only reports. The mark stays on row 1 until the owner calls setSelectIndex.
    EXPECT_EQ(1, picker.selectIndex());
    EXPECT_TRUE(picker.view().superview());
    // A point outside the list but still on the picker's view.
    driver->tap(Point{100, 160});
    driver->settle();
    EXPECT_EQ((Log{"select 1", "select 3", "dismiss"}), screen->log);
    // Unlike the level picker, this one leaves its view in place after reporting the close; taking
    // it away is up to the owner.
    EXPECT_TRUE(picker.view().superview());

    auto deaf = std::make_shared<DeafScreen>();
    VistelSubtileViewController& quiet = OpenSubtitles(-1, deaf);
    ASSERT_TRUE(driver->tapRow(*quiet.tableView(), {0, 0}));
    driver->tap(Point{100, 160});
    driver->settle();
    // Both the row tap and the tap around the list found no operation to call, and the picker is
    // still shown.
    EXPECT_TRUE(deaf->log.empty());
    EXPECT_TRUE(quiet.view().superview());
}

TEST_F(PlayerPickersTest, Snapshots) {
    OpenLevels({1, 1, 1, 1}, 3);
    // The check is only that a snapshot came back; the picture itself is for the eye.
    EXPECT_FALSE(Snapshot("level_picker").empty());
    // Removed so that the level picker does not show in the second picture.
    levels->view().removeFromSuperview();
    VistelSubtileViewController& picker = OpenSubtitles(-1);
    picker.setSelectIndex(1);
    // Reloaded after the selection so that the picture has row 1 in blue and the others in white.
    picker.tableView()->reloadData();
    driver->settle();
    EXPECT_FALSE(Snapshot("subtitle_picker").empty());
}

}  // namespace
