#include "iVistelUI/UserCenter/iPhoneLoginViewController.h"

#include "iVistelUI/UserCenter/FormPage.h"

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/UIDevice+QN.h"
#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/foundation/notification_center.h"
#include "host/ui/navigation.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI/Common/AppShellHost.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/UserCenter/FormPage.h"

void registerLoginLayout();

namespace {

using fnd::UString;
using fnd::Value;

constexpr uint32_t kLogMask = 0x40000;
constexpr int kModuleUser = 9;
constexpr double kDismissDelay = 1.0;
constexpr int kResultLoggedIn = 0, kResultFailed = 1;
constexpr const char* kTextDidChange = "UITextFieldTextDidChangeNotification";
constexpr const char* kKeyboardWillShow = "UIKeyboardWillShowNotification";
constexpr const char* kKeyboardWillHide = "UIKeyboardWillHideNotification";

void Alert(const char* message) { ETRAlertView::showWithTitle(UString(""), UString(message), UString("确定")); }

bool IsEmpty(const ui::TextField* field) { return !field || field->text().utf8().empty(); }

}  // namespace

const fnd::Class& iPhoneLoginViewController::class_info() {
    using Self = iPhoneLoginViewController;
    static const fnd::Class cls = fnd::Class::make<Self, ui::ViewController>("iPhoneLoginViewController", [](auto& ops) {
        auto outlet = [&ops](const char* name, auto member) {
            ops.def(name, [member](Self& self, const Value& v) {
                using Target = typename std::remove_reference_t<decltype(self.*member)>::element_type;
                self.*member = v.object_as<Target>();
            });
        };
        outlet("setScvAll:", &Self::scvAll);
        outlet("setTxtfAccount:", &Self::txtfAccount);
        outlet("setTxtfPassword:", &Self::txtfPassword);
        outlet("setBtnLogin:", &Self::btnLogin);
        outlet("setCtBK:", &Self::ctBK);
        outlet("setAccountLabel:", &Self::accountLabel);
        outlet("setPasswordLabel:", &Self::passwordLabel);
        outlet("setAccountInputFrame:", &Self::accountInputFrame);
        outlet("setPasswordInputFrame:", &Self::passwordInputFrame);
        outlet("setInfoLabel:", &Self::infoLabel);
        outlet("setTitleLabel:", &Self::titleLabel);
        ops.def("loginButtonPressed:", [](Self& self) { self.loginButtonPressed(); });
        ops.def("backgroundPressed:", [](Self& self) { self.backgroundPressed(); });
        ops.def("backBtnClicked:", [](Self& self) { self.backBtnClicked(); });
        ops.def("dismissViewController", [](Self& self) { self.dismissViewController(); });
        ops.def(kResultResponse, [](Self& self, const Value& answer) { self.rspLoginResult(answer); });
    });
    return cls;
}

std::shared_ptr<iPhoneLoginViewController> iPhoneLoginViewController::create(std::string layoutName) {
    auto screen = std::make_shared<iPhoneLoginViewController>(std::move(layoutName));
    screen->registered_ = qn_protoRegHandlerOf(*screen, kResultResponse);
    screen->observeApplication();
    return screen;
}

iPhoneLoginViewController::iPhoneLoginViewController(std::string layoutName)
    : Subclass(layoutName.empty() ? std::string(kLayoutName) : std::move(layoutName)) {
    static const bool registered = (registerLoginLayout(), true);
    (void)registered;
}

iPhoneLoginViewController::~iPhoneLoginViewController() {
    if (registered_) qn_protoUnregHandlerOf(*this, kResultResponse);
    fnd::NotificationCenter::default_center().remove_observer(this);
    if (timer_ && fnd::RunLoop::main()) fnd::RunLoop::main()->invalidate(timer_);
}

void iPhoneLoginViewController::observeApplication() {
    std::weak_ptr<iPhoneLoginViewController> weak = std::static_pointer_cast<iPhoneLoginViewController>(shared_from_this());
    auto observe = [this, weak](const char* name, void (iPhoneLoginViewController::*handler)()) {
        fnd::NotificationCenter::default_center().add_observer(
            name, nullptr,
            [weak, handler](const fnd::Notification&) {
                if (auto self = weak.lock()) ((*self).*handler)();
            },
            this);
    };
    observe(fnd::application_did_enter_background, &iPhoneLoginViewController::applicationDidEnterBackground);
    observe(fnd::application_will_enter_foreground, &iPhoneLoginViewController::applicationWillEnterForeground);
    observe(fnd::application_did_become_active, &iPhoneLoginViewController::applicationDidBecomeActive);
    observe(fnd::application_will_resign_active, &iPhoneLoginViewController::applicationWillResignActive);
}

// ---- Load and appearance

void iPhoneLoginViewController::viewDidLoad() {
    qn_loadLogicModule(kModuleUser);
    ui::ViewController::viewDidLoad();
    if (std::shared_ptr<const ThemeLib> theme = shellThemeLib(); theme && theme->clrBaseTableBK())
        view().setBackgroundColor(*theme->clrBaseTableBK());
    auto self = std::static_pointer_cast<iPhoneLoginViewController>(shared_from_this());
    if (txtfAccount) txtfAccount->setDelegate(self);
    if (txtfPassword) txtfPassword->setDelegate(self);
    if (scvAll) scvAll->setDelegate(self);
    isKeyboardShowing_ = false;

    loadUserInfo();
    handleTextChange();
    std::weak_ptr<iPhoneLoginViewController> weak = self;
    for (ui::TextField* field : {txtfAccount.get(), txtfPassword.get()}) {
        if (!field) continue;
        fnd::NotificationCenter::default_center().add_observer(
            kTextDidChange, field,
            [weak](const fnd::Notification&) {
                if (auto screen = weak.lock()) screen->handleTextChange();
            },
            this);
    }
    if (txtfAccount) txtfAccount->becomeFirstResponder();

    if (!UIDeviceQN::isIphone5()) {
        for (ui::View* v : {static_cast<ui::View*>(txtfAccount.get()), static_cast<ui::View*>(accountInputFrame.get()),
                            static_cast<ui::View*>(accountLabel.get())})
            if (v) setTop(v, 18);
        for (ui::View* v : {static_cast<ui::View*>(txtfPassword.get()), static_cast<ui::View*>(passwordInputFrame.get()),
                            static_cast<ui::View*>(passwordLabel.get())})
            if (v) setTop(v, 68);
        if (btnLogin) setTop(btnLogin.get(), 126);
        if (infoLabel) setTop(infoLabel.get(), 173);
    }
}

void iPhoneLoginViewController::viewDidUnload() {
    for (ui::TextField* field : {txtfAccount.get(), txtfPassword.get()})
        if (field) fnd::NotificationCenter::default_center().remove_observer(this, kTextDidChange, field);
    ui::ViewController::viewDidUnload();
}

void iPhoneLoginViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    placeFormBar(*this, titleLabel.get(), scvAll.get());
    std::weak_ptr<iPhoneLoginViewController> weak = std::static_pointer_cast<iPhoneLoginViewController>(shared_from_this());
    fnd::NotificationCenter::default_center().add_observer(
        kKeyboardWillShow, nullptr,
        [weak](const fnd::Notification& note) {
            if (auto self = weak.lock()) self->keyboardWillShow(note.user_info());
        },
        this);
    fnd::NotificationCenter::default_center().add_observer(
        kKeyboardWillHide, nullptr,
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->keyboardWillHide();
        },
        this);
}

void iPhoneLoginViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    setTitle(UString("用户登录"));
}

void iPhoneLoginViewController::setTitle(std::optional<UString> text) {
    if (titleLabel) titleLabel->setText(text.value_or(UString()));
    ui::ViewController::setTitle(std::move(text));
}

void iPhoneLoginViewController::viewDidDisappear(bool animated) {
    fnd::NotificationCenter::default_center().remove_observer(this, kKeyboardWillShow, nullptr);
    fnd::NotificationCenter::default_center().remove_observer(this, kKeyboardWillHide, nullptr);
    ui::ViewController::viewDidDisappear(animated);
}

unsigned iPhoneLoginViewController::supportedInterfaceOrientations() const { return ui::InterfaceOrientationMaskPortrait; }

// The remembered user name; the password field is never filled.
void iPhoneLoginViewController::loadUserInfo() {
    Value preset = qn_protoCallGet("getPresetAccountInfo:", Value());
    if (preset.count() == 4 && txtfAccount) txtfAccount->setText(UString(preset.at(0).text()));
}

void iPhoneLoginViewController::handleTextChange() {
    if (accountLabel) accountLabel->setText(UString(IsEmpty(txtfAccount.get()) ? "请输入您的用户名" : ""));
    if (passwordLabel) passwordLabel->setText(UString(IsEmpty(txtfPassword.get()) ? "请输入您的密码" : ""));
}

// ---- Editing and the keyboard

void iPhoneLoginViewController::textFieldDidBeginEditing(ui::TextField&) {
    if (txtfAccount && txtfAccount->isFirstResponder() && accountInputFrame)
        accountInputFrame->setImage(qn_imageNamed("login_input_down"));
    if (txtfPassword && txtfPassword->isFirstResponder() && passwordInputFrame)
        passwordInputFrame->setImage(qn_imageNamed("login_input_down"));
}

void iPhoneLoginViewController::textFieldDidEndEditing(ui::TextField&) {
    if (txtfAccount && !txtfAccount->isFirstResponder() && accountInputFrame)
        accountInputFrame->setImage(qn_imageNamed("login_input_normal"));
    if (txtfPassword && !txtfPassword->isFirstResponder() && passwordInputFrame)
        passwordInputFrame->setImage(qn_imageNamed("login_input_normal"));
}

bool iPhoneLoginViewController::textFieldShouldReturn(ui::TextField& field) {
    if (&field == txtfAccount.get()) {
        if (txtfPassword) txtfPassword->becomeFirstResponder();
    } else if (&field == txtfPassword.get()) {
        resignFields();
        loginButtonPressed();
    }
    return true;
}

void iPhoneLoginViewController::backgroundPressed() {
    QNZV_LOG(kLogMask, "backgroundPressed!");
    resignFields();
}

void iPhoneLoginViewController::resignFields() {
    if (txtfAccount) txtfAccount->resignFirstResponder();
    if (txtfPassword) txtfPassword->resignFirstResponder();
}

void iPhoneLoginViewController::keyboardWillShow(const Value& userInfo) {
    isKeyboardShowing_ = true;
    if (ctBK) ctBK->setUserInteractionEnabled(false);
    if (!scvAll) return;
    const float h = ui::Keyboard::keyboardFrame(userInfo, "UIKeyboardFrameBeginUserInfoKey").size.height;
    const ui::Rect frame = scvAll->frame();
    scvAll->setContentSize(ui::Size{frame.size.width, frame.size.height + h});
    scvAll->scrollRectToVisible(ui::Rect(0, view().frame().size.height - 80, frame.size.width, h), true);
    scvAll->setScrollEnabled(false);
}

void iPhoneLoginViewController::keyboardWillHide() {
    isKeyboardShowing_ = false;
    if (ctBK) ctBK->setUserInteractionEnabled(false);
    if (!scvAll) return;
    scvAll->setScrollEnabled(true);
    qn_scrollToTopAnimated(scvAll.get(), true);
}

void iPhoneLoginViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) {
    if (!isKeyboardShowing_) scrollView.setContentSize(scrollView.frame().size);
    if (ctBK) ctBK->setUserInteractionEnabled(true);
}

// ---- Login

void iPhoneLoginViewController::loginButtonPressed() {
    if (IsEmpty(txtfAccount.get())) {
        Alert("账号不能为空！");
        if (txtfAccount) txtfAccount->becomeFirstResponder();
        return;
    }
    if (IsEmpty(txtfPassword.get())) {
        Alert("密码不能为空！");
        if (txtfPassword) txtfPassword->becomeFirstResponder();
        return;
    }
    showLoading(true);
    stopTimer();
    std::weak_ptr<iPhoneLoginViewController> weak = std::static_pointer_cast<iPhoneLoginViewController>(shared_from_this());
    timer_ = fnd::RunLoop::main()->schedule_timer(kLoginTimeout, false, [weak](fnd::TimerId) {
        if (auto self = weak.lock()) self->loginTimeOut();
    });
    awaitingAnswer_ = true;
    qn_protoCallReq("reqLogin:", Value::array({Value(txtfAccount->text().utf8()), Value(txtfPassword->text().utf8()),
                                               Value(false), Value(true)}));
}

void iPhoneLoginViewController::showLoading(bool show) {
    if (!isViewLoaded()) return;
    if (show) qn_showLoadingViewWithTarget(&view(), nullptr, kLoginTimeout);
    else qn_hideLoadingView(&view());
}

void iPhoneLoginViewController::stopTimer() {
    if (timer_) fnd::RunLoop::main()->invalidate(timer_);
    timer_ = 0;
}

void iPhoneLoginViewController::loginTimeOut() {
    timer_ = 0;
    Alert("登录失败！");
}

void iPhoneLoginViewController::rspLoginResult(const Value& answer) {
    QNZV_LOG(kLogMask, "this:%@ rspLoginResult received data:%@", Value(description()), answer);
    if (answer.count() <= 2 || !awaitingAnswer_) return;
    stopTimer();
    const int result = answer.at(1).int_value();
    if (result == kResultFailed) {
        showLoading(false);
        resignFields();
        std::string message = answer.at(2).text();
        if (message.empty()) message = "登陆失败";
        if (isViewLoaded() && view().window()) Alert(message.c_str());
        ReportManager::sharedInstance()->reportAction(Value("user_login_failed"), Value("user_login"));
    } else if (result == kResultLoggedIn) {
        showLoading(false);
        resignFields();
        if (!isAppInBackground_)
            fnd::RunLoop::main()->perform_after(shared_from_this(), "dismissViewController", Value(), kDismissDelay);
        ReportManager::sharedInstance()->reportAction(Value("user_login_succ"), Value("user_login"));
        isLogined_ = true;
    } else {
        return;
    }
    awaitingAnswer_ = false;
    if (auto delegate = delegate_.lock()) delegate->onLoginFinished(result == kResultLoggedIn, loginButtonTag_);
}

void iPhoneLoginViewController::dismissViewController() { QNCommonKits::dismissModalViewController(this); }

void iPhoneLoginViewController::backBtnClicked() {
    showLoading(false);
    if (ui::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Application state

void iPhoneLoginViewController::applicationWillResignActive() {
    QNZV_LOG(kLogMask, "applicationWillResignActive start");
    isAppInBackground_ = true;
    fnd::RunLoop::main()->cancel_calls(static_cast<const fnd::Object*>(this));
}

void iPhoneLoginViewController::applicationDidEnterBackground() {
    QNZV_LOG(kLogMask, "applicationDidEnterBackground start");
    if (fnd::Application::shared().state() == fnd::AppState::inactive) isAppInBackground_ = true;
    fnd::RunLoop::main()->cancel_calls(static_cast<const fnd::Object*>(this));
}

void iPhoneLoginViewController::applicationWillEnterForeground() {
    QNZV_LOG(kLogMask, "applicationWillEnterForeground start");
    if (fnd::Application::shared().state() == fnd::AppState::inactive) isAppInBackground_ = false;
    backToForeground();
}

void iPhoneLoginViewController::applicationDidBecomeActive() {
    QNZV_LOG(kLogMask, "applicationDidBecomeActive start");
    isAppInBackground_ = false;
    backToForeground();
}

void iPhoneLoginViewController::backToForeground() {
    if (!isLogined_) return;
    fnd::RunLoop::main()->cancel_calls(static_cast<const fnd::Object*>(this));
    showLoading(false);
    stopTimer();
    dismissViewController();
}
