/*
 * Two counters, requests started and loads finished, decide whether the page is shown, taken down
 * or enlarged. viewDidLoad puts the tap, the mask and the hidden state in place before it starts
 * the load, because the load callbacks and the tap handler work on them.
 */
#include "PlayerComponent/VistelPauseAdsViewController.h"

#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/run_loop.h"

const ui::Rect VistelPauseAdsViewController::kEnlargedFrame{32, 64, 960, 640};

const fnd::Class& VistelPauseAdsViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<VistelPauseAdsViewController, VistelAdWebPage>("VistelPauseAdsViewController");
    return cls;
}

void VistelPauseAdsViewController::viewDidLoad() {
    setUpPage();
    ui::View& page = view();
    // The page grows once the tap has reached the web view, so that a link
    // under the finger is still the one followed.
    tap_ = std::make_shared<ui::TapGestureRecognizer>();
    // Held weakly: a strong pointer would close a ring from controller to tap_ to action and back,
    // and the posted call may run after the controller has gone.
    std::weak_ptr<VistelPauseAdsViewController> weak = std::static_pointer_cast<VistelPauseAdsViewController>(shared_from_this());
    tap_->addAction([weak](ui::GestureRecognizer&) {
        if (fnd::RunLoop* loop = fnd::RunLoop::main())
            loop->post([weak] {
                if (auto self = weak.lock()) self->handleSingleTapTest();
            });
    });
    tap_->setDelegate(std::static_pointer_cast<VistelPauseAdsViewController>(shared_from_this()));
    tap_->setCancelsTouchesInView(false);
    page.addGestureRecognizer(tap_);

    maskView_ = std::make_shared<ui::View>(page.bounds());
    maskView_->setBackgroundColor(ui::Color::white());
    maskView_->setAlpha(0);
    if (closeButton()) page.insertSubviewBelowSubview(maskView_, closeButton());
    else page.addSubview(maskView_);

    page.setHidden(true);
    loadPage();
}

bool VistelPauseAdsViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest&,
                                                                     ui::WebViewNavigationType) {
    ++requestCount_;
    return true;
}

void VistelPauseAdsViewController::webViewDidFinishLoad(ui::WebView&) {
    // The count before this load: 0 for the first finished load, 1 for the second; later ones
    // change nothing but the count.
    const int loaded = pageCount_++;
    if (loaded == 0) {
        // The ad request alone came back: there is no ad to show.
        if (requestCount_ == 1) view().removeFromSuperview();
        else view().setHidden(false);
    } else if (loaded == 1 && maskView_) {
        std::shared_ptr<ui::View> mask = maskView_;
        ui::View::animateWithDuration(kMaskFadeDuration, [mask] { mask->setAlpha(0); });
    }
}

void VistelPauseAdsViewController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebError&) {
    updateBackButton();
    // With two requests made, a failure closes the shown page; once a followed link has made a
    // third, 3 > 2 leaves it up.
    if (pageCount_ == 1 && requestCount_ <= 2) {
        // Removing the view or telling the delegate may drop the last other reference, so this one
        // keeps the object alive to the end.
        auto keep = shared_from_this();
        view().removeFromSuperview();
        vistel_tellDidClose(vistelDelegate(), *this);
    }
}

void VistelPauseAdsViewController::handleSingleTapTest() {
    if (pageCount_ != 1 || !isViewLoaded()) return;
    ui::View& page = view();
    if (maskView_) maskView_->setAlpha(1);
    page.setFrame(kEnlargedFrame);
    if (maskView_) maskView_->setFrame(page.bounds());
    // Uses the enlarged width: a button 40 wide lands at x = 960 - 40 = 920.
    if (ui::Button* close = closeButton())
        close->setFrame(ui::Rect(width(&page) - width(close), 0, width(close), height(close)));
}

bool VistelPauseAdsViewController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, ui::Touch& touch) {
    return dynamic_cast<ui::Button*>(touch.view()) == nullptr;
}
