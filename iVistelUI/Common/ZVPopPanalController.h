// Pop panels that are not alerts.
//
// ZVPopPanalController: the timed message panel, a short text shown for 2 s
// centred over a view (the app's toast for results such as "添加任务成功！"),
// at most one a view: a new one there replaces the old at once. And two
// modal choice panels presented as form sheets through the shell, the
// net-advice and the Wi-Fi panel, each with a check box (tag 100) whose
// state OK remembers in the user defaults, so that a caller can show the
// panel only once (ZVPopPanalUtility). Their layouts: "ZVPopPanalController"
// (the messageLabel outlet), "ZVPopPanalNetAdvice" (check box, OK tag 101),
// "ZVPopPanalWifi" (check box, cancel tag 201, OK tag 202).
// Main thread; the timer runs on the main run loop.
#pragma once

#include <memory>
#include <optional>

#include "host/foundation/object.h"
#include "host/foundation/run_loop.h"
#include "host/foundation/ustring.h"
#include "host/foundation/value.h"
#include "host/ui/label.h"
#include "host/ui/view_controller.h"

class ZVPopPanalController;

// What the choice panels tell; held without ownership, each operation optional.
class ZVPopPanalDelegate {
public:
    virtual ~ZVPopPanalDelegate() = default;
    // OK, index 0.
    virtual void zvPopPanalCtrlClickedButtonAtIndex(ZVPopPanalController& panel, int index) { (void)panel, (void)index; }
    virtual void zvPopPanalcancelButtonClick(ZVPopPanalController& panel) { (void)panel; }
};

class ZVPopPanalController : public fnd::Subclass<ZVPopPanalController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "ZVPopPanalController", the buttons' actions, the outlet
    static constexpr int kTimedPanelTag = 7000;
    static constexpr double kTimedPanelTimeout = 2.0;
    // Tags in the choice panels' layouts.
    static constexpr int kCheckTag = 100, kNetAdviceOkTag = 101, kWifiCancelTag = 201, kWifiOkTag = 202;
    enum class Style { timed, netAdvice, wifi };

    // A panel of that style, not yet loaded nor shown.
    explicit ZVPopPanalController(Style style = Style::timed);
    ~ZVPopPanalController() override;

    // The timed panel with the message, shown over the view for 2 s; the panel.
    static std::shared_ptr<ZVPopPanalController> defautPopPanalWithMessage(const fnd::UString& message, ui::View* view);
    // Centred in the view, replacing an earlier timed panel there; the timer started.
    void showInView(ui::View* view);
    void dismissIfTimeout();
    // Into the message label only.
    void setMessage(const fnd::UString& message);

    // Made, given the delegate and presented.
    static std::shared_ptr<ZVPopPanalController> showNetAdvicePopPanalWithDelegate(std::weak_ptr<ZVPopPanalDelegate> delegate);
    static std::shared_ptr<ZVPopPanalController> showWifiPopPanalWithDelegate(std::weak_ptr<ZVPopPanalDelegate> delegate);
    static std::shared_ptr<ZVPopPanalController> initWithNetAdviceStyle();
    static std::shared_ptr<ZVPopPanalController> initWithWifiStyle();
    // A form sheet over whatever shows, through the shell.
    void show();
    void dismiss();

    // OK: the check box's state stored for the panel's type, the delegate
    // told index 0, the panel dismissed. Cancel: the delegate told, dismissed.
    void onOkButtonClicked(const ui::View& button);
    void onCancelBtnClick();

    void viewDidLoad() override;
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskLandscape; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
        return o == ui::InterfaceOrientation::landscape_left || o == ui::InterfaceOrientation::landscape_right;
    }

    Style style() const { return style_; }
    ui::Label* messageLabel() const { return messageLabel_.get(); }
    // Declared for callers; setMessage does not store it.
    const std::optional<fnd::UString>& message() const { return message_; }
    double timeout() const { return timeout_; }
    void setTimeout(double seconds) { timeout_ = seconds; }
    const std::weak_ptr<ZVPopPanalDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ZVPopPanalDelegate> delegate) { delegate_ = std::move(delegate); }
    const fnd::Value& userData() const { return userData_; }
    void setUserData(fnd::Value data) { userData_ = std::move(data); }
    // Whether the timed panel's timer runs.
    bool hasTimer() const { return timer_ != 0; }

private:
    void stopTimer();
    void setUpCheckBox(const char* caption, const ui::Color& colour, bool netAdvice);
    void addAction(int tag, const char* action);

    Style style_;
    std::shared_ptr<ui::Label> messageLabel_;
    fnd::TimerId timer_ = 0;
    std::optional<fnd::UString> message_;
    std::weak_ptr<ZVPopPanalDelegate> delegate_;
    fnd::Value userData_;
    double timeout_ = 0;
};

// Whether each choice panel is still to be shown, kept in the user defaults
// as "isShowDownLoadPanal" (net advice, type 0) and "isShowWifiPanal" (Wi-Fi,
// type 1), both absent = NO.
class ZVPopPanalUtility {
public:
    static constexpr const char* kDownloadPanalKey = "isShowDownLoadPanal";
    static constexpr const char* kWifiPanalKey = "isShowWifiPanal";
    static constexpr int kNetAdviceType = 0, kWifiType = 1;

    static bool isNeedToShowDownloadSuccessPopPanal();
    static bool isNeedToShowWifiTransferPopPanal();
    // Type 1 the Wi-Fi key, type 0 the net-advice key, written to disk at once; any other type nothing.
    static void updatePanalShowDefaultsWithValue(bool value, int type);
};

// The layouts of the pop panels, registered once (the controllers do it).
void registerPopPanelLayouts();
