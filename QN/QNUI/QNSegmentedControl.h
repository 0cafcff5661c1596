// The kit's segmented bar.
//
// QNSegmentedControl: a row of segment buttons in an inner scroll view, at
// most one selected. The row scrolls when it is wider than the control;
// segments are all segmentWidth wide or sized to their titles; division
// images sit between segments, end-cap frame images behind the row, arrow
// images at the ends while more segments lie beyond the visible part, and
// the selected segment can be marked by a sliding image (sliding over
// 0.15 s) or a numbered index badge under it. Targets hear value-changed
// when the selection changes and touch-up-inside when the selected segment
// is selected again, by a tap or in code.
//
// A screen makes it, sets the look, setNumberOfSegments, fills each segment
// (setImage:selectedImage:withTitle:), requestLayout, sets the end caps and
// the selection. Nothing shows before requestLayout.
//
// SegmentedButton: a button that never shows its highlighted state.
// adjustBGImageToFitSize: widens a button's background images to its width
// by the kit's nine-part stretch (caps 15).
//
// The inner views join the control once it is owned (a view cannot take
// subviews while it is being made): when it joins a superview, lays out or
// changes its decorations. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/ui/control.h"
#include "host/ui/layout.h"
#include "host/ui/scroll_view.h"

class SegmentedButton : public fnd::Subclass<SegmentedButton, ui::Button> {
public:
    static const fnd::Class& class_info();  // "SegmentedButton"
    SegmentedButton() : SegmentedButton(ui::Rect()) {}
    explicit SegmentedButton(const ui::Rect& frame, ui::ButtonType type = ui::ButtonType::custom) : Subclass(frame, type) {}
    // Always passes false on: only the selected state marks a segment.
    void setHighlighted(bool highlighted) override;
};

// Each of the normal, highlighted and selected background images narrower
// than twice the button's width becomes a stretch of itself, caps 15 on
// every side, to twice the button's size.
void adjustBGImageToFitSize(ui::Button* button);

// The decorations every segmented bar of the app shares, each view made on
// first use: the end arrows (images shown at half their size), the slide
// image under the selected segment, the underline and the numbered index
// badge (title "1", 24 x 24, red, black title).
struct QNSegmentBarParts {
    std::shared_ptr<ui::ImageView> leftArrow, rightArrow, slide, underline;
    std::shared_ptr<ui::Button> indexButton;
    bool indexButtonEnabled = false;

    void setLeftArrow(std::shared_ptr<const ui::Image> image) { arrow(leftArrow, std::move(image)); }
    void setRightArrow(std::shared_ptr<const ui::Image> image) { arrow(rightArrow, std::move(image)); }
    void setSlidedImage(std::shared_ptr<const ui::Image> image);
    // The first call places the underline at origin, half the image's size.
    void setUnderline(std::shared_ptr<const ui::Image> image, ui::Point origin);
    void setEnabledIndexButton(bool enabled);
    // Only while the badge is enabled: its normal and selected images.
    void setIndexButtonImage(std::shared_ptr<const ui::Image> image, std::shared_ptr<const ui::Image> selectedImage);

    // Arrows, slide and badge out of their superviews (before a layout).
    void takeDown();
    void removeArrows();
    // The arrows at the bar's two ends, centred on its height.
    void placeArrows(ui::View& bar);
    // While the arrows show in a bar: both hidden when the content is no
    // wider than the scroll view, else the left one at offset 0 or less and
    // the right one at the end or beyond. False when they are not shown.
    bool showArrowsForOffset(const ui::ScrollView& scroll);
    // While the badge is enabled: its title the selection + 1, it and the
    // underline backmost in the scroll view, hanging below rect.
    void adjustIndexButton(ui::ScrollView& scroll, const ui::Rect& rect, bool hidden, int selection);
    // The marks of a layout: the underline across the scroll view; the badge
    // (with the underline at its height) or the slide image on the segment
    // of that frame, hidden (the slide 2 points taller) when nothing is
    // selected; the underline backmost.
    void placeSelectionMarks(ui::ScrollView& scroll, const ui::Rect& segment, int selection);
    // The marks of a new selection: the slide image (2 points taller) goes
    // to the segment, at once or sliding for 0.15 s; the badge hangs below
    // it; no segment hides the slide image.
    void markSelection(ui::ScrollView& scroll, const ui::Rect* segment, int selection, bool animated);

private:
    static void arrow(std::shared_ptr<ui::ImageView>& view, std::shared_ptr<const ui::Image> image);
};

// One row of segments laid out in a scroll view of height h: each segment
// as wide as widthOf says, margin apart, the division i centred in the
// margin after segment i. Answers the content width and the width of the
// first maxVisible segments with their margins.
struct QNSegmentRow {
    float contentWidth = 0, visibleWidth = 0;
};
QNSegmentRow qn_layoutSegmentRow(ui::ScrollView& scroll, const std::vector<std::shared_ptr<ui::View>>& segments,
                                 const std::vector<std::shared_ptr<ui::ImageView>>& divisions, float h, float margin,
                                 int maxVisible, const std::function<float(size_t)>& widthOf);
// Half an image's size: the artwork is drawn at twice the points it shows at.
ui::Size qn_halfSize(const ui::Image* image);
// A new segment of a bar: its title colours (normal; highlighted and
// selected) and, when there is a bar, the bar's "onSegmentClick:" on touch-up-inside.
void qn_setUpSegment(ui::Button& segment, const ui::Color& titleColor, const ui::Color& selectedTitleColor,
                     const fnd::Ref& bar);
// The divisions between n segments: n - 1 views of the image at half its
// size at the origin; none without an image.
std::vector<std::shared_ptr<ui::ImageView>> qn_makeSegmentDivisions(const std::shared_ptr<const ui::Image>& image, int n);
// Fills a segment: the pictures through set (normal; highlighted and
// selected), the normal title and the system font of fontSize.
using QNSegmentImageSetter = void (ui::Button::*)(std::shared_ptr<const ui::Image>, unsigned);
void qn_fillSegment(ui::Button& segment, QNSegmentImageSetter set, std::shared_ptr<const ui::Image> image,
                    const std::shared_ptr<const ui::Image>& selectedImage, const std::optional<fnd::UString>& title,
                    float fontSize);
// A bar's inner scroll view: clear, no indicators, no vertical bounce, clipping.
std::shared_ptr<ui::ScrollView> qn_makeSegmentScrollView();

class QNSegmentedControl : public fnd::Subclass<QNSegmentedControl, ui::Control>, public ui::ScrollViewDelegate {
public:
    static const fnd::Class& class_info();  // "QNSegmentedControl", "onSegmentClick:"

    QNSegmentedControl() : QNSegmentedControl(ui::Rect()) {}
    explicit QNSegmentedControl(const ui::Rect& frame);
    explicit QNSegmentedControl(const ui::LayoutCoder& coder) : QNSegmentedControl(ui::Rect()) { (void)coder; }

    // Segments.
    int numberOfSegments() const { return numberOfSegments_; }
    // Makes n buttons of segmentClass (and the divisions between them); the
    // old buttons stay in the scroll view until the next layout.
    void setNumberOfSegments(int n);
    // The same with SegmentedButtons of the custom type, whatever segmentClass says.
    void setNumberOfSegments(int n, bool custom);
    // Null for an index outside the list.
    std::shared_ptr<ui::Button> segmentAtIndex(int index) const;
    // Background images (normal; highlighted and selected), the normal title, the title font.
    void setImage(std::shared_ptr<const ui::Image> image, std::shared_ptr<const ui::Image> selectedImage,
                  const std::optional<fnd::UString>& title, unsigned index);
    // The same with the button's images instead of its background images.
    void setBackgroundImage(std::shared_ptr<const ui::Image> image, std::shared_ptr<const ui::Image> selectedImage,
                            const std::optional<fnd::UString>& title, unsigned index);
    // The first segment whose normal title is that, else -1.
    int indexOfSegmentForTitle(const fnd::UString& title) const;
    // Deselects a valid index without telling anyone.
    void unselectSegmentAtIndex(int index);
    // No segments and no selection; the count, frame images and look stay.
    void clear();
    // Scrolls the segment's frame into sight; nothing for an index without a segment.
    void scrollToSegmentIndex(int index, bool animated);

    // Decorations.
    void setLeftFrame(std::shared_ptr<const ui::Image> image);
    void setMidFrame(std::shared_ptr<const ui::Image> image);
    void setRightFrame(std::shared_ptr<const ui::Image> image);
    std::shared_ptr<const ui::Image> leftArrow() const;
    void setLeftArrow(std::shared_ptr<const ui::Image> image);
    std::shared_ptr<const ui::Image> rightArrow() const;
    void setRightArrow(std::shared_ptr<const ui::Image> image);
    std::shared_ptr<const ui::Image> slidedImage() const;
    void setSlidedImage(std::shared_ptr<const ui::Image> image);
    void setSegmentControlUnderline(std::shared_ptr<const ui::Image> image);
    bool enabledIndexButton() const { return parts_.indexButtonEnabled; }
    // The first call makes the badge (title "1", 24 x 24, red, black title).
    void setEnabledIndexButton(bool enabled);
    void setIndexButtonImage(std::shared_ptr<const ui::Image> image, std::shared_ptr<const ui::Image> selectedImage);
    // The control and its scroll view alike.
    void setClipsToBounds(bool clips);

    // Layout and selection.
    void requestLayout();
    void checkIfShowMoreArrow();
    void adjustIndexButtonWithRect(const ui::Rect& rect, bool hidden);
    int selectedSegmentIndex() const { return selectedSegmentIndex_; }
    void setSelectedSegmentIndex(int index);
    void onSegmentClick(ui::Button& segment);
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // The look.
    bool segmentSizeIsEqual() const { return segmentSizeIsEqual_; }
    void setSegmentSizeIsEqual(bool equal) { segmentSizeIsEqual_ = equal; }
    float segmentWidth() const { return segmentWidth_; }
    void setSegmentWidth(float w) { segmentWidth_ = w; }
    float titlePadding() const { return titlePadding_; }
    void setTitlePadding(float p) { titlePadding_ = p; }
    float segmentMargin() const { return segmentMargin_; }
    void setSegmentMargin(float m) { segmentMargin_ = m; }
    float fontSize() const { return fontSize_; }
    void setFontSize(float s) { fontSize_ = s; }
    const ui::Color& titleColor() const { return titleColor_; }
    void setTitleColor(const ui::Color& c) { titleColor_ = c; }
    const ui::Color& selectedTitleColor() const { return selectedTitleColor_; }
    void setSelectedTitleColor(const ui::Color& c) { selectedTitleColor_ = c; }
    const std::optional<ui::Color>& segmentItemBackgroundColor() const { return segmentItemBackgroundColor_; }
    void setSegmentItemBackgroundColor(std::optional<ui::Color> c) { segmentItemBackgroundColor_ = std::move(c); }
    // Set before the segments are made.
    const std::shared_ptr<const ui::Image>& divisionImage() const { return divisionImage_; }
    void setDivisionImage(std::shared_ptr<const ui::Image> image) { divisionImage_ = std::move(image); }
    // A class of button made with its default constructor.
    const fnd::Class& segmentClass() const { return *segmentClass_; }
    void setSegmentClass(const fnd::Class& cls) { segmentClass_ = &cls; }
    bool showMoreArrow() const { return showMoreArrow_; }
    void setShowMoreArrow(bool show) { showMoreArrow_ = show; }
    int maxVisibleSegmnetNumber() const { return maxVisibleSegmnetNumber_; }
    void setMaxVisibleSegmnetNumber(int n) { maxVisibleSegmnetNumber_ = n; }
    float arrowGap() const { return arrowGap_; }
    void setArrowGap(float g) { arrowGap_ = g; }
    bool sizeToFitSegments() const { return sizeToFitSegments_; }
    void setSizeToFitSegments(bool fit) { sizeToFitSegments_ = fit; }
    bool animatedSlided() const { return animatedSlided_; }
    void setAnimatedSlided(bool slided) { animatedSlided_ = slided; }

    // The inner views, for screens and tests.
    ui::ScrollView& scrollView() const;
    const std::vector<std::shared_ptr<ui::Button>>& segments() const { return _segments; }
    const std::vector<std::shared_ptr<ui::ImageView>>& divisions() const { return _divisions; }
    ui::ImageView& leftFrameView() const { return *_leftFrameView; }
    ui::ImageView& midFrameView() const { return *_midFrameView; }
    ui::ImageView& rightFrameView() const { return *_rightFrameView; }
    ui::ImageView* leftArrowView() const { return parts_.leftArrow.get(); }
    ui::ImageView* rightArrowView() const { return parts_.rightArrow.get(); }
    ui::ImageView* slidedImageView() const { return parts_.slide.get(); }
    ui::ImageView* underlineImageView() const { return parts_.underline.get(); }
    ui::Button* indexButton() const { return parts_.indexButton.get(); }

protected:
    void didMoveToSuperview() override { attachParts(); }

private:
    template <class Make>
    void makeSegments(int n, Make make);
    // One segment's images (normal; highlighted and selected) by the setter, its title and title font.
    using ImageSetter = QNSegmentImageSetter;
    void fillSegment(unsigned index, ImageSetter set, std::shared_ptr<const ui::Image> image,
                     const std::shared_ptr<const ui::Image>& selectedImage, const std::optional<fnd::UString>& title);
    void attachParts() const;

    int numberOfSegments_ = 0;
    int selectedSegmentIndex_ = -1;
    bool segmentSizeIsEqual_ = true;
    float segmentWidth_ = 0;
    float titlePadding_ = 3;
    float segmentMargin_ = 0;
    float fontSize_ = 15;
    ui::Color titleColor_ = ui::Color::black();
    ui::Color selectedTitleColor_ = ui::Color::black();
    std::optional<ui::Color> segmentItemBackgroundColor_;
    std::shared_ptr<const ui::Image> divisionImage_;
    const fnd::Class* segmentClass_;
    bool showMoreArrow_ = false;
    int maxVisibleSegmnetNumber_ = 0;
    float arrowGap_ = 0;
    bool sizeToFitSegments_ = false;
    bool animatedSlided_ = false;

    std::vector<std::shared_ptr<ui::Button>> _segments;
    std::vector<std::shared_ptr<ui::ImageView>> _divisions;
    std::shared_ptr<ui::ImageView> _leftFrameView, _midFrameView, _rightFrameView;
    std::shared_ptr<ui::ScrollView> _scrollView;
    QNSegmentBarParts parts_;
    mutable bool partsAttached_ = false;
};
