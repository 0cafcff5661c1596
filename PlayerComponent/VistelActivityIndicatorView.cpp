/*
 * Runs a loading indicator built from a background image, a label and an exchangeable loading
 * view, with the qn_ functions doing the showing, hiding and timing through the shared _timer.
 * _init has to run before the label or background is used, as both are null until then. A time-out
 * goes through the same stop as a caller's, and then reaches the delegate. The second class
 * changes only the placement, by overriding two virtual methods.
 */
#include "PlayerComponent/VistelActivityIndicatorView.h"

#include "host/ui/text.h"

namespace {

// The frame of an indicator made without one.
const ui::Rect kDefaultFrame(0, 0, 110, 111);

}  // namespace

// VistelActivityIndicatorView

const fnd::Class& VistelActivityIndicatorView::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<VistelActivityIndicatorView, ui::View>("VistelActivityIndicatorView");
    return cls;
}

VistelActivityIndicatorView::~VistelActivityIndicatorView() {
    delegate_.reset();
    cancelTimer();
}

void VistelActivityIndicatorView::_init() {
    setBackgroundColor(ui::Color::clear());
    // Comes before the subviews are made, because they copy these bounds. One empty side is enough
    // to replace the whole frame, origin included: (20, 30, 0, 50) becomes (0, 0, 110, 111).
    if (frame().size.width <= 0 || frame().size.height <= 0) setFrame(kDefaultFrame);
    // Laid over the indicator's own area (its bounds), wherever the indicator sits.
    _backgroundImageView = std::make_shared<ui::ImageView>(bounds());
    addSubview(_backgroundImageView);
    _progressLabel = std::make_shared<ui::Label>(bounds());
    _progressLabel->setBackgroundColor(ui::Color::clear());
    _progressLabel->setTextAlignment(ui::TextAlignment::center);
    _progressLabel->setTextColor(ui::Color::white());
    _progressLabel->setCenter(ui::Point{frame().size.width / 2, frame().size.height / 2});
    addSubview(_progressLabel);
}

void VistelActivityIndicatorView::setGifLoadingView(const std::string& path) {
    std::shared_ptr<ui::Image> gif = ui::Image::imageWithContentsOfFile(path);
    // An unreadable file leaves the loading view as it was; if there is none, start puts in a
    // spinner.
    if (!gif) return;
    auto view = std::make_shared<ui::ImageView>(gif);
    view->setSpeed(kGifSpeed);
    view->setFrame(ui::Rect(0, 0, kGifSize, kGifSize));
    view->setAlpha(1);
    view->startAnimating();
    setLoadingView(std::move(view));
}

void VistelActivityIndicatorView::placeLoadingView(std::shared_ptr<ui::View> view, ui::Point center) {
    // The old view goes first, so passing the current view again takes it off and puts it back.
    // Null just clears the place, and the next start fills it.
    if (loadingView_) loadingView_->removeFromSuperview();
    if (view) {
        view->setCenter(center);
        insertSubviewAtIndex(view, 0);
        bringSubviewToFront(view.get());
    }
    loadingView_ = std::move(view);
}

void VistelActivityIndicatorView::setLoadingView(std::shared_ptr<ui::View> view) {
    placeLoadingView(std::move(view), ui::Point{frame().size.width / 2, frame().size.height / 2});
}

void VistelActivityIndicatorView::updateActivityViewText(const fnd::UString& text) { _progressLabel->setText(text); }

void VistelActivityIndicatorView::setFrozen(bool frozen) {
    frozen_ = frozen;
    if (auto host = superview()) host->setUserInteractionEnabled(!frozen);
}

void VistelActivityIndicatorView::cancelTimer() { qn_cancelIndicatorTimer(_timer); }

void VistelActivityIndicatorView::start() {
    // The style is read only here, so setStyle doesn't alter a loading view that already exists.
    if (!loadingView_) setLoadingView(qn_indicatorSpinner(style_));
    // Weak, so that a pending time-out doesn't keep the indicator alive. shared_from_this needs a
    // shared_ptr owner, which make provides.
    std::weak_ptr<VistelActivityIndicatorView> weak =
        std::static_pointer_cast<VistelActivityIndicatorView>(shared_from_this());
    qn_startIndicator(*this, loadingView_.get(), transitionEnabled_, _timer, timeout_, [weak] {
        if (auto self = weak.lock()) self->dismissIfTimeout();
    });
}

void VistelActivityIndicatorView::stop() { qn_stopIndicator(*this, frozen_, transitionEnabled_, _timer); }

void VistelActivityIndicatorView::dismissIfTimeout() {
    _timer = 0;  // a one-shot timer is spent once it fired
    // stop may drop the superview's reference, possibly the last one; this one keeps the indicator
    // alive until the delegate has been called.
    auto keep = shared_from_this();
    stop();
    if (std::shared_ptr<QNActivityIndicatorDelegate> d = delegate_.lock())
        d->activityIndicatorLoadingTimeout(static_cast<ui::View&>(*this), timeout_);
}

// VistelActivityIndicatorView2

const fnd::Class& VistelActivityIndicatorView2::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<VistelActivityIndicatorView2, VistelActivityIndicatorView>("VistelActivityIndicatorView2");
    return cls;
}

void VistelActivityIndicatorView2::setLoadingView(std::shared_ptr<ui::View> view) {
    placeLoadingView(std::move(view), ui::Point{0, frame().size.height / 2});
    ui::Rect label = _progressLabel->frame();
    // Read after placeLoadingView has stored the new view, so its width counts: 54 wide puts the
    // label at 58.
    label.origin.x = (loadingView_ ? loadingView_->bounds().size.width : 0) + kLabelGap;
    _progressLabel->setFrame(label);
    _progressLabel->setTextAlignment(ui::TextAlignment::left);
}

void VistelActivityIndicatorView2::updateActivityViewText(const fnd::UString& text) {
    const float w = ui::sizeWithFont(text, _progressLabel->font()).width;
    const float s = loadingView_ ? loadingView_->bounds().size.width : 0;
    // In a frame 200 wide, a loading view of 54 and a text of 80 take 140 with the gap, so x is 30
    // and the label starts at 90. A pair wider than the frame gives a negative x and sticks out
    // equally on both sides.
    const float x = (frame().size.width - (s + w + kPairGap)) / 2;
    if (loadingView_) {
        ui::Rect f = loadingView_->frame();
        f.origin.x = x;
        loadingView_->setFrame(f);
    }
    // Only the label's x moves, not its width; the text starts there because setLoadingView made
    // it left-aligned.
    ui::Rect label = _progressLabel->frame();
    label.origin.x = x + s + kPairGap;
    _progressLabel->setFrame(label);
    VistelActivityIndicatorView::updateActivityViewText(text);
}
