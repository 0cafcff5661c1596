// VistelPauseAdsViewController: the ad shown while playback is paused
// (layout "VistelPauseAdsViewController", an ad page of VistelAdWebPage.h).
// The caller gives it the ad service's pause-ad address. The page stays
// hidden until its first load ends: a load that took the one request it
// asked for (nothing but the ad request: no ad) removes the view without a
// word; more requests (redirects, frames) show it. A tap on the shown page
// covers it with a white mask and enlarges it to (32, 64, 960, 640), the
// close button at its top right; the next finished load fades the mask out
// over 1.0 s. A load failing once one page has loaded with at most two
// requests removes the view and tells the delegate; any failure updates
// the back button. Every request is allowed and counted. The tap
// recogniser leaves touches on buttons alone. Main thread only.
#pragma once

#include <memory>

#include "PlayerComponent/VistelAdWebPage.h"
#include "host/ui/gesture.h"

class VistelPauseAdsViewController : public fnd::Subclass<VistelPauseAdsViewController, VistelAdWebPage>,
                                     public ui::GestureRecognizerDelegate {
public:
    static const fnd::Class& class_info();  // "VistelPauseAdsViewController"
    static constexpr const char* kLayout = "VistelPauseAdsViewController";
    static constexpr double kMaskFadeDuration = 1.0;
    static const ui::Rect kEnlargedFrame;

    // Always this layout, whatever a caller names.
    VistelPauseAdsViewController() : Subclass(kLayout) {}
    static std::shared_ptr<VistelPauseAdsViewController> init() { return std::make_shared<VistelPauseAdsViewController>(); }

    // The tap on the page (the recogniser's, in the turn after the touch).
    void handleSingleTapTest();
    int pageCount() const { return pageCount_; }
    int requestCount() const { return requestCount_; }
    ui::View* maskView() const { return maskView_.get(); }
    ui::TapGestureRecognizer* tapRecognizer() const { return tap_.get(); }

    void viewDidLoad() override;

    bool webViewShouldStartLoadWithRequest(ui::WebView& view, const ui::URLRequest& request,
                                           ui::WebViewNavigationType type) override;
    void webViewDidFinishLoad(ui::WebView& view) override;
    void webViewDidFailLoadWithError(ui::WebView& view, const ui::WebError& error) override;

    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, ui::Touch& touch) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) override {
        return true;
    }

private:
    std::shared_ptr<ui::View> maskView_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    int pageCount_ = 0;
    int requestCount_ = 0;
};
