/*
 * Shows levels as pictures in three ways: cutting and drawing bitmaps, resizing nine image views,
 * and swapping star images. QNProgressView only stores values and asks for a redraw; drawRect
 * hands them to qn_drawProgressBar, which works from its arguments alone. QNTwoProgressView
 * changes frames as soon as a level is set, and each level's setter reads the other level to
 * decide which right cap shows. QNRatingView turns touches into a rating through rate_at_touch and
 * setRating, and needs setNumber first, because that creates the stars.
 */
#include "QN/QNUI/QNProgressView.h"

#include <algorithm>
#include <cmath>

#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/graphics.h"

namespace {

// The part of the image in a rectangle of its size in points, cut from its bitmap's pixels.
std::shared_ptr<ui::Image> cut(const ui::Image& image, const ui::Rect& r) {
    // Cropping works in pixels: at scale 2 the points (7, 0, 6, 10) become the pixels (14, 0, 12,
    // 20).
    float s = image.scale();
    return image.cropped(ui::Rect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s));
}

}  // namespace

// QNProgressView

const fnd::Class& QNProgressView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNProgressView, ui::View>("QNProgressView");
    return cls;
}

QNProgressView::QNProgressView(const ui::Rect& frame) : Subclass(frame) { setBackgroundColor(ui::Color::clear()); }

void QNProgressView::setProgress(float p) {
    // Only the upper end is limited. A negative value is kept, and qn_drawProgressBar then draws
    // the track alone.
    progress_ = std::min(p, 1.f);
    setNeedsDisplay();
}

void QNProgressView::drawRect(ui::GraphicsContext& context, const ui::Rect&) {
    qn_drawProgressBar(context, trackImage_.get(), progressImage_.get(), cap_, bounds().size, progress_);
}

void qn_drawProgressBar(ui::GraphicsContext& context, const ui::Image* trackImage, const ui::Image* progressImage,
                        float cap, ui::Size size, float progress) {
    // The track also supplies the measurements for the progress image, so nothing is drawn without
    // it.
    if (!trackImage) return;
    const float a = trackImage->size().width, b = trackImage->size().height, c = cap;
    const float W = size.width, H = size.height;
    // The height is the divisor for the cap scale below.
    if (b <= 0) return;
    // For a 20 by 10 image with cap 7, the sources span x 0 to 7, 7 to 13 and 13 to 20. Drawn into
    // 200 by 20, the caps double to 14 and the middle stretches from 14 to 186.
    const ui::Rect sources[] = {ui::Rect(0, 0, c, b), ui::Rect(c, 0, a - 2 * c, b), ui::Rect(a - c, 0, c, b)};
    const float cw = c * H / b;
    const ui::Rect places[] = {ui::Rect(0, 0, cw, H), ui::Rect(cw, 0, W - 2 * cw, H), ui::Rect(W - cw, 0, cw, H)};
    auto draw_pieces = [&](const ui::Image& image) {
        // A piece is skipped when the crop yields no image or its place has no width, as the
        // middle does once the two caps fill the bar.
        for (size_t k = 0; k < 3; ++k)
            if (auto piece = cut(image, sources[k]); piece && places[k].size.width > 0)
                context.draw_bitmap(*piece, places[k]);
    };
    draw_pieces(*trackImage);
    if (!progressImage || W * progress <= 0) return;
    context.save_state();
    // Clipping, rather than shrinking the pieces, keeps the progress image aligned with the track.
    // In the 200 wide bar, 0.5 shows it up to x = 100, and its right cap starts to appear only
    // past 186. The saved state keeps the clip from affecting later drawing.
    context.clip_to_rect(ui::Rect(0, 0, W * progress, H));
    draw_pieces(*progressImage);
    context.restore_state();
}

// QNTwoProgressView

const fnd::Class& QNTwoProgressView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNTwoProgressView, ui::View>("QNTwoProgressView");
    return cls;
}

namespace {
// The accessors index up to 8 unchecked, so pieces_ must hold nine entries at all times; real,
// empty views let the level setters run before any images arrive.
QNTwoProgressView::Pieces empty_pieces() {
    QNTwoProgressView::Pieces pieces;
    for (int k = 0; k < 9; ++k) pieces.push_back(std::make_shared<ui::ImageView>(ui::Rect()));
    return pieces;
}
}  // namespace

QNTwoProgressView::QNTwoProgressView() : pieces_(empty_pieces()) {
    setClipsToBounds(true);
    setProgress(0);
    setSecondProgress(0);
    layer().setCornerRadius(4);
}

QNTwoProgressView::QNTwoProgressView(const ui::Rect& frame) : Subclass(frame), pieces_(empty_pieces()) {}

std::shared_ptr<QNTwoProgressView> QNTwoProgressView::initWithImages(Pieces images) {
    auto view = std::make_shared<QNTwoProgressView>(ui::Rect());
    // The levels are zeroed while the placeholders are still in place, so the adopted pieces keep
    // the widths they came with.
    view->setProgress(0);
    view->setSecondProgress(0);
    // A wrong count leaves the placeholders in use, which keeps the nine entries intact.
    if (images.size() != 9) return view;
    view->pieces_ = std::move(images);
    float w = 0;
    for (int k = 0; k < 3; ++k) w += view->piece(background, k)->frame().size.width;
    view->setFrame(ui::Rect(0, 0, w / 2, view->piece(background, 1)->frame().size.height / 2));
    view->drawElements();
    return view;
}

void QNTwoProgressView::place_after(Group g) {
    ui::ImageView* left = piece(g, 0);
    if (!left) return;
    addSubview(pieces_[size_t(g)]);
    for (int k = 1; k < 3; ++k) {
        ui::ImageView* prev = piece(g, k - 1);
        ui::ImageView* cur = piece(g, k);
        if (!prev || !cur) continue;
        // The piece's own x counts as a gap after its neighbour: with the left piece at 0 and 7
        // wide, a middle at 0 moves to 7. The x is added in again on every run, so this expects
        // pieces that have not been placed yet.
        setLeft(cur, cur->frame().origin.x + prev->frame().origin.x + prev->frame().size.width);
        addSubview(pieces_[size_t(g + k)]);
    }
}

void QNTwoProgressView::drawElements() {
    // Later subviews lie on top, so the first level covers the second and both cover the
    // background.
    for (Group g : {background, second, first}) place_after(g);
}

void QNTwoProgressView::setImages(Pieces images) {
    // Walks a copy of the list, because each removal changes the view's own.
    for (auto subs = subviews(); const auto& sub : subs) sub->removeFromSuperview();
    if (images.size() != 9) return;
    for (const auto& v : images) {
        if (!v) continue;
        ui::Rect f = v->frame();
        // Changes the caller's views in place, and only their size: a 14 by 20 piece becomes 7 by
        // 10 where it stands. Handing the same views in again halves them again.
        v->setFrame(ui::Rect(f.origin, ui::Size{f.size.width / 2, f.size.height / 2}));
    }
    pieces_ = std::move(images);
    // The background's middle spans what its caps leave of the view.
    if (piece(background, 0) && piece(background, 1))
        setWidth(piece(background, 1), bounds().size.width - width(piece(background, 0)) - width(piece(background, 2)));
    // Must follow the width change above, since the right cap is placed at the middle's right
    // edge. The levels are not applied to the new pieces here; the level setters do that.
    drawElements();
}

void QNTwoProgressView::setProgress(float first_level, float second_level) {
    // Both fields are stored before either setter runs, because each compares its level with the
    // other one and would otherwise see a stale value.
    progress_ = first_level;
    secondProgress_ = second_level;
    setProgress(first_level);
    setSecondProgress(second_level);
}

bool QNTwoProgressView::isEqual() const { return std::fabs(progress_ - secondProgress_) < 0.0001f; }

void QNTwoProgressView::place_level(Group g, float w, float right_width) {
    ui::ImageView* left = piece(g, 0);
    ui::ImageView* mid = piece(g, 1);
    ui::ImageView* right = piece(g, 2);
    if (mid) {
        ui::Rect f = mid->frame();
        // For w = 100 and a left piece 7 wide, the middle runs from 7 for 86 points and the right
        // piece starts at 93. Below 14 points the middle is empty.
        mid->setFrame(ui::Rect(left ? left->frame().size.width : 0, f.origin.y, std::max(0.f, w - 2 * kCap), f.size.height));
    }
    if (right) {
        ui::Rect f = right->frame();
        right->setFrame(ui::Rect(mid ? mid->frame().max_x() : f.origin.x, f.origin.y, right_width, f.size.height));
    }
}

void QNTwoProgressView::setProgress(float p) {
    progress_ = p;
    // Zero is handled apart because place_level leaves the left piece's width alone, so a cap
    // would stay visible.
    if (p == 0) {
        for (int k = 0; k < 3; ++k) setWidth(piece(first, k), 0);
        return;
    }
    place_level(first, p * bounds().size.width, 0);
    if (secondProgress_ > p) setWidth(progressRightImage(), 0);
    // Comes last so that it wins over the line before: at p = 0.99 with a second level of 1 the
    // cap gets its 7 points here, until setSecondProgress hides it.
    if (p > 0.98f) setWidth(progressRightImage(), kCap);  // the right cap shows only when nearly full
}

void QNTwoProgressView::setSecondProgress(float s) {
    secondProgress_ = s;
    if (s == 0) {
        for (int k = 0; k < 3; ++k) setWidth(piece(second, k), 0);
        return;
    }
    // When the levels differ, the second is drawn one point longer: 0.5 of 200 gives 101, so its
    // middle is 87 wide.
    float g = s * bounds().size.width + (isEqual() ? 0 : 1);
    place_level(second, g, progress_ < s ? kCap : 0);
    if (progress_ < s) setWidth(progressRightImage(), 0);  // hidden under the longer second level
}

// QNRatingView

const fnd::Class& QNRatingView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNRatingView, ui::View>("QNRatingView");
    return cls;
}

void QNRatingView::setNumber(int n) {
    number_ = n;
    for (auto subs = subviews(); const auto& sub : subs) sub->removeFromSuperview();
    // Stars take the empty image as it is now, so the images should be set before the number;
    // changing an image later does not touch existing stars.
    for (int i = 0; i < n; ++i) {
        auto star = std::make_shared<ui::ImageView>(ui::Rect());
        star->setImage(imageZero_);
        addSubview(star);
    }
}

void QNRatingView::setRating(float x) {
    const auto& stars = subviews();
    auto show = [&](size_t i, const std::shared_ptr<ui::Image>& image) {
        if (auto star = std::dynamic_pointer_cast<ui::ImageView>(stars[i])) star->setImage(image);
    };
    if (x >= float(number_)) {
        rating_ = float(number_);
        for (size_t i = 0; i < stars.size(); ++i) show(i, imageOne_);
    } else if (x >= 0) {
        rating_ = x;
        // With five stars, 2.6 fills two, makes the third a half and leaves the rest empty; 2.4
        // leaves the third empty too. The stored rating is not rounded to the half step.
        const size_t k = size_t(std::floor(x));
        for (size_t i = 0; i < stars.size(); ++i)
            show(i, i < k ? imageOne_ : i == k && x - float(k) >= 0.5f ? imageHalf_ : imageZero_);
    }
    if (auto d = delegate()) d->onRatingChanged(*this);
}

void QNRatingView::layoutSubviews() {
    const auto& stars = subviews();
    if (stars.empty()) return;
    const float n = float(stars.size());
    const float B = bounds().size.width, h = bounds().size.height;
    // Five stars in a width of 100 with gap 5 get (100 - 20) / 5 = 16 each and start at 0, 21, 42,
    // 63 and 84, so the last one ends at the edge.
    const float s = (B - gap_ * (n - 1)) / n;
    for (size_t i = 0; i < stars.size(); ++i) stars[i]->setFrame(ui::Rect(float(i) * (s + gap_), 0, s, h));
}

ui::Size QNRatingView::sizeThatFits(ui::Size) const {
    ui::Size one = imageOne_ ? imageOne_->size() : ui::Size{};
    return ui::Size{one.width / 2 * float(number_) + float(number_ - 1) * gap_, one.height / 2};
}

void QNRatingView::rate_at_touch(const ui::TouchSet& touches) {
    if (touches.empty() || bounds().size.width <= 0) return;
    float x = touches.front()->locationInView(this).x;
    // The position counts as a share of the whole width, gaps included: x = 70 of 100 with five
    // stars gives 3.5. A drag past the left edge gives a negative value and one past the right
    // edge too large a value; setRating deals with both.
    setRating(x / bounds().size.width * float(number_));
}

void QNRatingView::touchesMoved(const ui::TouchSet& touches, const ui::Event*) {
    if (canRating_) rate_at_touch(touches);
}

void QNRatingView::touchesEnded(const ui::TouchSet& touches, const ui::Event*) {
    if (canRating_) rate_at_touch(touches);
    // Sent even when rating is not allowed, and after the change from the same touch has been
    // reported.
    if (auto d = delegate()) d->onRatingChangeFinished(*this);
}
