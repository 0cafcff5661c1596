// PopoverController: shows a content controller in a popover over the
// window of a view, pointing at a rectangle in that view. The popover
// goes on the side the permitted arrows allow and the window has room for
// (below the rectangle first, then above, right, left), kept 5 points
// inside the window. A transparent view under it catches touches outside;
// those on a passthrough view go through to it. A touch outside asks the
// delegate whether to dismiss and, when it does, tells it after; a
// dismissal in code tells no one.
#pragma once

#include <memory>
#include <vector>

#include "host/ui/view_controller.h"

namespace ui {

class PopoverController;

enum PopoverArrowDirection : unsigned {
    PopoverArrowDirectionUp = 1 << 0,
    PopoverArrowDirectionDown = 1 << 1,
    PopoverArrowDirectionLeft = 1 << 2,
    PopoverArrowDirectionRight = 1 << 3,
    PopoverArrowDirectionAny = 0xF,
    PopoverArrowDirectionUnknown = 0xFFFFFFFF,
};

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(PopoverController& popover) { (void)popover; return true; }
    virtual void popoverControllerDidDismissPopover(PopoverController& popover) { (void)popover; }
};

class PopoverController : public fnd::Subclass<PopoverController> {
public:
    static const fnd::Class& class_info();  // "UIPopoverController"
    static constexpr float kArrowSize = 13;
    static constexpr float kEdge = 5;

    explicit PopoverController(std::shared_ptr<ViewController> content) : content_(std::move(content)) {}
    ~PopoverController() override;

    const std::shared_ptr<ViewController>& contentViewController() const { return content_; }
    void setContentViewController(std::shared_ptr<ViewController> content, bool animated = false);
    Size popoverContentSize() const { return content_size_; }
    void setPopoverContentSize(Size size, bool animated = false);
    const std::vector<std::weak_ptr<View>>& passthroughViews() const { return passthrough_; }
    void setPassthroughViews(std::vector<std::weak_ptr<View>> views) { passthrough_ = std::move(views); }
    void setDelegate(std::weak_ptr<PopoverControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<PopoverControllerDelegate> delegate() const { return delegate_.lock(); }

    // False when the view is in no window.
    bool presentPopoverFromRect(const Rect& rect, View& view, unsigned arrow_directions, bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return visible_; }
    // The side the arrow points to; unknown while not shown.
    unsigned popoverArrowDirection() const { return arrow_; }
    // The popover's frame in its window; empty while not shown.
    Rect popoverFrame() const;

    // A touch outside the popover (the catcher's).
    void touchedOutside();
    bool isPassthrough(Point in_window) const;

private:
    void take_down();

    std::shared_ptr<ViewController> content_;
    Size content_size_{320, 480};
    std::vector<std::weak_ptr<View>> passthrough_;
    std::weak_ptr<PopoverControllerDelegate> delegate_;
    std::shared_ptr<View> catcher_, popover_;
    bool visible_ = false;
    unsigned arrow_ = PopoverArrowDirectionUnknown;
};

}  // namespace ui
