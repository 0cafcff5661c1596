// The player's vertical tab strip.
//
// VistelSegmentedControlV: a column of segment buttons, top to bottom, in
// an inner scroll view, at most one selected. Segments are all
// segmentHeight high, or (sizes differing) tall enough for their titles,
// with their background images widened to fit (adjustBGImageToFitSize, the
// kit's rule for segment buttons). Dividers sit centred in the margin below
// each segment but the last; a highlight image may lie behind the selected
// segment and slide to a new one in 0.3 s; up and down arrows appear in a
// gap above and below the column while more segments exist than fit, each
// hidden while its end of the column is in sight. Targets hear
// value-changed when the selection changes and touch-up-inside when the
// selected segment is selected again.
//
// A screen makes it, sets the look, setNumberOfSegments, fills each segment
// (setImage:selectedImage:withTitle:), then requestLayout; nothing is laid
// out before. The visible height counts the margins between the visible
// segments only, never one after the last segment.
//
// SegmentedButtonV: a button that never shows its highlighted state.
// The inner scroll view joins the control once it is owned. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "QN/QNUI/QNSegmentedControl.h"
#include "host/foundation/ustring.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/layout.h"
#include "host/ui/scroll_view.h"

class SegmentedButtonV : public fnd::Subclass<SegmentedButtonV, SegmentedButton> {
public:
    static const fnd::Class& class_info();  // "SegmentedButtonV"
    SegmentedButtonV() : SegmentedButtonV(ui::Rect()) {}
    explicit SegmentedButtonV(const ui::Rect& frame) : Subclass(frame, ui::ButtonType::custom) {}
};

class VistelSegmentedControlV : public fnd::Subclass<VistelSegmentedControlV, ui::Control>,
                                public ui::ScrollViewDelegate {
public:
    static const fnd::Class& class_info();  // "VistelSegmentedControlV", "onSegmentClick:"
    static constexpr double kSlideDuration = 0.3;

    VistelSegmentedControlV() : VistelSegmentedControlV(ui::Rect()) {}
    explicit VistelSegmentedControlV(const ui::Rect& frame);
    explicit VistelSegmentedControlV(const ui::LayoutCoder& coder) : VistelSegmentedControlV(ui::Rect()) { (void)coder; }

    // Segments.
    int numberOfSegments() const { return numberOfSegments_; }
    // Makes n buttons of segmentClass (and n - 1 dividers when a divider
    // image is set); nothing moves until requestLayout.
    void setNumberOfSegments(int n);
    // Background images (normal; highlighted and selected), the normal title, the title font.
    void setImage(std::shared_ptr<const ui::Image> image, std::shared_ptr<const ui::Image> selectedImage,
                  const std::optional<fnd::UString>& title, unsigned index);
    // Null for an index outside the segments.
    std::shared_ptr<ui::Button> segmentAtIndex(int index) const;
    // The first of the numberOfSegments segments whose normal title is that, else -1.
    int indexOfSegmentForTitle(const fnd::UString& title) const;
    // No selection, the scroll view emptied, no segments or dividers, the
    // arrows and highlight taken down; the count stays.
    void clear();
    // Scrolls the segment into sight; nothing for an index without a segment.
    void scrollToSegmentIndex(int index, bool animated);

    // Decorations, each view made on first use.
    std::shared_ptr<const ui::Image> upArrow() const;
    void setUpArrow(std::shared_ptr<const ui::Image> image);
    std::shared_ptr<const ui::Image> downArrow() const;
    void setDownArrow(std::shared_ptr<const ui::Image> image);
    std::shared_ptr<const ui::Image> slidedImage() const;
    void setSlidedImage(std::shared_ptr<const ui::Image> image);

    // Layout and selection.
    void requestLayout();
    void checkIfShowMoreArrow();
    int selectedSegmentIndex() const { return selectedSegmentIndex_; }
    void setSelectedSegmentIndex(int index);
    void onSegmentClick(ui::Button& segment);
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // The look.
    bool segmentSizeIsEqual() const { return segmentSizeIsEqual_; }
    void setSegmentSizeIsEqual(bool equal) { segmentSizeIsEqual_ = equal; }
    bool showMoreArrow() const { return showMoreArrow_; }
    void setShowMoreArrow(bool show) { showMoreArrow_ = show; }
    bool sizeToFitSegments() const { return sizeToFitSegments_; }
    void setSizeToFitSegments(bool fit) { sizeToFitSegments_ = fit; }
    bool animatedSlided() const { return animatedSlided_; }
    void setAnimatedSlided(bool slided) { animatedSlided_ = slided; }
    float segmentHeight() const { return segmentHeight_; }
    void setSegmentHeight(float h) { segmentHeight_ = h; }
    const ui::Color& titleColor() const { return titleColor_; }
    void setTitleColor(const ui::Color& c) { titleColor_ = c; }
    const ui::Color& selectedTitleColor() const { return selectedTitleColor_; }
    void setSelectedTitleColor(const ui::Color& c) { selectedTitleColor_ = c; }
    float fontSize() const { return fontSize_; }
    void setFontSize(float s) { fontSize_ = s; }
    float arrowGap() const { return arrowGap_; }
    void setArrowGap(float g) { arrowGap_ = g; }
    float segmentMargin() const { return segmentMargin_; }
    void setSegmentMargin(float m) { segmentMargin_ = m; }
    // Set before the segments are made.
    const std::shared_ptr<const ui::Image>& divisionImage() const { return divisionImage_; }
    void setDivisionImage(std::shared_ptr<const ui::Image> image) { divisionImage_ = std::move(image); }
    // 0 or less: no limit.
    int maxVisibleSegmnetNumber() const { return maxVisibleSegmnetNumber_; }
    void setMaxVisibleSegmnetNumber(int n) { maxVisibleSegmnetNumber_ = n; }
    // A class of button made with its default constructor.
    const fnd::Class& segmentClass() const { return *segmentClass_; }
    void setSegmentClass(const fnd::Class& cls) { segmentClass_ = &cls; }
    float titlePadding() const { return titlePadding_; }
    void setTitlePadding(float p) { titlePadding_ = p; }

    // The inner views, for screens and tests.
    ui::ScrollView& scrollView() const;
    const std::vector<std::shared_ptr<ui::Button>>& segments() const { return segments_; }
    const std::vector<std::shared_ptr<ui::ImageView>>& divisions() const { return divisions_; }
    ui::ImageView* upArrowView() const { return upArrowView_.get(); }
    ui::ImageView* downArrowView() const { return downArrowView_.get(); }
    ui::ImageView* slidedImageView() const { return slidedImageView_.get(); }

protected:
    void didMoveToSuperview() override { attachScrollView(); }

private:
    void attachScrollView() const;
    // A segment's height in the layout.
    float heightOfSegment(const ui::Button& segment) const;
    void removeDecorations();
    void placeArrows(bool wanted);

    std::shared_ptr<ui::ImageView> upArrowView_, downArrowView_, slidedImageView_;
    std::vector<std::shared_ptr<ui::Button>> segments_;
    std::vector<std::shared_ptr<ui::ImageView>> divisions_;
    bool segmentSizeIsEqual_ = true;
    bool showMoreArrow_ = false;
    bool sizeToFitSegments_ = false;
    bool animatedSlided_ = false;
    int numberOfSegments_ = 0;
    int selectedSegmentIndex_ = -1;
    float segmentHeight_ = 0;
    ui::Color titleColor_ = ui::Color::black();
    ui::Color selectedTitleColor_ = ui::Color::black();
    float fontSize_ = 15;
    float arrowGap_ = 0;
    float segmentMargin_ = 0;
    std::shared_ptr<const ui::Image> divisionImage_;
    int maxVisibleSegmnetNumber_ = 0;
    const fnd::Class* segmentClass_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    float titlePadding_ = 3;
    mutable bool attached_ = false;
};
