// iPhoneLoginViewController: the member login form — a user name field, a
// password field and a login button on a scrolling page, built from the
// layout "iPhoneLoginViewController". A press sends one "reqLogin:" to the
// account module and waits at most 30 s under a frozen loading overlay; the
// answer "rspLoginResult:" shows the failure or reports success to the
// delegate. Only an answer to this screen's own request counts: the
// automatic sign-in at start-up answers on the same name and leaves an idle
// form alone. The password is never stored, shown again or logged. Main
// thread.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/run_loop.h"
#include "host/foundation/value.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/controls.h"
#include "host/ui/label.h"
#include "host/ui/scroll_view.h"
#include "host/ui/text_field.h"
#include "host/ui/view_controller.h"

// Told how a login from the form ended; tag is the form's loginButtonTag.
class LoginViewControllerDelegate {
public:
    virtual ~LoginViewControllerDelegate() = default;
    virtual void onLoginFinished(bool success, int tag) { (void)success, (void)tag; }
};

class iPhoneLoginViewController : public fnd::Subclass<iPhoneLoginViewController, ui::ViewController>,
                                  public ui::TextFieldDelegate,
                                  public ui::ScrollViewDelegate {
public:
    static const fnd::Class& class_info();  // "iPhoneLoginViewController"
    static constexpr const char* kLayoutName = "iPhoneLoginViewController";
    static constexpr const char* kResultResponse = "rspLoginResult:";
    static constexpr double kLoginTimeout = 30;
    static constexpr int kDefaultTag = 200;
    static constexpr int kCloudSpaceTag = 300;

    // Made, registered for the answer and observing the application's state.
    static std::shared_ptr<iPhoneLoginViewController> create(std::string layoutName = kLayoutName);
    explicit iPhoneLoginViewController(std::string layoutName);
    ~iPhoneLoginViewController() override;

    void setDelegate(std::weak_ptr<LoginViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    int loginButtonTag() const { return loginButtonTag_; }
    void setLoginButtonTag(int tag) { loginButtonTag_ = tag; }
    bool isLogined() const { return isLogined_; }
    bool isWaiting() const { return timer_ != 0; }

    // Layout actions.
    void loginButtonPressed();
    void backgroundPressed();
    void backBtnClicked();

    void rspLoginResult(const fnd::Value& answer);
    void loginTimeOut();
    void dismissViewController();

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // The title is shown in the page's own bar as well.
    void setTitle(std::optional<fnd::UString> title) override;
    void viewDidDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;

    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;

    // Outlets of the layout.
    std::shared_ptr<ui::ScrollView> scvAll;
    std::shared_ptr<ui::TextField> txtfAccount;
    std::shared_ptr<ui::TextField> txtfPassword;
    std::shared_ptr<ui::Button> btnLogin;
    std::shared_ptr<ui::Control> ctBK;
    std::shared_ptr<ui::Label> accountLabel;
    std::shared_ptr<ui::Label> passwordLabel;
    std::shared_ptr<ui::ImageView> accountInputFrame;
    std::shared_ptr<ui::ImageView> passwordInputFrame;
    std::shared_ptr<ui::Label> infoLabel;
    std::shared_ptr<ui::Label> titleLabel;  // in the page's bar

private:
    void observeApplication();
    void loadUserInfo();
    void handleTextChange();
    void showLoading(bool show);
    void stopTimer();
    void resignFields();
    void keyboardWillShow(const fnd::Value& userInfo);
    void keyboardWillHide();
    // The application is active again: a success while it was away dismisses now.
    void backToForeground();
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();

    std::weak_ptr<LoginViewControllerDelegate> delegate_;
    int loginButtonTag_ = kDefaultTag;
    bool registered_ = false;
    bool isKeyboardShowing_ = false;
    bool isAppInBackground_ = false;
    bool isLogined_ = false;
    // A request of this screen is open (kept past the time-out: a late answer still counts).
    bool awaitingAnswer_ = false;
    fnd::TimerId timer_ = 0;
};
