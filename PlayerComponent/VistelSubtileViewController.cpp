#include "PlayerComponent/VistelSubtileViewController.h"

#include "iVistelUI/Common/QNSegmentPickers.h"
#include "host/ui/layout.h"

namespace {

// No track selected: every row in this grey.
const ui::Color kNoSelectionGrey = ui::Color::rgba255(66, 66, 66);

}  // namespace

const fnd::Class& VistelSubtileViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<VistelSubtileViewController, ui::ViewController>("VistelSubtileViewController", [](auto& ops) {
            ops.def("OnTapViewTapped:", [](VistelSubtileViewController& c) { c.OnTapViewTapped(); });
            ops.def("setTableView:", [](VistelSubtileViewController& c, const fnd::Value& v) {
                c.tableView_ = v.object_as<ui::TableView>();
            });
            ops.def("setTapView:", [](VistelSubtileViewController& c, const fnd::Value& v) {
                c.tapView_ = v.object_as<ui::View>();
            });
        });
    return cls;
}

VistelSubtileViewController::VistelSubtileViewController(std::string layoutName) : Subclass(std::move(layoutName)) {
    registerPlayerPickerLayouts();
}

void VistelSubtileViewController::viewDidLoad() {
    qn_setUpListPicker(std::static_pointer_cast<VistelSubtileViewController>(shared_from_this()), tableView_.get(),
                       tapView_.get(), "OnTapViewTapped:");
}

void VistelSubtileViewController::viewDidUnload() {
    if (tableView_) tableView_->setBackgroundView(nullptr);
    tableView_ = nullptr;
    tapView_ = nullptr;
}

void VistelSubtileViewController::setSelectIndex(int i) {
    if (i == selectIndex_) return;
    const int old = selectIndex_;
    selectIndex_ = i;
    qn_moveListSelection(tableView_.get(), old, i);
}

void VistelSubtileViewController::OnTapViewTapped() { vistel_tellDismissPopover(delegate_, *this); }

int VistelSubtileViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return int(subtitlesArray_.size());
}

std::shared_ptr<ui::TableViewCell> VistelSubtileViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                              ui::IndexPath path) {
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(kCellLayout);
    if (!cell) {
        if (auto objects = ui::loadLayout(kCellLayout, shared_from_this()); objects && !objects->empty())
            cell = std::dynamic_pointer_cast<ui::TableViewCell>(objects->back());
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, kCellLayout);
    }
    ui::Label& label = cell->textLabel();
    label.setText(subtitlesArray_.at(size_t(path.row)));
    label.setTextAlignment(ui::TextAlignment::left);
    label.setFont(ui::Font::system(kRowFontSize));
    label.setNumberOfLines(kRowLines);
    label.setTextColor(selectIndex_ == -1         ? kNoSelectionGrey
                       : path.row == selectIndex_ ? vistel_pickerSelectedColour()
                                                  : ui::Color::white());
    cell->setAccessoryType(ui::TableViewCellAccessoryType::none);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    return cell;
}

void VistelSubtileViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    vistel_tellSelectRow(delegate_, *this, path.row);
}
