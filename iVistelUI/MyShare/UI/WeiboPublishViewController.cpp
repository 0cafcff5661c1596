/*
 * Runs the page where the user edits a post about a video and sends it to one of two microblog
 * services. The text view and labels come in through setters registered by name, viewDidLoad wires
 * the buttons by tag, and viewWillAppear composes the text. The type, titles and URL therefore
 * have to be set before the page appears. Publishing hands the text to the chosen manager and
 * closes the page at once; the manager reports the outcome later as a toast.
 */
#include "iVistelUI/MyShare/UI/WeiboPublishViewController.h"

#include "host/foundation/format.h"
#include "host/ui/control.h"
#include "host/ui/image.h"
#include "iVistelUI/MyShare/UI/DetailShareViewController.h"
#include "iVistelUI/MyShare/UI/ShareSupport.h"
#include "iVistelUI/MyShare/UI/SinaWeiboManager.h"
#include "iVistelUI/MyShare/UI/TCWeiboMananger.h"

namespace {

constexpr float kTextCornerRadius = 6.0f;

}  // namespace

const fnd::Class& WeiboPublishViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<WeiboPublishViewController, ui::ViewController>("WeiboPublishViewController", [](auto& ops) {
            // The action names here must match those viewDidLoad gives the buttons, which call
            // back by name.
            ops.def("publishButtonClicked:", [](WeiboPublishViewController& c) { c.publishButtonClicked(); });
            ops.def("backButtonClicked:", [](WeiboPublishViewController& c) { c.backButtonClicked(); });
            ops.def("setContent:", [](WeiboPublishViewController& c, const fnd::Value& v) {
                c.content_ = v.object_as<ui::TextView>();
            });
            ops.def("setTitleLabel:", [](WeiboPublishViewController& c, const fnd::Value& v) {
                c.titleLabel_ = v.object_as<ui::Label>();
            });
            ops.def("setRemindLabel:", [](WeiboPublishViewController& c, const fnd::Value& v) {
                c.remindLabel_ = v.object_as<ui::Label>();
            });
        });
    return cls;
}

WeiboPublishViewController::WeiboPublishViewController() : Subclass("WeiboPublishViewController") {
    registerShareLayouts();
}

void WeiboPublishViewController::viewDidLoad() {
    // Each of the three views may be missing from a layout; the code using them checks for null
    // first.
    if (content_) {
        content_->layer().setCornerRadius(kTextCornerRadius);
        content_->setClipsToBounds(true);
        content_->setDelegate(std::dynamic_pointer_cast<ui::TextViewDelegate>(shared_from_this()));
    }
    // A tag with no view, or with a view that is not a control, is skipped.
    for (auto [tag, action] : {std::pair{kBackTag, "backButtonClicked:"}, std::pair{kPublishTag, "publishButtonClicked:"}})
        if (auto* button = dynamic_cast<ui::Control*>(view().viewWithTag(tag)))
            button->addTarget(shared_from_this(), action, ui::ControlEventTouchUpInside);
}

void WeiboPublishViewController::viewWillAppear(bool) {
    // Composed on each appearance, replacing the text that was there. Titles A and B with URL U
    // give "我正在看#A#B U".
    if (content_)
        content_->setText(fnd::UString(
            fnd::format("我正在看#%@#%@ %@", {fnd::Value(movieTitle), fnd::Value(movieSubTitle), fnd::Value(url)})));
    if (titleLabel_) titleLabel_->setText(fnd::UString(type != 0 ? "分享到腾讯微博" : "分享到新浪微博"));
    // Called directly so that the counter is right for the composed text without waiting for an
    // edit.
    updateCounter();
}

// Counts in half characters and rounds up: a code point up to U+00FF is one half, any other is
// two. "ab中" is 1+1+2 = 4 halves, so 2; "a中" is 3 halves, (3+1)/2, also 2. A four-byte emoji code
// point counts as one character.
int WeiboPublishViewController::characterCountOfString(const fnd::UString& text) {
    int halves = 0;
    for (unsigned char c : text.utf8()) {
        if ((c & 0xC0) == 0x80) continue;  // inside a code point
        // One byte: below U+0080; two bytes led by 0xC2 or 0xC3: U+0080 to U+00FF.
        halves += (c < 0x80 || c == 0xC2 || c == 0xC3) ? 1 : 2;
    }
    return (halves + 1) / 2;
}

void WeiboPublishViewController::textViewDidChange(ui::TextView&) { updateCounter(); }

void WeiboPublishViewController::updateCounter() {
    if (!remindLabel_) return;
    const int n = content_ ? characterCountOfString(content_->text()) : 0;
    // Exactly kLimit characters still shows 0 left; one more shows 1 over.
    remindLabel_->setText(fnd::UString(n <= kLimit ? fnd::format("还可以输入%d字", {fnd::Value(kLimit - n)})
                                                   : fnd::format("超过%d字", {fnd::Value(n - kLimit)})));
}

void WeiboPublishViewController::publishButtonClicked() {
    // An empty text leaves the page open and sends nothing; text made only of spaces is not empty.
    if (!content_ || content_->text().length() == 0) return;
    if (type == 1)
        TCWeiboMananger::sharedManager().publishWeiboWithContent(content_->text(), ui::Image::imageNamed(kPicture));
    else if (type == 0)
        SinaWeiboManager::sharedManager().publishWeiboWithContent(content_->text(), nullptr);
    backButtonClicked();
}

void WeiboPublishViewController::backButtonClicked() {
    // The check avoids touching the view of a page that was never loaded.
    if (isViewLoaded()) view().removeFromSuperview();
    // Reached both by going back and by publishing, so the player resumes either way.
    shareResumePlayerLater();
}
