#include "PlayerComponent/VistelAdWebPage.h"

#include <algorithm>

#include "PlayerComponent/Controller/NSBundle+Extension.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "host/foundation/ustring.h"
#include "host/ui/screen.h"

namespace {

template <class T>
void setOutlet(std::shared_ptr<T>& outlet, const fnd::Value& v) {
    outlet = v.object_as<T>();
}

}  // namespace

// VistelAdWebPage

const fnd::Class& VistelAdWebPage::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelAdWebPage, ui::ViewController>("VistelAdWebPage", [](auto& ops) {
        ops.def("onCloseBtnClick:", [](VistelAdWebPage& p) { p.onCloseBtnClick(); });
        ops.def("onBackBtnClick:", [](VistelAdWebPage& p) { p.onBackBtnClick(); });
        ops.def("setBrowser:", [](VistelAdWebPage& p, const fnd::Value& v) { setOutlet(p.browser_, v); });
        ops.def("setFrameBKImageView:", [](VistelAdWebPage& p, const fnd::Value& v) { setOutlet(p.frameBKImageView_, v); });
        ops.def("setCloseButton:", [](VistelAdWebPage& p, const fnd::Value& v) { setOutlet(p.closeButton_, v); });
        ops.def("setBackButton:", [](VistelAdWebPage& p, const fnd::Value& v) { setOutlet(p.backButton_, v); });
    });
    return cls;
}

VistelAdWebPage::VistelAdWebPage(std::string layoutName) : Subclass(std::move(layoutName)) {
    registerPlayerOverlayLayouts();
}

VistelAdWebPage::~VistelAdWebPage() {
    vistelDelegate_.reset();
    if (browser_) browser_->setDelegate({});
}

void VistelAdWebPage::setUpPage() {
    const ui::Size screen = ui::Screen::main().bounds().size;
    const float W = std::max(screen.width, screen.height), H = std::min(screen.width, screen.height);
    view().setCenter(ui::Point{W / 2, H / 2});
    if (frameBKImageView_) frameBKImageView_->setImage(vistel_bundleImage("common_pop_dlg"));
    if (browser_) browser_->setDelegate(std::static_pointer_cast<ui::WebViewDelegate>(self()));
}

void VistelAdWebPage::loadPage() {
    if (browser_) browser_->loadRequest(ui::URLRequest::requestWithURL(url_));
}

void VistelAdWebPage::updateBackButton() {
    if (backButton_) backButton_->setHidden(!(browser_ && browser_->canGoBack()));
}

void VistelAdWebPage::onCloseBtnClick() {
    auto keep = shared_from_this();
    if (isViewLoaded()) view().removeFromSuperview();
    vistel_tellDidClose(vistelDelegate_, *this);
}

void VistelAdWebPage::onBackBtnClick() {
    if (browser_ && browser_->canGoBack()) browser_->goBack();
}

// The page's loading indicator: 100 x 100, no time-out, the bundle's grey
// loading animation, "加载中" over the bundle's dark plate, centred; made once,
// started every time.
void VistelAdWebPage::showActivityView() {
    if (!isViewLoaded()) return;
    if (!activityIndicatorView_) {
        const fnd::ResourceBundle* bundle = myResourcesBundle();
        const std::string gif = bundle ? bundle->path_for("loading_ani_gray", "gif") : std::string();
        activityIndicatorView_ = VistelActivityIndicatorView::make(
            ui::Rect(0, 0, 100, 100), std::static_pointer_cast<QNActivityIndicatorDelegate>(self()), 0, gif);
        activityIndicatorView_->setCenter(ui::Point{view().bounds().size.width / 2, view().bounds().size.height / 2});
        view().addSubview(activityIndicatorView_);
        activityIndicatorView_->updateActivityViewText(fnd::UString("加载中"));
        activityIndicatorView_->setBackgroundWithImage(vistel_bundleImage("buffer_bar_no_logo_back"));
    }
    activityIndicatorView_->start();
}

void VistelAdWebPage::hideActivityView() {
    if (!activityIndicatorView_) return;
    activityIndicatorView_->stop();
    activityIndicatorView_.reset();
}

void VistelAdWebPage::viewDidUnload() {
    if (browser_) {
        browser_->setDelegate({});
        browser_->stopLoading();
    }
    browser_ = nullptr;
}

// VistelVideoAdsViewController

const fnd::Class& VistelVideoAdsViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<VistelVideoAdsViewController, VistelAdWebPage>("VistelVideoAdsViewController");
    return cls;
}

void VistelVideoAdsViewController::viewDidLoad() {
    setUpPage();
    loadPage();
}

bool VistelVideoAdsViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest&,
                                                                     ui::WebViewNavigationType) {
    showActivityView();
    return true;
}

void VistelVideoAdsViewController::webViewDidFinishLoad(ui::WebView&) {
    updateBackButton();
    hideActivityView();
}

void VistelVideoAdsViewController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebError&) {
    updateBackButton();
    hideActivityView();
}
