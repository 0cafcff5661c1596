// The search page's layouts. "iPhoneSearchViewList": the 50-point top bar
// (back button, keyword field with its clear-text button over the field's
// right end, over the field's clearing icon), the type tab bar under it, and the keyword area: the title
// bar, the keyword table and, at its foot, the bar that clears the history.
// "iPhoneSearchViewCell": a 44-point keyword row, the keyword (tag 100) and
// the hidden delete button (tag 110) at its right end.
#include "QN/QNUI/QNSegmentedControl.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/controls.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "host/ui/table_view.h"
#include "host/ui/text_field.h"
#include "iVistelUI/Search/iPhoneSearchViewControllerList.h"

namespace {

constexpr float kTopHeight = 50;
constexpr float kTitleHeight = 22;
constexpr float kClearBarHeight = 38;
const ui::Color kTopColour = ui::Color::rgba255(22, 84, 152);
const ui::Color kAccent = ui::Color::rgba255(44, 161, 241);

}  // namespace

// Stores two builders under the names the page class holds. Sizes are worked out inside the
// builders, so the screen is measured each time a page's layout is built, not at registration.
void registerSearchPageLayouts() {
    using Page = iPhoneSearchViewControllerList;
    ui::registerLayout(Page::kLayoutName, [](ui::LayoutLoader& loader) {
        const fnd::Ref& owner = loader.owner();
        // Only the frame's size is used; the root starts at 0, 0. For a frame of 320 x 460 the
        // keyword area is 410 high, its table 388, and the clearing bar begins at y 372 within the
        // area.
        ui::Rect app = ui::Screen::main().applicationFrame();
        const float w = app.size.width, h = app.size.height;
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, w, h));
        root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        auto ground = std::make_shared<ui::View>(root->bounds());  // behind the page's clear view
        ground->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        ground->setBackgroundColor(ui::Color::white());
        // The order of the addSubview calls is the stacking order. The ground goes in first to
        // stay behind everything, and the white keyword area goes in after the tab bar.
        root->addSubview(ground);

        auto top = std::make_shared<ui::View>(ui::Rect(0, 0, w, kTopHeight));
        top->setBackgroundColor(kTopColour);
        top->setAutoresizingMask(ui::FlexibleWidth);
        root->addSubview(top);
        auto back = std::make_shared<ui::Button>(ui::Rect(4, 7, 44, 36), ui::ButtonType::custom);
        back->setBackgroundImage(qn_imageNamed("navi_back_normal"), ui::ControlStateNormal);
        back->setBackgroundImage(qn_imageNamed("navi_back_pressdown"), ui::ControlStateHighlighted);
        // Actions are given by name, so this string and the others like it must match, colon
        // included, the actions the owner answers to.
        back->addTarget(owner, "onRtnBtnClick:", ui::ControlEventTouchUpInside);
        top->addSubview(back);
        auto field = std::make_shared<ui::TextField>(ui::Rect(56, 10, 250, 30));
        field->setBackground(qn_imageNamed("search_input_normal"));
        field->setFont(ui::Font::system(15));
        field->setReturnKeyType(ui::ReturnKeyType::search);
        field->addTarget(owner, "SearchTextChanged:", ui::ControlEventEditingChanged);
        top->addSubview(field);
        // Spans x 276 to 306, ending where the field ends (56 + 250). It is added after the field,
        // so it lies on top and gets the touches there.
        auto clear = std::make_shared<ui::Button>(ui::Rect(56 + 250 - 30, 10, 30, 30), ui::ButtonType::custom);
        clear->addTarget(owner, "clickdelete:", ui::ControlEventTouchUpInside);
        top->addSubview(clear);

        // Lies at y 58 to 88, inside the rectangle of the keyword area added next, so the area
        // covers it while shown. Its bottom is 7 points above kResultsTop (95); a change to
        // kTopHeight moves the tabs but not that constant.
        auto tabs = std::make_shared<QNSegmentedControl>(ui::Rect(25, kTopHeight + 8, 270, 30));
        root->addSubview(tabs);

        auto area = std::make_shared<ui::View>(ui::Rect(0, kTopHeight, w, h - kTopHeight));
        area->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        area->setBackgroundColor(ui::Color::white());
        root->addSubview(area);
        auto titleBg = std::make_shared<ui::ImageView>(ui::Rect(0, 0, w, kTitleHeight));
        titleBg->setBackgroundColor(ui::Color::white(0.93f));
        area->addSubview(titleBg);
        auto title = std::make_shared<ui::Label>(ui::Rect(10, 0, w - 20, kTitleHeight));
        title->setFont(ui::Font::system(13));
        title->setTextColor(ui::Color::white(0.4f));
        title->setBackgroundColor(ui::Color::clear());
        area->addSubview(title);
        // A button without picture or title laid over the whole title strip. It must come after
        // the label and the background to receive the taps.
        auto titleTap = std::make_shared<ui::Button>(ui::Rect(0, 0, w, kTitleHeight), ui::ButtonType::custom);
        titleTap->addTarget(owner, "tapTitleBar:", ui::ControlEventTouchUpInside);
        area->addSubview(titleTap);
        // A one-point line at y 21, the last point of the 22-point strip, so the table can begin
        // right below it at 22.
        auto header = std::make_shared<ui::View>(ui::Rect(0, kTitleHeight - 1, w, 1));
        header->setBackgroundColor(kAccent);
        area->addSubview(header);
        // Reaches the area's bottom, so the clearing bar, added later, covers its last 38 points
        // while visible.
        auto table = std::make_shared<ui::TableView>(ui::Rect(0, kTitleHeight, w, h - kTopHeight - kTitleHeight));
        area->addSubview(table);
        // The y is in the area's coordinates, hence the top bar's height is taken off: with h 460
        // the bar covers 372 to 410, flush with the area's end. The flexible top margin keeps it
        // at the foot when the area changes height.
        auto clearBar = std::make_shared<ui::View>(ui::Rect(0, h - kTopHeight - kClearBarHeight, w, kClearBarHeight));
        clearBar->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
        clearBar->setBackgroundColor(ui::Color::white(0.96f));
        auto clearAll = std::make_shared<ui::Button>(ui::Rect(w / 2 - 60, 4, 120, 30), ui::ButtonType::custom);
        clearAll->setTitle(fnd::UString("清空搜索历史"), ui::ControlStateNormal);
        clearAll->setTitleColor(kAccent, ui::ControlStateNormal);
        clearAll->titleLabel().setFont(ui::Font::system(14));
        clearAll->addTarget(owner, "clickAllDelete:", ui::ControlEventTouchUpInside);
        clearBar->addSubview(clearAll);
        area->addSubview(clearBar);

        // The names are the keys under which the owner receives its outlets and must match them
        // exactly; this one and the next have no leading underscore, unlike the others. Views the
        // page reaches only through their actions, such as the back button, are not connected.
        loader.connect("SearchText", field);
        loader.connect("DeleteSearchWord", clear);
        loader.connect("_assistView", area);
        loader.connect("_viewTitle", title);
        loader.connect("_viewTitleBgImageview", titleBg);
        loader.connect("_tableViewHealder", header);
        loader.connect("_TableView", table);
        loader.connect("_clearBackgroundView", clearBar);
        loader.connect("_tabbar", tabs);
        loader.connect("view", root);
        loader.addTopLevel(root);
    });
    // This builder never uses the loader's owner, so the delete button leaves here with no target.
    // Label and button are found again by their tags, which must stay distinct.
    ui::registerLayout(Page::kCellLayoutName, [](ui::LayoutLoader& loader) {
        // The identifier must equal the one the table is asked for when a row is reused, otherwise
        // a finished cell is never found again.
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "SearchCell");
        cell->setFrame(ui::Rect(0, 0, 320, 44));
        auto label = std::make_shared<ui::Label>(ui::Rect(15, 0, 240, 44));
        label->setTag(Page::kKeywordLabelTag);
        label->setFont(ui::Font::system(15));
        label->setBackgroundColor(ui::Color::clear());
        cell->contentView().addSubview(label);
        // Begins at x 260, 5 points right of the label's end (15 + 240), so a long keyword doesn't
        // run under it. With 7 points above and below, its 30 points fill the 44-point row.
        auto remove = std::make_shared<ui::Button>(ui::Rect(320 - 10 - 50, 7, 50, 30), ui::ButtonType::custom);
        remove->setTag(Page::kRowDeleteButtonTag);
        remove->setBackgroundColor(ui::Color::rgba255(220, 60, 50));
        remove->setTitle(fnd::UString("删除"), ui::ControlStateNormal);
        remove->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
        remove->titleLabel().setFont(ui::Font::system(14));
        remove->setHidden(true);
        cell->contentView().addSubview(remove);
        loader.addTopLevel(cell);
    });
}
