// PanPopupViewController: the box shown over the video while the user
// seeks by dragging sideways: the sought position over the total duration
// ("01:23/" above "45:00"), an arrow the way the position last moved and a
// row of dots lit in proportion to position / duration. It only shows; the
// player screen turns the drag into positions and seeks.
//
// Order of use: create, setMaximumValue with the duration, add the view,
// then setValue at every step of the drag. The total is shown when the view
// loads, so the maximum is set before the view is first used. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/view_controller.h"

class PanPopupViewController : public fnd::Subclass<PanPopupViewController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "PanPopupViewController"
    static constexpr int kPartCount = 11;

    // Loads the layout "PanPopupViewController" and the four images.
    PanPopupViewController();

    uint64_t value() const { return value_; }
    // A new position: the arrow by the way it moved, the text, the font for an hour-long total, the dots.
    void setValue(uint64_t seconds);
    bool isForword() const { return isForword_; }
    // The right arrow for true, the left for false.
    void setIsForword(bool forward);
    int partCount() const { return partCount_; }
    // The number of dots made when the view loads.
    void setPartCount(int count) { partCount_ = count; }
    uint64_t minimumValue() const { return minimumValue_; }
    void setMinimumValue(uint64_t seconds) { minimumValue_ = seconds; }
    uint64_t maximumValue() const { return maximumValue_; }
    void setMaximumValue(uint64_t seconds) { maximumValue_ = seconds; }

    // "mm:ss", or "hh:mm:ss" from an hour on, of the low 32 bits taken as a signed number.
    static fnd::UString changeDurationFormat(uint64_t seconds);
    // Lights the first n dots and hides the others; an n above the number of dots changes nothing.
    void changePartImageBy(int n);
    // The label as wide as its text in its font; origin and height stay.
    static void adjustsWidthToFitText(ui::Label& label);

    ui::Label* nextDurationLabel() const { return nextDurationLabel_.get(); }
    ui::Label* totalDurationLabel() const { return totalDurationLabel_.get(); }
    ui::ImageView* directionImageView() const { return directionImageView_.get(); }
    const std::vector<std::shared_ptr<ui::ImageView>>& whiteImgArray() const { return whiteImgArray_; }

    void viewDidLoad() override;

private:
    std::shared_ptr<ui::Label> nextDurationLabel_;
    std::shared_ptr<ui::Label> totalDurationLabel_;
    std::shared_ptr<ui::ImageView> directionImageView_;
    std::shared_ptr<const ui::Image> blackImage_, whiteImage_, leftImage_, rightImage_;
    uint64_t value_ = 0;
    bool isForword_ = true;
    std::vector<std::shared_ptr<ui::ImageView>> whiteImgArray_;
    int partCount_ = kPartCount;
    uint64_t minimumValue_ = 0;
    uint64_t maximumValue_ = 0;
};

// Registers the layout "PanPopupViewController"; the controller does it when made.
void registerPanPopupLayout();
