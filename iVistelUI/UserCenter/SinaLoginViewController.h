// SinaLoginViewController: the short page through which the user binds the
// first microblog account for sharing. It only hands itself to the shared
// SinaWeiboManager, whose client presents the service's own sign-in page
// over it once it is on screen, and closes (animated) when the manager reports the outcome: a
// success tells the delegate "engineDidLogIn:" with nil (when it answers
// it), a failure tells nobody. Once closed it is the manager's delegate no
// more, so later reports never reach it. The sign-in record stays with the
// manager. Main thread.
#pragma once

#include <memory>

#include "host/foundation/object.h"
#include "host/foundation/value.h"
#include "host/ui/view_controller.h"

class SinaLoginViewController : public fnd::Subclass<SinaLoginViewController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "SinaLoginViewController", with the manager's reports

    SinaLoginViewController() = default;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }

    // The manager's reports.
    void engineDidLogIn(const fnd::Value& engine);
    void engineDidFailToLogIn(const fnd::Value& engineAndError);

    // Not owned: told of a successful sign-in.
    void setDelegate(std::weak_ptr<fnd::Object> delegate) { delegate_ = std::move(delegate); }

private:
    void close();

    std::weak_ptr<fnd::Object> delegate_;
    bool signInStarted_ = false;
    bool closed_ = false;
};
