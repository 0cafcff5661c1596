// The app's scrolling segmented bar with a More segment.
//
// QNMoreSegmentedButton: one segment, a control holding a background button
// (its touch-up-inside is the segment's), an image view and a title label,
// frontmost in that order. Title-only segments show the title over their
// bounds unless a background image hides it; image-and-title segments show
// the image above the title while selected.
//
// QNMoreSegmentedControl: segments side by side in a scroll view, with
// divisions, end arrows, a slide image or index badge and an underline
// (the kit's shared bar parts). When more segments are made than fit the
// bar's width, a More segment ("更多") takes the last visible place; tapping
// it opens a popover listing the overflow segments, and a pick there selects
// that segment here. Targets hear value-changed on every change of the
// selection and touch-up-inside when the selected position is selected
// again. A rebuild or clear drops the popover, so More always lists the
// overflow of the moment. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "QN/QNUI/QNSegmentedControl.h"
#include "host/foundation/ustring.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/popover.h"
#include "host/ui/scroll_view.h"
#include "iVistelUI/Common/QNSegmentPickers.h"

class QNMoreSegmentedButton : public fnd::Subclass<QNMoreSegmentedButton, ui::Control> {
public:
    static const fnd::Class& class_info();  // "QNMoreSegmentedButton", "onBackgroundClick:"

    QNMoreSegmentedButton() : QNMoreSegmentedButton(ui::Rect()) {}
    explicit QNMoreSegmentedButton(const ui::Rect& frame);

    // The state is ignored: one title, one image.
    void setTitle(const std::optional<fnd::UString>& title, unsigned state);
    std::optional<fnd::UString> titleForState(unsigned state) const;
    // State 0: the label's colour; any other: its highlighted colour.
    void setTitleColor(const ui::Color& color, unsigned state);
    void setImage(std::shared_ptr<const ui::Image> image, unsigned state);
    // State 0: the background button's normal image; any other: its selected and highlighted ones.
    void setBackgroundImage(std::shared_ptr<const ui::Image> image, unsigned state);
    std::shared_ptr<const ui::Image> backgroundImageForState(unsigned state) const;
    void setSelected(bool selected) override;

    bool bOnlyImage() const { return bOnlyImage_; }
    void setBOnlyImage(bool only) { bOnlyImage_ = only, setNeedsLayout(); }
    bool bMoreButton() const { return bMoreButton_; }
    void setBMoreButton(bool more) { bMoreButton_ = more; }
    ui::Button& backgroundView() const { return attached(*backgroundView_); }
    ui::ImageView& imageView() const { return attached(*imageView_); }
    ui::Label& titleLabel() const { return attached(*titleLabel_); }
    const ui::Font& normalFont() const { return normalFont_; }
    const ui::Font& selectedFont() const { return selectedFont_; }

    void layoutSubviews() override;

protected:
    void didMoveToSuperview() override { attachParts(); }

private:
    template <class V>
    V& attached(V& part) const {
        const_cast<QNMoreSegmentedButton*>(this)->attachParts();
        return part;
    }
    void attachParts();

    std::shared_ptr<ui::Button> backgroundView_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    ui::Font normalFont_, selectedFont_;
    bool bOnlyImage_ = true;
    bool bMoreButton_ = false;
    bool partsAttached_ = false;
};

class QNMoreSegmentedControl : public fnd::Subclass<QNMoreSegmentedControl, ui::Control>,
                               public ui::ScrollViewDelegate,
                               public QNSegmentTableViewDelegate,
                               public ui::PopoverControllerDelegate {
public:
    // "QNMoreSegmentedControl": "onSegmentClick:", "tableView:selectRow:",
    // "tableViewControllerDidDismissPopover:".
    static const fnd::Class& class_info();
    static constexpr const char* kMoreTitle = "更多";
    static constexpr float kMoreItemWidth = 97;
    static constexpr float kPopoverHeight = 84;
    static constexpr int kPopoverColumns = 4;

    QNMoreSegmentedControl() : QNMoreSegmentedControl(ui::Rect()) {}
    explicit QNMoreSegmentedControl(const ui::Rect& frame);
    explicit QNMoreSegmentedControl(const ui::LayoutCoder& coder) : QNMoreSegmentedControl(ui::Rect()) { (void)coder; }
    ~QNMoreSegmentedControl() override;

    // Segments. Positions address the segment list: with a More segment it
    // reads segments 0 to v-2, More at v-1, then the overflow (v =
    // visibleButtonCounts).
    int numberOfSegments() const { return numberOfSegments_; }
    // Makes n segments (and the divisions between them); widens
    // segmentWidth so that the segments that fit (at least one) fill the
    // bar, and puts in a More segment when more are asked for. The old
    // segments stay in the scroll view until the next layout or clear.
    void setNumberOfSegments(int n);
    // Appends the given segments and counts them.
    void setSegments(const std::vector<std::shared_ptr<QNMoreSegmentedButton>>& segments);
    // A new segment in the bar's title colours, tapping into onSegmentClick.
    std::shared_ptr<QNMoreSegmentedButton> addSegmentButton();
    // Null outside the list.
    std::shared_ptr<QNMoreSegmentedButton> segmentAtIndex(int index) const;
    const std::vector<std::shared_ptr<QNMoreSegmentedButton>>& segments() const { return segments_; }
    const std::vector<std::shared_ptr<ui::ImageView>>& divisions() const { return divisions_; }
    // Background images only (nil ones kept, but at the last visible place).
    void setImage(std::shared_ptr<const ui::Image> image, std::shared_ptr<const ui::Image> selectedImage, int index);
    // Background images (nil included) and the title in the system font of
    // fontSize; the segment after More gives More its images and "更多".
    void setImage(std::shared_ptr<const ui::Image> image, std::shared_ptr<const ui::Image> selectedImage,
                  const std::optional<fnd::UString>& title, int index);
    // The image drawn over the size (0 x 0: 97 x 48) with the title in white below its middle.
    static std::shared_ptr<ui::Image> addImageWithFrame(ui::Size size, const ui::Image* image,
                                                        const std::optional<fnd::UString>& title);
    // The first position below numberOfSegments with that title, else -1.
    int indexOfSegmentForTitle(const fnd::UString& title) const;
    // No selection, no segments, divisions, arrows or slide image, no popover.
    void clear();
    void scrollToSegmentIndex(int index, bool animated);

    // Layout and selection.
    void requestLayout();
    void checkIfShowMoreArrow();
    void adjustIndexButtonWithRect(const ui::Rect& rect, bool hidden);
    int selectedSegmentIndex() const { return selectedSegmentIndex_; }
    void setSelectedSegmentIndex(int index);
    void onSegmentClick(QNMoreSegmentedButton& segment);
    // Opens the More popover from the segment at index, or closes it (telling no one).
    void showPopoverViewController(int index);
    bool bMoreButton() const;
    bool bSelectedButtonInMoreView() const { return bSelectedButtonInMoreView_; }
    // The popover and its content, once More was tapped; null before.
    ui::PopoverController* popover() const { return popover_.get(); }
    QNSegmentDetailMoreViewcontroller* moreViewController() const { return moreContent_.get(); }

    // Decorations.
    std::shared_ptr<const ui::Image> leftArrow() const { return parts_.leftArrow ? parts_.leftArrow->image() : nullptr; }
    void setLeftArrow(std::shared_ptr<const ui::Image> image) { parts_.setLeftArrow(std::move(image)); }
    std::shared_ptr<const ui::Image> rightArrow() const { return parts_.rightArrow ? parts_.rightArrow->image() : nullptr; }
    void setRightArrow(std::shared_ptr<const ui::Image> image) { parts_.setRightArrow(std::move(image)); }
    std::shared_ptr<const ui::Image> slidedImage() const { return parts_.slide ? parts_.slide->image() : nullptr; }
    void setSlidedImage(std::shared_ptr<const ui::Image> image) { parts_.setSlidedImage(std::move(image)); }
    void setSegmentControlUnderline(std::shared_ptr<const ui::Image> image);
    bool enabledIndexButton() const { return parts_.indexButtonEnabled; }
    void setEnabledIndexButton(bool enabled) { parts_.setEnabledIndexButton(enabled); }
    void setIndexButtonImage(std::shared_ptr<const ui::Image> image, std::shared_ptr<const ui::Image> selectedImage) {
        parts_.setIndexButtonImage(std::move(image), std::move(selectedImage));
    }
    // The bar and its scroll view alike.
    void setClipsToBounds(bool clips);
    void scrollEnabled(bool enabled);

    // The look.
    bool segmentSizeIsEqual() const { return segmentSizeIsEqual_; }
    void setSegmentSizeIsEqual(bool equal) { segmentSizeIsEqual_ = equal; }
    float segmentWidth() const { return segmentWidth_; }
    void setSegmentWidth(float w) { segmentWidth_ = w; }
    const ui::Color& titleColor() const { return titleColor_; }
    void setTitleColor(const ui::Color& c) { titleColor_ = c; }
    const ui::Color& selectedTitleColor() const { return selectedTitleColor_; }
    void setSelectedTitleColor(const ui::Color& c) { selectedTitleColor_ = c; }
    float fontSize() const { return fontSize_; }
    void setFontSize(float s) { fontSize_ = s; }
    float arrowGap() const { return arrowGap_; }
    void setArrowGap(float g) { arrowGap_ = g; }
    bool showMoreArrow() const { return showMoreArrow_; }
    void setShowMoreArrow(bool show) { showMoreArrow_ = show; }
    bool sizeToFitSegments() const { return sizeToFitSegments_; }
    void setSizeToFitSegments(bool fit) { sizeToFitSegments_ = fit; }
    float segmentMargin() const { return segmentMargin_; }
    void setSegmentMargin(float m) { segmentMargin_ = m; }
    // Set before the segments are made.
    const std::shared_ptr<const ui::Image>& divisionImage() const { return divisionImage_; }
    void setDivisionImage(std::shared_ptr<const ui::Image> image) { divisionImage_ = std::move(image); }
    int maxVisibleSegmnetNumber() const { return maxVisibleSegmnetNumber_; }
    void setMaxVisibleSegmnetNumber(int n) { maxVisibleSegmnetNumber_ = n; }
    bool animatedSlided() const { return animatedSlided_; }
    void setAnimatedSlided(bool slided) { animatedSlided_ = slided; }
    float titlePadding() const { return titlePadding_; }
    void setTitlePadding(float p) { titlePadding_ = p; }
    int visibleButtonCounts() const { return visibleButtonCounts_; }
    void setVisibleButtonCounts(int n) { visibleButtonCounts_ = n; }
    bool bDisableMoreButton() const { return bDisableMoreButton_; }
    void setBDisableMoreButton(bool disable) { bDisableMoreButton_ = disable; }

    // The inner views, for screens and tests.
    ui::ScrollView& scrollView() const;
    ui::ImageView* leftArrowView() const { return parts_.leftArrow.get(); }
    ui::ImageView* rightArrowView() const { return parts_.rightArrow.get(); }
    ui::ImageView* slidedImageView() const { return parts_.slide.get(); }
    ui::ImageView* underlineImageView() const { return parts_.underline.get(); }
    ui::Button* indexButton() const { return parts_.indexButton.get(); }

    // Roles.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void tableViewSelectRow(ui::ViewController& picker, int row) override;
    void tableViewControllerDidDismissPopover(ui::ViewController& picker) override { (void)picker; }
    bool popoverControllerShouldDismissPopover(ui::PopoverController& popover) override { (void)popover; return true; }
    void popoverControllerDidDismissPopover(ui::PopoverController& popover) override;

protected:
    void didMoveToSuperview() override { attachParts(); }

private:
    void attachParts() const;
    // The More popover taken down (without a notice) and forgotten.
    void dropPopover();
    void makePopover();
    std::shared_ptr<QNMoreSegmentedButton> moreSegment() const;

    int numberOfSegments_ = 0;
    int selectedSegmentIndex_ = -1;
    bool segmentSizeIsEqual_ = true;
    float segmentWidth_ = 0;
    ui::Color titleColor_ = ui::Color::black();
    ui::Color selectedTitleColor_ = ui::Color::rgba(0, 0, 1);
    float fontSize_ = 15;
    float arrowGap_ = 0;
    bool showMoreArrow_ = false;
    bool sizeToFitSegments_ = false;
    float segmentMargin_ = 0;
    std::shared_ptr<const ui::Image> divisionImage_;
    int maxVisibleSegmnetNumber_ = 0;
    bool animatedSlided_ = false;
    float titlePadding_ = 3;
    int visibleButtonCounts_ = 0;
    bool bSelectedButtonInMoreView_ = false;
    bool bDisableMoreButton_ = false;
    bool moreItemSelected_ = false;      // an overflow segment is selected
    int selectedBeforeMore_ = 0;         // the position before the More segment was tapped

    std::vector<std::shared_ptr<QNMoreSegmentedButton>> segments_;
    std::vector<std::shared_ptr<ui::ImageView>> divisions_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    QNSegmentBarParts parts_;
    std::shared_ptr<QNSegmentDetailMoreViewcontroller> moreContent_;
    std::shared_ptr<ui::PopoverController> popover_;
    mutable bool partsAttached_ = false;
};
