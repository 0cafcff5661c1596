#include "iVistelUI/UserCenter/WebPageViewController.h"

#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"

namespace {

// The web view filling the page's view.
void RegisterLayout() {
    ui::registerLayout(WebPageViewController::kLayoutName, [](ui::LayoutLoader& loader) {
        ui::Rect frame = ui::Screen::main().applicationFrame();
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, frame.size.width, frame.size.height));
        root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->setBackgroundColor(ui::Color::white());
        auto web = std::make_shared<ui::WebView>(root->bounds());
        web->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(web);
        loader.connect("webView", web);
        loader.connect("view", root);
        loader.addTopLevel(root);
    });
}

}  // namespace

const fnd::Class& WebPageViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<WebPageViewController, ui::ViewController>("WebPageViewController", [](auto& ops) {
            ops.def("setWebView:", [](WebPageViewController& self, const fnd::Value& v) {
                self.setWebView(v.object_as<ui::WebView>());
            });
            ops.def("showLoading:", [](WebPageViewController& self, const fnd::Value& show) {
                self.showLoading(show.bool_value());
            });
        });
    return cls;
}

WebPageViewController::WebPageViewController(std::string layoutName)
    : Subclass(layoutName.empty() ? std::string(kLayoutName) : std::move(layoutName)) {
    static const bool registered = (RegisterLayout(), true);
    (void)registered;
}

void WebPageViewController::setUrl(std::string url) {
    url_ = std::move(url);
    if (isViewLoaded()) load();
}

void WebPageViewController::showLoading(bool show) {
    if (!isViewLoaded()) return;
    if (show) qn_showLoadingView(&view());
    else qn_hideLoadingView(&view());
}

void WebPageViewController::viewDidLoad() {
    if (webView_) webView_->setDelegate(std::static_pointer_cast<WebPageViewController>(shared_from_this()));
    load();
}

void WebPageViewController::webViewDidFinishLoad(ui::WebView& view) {
    showLoading(false);
    if (!rootURL_.empty() && view.request().url == rootURL_) reachedRoot_ = true;
}

void WebPageViewController::load() {
    if (!webView_ || url_.empty()) return;
    showLoading(true);
    webView_->loadRequest(ui::URLRequest::requestWithURL(url_));
}
