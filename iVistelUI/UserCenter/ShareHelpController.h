// ShareHelpController: the help for sharing files with computers on the
// local network, six local pages side by side that the user swipes through,
// with page dots at the foot. Once a swipe comes to rest (paging settles it
// on a page) the screen's title and the current dot follow that page; they
// never change during the swipe. A page's own scrolling takes only the
// vertical pans, so a sideways one turns the pages. The pages are laid out once, before the
// screen is first shown; coming back to it keeps the page the user was on.
// Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/ui/gesture.h"
#include "host/ui/scroll_view.h"
#include "host/ui/view_controller.h"
#include "host/ui/web_view.h"
#include "iVistelUI/Common/QNZVPageIndicator.h"

class ShareHelpController : public fnd::Subclass<ShareHelpController, ui::ViewController>,
                            public ui::ScrollViewDelegate,
                            public ui::GestureRecognizerDelegate {
public:
    static const fnd::Class& class_info();  // "ShareHelpController"
    static constexpr int kPages = 6;
    static constexpr float kDotGap = 10, kIndicatorWidth = 110, kIndicatorHeight = 10, kIndicatorFoot = 15;

    // The titles and the list background; loads the view.
    ShareHelpController();

    // The file URL of page k (0 to 5).
    static std::string pageURL(int page);
    // Shows the page the scroll view rests on: its title and its dot.
    void pageScrollDidEnd(ui::ScrollView& scroll);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scroll) override { pageScrollDidEnd(scroll); }
    void scrollViewDidEndDragging(ui::ScrollView& scroll, bool willDecelerate) override {
        if (!willDecelerate) pageScrollDidEnd(scroll);
    }

    // A page's own pan begins only when it goes more up or down than sideways.
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;

    const std::vector<std::string>& titles() const { return titles_; }
    const std::shared_ptr<QNZVPageIndicator>& pageIndicator() const { return pageIndicator_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::vector<std::shared_ptr<ui::WebView>>& pages() const { return pages_; }

private:
    std::vector<std::string> titles_;
    std::shared_ptr<QNZVPageIndicator> pageIndicator_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::vector<std::shared_ptr<ui::WebView>> pages_;
};
