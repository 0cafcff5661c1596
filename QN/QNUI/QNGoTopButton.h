// The kit's go-to-top button: half transparent, shown while its scroll
// view is scrolled down (the owner forwards the scroll events), and a tap
// scrolls that view back to the top. Main thread.
#pragma once

#include <memory>

#include "host/ui/control.h"
#include "host/ui/layout.h"
#include "host/ui/scroll_view.h"

class QNGoTopButton : public fnd::Subclass<QNGoTopButton, ui::Button> {
public:
    static const fnd::Class& class_info();  // "QNGoTopButton"

    // The configured image, its tap action, alpha 0.5, hidden.
    static std::shared_ptr<QNGoTopButton> init();
    static std::shared_ptr<QNGoTopButton> initWithFrame(const ui::Rect& frame);
    // From a layout: the tap action once awoken, hidden; no image, the alpha as decoded.
    explicit QNGoTopButton(const ui::LayoutCoder& coder);
    explicit QNGoTopButton(const ui::Rect& frame) : Subclass(frame) {}

    ui::ScrollView* scroller() const { return scroller_.lock().get(); }
    // Kept weakly; the button follows its offset at once.
    void setScroller(const std::shared_ptr<ui::ScrollView>& scroller);
    // Hidden exactly while the scroller's vertical offset is not above 0; other views are ignored.
    void scrollViewDidScroll(ui::ScrollView& scrollView);
    void onButtonPressed();

private:
    void _init();

    std::weak_ptr<ui::ScrollView> scroller_;
};
