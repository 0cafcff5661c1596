#include "QN/QNUI/QNSegmentedControl.h"

#include <algorithm>

#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/format.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/text.h"

namespace {

constexpr const char* kSegmentClick = "onSegmentClick:";
constexpr double kSlideDuration = 0.15;
// Lay out subviews, allow user interaction.
constexpr unsigned kSlideOptions = 3;
constexpr float kBackgroundCap = 15;
constexpr float kIndexButtonSize = 24;

// Half an image's size: the artwork is drawn at twice the points it shows at.
ui::Size half_size(const ui::Image* image) {
    if (!image) return ui::Size{};
    ui::Size s = image->size();
    return ui::Size{s.width / 2, s.height / 2};
}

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

void SegmentedButton::setHighlighted(bool) { ui::Button::setHighlighted(false); }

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

// QNSegmentedControl

const fnd::Class& QNSegmentedControl::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNSegmentedControl, ui::Control>("QNSegmentedControl", [](auto& ops) {
        ops.def(kSegmentClick, [](QNSegmentedControl& control, const fnd::Value& sender) {
            if (auto segment = sender.object_as<ui::Button>()) control.onSegmentClick(*segment);
        });
    });
    return cls;
}

QNSegmentedControl::QNSegmentedControl(const ui::Rect& frame)
    : Subclass(frame),
      segmentClass_(&SegmentedButton::class_info()),
      _leftFrameView(std::make_shared<ui::ImageView>(ui::Rect(0, 0, 1, 1))),
      _midFrameView(std::make_shared<ui::ImageView>(ui::Rect(0, 0, 1, 1))),
      _rightFrameView(std::make_shared<ui::ImageView>(ui::Rect(0, 0, 1, 1))),
      _scrollView(std::make_shared<ui::ScrollView>(bounds())) {
    _scrollView->setBackgroundColor(ui::Color::clear());
    _scrollView->setShowsHorizontalScrollIndicator(false);
    _scrollView->setShowsVerticalScrollIndicator(false);
    _scrollView->setAlwaysBounceVertical(false);
    _scrollView->setClipsToBounds(true);
}

void QNSegmentedControl::attachParts() const {
    auto self = std::static_pointer_cast<QNSegmentedControl>(const_cast<QNSegmentedControl*>(this)->weak_from_this().lock());
    if (partsAttached_ || !self) return;
    partsAttached_ = true;
    // The frame images lie behind the scroll view.
    self->addSubview(_leftFrameView);
    self->addSubview(_midFrameView);
    self->addSubview(_rightFrameView);
    self->addSubview(_scrollView);
    _scrollView->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
}

ui::ScrollView& QNSegmentedControl::scrollView() const {
    attachParts();
    return *_scrollView;
}

void QNSegmentedControl::setClipsToBounds(bool clips) {
    ui::Control::setClipsToBounds(clips);
    _scrollView->setClipsToBounds(clips);
}

// Segments

template <class Make>
void QNSegmentedControl::makeSegments(int n, Make make) {
    numberOfSegments_ = n;
    _segments.clear();
    _divisions.clear();
    fnd::Ref self = weak_from_this().lock();
    for (int i = 0; i < n; ++i) {
        std::shared_ptr<ui::Button> button = make();
        button->setBackgroundColor(segmentItemBackgroundColor_);
        button->setTitleColor(titleColor_, ui::ControlStateNormal);
        button->setTitleColor(selectedTitleColor_, ui::ControlStateHighlighted);
        button->setTitleColor(selectedTitleColor_, ui::ControlStateSelected);
        if (self) button->addTarget(self, kSegmentClick, ui::ControlEventTouchUpInside);
        _segments.push_back(button);
        if (divisionImage_ && i < n - 1) {
            auto division = std::make_shared<ui::ImageView>(divisionImage_);
            division->setFrame(ui::Rect(ui::Point{}, half_size(divisionImage_.get())));
            _divisions.push_back(division);
        }
    }
}

void QNSegmentedControl::setNumberOfSegments(int n) {
    makeSegments(n, [this] {
        // A class that makes no button falls back to the kit's own.
        std::shared_ptr<ui::Button> button = std::dynamic_pointer_cast<ui::Button>(segmentClass_->create());
        return button ? button : std::make_shared<SegmentedButton>();
    });
}

void QNSegmentedControl::setNumberOfSegments(int n, bool) {
    makeSegments(n, [] { return std::make_shared<SegmentedButton>(ui::Rect(), ui::ButtonType::custom); });
}

std::shared_ptr<ui::Button> QNSegmentedControl::segmentAtIndex(int index) const {
    if (index < 0 || size_t(index) >= _segments.size()) return nullptr;
    return _segments[size_t(index)];
}

void QNSegmentedControl::fillSegment(unsigned index, ImageSetter set, std::shared_ptr<const ui::Image> image,
                                     const std::shared_ptr<const ui::Image>& selectedImage,
                                     const std::optional<fnd::UString>& title) {
    std::shared_ptr<ui::Button> segment = index < _segments.size() ? _segments[index] : nullptr;
    if (!segment) return;
    ((*segment).*set)(std::move(image), ui::ControlStateNormal);
    ((*segment).*set)(selectedImage, ui::ControlStateHighlighted);
    ((*segment).*set)(selectedImage, ui::ControlStateSelected);
    segment->setTitle(title, ui::ControlStateNormal);
    segment->titleLabel().setFont(ui::Font::system(fontSize_));
}

void QNSegmentedControl::setImage(std::shared_ptr<const ui::Image> image, std::shared_ptr<const ui::Image> selectedImage,
                                  const std::optional<fnd::UString>& title, unsigned index) {
    fillSegment(index, &ui::Button::setBackgroundImage, std::move(image), selectedImage, title);
}

void QNSegmentedControl::setBackgroundImage(std::shared_ptr<const ui::Image> image,
                                            std::shared_ptr<const ui::Image> selectedImage,
                                            const std::optional<fnd::UString>& title, unsigned index) {
    fillSegment(index, &ui::Button::setImage, std::move(image), selectedImage, title);
}

int QNSegmentedControl::indexOfSegmentForTitle(const fnd::UString& title) const {
    for (int i = 0; i < numberOfSegments_; ++i)
        if (std::shared_ptr<ui::Button> segment = segmentAtIndex(i); segment && segment->titleForState(ui::ControlStateNormal) == title)
            return i;
    return -1;
}

void QNSegmentedControl::unselectSegmentAtIndex(int index) {
    std::shared_ptr<ui::Button> segment = segmentAtIndex(index);
    if (!segment) return;
    segment->setSelected(false);
    selectedSegmentIndex_ = -1;
}

void QNSegmentedControl::clear() {
    selectedSegmentIndex_ = -1;
    clearSubviews(&scrollView());
    _segments.clear();
    _divisions.clear();
    removeArrows();
    if (_slidedImageView) _slidedImageView->removeFromSuperview();
}

void QNSegmentedControl::scrollToSegmentIndex(int index, bool animated) {
    if (std::shared_ptr<ui::Button> segment = segmentAtIndex(index)) scrollView().scrollRectToVisible(segment->frame(), animated);
}

// Decorations

void QNSegmentedControl::setLeftFrame(std::shared_ptr<const ui::Image> image) {
    attachParts();
    _leftFrameView->setFrame(ui::Rect(ui::Point{}, half_size(image.get())));
    _leftFrameView->setImage(std::move(image));
}

void QNSegmentedControl::setMidFrame(std::shared_ptr<const ui::Image> image) {
    attachParts();
    const float x = right(_leftFrameView.get());
    _midFrameView->setFrame(ui::Rect(x, 0, width(this) - 2 * width(_leftFrameView.get()), half_size(image.get()).height));
    _midFrameView->setImage(std::move(image));
}

void QNSegmentedControl::setRightFrame(std::shared_ptr<const ui::Image> image) {
    attachParts();
    _rightFrameView->setFrame(ui::Rect(ui::Point{right(_midFrameView.get()), 0}, half_size(image.get())));
    _rightFrameView->setImage(std::move(image));
}

std::shared_ptr<ui::ImageView> QNSegmentedControl::arrowView(std::shared_ptr<ui::ImageView>& view,
                                                             std::shared_ptr<const ui::Image> image) {
    if (!view) view = std::make_shared<ui::ImageView>();
    view->setFrame(ui::Rect(ui::Point{}, half_size(image.get())));
    view->setImage(std::move(image));
    return view;
}

std::shared_ptr<const ui::Image> QNSegmentedControl::leftArrow() const {
    return _leftArrowView ? _leftArrowView->image() : nullptr;
}

void QNSegmentedControl::setLeftArrow(std::shared_ptr<const ui::Image> image) { arrowView(_leftArrowView, std::move(image)); }

std::shared_ptr<const ui::Image> QNSegmentedControl::rightArrow() const {
    return _rightArrowView ? _rightArrowView->image() : nullptr;
}

void QNSegmentedControl::setRightArrow(std::shared_ptr<const ui::Image> image) { arrowView(_rightArrowView, std::move(image)); }

std::shared_ptr<const ui::Image> QNSegmentedControl::slidedImage() const {
    return _slidedImageView ? _slidedImageView->image() : nullptr;
}

void QNSegmentedControl::setSlidedImage(std::shared_ptr<const ui::Image> image) {
    if (!_slidedImageView) {
        _slidedImageView = std::make_shared<ui::ImageView>();
        _slidedImageView->setBackgroundColor(ui::Color::clear());
    }
    _slidedImageView->setImage(std::move(image));
}

void QNSegmentedControl::setSegmentControlUnderline(std::shared_ptr<const ui::Image> image) {
    if (!_underlineImageView) {
        _underlineImageView = std::make_shared<ui::ImageView>();
        _underlineImageView->setBackgroundColor(ui::Color::clear());
        _underlineImageView->setFrame(ui::Rect(_scrollView->frame().origin, half_size(image.get())));
    }
    _underlineImageView->setImage(std::move(image));
}

void QNSegmentedControl::setEnabledIndexButton(bool enabled) {
    if (!_indexButton) {
        _indexButton = ui::Button::buttonWithType(ui::ButtonType::custom);
        _indexButton->setTitle(fnd::UString("1"), ui::ControlStateNormal);
        _indexButton->setFrame(ui::Rect(0, 0, kIndexButtonSize, kIndexButtonSize));
        _indexButton->setBackgroundColor(ui::Color::rgba(1, 0, 0));
        _indexButton->setTitleColor(ui::Color::black(), ui::ControlStateNormal);
    }
    enabledIndexButton_ = enabled;
}

void QNSegmentedControl::setIndexButtonImage(std::shared_ptr<const ui::Image> image,
                                             std::shared_ptr<const ui::Image> selectedImage) {
    if (!enabledIndexButton_) return;
    _indexButton->setImage(std::move(image), ui::ControlStateNormal);
    _indexButton->setImage(std::move(selectedImage), ui::ControlStateSelected);
}

// Layout

void QNSegmentedControl::removeArrows() {
    if (_leftArrowView) _leftArrowView->removeFromSuperview();
    if (_rightArrowView) _rightArrowView->removeFromSuperview();
}

void QNSegmentedControl::placeArrows() {
    const float h = bounds().size.height;
    if (_leftArrowView) {
        _leftArrowView->setCenter(ui::Point{width(_leftArrowView.get()) / 2, h / 2});
        addSubview(_leftArrowView);
    }
    if (_rightArrowView) {
        _rightArrowView->setCenter(ui::Point{width(this) - width(_rightArrowView.get()) / 2, h / 2});
        addSubview(_rightArrowView);
    }
}

void QNSegmentedControl::requestLayout() {
    ui::ScrollView& scroll = scrollView();
    auto keep = shared_from_this();
    clearSubviews(&scroll);
    removeArrows();
    if (_slidedImageView) _slidedImageView->removeFromSuperview();
    if (_indexButton) _indexButton->removeFromSuperview();

    const float h = height(this);
    float x = 0, visible = 0;
    // A count above the segments there are (after clear) lays out only those.
    const int n = std::min(numberOfSegments_, int(_segments.size()));
    for (int i = 0; i < n; ++i) {
        ui::Button& s = *_segments[size_t(i)];
        float w = segmentWidth_;
        if (!segmentSizeIsEqual_) {
            std::optional<fnd::UString> title = s.titleForState(ui::ControlStateNormal);
            const float titleWidth = title ? ui::sizeWithFont(*title, s.titleLabel().font()).width : 0;
            w = std::max(segmentWidth_, titleWidth + 2 * titlePadding_);
        }
        s.setFrame(ui::Rect(x, 0, w, h));
        if (!segmentSizeIsEqual_) adjustBGImageToFitSize(&s);
        scroll.addSubview(_segments[size_t(i)]);
        x += w;
        if (size_t(i) < _divisions.size()) {
            _divisions[size_t(i)]->setCenter(ui::Point{x + segmentMargin_ / 2, h / 2});
            scroll.addSubview(_divisions[size_t(i)]);
        }
        if (i < n - 1) x += segmentMargin_;
        if (i < maxVisibleSegmnetNumber_) {
            visible += w;
            if (i < maxVisibleSegmnetNumber_ - 1) visible += segmentMargin_;
        }
    }
    scroll.setContentSize(ui::Size{x, h});

    if (sizeToFitSegments_) {
        scroll.setFrame(bounds());
        if (x > width(&scroll)) placeArrows();
        else removeArrows();
    } else {
        const bool arrows = showMoreArrow_ && maxVisibleSegmnetNumber_ >= 1 && maxVisibleSegmnetNumber_ < n;
        if (maxVisibleSegmnetNumber_ >= 1) setWidth(this, visible);
        ui::Rect r = bounds();
        if (arrows) {
            r.origin.x += arrowGap_;
            r.size.width -= 2 * arrowGap_;
            placeArrows();
        } else {
            removeArrows();
        }
        scroll.setFrame(r);
    }

    if (animatedSlided_ && n > 0) {
        if (_underlineImageView) setWidth(_underlineImageView.get(), width(&scroll));
        const int k = selectedSegmentIndex_;
        std::shared_ptr<ui::Button> s = segmentAtIndex(k == -1 ? 0 : k);
        if (s && enabledIndexButton_) {
            adjustIndexButtonWithRect(s->frame(), k == -1);
            if (_underlineImageView) _underlineImageView->setCenter(ui::Point{_underlineImageView->center().x, _indexButton->center().y});
        } else if (s && _slidedImageView) {
            _slidedImageView->setFrame(k == -1 ? taller(s->frame()) : s->frame());
            scroll.insertSubviewAtIndex(_slidedImageView, 0);
            _slidedImageView->setHidden(k == -1);
        }
        if (_underlineImageView) scroll.insertSubviewAtIndex(_underlineImageView, 0);
    }
    checkIfShowMoreArrow();
}

void QNSegmentedControl::checkIfShowMoreArrow() {
    if (!_leftArrowView || !_leftArrowView->superview()) return;
    ui::ScrollView& scroll = *_scrollView;
    const float overflow = scroll.contentSize().width - width(&scroll);
    if (overflow <= 0) {
        _leftArrowView->setHidden(true);
        if (_rightArrowView) _rightArrowView->setHidden(true);
        return;
    }
    const float t = scroll.contentOffset().x;
    _leftArrowView->setHidden(t <= 0);
    if (_rightArrowView) _rightArrowView->setHidden(t >= overflow);
    const bool leftShows = !_leftArrowView->isHidden();
    const bool rightShows = _rightArrowView && !_rightArrowView->isHidden();
    const ui::Rect b = bounds();
    ui::Rect f = scroll.frame();
    f.origin.x = b.origin.x + (leftShows ? arrowGap_ : 0);
    f.size.width = b.size.width - arrowGap_ * float(int(leftShows) + int(rightShows));
    scroll.setFrame(f);
}

void QNSegmentedControl::adjustIndexButtonWithRect(const ui::Rect& rect, bool hidden) {
    if (!enabledIndexButton_ || !_indexButton) return;
    ui::ScrollView& scroll = scrollView();
    _indexButton->setTitle(fnd::UString(fnd::format("%d", {selectedSegmentIndex_ + 1})), ui::ControlStateNormal);
    scroll.insertSubviewAtIndex(_indexButton, 0);
    if (_underlineImageView) scroll.insertSubviewAtIndex(_underlineImageView, 0);
    _indexButton->setHidden(hidden);
    _indexButton->setCenter(ui::Point{rect.mid_x(), rect.max_y() + height(_indexButton.get()) / 2});
}

// Selection

void QNSegmentedControl::setSelectedSegmentIndex(int index) {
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
    if (animatedSlided_) {
        if (!segment) {
            if (_slidedImageView) _slidedImageView->setHidden(true);
        } else if (enabledIndexButton_) {
            adjustIndexButtonWithRect(segment->frame(), false);
        } else if (_slidedImageView) {
            _slidedImageView->setHidden(false);
            const ui::Rect to = taller(segment->frame());
            if (previous == -1) {
                _slidedImageView->setFrame(to);
            } else {
                std::shared_ptr<ui::ImageView> slide = _slidedImageView;
                ui::View::animateWithDuration(kSlideDuration, 0, kSlideOptions, [slide, to] { slide->setFrame(to); });
            }
        }
    }
    sendActionsForControlEvents(ui::ControlEventValueChanged);
}

void QNSegmentedControl::onSegmentClick(ui::Button& segment) {
    auto it = std::find_if(_segments.begin(), _segments.end(), [&](const auto& s) { return s.get() == &segment; });
    // A button of an earlier set of segments (still shown until the next layout) selects nothing.
    if (it != _segments.end()) setSelectedSegmentIndex(int(it - _segments.begin()));
}

void QNSegmentedControl::scrollViewDidScroll(ui::ScrollView&) { checkIfShowMoreArrow(); }
