/*
 * Builds a black content view once and stacks up to two half-size pictures on it. Both ways of
 * making the view end in setUp(), and the picture setters call it again, so they work whichever
 * comes first. Each new picture gets a new image view in place of the old one.
 */
#include "PlayerComponent/Controller/VistelVideoBackgroundView.h"

#include "host/ui/color.h"

namespace {
constexpr float kLargeRaise = 20;
// A missing picture counts as zero size, so its image view takes no room.
ui::Size halfOf(const ui::Image* image) {
    if (!image) return ui::Size{};
    const ui::Size s = image->size();
    return ui::Size{s.width / 2, s.height / 2};
}
}  // namespace

const fnd::Class& VistelVideoBackgroundView::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelVideoBackgroundView, ui::View>(
        "VistelVideoBackgroundView", [](auto& ops) { ops.def("awakeFromNib", &VistelVideoBackgroundView::awakeFromNib); });
    return cls;
}

std::shared_ptr<VistelVideoBackgroundView> VistelVideoBackgroundView::initWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<VistelVideoBackgroundView>(frame);
    view->setUp();
    return view;
}

VistelVideoBackgroundView::VistelVideoBackgroundView(const ui::LayoutCoder& coder) : Subclass(ui::Rect()) { (void)coder; }

void VistelVideoBackgroundView::setUp() {
    // Makes repeated calls harmless: a second content view would cover or double the first.
    if (_contentView) return;
    _contentView = std::make_shared<ui::View>(bounds());
    _contentView->setBackgroundColor(ui::Color::black());
    _contentView->setTag(kContentTag);
    _contentView->setAutoresizesSubviews(true);
    _contentView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Index 0 keeps the background beneath any other subviews.
    insertSubviewAtIndex(_contentView, 0);
}

std::shared_ptr<ui::ImageView> VistelVideoBackgroundView::addHalfSizeImageView(std::shared_ptr<const ui::Image> image) {
    const ui::Size half = halfOf(image.get());
    auto view = std::make_shared<ui::ImageView>(std::move(image));
    view->setFrame(ui::Rect(ui::Point{}, half));
    _contentView->addSubview(view);
    return view;
}

void VistelVideoBackgroundView::centreLarge(float raise) {
    if (!_imageView) return;
    const ui::Point c = _contentView->center();
    // Moving up means a smaller y: with a centre at 120, a raise of 20 gives 100.
    _imageView->setCenter(ui::Point{c.x, c.y - raise});
}

void VistelVideoBackgroundView::setBackgroundImage(std::shared_ptr<const ui::Image> image) {
    setUp();
    if (!image) {
        _contentView->setHidden(true);
        return;
    }
    _contentView->setHidden(false);
    if (_imageView) _imageView->removeFromSuperview();
    _imageView = addHalfSizeImageView(std::move(image));
    centreLarge(kLargeRaise);
}

void VistelVideoBackgroundView::setBackgroundImageWithLargeImage(std::shared_ptr<const ui::Image> large,
                                                                 std::shared_ptr<const ui::Image> small,
                                                                 bool isInSmall) {
    setUp();
    if (!large && !small) {
        _contentView->setHidden(true);
        return;
    }
    _contentView->setHidden(false);
    if (_imageView) _imageView->removeFromSuperview();
    if (_imageView2) _imageView2->removeFromSuperview();
    // The size is read before the picture is moved into its image view, because the pointer is
    // empty afterwards; the small picture is handled likewise.
    const ui::Size l = large ? large->size() : ui::Size{};
    _imageView = addHalfSizeImageView(std::move(large));
    centreLarge(kLargeRaise);
    const ui::Size s = small ? small->size() : ui::Size{};
    _imageView2 = addHalfSizeImageView(std::move(small));
    // The point (160, 90) is the middle of a 320 x 180 window. Otherwise the small picture is
    // centred within the large one's half size: 1136 x 640 and 200 x 80 give an origin of (234,
    // 140) and a size of 100 x 40.
    if (isInSmall)
        _imageView2->setCenter(ui::Point{160, 90});
    else
        _imageView2->setFrame(ui::Rect((l.width / 2 - s.width / 2) / 2, (l.height / 2 - s.height / 2) / 2,
                                       s.width / 2, s.height / 2));
    _contentView->bringSubviewToFront(_imageView2.get());
}

void VistelVideoBackgroundView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Layout may run before setUp(), when there is no content view to centre on.
    if (_contentView) centreLarge(0);
}
