// QNZVPageView: a horizontally paged scroll view showing one page at a time,
// its subviews in order. With circular pages the owner hands over n + 2
// views for n real pages (a copy of the last page, the pages, a copy of the
// first) and the view jumps from a copy to the page it copies, so turning
// wraps around. It can turn to the next page on a repeating timer of the
// main run loop's default mode only, so the timer waits while a scroll view
// is touched or scrolled. It is its own scroll-view delegate (owners must
// not replace it) and tells its page delegate when a drag starts, when a
// scroll reaches another page and when it stops between pages. A width of 0
// tracks no page. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "host/foundation/run_loop.h"
#include "host/ui/layout.h"
#include "host/ui/scroll_view.h"

class QNZVPageView;

// Page events; each operation is optional.
class QNZVPageViewDelegate {
public:
    virtual ~QNZVPageViewDelegate() = default;
    // The user starts to drag.
    virtual void pageIndexWillChanged(QNZVPageView& pageView) { (void)pageView; }
    // A scroll reached the exact place of another real page.
    virtual void pageViewPageIndexDidChanged(QNZVPageView& pageView, int pageIndex) { (void)pageView, (void)pageIndex; }
    // A scroll step stopped between two pages.
    virtual void pageIndexChangedCanceled(QNZVPageView& pageView) { (void)pageView; }
};

class QNZVPageView : public fnd::Subclass<QNZVPageView, ui::ScrollView>, public ui::ScrollViewDelegate {
public:
    static const fnd::Class& class_info();  // "QNZVPageView"

    // Paging on, no bounce, no horizontal indicator, itself its delegate.
    static std::shared_ptr<QNZVPageView> initWithFrame(const ui::Rect& frame);
    explicit QNZVPageView(const ui::Rect& frame);
    explicit QNZVPageView(const ui::LayoutCoder& coder);  // wired as its delegate when it gets pages
    ~QNZVPageView() override;

    void setPageDelegate(std::weak_ptr<QNZVPageViewDelegate> d) { pageDelegate_ = std::move(d); }

    // Real pages: the subviews, minus the two copies with circular pages.
    int pageNumber() const;
    int pageIndex() const { return pageIndex_; }
    bool pageCircled() const { return pageCircled_; }
    // Set before setViewPages.
    void setPageCircled(bool circled) { pageCircled_ = circled; }
    double autoNextPageDuration() const { return autoNextPageDuration_; }

    // Adds the views as pages side by side (present subviews stay: an owner
    // that rebuilds removes them first) and rests on the first real page.
    void setViewPages(const std::vector<std::shared_ptr<ui::View>>& pages);
    // The view of real page i; null outside the pages.
    std::shared_ptr<ui::View> pageAtIndex(int index) const;
    // With circular pages, the copy of the last page (first subview) and the
    // copy of the first (last subview); null otherwise.
    std::shared_ptr<ui::View> headPageIfCircled() const;
    std::shared_ptr<ui::View> tailPageIfCircled() const;

    // Scrolls to real page i; without animation pageIndex is i at once.
    void setPageIndex(int index, bool animated = false);
    void forwardToNextPage();
    void backToPreviousPage();
    // A repeating turn every duration seconds; 0 or less: none. Replaces the running timer.
    void setAutoNextPageDuration(double duration);

    // Lays out each page; the pages keep their frames.
    void layoutSubviews() override;

    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

private:
    void setUp();
    void wireAsOwnDelegate();
    void stopTimer();
    // The offset of real page i (i = -1 and i = pageNumber are the copies).
    float offsetOfPage(int index) const;

    std::weak_ptr<QNZVPageViewDelegate> pageDelegate_;
    int pageIndex_ = 0;
    bool pageCircled_ = false;
    double autoNextPageDuration_ = 0;
    fnd::TimerId timer_ = 0;
    bool wired_ = false;
};
