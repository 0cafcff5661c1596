// Two small views of the list and channel screens.
//
// QNZVBgTouch: a transparent catcher over its parent that swallows touches,
// except those inside its ignore view, which go to the ignore view itself
// (even over one of its subviews). A list shows one while a row's delete
// button is out, the button as the ignore view.
//
// CustomButton: a title followed by an image, 5 points apart, centred
// vertically; resetButtonImage swaps between the up and the down image
// pairs. Main thread.
#pragma once

#include <memory>

#include "host/ui/control.h"
#include "host/ui/view.h"

class QNZVBgTouch : public fnd::Subclass<QNZVBgTouch, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNZVBgTouch"

    explicit QNZVBgTouch(const ui::Rect& frame) : Subclass(frame) {}
    // With the parent's frame, clear, taking touches, added to the parent as its topmost subview.
    static std::shared_ptr<QNZVBgTouch> initWithParentView(ui::View& parent, const std::shared_ptr<ui::View>& ignoreView);

    std::shared_ptr<ui::View> ignoreView() const { return ignoreView_.lock(); }
    void setIgnoreView(const std::shared_ptr<ui::View>& view) { ignoreView_ = view; }

    ui::View* hitTest(ui::Point p, const ui::Event* event) override;

private:
    std::weak_ptr<ui::View> ignoreView_;
};

class CustomButton : public fnd::Subclass<CustomButton, ui::Button> {
public:
    static const fnd::Class& class_info();  // "CustomButton"
    static constexpr float kGap = 5;

    CustomButton() : CustomButton(ui::Rect()) {}
    explicit CustomButton(const ui::Rect& frame) : Subclass(frame, ui::ButtonType::custom) {}

    // The normal and highlighted images of the down (or up) pair.
    void resetButtonImage(bool down);
    // No title insets; the image moved right by the title's width. The argument is not used.
    void centerImageAndTitle(float spacing);
    void centerImageAndTitle() {}

    std::shared_ptr<const ui::Image> imageUpNormal, imageUpHighlighted, imageDownNormal, imageDownHighlighted;
    ui::Size sizeTitle() const { return sizeTitle_; }
    void setSizeTitle(ui::Size s) { sizeTitle_ = s, setNeedsLayout(); }
    ui::Size sizeImage() const { return sizeImage_; }
    void setSizeImage(ui::Size s) { sizeImage_ = s, setNeedsLayout(); }

    ui::Rect backgroundRectForBounds(const ui::Rect& bounds) const override { return contentRectForBounds(bounds); }
    ui::Rect contentRectForBounds(const ui::Rect& bounds) const override;
    ui::Rect titleRectForContentRect(const ui::Rect& content) const override;
    ui::Rect imageRectForContentRect(const ui::Rect& content) const override;

private:
    ui::Size sizeTitle_, sizeImage_;
};
