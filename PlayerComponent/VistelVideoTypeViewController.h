// The player's pickers laid over the video.
//
// VistelVideoTypeViewController: the definition picker, a short list of the
// display levels the movie offers (highest first), the current one in blue;
// tapping another asks the delegate to switch, tapping the current one or
// the background closes it. Its class methods give the titles and image
// names of the player's level button. Layouts: "VistelVideoTypeViewController_iPhone"
// on a phone, "VistelVideoTypeViewController" on a pad (four content views,
// content view N holding a table laid out for N rows), the rows
// "MovieTypeTableCellView_iPhone" / "MovieTypeTableCellView" (row button tag 100).
//
// VistelTableViewDelegate is the player screen's side of both pickers (this
// one and the subtitle picker); an operation is sent only when the
// delegate's class lists it. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/ui/control.h"
#include "host/ui/table_view.h"
#include "host/ui/view_controller.h"

class VistelTableViewDelegate {
public:
    virtual ~VistelTableViewDelegate() = default;
    // ("tableView:selectRow:") The level picker sends the chosen display
    // level (1-4), the subtitle picker the row index.
    virtual void tableViewSelectRow(ui::ViewController& picker, int value) { (void)picker, (void)value; }
    // ("tableViewControllerDidDismissPopover:") Closed without a choice.
    virtual void tableViewControllerDidDismissPopover(ui::ViewController& picker) { (void)picker; }
};
using VistelTableViewDelegateRef = std::weak_ptr<VistelTableViewDelegate>;

// Sends each operation when the delegate's class answers it; false when not sent.
bool vistel_tellSelectRow(const VistelTableViewDelegateRef& delegate, ui::ViewController& picker, int value);
bool vistel_tellDismissPopover(const VistelTableViewDelegateRef& delegate, ui::ViewController& picker);

// The row button's tag in a picker cell.
inline constexpr int kPickerRowButtonTag = 100;
// A level cell's row button: tagged 100 in a new cell, by then tagged with
// its row in a reused one (so the first button of its content view).
ui::Button* vistel_pickerRowButton(ui::TableViewCell& cell);
// The current row's title colour (0, 194, 255).
ui::Color vistel_pickerSelectedColour();

// One row of the level list.
struct MovieLevelData {
    fnd::UString name;
    int indexTableView = 0;  // position among the listed rows, from 0
    int movieLevel = 0;      // 1-4
    bool available = false;
};

class VistelVideoTypeViewController : public fnd::Subclass<VistelVideoTypeViewController, ui::ViewController>,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
public:
    // "VistelVideoTypeViewController": "clickedButtonInCell:", "clickedBackground:", the outlets' setters.
    static const fnd::Class& class_info();
    static constexpr int kLevels = 4;
    // The picker's view is laid as if the delegate's view were this wide.
    static constexpr float kLayoutWidth = 568;

    // Titles and image names by level - 1 (made once, kept for the process).
    static const std::vector<fnd::UString>& buttonTitles();
    static const std::vector<std::string>& enableNormalImageNames();
    static const std::vector<std::string>& enableHighlightImageNames();
    static const std::vector<std::string>& disableImageNames();
    static const std::string& disableStandardImageName();

    // The layout by device; any name a caller gives is not used.
    VistelVideoTypeViewController();
    static std::shared_ptr<VistelVideoTypeViewController> init() { return std::make_shared<VistelVideoTypeViewController>(); }

    bool isIphoneDevice() const { return isIphoneDevice_; }
    const std::vector<fnd::UString>& levelNamesArray() const { return levelNamesArray_; }
    const std::vector<std::shared_ptr<MovieLevelData>>& levelDatasArray() const { return levelDatasArray_; }
    const std::vector<unsigned>& movieLevelsArray() const { return movieLevelsArray_; }
    // The flags, level 4 first; a flag counts by its low byte. Builds the rows.
    void setMovieLevelsArray(std::vector<unsigned> flags);
    unsigned movieLevel() const { return movieLevel_; }
    void setMovieLevel(unsigned level) { movieLevel_ = level; }
    const ui::Rect& levelButtonFrame() const { return levelButtonFrame_; }
    void setLevelButtonFrame(const ui::Rect& frame) { levelButtonFrame_ = frame; }
    const VistelTableViewDelegateRef& delegate() const { return delegate_; }
    void setDelegate(VistelTableViewDelegateRef d) { delegate_ = std::move(d); }

    ui::View* contentView(int n) const { return n >= 1 && n <= kLevels ? contentViews_[size_t(n - 1)].get() : nullptr; }
    ui::TableView* tableView(int n) const { return n >= 1 && n <= kLevels ? tableViews_[size_t(n - 1)].get() : nullptr; }

    // Shows content view c for c rows (1-4), hides the others; other counts change nothing.
    void updateViewByArray(const std::vector<std::shared_ptr<MovieLevelData>>& rows);
    void clickedButtonInCell(ui::View& button);
    // Removes the view, then tells the delegate.
    void clickedBackground();

    void viewDidLoad() override;
    void viewDidUnload() override;
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    bool isIphoneDevice_;
    VistelTableViewDelegateRef delegate_;
    std::vector<fnd::UString> levelNamesArray_;
    std::vector<std::shared_ptr<MovieLevelData>> levelDatasArray_;
    std::vector<unsigned> movieLevelsArray_;
    unsigned movieLevel_ = 0;
    ui::Rect levelButtonFrame_;
    std::array<std::shared_ptr<ui::View>, kLevels> contentViews_;
    std::array<std::shared_ptr<ui::TableView>, kLevels> tableViews_;
    std::shared_ptr<ui::TableView> tableView_;
};

// The layouts of both pickers; made once, by the first picker.
void registerPlayerPickerLayouts();
