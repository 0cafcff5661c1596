#include "iVistelUI/UserCenter/iPhoneFeedbackViewController.h"

#include "QN/QNTextUtil.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/ui/layout.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/ZVPopPanalController.h"
#include "iVistelUI/UserCenter/FormPage.h"

using fnd::UString;
using fnd::Value;

namespace {

constexpr uint32_t kLogFeedback = 0x100000u;
constexpr const char* kScrollAnimation = "ResizeForKeyboard";
const ui::Color kPromptColour = ui::Color::rgba(0.65f, 0.65f, 0.65f);

bool IsPrompt(const UString& text, const char* prompt) { return text.utf8() == prompt; }

// The form in a scroll view over a background control: the opinion in its
// frame picture, the QQ field in its own, the send button under them.
void BuildLayout(ui::LayoutLoader& loader) {
    const fnd::Ref& owner = loader.owner();
    const auto [root, scroll, background, title] = makeFormPage(owner);
    const float w = root->bounds().size.width;
    scroll->setContentSize(scroll->bounds().size);

    auto contentFrame = std::make_shared<ui::ImageView>(ui::Rect(10, 12, w - 20, 150));
    contentFrame->setImage(qn_imageNamed("feedback_input_normal.png"));
    scroll->addSubview(contentFrame);
    auto describe = std::make_shared<ui::TextView>(ui::Rect(16, 18, w - 32, 138));
    describe->setFont(ui::Font::system(15));
    describe->setBackgroundColor(ui::Color::clear());
    scroll->addSubview(describe);

    auto qqFrame = std::make_shared<ui::ImageView>(ui::Rect(10, 176, w - 20, 40));
    qqFrame->setImage(qn_imageNamed("login_input_normal.png"));
    scroll->addSubview(qqFrame);
    auto qq = std::make_shared<ui::TextField>(ui::Rect(18, 182, w - 36, 28));
    qq->setFont(ui::Font::system(15));
    qq->setKeyboardType(ui::KeyboardType::number_pad);
    scroll->addSubview(qq);

    auto submit = std::make_shared<ui::Button>(ui::Rect(10, 232, w - 20, 40), ui::ButtonType::custom);
    submit->setTitle(UString("提交"), ui::ControlStateNormal);
    submit->setBackgroundColor(ui::Color::rgba255(22, 84, 152));
    submit->layer().setCornerRadius(5);
    submit->addTarget(owner, "submitPressed:", ui::ControlEventTouchUpInside);
    scroll->addSubview(submit);

    loader.connect("scvAll", scroll);
    loader.connect("txtfDescribe", describe);
    loader.connect("txtfQQ", qq);
    loader.connect("contentFrame", contentFrame);
    loader.connect("qqFrame", qqFrame);
    loader.connect("btnSubmit", submit);
    loader.connect("titleLabel", title);
    loader.connect("view", root);
    loader.addTopLevel(root);
}

// The feedback page on the setting's host; the host may come with its scheme.
std::string FeedbackURL() {
    std::string host = QNLogicSetting(iPhoneFeedbackViewController::kHostSetting);
    if (host.find("://") == std::string::npos) host = "http://" + host;
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host + iPhoneFeedbackViewController::kPath;
}

// The posts outlive the screen that sent them: they run on a client of the
// main loop's own, made again only when the main loop is another one.
fnd::HttpClient& PostClient() {
    static fnd::HttpClient* client = nullptr;
    static fnd::RunLoop* loop = nullptr;
    if (!client || loop != fnd::RunLoop::main()) {
        delete client;
        loop = fnd::RunLoop::main();
        fnd::HttpClientOptions options;
        options.loop = loop;
        client = new fnd::HttpClient(options);
    }
    return *client;
}

}  // namespace

const fnd::Class& iPhoneFeedbackViewController::class_info() {
    using Self = iPhoneFeedbackViewController;
    static const fnd::Class cls = fnd::Class::make<Self, ui::ViewController>("iPhoneFeedbackViewController", [](auto& ops) {
        auto outlet = [&ops](const char* name, auto member) {
            ops.def(name, [member](Self& self, const Value& v) {
                using Target = typename std::remove_reference_t<decltype(self.*member)>::element_type;
                self.*member = v.object_as<Target>();
            });
        };
        outlet("setScvAll:", &Self::scvAll);
        outlet("setTxtfDescribe:", &Self::txtfDescribe);
        outlet("setTxtfQQ:", &Self::txtfQQ);
        outlet("setContentFrame:", &Self::contentFrame);
        outlet("setQqFrame:", &Self::qqFrame);
        outlet("setBtnSubmit:", &Self::btnSubmit);
        outlet("setTitleLabel:", &Self::titleLabel);
        ops.def("submitPressed:", [](Self& self) { self.submitPressed(); });
        ops.def("backgroundPressed:", [](Self& self) { self.backgroundPressed(); });
        ops.def("done:", [](Self& self) { self.done(); });
        ops.def("backBtnClicked:", [](Self& self) { self.backBtnClicked(); });
    });
    return cls;
}

iPhoneFeedbackViewController::iPhoneFeedbackViewController(std::string layoutName)
    : Subclass(layoutName.empty() ? std::string(kLayoutName) : std::move(layoutName)) {
    static const bool registered = (ui::registerLayout(kLayoutName, BuildLayout), true);
    (void)registered;
}

// ---- The form

std::string iPhoneFeedbackViewController::URLEncodedString(const std::string& text) { return qn_urlEncodedString(text); }

std::string iPhoneFeedbackViewController::URLEncodedWtihDictionary(const Value::Dictionary& params) {
    return qn_urlEncodedWtihDictionary(params);
}

fnd::HttpRequest iPhoneFeedbackViewController::postRequestWithURL(const std::string& address, const std::string& query) {
    fnd::HttpRequest request;
    request.url = address;
    request.method = "POST";
    request.body = query;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.cache_policy = fnd::CachePolicy::none;
    request.time_out = kTimeOut;
    return request;
}

fnd::HttpRequest iPhoneFeedbackViewController::postRequestWithURL(const std::string& address,
                                                                  const Value::Dictionary& params) {
    return postRequestWithURL(address, URLEncodedWtihDictionary(params));
}

fnd::RequestId iPhoneFeedbackViewController::sentHttpPost(fnd::HttpRequest request,
                                                          std::weak_ptr<iPhoneFeedbackViewController> delegate) {
    return PostClient().start(std::move(request), [delegate](const fnd::HttpResponse& reply) {
        std::shared_ptr<iPhoneFeedbackViewController> screen = delegate.lock();
        if (!screen) return;
        if (reply.ok()) screen->connectionDidFinishLoading(reply.status);
        else screen->connectionDidFailWithError(reply.error_text);
    });
}

// ---- Life cycle

void iPhoneFeedbackViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(UString("意见反馈"));
    view().setBackgroundColor(ui::Color::clear());
    auto self = std::static_pointer_cast<iPhoneFeedbackViewController>(shared_from_this());
    if (txtfQQ) {
        txtfQQ->setDelegate(self);
        txtfQQ->setTag(kTagQQ);
    }
    if (txtfDescribe) {
        txtfDescribe->setDelegate(self);
        txtfDescribe->setTag(kTagDescribe);
    }
}

void iPhoneFeedbackViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    placeFormBar(*this, titleLabel.get(), scvAll.get());
    resetPrompts();
}

void iPhoneFeedbackViewController::resetPrompts() {
    if (txtfDescribe) {
        txtfDescribe->setText(UString(kDescribePrompt));
        txtfDescribe->setTextColor(kPromptColour);
    }
    if (txtfQQ) {
        txtfQQ->setText(UString(kQQPrompt));
        txtfQQ->setTextColor(kPromptColour);
    }
}

void iPhoneFeedbackViewController::setTitle(std::optional<UString> text) {
    if (titleLabel) titleLabel->setText(text.value_or(UString()));
    ui::ViewController::setTitle(std::move(text));
}

void iPhoneFeedbackViewController::backBtnClicked() {
    if (ui::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Editing

void iPhoneFeedbackViewController::scrollFormTo(float y) {
    if (!scvAll) return;
    ui::View::beginAnimations(kScrollAnimation);
    ui::View::setAnimationDuration(kScrollDuration);
    scvAll->setContentOffset(ui::Point{0, y}, false);
    ui::View::commitAnimations();
}

bool iPhoneFeedbackViewController::textViewShouldBeginEditing(ui::TextView&) {
    scrollFormTo(0);
    return true;
}

void iPhoneFeedbackViewController::textViewDidBeginEditing(ui::TextView& view) {
    if (IsPrompt(view.text(), kDescribePrompt)) {
        view.setText(UString());
        view.setTextColor(ui::Color::black());
    }
    if (contentFrame) contentFrame->setImage(qn_imageNamed("feedback_input_down.png"));
}

void iPhoneFeedbackViewController::textViewDidEndEditing(ui::TextView&) {
    if (contentFrame) contentFrame->setImage(qn_imageNamed("feedback_input_normal.png"));
}

bool iPhoneFeedbackViewController::textViewShouldChangeTextInRange(ui::TextView&, fnd::Range, const UString& text) {
    if (text.utf8() != "\n") return true;
    // Return moves on to the QQ field instead of starting a line.
    if (txtfQQ) txtfQQ->becomeFirstResponder();
    return false;
}

bool iPhoneFeedbackViewController::textFieldShouldBeginEditing(ui::TextField&) {
    scrollFormTo(kQQOffset);
    return true;
}

void iPhoneFeedbackViewController::textFieldDidBeginEditing(ui::TextField& field) {
    if (IsPrompt(field.text(), kQQPrompt)) {
        field.setText(UString());
        field.setTextColor(ui::Color::black());
    }
    if (qqFrame) qqFrame->setImage(qn_imageNamed("login_input_down.png"));
}

void iPhoneFeedbackViewController::textFieldDidEndEditing(ui::TextField&) {
    if (qqFrame) qqFrame->setImage(qn_imageNamed("login_input_normal.png"));
}

bool iPhoneFeedbackViewController::textFieldShouldReturn(ui::TextField&) {
    done();
    return true;
}

void iPhoneFeedbackViewController::backgroundPressed() {
    QNZV_LOG(kLogFeedback, "backgroundPressed!");
    done();
}

void iPhoneFeedbackViewController::done() {
    const bool editing = (txtfDescribe && txtfDescribe->isFirstResponder()) || (txtfQQ && txtfQQ->isFirstResponder());
    if (!editing) return;
    scrollFormTo(0);
    if (txtfDescribe) txtfDescribe->resignFirstResponder();
    if (txtfQQ) txtfQQ->resignFirstResponder();
}

// ---- Sending

void iPhoneFeedbackViewController::submitPressed() {
    const UString content = txtfDescribe ? txtfDescribe->text() : UString();
    if (content.utf8().empty() || IsPrompt(content, kDescribePrompt)) {
        ETRAlertView::showWithTitle(std::nullopt, UString("您还没写意见哦，请填写完再提交！谢谢。"), UString("确定"));
        return;
    }
    done();
    const UString qq = txtfQQ ? txtfQQ->text() : UString();
    Value::Dictionary form;
    form["type"] = Value("2");
    form["qq"] = Value(IsPrompt(qq, kQQPrompt) ? std::string() : qq.utf8());
    form["content"] = Value(content.utf8());
    form["ext4"] = Value("iphone");
    sentHttpPost(postRequestWithURL(FeedbackURL(), form),
                 std::static_pointer_cast<iPhoneFeedbackViewController>(shared_from_this()));
}

void iPhoneFeedbackViewController::connectionDidFinishLoading(long status) {
    QNZV_LOG(kLogFeedback, "feedback reply status: %d", Value(int(status)));
    // Only a 2xx reply means the service took the opinion.
    if (status < 200 || status >= 300) {
        connectionDidFailWithError("status " + std::to_string(status));
        return;
    }
    ZVPopPanalController::defautPopPanalWithMessage(UString("提交成功，谢谢！"), &view());
}

void iPhoneFeedbackViewController::connectionDidFailWithError(const std::string& error) {
    QNZV_LOG(kLogFeedback, "feedback failed: %@", Value(error));
    ETRAlertView::showWithTitle(std::nullopt, UString("抱歉，提交失败！"), UString("确定"));
}
