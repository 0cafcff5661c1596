/*
 * Keeps the segment buttons in a vector apart from the view tree: making segments fills the
 * vector, and requestLayout empties the scroll view and rebuilds it from there. A click arrives
 * through the registered operation, is turned into an index and ends in setSelectedSegmentIndex,
 * which updates the buttons and the highlight before it tells the targets. Arrow visibility is
 * worked out again after each layout and each scroll.
 */
#include "PlayerComponent/VistelSegmentedControlV.h"

#include <algorithm>

#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/text.h"

namespace {

constexpr const char* kSegmentClick = "onSegmentClick:";
// Lay out subviews, allow user interaction.
constexpr unsigned kSlideOptions = 3;

void takeDown(const std::shared_ptr<ui::ImageView>& view) {
    if (view) view->removeFromSuperview();
}

// Takes the view by reference, so one made here lands in the caller's member. The frame gets its
// size now, half the image's; placeArrows gives it its position.
void setArrowImage(std::shared_ptr<ui::ImageView>& view, std::shared_ptr<const ui::Image> image) {
    if (!view) view = std::make_shared<ui::ImageView>();
    view->setImage(image);
    view->setFrame(ui::Rect(ui::Point{}, qn_halfSize(image.get())));
}

}  // namespace

const fnd::Class& SegmentedButtonV::class_info() {
    static const fnd::Class cls = fnd::Class::make<SegmentedButtonV, SegmentedButton>("SegmentedButtonV");
    return cls;
}

const fnd::Class& VistelSegmentedControlV::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<VistelSegmentedControlV, ui::Control>("VistelSegmentedControlV", [](auto& ops) {
            ops.def(kSegmentClick, [](VistelSegmentedControlV& control, const fnd::Value& sender) {
                if (auto segment = sender.object_as<ui::Button>()) control.onSegmentClick(*segment);
            });
        });
    return cls;
}

VistelSegmentedControlV::VistelSegmentedControlV(const ui::Rect& frame)
    : Subclass(frame), segmentClass_(&SegmentedButtonV::class_info()), scrollView_(qn_makeSegmentScrollView()) {
    scrollView_->setFrame(bounds());
}

// The constructor cannot hand out a shared pointer to the control, so the scroll view is joined
// later, on the first scrollView() call or move to a superview that finds an owner. Without an
// owner nothing is marked and a later call tries again. attached_ is set before addSubview, so a
// call coming back in meanwhile returns at once.
void VistelSegmentedControlV::attachScrollView() const {
    auto self = std::static_pointer_cast<VistelSegmentedControlV>(
        const_cast<VistelSegmentedControlV*>(this)->weak_from_this().lock());
    if (attached_ || !self) return;
    attached_ = true;
    self->addSubview(scrollView_);
    scrollView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
}

ui::ScrollView& VistelSegmentedControlV::scrollView() const {
    attachScrollView();
    return *scrollView_;
}

// Segments

void VistelSegmentedControlV::setNumberOfSegments(int n) {
    // The title colours and the divider image are read now; setting them afterwards does not reach
    // segments already made. The old buttons stay in the scroll view until requestLayout clears
    // it.
    numberOfSegments_ = n;
    segments_.clear();
    divisions_.clear();
    fnd::Ref self = weak_from_this().lock();
    for (int i = 0; i < n; ++i) {
        // A class that makes no button falls back to the strip's own.
        std::shared_ptr<ui::Button> button = std::dynamic_pointer_cast<ui::Button>(segmentClass_->create());
        if (!button) button = std::make_shared<SegmentedButtonV>();
        qn_setUpSegment(*button, titleColor_, selectedTitleColor_, self);
        segments_.push_back(button);
    }
    divisions_ = qn_makeSegmentDivisions(divisionImage_, n);
}

void VistelSegmentedControlV::setImage(std::shared_ptr<const ui::Image> image,
                                       std::shared_ptr<const ui::Image> selectedImage,
                                       const std::optional<fnd::UString>& title, unsigned index) {
    if (std::shared_ptr<ui::Button> segment = segmentAtIndex(int(index)))
        qn_fillSegment(*segment, &ui::Button::setBackgroundImage, std::move(image), selectedImage, title, fontSize_);
}

std::shared_ptr<ui::Button> VistelSegmentedControlV::segmentAtIndex(int index) const {
    // The sign is tested before the cast, since -1 as size_t would be huge. Selection code counts
    // on null for -1, its "nothing selected".
    if (index < 0 || size_t(index) >= segments_.size()) return nullptr;
    return segments_[size_t(index)];
}

int VistelSegmentedControlV::indexOfSegmentForTitle(const fnd::UString& title) const {
    // After clear() the count can exceed the vector; segmentAtIndex then gives null and the entry
    // is skipped. A segment with no title set matches no title, not even an empty one.
    for (int i = 0; i < numberOfSegments_; ++i)
        if (std::shared_ptr<ui::Button> s = segmentAtIndex(i); s && s->titleForState(ui::ControlStateNormal) == title)
            return i;
    return -1;
}

void VistelSegmentedControlV::clear() {
    // Set directly and not through setSelectedSegmentIndex, so targets hear nothing.
    selectedSegmentIndex_ = -1;
    clearSubviews(&scrollView());
    segments_.clear();
    divisions_.clear();
    removeDecorations();
}

void VistelSegmentedControlV::scrollToSegmentIndex(int index, bool animated) {
    // The frame comes from requestLayout, so lay out before scrolling to a segment.
    if (std::shared_ptr<ui::Button> s = segmentAtIndex(index)) scrollView().scrollRectToVisible(s->frame(), animated);
}

// Decorations

std::shared_ptr<const ui::Image> VistelSegmentedControlV::upArrow() const {
    return upArrowView_ ? upArrowView_->image() : nullptr;
}

void VistelSegmentedControlV::setUpArrow(std::shared_ptr<const ui::Image> image) {
    setArrowImage(upArrowView_, std::move(image));
}

std::shared_ptr<const ui::Image> VistelSegmentedControlV::downArrow() const {
    return downArrowView_ ? downArrowView_->image() : nullptr;
}

void VistelSegmentedControlV::setDownArrow(std::shared_ptr<const ui::Image> image) {
    setArrowImage(downArrowView_, std::move(image));
}

std::shared_ptr<const ui::Image> VistelSegmentedControlV::slidedImage() const {
    return slidedImageView_ ? slidedImageView_->image() : nullptr;
}

void VistelSegmentedControlV::setSlidedImage(std::shared_ptr<const ui::Image> image) {
    if (!slidedImageView_) {
        slidedImageView_ = std::make_shared<ui::ImageView>();
        slidedImageView_->setBackgroundColor(ui::Color::clear());
    }
    slidedImageView_->setImage(std::move(image));
}

// The views leave the screen but stay in their members with their images, so the next layout can
// place them again.
void VistelSegmentedControlV::removeDecorations() {
    takeDown(upArrowView_);
    takeDown(downArrowView_);
    takeDown(slidedImageView_);
}

// Layout

float VistelSegmentedControlV::heightOfSegment(const ui::Button& segment) const {
    if (segmentSizeIsEqual_) return segmentHeight_;
    std::optional<fnd::UString> title = segment.titleForState(ui::ControlStateNormal);
    const float titleHeight = title ? ui::sizeWithFont(*title, segment.titleLabel().font()).height : 0;
    // With a segment height of 20, a title 18 high and padding 3, the result is max(20, 18 + 6) =
    // 24.
    return std::max(segmentHeight_, titleHeight + 2 * titlePadding_);
}

void VistelSegmentedControlV::requestLayout() {
    ui::ScrollView& scroll = scrollView();
    auto keep = shared_from_this();
    clearSubviews(&scroll);
    removeDecorations();

    const float W = width(this);
    const int n = int(segments_.size());
    const int m = maxVisibleSegmnetNumber_;
    // y runs down the whole column while visible adds up the first m segments. Five segments of 30
    // with margin 10 and m = 3 give y = 190 and visible = 3 * 30 + 2 * 10 = 110.
    float y = 0, visible = 0;
    for (int i = 0; i < n; ++i) {
        ui::Button& segment = *segments_[size_t(i)];
        const float h = heightOfSegment(segment);
        segment.setFrame(ui::Rect(0, y, W, h));
        if (!segmentSizeIsEqual_) adjustBGImageToFitSize(&segment);
        scroll.addSubview(segments_[size_t(i)]);
        y += h;
        if (size_t(i) < divisions_.size()) {
            // y is still the segment's bottom edge here, before the margin is added: at y = 30 and
            // margin 10 the divider's middle is at 35.
            divisions_[size_t(i)]->setCenter(ui::Point{W / 2, y + segmentMargin_ / 2});
            scroll.addSubview(divisions_[size_t(i)]);
        }
        const bool last = i == n - 1;
        if (!last) y += segmentMargin_;
        if (i < m) {
            visible += h;
            // Only a margin that lies between two segments counts.
            if (i < m - 1 && !last) visible += segmentMargin_;
        }
    }
    scroll.setContentSize(ui::Size{W, y});

    if (sizeToFitSegments_) {
        setHeight(this, y);
        scroll.setFrame(bounds());
    } else {
        const bool arrows = showMoreArrow_ || (m >= 1 && m < n);
        // Makes room for a gap at both ends, which placeArrows takes off the scroll view again:
        // 110 with a gap of 12 makes the control 134 high and the scroll view 110. Without a limit
        // the control keeps its height.
        if (m >= 1) setHeight(this, arrows ? visible + 2 * arrowGap_ : visible);
        placeArrows(arrows);
    }

    if (animatedSlided_ && n > 0 && slidedImageView_) {
        std::shared_ptr<ui::Button> selected = segmentAtIndex(selectedSegmentIndex_);
        // With nothing selected the highlight waits, hidden, on the first segment. Index 0 puts it
        // behind the buttons added above.
        slidedImageView_->setFrame((selected ? selected : segments_.front())->frame());
        slidedImageView_->setHidden(!selected);
        scroll.insertSubviewAtIndex(slidedImageView_, 0);
    }
    // Comes last because it reads the content size, the scroll view's height and whether the up
    // arrow was placed.
    checkIfShowMoreArrow();
}

void VistelSegmentedControlV::placeArrows(bool wanted) {
    ui::ScrollView& scroll = *scrollView_;
    ui::Rect r = bounds();
    if (!wanted) {
        scroll.setFrame(r);
        return;
    }
    r.origin.y += arrowGap_;
    r.size.height -= 2 * arrowGap_;
    scroll.setFrame(r);
    // The arrows belong to the control, not the scroll view, so they stay put while the column
    // moves.
    const float W = width(this), H = height(this);
    if (upArrowView_) {
        upArrowView_->setCenter(ui::Point{W / 2, height(upArrowView_.get()) / 2});
        addSubview(upArrowView_);
    }
    if (downArrowView_) {
        downArrowView_->setCenter(ui::Point{W / 2, H - height(downArrowView_.get()) / 2});
        addSubview(downArrowView_);
    }
}

void VistelSegmentedControlV::checkIfShowMoreArrow() {
    if (!upArrowView_ || !upArrowView_->superview()) return;
    const ui::ScrollView& scroll = *scrollView_;
    // How far the column can scroll. Content 190 in a view of 110 gives 80: at offset 0 the up
    // arrow hides, from 80 on the down arrow does, and between them both show.
    const float extra = scroll.contentSize().height - height(&scroll);
    const float offset = scroll.contentOffset().y;
    upArrowView_->setHidden(extra <= 0 || offset <= 0);
    if (downArrowView_) downArrowView_->setHidden(extra <= 0 || extra <= offset);
}

void VistelSegmentedControlV::scrollViewDidScroll(ui::ScrollView&) { checkIfShowMoreArrow(); }

// Selection

void VistelSegmentedControlV::setSelectedSegmentIndex(int index) {
    // A target may release the control while handling the action, so it is held until the method
    // returns.
    auto keep = shared_from_this();
    if (index == selectedSegmentIndex_) {
        sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        return;
    }
    const int previous = selectedSegmentIndex_;
    selectedSegmentIndex_ = index;
    if (std::shared_ptr<ui::Button> old = segmentAtIndex(previous)) old->setSelected(false);
    std::shared_ptr<ui::Button> segment = segmentAtIndex(index);
    if (segment) segment->setSelected(true);
    if (animatedSlided_ && slidedImageView_) {
        if (!segment) {
            slidedImageView_->setHidden(true);
        } else {
            slidedImageView_->setHidden(false);
            const ui::Rect to = segment->frame();
            // With no earlier segment to slide from, the highlight is put in place at once.
            if (previous == -1) {
                slidedImageView_->setFrame(to);
            } else {
                std::shared_ptr<ui::ImageView> view = slidedImageView_;
                ui::View::animateWithDuration(kSlideDuration, 0, kSlideOptions, [view, to] { view->setFrame(to); });
            }
        }
    }
    // Sent last, so targets already find the new index and button states.
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

void VistelSegmentedControlV::onSegmentClick(ui::Button& segment) {
    auto it = std::find_if(segments_.begin(), segments_.end(), [&](const auto& s) { return s.get() == &segment; });
    // A button of an earlier set of segments (still shown until the next layout) selects nothing.
    if (it != segments_.end()) setSelectedSegmentIndex(int(it - segments_.begin()));
}
