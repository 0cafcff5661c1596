// The player's ad pages over the video.
//
// VistelAdWebPage: what both ad pages share: a framed web view
// ("common_pop_dlg" behind it) centred on the landscape screen, a close
// button (the view leaves its superview, then the delegate hears
// viewControllerDidClose: with the page), a back button for the web view's
// history, the loading indicator (the player's own, with its grey animation), landscape only.
// Outlets of the layouts: browser, frameBKImageView, closeButton,
// backButton; actions "onCloseBtnClick:" and "onBackBtnClick:".
//
// VistelVideoAdsViewController: the landing page of a tapped pre-roll ad
// (layout "VistelVideoAdsViewController_iphone"). Every request is allowed
// and shows the indicator; each load's end hides it and shows the back
// button only while the web view can go back.
//
// The caller sets the url and the delegate before the view loads. Main
// thread only.
#pragma once

#include <memory>
#include <string>

#include "PlayerComponent/VistelViewControllerDelegate.h"
#include "PlayerComponent/VistelActivityIndicatorView.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/view_controller.h"
#include "host/ui/web_view.h"

class VistelAdWebPage : public fnd::Subclass<VistelAdWebPage, ui::ViewController>,
                        public ui::WebViewDelegate,
                        public QNActivityIndicatorDelegate {
public:
    // "VistelAdWebPage": the actions and the outlets' setters.
    static const fnd::Class& class_info();

    explicit VistelAdWebPage(std::string layoutName);
    ~VistelAdWebPage() override;

    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }
    const VistelViewControllerDelegateRef& vistelDelegate() const { return vistelDelegate_; }
    void setVistelDelegate(VistelViewControllerDelegateRef d) { vistelDelegate_ = std::move(d); }

    void onCloseBtnClick();
    // Back in the web view's history.
    void onBackBtnClick();
    void showActivityView();
    void hideActivityView();
    void activityIndicatorLoadingTimeout(QNActivityIndicatorView&, double) override {}

    void viewDidUnload() override;
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskLandscape; }

    ui::WebView* browser() const { return browser_.get(); }
    ui::ImageView* frameBKImageView() const { return frameBKImageView_.get(); }
    ui::Button* closeButton() const { return closeButton_.get(); }
    ui::Button* backButton() const { return backButton_.get(); }
    VistelActivityIndicatorView* activityIndicatorView() const { return activityIndicatorView_.get(); }

protected:
    // The set-up both pages begin with: the view centred on the landscape
    // screen, the frame's picture, this page the web view's delegate.
    void setUpPage();
    // Loads the url in the web view.
    void loadPage();
    // The back button shows only while the web view can go back.
    void updateBackButton();
    std::shared_ptr<VistelAdWebPage> self() { return std::static_pointer_cast<VistelAdWebPage>(shared_from_this()); }

private:
    std::string url_;
    VistelViewControllerDelegateRef vistelDelegate_;
    std::shared_ptr<ui::WebView> browser_;
    std::shared_ptr<ui::ImageView> frameBKImageView_;
    std::shared_ptr<ui::Button> closeButton_, backButton_;
    std::shared_ptr<VistelActivityIndicatorView> activityIndicatorView_;
};

class VistelVideoAdsViewController : public fnd::Subclass<VistelVideoAdsViewController, VistelAdWebPage> {
public:
    static const fnd::Class& class_info();  // "VistelVideoAdsViewController"
    static constexpr const char* kLayout = "VistelVideoAdsViewController_iphone";

    // Always this layout, whatever a caller names.
    VistelVideoAdsViewController() : Subclass(kLayout) {}
    static std::shared_ptr<VistelVideoAdsViewController> init() { return std::make_shared<VistelVideoAdsViewController>(); }

    void viewDidLoad() override;

    bool webViewShouldStartLoadWithRequest(ui::WebView& view, const ui::URLRequest& request,
                                           ui::WebViewNavigationType type) override;
    void webViewDidFinishLoad(ui::WebView& view) override;
    void webViewDidFailLoadWithError(ui::WebView& view, const ui::WebError& error) override;
};

// Registers the ad pages' and the end-of-film page's layouts (once).
void registerPlayerOverlayLayouts();
