/*
 * Builds a row of buttons in a scroll view and keeps one selected index for them, with -1 for
 * none. Setting the count makes the buttons and divisions, the fill methods give them pictures and
 * titles, and requestLayout puts them into the scroll view, so it has to run after either changes
 * the row. Taps go through onSegmentClick into setSelectedSegmentIndex, the same path that code
 * takes, and end in a control event. The arrows, sliding image, underline and index button belong
 * to QNSegmentBarParts, which the control calls at layout, on selection and on scrolling.
 */
#include "QN/QNUI/QNSegmentedControl.h"

#include <algorithm>

#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/format.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/text.h"

namespace {

// Names both the operation the control defines and the action qn_setUpSegment registers; a bar
// handed to that function has to define an operation of this name to receive taps.
constexpr const char* kSegmentClick = "onSegmentClick:";
constexpr double kSlideDuration = 0.15;
// Lay out subviews, allow user interaction.
constexpr unsigned kSlideOptions = 3;
// The border left unstretched on each side when adjustBGImageToFitSize enlarges a background.
constexpr float kBackgroundCap = 15;
constexpr float kIndexButtonSize = 24;

// A rectangle 2 points taller: the sliding image reaches under the segment.
ui::Rect taller(ui::Rect r) {
    r.size.height += 2;
    return r;
}

}  // namespace

// SegmentedButton and UIButton(Segmented)

const fnd::Class& SegmentedButton::class_info() {
    static const fnd::Class cls = fnd::Class::make<SegmentedButton, ui::Button>("SegmentedButton");
    return cls;
}

// The argument is dropped, so a press does not switch the button to its highlighted look. The
// highlighted images and colours set below matter for segments of other classes.
void SegmentedButton::setHighlighted(bool) { ui::Button::setHighlighted(false); }

// Reads the button's bounds, so the button needs its final frame first. Pictures count 2 pixels to
// a point: a segment 80 by 40 with a picture 100 wide gets one stretched to 160 by 80, while a
// picture 160 or wider stays as it is. Only the width is compared.
void adjustBGImageToFitSize(ui::Button* button) {
    if (!button) return;
    const ui::Size size = button->bounds().size;
    for (unsigned state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateSelected}) {
        std::shared_ptr<const ui::Image> image = button->backgroundImageForState(state);
        if (!image || image->size().width >= 2 * size.width) continue;
        button->setBackgroundImage(
            qn_stretchToImageWithCapInsets(image.get(), ui::EdgeInsets{kBackgroundCap, kBackgroundCap, kBackgroundCap, kBackgroundCap},
                                           ui::Size{2 * size.width, 2 * size.height}),
            state);
    }
}

// The shared parts

ui::Size qn_halfSize(const ui::Image* image) {
    // No image counts as 0 by 0, so passing null to a setter collapses the view it sizes.
    if (!image) return ui::Size{};
    ui::Size s = image->size();
    return ui::Size{s.width / 2, s.height / 2};
}

// The view is made at the first call and reused afterwards, with the new picture's size. It sits
// at the origin until placeArrows centres it at its edge in the next layout.
void QNSegmentBarParts::arrow(std::shared_ptr<ui::ImageView>& view, std::shared_ptr<const ui::Image> image) {
    if (!view) view = std::make_shared<ui::ImageView>();
    // The size is taken before the move on the next line; afterwards the pointer is empty and the
    // size would be 0 by 0.
    view->setFrame(ui::Rect(ui::Point{}, qn_halfSize(image.get())));
    view->setImage(std::move(image));
}

void QNSegmentBarParts::setSlidedImage(std::shared_ptr<const ui::Image> image) {
    // The view gets no size here: placeSelectionMarks or markSelection gives it the frame of a
    // segment.
    if (!slide) {
        slide = std::make_shared<ui::ImageView>();
        slide->setBackgroundColor(ui::Color::clear());
    }
    slide->setImage(std::move(image));
}

void QNSegmentBarParts::setUnderline(std::shared_ptr<const ui::Image> image, ui::Point origin) {
    // The origin and the picture's size count only at the first call. Later calls change the
    // picture and keep the frame, whose width placeSelectionMarks sets to that of the scroll view.
    if (!underline) {
        underline = std::make_shared<ui::ImageView>();
        underline->setBackgroundColor(ui::Color::clear());
        underline->setFrame(ui::Rect(origin, qn_halfSize(image.get())));
    }
    underline->setImage(std::move(image));
}

void QNSegmentBarParts::setEnabledIndexButton(bool enabled) {
    // The button is made even when enabled is false, and before the flag is stored. A set flag
    // therefore means that the button exists, which setIndexButtonImage relies on.
    if (!indexButton) {
        indexButton = ui::Button::buttonWithType(ui::ButtonType::custom);
        indexButton->setTitle(fnd::UString("1"), ui::ControlStateNormal);
        indexButton->setFrame(ui::Rect(0, 0, kIndexButtonSize, kIndexButtonSize));
        indexButton->setBackgroundColor(ui::Color::rgba(1, 0, 0));
        indexButton->setTitleColor(ui::Color::black(), ui::ControlStateNormal);
    }
    indexButtonEnabled = enabled;
}

void QNSegmentBarParts::setIndexButtonImage(std::shared_ptr<const ui::Image> image,
                                            std::shared_ptr<const ui::Image> selectedImage) {
    // Ignored while the index button is off, so enabling it comes first.
    if (!indexButtonEnabled) return;
    indexButton->setImage(std::move(image), ui::ControlStateNormal);
    indexButton->setImage(std::move(selectedImage), ui::ControlStateSelected);
}

void QNSegmentBarParts::removeArrows() {
    if (leftArrow) leftArrow->removeFromSuperview();
    if (rightArrow) rightArrow->removeFromSuperview();
}

// Only detaches the views: they keep their pictures and go back in when they are next placed. The
// arrows are subviews of the bar, so emptying the scroll view would not reach them.
void QNSegmentBarParts::takeDown() {
    removeArrows();
    if (slide) slide->removeFromSuperview();
    if (indexButton) indexButton->removeFromSuperview();
}

void QNSegmentBarParts::placeArrows(ui::View& bar) {
    // Uses the bar's present size, so a change of the bar's width has to come first. Arrows 12
    // wide in a bar 200 wide are centred at x 6 and 194, flush with the edges.
    const float h = bar.bounds().size.height;
    if (leftArrow) {
        leftArrow->setCenter(ui::Point{width(leftArrow.get()) / 2, h / 2});
        bar.addSubview(leftArrow);
    }
    if (rightArrow) {
        rightArrow->setCenter(ui::Point{width(&bar) - width(rightArrow.get()) / 2, h / 2});
        bar.addSubview(rightArrow);
    }
}

bool QNSegmentBarParts::showArrowsForOffset(const ui::ScrollView& scroll) {
    // The left arrow decides for the pair: if it is absent or not placed, nothing changes and the
    // answer is false. True means that the content is wider than the view.
    if (!leftArrow || !leftArrow->superview()) return false;
    // Content 500 wide in a view 300 wide overflows by 200: at offset 0 the left arrow hides, at
    // 200 the right one, and in between both show.
    const float overflow = scroll.contentSize().width - width(&scroll);
    const float t = scroll.contentOffset().x;
    leftArrow->setHidden(overflow <= 0 || t <= 0);
    if (rightArrow) rightArrow->setHidden(overflow <= 0 || t >= overflow);
    return overflow > 0;
}

void QNSegmentBarParts::adjustIndexButton(ui::ScrollView& scroll, const ui::Rect& rect, bool hidden, int selection) {
    if (!indexButtonEnabled || !indexButton) return;
    // Shown counting from 1: selection 2 reads "3". With no selection it would read "0", but
    // placeSelectionMarks passes hidden then.
    indexButton->setTitle(fnd::UString(fnd::format("%d", {selection + 1})), ui::ControlStateNormal);
    // Each goes in at index 0, so the underline, inserted second, ends up behind the button, and
    // both lie behind the segments.
    scroll.insertSubviewAtIndex(indexButton, 0);
    if (underline) scroll.insertSubviewAtIndex(underline, 0);
    indexButton->setHidden(hidden);
    // The button's top touches the segment's lower edge: for a segment ending at y 40, a button 24
    // high is centred at y 52.
    indexButton->setCenter(ui::Point{rect.mid_x(), rect.max_y() + height(indexButton.get()) / 2});
}

void QNSegmentBarParts::placeSelectionMarks(ui::ScrollView& scroll, const ui::Rect& segment, int selection) {
    // Takes the scroll view's width, so the scroll view must have its final frame by now.
    if (underline) setWidth(underline.get(), width(&scroll));
    const bool none = selection == -1;
    if (indexButtonEnabled) {
        // The index button takes the place of the sliding image: while it is enabled the slide is
        // not placed at all. The underline then moves to the button's height but keeps its x.
        adjustIndexButton(scroll, segment, none, selection);
        if (underline && indexButton) underline->setCenter(ui::Point{underline->center().x, indexButton->center().y});
    } else if (slide) {
        slide->setFrame(none ? taller(segment) : segment);
        scroll.insertSubviewAtIndex(slide, 0);
        slide->setHidden(none);
    }
    // Inserted last at index 0, to lie behind the slide that has just gone in there.
    if (underline) scroll.insertSubviewAtIndex(underline, 0);
}

void QNSegmentBarParts::markSelection(ui::ScrollView& scroll, const ui::Rect* segment, int selection, bool animated) {
    // A null segment stands for no segment at the chosen index.
    if (!segment) {
        if (slide) slide->setHidden(true);
    } else if (indexButtonEnabled) {
        adjustIndexButton(scroll, *segment, false, selection);
    } else if (slide) {
        slide->setHidden(false);
        const ui::Rect to = taller(*segment);
        // Without animation the image jumps. The control asks for that when nothing was selected
        // before, as there is no place to slide from.
        if (!animated) {
            slide->setFrame(to);
        } else {
            // The closure holds the view itself and not the parts, so it stays valid even if the
            // bar goes away first.
            std::shared_ptr<ui::ImageView> view = slide;
            ui::View::animateWithDuration(kSlideDuration, 0, kSlideOptions, [view, to] { view->setFrame(to); });
        }
    }
}

void qn_setUpSegment(ui::Button& segment, const ui::Color& titleColor, const ui::Color& selectedTitleColor,
                     const fnd::Ref& bar) {
    segment.setTitleColor(titleColor, ui::ControlStateNormal);
    segment.setTitleColor(selectedTitleColor, ui::ControlStateHighlighted);
    segment.setTitleColor(selectedTitleColor, ui::ControlStateSelected);
    // With a null bar the segment is styled but reports its taps to nobody.
    if (bar) segment.addTarget(bar, kSegmentClick, ui::ControlEventTouchUpInside);
}

std::vector<std::shared_ptr<ui::ImageView>> qn_makeSegmentDivisions(const std::shared_ptr<const ui::Image>& image, int n) {
    std::vector<std::shared_ptr<ui::ImageView>> divisions;
    // Divisions stand between segments, so 4 segments get 3, and 0 or 1 segment gets none. Without
    // an image there are none either.
    for (int i = 0; image && i < n - 1; ++i) {
        auto division = std::make_shared<ui::ImageView>(image);
        division->setFrame(ui::Rect(ui::Point{}, qn_halfSize(image.get())));
        divisions.push_back(division);
    }
    return divisions;
}

// The setter passed in chooses between the button's image and its background image. The selected
// picture also serves the highlighted state.
void qn_fillSegment(ui::Button& segment, QNSegmentImageSetter set, std::shared_ptr<const ui::Image> image,
                    const std::shared_ptr<const ui::Image>& selectedImage, const std::optional<fnd::UString>& title,
                    float fontSize) {
    (segment.*set)(std::move(image), ui::ControlStateNormal);
    (segment.*set)(selectedImage, ui::ControlStateHighlighted);
    (segment.*set)(selectedImage, ui::ControlStateSelected);
    segment.setTitle(title, ui::ControlStateNormal);
    // requestLayout measures the title with this font, so a segment has to be filled before the
    // layout that is to fit it.
    segment.titleLabel().setFont(ui::Font::system(fontSize));
}

std::shared_ptr<ui::ScrollView> qn_makeSegmentScrollView() {
    auto scroll = std::make_shared<ui::ScrollView>();
    scroll->setBackgroundColor(ui::Color::clear());
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->setAlwaysBounceVertical(false);
    scroll->setClipsToBounds(true);
    return scroll;
}

QNSegmentRow qn_layoutSegmentRow(ui::ScrollView& scroll, const std::vector<std::shared_ptr<ui::View>>& segments,
                                 const std::vector<std::shared_ptr<ui::ImageView>>& divisions, float h, float margin,
                                 int maxVisible, const std::function<float(size_t)>& widthOf) {
    // Three segments 50 wide with margin 10 and maxVisible 2 start at x 0, 60 and 120. The content
    // is 170 wide, with no margin after the last one, and the visible part is 110.
    QNSegmentRow row;
    const int n = int(segments.size());
    for (int i = 0; i < n; ++i) {
        const float w = widthOf(size_t(i));
        segments[size_t(i)]->setFrame(ui::Rect(row.contentWidth, 0, w, h));
        scroll.addSubview(segments[size_t(i)]);
        row.contentWidth += w;
        if (size_t(i) < divisions.size()) {
            // The margin has not been added yet, so this is the middle of the gap: 55 after a
            // first segment 50 wide with margin 10.
            divisions[size_t(i)]->setCenter(ui::Point{row.contentWidth + margin / 2, h / 2});
            scroll.addSubview(divisions[size_t(i)]);
        }
        if (i < n - 1) row.contentWidth += margin;
        if (i < maxVisible) {
            row.visibleWidth += w;
            if (i < maxVisible - 1) row.visibleWidth += margin;
        }
    }
    return row;
}

// QNSegmentedControl

const fnd::Class& QNSegmentedControl::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNSegmentedControl, ui::Control>("QNSegmentedControl", [](auto& ops) {
        ops.def(kSegmentClick, [](QNSegmentedControl& control, const fnd::Value& sender) {
            // A sender that is not a button is dropped.
            if (auto segment = sender.object_as<ui::Button>()) control.onSegmentClick(*segment);
        });
    });
    return cls;
}

// The parts are only made here. No shared_ptr owns the control yet, so it cannot be handed out as
// a delegate; attachParts does that later.
QNSegmentedControl::QNSegmentedControl(const ui::Rect& frame)
    : Subclass(frame),
      segmentClass_(&SegmentedButton::class_info()),
      _leftFrameView(std::make_shared<ui::ImageView>(ui::Rect(0, 0, 1, 1))),
      _midFrameView(std::make_shared<ui::ImageView>(ui::Rect(0, 0, 1, 1))),
      _rightFrameView(std::make_shared<ui::ImageView>(ui::Rect(0, 0, 1, 1))),
      _scrollView(qn_makeSegmentScrollView()) {
    _scrollView->setFrame(bounds());
}

void QNSegmentedControl::attachParts() const {
    auto self = std::static_pointer_cast<QNSegmentedControl>(const_cast<QNSegmentedControl*>(this)->weak_from_this().lock());
    // Takes effect once. Without an owner it returns before the flag is set, so a later call tries
    // again.
    if (partsAttached_ || !self) return;
    partsAttached_ = true;
    // The frame images lie behind the scroll view.
    self->addSubview(_leftFrameView);
    self->addSubview(_midFrameView);
    self->addSubview(_rightFrameView);
    self->addSubview(_scrollView);
    // A weak reference, because the control owns the scroll view and a strong one back would keep
    // both alive.
    _scrollView->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
}

ui::ScrollView& QNSegmentedControl::scrollView() const {
    // Whoever reaches the scroll view through here finds it in place and with its delegate set,
    // provided the control has an owner.
    attachParts();
    return *_scrollView;
}

void QNSegmentedControl::setClipsToBounds(bool clips) {
    ui::Control::setClipsToBounds(clips);
    // The scroll view has to follow, since the index button hangs below the segments and a
    // clipping scroll view would cut it off.
    _scrollView->setClipsToBounds(clips);
}

// Segments

template <class Make>
void QNSegmentedControl::makeSegments(int n, Make make) {
    // The old buttons leave the list here but stay on screen until requestLayout empties the
    // scroll view. Colours and the division image are taken as they stand at this call.
    numberOfSegments_ = n;
    _segments.clear();
    _divisions.clear();
    // Null when no shared_ptr owns the control; segments made then get no tap target, so the count
    // is to be set after the control is made.
    fnd::Ref self = weak_from_this().lock();
    for (int i = 0; i < n; ++i) {
        std::shared_ptr<ui::Button> button = make();
        button->setBackgroundColor(segmentItemBackgroundColor_);
        qn_setUpSegment(*button, titleColor_, selectedTitleColor_, self);
        _segments.push_back(button);
    }
    _divisions = qn_makeSegmentDivisions(divisionImage_, n);
}

void QNSegmentedControl::setNumberOfSegments(int n) {
    makeSegments(n, [this] {
        // A class that makes no button falls back to the kit's own.
        std::shared_ptr<ui::Button> button = std::dynamic_pointer_cast<ui::Button>(segmentClass_->create());
        return button ? button : std::make_shared<SegmentedButton>();
    });
}

void QNSegmentedControl::setNumberOfSegments(int n, bool) {
    // The unnamed bool only picks this overload. The segments are of the kit's own class, whatever
    // segmentClass_ says.
    makeSegments(n, [] { return std::make_shared<SegmentedButton>(ui::Rect(), ui::ButtonType::custom); });
}

std::shared_ptr<ui::Button> QNSegmentedControl::segmentAtIndex(int index) const {
    // The sign is tested before the cast, which would turn -1 into a huge index. Callers pass -1
    // for no selection and take null as nothing to do.
    if (index < 0 || size_t(index) >= _segments.size()) return nullptr;
    return _segments[size_t(index)];
}

void QNSegmentedControl::fillSegment(unsigned index, ImageSetter set, std::shared_ptr<const ui::Image> image,
                                     const std::shared_ptr<const ui::Image>& selectedImage,
                                     const std::optional<fnd::UString>& title) {
    // An index beyond the segments is ignored, so the count has to be set before the segments are
    // filled.
    if (index < _segments.size()) qn_fillSegment(*_segments[index], set, std::move(image), selectedImage, title, fontSize_);
}

// Fills the button's background, which lies behind the title and which requestLayout may stretch
// when segment widths differ.
void QNSegmentedControl::setImage(std::shared_ptr<const ui::Image> image, std::shared_ptr<const ui::Image> selectedImage,
                                  const std::optional<fnd::UString>& title, unsigned index) {
    fillSegment(index, &ui::Button::setBackgroundImage, std::move(image), selectedImage, title);
}

// Fills the button's foreground image, which adjustBGImageToFitSize leaves alone.
void QNSegmentedControl::setBackgroundImage(std::shared_ptr<const ui::Image> image,
                                            std::shared_ptr<const ui::Image> selectedImage,
                                            const std::optional<fnd::UString>& title, unsigned index) {
    fillSegment(index, &ui::Button::setImage, std::move(image), selectedImage, title);
}

int QNSegmentedControl::indexOfSegmentForTitle(const fnd::UString& title) const {
    // The first of several equal titles wins. After clear the count can exceed the segments there
    // are; segmentAtIndex then gives null and the loop passes on.
    for (int i = 0; i < numberOfSegments_; ++i)
        if (std::shared_ptr<ui::Button> segment = segmentAtIndex(i); segment && segment->titleForState(ui::ControlStateNormal) == title)
            return i;
    return -1;
}

// No control event is sent, and an index without a segment leaves the selection as it is.
void QNSegmentedControl::unselectSegmentAtIndex(int index) {
    std::shared_ptr<ui::Button> segment = segmentAtIndex(index);
    if (!segment) return;
    segment->setSelected(false);
    selectedSegmentIndex_ = -1;
}

// numberOfSegments_ keeps its value, so code that counts by it must allow for missing segments.
// The arrows and the slide are only detached and keep their pictures for the next layout.
void QNSegmentedControl::clear() {
    selectedSegmentIndex_ = -1;
    clearSubviews(&scrollView());
    _segments.clear();
    _divisions.clear();
    parts_.removeArrows();
    if (parts_.slide) parts_.slide->removeFromSuperview();
}

void QNSegmentedControl::scrollToSegmentIndex(int index, bool animated) {
    // The frame comes from requestLayout, so scrolling to a segment makes sense only after a
    // layout.
    if (std::shared_ptr<ui::Button> segment = segmentAtIndex(index)) scrollView().scrollRectToVisible(segment->frame(), animated);
}

// Decorations

void QNSegmentedControl::setLeftFrame(std::shared_ptr<const ui::Image> image) {
    attachParts();
    _leftFrameView->setFrame(ui::Rect(ui::Point{}, qn_halfSize(image.get())));
    _leftFrameView->setImage(std::move(image));
}

void QNSegmentedControl::setMidFrame(std::shared_ptr<const ui::Image> image) {
    attachParts();
    // The frame pictures are set left, middle, right, as each is placed from the one before. In a
    // control 300 wide, a left picture of 20 pixels takes 10 points, the middle one starts at x 10
    // and is 280 wide, and the right one starts at x 290. The right end is thus assumed to be as
    // wide as the left.
    const float x = right(_leftFrameView.get());
    _midFrameView->setFrame(ui::Rect(x, 0, width(this) - 2 * width(_leftFrameView.get()), qn_halfSize(image.get()).height));
    _midFrameView->setImage(std::move(image));
}

void QNSegmentedControl::setRightFrame(std::shared_ptr<const ui::Image> image) {
    attachParts();
    _rightFrameView->setFrame(ui::Rect(ui::Point{right(_midFrameView.get()), 0}, qn_halfSize(image.get())));
    _rightFrameView->setImage(std::move(image));
}

std::shared_ptr<const ui::Image> QNSegmentedControl::leftArrow() const {
    return parts_.leftArrow ? parts_.leftArrow->image() : nullptr;
}

void QNSegmentedControl::setLeftArrow(std::shared_ptr<const ui::Image> image) { parts_.setLeftArrow(std::move(image)); }

std::shared_ptr<const ui::Image> QNSegmentedControl::rightArrow() const {
    return parts_.rightArrow ? parts_.rightArrow->image() : nullptr;
}

void QNSegmentedControl::setRightArrow(std::shared_ptr<const ui::Image> image) { parts_.setRightArrow(std::move(image)); }

std::shared_ptr<const ui::Image> QNSegmentedControl::slidedImage() const {
    return parts_.slide ? parts_.slide->image() : nullptr;
}

void QNSegmentedControl::setSlidedImage(std::shared_ptr<const ui::Image> image) { parts_.setSlidedImage(std::move(image)); }

void QNSegmentedControl::setSegmentControlUnderline(std::shared_ptr<const ui::Image> image) {
    parts_.setUnderline(std::move(image), _scrollView->frame().origin);
}

void QNSegmentedControl::setEnabledIndexButton(bool enabled) { parts_.setEnabledIndexButton(enabled); }

void QNSegmentedControl::setIndexButtonImage(std::shared_ptr<const ui::Image> image,
                                             std::shared_ptr<const ui::Image> selectedImage) {
    parts_.setIndexButtonImage(std::move(image), std::move(selectedImage));
}

// Layout

void QNSegmentedControl::requestLayout() {
    ui::ScrollView& scroll = scrollView();
    // Holds the control until the layout is done, whatever the calls below release. It also means
    // that a shared_ptr must own the control.
    auto keep = shared_from_this();
    clearSubviews(&scroll);
    // The arrows may not be needed this time, so they come off and go back only where a branch
    // below places them.
    parts_.takeDown();

    // A count above the segments there are (after clear) lays out only those.
    const int n = std::min(numberOfSegments_, int(_segments.size()));
    const std::vector<std::shared_ptr<ui::View>> row_segments(_segments.begin(), _segments.begin() + n);
    const QNSegmentRow row = qn_layoutSegmentRow(scroll, row_segments, _divisions, height(this), segmentMargin_,
                                                 maxVisibleSegmnetNumber_, [this](size_t i) {
        if (segmentSizeIsEqual_) return segmentWidth_;
        const ui::Button& s = *_segments[i];
        std::optional<fnd::UString> title = s.titleForState(ui::ControlStateNormal);
        const float titleWidth = title ? ui::sizeWithFont(*title, s.titleLabel().font()).width : 0;
        // The set width is a minimum: with 60 and padding 8, a title 50 wide gives 66, and one 30
        // wide gives 60.
        return std::max(segmentWidth_, titleWidth + 2 * titlePadding_);
    });
    // The stretching goes by each button's bounds, which the row layout has just set.
    if (!segmentSizeIsEqual_)
        for (int i = 0; i < n; ++i) adjustBGImageToFitSize(_segments[size_t(i)].get());
    scroll.setContentSize(ui::Size{row.contentWidth, height(this)});

    // Here the control keeps its width and the row scrolls within it, with arrows only if the
    // content is wider. In the other branch the control takes the width of its visible segments.
    if (sizeToFitSegments_) {
        scroll.setFrame(bounds());
        if (row.contentWidth > width(&scroll)) parts_.placeArrows(*this);
        else parts_.removeArrows();
    } else {
        const bool arrows = showMoreArrow_ && maxVisibleSegmnetNumber_ >= 1 && maxVisibleSegmnetNumber_ < n;
        // The width changes before the bounds are read and the arrows placed. Five segments of 50
        // with margin 10 and a maximum of 3 make the control 170 wide over content of 290; an
        // arrow gap of 20 leaves the scroll view 130 wide at x 20.
        if (maxVisibleSegmnetNumber_ >= 1) setWidth(this, row.visibleWidth);
        ui::Rect r = bounds();
        if (arrows) {
            r.origin.x += arrowGap_;
            r.size.width -= 2 * arrowGap_;
            parts_.placeArrows(*this);
        } else {
            parts_.removeArrows();
        }
        scroll.setFrame(r);
    }

    // With nothing selected the marks are placed at the first segment but hidden. A selected index
    // without a segment places none.
    if (animatedSlided_ && n > 0)
        if (std::shared_ptr<ui::Button> s = segmentAtIndex(selectedSegmentIndex_ == -1 ? 0 : selectedSegmentIndex_))
            parts_.placeSelectionMarks(scroll, s->frame(), selectedSegmentIndex_);
    // Comes last because it compares the final content size with the scroll view's final frame.
    checkIfShowMoreArrow();
}

void QNSegmentedControl::checkIfShowMoreArrow() {
    ui::ScrollView& scroll = *_scrollView;
    // A true answer also means that the left arrow exists, so it is used below without a test.
    if (!parts_.showArrowsForOffset(scroll)) return;
    const bool leftShows = !parts_.leftArrow->isHidden();
    const bool rightShows = parts_.rightArrow && !parts_.rightArrow->isHidden();
    const ui::Rect b = bounds();
    ui::Rect f = scroll.frame();
    // Worked out from the bounds each time, so that repeated calls do not add up the gaps. A
    // hidden arrow gives its gap to the row: with bounds 170 wide, gap 20 and only the right arrow
    // showing, the scroll view gets x 0 and width 150.
    f.origin.x = b.origin.x + (leftShows ? arrowGap_ : 0);
    f.size.width = b.size.width - arrowGap_ * float(int(leftShows) + int(rightShows));
    scroll.setFrame(f);
}

void QNSegmentedControl::adjustIndexButtonWithRect(const ui::Rect& rect, bool hidden) {
    // The rectangle is in the scroll view's coordinates. The number shown comes from the current
    // selection, not from the rectangle.
    parts_.adjustIndexButton(scrollView(), rect, hidden, selectedSegmentIndex_);
}

// Selection

void QNSegmentedControl::setSelectedSegmentIndex(int index) {
    // The event handlers may let go of the control; this keeps it alive until the method returns.
    auto keep = shared_from_this();
    // Choosing the current index again changes nothing but still sends an event, of another kind
    // than a real change, so listeners can tell the two apart.
    if (index == selectedSegmentIndex_) {
        sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        return;
    }
    const int previous = selectedSegmentIndex_;
    // Stored even if no segment has this index: the old segment is then deselected, no new one is
    // selected, and with animatedSlided_ set the slide hides.
    selectedSegmentIndex_ = index;
    if (std::shared_ptr<ui::Button> old = segmentAtIndex(previous)) old->setSelected(false);
    std::shared_ptr<ui::Button> segment = segmentAtIndex(index);
    if (segment) segment->setSelected(true);
    if (animatedSlided_) {
        const ui::Rect frame = segment ? segment->frame() : ui::Rect();
        // From 1 to 3 the mark slides; from -1 it appears at once.
        parts_.markSelection(scrollView(), segment ? &frame : nullptr, index, previous != -1);
    }
    // Sent last, so handlers find the index, the buttons and the marks already changed.
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

void QNSegmentedControl::onSegmentClick(ui::Button& segment) {
    // The button is found by identity, so its place in the list gives the index and no number is
    // kept on the button.
    auto it = std::find_if(_segments.begin(), _segments.end(), [&](const auto& s) { return s.get() == &segment; });
    // A button of an earlier set of segments (still shown until the next layout) selects nothing.
    if (it != _segments.end()) setSelectedSegmentIndex(int(it - _segments.begin()));
}

// Which arrows show depends on the offset, so each scroll step checks them again.
void QNSegmentedControl::scrollViewDidScroll(ui::ScrollView&) { checkIfShowMoreArrow(); }
