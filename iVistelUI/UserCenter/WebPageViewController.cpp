/*
 * Loads a web page into the view its layout supplies and keeps the back button in step with each
 * finished load. viewDidLoad fills in the titles and sends the first request, viewWillAppear
 * settles which bar is in use, and the web view's reports then drive followPage. Three addresses
 * steer this: url_ is the start page that finished pages are compared with, lastURL_ is what gets
 * loaded again, and rootURL_ sets bMeetRoot_, without which the button is never exchanged. The
 * foreground notification is observed from viewDidLoad until the view unloads or the object dies.
 */
#include "iVistelUI/UserCenter/WebPageViewController.h"

#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/foundation/notification_center.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "iVistelUI/Common/LayoutParts.h"
#include "iVistelUI/Common/QNZVNavigationController.h"
#include "iVistelUI/Common/TitleBarPage.h"

namespace {

constexpr uint32_t kLogWebPage = 0x80000u;
constexpr float kBarHeight = 44;

// The title label for the navigation bar, the web view filling the page and,
// hidden until the page shows on a stack whose bar is hidden, the page's own
// bar with its title, "返回" (backBtnClicked:) and the in-page "返回"
// (onBackBtnPressed:) in the same place.
void RegisterLayout() {
    ui::registerLayout(WebPageViewController::kLayoutName, [](ui::LayoutLoader& loader) {
        // Only the size is used: the frame's origin is in screen coordinates, while the root
        // starts at 0, 0.
        ui::Rect frame = ui::Screen::main().applicationFrame();
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, frame.size.width, frame.size.height));
        root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->setBackgroundColor(ui::Color::white());
        // This label is not added to the root. viewDidLoad hands it to the navigation item as the
        // title view.
        auto title = std::make_shared<ui::Label>(ui::Rect(0, 0, 200, kBarHeight));
        title->setFont(ui::Font::bold_system(QNZVNavigationBar::kTitleFontSize));
        title->setTextColor(ui::Color::white());
        title->setBackgroundColor(ui::Color::clear());
        title->setTextAlignment(ui::TextAlignment::center);
        auto web = std::make_shared<ui::WebView>(root->bounds());
        web->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(web);
        title_bar_page::TitleBar bar = title_bar_page::makeTitleBarWithBack(frame.size.width, loader.owner());
        bar.bar->setHidden(true);
        auto inPage = layout_parts::makeTextButton(ui::Rect(5, 7, 60, 30), "返回", loader.owner(), "onBackBtnPressed:");
        // The tag is what tells this button from the bar's other one in showInPageBack and
        // inPageBackShown.
        inPage->setTag(WebPageViewController::kInPageBackTag);
        inPage->setHidden(true);
        bar.bar->addSubview(inPage);
        // Added after the web view, so the bar lies on top of it.
        root->addSubview(bar.bar);
        loader.connect("titleBar", bar.bar);
        loader.connect("titleBarLabel", bar.title);
        loader.connect("titleLabel", title);
        loader.connect("infoWebView", web);
        loader.connect("view", root);
        loader.addTopLevel(root);
    });
}

}  // namespace

const fnd::Class& WebPageViewController::class_info() {
    using Self = WebPageViewController;
    static const fnd::Class cls = fnd::Class::make<Self, ui::ViewController>("WebPageViewController", [](auto& ops) {
        // Goes through the setter, unlike the plain fields below, because a new web view also
        // needs its delegate set.
        ops.def("setInfoWebView:", [](Self& self, const fnd::Value& v) { self.setInfoWebView(v.object_as<ui::WebView>()); });
        ops.def("setTitleLabel:", [](Self& self, const fnd::Value& v) { self.titleLabel = v.object_as<ui::Label>(); });
        ops.def("setTitleBar:", [](Self& self, const fnd::Value& v) { self.titleBar = v.object_as<ui::View>(); });
        ops.def("setTitleBarLabel:", [](Self& self, const fnd::Value& v) { self.titleBarLabel = v.object_as<ui::Label>(); });
        ops.def("onBackBtnPressed:", [](Self& self) { self.onBackBtnPressed(); });
        ops.def("backBtnClicked:", [](Self& self) { self.backBtnClicked(); });
        ops.def("applicationWillEnterForeground:", [](Self& self) { self.applicationWillEnterForeground(); });
    });
    return cls;
}

WebPageViewController::WebPageViewController(std::string layoutName)
    : Subclass(layoutName.empty() ? std::string(kLayoutName) : std::move(layoutName)) {
    // The static makes the registration happen once, with the first page constructed. The base
    // class has only been given the layout's name by then, so the layout must not be loaded before
    // this line has run.
    static const bool registered = (RegisterLayout(), true);
    (void)registered;
    // Until the layout brings its own.
    infoWebView_ = std::make_shared<ui::WebView>(ui::Rect(0, 60, 320, 367));
}

WebPageViewController::~WebPageViewController() { observeForeground(false); }

// Needs the page to be owned by a shared_ptr already, which is why the constructor assigns its
// stand-by web view directly and viewDidLoad sets that one's delegate. A null view is accepted,
// and the other methods check for it.
void WebPageViewController::setInfoWebView(std::shared_ptr<ui::WebView> view) {
    infoWebView_ = std::move(view);
    if (infoWebView_) infoWebView_->setDelegate(std::static_pointer_cast<WebPageViewController>(shared_from_this()));
}

void WebPageViewController::observeForeground(bool on) {
    // Makes repeated calls harmless: after viewDidUnload the destructor finds nothing left to
    // remove.
    if (on == observing_) return;
    observing_ = on;
    fnd::NotificationCenter& centre = fnd::NotificationCenter::default_center();
    // Adding needs a shared pointer, but removing takes the plain this, because the destructor
    // also comes here and shared_from_this no longer works at that point.
    if (on) centre.add_observer(shared_from_this(), "applicationWillEnterForeground:", fnd::application_will_enter_foreground);
    else centre.remove_observer(this, fnd::application_will_enter_foreground, nullptr);
}

void WebPageViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (titleLabel) {
        titleLabel->setText(title().value_or(fnd::UString()));
        navigationItem().setTitleView(titleLabel);
    }
    if (titleBarLabel) titleBarLabel->setText(title().value_or(fnd::UString()));
    if (infoWebView_) {
        infoWebView_->setDelegate(std::static_pointer_cast<WebPageViewController>(shared_from_this()));
        infoWebView_->setBackgroundColor(ui::Color::rgba255(239, 239, 239));
        // No detectors: phone numbers and the like in the page's text are not turned into links.
        infoWebView_->setDataDetectorTypes(0);
    }
    // A newly loaded view has to see the root page finish again before the back button may change.
    bMeetRoot_ = false;
    // lastURL_ is set when loadURL has run already, either before the view existed or before it
    // was unloaded, and it then wins over url_. On a first showing with only setUrl called, reload
    // copies url_ into lastURL_.
    if (!lastURL_.empty()) {
        if (infoWebView_) infoWebView_->loadRequest(ui::URLRequest::requestWithURL(lastURL_));
    } else if (!url_.empty()) {
        reload();
    }
    observeForeground(true);
}

void WebPageViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    showTitleBar();
}

bool WebPageViewController::ownBarShown() const { return titleBar && !titleBar->isHidden(); }

void WebPageViewController::showTitleBar() {
    if (!titleBar) return;
    ui::NavigationController* nav = navigationController();
    // The page's bar shows only inside a navigation controller whose own bar is hidden. With no
    // controller it stays hidden.
    titleBar->setHidden(!(nav && nav->isNavigationBarHidden()));
    // The frame below is in the root's coordinates, so it is set only while the web view is a
    // direct child of the root. In a root 460 high the web view gets 44 to 460 under the page's
    // bar, or the full height without it.
    if (infoWebView_ && infoWebView_->superview().get() == &view()) {
        const ui::Rect bounds = view().bounds();
        const float top = ownBarShown() ? kBarHeight : 0;
        infoWebView_->setFrame(ui::Rect(0, top, bounds.size.width, bounds.size.height - top));
    }
}

// Hides each button whose kind is not the one wanted: with inPage true the tagged button gives
// true != true and shows, and the other gives false != true and hides. The title is no button and
// is left alone. titleBar must not be null, which followPage ensures by asking ownBarShown first.
void WebPageViewController::showInPageBack(bool inPage) {
    for (const std::shared_ptr<ui::View>& sub : titleBar->subviews())
        if (dynamic_cast<ui::Button*>(sub.get())) sub->setHidden((sub->tag() == kInPageBackTag) != inPage);
}

bool WebPageViewController::inPageBackShown() const {
    if (!titleBar) return false;
    ui::View* inPage = titleBar->viewWithTag(kInPageBackTag);
    return inPage && !inPage->isHidden();
}

void WebPageViewController::viewDidUnload() {
    QNZV_LOG(kLogWebPage, "WebPageView did unload!");
    observeForeground(false);
    ui::ViewController::viewDidUnload();
}

// Both addresses are stored even when there is no web view, so that viewDidLoad can load them
// later. An empty address clears them and sends no request. reload passes url_ itself, and
// assigning it to itself changes nothing.
void WebPageViewController::loadURL(const std::string& address) {
    lastURL_ = address;
    url_ = address;
    if (infoWebView_ && !address.empty()) infoWebView_->loadRequest(ui::URLRequest::requestWithURL(address));
}

// Finds the first scroll view among the web view's direct children. The pointer is borrowed from
// the web view and must not be kept beyond it.
ui::ScrollView* WebPageViewController::getScrollView() const {
    if (!infoWebView_) return nullptr;
    for (const std::shared_ptr<ui::View>& sub : infoWebView_->subviews())
        if (auto* scroll = dynamic_cast<ui::ScrollView*>(sub.get())) return scroll;
    return nullptr;
}

void WebPageViewController::onBackBtnPressed() {
    if (!infoWebView_) return;
    // A load still under way is stopped first, so that it does not compete with the step back. The
    // button itself changes only when the earlier page has finished and followPage runs.
    infoWebView_->stopLoading();
    infoWebView_->goBack();
}

void WebPageViewController::backBtnClicked() {
    if (ui::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void WebPageViewController::applicationWillEnterForeground() {
    // The flag also starts as false, so a page that has finished nothing yet loads on the way back
    // too. With both addresses empty, reload sends nothing.
    if (bIsLastRequestFinished_) return;
    if (!lastURL_.empty()) {
        if (infoWebView_) infoWebView_->loadRequest(ui::URLRequest::requestWithURL(lastURL_));
    } else {
        reload();
    }
}

// Lets every request through and only logs it.
bool WebPageViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                                              ui::WebViewNavigationType) {
    const std::string& address = request.url;
    const size_t mark = address.find('?');
    QNZV_LOG(kLogWebPage, "request: %@", fnd::Value(address));
    // The check for npos matters: npos + 1 wraps to 0, and the whole address would be logged as
    // the query. "a.htm?x=1" logs "x=1".
    QNZV_LOG(kLogWebPage, "query: %@", fnd::Value(mark == std::string::npos ? std::string() : address.substr(mark + 1)));
    return true;
}

void WebPageViewController::webViewDidStartLoad(ui::WebView&) { bIsLastRequestFinished_ = false; }

void WebPageViewController::webViewDidFinishLoad(ui::WebView& view) {
    if (ui::ScrollView* scroll = getScrollView()) {
        ui::Size size = scroll->contentSize();
        // The room is added to the height the scroll view has at this moment, so 800 becomes 854.
        size.height += kExtraContentHeight;
        scroll->setContentSize(size);
        QNZV_LOG(PAGE_APP, "scroll view:%@ content size:%@", fnd::Value(scroll->dumpDetails()),
                 fnd::Value(std::to_string(size.width) + "x" + std::to_string(size.height)));
    }
    bIsLastRequestFinished_ = true;
    const std::string address = view.request().url;
    QNZV_LOG(kLogWebPage, "webview did finish load: %@", fnd::Value(address));
    // The comparison is of the whole string, so even a trailing slash makes another page. Once
    // met, the root stays met until setRootURL or viewDidLoad clears it.
    if (!bMeetRoot_ && address == rootURL_) bMeetRoot_ = true;
    if (bMeetRoot_) followPage(address);
}

void WebPageViewController::followPage(const std::string& address) {
    // On a stack whose bar is hidden the page's own bar holds the left
    // button: its "返回" stands for the container's.
    if (ownBarShown()) {
        // Acts only when the button showing is the wrong one for this address, so further pages
        // away from the start page change nothing.
        if (address != url_ && !inPageBackShown()) showInPageBack(true);
        else if (address == url_ && inPageBackShown()) showInPageBack(false);
        return;
    }
    ui::NavigationItem& item = navigationItem();
    const std::shared_ptr<ui::BarButtonItem> left = item.leftBarButtonItem();
    const bool inPage = left && left->customView() && left->customView()->tag() == kInPageBackTag;
    // Without a left button there is nothing to replace. The test for inPage keeps the in-page
    // button from being saved as btnOrgBack_: going from the start page to a second page saves the
    // container's button, and going on to a third leaves it saved.
    if (address != url_ && left && !inPage) {
        btnOrgBack_ = left;
        std::shared_ptr<ui::BarButtonItem> back =
            QNZVNavigationBar::createBackButtonForMe(fnd::UString("返回"), shared_from_this(), "onBackBtnPressed:");
        if (!back) return;
        // Without this tag the next finished load would take the in-page button for the
        // container's.
        if (back->customView()) back->customView()->setTag(kInPageBackTag);
        item.setLeftBarButtonItem(back);
    } else if (address == url_ && inPage && btnOrgBack_) {
        item.setLeftBarButtonItem(btnOrgBack_);
    }
}

// A failure changes no state: bIsLastRequestFinished_ stays as webViewDidStartLoad left it, so the
// next return to the foreground can load again.
void WebPageViewController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebError&) {}
