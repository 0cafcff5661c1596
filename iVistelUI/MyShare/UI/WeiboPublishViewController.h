// WeiboPublishViewController: the post editor of the two microblog
// services: a text view pre-filled with "我正在看#<title>#<subtitle> <url>",
// the service's title and a counter of what is left of 140 characters (the
// limit is shown, not enforced). Publish sends a non-empty text through the
// service's manager and closes the editor; back closes it. Closing resumes
// the small-window player 0.5 s later. Layout "WeiboPublishViewController":
// the outlets content, titleLabel and remindLabel, back (kBackTag) and
// publish (kPublishTag).
#pragma once

#include <memory>
#include <string>

#include "host/foundation/object.h"
#include "host/foundation/ustring.h"
#include "host/ui/label.h"
#include "host/ui/text_view.h"
#include "host/ui/view_controller.h"

class WeiboPublishViewController : public fnd::Subclass<WeiboPublishViewController, ui::ViewController>,
                                   public ui::TextViewDelegate {
public:
    static const fnd::Class& class_info();  // "WeiboPublishViewController", actions and outlets
    static constexpr int kBackTag = 201, kPublishTag = 202;
    static constexpr int kLimit = 140;
    static constexpr const char* kPicture = "farcel_play.png";

    WeiboPublishViewController();

    void publishButtonClicked();
    void backButtonClicked();
    void textViewDidChange(ui::TextView& view) override;
    // Characters as the services weigh them: a code point below U+0100 a
    // half, any other one whole; a half left over counts whole.
    static int characterCountOfString(const fnd::UString& text);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }

    int type = 0;  // 0 the first service, 1 the second
    std::string url, movieTitle, movieSubTitle;

    ui::TextView* content() const { return content_.get(); }
    ui::Label* titleLabel() const { return titleLabel_.get(); }
    ui::Label* remindLabel() const { return remindLabel_.get(); }

private:
    void updateCounter();

    std::shared_ptr<ui::TextView> content_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> remindLabel_;
};
