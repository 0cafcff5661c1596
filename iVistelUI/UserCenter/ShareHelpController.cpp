/*
 * Shows a row of help pages in a paging scroll view and keeps the title and the dots on the page
 * at rest. loadView makes the scroll view and the dots, and the first viewWillAppear adds the web
 * views, when the view's size is known. The end of a scroll turns the offset into an index, which
 * picks both the title and the dot. Titles, web views and dots share that index, so their order
 * and number must agree.
 */
#include "iVistelUI/UserCenter/ShareHelpController.h"

#include <algorithm>
#include <cmath>

#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI/Common/AppShellHost.h"
#include "iVistelUI/UserCenter/iPhoneHelpViewController.h"

const fnd::Class& ShareHelpController::class_info() {
    static const fnd::Class cls = fnd::Class::make<ShareHelpController, ui::ViewController>("ShareHelpController");
    return cls;
}

// There must be kPages titles in page order, because pageScrollDidEnd indexes them without a check
// of its own.
ShareHelpController::ShareHelpController()
    : titles_{"安装无线共享助手", "如何同步视频", "手动添加电脑", "搜索不到电脑", "如何用USB传输文件", "如何查找IP地址"} {
    setTitle(fnd::UString(titles_.front()));
}

// The help files are numbered from 2: page 0 is help2.htm and page 5 is help7.htm.
std::string ShareHelpController::pageURL(int page) {
    return iPhoneHelpViewController::helpPageURL("help" + std::to_string(page + 2) + ".htm");
}

void ShareHelpController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Without a theme, or without this colour in it, the root keeps its default background.
    if (std::shared_ptr<const ThemeLib> theme = shellThemeLib(); theme && theme->clrBaseTableBK())
        root->setBackgroundColor(*theme->clrBaseTableBK());
    scrollView_ = std::make_shared<ui::ScrollView>(root->bounds());
    scrollView_->setDelegate(std::dynamic_pointer_cast<ui::ScrollViewDelegate>(shared_from_this()));
    scrollView_->setShowsHorizontalScrollIndicator(false);
    root->addSubview(scrollView_);
    pageIndicator_ = std::make_shared<QNZVPageIndicator>();
    pageIndicator_->setPageNumber(kPages);
    pageIndicator_->setGap(kDotGap);
    pageIndicator_->setSelectedColor(ui::Color::rgba(1, 0.5f, 0));
    pageIndicator_->setPageIndex(0);
    root->addSubview(pageIndicator_);
    setView(root);
}

void ShareHelpController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The paging flag doubles as the mark that the pages exist. Turning paging on earlier, in
    // loadView for instance, would leave the screen without pages.
    if (scrollView_->isPagingEnabled()) return;  // laid out before the first showing
    scrollView_->setPagingEnabled(true);
    const ui::Size size = view().bounds().size;
    const float w = size.width, h = size.height;
    // At a width of 320 the pages start at 0, 320 and so on to 1600, and the content is 1920 wide.
    for (int k = 0; k < kPages; ++k) {
        auto page = std::make_shared<ui::WebView>(ui::Rect(w * float(k), 0, w, h));
        page->loadRequest(ui::URLRequest::requestWithURL(pageURL(k)));
        // Makes this controller the judge of the page's own pan, through
        // gestureRecognizerShouldBegin.
        page->scrollView().panGestureRecognizer().setDelegate(
            std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(shared_from_this()));
        scrollView_->addSubview(page);
        pages_.push_back(page);
    }
    scrollView_->setContentSize(ui::Size{w * kPages, h});
    scrollView_->setFrame(ui::Rect(0, 0, w, h));
    // Centred near the foot: in a 320 by 416 view the dots start at x 105, y 401.
    pageIndicator_->setFrame(ui::Rect((w - kIndicatorWidth) / 2, h - kIndicatorFoot, kIndicatorWidth, kIndicatorHeight));
}

void ShareHelpController::pageScrollDidEnd(ui::ScrollView& scroll) {
    const float width = scroll.bounds().size.width;
    // Before layout the width can be zero, and the division below needs a positive one.
    if (width <= 0) return;
    // At width 320 an offset of 640 gives page 2. A bounce to -20 floors to -1 and is clamped to
    // 0, and one past the last page stays at 5.
    const int page = std::clamp(int(std::floor(scroll.contentOffset().x / width)), 0, kPages - 1);
    setTitle(fnd::UString(titles_[size_t(page)]));
    pageIndicator_->setPageIndex(page);
}

bool ShareHelpController::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
    if (!pan) return true;
    const ui::Point moved = pan->translationInView(nullptr);
    // An exact diagonal counts as sideways, so the page's pan does not begin.
    return std::fabs(moved.y) > std::fabs(moved.x);
}
