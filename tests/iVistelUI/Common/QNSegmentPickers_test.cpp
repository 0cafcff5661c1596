// The segment pickers: the placeholder rows and their look (the player
// bundle's hover image, both bundle names), the list picker's selection and
// tap area, the table picker's selection kept for a delegate that does not
// answer, the More content's width and its reset.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PlayerComponent/Controller/NSBundle+Extension.h"
#include "common_views_fixture.h"
#include "host/device_info.h"
#include "host/ui/table_view.h"
#include "iVistelUI/Common/QNMoreSegmentedControl.h"
#include "iVistelUI/Common/QNSegmentPickers.h"

namespace common_views_test {
namespace {

// A delegate that answers both operations and writes them into a log.
class Picks : public fnd::Subclass<Picks>, public QNSegmentTableViewDelegate {
public:
    // The operation bodies are empty, so the log entries come from the virtual overrides below.
    // Registering the two names is what makes the class answer them.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Picks>("Picks", [](auto& ops) {
            ops.def("tableView:selectRow:", [](Picks&) {});
            ops.def("tableViewControllerDidDismissPopover:", [](Picks&) {});
        });
        return cls;
    }
    // The row goes into the entry as text, so a test can compare a whole sequence, order included,
    // with one Log literal.
    void tableViewSelectRow(ui::ViewController&, int row) override { log.push_back("select " + std::to_string(row)); }
    void tableViewControllerDidDismissPopover(ui::ViewController&) override { log.push_back("dismiss"); }
    Log log;
};

// One whose class answers neither: its overrides are never called.
class Deaf : public fnd::Subclass<Deaf>, public QNSegmentTableViewDelegate {
public:
    // Nothing is registered here although tableViewSelectRow is overridden. A picker that called
    // the override without asking the class first would raise the counter.
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Deaf>("Deaf");
        return cls;
    }
    void tableViewSelectRow(ui::ViewController&, int) override { ++calls; }
    int calls = 0;
};

class PickersTest : public CommonViewsTest {
protected:
    // Collects the visible cells only, so the result may be shorter than the number of rows in the
    // table.
    std::vector<std::string> shownTexts(ui::TableView& table) {
        std::vector<std::string> out;
        for (ui::TableViewCell* cell : table.visibleCells()) out.push_back(cell->textLabel().text().utf8());
        return out;
    }
    // Made anew for each test with the fixture, but shared by the cases within one test. A test
    // that loops must clear the log itself.
    std::shared_ptr<Picks> picks = std::make_shared<Picks>();
};

TEST_F(PickersTest, NewListsShowTenPlaceholderRowsInTheirColours) {
    auto table = QNSegmentTableViewController::initWithStyle(ui::TableViewStyle::plain);
    ui::setRootViewController(driver.window(), table);
    driver.settle();
    auto list = QNSegmentMoreViewController::initWithNibName("QNSegmentMoreViewController");
    // Called for its effect: the view has to be loaded before the list's table is used on the next
    // line.
    list->view();
    ui::TableView& listTable = *list->tableView();
    // The list is in no window here, so settling the driver does not lay it out. Without this call
    // its table may have no visible cells to read.
    listTable.layoutIfNeeded();
    EXPECT_EQ(ui::ScrollView::IndicatorStyle::white, listTable.indicatorStyle());
    struct Case {
        const char* name;
        ui::TableView* table;
        ui::Color colour;
    };
    const Case cases[] = {{"table picker", &table->tableView(), ui::Color::gray()},
                          {"list picker", &listTable, ui::Color::white()}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Neither picker was given any titles, so these ten rows are the placeholders.
        ASSERT_EQ(10, k.table->numberOfRowsInSection(0));
        std::vector<std::string> texts = shownTexts(*k.table);
        // Also guards front() below, which must not be called on an empty vector.
        ASSERT_GE(texts.size(), 6u);
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ("Subtile " + std::to_string(i), texts[i]);
        ui::TableViewCell& cell = *k.table->visibleCells().front();
        EXPECT_EQ(k.colour, cell.textLabel().textColor());
        EXPECT_EQ(ui::Font::system(14), cell.textLabel().font());
        EXPECT_EQ(2, cell.textLabel().numberOfLines());
        // The cast gives null both when there is no selected background and when it is some other
        // kind of view, and the assertion stops before the image is read.
        auto hover = std::dynamic_pointer_cast<ui::ImageView>(cell.selectedBackgroundView());
        ASSERT_TRUE(hover && hover->image());
        EXPECT_EQ(Size(200, 40), hover->image()->size());
    }
    EXPECT_EQ(unsigned(ui::InterfaceOrientationMaskLandscape), list->supportedInterfaceOrientations());
}

TEST_F(PickersTest, ThePlayerBundleIsNamedForTheDevice) {
    ASSERT_NE(nullptr, myResourcesBundle());
    EXPECT_NE(std::string::npos, myResourcesBundle()->directory().find("VistelPlayer_iPhone.bundle"));
    struct Case {
        const char* model;
        const char* bundle;
    };
    const Case cases[] = {{"iPad", "VistelPlayer"}, {"iPhone", "VistelPlayer_iPhone"}, {"iPod touch", "VistelPlayer_iPhone"}};
    for (const Case& k : cases) {
        // Each case starts from the host's own information and replaces only the model, so nothing
        // carries over from the case before.
        host::DeviceInfo info = host::read_host_device_info();
        // A name shorter than the field is padded with zeros, so nothing of a longer model name
        // stays behind "iPad".
        std::strncpy(info.model, k.model, sizeof info.model - 1);
        host::set_device_info(&info);
        EXPECT_STREQ(k.bundle, playerBundleName()) << k.model;
        EXPECT_FALSE(fnd::ResourceBundle::main().path_for(playerBundleName(), "bundle").empty());
    }
    // Withdraws the replaced device information, which would otherwise still say "iPod touch"
    // after this test. The loop uses EXPECT only, so a failed case still gets here.
    host::set_device_info(nullptr);
}

TEST_F(PickersTest, TheListPickerMovesItsSelectionAndTellsItsDelegate) {
    auto list = QNSegmentMoreViewController::initWithNibName("QNSegmentMoreViewController");
    list->setDelegate(picks);
    list->setSubtitlesArray({U("中文"), U("English"), U("日本語"), U("关闭字幕")});
    // Laid into the portrait window: the list's panel keeps to the right.
    list->view().setFrame(driver.window().bounds());
    driver.window().addSubview(list->viewRef());
    driver.settle();
    ui::TableView& table = *list->tableView();
    // Index 2 is row 2 of section 0, which holds the Japanese title.
    list->setSelectIndex(2);
    EXPECT_EQ(2, list->selectIndex());
    EXPECT_EQ(ui::IndexPath({0, 2}), table.indexPathForSelectedRow());
    // The same value changes nothing, not even a selection the table lost meanwhile.
    table.deselectRowAtIndexPath({0, 2}, false);
    list->setSelectIndex(2);
    EXPECT_FALSE(table.indexPathForSelectedRow());
    // Row 1 is selected first so that the -1 after it has a selection to clear; the table had lost
    // its own just before.
    list->setSelectIndex(1);
    list->setSelectIndex(-1);
    EXPECT_EQ(-1, list->selectIndex());
    EXPECT_FALSE(table.indexPathForSelectedRow());

    // A tapped row is told, the selection stays; the tap area closes.
    ASSERT_TRUE(driver.tapRow(table, {0, 3}));
    driver.settle();
    EXPECT_EQ(-1, list->selectIndex());
    // This point lies left of the list's panel, in the area that closes the picker.
    driver.tap(Point{100, 160});
    driver.settle();
    // The exact log also shows that the setSelectIndex calls above told the delegate nothing: only
    // the tap on row 3 and the closing tap are in it.
    EXPECT_EQ((Log{"select 3", "dismiss"}), picks->log);
}

TEST_F(PickersTest, TheTablePickerKeepsItsSelectionForADelegateThatDoesNotAnswer) {
    auto deaf = std::make_shared<Deaf>();
    struct Case {
        const char* name;
        QNSegmentTableViewDelegateRef delegate;
        int selected;
        Log heard;
    };
    // The pickers start at index 1 and row 3 is tapped. The index becomes 3 only where the
    // delegate answers; with a deaf delegate or none it stays 1.
    const Case cases[] = {{"answers", picks, 3, {"select 3"}},
                          {"does not answer", deaf, 1, {}},
                          {"none", {}, 1, {}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        picks->log.clear();
        auto table = QNSegmentTableViewController::initWithStyle(ui::TableViewStyle::plain);
        table->setMyDelegate(k.delegate);
        // Set before the picker is shown, so the row has to be selected in the table by the time
        // it appears.
        table->setSelectedIndex(1);
        ui::setRootViewController(driver.window(), table);
        driver.settle();
        EXPECT_EQ(ui::IndexPath({0, 1}), table->tableView().indexPathForSelectedRow());
        ASSERT_TRUE(driver.tapRow(table->tableView(), {0, 3}));
        driver.settle();
        EXPECT_EQ(k.selected, table->selectedIndex());
        EXPECT_EQ(k.heard, picks->log);
    }
    // Checked after the loop, so it covers the tap in every case.
    EXPECT_EQ(0, deaf->calls);
}

TEST_F(PickersTest, TheMoreContentFitsFewEntriesAndItsResetTellsNoOne) {
    auto parent = std::make_shared<QNMoreSegmentedControl>(Rect(0, 0, 320, 48));
    host->addSubview(parent);
    parent->setSegmentWidth(60);
    // The longest slice below takes segments 5 to 10, so the parent needs at least 11 of them.
    parent->setNumberOfSegments(11);
    for (int p = 0; p < 12; ++p) parent->setImage(nullptr, nullptr, U(("第" + std::to_string(p) + "集").c_str()), p);
    struct Case {
        size_t entries;
        float width;
    };
    // Up to five entries the view is their width and 4 more; beyond, its layout's.
    const Case cases[] = {{3, 295}, {5, 489}, {6, 388}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entries);
        auto content = std::make_shared<QNSegmentDetailMoreViewcontroller>();
        content->setMyDelegate(picks);
        // The content gets a run of the parent's buttons starting at segment 5. Its own entry 0
        // must therefore carry the title of the parent's segment 5, as checked below.
        content->setSubtitlesArray(std::vector<std::shared_ptr<QNMoreSegmentedButton>>(
            parent->segments().begin() + 5, parent->segments().begin() + 5 + long(k.entries)));
        host->addSubview(content->viewRef());
        QNMoreSegmentedControl& bar = *content->segmentedControl();
        EXPECT_EQ(97, bar.segmentWidth());
        // With segments 97 wide, three entries give 3 x 97 + 4 = 295 and five give 489. Six would
        // give 586 by the same sum, but the view is 388 wide.
        EXPECT_EQ(k.width, content->view().frame().size.width);
        EXPECT_EQ(int(k.entries), bar.visibleButtonCounts());
        EXPECT_EQ(parent->segmentAtIndex(5)->titleForState(0), bar.segmentAtIndex(0)->titleForState(0));
        EXPECT_EQ(ui::Font::system(18), bar.segmentAtIndex(0)->titleLabel().font());
        content->view().removeFromSuperview();
    }

    auto content = std::make_shared<QNSegmentDetailMoreViewcontroller>();
    content->setMyDelegate(picks);
    content->setSubtitlesArray(
        std::vector<std::shared_ptr<QNMoreSegmentedButton>>(parent->segments().begin() + 5, parent->segments().end()));
    content->view();
    // Emptied here so that the final comparison covers only the selection and the reset that
    // follow.
    picks->log.clear();
    content->segmentedControl()->setSelectedSegmentIndex(1);
    content->reset();
    EXPECT_EQ(-1, content->segmentedControl()->selectedSegmentIndex());
    // One entry only: selecting segment 1 is told, and going back to -1 through reset adds
    // nothing.
    EXPECT_EQ((Log{"select 1"}), picks->log);
}

}  // namespace
}  // namespace common_views_test
