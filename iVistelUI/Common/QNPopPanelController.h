// QNPopPanelController: a modal panel 546 points wide, presented as a form
// sheet through the shell: a title in Chinese and in English, a content
// view 67 points down and a row of buttons under it (tags 100 + i). Two
// styles: plain text, and the download style, whose content (the layout
// "QNDownloadPanel") shows the download's title and the disk space it
// needs on a two-level bar: used, and used plus the download, of the total.
// The frame comes from the layout "QNPopPanel". Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "QN/QNUI/QNProgressView.h"
#include "host/foundation/object.h"
#include "host/foundation/ustring.h"
#include "host/foundation/value.h"
#include "host/ui/control.h"
#include "host/ui/label.h"
#include "host/ui/view_controller.h"

class QNPopPanelController;

// What the panel tells; held without ownership, each operation optional.
class QNPopPanelDelegate {
public:
    virtual ~QNPopPanelDelegate() = default;
    virtual void qnPopPanelCtrlClickedButtonAtIndex(QNPopPanelController& panel, int index) { (void)panel, (void)index; }
    virtual void cancelButtonClick(QNPopPanelController& panel) { (void)panel; }
};

class QNPopPanelController : public fnd::Subclass<QNPopPanelController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "QNPopPanelController", the actions and outlets
    static constexpr float kWidth = 546;
    static constexpr float kContentTop = 67;
    static constexpr float kMinHeight = 287;          // for content under kTallContent
    static constexpr float kTallContent = 140;
    static constexpr float kBelowContent = 80;         // the button row under taller content
    static constexpr float kButtonGap = 20;            // from the content's bottom to the buttons
    static constexpr float kButtonPitch = 170, kButtonWidth = 120, kButtonHeight = 40;
    static constexpr int kFirstButtonTag = 100;

    // The frame layout; no buttons.
    QNPopPanelController();

    // A plain-text panel titled "下载影片" / "Save Video" with the text, presented;
    // the second in red.
    static std::shared_ptr<QNPopPanelController> alertDownloadText(const fnd::UString& text);
    static std::shared_ptr<QNPopPanelController> alertDownloadText2(const fnd::UString& text);
    static std::shared_ptr<QNPopPanelController> initWithDownloadStyle();
    static std::shared_ptr<QNPopPanelController> initWithPlainTextStyle();

    // The plain label (506 x 140, any number of lines, dark grey) as the content.
    void initPlainTextStyle();
    void alert(const fnd::UString& text);
    void show();
    void dismiss();

    void viewDidLoad() override;
    void viewDidUnload() override;
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskLandscape; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
        return o == ui::InterfaceOrientation::landscape_left || o == ui::InterfaceOrientation::landscape_right;
    }

    // Stored; laid out once the view is loaded.
    void setContentView(std::shared_ptr<ui::View> content);
    void setButtonTitles(std::vector<fnd::UString> titles);
    void setPanelTitle(std::optional<fnd::UString> title);
    void setPanelEnTitle(std::optional<fnd::UString> title);
    void setCancelBtnHidden(bool hidden);
    // Into the title label only.
    void setDownloadTitle(const fnd::UString& title);
    // The bar and its text from the free and total space the protocol centre
    // answers: a total of 0 leaves both levels empty; used (total - free) is
    // never below 0 and both levels stay within 0 to 1.
    void setDownloadSize(uint64_t bytes);

    void onCancelBtnClick();
    void onButtonClick(const ui::View& button);

    ui::Label* titleLabel() const { return titleLabel_.get(); }
    ui::Label* titleEnLabel() const { return titleEnLabel_.get(); }
    ui::Button* cancelBtn() const { return cancelBtn_.get(); }
    ui::View* bgCenter() const { return bgCenter_.get(); }
    ui::View* bgBottom() const { return bgBottom_.get(); }
    QNTwoProgressView* downloadDiskView() const { return downloadDiskView_.get(); }
    ui::Label* downloadDiskLabel() const { return downloadDiskLabel_.get(); }
    ui::Label* downloadTitleLabel() const { return downloadTitleLabel_.get(); }
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return buttons_; }
    const std::vector<fnd::UString>& buttonTitles() const { return buttonTitles_; }
    const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    const std::weak_ptr<QNPopPanelDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<QNPopPanelDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::optional<fnd::UString>& panelTitle() const { return panelTitle_; }
    const std::optional<fnd::UString>& panelEnTitle() const { return panelEnTitle_; }
    bool cancelBtnHidden() const { return cancelBtnHidden_; }
    ui::Label* plainLabel() const { return plainLabel_.get(); }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const fnd::Value& userData() const { return userData_; }
    void setUserData(fnd::Value data) { userData_ = std::move(data); }
    bool presenting() const { return presenting_; }
    void finishAnimation() { presenting_ = false; }

private:
    friend void registerPopPanelLayouts();
    void initDiskView();

    std::shared_ptr<ui::Label> titleLabel_, titleEnLabel_;
    std::shared_ptr<ui::Button> cancelBtn_;
    std::shared_ptr<ui::View> bgCenter_, bgBottom_;
    std::shared_ptr<QNTwoProgressView> downloadDiskView_;
    std::shared_ptr<ui::Label> downloadDiskLabel_, downloadTitleLabel_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::vector<fnd::UString> buttonTitles_;
    std::shared_ptr<ui::View> contentView_;
    std::weak_ptr<QNPopPanelDelegate> delegate_;
    std::optional<fnd::UString> panelTitle_, panelEnTitle_;
    bool cancelBtnHidden_ = false;
    std::shared_ptr<ui::Label> plainLabel_;
    int tag_ = 0;
    fnd::Value userData_;
    bool presenting_ = false;
};
