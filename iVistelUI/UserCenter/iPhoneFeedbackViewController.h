// iPhoneFeedbackViewController: the user writes an opinion about the app,
// optionally with a QQ number to be reached at, and sends both to the
// service's feedback page ("/help/save.php" on the host of the setting
// "ui.service.feedback") as one form post over the platform's HTTP client.
// Each input shows its prompt in grey until the user starts editing it.
// A post counts as sent only with a 2xx reply ("提交成功，谢谢！"); any other
// reply and any failure show "抱歉，提交失败！". The inputs keep their texts
// and the screen stays; every tap on the send button is a post of its own.
// Main thread; a reply reaches the screen on the main loop, or nobody when
// the screen has gone.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/http_client.h"
#include "host/foundation/value.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/scroll_view.h"
#include "host/ui/text_field.h"
#include "host/ui/text_view.h"
#include "host/ui/view_controller.h"

class iPhoneFeedbackViewController : public fnd::Subclass<iPhoneFeedbackViewController, ui::ViewController>,
                                     public ui::TextViewDelegate,
                                     public ui::TextFieldDelegate {
public:
    static const fnd::Class& class_info();  // "iPhoneFeedbackViewController"
    static constexpr const char* kLayoutName = "iPhoneFeedbackViewController";
    static constexpr const char* kHostSetting = "ui.service.feedback";
    static constexpr const char* kPath = "/help/save.php";
    static constexpr const char* kDescribePrompt = "感谢您对诺维维视的支持，您的宝贵意见和建议帮助我们不断改进产品";
    static constexpr const char* kQQPrompt = "请输入QQ号";
    static constexpr int kTagQQ = 2, kTagDescribe = 3;
    static constexpr double kTimeOut = 20, kScrollDuration = 0.3;
    static constexpr float kQQOffset = 100;

    // The layout of that name ("" for the screen's own).
    explicit iPhoneFeedbackViewController(std::string layoutName = kLayoutName);

    // The form: the POST request of the fields' encoded body to address.
    static fnd::HttpRequest postRequestWithURL(const std::string& address, const fnd::Value::Dictionary& params);
    static fnd::HttpRequest postRequestWithURL(const std::string& address, const std::string& query);
    static std::string URLEncodedWtihDictionary(const fnd::Value::Dictionary& params);
    static std::string URLEncodedString(const std::string& text);
    // Starts the post; the outcome goes to delegate while it lives.
    static fnd::RequestId sentHttpPost(fnd::HttpRequest request, std::weak_ptr<iPhoneFeedbackViewController> delegate);

    // Layout actions.
    void submitPressed();
    void backgroundPressed();
    void done();
    void backBtnClicked();
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const {
        return orientation == ui::InterfaceOrientation::portrait;
    }

    // The connection's end: a reply of any status, or none (failed).
    void connectionDidFinishLoading(long status);
    void connectionDidFailWithError(const std::string& error);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The title is shown in the page's own bar as well.
    void setTitle(std::optional<fnd::UString> title) override;

    bool textViewShouldBeginEditing(ui::TextView& view) override;
    void textViewDidBeginEditing(ui::TextView& view) override;
    void textViewDidEndEditing(ui::TextView& view) override;
    bool textViewShouldChangeTextInRange(ui::TextView& view, fnd::Range range, const fnd::UString& text) override;
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    // Connected from the layout.
    std::shared_ptr<ui::ScrollView> scvAll;
    std::shared_ptr<ui::TextView> txtfDescribe;
    std::shared_ptr<ui::TextField> txtfQQ;
    std::shared_ptr<ui::ImageView> contentFrame, qqFrame;
    std::shared_ptr<ui::Button> btnSubmit;
    std::shared_ptr<ui::Label> titleLabel;  // in the page's bar

private:
    void scrollFormTo(float y);
    void resetPrompts();
};
