/*
 * Fills a four-column grid with channels it asks its delegate for, and passes the chosen index
 * back. Loading the layout connects the grid and the content view; viewDidLoad then makes the
 * picker the grid's data source and delegate and reloads it. A channel's index is row * kColumns +
 * column throughout, and each cell carries it as its tag, so a tap on the icon and a tap on the
 * cell report the same number. The current selection must be set before the view loads, because
 * the first scroll depends on it. The delegate is held weakly, and without one the grid is empty
 * and taps do nothing.
 */
#include "iVistelUI/Channel/ChannelTypeViewController.h"

#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/layout.h"
#include "iVistelUI/Channel/iPhoneChannelViewController.h"

void registerChannelTypeLayouts();

namespace {

using fnd::Value;

// The bar of the channel screen the panel drops from.
constexpr float kContentTop = 46;

// Measured from the cell layout once.
const ui::Size& CellSize() {
    // The constructor registers the layout, so a picker must exist before the first call. The
    // result is kept for the life of the program, including the zero size given when the cell
    // cannot be built.
    static const ui::Size size = [] {
        auto view = std::dynamic_pointer_cast<ui::View>(viewWithNib(ChannelTypeViewController::kCellLayout, nullptr));
        return view ? view->bounds().size : ui::Size{0, 0};
    }();
    return size;
}

}  // namespace

const fnd::Class& ChannelTypeViewController::class_info() {
    using Self = ChannelTypeViewController;
    // The two setters receive the views that the layout connects as "channelTypeGridView" and
    // "contentView". The "setContentView:" operation stores a view and is separate from the C++
    // method setContentView, which only moves it. The tap names must match the strings given to
    // addTarget.
    static const fnd::Class cls = fnd::Class::make<Self, ui::ViewController>("ChannelTypeViewController", [](auto& ops) {
        ops.def("setChannelTypeGridView:", [](Self& self, const Value& v) { self.grid_ = v.object_as<QNGridView>(); });
        ops.def("setContentView:", [](Self& self, const Value& v) { self.contentView_ = v.object_as<ui::View>(); });
        ops.def("onTypeBackgroundOneFingerOneTap:", [](Self& self) { self.onTypeBackgroundOneFingerOneTap(); });
        ops.def("onInextractClicked:", [](Self& self) { self.onInextractClicked(); });
        ops.def("imageButtonClicked:", [](Self& self, const Value& v) {
            if (auto button = v.object_as<ui::Button>()) self.imageButtonClicked(*button);
        });
    });
    return cls;
}

ChannelTypeViewController::ChannelTypeViewController() : Subclass(std::string(kLayout)) {
    // A function-local static makes the registration run once, with the first picker, and before
    // that picker can load its view.
    static const bool registered = (registerChannelTypeLayouts(), true);
    (void)registered;
}

// The grid can outlive the picker if something else still holds it, so its links back are cut
// first.
ChannelTypeViewController::~ChannelTypeViewController() {
    if (grid_) {
        grid_->setGridDataSource({});
        grid_->setGridDelegate({});
    }
}

void ChannelTypeViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (auto* panel = dynamic_cast<ui::Control*>(&view()))
        panel->addTarget(shared_from_this(), "onTypeBackgroundOneFingerOneTap:", ui::ControlEventTouchUpInside);
    if (!grid_) return;
    auto self = std::static_pointer_cast<ChannelTypeViewController>(shared_from_this());
    grid_->setGridDelegate(self);
    grid_->setGridDataSource(self);
    grid_->setBackgroundColor(ui::Color::clear());
    grid_->reloadData();
    // The scroll comes after the reload, when the grid has its rows. Index 15 is in row 3 and
    // stays put; index 17 is in row 4 and is scrolled to the top. With no selection, -1 / 4 is 0
    // in C++, so nothing moves.
    if (const int row = currentSelect_ / kColumns; row >= kRowsShown)
        grid_->scrollToRow(row, ui::TableViewScrollPosition::top, false);
}

void ChannelTypeViewController::viewDidUnload() {
    if (auto* panel = dynamic_cast<ui::Control*>(&view()))
        panel->removeTarget(this, "onTypeBackgroundOneFingerOneTap:", ui::ControlEventTouchUpInside);
    if (grid_) {
        grid_->setGridDataSource({});
        grid_->setGridDelegate({});
    }
    grid_.reset();
    contentView_.reset();
}

// The channel screen's view starts below the status bar, so the panel goes just under its 44-point bar.
void ChannelTypeViewController::setContentView(const ui::Rect&) {
    // contentView_ is set only by loading the view, so the load is forced first. Just the top edge
    // moves; x, width and height stay as the layout made them.
    if (!isViewLoaded()) view();
    if (!contentView_) return;
    ui::Rect frame = contentView_->frame();
    frame.origin.y = kContentTop;
    contentView_->setFrame(frame);
}

void ChannelTypeViewController::reloadTypeImageAtIndex(int index) {
    // Index 6 is row 1, column 2. Before the view has loaded there is no grid, and nothing needs
    // redrawing.
    if (grid_ && index >= 0) grid_->reloadCellForRow(index / kColumns, index % kColumns);
}

void ChannelTypeViewController::onTypeBackgroundOneFingerOneTap() {
    if (auto delegate = delegate_.lock()) delegate->onTypeBackgroundOneFingerOneTap();
}

void ChannelTypeViewController::imageButtonClicked(ui::Button& button) {
    auto keep = shared_from_this();  // the screen lets the picker go while it closes it
    // The index is the tag of the button's parent, so the icon must stay a direct child of the
    // cell.
    std::shared_ptr<ui::View> cell = button.superview();
    if (!cell) return;
    if (auto delegate = delegate_.lock()) delegate->selectedChannelTitle(cell->tag());
    // When the channel screen is the delegate, it has already closed the picker and cleared
    // delegate_ during the call above, so this finds no delegate and does nothing. It still closes
    // the panel for a delegate that only records the choice.
    onTypeBackgroundOneFingerOneTap();
}

int ChannelTypeViewController::numberColumnsOfRowInGridView(ui::TableView&) { return kColumns; }

int ChannelTypeViewController::numberCellsInGridView(ui::TableView&) {
    auto delegate = delegate_.lock();
    return delegate ? delegate->numOfChannelTitles() : 0;
}

ui::Size ChannelTypeViewController::cellSizeInGridView(ui::TableView&) { return CellSize(); }
float ChannelTypeViewController::gapBetweenRowsInGridView(ui::TableView&) { return 0; }
float ChannelTypeViewController::gapBetweenColsInGridView(ui::TableView&) { return kColumnGap; }
// No left margin is needed: the layout makes the grid exactly as wide as its columns and gaps.
std::optional<float> ChannelTypeViewController::alignLeftInGridView(ui::TableView&) { return 0.0f; }

std::shared_ptr<ui::View> ChannelTypeViewController::gridViewCellForRowColumnsReused(ui::TableView&, int row, int column,
                                                                                     std::shared_ptr<ui::View> reused) {
    const int i = row * kColumns + column;
    auto delegate = delegate_.lock();
    const ChannelTypeInfo* info = delegate ? delegate->channelTitleAtIndex(i) : nullptr;
    std::shared_ptr<ui::View> cell = reused;
    // The button's action is added only to a newly built cell. A reused cell already has it.
    if (!cell) {
        cell = std::dynamic_pointer_cast<ui::View>(viewWithNib(kCellLayout, nullptr));
        if (!cell) return cell;
        if (auto* icon = dynamic_cast<ui::Button*>(cell->viewWithTag(kIconTag)))
            icon->addTarget(shared_from_this(), "imageButtonClicked:", ui::ControlEventTouchUpInside);
    }
    auto* icon = dynamic_cast<ui::Button*>(cell->viewWithTag(kIconTag));
    auto* title = dynamic_cast<ui::Button*>(cell->viewWithTag(kTitleTag));
    // A reused cell still has the tag of its former place, so the tag is renewed on each call. Row
    // 2, column 1 becomes 9.
    cell->setTag(i);
    if (title) title->setTitle(info ? std::optional(fnd::UString(info->title)) : std::nullopt, ui::ControlStateNormal);
    if (icon && info && info->normalIconImage && info->selectedIconImage) {
        icon->setImage(info->normalIconImage, ui::ControlStateNormal);
        icon->setImage(info->selectedIconImage, ui::ControlStateSelected);
    }
    if (icon) {
        icon->setBackgroundColor(ui::Color::clear());
        // Selection is set both ways, since a reused cell may have been the selected one.
        icon->setSelected(i == currentSelect_);
    }
    if (title) title->setSelected(i == currentSelect_);
    return cell;
}

void ChannelTypeViewController::gridViewDidSelectCellAtRowColumn(ui::TableView&, int row, int column) {
    if (auto delegate = delegate_.lock()) delegate->selectedChannelTitle(row * kColumns + column);
}
