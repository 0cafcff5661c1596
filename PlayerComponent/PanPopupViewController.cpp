/*
 * Shows a seek position against the total time, with an arrow for the direction and a row of dots
 * as a progress bar. Loading the view writes the total and builds the dots; setValue() then
 * updates the text, arrow and dots from each new position. The length of the total's text decides
 * the label sizes in both steps.
 */
#include "PlayerComponent/PanPopupViewController.h"

#include <cmath>
#include <cstdio>

#include "PlayerComponent/VistelEpisodeCell.h"
#include "host/ui/text.h"

namespace {

// A total with hours is longer than this, and its position text from this on.
constexpr size_t kMinutesTextLength = 5;
// Counts the slash that setValue() appends: "02:05/" has 6 characters and stays short, "01:02:05/"
// has 9 and is long.
constexpr size_t kLongPositionLength = 7;

// The dots' row: the first at (36, 98), one every 11 points, 8 x 8.
constexpr float kDotLeft = 36, kDotPitch = 11, kDotTop = 98, kDotSize = 8;

}  // namespace

const fnd::Class& PanPopupViewController::class_info() {
    static const fnd::Class cls = fnd::Class::make<PanPopupViewController, ui::ViewController>(
        "PanPopupViewController", [](auto& ops) {
            ops.def("setNextDurationLabel:", [](PanPopupViewController& c, const fnd::Value& v) {
                c.nextDurationLabel_ = v.object_as<ui::Label>();
            });
            ops.def("setTotalDurationLabel:", [](PanPopupViewController& c, const fnd::Value& v) {
                c.totalDurationLabel_ = v.object_as<ui::Label>();
            });
            ops.def("setDirectionImageView:", [](PanPopupViewController& c, const fnd::Value& v) {
                c.directionImageView_ = v.object_as<ui::ImageView>();
            });
        });
    return cls;
}

PanPopupViewController::PanPopupViewController()
    : Subclass("PanPopupViewController"),
      blackImage_(vistel_bundleImage("vistel_pan_popup_black")),
      whiteImage_(vistel_bundleImage("vistel_pan_popup_white")),
      leftImage_(vistel_bundleImage("vistel_pan_popup_left")),
      rightImage_(vistel_bundleImage("vistel_pan_popup_right")) {
    registerPanPopupLayout();
    whiteImgArray_.reserve(kPartCount);
}

// The hours appear only from 3600 seconds on: 125 gives "02:05" and 3725 gives "01:02:05".
fnd::UString PanPopupViewController::changeDurationFormat(uint64_t seconds) {
    const int s = int(uint32_t(seconds));
    const int hours = s / 3600, rest = s % 3600;
    const int minutes = rest / 60, secs = rest % 60;
    char text[40];
    if (hours >= 1) std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, secs);
    else std::snprintf(text, sizeof text, "%02d:%02d", minutes, secs);
    return fnd::UString(text);
}

void PanPopupViewController::viewDidLoad() {
    if (totalDurationLabel_) {
        totalDurationLabel_->setText(changeDurationFormat(maximumValue_));
        if (totalDurationLabel_->text().length() > kMinutesTextLength) {
            totalDurationLabel_->setFont(ui::Font::system(18));
            totalDurationLabel_->setFrame(ui::Rect(100, 40, 78, 20));
        }
    }
    for (int i = 0; i < partCount_; ++i) {
        const ui::Rect frame(kDotLeft + kDotPitch * float(i), kDotTop, kDotSize, kDotSize);
        auto unlit = std::make_shared<ui::ImageView>(blackImage_);
        unlit->setFrame(frame);
        view().addSubview(unlit);
        // The lit dot lies exactly over the unlit one and starts hidden. Only lit dots go into the
        // array, so showing or hiding one is enough to change the picture.
        auto lit = std::make_shared<ui::ImageView>(whiteImage_);
        lit->setFrame(frame);
        lit->setHidden(true);
        view().addSubview(lit);
        whiteImgArray_.push_back(std::move(lit));
    }
}

void PanPopupViewController::setIsForword(bool forward) {
    isForword_ = forward;
    if (directionImageView_) directionImageView_->setImage(forward ? rightImage_ : leftImage_);
}

void PanPopupViewController::setValue(uint64_t seconds) {
    if (seconds == value_) return;
    // The direction compares the new position with the old one, so this must come before value_ is
    // overwritten.
    setIsForword(seconds >= value_);
    value_ = seconds;
    const fnd::UString position(changeDurationFormat(seconds).utf8() + "/");
    if (nextDurationLabel_) {
        nextDurationLabel_->setText(position);
        if (totalDurationLabel_ && totalDurationLabel_->text().length() > kMinutesTextLength) {
            const bool shortText = position.length() < kLongPositionLength;
            nextDurationLabel_->setFont(ui::Font::system(shortText ? 34 : 24));
            nextDurationLabel_->setFrame(shortText ? ui::Rect(6, 31, 98, 30) : ui::Rect(1, 31, 102, 25));
        }
    }
    // Without a duration a position lights nothing new; position 0 puts every dot out.
    if (maximumValue_ == 0) {
        if (seconds == 0) changePartImageBy(0);
        return;
    }
    // With 10 parts, 300 of 1200 seconds gives 2.5, rounded to 3 dots. A result above the number
    // of dots built leaves the row unchanged, which is also the case for any lit count before the
    // view has loaded.
    const double lit = std::round(double(seconds) / double(maximumValue_) * double(partCount_));
    if (lit <= double(whiteImgArray_.size())) changePartImageBy(int(lit));
}

void PanPopupViewController::changePartImageBy(int n) {
    if (n > int(whiteImgArray_.size())) return;
    // Sets every dot and not just the changed ones, so moving backwards puts dots out: n = 3 shows
    // indexes 0 to 2.
    for (size_t i = 0; i < whiteImgArray_.size(); ++i) whiteImgArray_[i]->setHidden(int(i) >= n);
}

void PanPopupViewController::adjustsWidthToFitText(ui::Label& label) {
    ui::Rect frame = label.frame();
    // Only the width follows the text and font; origin and height stay.
    frame.size.width = ui::sizeWithFont(label.text(), label.font()).width;
    label.setFrame(frame);
}
