/*
 * Maps a scroll offset to a page index and back, shifted by one page width when circular pages put
 * a copy in front. An animated turn, by call or timer, only starts a scroll; the stored index
 * follows in scrollViewDidScroll once the offset lands exactly on a page. That tracking needs the
 * view to be its own delegate, which is wired after construction. The circular flag must be
 * settled before the pages arrive, since the count, the offsets and the starting place all read
 * it.
 */
#include "iVistelUI/Common/QNZVPageView.h"

#include <cmath>

const fnd::Class& QNZVPageView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNZVPageView, ui::ScrollView>("QNZVPageView");
    return cls;
}

std::shared_ptr<QNZVPageView> QNZVPageView::initWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<QNZVPageView>(frame);
    view->wireAsOwnDelegate();
    return view;
}

QNZVPageView::QNZVPageView(const ui::Rect& frame) : Subclass(frame) { setUp(); }

QNZVPageView::QNZVPageView(const ui::LayoutCoder& coder) : Subclass(ui::Rect()) {
    (void)coder;
    setUp();
}

QNZVPageView::~QNZVPageView() { stopTimer(); }

void QNZVPageView::setUp() {
    setShowsHorizontalScrollIndicator(false);
    setPagingEnabled(true);
    setBounces(false);
}

void QNZVPageView::wireAsOwnDelegate() {
    if (wired_) return;
    // weak_from_this is empty while a constructor runs, so setUp cannot do this; initWithFrame
    // calls it once the shared pointer exists, and setViewPages tries again for a view made from a
    // layout.
    auto self = std::static_pointer_cast<QNZVPageView>(weak_from_this().lock());
    if (!self) return;
    setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(self));
    wired_ = true;
}

int QNZVPageView::pageNumber() const {
    int views = static_cast<int>(subviews().size());
    return pageCircled_ ? views - 2 : views;
}

void QNZVPageView::setViewPages(const std::vector<std::shared_ptr<ui::View>>& pages) {
    wireAsOwnDelegate();
    const float w = frame().size.width, h = frame().size.height;
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i]->setFrame(ui::Rect(w * static_cast<float>(i), 0, w, h));
        addSubview(pages[i]);
    }
    setContentSize(ui::Size{w * static_cast<float>(pages.size()), h});
    setContentOffset(ui::Point{pageCircled_ ? w : 0, 0}, false);
}

std::shared_ptr<ui::View> QNZVPageView::pageAtIndex(int index) const {
    if (index < 0 || index >= pageNumber()) return nullptr;
    // With 3 circular pages there are 5 subviews, and real page 0 is subview 1.
    return subviews()[static_cast<size_t>(pageCircled_ ? index + 1 : index)];
}

std::shared_ptr<ui::View> QNZVPageView::headPageIfCircled() const {
    if (!pageCircled_ || subviews().empty()) return nullptr;
    return subviews().front();
}

std::shared_ptr<ui::View> QNZVPageView::tailPageIfCircled() const {
    if (!pageCircled_ || subviews().empty()) return nullptr;
    return subviews().back();
}

float QNZVPageView::offsetOfPage(int index) const {
    return frame().size.width * static_cast<float>(pageCircled_ ? index + 1 : index);
}

void QNZVPageView::setPageIndex(int index, bool animated) {
    setContentOffset(ui::Point{offsetOfPage(index), 0}, animated);
    if (!animated) pageIndex_ = index;
}

void QNZVPageView::forwardToNextPage() {
    int next = pageIndex_ + 1;
    if (next >= pageNumber()) {
        if (!pageCircled_) {
            // Without circular pages there is nowhere to turn after the last page, so the
            // repeating timer ends here.
            stopTimer();
            return;
        }
        next = pageNumber();  // the copy of the first page
    }
    setPageIndex(next, true);
}

void QNZVPageView::backToPreviousPage() {
    int previous = pageIndex_ - 1;
    if (pageIndex_ <= 0) {
        if (!pageCircled_) {
            stopTimer();
            return;
        }
        previous = -1;  // the copy of the last page
    }
    setPageIndex(previous, true);
}

void QNZVPageView::stopTimer() {
    if (timer_ == 0) return;
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->invalidate(timer_);
    timer_ = 0;
}

void QNZVPageView::setAutoNextPageDuration(double duration) {
    stopTimer();
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (duration > 0 && loop) {
        // The timer holds the view weakly, so a running timer does not keep it alive; the
        // destructor then cancels the timer.
        std::weak_ptr<fnd::Object> weak = weak_from_this();
        timer_ = loop->schedule_timer(
            duration, true,
            [weak](fnd::TimerId) {
                if (auto self = std::static_pointer_cast<QNZVPageView>(weak.lock())) self->forwardToNextPage();
            },
            fnd::Modes::default_only);
    }
    autoNextPageDuration_ = duration;
}

void QNZVPageView::layoutSubviews() {
    for (const std::shared_ptr<ui::View>& page : subviews()) page->layoutSubviews();
}

void QNZVPageView::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (auto d = pageDelegate_.lock()) d->pageIndexWillChanged(*this);
}

void QNZVPageView::scrollViewDidScroll(ui::ScrollView&) {
    const float x = contentOffset().x, w = frame().size.width;
    if (w <= 0) return;
    const int count = pageNumber();
    // Counted in pages from the first real one: at a width of 320, offset 480 is 1.5, or 0.5 with
    // circular pages, and a fraction means the view is between pages.
    const float place = x / w - (pageCircled_ ? 1 : 0);
    if (place != std::floor(place)) {
        if (auto d = pageDelegate_.lock()) d->pageIndexChangedCanceled(*this);
        return;
    }
    const int p = static_cast<int>(place);
    // With 3 circular pages of 320 points, offset 0 gives place -1 and so page 2, with a jump to
    // 960; offset 1280 gives place 3 and so page 0, with a jump to 320.
    const int page = p < 0 ? count - 1 : p >= count ? 0 : p;
    if (pageCircled_) {
        // On a copy: jump to the page it copies; tracking runs again there and
        // reports the page, so this run finds it stored.
        if (x == 0)
            setContentOffset(ui::Point{w * static_cast<float>(count), 0}, false);
        else if (x == w * static_cast<float>(count + 1))
            setContentOffset(ui::Point{w, 0}, false);
    }
    // The delegate hears only of a change, so landing back on the stored page reports nothing.
    if (page == pageIndex_) return;
    pageIndex_ = page;
    if (auto d = pageDelegate_.lock()) d->pageViewPageIndexDidChanged(*this, page);
}
