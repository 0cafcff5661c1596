#include "iVistelUI/Common/QNWebViewController.h"

#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"

const fnd::Class& QNWebViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<QNWebViewController, ui::ViewController>("QNWebViewController", [](auto& ops) {
            ops.def("onBackBtnClick:", [](QNWebViewController& self) { self.onBackBtnClick(); });
        });
    return cls;
}

QNWebViewController::QNWebViewController(std::string url) : url_(std::move(url)) {}

void QNWebViewController::setBackBtnHidden(bool hidden) {
    backBtnHidden_ = hidden;
    if (backButton_) backButton_->setHidden(hidden);
}

void QNWebViewController::setTitle(std::optional<fnd::UString> title) {
    ViewController::setTitle(title);
    if (titleLabel_) titleLabel_->setText(std::move(title));
}

void QNWebViewController::loadView() {
    ui::Rect bounds = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, bounds.size.width, bounds.size.height));
    root->setBackgroundColor(ui::Color::white());
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    float top = 0;
    if (topBarStyle_ == 2) {
        top = kTopBarHeight;
        auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, bounds.size.width, kTopBarHeight));
        bar->setBackgroundColor(ui::Color::rgba255(22, 84, 152));
        bar->setAutoresizingMask(ui::FlexibleWidth);
        titleLabel_ = std::make_shared<ui::Label>(ui::Rect(60, 0, bounds.size.width - 120, kTopBarHeight));
        titleLabel_->setBackgroundColor(ui::Color::clear());
        titleLabel_->setTextAlignment(ui::TextAlignment::center);
        titleLabel_->setTextColor(ui::Color::white());
        titleLabel_->setFont(ui::Font::bold_system(18));
        titleLabel_->setText(title());
        bar->addSubview(titleLabel_);
        backButton_ = std::make_shared<ui::Button>(ui::Rect(5, 4, 50, 36));
        backButton_->setTag(kBackButtonTag);
        backButton_->setTitle(fnd::UString("返回"), ui::ControlStateNormal);
        backButton_->setHidden(backBtnHidden_);
        backButton_->addTarget(shared_from_this(), "onBackBtnClick:", ui::ControlEventTouchUpInside);
        bar->addSubview(backButton_);
        root->addSubview(bar);
    }
    webView_ = std::make_shared<ui::WebView>(ui::Rect(0, top, bounds.size.width, bounds.size.height - top));
    webView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(webView_);
    setView(root);
}

void QNWebViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<QNWebViewController>(shared_from_this());
    webView_->setDelegate(std::weak_ptr<ui::WebViewDelegate>(self));
    if (!url_.empty()) webView_->loadRequest(ui::URLRequest::requestWithURL(url_));
}

bool QNWebViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest&,
                                                            ui::WebViewNavigationType) {
    if (needLoading_) {
        auto self = std::static_pointer_cast<QNWebViewController>(shared_from_this());
        qn_showLoadingViewWithTarget(&view(), self, kLoadingTimeout);
    }
    return true;
}

void QNWebViewController::webViewDidFinishLoad(ui::WebView&) { qn_hideLoadingView(&view()); }

void QNWebViewController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebError&) {
    qn_hideLoadingView(&view());
}

void QNWebViewController::activityIndicatorLoadingTimeout(QNActivityIndicatorView&, double) {
    qn_hideLoadingView(&view());
}

void QNWebViewController::onBackBtnClick() {
    if (!webView_) return leave();
    if (canGoBack_) {
        if (webView_->canGoBack()) return webView_->goBack();
    } else if (const std::string& shown = webView_->request().url; !shown.empty() && shown != url_) {
        return webView_->loadRequest(ui::URLRequest::requestWithURL(url_));
    }
    leave();
}

void QNWebViewController::leave() {
    qn_hideLoadingView(&view());
    if (ui::NavigationController* nav = navigationController()) {
        nav->popViewControllerAnimated(true);
        return;
    }
    fnd::Ref parent = parentDelegate_.lock();
    if (parent && parent->responds_to("dismissModalViewControllerAnimated:")) {
        parent->perform("dismissModalViewControllerAnimated:", fnd::Value(true));
        return;
    }
    if (ui::ViewController* presenter = presentingViewController()) presenter->dismissModalViewControllerAnimated(true);
}
