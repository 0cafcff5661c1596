/*
 * Uses the delete button's hidden flag as the state of a swiped row: revealing and covering both
 * test it first and then flip it, so one slide left is matched by one slide right. The slides are
 * relative moves, which is why that pairing matters. Revealing hands back a catcher that sends the
 * owner's action, and the owner keeps it until removeCatcher. The other functions build and
 * restyle the edit-mode controls; the check box and the bar's delete button get their first look
 * from the same setters that serve later changes.
 */
#include "iVistelUI/Common/RowEditing.h"

#include <algorithm>

#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/gesture.h"
#include "host/ui/label.h"

namespace row_editing {

std::vector<std::shared_ptr<ui::View>> contentViewsExcept(ui::View& content,
                                                          std::initializer_list<const ui::View*> kept) {
    std::vector<std::shared_ptr<ui::View>> views;
    for (const auto& sub : content.subviews())
        if (std::find(kept.begin(), kept.end(), sub.get()) == kept.end()) views.push_back(sub);
    return views;
}

void slideViews(const std::vector<std::shared_ptr<ui::View>>& views, float dx,
                std::function<void(bool finished)> completion) {
    // The block refers to the caller's vector, which may be a temporary, so it relies on being run
    // before this call returns. The completion is moved in because it runs later, when the slide
    // ends.
    ui::View::animateWithDuration(
        kSlideDuration, [&views, dx] {
            for (const auto& v : views) offset(v.get(), dx, 0);
        },
        std::move(completion));
}

namespace {

// The content's subviews that slide under a delete button: all but the button and those kept.
std::vector<std::shared_ptr<ui::View>> slidingUnder(ui::View& content, const ui::View& deleteButton,
                                                    std::initializer_list<const ui::View*> kept) {
    // Pass the same kept views when revealing and when covering; a view kept in only one of the
    // two calls would end up 60 points from its place.
    std::vector<std::shared_ptr<ui::View>> views = contentViewsExcept(content, kept);
    std::erase_if(views, [&deleteButton](const auto& v) { return v.get() == &deleteButton; });
    return views;
}

class AlongsideScrolling : public ui::GestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) override {
        return true;
    }
};

}  // namespace

std::shared_ptr<ui::SwipeGestureRecognizer> rowSwipeRecognizer(const fnd::Ref& target, const std::string& action) {
    // The delegate has no state, so a single one, made on the first call and held until the
    // program ends, serves every row's recogniser.
    static const std::shared_ptr<AlongsideScrolling> alongside = std::make_shared<AlongsideScrolling>();
    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>(target, action);
    swipe->setDirection(ui::SwipeDirectionLeft);
    swipe->setDelegate(alongside);
    return swipe;
}

std::shared_ptr<QNZVBgTouch> revealDeleteButton(ui::View& content, ui::View& deleteButton, ui::View& page,
                                                const fnd::Ref& target, const std::string& action,
                                                std::initializer_list<const ui::View*> kept,
                                                std::function<void(bool finished)> completion) {
    // A second reveal would move the content another 60 points, to -120, and lay a second catcher;
    // callers must therefore expect null when the button already shows.
    if (!deleteButton.isHidden()) return nullptr;
    deleteButton.setHidden(false);
    slideViews(slidingUnder(content, deleteButton, kept), -kSwipeSlide, std::move(completion));
    // shared_from_this requires that the button is already owned by a shared pointer, so a button
    // on the stack cannot be passed.
    auto catcher = QNZVBgTouch::initWithParentView(page, std::static_pointer_cast<ui::View>(deleteButton.shared_from_this()));
    catcher->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(target, action));
    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>(target, action);
    // The two directions are combined in one mask, so one recogniser answers a swipe either way.
    swipe->setDirection(ui::SwipeDirectionLeft | ui::SwipeDirectionRight);
    catcher->addGestureRecognizer(swipe);
    return catcher;
}

void coverDeleteButton(ui::View& content, ui::View& deleteButton, std::initializer_list<const ui::View*> kept,
                       std::function<void(bool finished)> completion) {
    // Makes covering harmless to repeat: without this test, a row at rest would be pushed 60
    // points right of its place.
    if (deleteButton.isHidden()) return;
    deleteButton.setHidden(true);
    slideViews(slidingUnder(content, deleteButton, kept), kSwipeSlide, std::move(completion));
}

void removeCatcher(std::shared_ptr<QNZVBgTouch>& catcher) {
    if (catcher) catcher->removeFromSuperview();
    // The parameter is the owner's own pointer, so it is null afterwards and a repeated call does
    // nothing.
    catcher.reset();
}

void setCheckImages(ui::Button& check, bool ticked) {
    check.setImage(qn_imageNamed(ticked ? "local_item_check_btn_select_normal" : "local_item_check_btn_normal"),
                   ui::ControlStateNormal);
    // Both states change together; otherwise a press would briefly show the picture of the
    // opposite tick.
    check.setImage(qn_imageNamed(ticked ? "local_item_check_btn_select_down" : "local_item_check_btn_down"),
                   ui::ControlStateHighlighted);
}

fnd::UString deleteTitle(int64_t n) { return fnd::UString("删除(" + std::to_string(n) + ")"); }

void showDeleteButton(ui::Button& button, const fnd::UString& title, bool usable) {
    button.setTitle(title, ui::ControlStateNormal);
    button.setTitle(title, ui::ControlStateHighlighted);
    button.setEnabled(usable);
    // The dimmed colour goes with the disabled state, so callers pass one flag, typically whether
    // the count is above 0, and the two cannot disagree.
    button.setTitleColor(usable ? deleteUsableColor() : deleteDimmedColor(), ui::ControlStateNormal);
}

void setSelectAllTitle(ui::Button& button, bool allSelected) {
    const fnd::UString title(allSelected ? kDeselectAll : kSelectAll);
    button.setTitle(title, ui::ControlStateNormal);
    button.setTitle(title, ui::ControlStateHighlighted);
}

EditBar makeEditBar(float width, float height, const fnd::Ref& owner) {
    EditBar edit;
    // In a page 480 points high the bar starts at 431 and ends at the bottom edge.
    edit.bar = std::make_shared<ui::View>(ui::Rect(0, height - kEditBarHeight, width, kEditBarHeight));
    edit.bar->setBackgroundColor(ui::Color::white(0.97f));
    // The flexible top margin keeps the bar at the bottom when the page's height changes, and the
    // flexible width lets it follow the page's width.
    edit.bar->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    auto button = [&](float x, const char* title, const char* action) {
        // Each button takes half the bar: at a width of 320 they start at 0 and 160 and are 160
        // wide.
        auto b = std::make_shared<ui::Button>(ui::Rect(x, 0, width / 2, kEditBarHeight), ui::ButtonType::custom);
        b->setTitle(fnd::UString(title), ui::ControlStateNormal);
        b->titleLabel().setFont(ui::Font::system(15));
        b->addTarget(owner, action, ui::ControlEventTouchUpInside);
        edit.bar->addSubview(b);
        return b;
    };
    edit.selectAll = button(0, kSelectAll, "onSelectAllBtnClick:");
    edit.selectAll->setTitleColor(ui::Color::dark_gray(), ui::ControlStateNormal);
    edit.del = button(width / 2, "删除(0)", "onDelBtnClick:");
    // The button was made with a normal title only; this adds the highlighted title, disables it
    // and dims it until the owner reports ticked rows.
    showDeleteButton(*edit.del, deleteTitle(0), false);
    return edit;
}

std::shared_ptr<ui::Button> makeCheckBox(float x, float y, int tag) {
    auto check = std::make_shared<ui::Button>(ui::Rect(x, y, 24, 24), ui::ButtonType::custom);
    // The clear colour keeps a title given to the box from being seen in its normal state.
    check->setTitleColor(ui::Color::clear(), ui::ControlStateNormal);
    check->setTag(tag);
    check->setHidden(true);
    setCheckImages(*check, false);
    return check;
}

std::shared_ptr<ui::Button> makeRowDeleteButton(float rowWidth, float rowHeight, int tag) {
    // The width equals the swipe distance, so the slide uncovers exactly the button: in a row 320
    // wide it spans 260 to 320.
    auto del = std::make_shared<ui::Button>(ui::Rect(rowWidth - kSwipeSlide, 0, kSwipeSlide, rowHeight),
                                            ui::ButtonType::custom);
    del->setBackgroundColor(ui::Color::rgba255(255, 86, 102));
    del->setTitle(fnd::UString("删除"), ui::ControlStateNormal);
    del->setTag(tag);
    del->setHidden(true);
    return del;
}

}  // namespace row_editing
