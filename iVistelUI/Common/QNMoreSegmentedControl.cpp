/*
 * Lays out a row of tappable segments in a scroll view; when more are wanted than fit the bar, an
 * extra More segment takes the last fitting place and a popover offers the ones behind it. A tap
 * goes from a segment's inner button to the bar's onSegmentClick and on to
 * setSelectedSegmentIndex, where a popover row also arrives, and that method moves the selected
 * flags and sends the control event. Indices are places in segments_, More included, and
 * visibleButtonCounts_ splits that list into bar and popover. Call setNumberOfSegments first, fill
 * the segments, then requestLayout.
 */
#include "iVistelUI/Common/QNMoreSegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/graphics.h"
#include "host/ui/text.h"

namespace {

constexpr const char* kSegmentClick = "onSegmentClick:";
constexpr const char* kBackgroundClick = "onBackgroundClick:";
constexpr float kSelectedFontShrink = 4;
constexpr float kTitleBandHeight = 21;  // the title's band at the bottom of an image-and-title segment
constexpr float kMoreImageHeight = 48;
constexpr float kMoreTitleSize = 15;

}  // namespace

// QNMoreSegmentedButton

const fnd::Class& QNMoreSegmentedButton::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<QNMoreSegmentedButton, ui::Control>("QNMoreSegmentedButton", [](auto& ops) {
            // The inner button covers the whole segment and takes the tap, so it is passed on here
            // as the segment's own touch event, the one the bar listens for.
            ops.def(kBackgroundClick, [](QNMoreSegmentedButton& b) { b.sendActionsForControlEvents(ui::ControlEventTouchUpInside); });
        });
    return cls;
}

// The parts are made here but not yet added: the inner button needs a reference to this segment as
// its target, and none can be had inside a constructor. The selected font is derived once, so a
// 17-point label font gives a 13-point selected one.
QNMoreSegmentedButton::QNMoreSegmentedButton(const ui::Rect& frame)
    : Subclass(frame),
      backgroundView_(ui::Button::buttonWithType(ui::ButtonType::custom)),
      imageView_(std::make_shared<ui::ImageView>()),
      titleLabel_(std::make_shared<ui::Label>(ui::Rect(ui::Point{}, frame.size))) {
    setBackgroundColor(ui::Color::clear());
    titleLabel_->setBackgroundColor(ui::Color::clear());
    titleLabel_->setTextAlignment(ui::TextAlignment::center);
    normalFont_ = titleLabel_->font();
    selectedFont_ = ui::Font::named(normalFont_.name, normalFont_.size - kSelectedFontShrink);
}

void QNMoreSegmentedButton::attachParts() {
    // Without a shared owner the lock gives null and the flag stays unset, so a later layout tries
    // again; once attached, further calls do nothing and the target is not added twice.
    auto self = weak_from_this().lock();
    if (partsAttached_ || !self) return;
    partsAttached_ = true;
    addSubview(backgroundView_);
    addSubview(imageView_);
    addSubview(titleLabel_);
    backgroundView_->addTarget(self, kBackgroundClick, ui::ControlEventTouchUpInside);
}

// There is one title for all states; the state argument is ignored.
void QNMoreSegmentedButton::setTitle(const std::optional<fnd::UString>& title, unsigned) {
    titleLabel_->setText(title);
    setNeedsLayout();
}

std::optional<fnd::UString> QNMoreSegmentedButton::titleForState(unsigned) const {
    if (!titleLabel_->hasText()) return std::nullopt;
    return titleLabel_->text();
}

// The label has two colours, so every state but normal writes the highlighted one and the last
// such call wins.
void QNMoreSegmentedButton::setTitleColor(const ui::Color& color, unsigned state) {
    if (state == ui::ControlStateNormal) titleLabel_->setTextColor(color);
    else titleLabel_->setHighlightedTextColor(color);
}

void QNMoreSegmentedButton::setImage(std::shared_ptr<const ui::Image> image, unsigned) {
    imageView_->setImage(std::move(image));
    setNeedsLayout();
}

void QNMoreSegmentedButton::setBackgroundImage(std::shared_ptr<const ui::Image> image, unsigned state) {
    if (state == ui::ControlStateNormal) {
        backgroundView_->setBackgroundImage(std::move(image), ui::ControlStateNormal);
    } else {
        // One image serves both the selected and the pressed look, which is why it is copied here
        // and not moved. backgroundImageForState relies on this when it reads any other state back
        // as selected.
        backgroundView_->setBackgroundImage(image, ui::ControlStateSelected);
        backgroundView_->setBackgroundImage(image, ui::ControlStateHighlighted);
    }
    setNeedsLayout();
}

std::shared_ptr<const ui::Image> QNMoreSegmentedButton::backgroundImageForState(unsigned state) const {
    return backgroundView_->backgroundImageForState(state == ui::ControlStateNormal ? ui::ControlStateNormal
                                                                                     : ui::ControlStateSelected);
}

void QNMoreSegmentedButton::setSelected(bool selected) {
    ui::Control::setSelected(selected);
    // Fonts, frames and the inner button's selected flag all follow from isSelected() in
    // layoutSubviews, so a change of selection shows only after another layout pass.
    setNeedsLayout();
}

void QNMoreSegmentedButton::layoutSubviews() {
    attachParts();
    const ui::Rect b = bounds();
    if (backgroundView_->frame() != b) backgroundView_->setFrame(b);
    if (bOnlyImage_) {
        // In this mode the picture is the background image, and the inner button swaps it through
        // its own selected state; imageView_ is left alone.
        backgroundView_->setSelected(isSelected());
        titleLabel_->setFont(isSelected() ? selectedFont_ : normalFont_);
        // A background image hides the title of a segment made with no size.
        if (!bMoreButton_ && !backgroundView_->backgroundImageForState(ui::ControlStateNormal)) titleLabel_->setFrame(b);
        return;
    }
    const float h = b.size.height;
    if (isSelected()) {
        // The icon is a square over the title band, 1 point down and centred. For a segment 64
        // wide and 49 high the side is 49 - 21 = 28, the icon starts at x = 32 - 14 = 18, and the
        // title band starts at y = 28.
        const float side = h - kTitleBandHeight;
        imageView_->setFrame(ui::Rect(b.size.width / 2 - side / 2, 1, side, side));
        imageView_->setHidden(false);
        ui::Rect t = titleLabel_->frame();
        titleLabel_->setFrame(ui::Rect(t.origin.x, h - kTitleBandHeight, t.size.width, kTitleBandHeight));
        titleLabel_->setFont(selectedFont_);
    } else {
        // An unselected segment shows its title alone over the full bounds; this also undoes the
        // narrow band set while it was selected.
        imageView_->setFrame(b);
        imageView_->setHidden(true);
        titleLabel_->setFrame(b);
        titleLabel_->setFont(normalFont_);
    }
}

// QNMoreSegmentedControl

const fnd::Class& QNMoreSegmentedControl::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<QNMoreSegmentedControl, ui::Control>("QNMoreSegmentedControl", [](auto& ops) {
            ops.def(kSegmentClick, [](QNMoreSegmentedControl& bar, const fnd::Value& sender) {
                // A sender of another type is dropped here, so onSegmentClick can take a
                // reference.
                if (auto segment = sender.object_as<QNMoreSegmentedButton>()) bar.onSegmentClick(*segment);
            });
            ops.def("tableView:selectRow:", [](QNMoreSegmentedControl& bar, const fnd::Value& v) {
                // The value is a pair: the picker at 0, the row number at 1.
                if (auto picker = v.at(0).object_as<ui::ViewController>()) bar.tableViewSelectRow(*picker, v.at(1).int_value());
            });
            ops.def("tableViewControllerDidDismissPopover:", [](QNMoreSegmentedControl&) {});
        });
    return cls;
}

QNMoreSegmentedControl::QNMoreSegmentedControl(const ui::Rect& frame)
    : Subclass(frame), scrollView_(qn_makeSegmentScrollView()) {
    // Dragging stays off until scrollEnabled(true) is called.
    scrollView_->setScrollEnabled(false);
}

// A popover still up is closed with the bar. It holds the bar as a weak delegate, which can no
// longer be locked at this point, so closing it does not lead back into a half-destroyed object.
QNMoreSegmentedControl::~QNMoreSegmentedControl() { dropPopover(); }

void QNMoreSegmentedControl::attachParts() const {
    // Const because scrollView() is, and attaching waits for the first such call: the bar cannot
    // hand out a reference to itself in its constructor. If no shared owner exists yet, nothing is
    // marked done and the next call tries again.
    auto self = std::static_pointer_cast<QNMoreSegmentedControl>(
        const_cast<QNMoreSegmentedControl*>(this)->weak_from_this().lock());
    if (partsAttached_ || !self) return;
    partsAttached_ = true;
    // Index 0 keeps the scroll view beneath whatever other subviews the bar already has.
    self->insertSubviewAtIndex(scrollView_, 0);
    scrollView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
}

ui::ScrollView& QNMoreSegmentedControl::scrollView() const {
    attachParts();
    return *scrollView_;
}

void QNMoreSegmentedControl::setClipsToBounds(bool clips) {
    ui::Control::setClipsToBounds(clips);
    scrollView_->setClipsToBounds(clips);
}

void QNMoreSegmentedControl::scrollEnabled(bool enabled) { scrollView_->setScrollEnabled(enabled); }

void QNMoreSegmentedControl::setSegmentControlUnderline(std::shared_ptr<const ui::Image> image) {
    parts_.setUnderline(std::move(image), scrollView_->frame().origin);
}

// Segments

std::shared_ptr<QNMoreSegmentedButton> QNMoreSegmentedControl::addSegmentButton() {
    auto segment = std::make_shared<QNMoreSegmentedButton>();
    segment->setTitleColor(titleColor_, ui::ControlStateNormal);
    segment->setTitleColor(selectedTitleColor_, ui::ControlStateHighlighted);
    segment->setTitleColor(selectedTitleColor_, ui::ControlStateSelected);
    // A bar not yet held by a shared_ptr makes segments with no target, whose taps it would not
    // hear, so give the bar its owner before asking for segments.
    if (fnd::Ref self = weak_from_this().lock()) segment->addTarget(self, kSegmentClick, ui::ControlEventTouchUpInside);
    return segment;
}

// Replaces the whole set. The popover goes first because it holds the old overflow segments; the
// next tap on More builds one from the new list.
void QNMoreSegmentedControl::setNumberOfSegments(int n) {
    dropPopover();
    numberOfSegments_ = n;
    segments_.clear();
    divisions_.clear();
    const float W = width(this);
    // At least one segment fits: a width of 0, or one wider than the bar, would put More at -1.
    const int fit = segmentWidth_ > 0 ? std::max(1, int(W / segmentWidth_)) : 1;
    // The slack is shared out in whole points, and the result stays in segmentWidth_. A 320-point
    // bar with a width of 60 fits 5, and (320 - 300) / 5 adds 4, giving 64. A width of 400 fits 1
    // by the lower limit and shrinks by 80 to 320.
    segmentWidth_ += std::trunc((W - segmentWidth_ * float(fit)) / float(fit));
    for (int i = 0; i < n; ++i) segments_.push_back(addSegmentButton());
    divisions_ = qn_makeSegmentDivisions(divisionImage_, n);
    if (!bDisableMoreButton_ && n > fit) {
        std::shared_ptr<QNMoreSegmentedButton> more = addSegmentButton();
        more->setBMoreButton(true);
        // More is an extra entry, so the list grows to n + 1. With n = 8 and fit = 5, places 0 to
        // 3 are ordinary, 4 is More and 5 to 8 go to the popover; items from the fifth on
        // therefore sit one index later than their item number suggests.
        segments_.insert(segments_.begin() + (fit - 1), more);
        visibleButtonCounts_ = fit;
    } else {
        // With everything fitting, the count may exceed n; no valid index then reaches it, so no
        // segment is taken for an overflow one.
        visibleButtonCounts_ = bDisableMoreButton_ ? n : fit;
    }
}

void QNMoreSegmentedControl::setSegments(const std::vector<std::shared_ptr<QNMoreSegmentedButton>>& segments) {
    segments_.insert(segments_.end(), segments.begin(), segments.end());
    numberOfSegments_ = int(segments.size());
}

std::shared_ptr<QNMoreSegmentedButton> QNMoreSegmentedControl::segmentAtIndex(int index) const {
    // Null for any index out of range. Callers lean on this: -1 stands for no selection and is
    // passed in freely.
    if (index < 0 || size_t(index) >= segments_.size()) return nullptr;
    return segments_[size_t(index)];
}

std::shared_ptr<QNMoreSegmentedButton> QNMoreSegmentedControl::moreSegment() const {
    std::shared_ptr<QNMoreSegmentedButton> s = segmentAtIndex(visibleButtonCounts_ - 1);
    // The last visible place holds an ordinary segment when everything fits, so the flag has to be
    // checked, not just the position.
    return s && s->bMoreButton() ? s : nullptr;
}

void QNMoreSegmentedControl::setImage(std::shared_ptr<const ui::Image> image,
                                      std::shared_ptr<const ui::Image> selectedImage, int index) {
    std::shared_ptr<QNMoreSegmentedButton> s = segmentAtIndex(index);
    if (!s) return;
    // A null image leaves the present one in place, so one state can be changed without the other.
    if (image) s->setBackgroundImage(image, ui::ControlStateNormal);
    if (selectedImage) s->setBackgroundImage(selectedImage, ui::ControlStateSelected);
    // At the last visible place a nil image clears the old one.
    if (index == visibleButtonCounts_ - 1) {
        s->setBackgroundImage(image, ui::ControlStateNormal);
        s->setBackgroundImage(selectedImage, ui::ControlStateSelected);
    }
}

void QNMoreSegmentedControl::setImage(std::shared_ptr<const ui::Image> image,
                                      std::shared_ptr<const ui::Image> selectedImage,
                                      const std::optional<fnd::UString>& title, int index) {
    std::shared_ptr<QNMoreSegmentedButton> s = segmentAtIndex(index);
    if (s) {
        s->setBackgroundImage(std::move(image), ui::ControlStateNormal);
        s->setBackgroundImage(std::move(selectedImage), ui::ControlStateSelected);
    }
    // Filling the first entry behind More also dresses More itself, which sits one place before
    // it: with 5 visible, index 5 sets up the segment at 4.
    if (index == visibleButtonCounts_)
        if (std::shared_ptr<QNMoreSegmentedButton> more = moreSegment()) {
            more->setBackgroundImage(ui::Image::imageNamed("app_bottom_more"), ui::ControlStateNormal);
            more->setBackgroundImage(ui::Image::imageNamed("app_bottom_more_clicked"), ui::ControlStateSelected);
            more->setTitle(fnd::UString(kMoreTitle), ui::ControlStateNormal);
        }
    if (!s) return;
    // More keeps its own caption whatever title the caller passes for its place.
    s->setTitle(s->bMoreButton() ? std::optional<fnd::UString>(fnd::UString(kMoreTitle)) : title, ui::ControlStateNormal);
    s->titleLabel().setFont(ui::Font::system(fontSize_));
}

std::shared_ptr<ui::Image> QNMoreSegmentedControl::addImageWithFrame(ui::Size size, const ui::Image* image,
                                                                     const std::optional<fnd::UString>& title) {
    // The default applies only when both sides are 0. A null image leaves the picture blank under
    // the title, and the title is drawn in a white band from y = 21 to 42.
    if (size.width == 0 && size.height == 0) size = ui::Size{kMoreItemWidth, kMoreImageHeight};
    ui::ImageContext context(size);
    if (image) context.context().draw_image(*image, ui::Rect(ui::Point{}, size));
    if (title) {
        context.context().set_fill_color(ui::Color::white());
        context.context().draw_text(*title, ui::Rect(0, kTitleBandHeight, kMoreItemWidth, kTitleBandHeight),
                                    ui::Font::system(kMoreTitleSize), ui::LineBreak::word_wrap, ui::TextAlignment::center);
    }
    return context.image();
}

// The first match wins. A segment without text yields nullopt, which equals no title.
int QNMoreSegmentedControl::indexOfSegmentForTitle(const fnd::UString& title) const {
    for (int i = 0; i < numberOfSegments_; ++i)
        if (std::shared_ptr<QNMoreSegmentedButton> s = segmentAtIndex(i); s && s->titleForState(ui::ControlStateNormal) == title)
            return i;
    return -1;
}

void QNMoreSegmentedControl::clear() {
    dropPopover();
    selectedSegmentIndex_ = -1;
    clearSubviews(&scrollView());
    segments_.clear();
    divisions_.clear();
    parts_.removeArrows();
    if (parts_.slide) parts_.slide->removeFromSuperview();
}

void QNMoreSegmentedControl::scrollToSegmentIndex(int index, bool animated) {
    if (std::shared_ptr<QNMoreSegmentedButton> s = segmentAtIndex(index)) scrollView().scrollRectToVisible(s->frame(), animated);
}

// Layout

void QNMoreSegmentedControl::requestLayout() {
    // Rebuilds the row from nothing, so it can be called again after any change to segments,
    // widths or selection. Old subviews and marks are removed before new ones are placed.
    ui::ScrollView& scroll = scrollView();
    auto keep = shared_from_this();
    clearSubviews(&scroll);
    parts_.takeDown();

    const float h = height(this);
    // With a More segment the first numberOfSegments entries are laid out,
    // More among them; a list shorter than the count (after clear) lays out what there is.
    const int n = std::min(numberOfSegments_, int(segments_.size()));
    const std::vector<std::shared_ptr<ui::View>> row_segments(segments_.begin(), segments_.begin() + n);
    const QNSegmentRow row = qn_layoutSegmentRow(scroll, row_segments, divisions_, h, segmentMargin_,
                                                 maxVisibleSegmnetNumber_, [this](size_t i) {
        // Equal segments all take segmentWidth_; otherwise it is the minimum, and a longer title
        // widens its own segment. With a width of 64 and padding of 10, a 70-point title gives 90
        // and a 30-point one stays at 64.
        if (segmentSizeIsEqual_) return segmentWidth_;
        QNMoreSegmentedButton& s = *segments_[i];
        std::optional<fnd::UString> title = s.titleForState(ui::ControlStateNormal);
        const float t = title ? ui::sizeWithFont(*title, s.titleLabel().font()).width + 2 * titlePadding_ : 0;
        return std::max(segmentWidth_, t);
    });
    scroll.setContentSize(ui::Size{row.contentWidth, h});

    if (sizeToFitSegments_) {
        // Here the bar grows or shrinks to its content, so there is nothing to scroll and no
        // arrows are considered.
        setWidth(this, row.contentWidth);
        scroll.setFrame(bounds());
    } else {
        const bool arrows = showMoreArrow_ && maxVisibleSegmnetNumber_ >= 1 && maxVisibleSegmnetNumber_ < numberOfSegments_;
        // The bar is cut to the visible segments plus a gap at each end for the arrows. A visible
        // width of 200 with a gap of 15 makes the bar 230 wide, and the scroll view inset below
        // gets its 200 back.
        if (maxVisibleSegmnetNumber_ >= 1) setWidth(this, row.visibleWidth + (arrows ? 2 * arrowGap_ : 0));
        const ui::Rect B = bounds();
        if (arrows) {
            parts_.placeArrows(*this);
            scroll.setFrame(ui::Rect(arrowGap_, B.origin.y, B.size.width - 2 * arrowGap_, B.size.height));
        } else {
            parts_.removeArrows();
            scroll.setFrame(B);
        }
    }

    // With nothing selected the marks take the first segment's frame, while the index handed on is
    // still -1.
    if (animatedSlided_ && numberOfSegments_ > 0)
        if (std::shared_ptr<QNMoreSegmentedButton> s = segmentAtIndex(selectedSegmentIndex_ == -1 ? 0 : selectedSegmentIndex_))
            parts_.placeSelectionMarks(scroll, s->frame(), selectedSegmentIndex_);
    checkIfShowMoreArrow();
}

void QNMoreSegmentedControl::checkIfShowMoreArrow() { parts_.showArrowsForOffset(*scrollView_); }

void QNMoreSegmentedControl::adjustIndexButtonWithRect(const ui::Rect& rect, bool hidden) {
    parts_.adjustIndexButton(scrollView(), rect, hidden, selectedSegmentIndex_);
}

void QNMoreSegmentedControl::scrollViewDidScroll(ui::ScrollView&) { checkIfShowMoreArrow(); }

// Selection

bool QNMoreSegmentedControl::bMoreButton() const {
    std::shared_ptr<QNMoreSegmentedButton> s = segmentAtIndex(selectedSegmentIndex_);
    return s && s->bMoreButton();
}

// Every selection ends up here, from a tap, a popover row, a dismissed popover or the caller.
// Example with More at 4 and segment 1 selected: tapping More stores 1 in selectedBeforeMore_ and
// leaves segment 1 lit; picking row 2 selects 7, lights More and clears segment 1; tapping segment
// 0 then lights it and clears More.
void QNMoreSegmentedControl::setSelectedSegmentIndex(int p) {
    // Handlers run by the actions below may release the bar; this holds it until the method
    // returns.
    auto keep = shared_from_this();
    const int old = selectedSegmentIndex_;
    if (p == old) {
        // Choosing the current index again changes nothing and is reported as a touch, not a value
        // change. On More it toggles the popover.
        if (std::shared_ptr<QNMoreSegmentedButton> s = segmentAtIndex(p); s && s->bMoreButton()) showPopoverViewController(p);
        sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        return;
    }
    selectedSegmentIndex_ = p;
    bSelectedButtonInMoreView_ = p >= visibleButtonCounts_;
    std::shared_ptr<QNMoreSegmentedButton> s = segmentAtIndex(p);
    if (s && s->bMoreButton()) {
        // Remembered so that closing the popover without a choice can go back to it.
        selectedBeforeMore_ = old;
    } else if (bSelectedButtonInMoreView_) {
        // An overflow segment is not visible in the bar, so More is lit in its stead.
        if (std::shared_ptr<QNMoreSegmentedButton> more = segmentAtIndex(visibleButtonCounts_ - 1)) more->setSelected(true);
        if (std::shared_ptr<QNMoreSegmentedButton> before = segmentAtIndex(selectedBeforeMore_)) before->setSelected(false);
        selectedBeforeMore_ = -1;
        moreItemSelected_ = true;
    } else {
        if (s) s->setSelected(true);
        // After an overflow choice the lit segment is More, not the one at the old index, so that
        // is the one to clear.
        if (moreItemSelected_) {
            moreItemSelected_ = false;
            if (std::shared_ptr<QNMoreSegmentedButton> more = segmentAtIndex(visibleButtonCounts_ - 1)) more->setSelected(false);
        } else if (std::shared_ptr<QNMoreSegmentedButton> before = segmentAtIndex(old)) {
            before->setSelected(false);
        }
    }
    if (animatedSlided_) {
        const ui::Rect frame = s ? s->frame() : ui::Rect();
        parts_.markSelection(scrollView(), s ? &frame : nullptr, p, old != -1);
    }
    if (s && s->bMoreButton()) showPopoverViewController(p);
    // Moving to a segment before More clears the popover's content state. popover_ and
    // moreContent_ are made and dropped together, so checking one covers both.
    if (p < visibleButtonCounts_ - 1 && popover_ && !popover_->isPopoverVisible()) moreContent_->reset();
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

void QNMoreSegmentedControl::onSegmentClick(QNMoreSegmentedButton& segment) {
    auto it = std::find_if(segments_.begin(), segments_.end(), [&](const auto& s) { return s.get() == &segment; });
    // A segment of an earlier set (still shown until the next layout) selects nothing.
    if (it != segments_.end()) setSelectedSegmentIndex(int(it - segments_.begin()));
}

// The More popover

void QNMoreSegmentedControl::makePopover() {
    // Needs a shared owner, as both delegates point back to the bar. They are weak because the bar
    // owns the popover, and strong ones would form a cycle.
    auto self = std::static_pointer_cast<QNMoreSegmentedControl>(shared_from_this());
    moreContent_ = std::make_shared<QNSegmentDetailMoreViewcontroller>();
    moreContent_->setMyDelegate(std::weak_ptr<QNSegmentTableViewDelegate>(self));
    std::vector<std::shared_ptr<QNMoreSegmentedButton>> overflow;
    if (visibleButtonCounts_ >= 0 && size_t(visibleButtonCounts_) < segments_.size())
        overflow.assign(segments_.begin() + visibleButtonCounts_, segments_.end());
    const int n = int(overflow.size());
    moreContent_->setSubtitlesArray(std::move(overflow));
    popover_ = std::make_shared<ui::PopoverController>(moreContent_);
    popover_->setDelegate(std::weak_ptr<ui::PopoverControllerDelegate>(self));
    // Up to kPopoverColumns segments the popover is just wide enough for them, so 2 segments take
    // two item widths; beyond that the width stays at the full column count.
    const float w = n < kPopoverColumns + 1 ? kMoreItemWidth * float(n) : kMoreItemWidth * float(kPopoverColumns);
    popover_->setPopoverContentSize(ui::Size{w, kPopoverHeight});
}

void QNMoreSegmentedControl::dropPopover() {
    if (popover_) popover_->dismissPopoverAnimated(false);
    popover_ = nullptr;
    moreContent_ = nullptr;
}

void QNMoreSegmentedControl::showPopoverViewController(int index) {
    if (!popover_) makePopover();
    // A tap on More while the popover is up closes it.
    if (popover_->isPopoverVisible()) {
        popover_->dismissPopoverAnimated(false);
        return;
    }
    std::shared_ptr<QNMoreSegmentedButton> s = segmentAtIndex(index);
    if (!s) return;
    // The More segment takes its second tap itself; other touches outside close the popover.
    if (std::shared_ptr<QNMoreSegmentedButton> more = moreSegment()) popover_->setPassthroughViews({more});
    // The segment's frame is in the scroll view's coordinates, so it is converted to the bar's for
    // the arrow to point at the right place after scrolling. Before the first layout there is no
    // superview, and the frame is used as it is.
    const ui::Rect at = s->superview() ? s->superview()->convertRectToView(s->frame(), this) : s->frame();
    popover_->presentPopoverFromRect(at, *this, ui::PopoverArrowDirectionAny, false);
}

void QNMoreSegmentedControl::tableViewSelectRow(ui::ViewController&, int row) {
    auto keep = shared_from_this();
    // Row 0 is the entry right after More, so with 5 visible, row 2 is index 7. Selecting comes
    // before dismissing: moreItemSelected_ is then already set, and a reported dismissal does not
    // roll the choice back.
    setSelectedSegmentIndex(row + visibleButtonCounts_);
    // Checked again because a handler run by the selection may have replaced the segments, which
    // drops the popover.
    if (popover_ && popover_->isPopoverVisible()) popover_->dismissPopoverAnimated(false);
}

void QNMoreSegmentedControl::popoverControllerDidDismissPopover(ui::PopoverController&) {
    // A set flag means an overflow segment has been chosen, so there is no earlier selection to
    // restore.
    if (moreItemSelected_) return;
    auto keep = shared_from_this();
    // Goes through the normal path, so the bar's listeners get a value change for the way back
    // too. If nothing was selected before More, this is -1 and selects nothing.
    setSelectedSegmentIndex(selectedBeforeMore_);
    selectedBeforeMore_ = -1;
}
