/*
 * Builds a modal panel whose setters store their values at once and touch the views later. The
 * factories make the panel and fill it before its view is loaded; show() hands it to the shell,
 * and viewDidLoad then replays the stored content, buttons and titles through the same setters.
 * Taps come back through the actions registered in class_info and go to the weakly held delegate.
 * Content has to be placed before the buttons, because their vertical position is read from the
 * content's frame.
 */
#include "iVistelUI/Common/QNPopPanelController.h"

#include <algorithm>

#include "QN/QNFramework.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/ui/image_view.h"
#include "iVistelUI/Common/AppShellHost.h"
#include "iVistelUI/Common/ZVPopPanalController.h"

namespace {

constexpr float kCornerRadius = 5;
constexpr float kButtonFontSize = 17;
// 506 wide leaves 20 points on either side of the 546 point panel. The height of 140 is exactly
// kTallContent, so it takes the taller branch in setContentView: 140 + 67 + 80 = 287, the same as
// kMinHeight.
const ui::Rect kPlainLabelFrame(0, 0, 506, 140);
const ui::Color kRedText = ui::Color::rgba(0.85f, 0.22f, 0.22f);

// The disk bar's pieces: first level, second level, background; left, middle, right.
constexpr const char* kDiskPieces[] = {
    "local_wnd_disk_info_blue_left",   "local_wnd_disk_info_blue_mid",   "local_wnd_disk_info_blue_right",
    "local_wnd_disk_info_yellow_left", "local_wnd_disk_info_yellow_mid", "local_wnd_disk_info_yellow_right",
    "local_wnd_disk_info_black_left",  "local_wnd_disk_info_black_mid",  "local_wnd_disk_info_black_right",
};

// Registers a setter that stores the object from the layout in the given member. The lambda copies
// the member pointer because it runs long after this call has returned. The outlets are private,
// so the pointers are formed in class_info, which has access.
template <class T>
void outlet(fnd::Class::Builder<QNPopPanelController>& ops, const char* setter,
            std::shared_ptr<T> QNPopPanelController::*member) {
    ops.def(setter, [member](QNPopPanelController& c, const fnd::Value& v) { c.*member = v.object_as<T>(); });
}

// The share of whole that part takes, held within 0 to 1: 110 of 100 gives 1. whole must not be 0,
// since 0 / 0 is not a number and clamp would let it through; setDownloadSize tests for that
// first.
float level(double part, double whole) { return float(std::clamp(part / whole, 0.0, 1.0)); }

// Without a colour the label keeps the dark grey from initPlainTextStyle. The panel is already
// presented when it is returned, so a caller that wants button taps sets the delegate afterwards.
std::shared_ptr<QNPopPanelController> plainTextPanel(const fnd::UString& text, std::optional<ui::Color> colour) {
    auto panel = QNPopPanelController::initWithPlainTextStyle();
    panel->setPanelTitle(fnd::UString("下载影片"));
    panel->setPanelEnTitle(fnd::UString("Save Video"));
    panel->plainLabel()->setText(text);
    if (colour) panel->plainLabel()->setTextColor(*colour);
    panel->show();
    return panel;
}

}  // namespace

const fnd::Class& QNPopPanelController::class_info() {
    // Built once, on the first call. The action names must match the selectors given to addTarget
    // and the setter names those used by the layouts, as they are matched as strings.
    static const fnd::Class cls =
        fnd::Class::make<QNPopPanelController, ui::ViewController>("QNPopPanelController", [](auto& ops) {
            ops.def("onCancelBtnClick:", [](QNPopPanelController& c) { c.onCancelBtnClick(); });
            // A sender that is not a view is ignored, because the handler needs its tag to tell
            // which button was tapped.
            ops.def("onButtonClick:", [](QNPopPanelController& c, const fnd::Value& sender) {
                if (auto button = sender.object_as<ui::View>()) c.onButtonClick(*button);
            });
            outlet(ops, "setTitleLabel:", &QNPopPanelController::titleLabel_);
            outlet(ops, "setTitleEnLabel:", &QNPopPanelController::titleEnLabel_);
            outlet(ops, "setCancelBtn:", &QNPopPanelController::cancelBtn_);
            outlet(ops, "setBgCenter:", &QNPopPanelController::bgCenter_);
            outlet(ops, "setBgBottom:", &QNPopPanelController::bgBottom_);
            outlet(ops, "setDownloadDiskView:", &QNPopPanelController::downloadDiskView_);
            outlet(ops, "setDownloadDiskLabel:", &QNPopPanelController::downloadDiskLabel_);
            outlet(ops, "setDownloadTitleLabel:", &QNPopPanelController::downloadTitleLabel_);
        });
    return cls;
}

// The base gets the layout by name, so the layouts are registered here, before anything can ask
// the new panel for its view.
QNPopPanelController::QNPopPanelController() : Subclass("QNPopPanel") { registerPopPanelLayouts(); }

std::shared_ptr<QNPopPanelController> QNPopPanelController::alertDownloadText(const fnd::UString& text) {
    return plainTextPanel(text, std::nullopt);
}

std::shared_ptr<QNPopPanelController> QNPopPanelController::alertDownloadText2(const fnd::UString& text) {
    return plainTextPanel(text, kRedText);
}

std::shared_ptr<QNPopPanelController> QNPopPanelController::initWithDownloadStyle() {
    auto panel = std::make_shared<QNPopPanelController>();
    // The panel is passed along as the owner whose outlets the layout fills. initDiskView has to
    // follow, since it does nothing while downloadDiskView_ is null.
    auto content = std::dynamic_pointer_cast<ui::View>(viewWithNib("QNDownloadPanel", panel));
    panel->initDiskView();
    panel->setContentView(std::move(content));
    panel->setButtonTitles({fnd::UString("确定")});
    panel->setPanelTitle(fnd::UString("下载影片"));
    panel->setPanelEnTitle(fnd::UString("Save Video"));
    return panel;
}

std::shared_ptr<QNPopPanelController> QNPopPanelController::initWithPlainTextStyle() {
    auto panel = std::make_shared<QNPopPanelController>();
    panel->initPlainTextStyle();
    panel->setCancelBtnHidden(true);
    panel->setButtonTitles({fnd::UString("确定")});
    return panel;
}

void QNPopPanelController::initPlainTextStyle() {
    // Replacing plainLabel_ first is fine: contentView_ still holds the previous label, so
    // setContentView can take it out of the panel.
    plainLabel_ = std::make_shared<ui::Label>(kPlainLabelFrame);
    plainLabel_->setBackgroundColor(ui::Color::clear());
    plainLabel_->setNumberOfLines(0);
    plainLabel_->setTextColor(ui::Color::dark_gray());
    setContentView(plainLabel_);
}

// Makes a new label instead of reusing the old one, so a text colour set earlier goes back to dark
// grey.
void QNPopPanelController::alert(const fnd::UString& text) {
    initPlainTextStyle();
    plainLabel_->setText(text);
}

void QNPopPanelController::show() {
    shellPresentFormSheet(std::static_pointer_cast<ui::ViewController>(shared_from_this()), true);
}

void QNPopPanelController::dismiss() { shellDismissFormSheet(true); }

void QNPopPanelController::viewDidLoad() {
    view().layer().setCornerRadius(kCornerRadius);
    // The outlets exist only now: what was set before goes in.
    setContentView(contentView_);
    // Must come after setContentView, which gives the content the frame that the buttons are
    // placed under.
    setButtonTitles(buttonTitles_);
    setCancelBtnHidden(cancelBtnHidden_);
    setPanelTitle(panelTitle_);
    setPanelEnTitle(panelEnTitle_);
}

// The stored titles and the cancel flag stay, so the next viewDidLoad can put them into new
// outlets; until then the null tests in the setters skip the views.
void QNPopPanelController::viewDidUnload() {
    titleLabel_.reset();
    titleEnLabel_.reset();
    cancelBtn_.reset();
}

void QNPopPanelController::setContentView(std::shared_ptr<ui::View> content) {
    if (isViewLoaded() && content) {
        // viewDidLoad passes in the stored view itself, which must not be removed; a different
        // earlier view is.
        if (contentView_ && contentView_ != content) contentView_->removeFromSuperview();
        const ui::Size size = content->frame().size;
        ui::View& panel = view();
        ui::Rect frame = panel.frame();
        // Content 139 high gives the minimum of 287; content 200 high gives 200 + 67 + 80 = 347.
        // The width of the panel is left alone.
        frame.size.height = size.height < kTallContent ? kMinHeight : size.height + kContentTop + kBelowContent;
        panel.setFrame(frame);
        content->setFrame(ui::Rect((kWidth - size.width) / 2, kContentTop, size.width, size.height));
        panel.addSubview(content);
    }
    contentView_ = std::move(content);
}

void QNPopPanelController::setButtonTitles(std::vector<fnd::UString> titles) {
    buttonTitles_ = std::move(titles);
    if (!isViewLoaded()) return;
    // The row is rebuilt from nothing on each call, so an empty list leaves no buttons.
    for (const auto& button : buttons_) button->removeFromSuperview();
    buttons_.clear();
    const size_t n = buttonTitles_.size();
    // With the plain label this is 67 + 140 + 20 = 227; without content it is 67 + 20 = 87.
    const float y = (contentView_ ? contentView_->frame().origin.y + contentView_->frame().size.height : kContentTop) + kButtonGap;
    // Centres the row. The last button has no gap of 50 after it, so that is taken off: two
    // buttons span 2 * 170 - 50 = 290 and start at 128 and 298, while a single one starts at 213.
    const float x0 = (kWidth - (kButtonPitch * float(n) - (kButtonPitch - kButtonWidth))) / 2;
    for (size_t i = 0; i < n; ++i) {
        std::shared_ptr<ui::Button> button = ui::Button::buttonWithType(ui::ButtonType::custom);
        button->setFrame(ui::Rect(x0 + kButtonPitch * float(i), y, kButtonWidth, kButtonHeight));
        // onButtonClick subtracts the same base to get the index back, so tag 101 reports button
        // 1.
        button->setTag(kFirstButtonTag + int(i));
        button->setBackgroundImage(qn_imageNamed("page_weibo_sent_btn_normal"), ui::ControlStateNormal);
        button->setBackgroundImage(qn_imageNamed("page_weibo_sent_btn_down"), ui::ControlStateHighlighted);
        button->setTitle(buttonTitles_[i], ui::ControlStateNormal);
        button->setTitleColor(ui::Color::dark_gray(), ui::ControlStateNormal);
        button->setTitleColor(ui::Color::dark_gray(), ui::ControlStateHighlighted);
        button->titleLabel().setFont(ui::Font::system(kButtonFontSize));
        button->addTarget(shared_from_this(), "onButtonClick:", ui::ControlEventTouchUpInside);
        view().addSubview(button);
        buttons_.push_back(std::move(button));
    }
}

void QNPopPanelController::setPanelTitle(std::optional<fnd::UString> title) {
    panelTitle_ = std::move(title);
    if (titleLabel_) titleLabel_->setText(panelTitle_);
}

void QNPopPanelController::setPanelEnTitle(std::optional<fnd::UString> title) {
    panelEnTitle_ = std::move(title);
    if (titleEnLabel_) titleEnLabel_->setText(panelEnTitle_);
}

void QNPopPanelController::setCancelBtnHidden(bool hidden) {
    cancelBtnHidden_ = hidden;
    if (cancelBtn_) cancelBtn_->setHidden(hidden);
}

// Unlike the panel titles this is not stored: a title given before the label outlet is filled is
// lost.
void QNPopPanelController::setDownloadTitle(const fnd::UString& title) {
    if (downloadTitleLabel_) downloadTitleLabel_->setText(title);
}

void QNPopPanelController::initDiskView() {
    if (!downloadDiskView_) return;
    QNTwoProgressView::Pieces pieces;
    // The pieces go in the order of kDiskPieces, so that array decides which image serves which
    // level and end.
    for (const char* name : kDiskPieces) pieces.push_back(std::make_shared<ui::ImageView>(qn_imageNamed(name)));
    downloadDiskView_->setImages(std::move(pieces));
    downloadDiskView_->setBackgroundColor(ui::Color::clear());
}

// With 100 in total, 40 free and a download of 20, the levels are 0.6 and 0.8. A download larger
// than the free space fills the second level to 1. Bar and label are tested separately, and the
// label gets its text even when the total is 0.
void QNPopPanelController::setDownloadSize(uint64_t bytes) {
    const uint64_t free = qn_protoCallGet("getRemainSpaceSize:", fnd::Value()).uint64_value();
    const uint64_t total = qn_protoCallGet("getTotalSpaceSize:", fnd::Value()).uint64_value();
    const uint64_t used = total > free ? total - free : 0;
    if (downloadDiskView_) {
        if (total == 0)
            downloadDiskView_->setProgress(0, 0);
        else
            downloadDiskView_->setProgress(level(double(used), double(total)),
                                           level(double(used) + double(bytes), double(total)));
    }
    if (downloadDiskLabel_)
        downloadDiskLabel_->setText(fnd::UString("下载该片需要" + qn_stringWithFileSize(bytes) + "空间(剩余" +
                                                 qn_stringWithFileSize(free) + "可用)"));
}

void QNPopPanelController::onCancelBtnClick() {
    // Keeps the panel alive through the call: dismissing may drop the last other reference, and
    // the delegate is still to be read and handed *this.
    auto self = shared_from_this();
    dismiss();
    if (std::shared_ptr<QNPopPanelDelegate> d = delegate_.lock()) d->cancelButtonClick(*this);
}

// With a delegate the panel stays up after a tap, and closing it is left to the delegate; without
// one, any button closes it.
void QNPopPanelController::onButtonClick(const ui::View& button) {
    if (std::shared_ptr<QNPopPanelDelegate> d = delegate_.lock())
        d->qnPopPanelCtrlClickedButtonAtIndex(*this, button.tag() - kFirstButtonTag);
    else
        dismiss();
}
