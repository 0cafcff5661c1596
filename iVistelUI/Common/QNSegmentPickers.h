// The segment pickers: small controllers that let the user pick one entry
// of a list and tell their delegate.
//
// QNSegmentDetailMoreViewcontroller: the More popover's content; the
// overflow segments of a bar in a second bar of its own (no More segment),
// each keeping its look.
// QNSegmentMoreViewController: a list of texts (white) in a table over a
// tap area that closes it, from the caller's layout; landscape only.
// QNSegmentTableViewController: the same list (grey) as a plain table
// controller that keeps the selected row.
//
// Both lists start with ten placeholder rows "Subtile 0" to "Subtile 9";
// a selected row shows the player bundle's "subtitle_item_btn_hover". A
// delegate hears an operation only when its class answers it
// ("tableView:selectRow:", "tableViewControllerDidDismissPopover:"). Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/ui/image_view.h"
#include "host/ui/layout.h"
#include "host/ui/table_view_controller.h"
#include "host/ui/view_controller.h"

class QNMoreSegmentedButton;
class QNMoreSegmentedControl;

class QNSegmentTableViewDelegate {
public:
    virtual ~QNSegmentTableViewDelegate() = default;
    // An entry was chosen: a row, or a position of the picker's bar.
    virtual void tableViewSelectRow(ui::ViewController& picker, int row) { (void)picker, (void)row; }
    // The user tapped outside the list to close it.
    virtual void tableViewControllerDidDismissPopover(ui::ViewController& picker) { (void)picker; }
};
using QNSegmentTableViewDelegateRef = std::weak_ptr<QNSegmentTableViewDelegate>;

// Tells the delegate of the pick when it answers "tableView:selectRow:"; false when not told.
bool qn_tellSelectRow(const QNSegmentTableViewDelegateRef& delegate, ui::ViewController& picker, int row);

class QNSegmentDetailMoreViewcontroller : public fnd::Subclass<QNSegmentDetailMoreViewcontroller, ui::ViewController> {
public:
    // "QNSegmentDetailMoreViewcontroller" (also its layout): "segmentButtonClick:", the outlets' setters.
    static const fnd::Class& class_info();
    static constexpr float kSegmentWidth = 92;
    static constexpr float kCornerRadius = 5;
    static constexpr int kNarrowEntries = 5;  // up to this many entries the view fits them

    QNSegmentDetailMoreViewcontroller();

    QNMoreSegmentedControl* segmentedControl() const { return segmentedControl_.get(); }
    ui::ImageView* imageView() const { return imageView_.get(); }
    const QNSegmentTableViewDelegateRef& myDelegate() const { return myDelegate_; }
    void setMyDelegate(QNSegmentTableViewDelegateRef d) { myDelegate_ = std::move(d); }
    const std::vector<std::shared_ptr<QNMoreSegmentedButton>>& subtitlesArray() const { return subtitlesArray_; }
    void setSubtitlesArray(std::vector<std::shared_ptr<QNMoreSegmentedButton>> entries) { subtitlesArray_ = std::move(entries); }

    void viewDidLoad() override;
    // The bar's selection to -1 (which picks nothing).
    void reset();
    void segmentButtonClick();

private:
    friend void registerSegmentPickerLayouts();
    std::shared_ptr<QNMoreSegmentedControl> segmentedControl_;
    std::shared_ptr<ui::ImageView> imageView_;
    QNSegmentTableViewDelegateRef myDelegate_;
    std::vector<std::shared_ptr<QNMoreSegmentedButton>> subtitlesArray_;
};

void qn_addListTapArea(ui::View* tapView, const fnd::Ref& picker, const char* tapAction);
// A list picker over a tap area (this one and the player's subtitle
// picker): its table's data source and delegate are the picker, its
// background and separators clear; a tap on the area calls tapAction.
template <class Picker>
void qn_setUpListPicker(const std::shared_ptr<Picker>& picker, ui::TableView* table, ui::View* tapView,
                        const char* tapAction) {
    if (table) {
        table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(picker));
        table->setDelegate(std::weak_ptr<ui::TableViewDelegate>(picker));
        table->setBackgroundColor(ui::Color::clear());
        table->setSeparatorColor(ui::Color::clear());
        table->setIndicatorStyle(ui::ScrollView::IndicatorStyle::white);
    }
    if (tapView) qn_addListTapArea(tapView, picker, tapAction);
}
// Moves a list picker's table selection from row old to row now (none for
// -1), the new row scrolled to the top, no accessory on either row.
void qn_moveListSelection(ui::TableView* table, int old, int now);
// A list picker's layout on the 480 x 320 landscape screen: its whole area
// the clear tap area, a panel of that colour at its right, the list table
// over it (outlets "tapView", "tableView", "view"). Answers the table.
std::shared_ptr<ui::TableView> qn_buildListPickerLayout(ui::LayoutLoader& loader, ui::Rect panelFrame,
                                                        const ui::Color& panelColour, ui::Rect tableFrame);

// The placeholder rows of a new list picker.
std::vector<fnd::UString> qn_placeholderSubtitles();

class QNSegmentMoreViewController : public fnd::Subclass<QNSegmentMoreViewController, ui::ViewController>,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
public:
    // "QNSegmentMoreViewController" (also a layout of that name): "OnTapViewTapped:", the outlets' setters.
    static const fnd::Class& class_info();

    // The caller's layout; the bundle is always the main one.
    explicit QNSegmentMoreViewController(std::string layoutName);
    static std::shared_ptr<QNSegmentMoreViewController> initWithNibName(std::string layoutName) {
        return std::make_shared<QNSegmentMoreViewController>(std::move(layoutName));
    }

    const QNSegmentTableViewDelegateRef& delegate() const { return delegate_; }
    void setDelegate(QNSegmentTableViewDelegateRef d) { delegate_ = std::move(d); }
    const std::vector<fnd::UString>& subtitlesArray() const { return subtitlesArray_; }
    void setSubtitlesArray(std::vector<fnd::UString> texts) { subtitlesArray_ = std::move(texts); }
    int selectIndex() const { return selectIndex_; }
    // Moves the table's selection from the old row to r (none for -1), scrolled to the top.
    void setSelectIndex(int r);
    ui::TableView* tableView() const { return tableView_.get(); }
    ui::View* tapView() const { return tapView_.get(); }

    void viewDidLoad() override;
    void viewDidUnload() override;
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskLandscape; }
    void OnTapViewTapped();

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    QNSegmentTableViewDelegateRef delegate_;
    std::vector<fnd::UString> subtitlesArray_ = qn_placeholderSubtitles();
    int selectIndex_ = -1;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::View> tapView_;
};

class QNSegmentTableViewController : public fnd::Subclass<QNSegmentTableViewController, ui::TableViewController> {
public:
    static const fnd::Class& class_info();  // "QNSegmentTableViewController"

    explicit QNSegmentTableViewController(ui::TableViewStyle style = ui::TableViewStyle::plain) : Subclass(style) {}
    static std::shared_ptr<QNSegmentTableViewController> initWithStyle(ui::TableViewStyle style) {
        return std::make_shared<QNSegmentTableViewController>(style);
    }

    const QNSegmentTableViewDelegateRef& myDelegate() const { return myDelegate_; }
    void setMyDelegate(QNSegmentTableViewDelegateRef d) { myDelegate_ = std::move(d); }
    const std::vector<fnd::UString>& subtitlesArray() const { return subtitlesArray_; }
    void setSubtitlesArray(std::vector<fnd::UString> texts) { subtitlesArray_ = std::move(texts); }
    int selectedIndex() const { return selectedIndex_; }
    // Shown at the next appearance.
    void setSelectedIndex(int row) { selectedIndex_ = row; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

private:
    QNSegmentTableViewDelegateRef myDelegate_;
    std::vector<fnd::UString> subtitlesArray_ = qn_placeholderSubtitles();
    int selectedIndex_ = -1;
};

// The layouts "QNSegmentDetailMoreViewcontroller" and
// "QNSegmentMoreViewController"; made once, by the first controller.
void registerSegmentPickerLayouts();
